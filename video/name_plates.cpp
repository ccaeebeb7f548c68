// Name plates and status texts in the fight screen's name fields.
//
// Layer 0's tile column c starts at picture x = 8c - 2 and tile row r at picture y = 8r - 2 (the
// pictures drop the buffers' first two columns and rows).
#include <algorithm>
#include <cstring>

#include "video/layer_pictures.h"
#include "video/name_plates.h"
#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {
namespace {

constexpr int width = layer_picture_width;
constexpr uint32_t opaque_black = 0xFF000000u;

// The built-in font: 7 x 10, each row a 7-bit mask with bit 6 the leftmost pixel.
struct Glyph {
    char character;
    uint8_t rows[10];
};

constexpr Glyph font[] = {
    {'A', {0x3E, 0x77, 0x77, 0x77, 0x77, 0x7F, 0x77, 0x77, 0x77, 0x77}},
    {'B', {0x7E, 0x77, 0x77, 0x77, 0x7E, 0x77, 0x77, 0x77, 0x77, 0x7E}},
    {'C', {0x3F, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x3F}},
    {'D', {0x7E, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x7E}},
    {'E', {0x7F, 0x70, 0x70, 0x70, 0x7E, 0x70, 0x70, 0x70, 0x70, 0x7F}},
    {'F', {0x7F, 0x70, 0x70, 0x70, 0x7E, 0x70, 0x70, 0x70, 0x70, 0x70}},
    {'G', {0x3F, 0x70, 0x70, 0x70, 0x77, 0x77, 0x77, 0x77, 0x77, 0x3F}},
    {'H', {0x77, 0x77, 0x77, 0x77, 0x7F, 0x77, 0x77, 0x77, 0x77, 0x77}},
    {'I', {0x3E, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x3E}},
    {'J', {0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x77, 0x77, 0x77, 0x3E}},
    {'K', {0x77, 0x77, 0x76, 0x76, 0x7C, 0x7C, 0x76, 0x77, 0x77, 0x77}},
    {'L', {0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x7F}},
    {'M', {0x63, 0x77, 0x7F, 0x7F, 0x6B, 0x63, 0x63, 0x63, 0x63, 0x63}},
    {'N', {0x73, 0x7B, 0x7B, 0x7F, 0x7F, 0x6F, 0x6F, 0x67, 0x67, 0x63}},
    {'O', {0x3E, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x3E}},
    {'P', {0x7E, 0x77, 0x77, 0x77, 0x77, 0x7E, 0x70, 0x70, 0x70, 0x70}},
    {'Q', {0x3E, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x76, 0x3D}},
    {'R', {0x7E, 0x77, 0x77, 0x77, 0x77, 0x7E, 0x76, 0x77, 0x77, 0x77}},
    {'S', {0x3F, 0x70, 0x70, 0x70, 0x3E, 0x07, 0x07, 0x07, 0x07, 0x7E}},
    {'T', {0x7F, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C}},
    {'U', {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x3E}},
    {'V', {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x36, 0x3E, 0x1C}},
    {'W', {0x63, 0x63, 0x63, 0x63, 0x63, 0x6B, 0x7F, 0x7F, 0x77, 0x63}},
    {'X', {0x77, 0x77, 0x36, 0x3E, 0x1C, 0x1C, 0x3E, 0x36, 0x77, 0x77}},
    {'Y', {0x77, 0x77, 0x77, 0x77, 0x3E, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C}},
    {'Z', {0x7F, 0x07, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0x70, 0x70, 0x7F}},
    {'0', {0x3E, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x3E}},
    {'1', {0x1C, 0x3C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x3E}},
    {'2', {0x3E, 0x77, 0x07, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0x70, 0x7F}},
    {'3', {0x7E, 0x07, 0x07, 0x07, 0x3E, 0x07, 0x07, 0x07, 0x07, 0x7E}},
    {'4', {0x77, 0x77, 0x77, 0x77, 0x7F, 0x07, 0x07, 0x07, 0x07, 0x07}},
    {'5', {0x7F, 0x70, 0x70, 0x70, 0x7E, 0x07, 0x07, 0x07, 0x07, 0x7E}},
    {'6', {0x3F, 0x70, 0x70, 0x70, 0x7E, 0x77, 0x77, 0x77, 0x77, 0x3E}},
    {'7', {0x7F, 0x07, 0x07, 0x07, 0x0E, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C}},
    {'8', {0x3E, 0x77, 0x77, 0x77, 0x3E, 0x77, 0x77, 0x77, 0x77, 0x3E}},
    {'9', {0x3E, 0x77, 0x77, 0x77, 0x77, 0x3F, 0x07, 0x07, 0x07, 0x7E}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x1C}},
    {'-', {0x00, 0x00, 0x00, 0x00, 0x3E, 0x3E, 0x00, 0x00, 0x00, 0x00}},
    {'!', {0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x00, 0x1C, 0x1C}},
    {'?', {0x3E, 0x77, 0x07, 0x07, 0x0E, 0x1C, 0x1C, 0x00, 0x1C, 0x1C}},
};

