// The country codes, the cell of a code and the flag textures.
#include "display/flag_sheet.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/file_read.h"
#include "ui/png_decoder.h"

// clang-format off
const char flag_codes[flag_code_count][3] = {
    "ad", "ae", "af", "ag", "ai", "al", "am", "ao", "aq", "ar", "as", "at", "au", "aw", "ax", "az", "ba", "bb", "bd",
    "be", "bf", "bg", "bh", "bi", "bj", "bl", "bm", "bn", "bo", "bq", "br", "bs", "bt", "bv", "bw", "by", "bz", "ca",
    "cc", "cd", "cf", "cg", "ch", "ci", "ck", "cl", "cm", "cn", "co", "cp", "cr", "cu", "cv", "cw", "cx", "cy", "cz",
    "de", "dg", "dj", "dk", "dm", "do", "dz", "ec", "ee", "eg", "eh", "er", "es", "et", "eu", "fi", "fj", "fk", "fm",
    "fo", "fr", "ga", "gb", "gd", "ge", "gf", "gg", "gh", "gi", "gl", "gm", "gn", "gp", "gq", "gr", "gs", "gt", "gu",
    "gw", "gy", "hk", "hm", "hn", "hr", "ht", "hu", "ic", "id", "ie", "il", "im", "in", "io", "iq", "ir", "is", "it",
    "je", "jm", "jo", "jp", "ke", "kg", "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc", "li",
    "lk", "lr", "ls", "lt", "lu", "lv", "ly", "ma", "mc", "md", "me", "mf", "mg", "mh", "mk", "ml", "mm", "mn", "mo",
    "mp", "mq", "mr", "ms", "mt", "mu", "mv", "mw", "mx", "my", "mz", "na", "nc", "ne", "nf", "ng", "ni", "nl", "no",
    "np", "nr", "nu", "nz", "om", "pa", "pc", "pe", "pf", "pg", "ph", "pk", "pl", "pm", "pn", "pr", "ps", "pt", "pw",
    "py", "qa", "re", "ro", "rs", "ru", "rw", "sa", "sb", "sc", "sd", "se", "sg", "sh", "si", "sj", "sk", "sl", "sm",
    "sn", "so", "sr", "ss", "st", "sv", "sx", "sy", "sz", "tc", "td", "tf", "tg", "th", "tj", "tk", "tl", "tm", "tn",
    "to", "tr", "tt", "tv", "tw", "tz", "ua", "ug", "um", "un", "us", "uy", "uz", "va", "vc", "ve", "vg", "vi", "vn",
    "vu", "wf", "ws", "xk", "xx", "ye", "yt", "za", "zm", "zw",
};
// clang-format on

int flag_index(std::string_view code) {
    if (code.size() != 2) return -1;
    char lower[2];
    for (int i = 0; i < 2; ++i) {
        const char c = code[size_t(i)];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    // The list is sorted.
    int low = 0, high = flag_code_count - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int order = std::memcmp(flag_codes[mid], lower, 2);
        if (order == 0) return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

bool flag_cell(int index, int sheet_width, int sheet_height, int& x, int& y) {
    if (index < 0 || index >= flag_code_count) return false;
    const int col = index % flag_cells_per_row, row = index / flag_cells_per_row;
    if (col * flag_cell_width + flag_width >= sheet_width || row * flag_cell_height + flag_height >= sheet_height)
        return false;
    x = col * flag_cell_width + 1;
    y = row * flag_cell_height + 1;
    return true;
}

FlagSheet::FlagSheet(std::string assets_folder) : folder(std::move(assets_folder)) {}

FlagSheet::~FlagSheet() { drop(); }

void FlagSheet::drop() {
    for (int p = 0; p < 2; ++p) {
        if (textures[p]) SDL_DestroyTexture(textures[p]);
        textures[p] = nullptr;
        shown[p] = -1;
    }
}

bool FlagSheet::load() {
    if (tried) return !sheet.empty();
    tried = true;
    const std::string path = folder + "/ui/flags.png";
    std::vector<uint8_t> file, rgba;
    std::string error;
    if (!read_whole_file(path, file, error) || !ui::decode_png(file, rgba, sheet_w, sheet_h, error)) {
        std::fprintf(stderr, "flags: %s\n", error.c_str());
        sheet_w = sheet_h = 0;
        return false;
    }
    // Bytes red, green, blue, alpha are ABGR8888 words on this little-endian machine.
    sheet.resize(size_t(sheet_w) * size_t(sheet_h));
    std::memcpy(sheet.data(), rgba.data(), sheet.size() * 4);
    return true;
}

SDL_Texture* FlagSheet::texture(SDL_Renderer* renderer, int player, std::string_view code) {
    const int index = flag_index(code);
    if (index < 0 || player < 0 || player > 1) return nullptr;
    if (textures[player] && shown[player] == index) return textures[player];
    if (!load()) return nullptr;
    int x = 0, y = 0;
    if (!flag_cell(index, sheet_w, sheet_h, x, y)) return nullptr;
    if (!textures[player])
        textures[player] =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, flag_width, flag_height);
    if (!textures[player]) return nullptr;
    SDL_SetTextureScaleMode(textures[player], SDL_SCALEMODE_LINEAR);
    SDL_SetTextureBlendMode(textures[player], SDL_BLENDMODE_BLEND);
    const uint32_t* from = sheet.data() + size_t(y) * size_t(sheet_w) + size_t(x);
    shown[player] = -1;
    if (!SDL_UpdateTexture(textures[player], nullptr, from, sheet_w * 4)) return nullptr;
    shown[player] = index;
    return textures[player];
}
