// The text about the stage maps the game describes, for the free camera's diagnostics.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "video/tile_gen.h"

namespace video {
namespace {

bool test_banks() {
    static const bool on = std::getenv("QZ3_TEST_BANKS") != nullptr;
    return on;
}

template <typename... Args>
void append(std::string& text, const char* format, Args... args) {
    char line[160];
    int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) text.append(line, size_t(std::min<int>(n, int(sizeof line) - 1)));
}

}  // namespace

std::string TileGen::stage_report(const tk::Tarsus& board) const {
    std::string text;
    const tk::GameDesc* desc = board.desc;
    if (desc == nullptr || desc->stage_table_at == 0) return text;
    for (uint32_t stage = 0; stage < 256; ++stage) {
        const uint32_t at = board.peek32(desc->stage_table_at + 4 * stage);
        if (at < map_rom_start) continue;
        const int width = board.peek16(at + 4);
        const int height = board.peek16(at + 6);
        if (width < map_min_width || width > map_max_width || height < map_min_height || height > map_max_height)
            continue;
        append(text, "  stage %d: desc %08x, %d x %d tiles (%d x %d pixels)%s\n", int(stage), at, width, height,
               width * 8, height * 8, at == backdrop.map_desc ? " <- on now" : "");
    }
    if (!backdrop.map_placed || !test_banks()) return text;
    int cells[map_banks] = {};
    for (uint16_t cell : backdrop.map_cells) ++cells[(cell >> 7) & 127];
    for (int bank = 0; bank < map_banks; ++bank) {
        if (cells[bank] == 0) continue;
        append(text, "  bank %d: table %d (%04x), screen %d, %d tiles\n", bank, int(int16_t(backdrop.game_banks[bank])),
               unsigned(backdrop.game_banks[bank]), backdrop.learned_banks[bank], cells[bank]);
    }
    const size_t width = size_t(backdrop.map_width);
    for (int32_t row = 0; row < backdrop.map_height; ++row) {
        for (size_t col = 0; col < width; col += 4) {
            const size_t index = size_t(row) * width + col;
            const uint16_t cell = index < backdrop.map_cells.size() ? backdrop.map_cells[index] : 0;
            append(text, "%02x ", unsigned((cell >> 7) & 127));
        }
        text += '\n';
    }
    return text;
}

}  // namespace video