// Colours per glyph row: inside a run of pixels, and its last pixel.
constexpr uint32_t inner_ramp[10] = {0xFFFFFFFF, 0xFFFFF6F6, 0xFFFFEEEE, 0xFFFFE6E6, 0xFFFFDEDE,
                                     0xFFFFD5D5, 0xFFFFCDCD, 0xFFFFBDBD, 0xFFFFACAC, 0xFFFFA4A4};
constexpr uint32_t edge_ramp[10] = {0xFFFF8383, 0xFFFF7B7B, 0xFFFF7B7B, 0xFFFF7373, 0xFFFF736A,
                                    0xFFFF6A6A, 0xFFFF6262, 0xFFFF625A, 0xFFFF5252, 0xFFFF4141};

const Glyph* glyph_of(unsigned char c) {
    for (const Glyph& g : font)
        if (static_cast<unsigned char>(g.character) == c) return &g;
    return nullptr;
}

bool blank(uint16_t entry) { return (entry & 0x3FDF) == 0; }

uint16_t entry_at(const uint8_t* ram, int row, int column) {
    return name_entry(ram, 0, uint32_t(row), uint32_t(column));
}

bool layer0_unscrolled(const tk::Tarsus& board) { return (reg(board.tile_regs, 0x60) & 0x81FF03FFu) == 0x80000000u; }

bool ready(const tk::Tarsus& board, const std::vector<uint32_t>& front, size_t ram_needed) {
    return board.tile_ram.size() >= ram_needed && front.size() >= size_t(width) * layer_picture_height &&
           layer0_unscrolled(board);
}

bool troupe_match(const tk::Tarsus& board) {
    return board.desc != nullptr && board.desc->id != nullptr && std::strcmp(board.desc->id, "qz3tm") == 0;
}

void put(std::vector<uint32_t>& picture, int x, int y, uint32_t pixel) {
    if (x < 0 || x >= width || y < 0) return;
    size_t at = size_t(y) * width + size_t(x);
    if (at < picture.size()) picture[at] = pixel;
}

// Rows 46 to 61 cleared over columns x0 to x1 - 1: the game's text under the name goes.
void clear_band(std::vector<uint32_t>& front, int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    for (int y = 46; y <= 61; ++y)
        for (int x = x0; x < x1; ++x) front[size_t(y) * width + size_t(x)] = 0;
}

bool flag_usable(const FlagPicture* flag) { return flag != nullptr && flag->width > 0; }

// The smallest and largest non-blank column of tile rows first_row to last_row in a column range.
bool extent(const uint8_t* ram, int first_row, int last_row, int first, int last, int& from, int& to) {
    from = 64;
    to = -1;
    for (int c = std::max(first, 0); c <= std::min(last, 63); ++c)
        for (int r = first_row; r <= last_row; ++r)
            if (!blank(entry_at(ram, r, c))) {
                from = std::min(from, c);
                to = std::max(to, c);
            }
    return to >= 0;
}

}  // namespace

