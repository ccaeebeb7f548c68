// The wide picture's rows above and below the screen drawn from the stage map, as far as the
// sky's lag asks for, so that a taller window shows the backdrop go on instead of a mirror.
#include <algorithm>
#include <cstdlib>

#include "video/sky.h"
#include "video/tile_ram.h"

namespace video {
namespace {

bool no_sky_past() {
    static const bool set = std::getenv("QZ3_NO_SKY_PAST") != nullptr;
    return set;
}

constexpr int most_rows = 64;
constexpr int picture_offset = 64;  // wide-buffer line k is picture row k + 62; row i is picture row i + 64

}  // namespace

void TileGen::sky_past(const tk::Tarsus& board, int rows_above, int rows_below, std::vector<uint32_t>& wide) {
    if (no_sky_past()) return;
    const StageMap& map = backdrop;
    if (!map.map_placed || mask_382 || map.map_width < 1) return;
    if (wide.size() != size_t(wide_width) * wide_picture_height || board.tile_ram.size() < tile_ram_bytes) return;
    const uint8_t* ram = board.tile_ram.data();

    for (const int e : {0, screen_lines - 1}) {
        const LineRecord& record = records[size_t(e)];
        if (!sky_line_usable(record)) continue;
        ColourTables tables;
        tables.make_for(record.offsets_23);
        const bool four_bit = ((record.layer_control >> 15) & 1) != 0;
        if (sky_agreement(*this, board, e, tables, four_bit) < 236) continue;
        const int32_t h = scrolls.x[3][e] & 511;
        const int32_t g = e + int32_t((record.scroll[3] >> 16) & 0x1FF);
        const int32_t name_row = map.origin_row + ((g >> 3) & 63);

        int first = 0, last = -1;
        if (e == 0) {
            if (rows_above >= 1) first = -std::min(rows_above, most_rows), last = -1;
        } else {
            first = 382, last = 383 + std::min(std::max(rows_below, 0), most_rows);
        }
        for (int i = first; i <= last; ++i) {
            uint32_t* out = wide.data() + size_t(i + picture_offset) * wide_width;
            if (i + 2 >= 0 && i + 2 < screen_lines) {
                const uint32_t* from = wide_buffer.data() + size_t(i + 2) * wide_width;
                std::copy(from + 2, from + wide_width, out);
            } else {
                const int32_t down = (g & 7) + i + 2 - e;  // layer rows below line e's
                const int32_t map_row = name_row + (down >> 3);
                const uint32_t y = uint32_t(down & 7);
                const int mirror = e == 0 ? -3 - i : 765 - i;
                const uint32_t* mirrored = wide_buffer.data() + size_t(mirror) * wide_width;
                for (int c = 0; c < wide_width - 2;) {
                    const int32_t lx = h + c - 254;
                    const int run = std::min(8 - (lx & 7), wide_width - 2 - c);
                    const uint16_t entry =
                        uint16_t(map_tile(board, map.origin_col + (lx >> 3), map_row, false) & 0x7FFF);
                    if (tile_opaque(board, entry, four_bit)) {
                        for (int k = 0; k < run; ++k)
                            out[c + k] = tables.pixel(tile_pixel(ram, entry, four_bit, uint32_t((lx + k) & 7), y));
                    } else {
                        std::copy(mirrored + c + 2, mirrored + c + 2 + run, out + c);
                    }
                    c += run;
                }
            }
            out[wide_width - 2] = out[wide_width - 3];
            out[wide_width - 1] = out[wide_width - 3];
        }
    }
}

}  // namespace video
