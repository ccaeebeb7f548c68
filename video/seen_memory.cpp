// The seen memory: the pixels each layer has shown, kept at their points in the layer's map,
// recorded as the margins' layers are drawn and put over the predicted margin tiles.
#include <algorithm>
#include <cstdlib>

#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {
namespace {

bool no_seen() {
    static const bool on = std::getenv("QZ3_NO_SEEN") != nullptr;
    return on;
}

bool mem_mark() {
    static const bool on = std::getenv("QZ3_MEM_MARK") != nullptr;
    return on;
}

constexpr int record_from = 16, record_to = 480;  // the screen columns recorded

bool differs(uint16_t a, uint16_t b) {
    if (transparent(a) != transparent(b)) return true;
    if (transparent(a)) return false;
    for (int shift = 0; shift < 15; shift += 5)
        if (std::abs(int((a >> shift) & 31) - int((b >> shift) & 31)) > 3) return true;
    return false;
}

}  // namespace

void layer_palette_row(const uint8_t* ram, int layer, bool four_bit, uint32_t x_scroll, uint32_t map_y, int x0, int x1,
                       uint16_t* out) {
    const uint32_t row = (map_y >> 3) & 63, y = map_y & 7;
    for (int x = x0; x < x1;) {
        const uint32_t map_x = (uint32_t(x) + x_scroll) & 511;
        const uint32_t first = map_x & 7;
        const int run = std::min(int(8 - first), x1 - x);
        const uint16_t entry = name_entry(ram, layer, row, map_x >> 3);
        for (int i = 0; i < run; ++i) out[x - x0 + i] = tile_pixel(ram, entry, four_bit, first + uint32_t(i), y);
        x += run;
    }
}

void TileGen::check_seen_memory(const tk::Tarsus&) {
    for (SeenLayer& s : seen) {
        if (s.compares > 4000 && s.compares < 3 * s.misses) {
            std::fill(s.seen_x.begin(), s.seen_x.end(), seen_empty);
            s.lost = 1;
            s.shift_x = s.shift_y = 0;
        }
        s.compares = s.misses = 0;
    }
}

void TileGen::record_seen(const tk::Tarsus& board, const MarginGeometry& g) {
    if (g.layer == 3 && (backdrop.map_placed || backdrop.map_known)) return;
    SeenLayer& s = seen[size_t(g.layer)];
    if (!s.has_storage()) {
        s.seen_x.assign(size_t(seen_width) * seen_height, seen_empty);
        s.seen_y.assign(size_t(seen_width) * seen_height, 0);
        s.seen_colour.assign(size_t(seen_width) * seen_height, 0);
    }
    const int32_t sx = g.x_scroll & 511, sy = g.y_scroll;
    if (s.last_scroll_x < 0) {
        s.base_x = s.last_scroll_x = sx;
        s.base_y = s.last_scroll_y = sy;
    }
    s.lost = 0;
    if (s.ambiguous) return;

    uint16_t pixels[record_to - record_from];
    layer_palette_row(board.tile_ram.data(), g.layer, g.four_bit, uint32_t(sx), g.line + g.y_scroll, record_from,
                      record_to, pixels);
    const int32_t x0 = s.base_x + scroll_difference(sx - s.last_scroll_x), y = s.base_y + int32_t(g.line);
    for (int x = record_from; x < record_to; ++x) {
        const int32_t map_x = x0 + x;
        const uint32_t at = SeenLayer::cell(map_x, y);
        const uint16_t p = pixels[x - record_from];
        if (s.holds(at, map_x, y)) {
            ++s.compares;
            if (differs(p, s.seen_colour[at])) ++s.misses;
        }
        s.seen_x[at] = map_x;
        s.seen_y[at] = y;
        s.seen_colour[at] = p;
    }
}

void TileGen::fill_from_seen(const MarginGeometry& g, const ColourTables& tables) {
    if (no_seen() || (g.layer == 3 && (backdrop.map_placed || backdrop.map_known))) return;
    const SeenLayer& s = seen[size_t(g.layer)];
    if (!s.has_storage()) return;
    uint32_t* at_x0 = wide_buffer.data() + size_t(g.line) * wide_width + margin_width;
    auto screen_x = [&](int i) { return g.side == 1 ? screen_width + i : -1 - i; };
    const int32_t x0 = s.base_x + scroll_difference((g.x_scroll & 511) - s.last_scroll_x),
                  y = s.base_y + int32_t(g.line);
    const bool mark = mem_mark();
    bool hit[margin_width] = {};
    int hits = 0, last_hit = -1;
    int64_t difference = 0;
    for (int i = 0; i < margin_width; ++i) {
        const int x = screen_x(i);
        const uint32_t at = SeenLayer::cell(x0 + x, y);
        if (!s.holds(at, x0 + x, y) || transparent(s.seen_colour[at])) continue;
        const uint32_t pixel = 0xFF000000u | tables.pixel(s.seen_colour[at]);
        const uint32_t before = at_x0[x];
        for (int shift = 0; shift < 24; shift += 8)
            difference += std::abs(int((before >> shift) & 0xFF) - int((pixel >> shift) & 0xFF));
        at_x0[x] = mark ? (pixel & 0xFF000000u) | ((pixel & 0xFF) / 2) | ((pixel & 0xFF00) | 0xC000) |
                              (((pixel >> 16) & 0xFF) / 2) << 16
                        : pixel;
        hit[i] = true;
        ++hits;
        last_hit = i;
    }
    const uint64_t key = uint64_t(uint32_t(g.map_row)) << 32 | uint64_t(uint32_t(g.layer)) << 40 | uint64_t(g.side);
    const bool mirror = mirror_decisions.try_emplace(key, hits > 23 && 24 * int64_t(hits) < difference).first->second;
    if (!mirror || last_hit < 0 || last_hit >= margin_width - 1) return;
    // The remembered strip 0 to last_hit repeated outward, mirrored back and forth.
    const int m = last_hit + 1;
    for (int i = m; i < margin_width; ++i) {
        if (hit[i]) continue;
        const int j = (i - m) % (2 * m);
        const int from = j < m ? last_hit - j : j - m;
        at_x0[screen_x(i)] = at_x0[screen_x(from)];
    }
}

}  // namespace video