bool is_band_column(const uint8_t* ram, int column) {
    if (column < 0 || column >= 63) return false;
    for (int row : {6, 7}) {
        uint16_t here = entry_at(ram, row, column);
        uint16_t next = entry_at(ram, row, column + 1);
        if (blank(here) || (next & 0x3FFFu) != (here & 0x3FFFu) + 1) return false;
    }
    return true;
}

bool find_name_fields(const uint8_t* ram, NameFields& fields) {
    for (int c : {22, 24, 36, 38})
        if (!is_band_column(ram, c)) return false;
    int first = 22;
    while (first > 14 && is_band_column(ram, first - 2)) first -= 2;
    int last = 39;
    while (last < 45 && is_band_column(ram, last + 1)) last += 2;
    fields = {first, last};
    return true;
}

bool field_text_extent(const uint8_t* ram, int first, int last, int& from, int& to) {
    return extent(ram, 6, 7, first, last, from, to);
}

int builtin_text_width(std::string_view text) {
    int sum = 0;
    for (char c : text) sum += c == ' ' ? 5 : 10;
    return sum == 0 ? 0 : sum - 3;
}

void draw_builtin_text(std::vector<uint32_t>& picture, int x, int y, std::string_view text) {
    for (int pass = 0; pass < 2; ++pass) {
        int cx = x;
        for (char ch : text) {
            if (ch == ' ') {
                cx += 5;
                continue;
            }
            if (const Glyph* g = glyph_of(static_cast<unsigned char>(ch))) {
                for (int i = 0; i < 10; ++i)
                    for (int j = 0; j < 7; ++j) {
                        if (!((g->rows[i] >> (6 - j)) & 1)) continue;
                        if (pass == 0) {
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx) put(picture, cx + j + dx, y + i + dy, opaque_black);
                        } else {
                            bool inside = j < 6 && ((g->rows[i] >> (5 - j)) & 1);
                            put(picture, cx + j, y + i, inside ? inner_ramp[i] : edge_ramp[i]);
                        }
                    }
            }
            cx += 10;
        }
    }
}

void draw_plate_flag(std::vector<uint32_t>& picture, int side, const FlagPicture& flag, int x, FlagBoxes* boxes) {
    if (boxes != nullptr) boxes->side[side & 1] = {x, 49};
    if (flag.width <= 0 || flag.height <= 0 || flag.pixels.size() < size_t(flag.width) * size_t(flag.height)) return;
    const int top = (10 - flag.height) / 2 + 49;
    for (int j = -1; j <= flag.height; ++j)
        for (int c = -1; c <= flag.width; ++c) {
            int py = top + j;
            if (py >= layer_picture_height) continue;
            bool border = j < 0 || j == flag.height || c < 0 || c == flag.width;
            put(picture, x + c, py, border ? opaque_black : flag.pixels[size_t(j) * size_t(flag.width) + size_t(c)]);
        }
}

bool draw_name_plates(const tk::Tarsus& board, std::vector<uint32_t>& front, std::string_view left,
                      std::string_view right, const FlagPicture* left_flag, const FlagPicture* right_flag,
                      FlagBoxes* boxes) {
    if (boxes != nullptr) *boxes = {};
    if (board.tile_ram.size() < 0x100000 || front.size() < size_t(width) * layer_picture_height ||
        !layer0_unscrolled(board))
        return false;
    const uint8_t* ram = board.tile_ram.data();
    NameFields fields;
    if (!find_name_fields(ram, fields)) return false;
    const int band_left = fields.first, band_right = fields.last;
    int a0, a1, b0, b1;
    if (!field_text_extent(ram, 0, band_left - 1, a0, a1) || !field_text_extent(ram, band_right + 1, 63, b0, b1))
        return false;
    const bool troupe = troupe_match(board);

    // The edition's team lines move down 16 pixels to make room for the name.
    if (troupe) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0 ? left : right).empty()) continue;
            int from, to;
            bool found = side == 0 ? extent(ram, 6, 11, 0, band_left - 1, from, to)
                                   : extent(ram, 6, 11, band_right + 1, 63, from, to);
            if (!found) continue;
            const int x0 = std::max(8 * from - 2, 0), x1 = std::min(8 * to + 6, width);
            if (x1 <= x0) continue;
            for (int y = 109; y >= 62; --y)
                std::copy(front.begin() + (y - 16) * width + x0, front.begin() + (y - 16) * width + x1,
                          front.begin() + y * width + x0);
            clear_band(front, x0, x1);
        }
    }

    if (!left.empty()) {
        const int h = builtin_text_width(left);
        const int f = flag_usable(left_flag) ? left_flag->width : 0;
        const bool with_flag = flag_usable(left_flag) && 8 * band_left - 3 >= f + 21 + h;
        const int w = with_flag ? f + 4 + h : h;
        if (troupe) {
            clear_band(front, 15, std::min({w + 19, 8 * band_left - 3, width}));
        } else {
            const int x0 = 8 * a0 >= 18 ? 15 : std::max(8 * a0 - 2, 0);
            const int x1 = std::min({std::max(w + 19, 8 * a1 + 6), width, 8 * band_left - 3});
            clear_band(front, x0, x1);
        }
        if (with_flag) draw_plate_flag(front, 0, *left_flag, 17, boxes);
        draw_builtin_text(front, with_flag ? 21 + f : 17, 49, left);
    }
    if (!right.empty()) {
        const int h = builtin_text_width(right);
        const int f = flag_usable(right_flag) ? right_flag->width : 0;
        const int field_start = 8 * (band_right + 1) - 1;
        const bool with_flag = flag_usable(right_flag) && 471 - h - f >= field_start;
        const int w = with_flag ? f + 4 + h : h;
        const int x = 475 - w;
        if (troupe) {
            clear_band(front, std::max({473 - w, field_start, 0}), 477);
        } else {
            int x0 = x < 8 * b0 ? 473 - w : 8 * b0 - 2;
            x0 = std::max({x0, 0, field_start});
            const int x1 = std::min(std::max(477, 8 * b1 + 6), width);
            clear_band(front, x0, x1);
        }
        if (with_flag) draw_plate_flag(front, 1, *right_flag, x + h + 4, boxes);
        draw_builtin_text(front, x, 49, right);
    }
    return true;
}

std::vector<uint8_t> status_spans_to_erase(std::string_view text) {
    std::vector<uint8_t> flags(text.size(), 0);
    auto mark = [&](size_t from, size_t to) { std::fill(flags.begin() + from, flags.begin() + to, 1); };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t at = text.find("CHALLENGER"); at != std::string_view::npos; at = text.find("CHALLENGER", at + 1))
        mark(at, at + 10);
    for (size_t at = text.find("CHAMPION"); at != std::string_view::npos; at = text.find("CHAMPION", at + 1)) {
        size_t end = at + 8;
        size_t i = end;
        while (i < text.size() && text[i] == ' ') ++i;
        size_t digits = i;
        while (digits < text.size() && is_digit(text[digits])) ++digits;
        if (digits > i) {
            end = digits;
            size_t j = digits;
            while (j < text.size() && text[j] == ' ') ++j;
            if (text.substr(j, 3) == "WIN") {
                end = j + 3;
                if (end < text.size() && text[end] == 'S') ++end;
            }
        }
        mark(at, end);
    }
    return flags;
}

namespace {

// The entry of a character's upper (or lower) tile in the game's font.
uint16_t font_entry(unsigned char c, bool lower) {
    uint32_t tile = ((((c / 16u) + 12) * 32) & 0x3FF) | (c & 15u);
    if (lower) tile += 16;
    const bool own_bank = (c >= 'A' && c <= 'Z') || (c >= '[' && c <= '_');
    return uint16_t(tile | (own_bank ? 0 : 0x4000));
}

bool has_glyph(const uint8_t* ram, unsigned char c, bool four_bit) {
    for (bool lower : {false, true}) {
        uint16_t e = font_entry(c, lower);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                if (!transparent(tile_pixel(ram, e, four_bit, x, y))) return true;
    }
    return false;
}

}  // namespace

bool draw_plate_texts(const tk::Tarsus& board, std::vector<uint32_t>& front, std::string_view left,
                      std::string_view right) {
    if (!ready(board, front, tile_ram_bytes)) return false;
    const uint8_t* ram = board.tile_ram.data();
    NameFields fields;
    if (!find_name_fields(ram, fields)) return false;
    const bool four_bit = (reg(board.tile_regs, 0x20) >> 12) & 1;
    ColourTables tables;
    tables.make_for(reg(board.tile_regs, 0x40));

    struct Side {
        int first, last;
        std::string_view text;
    };
    const Side sides[2] = {{0, 26, left}, {35, 63, right}};
    for (int s = 0; s < 2; ++s) {
        const Side& side = sides[s];
        const int columns = side.last - side.first + 1;
        std::string status(size_t(columns), ' ');
        for (int k = 0; k < columns; ++k) {
            const int c = side.first + k;
            const uint32_t t = entry_at(ram, 1, c) & 0x3FFFu;
            if (t >= 449 && t <= 607 && !(t & 16) && (entry_at(ram, 2, c) & 0x3FFFu) == t + 16)
                status[size_t(k)] = char(((t / 32) - 12) * 16 + (t & 15));
        }
        const int n = int(side.text.size());
        const int text_first = s == 0 ? 2 : 60 - n;
        std::vector<uint8_t> erase = status_spans_to_erase(status);
        for (int k = 0; k < n; ++k) {
            const int c = text_first + k;
            if (c >= side.first && c <= side.last) erase[size_t(c - side.first)] = 1;
        }
        for (int k = 0; k < columns; ++k) {
            if (!erase[size_t(k)] || status[size_t(k)] == ' ') continue;
            const int c = side.first + k;
            for (int half = 0; half < 2; ++half) {
                const uint16_t e = entry_at(ram, 1 + half, c);
                for (uint32_t y = 0; y < 8; ++y)
                    for (uint32_t x = 0; x < 8; ++x)
                        if (!transparent(tile_pixel(ram, e, four_bit, x, y)))
                            put(front, 8 * c - 2 + int(x), 6 + 8 * half + int(y), 0);
            }
        }
        if (n == 0) continue;

        bool game_font = true;
        for (char ch : side.text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c > 0x5F || (c != ' ' && !has_glyph(ram, c, four_bit))) {
                game_font = false;
                break;
            }
        }
        if (game_font) {
            for (int k = 0; k < n; ++k) {
                const auto c = static_cast<unsigned char>(side.text[size_t(k)]);
                if (c == ' ') continue;
                for (int half = 0; half < 2; ++half) {
                    const uint16_t e = font_entry(c, half == 1);
                    for (uint32_t y = 0; y < 8; ++y)
                        for (uint32_t x = 0; x < 8; ++x) {
                            const uint16_t palette = tile_pixel(ram, e, four_bit, x, y);
                            if (!transparent(palette))
                                put(front, 8 * (text_first + k) - 2 + int(x), 6 + 8 * half + int(y),
                                    tables.pixel(palette));
                        }
                }
            }
        } else {
            // The right text ends at x 475.
            const int sum = builtin_text_width(side.text) + 3;
            draw_builtin_text(front, s == 0 ? 17 : 478 - sum, 9, side.text);
        }
    }
    return true;
}

}  // namespace video
