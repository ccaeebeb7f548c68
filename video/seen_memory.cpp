// The seen memory: the pixels each layer has shown, kept at their points in the layer's map,
// recorded as the margins' layers are drawn and put over the predicted margin tiles.
#include <algorithm>
#include <cstdlib>

#include "video/tile_gen.h"
#include "video/tile_ram.h"
#include "video/tile_rows.h"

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
        // The tile's row read once, its pixels from the run's first on.
        uint16_t* o = out + (x - x0);
        if (four_bit) {
            const uint32_t pattern = ((entry & 0x3FFFu) << 1) | (entry >> 15);
            const uint32_t bits = tile_word(ram, pattern * 8 + y);
            for (int i = 0; i < run; ++i)
                o[i] = palette_entry(ram, ((bits >> (28 - 4 * (first + uint32_t(i)))) & 15) | (entry & 0x7FF0u));
        } else {
            const uint32_t word = (entry & 0x3FFFu) * 16 + y * 2;
            const uint64_t bits = uint64_t(tile_word(ram, word)) << 32 | tile_word(ram, word + 1);
            for (int i = 0; i < run; ++i)
                o[i] =
                    palette_entry(ram, uint32_t((bits >> (56 - 8 * (first + uint32_t(i)))) & 0xFF) | (entry & 0x7F00u));
        }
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

// The palette entries of a margin layer's pixels on the line being drawn, from the tile rows its
// pair has just looked up to draw it where it drew them.
void TileGen::seen_palettes(const uint8_t* ram, const MarginGeometry& g, int x0, int x1, uint16_t* out) const {
    const int pair = g.layer / 2;
    const uint32_t map_y = g.line + g.y_scroll;
    const uint32_t row_word = name_table_words + uint32_t(g.layer) * 0x800 + ((map_y >> 3) & 63) * 32;
    const int first = int((uint32_t(x0) + g.x_scroll) & 7);
    const uint32_t column = ((uint32_t(x0) + g.x_scroll) & 511) >> 3;
    const int count = (x1 - x0 + first + 7) / 8;
    uint16_t entries[TileRowCache::batch_most];
    for (int t = 0; t < count; ++t) entries[t] = table_entry(ram, row_word, (column + uint32_t(t)) & 63);
    uint16_t palettes[TileRowCache::batch_most][8];
    TileRowCache::Rows(*row_cache_, ram, g.four_bit, map_y & 7, pair_tables_[pair]).palettes(entries, count, palettes);
    const int head = std::min(8 - first, x1 - x0);
    std::copy_n(palettes[0] + first, head, out);
    int x = x0 + head, t = 1;
    for (; x + 8 <= x1; x += 8, ++t) std::copy_n(palettes[t], 8, out + (x - x0));
    if (x < x1) std::copy_n(palettes[t], x1 - x, out + (x - x0));
}

namespace {

// Whether cells 0 to 7 hold map points (x + their index, y) with the colours `pixels`.
bool holds_shown8(const int32_t* xs, const int32_t* ys, const uint16_t* colours, int32_t x, int32_t y,
                  const uint16_t* pixels) {
#ifdef QZ3_TILE_ROWS_SSE2
    const __m128i at = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i wanted_y = _mm_set1_epi32(y);
    const __m128i* x4 = reinterpret_cast<const __m128i*>(xs);
    const __m128i* y4 = reinterpret_cast<const __m128i*>(ys);
    __m128i differ = _mm_xor_si128(_mm_loadu_si128(x4), at);
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(x4 + 1), _mm_add_epi32(at, _mm_set1_epi32(4))));
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(y4), wanted_y));
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(y4 + 1), wanted_y));
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
#else
    uint32_t differ = 0;
    for (int j = 0; j < 8; ++j)
        differ |= uint32_t(xs[j] ^ (x + j)) | uint32_t(ys[j] ^ y) | uint32_t(colours[j] ^ pixels[j]);
    return differ == 0;
#endif
}

// Cells [0, count) of one seen row, from map x `map_x` on, against the pixels shown there: counts
// the comparisons and misses, and stores what differs. Eight cells that already hold exactly what
// is shown (a steady picture) cost one test together; a cell that holds its point is only written
// when its colour changed.
void record_cells(int32_t* xs, int32_t* ys, uint16_t* colours, int32_t map_x, int32_t y, const uint16_t* pixels,
                  int count, int32_t& compares, int32_t& misses) {
    const auto record = [&](int j) {
        const uint16_t p = pixels[j];
        if (xs[j] == map_x + j && ys[j] == y) {
            ++compares;
            const uint16_t before = colours[j];
            if (before == p) return;
            if (differs(p, before)) ++misses;
        } else {
            xs[j] = map_x + j;
            ys[j] = y;
        }
        colours[j] = p;
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        if (holds_shown8(xs + i, ys + i, colours + i, map_x + i, y, pixels + i)) {
            compares += 8;
            continue;
        }
        for (int j = i; j < i + 8; ++j) record(j);
    }
    for (; i < count; ++i) record(i);
}

}  // namespace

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
    if (current_ != nullptr && g.layer / 2 == drawing_pair_)
        seen_palettes(board.tile_ram.data(), g, record_from, record_to, pixels);
    else
        layer_palette_row(board.tile_ram.data(), g.layer, g.four_bit, uint32_t(sx), g.line + g.y_scroll, record_from,
                          record_to, pixels);
    const int32_t x0 = s.base_x + scroll_difference(sx - s.last_scroll_x), y = s.base_y + int32_t(g.line);
    const size_t row = SeenLayer::cell(0, y);
    // The recorded columns lie in one seen row, in one stretch or two where the map x wraps.
    for (int x = record_from; x < record_to;) {
        const uint32_t at = uint32_t(x0 + x) & (seen_width - 1);
        const int count = std::min(record_to - x, int(seen_width - at));
        record_cells(s.seen_x.data() + row + at, s.seen_y.data() + row + at, s.seen_colour.data() + row + at, x0 + x, y,
                     pixels + (x - record_from), count, s.compares, s.misses);
        x += count;
    }
}

namespace {

// Whether any of xs[0] to xs[7] holds map x `x` + its index.
bool any_at8(const int32_t* xs, int32_t x) {
#ifdef QZ3_TILE_ROWS_SSE2
    const __m128i at = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i* x4 = reinterpret_cast<const __m128i*>(xs);
    const __m128i same = _mm_or_si128(_mm_cmpeq_epi32(_mm_loadu_si128(x4), at),
                                      _mm_cmpeq_epi32(_mm_loadu_si128(x4 + 1), _mm_add_epi32(at, _mm_set1_epi32(4))));
    return _mm_movemask_epi8(same) != 0;
#else
    uint32_t any = 0;
    for (int j = 0; j < 8; ++j) any |= uint32_t(xs[j] == x + j);
    return any != 0;
#endif
}

}  // namespace

void TileGen::fill_from_seen(const MarginGeometry& g, const ColourTables& tables) {
    if (no_seen() || (g.layer == 3 && (backdrop.map_placed || backdrop.map_known))) return;
    const SeenLayer& s = seen[size_t(g.layer)];
    if (!s.has_storage()) return;
    uint32_t* at_x0 = wide_buffer.data() + size_t(g.line) * wide_width + margin_width;
    auto screen_x = [&](int i) { return g.side == 1 ? screen_width + i : -1 - i; };
    const int32_t x0 = s.base_x + scroll_difference((g.x_scroll & 511) - s.last_scroll_x),
                  y = s.base_y + int32_t(g.line);
    const bool mark = mem_mark();
    uint64_t hit[margin_width / 64] = {};
    int hits = 0, last_hit = -1;
    int64_t difference = 0;
    // Margin pixel i is at screen x 496 + i on the right and -1 - i on the left: the side's cells
    // are the map x from `lowest` up, in one seen row, read in that order (in one stretch or two
    // where the map x wraps). Most hold nothing of the side; eight at a time are passed over.
    const int32_t lowest = x0 + (g.side == 1 ? screen_width : -margin_width);
    const size_t row = SeenLayer::cell(0, y);
    const int32_t* xs = s.seen_x.data() + row;
    auto take = [&](int k) {
        const int32_t map_x = lowest + k;
        const uint32_t at = uint32_t(map_x) & (seen_width - 1);
        if (s.seen_y[row + at] != y || transparent(s.seen_colour[row + at])) return;
        const int i = g.side == 1 ? k : margin_width - 1 - k;
        const int x = screen_x(i);
        const uint32_t pixel = 0xFF000000u | tables.pixel(s.seen_colour[row + at]);
        const uint32_t before = at_x0[x];
        for (int shift = 0; shift < 24; shift += 8)
            difference += std::abs(int((before >> shift) & 0xFF) - int((pixel >> shift) & 0xFF));
        at_x0[x] = mark ? (pixel & 0xFF000000u) | ((pixel & 0xFF) / 2) | ((pixel & 0xFF00) | 0xC000) |
                              (((pixel >> 16) & 0xFF) / 2) << 16
                        : pixel;
        hit[i / 64] |= uint64_t(1) << (i % 64);
        ++hits;
        last_hit = std::max(last_hit, i);
    };
    for (int k = 0; k < margin_width;) {
        const uint32_t at = uint32_t(lowest + k) & (seen_width - 1);
        const int end = k + std::min(margin_width - k, int(seen_width - at));
        for (; k + 8 <= end; k += 8) {
            if (!any_at8(xs + (uint32_t(lowest + k) & (seen_width - 1)), lowest + k)) continue;
            for (int j = k; j < k + 8; ++j)
                if (xs[uint32_t(lowest + j) & (seen_width - 1)] == lowest + j) take(j);
        }
        for (; k < end; ++k)
            if (xs[uint32_t(lowest + k) & (seen_width - 1)] == lowest + k) take(k);
    }
    const uint64_t key = uint64_t(uint32_t(g.map_row)) << 32 | uint64_t(uint32_t(g.layer)) << 40 | uint64_t(g.side);
    const bool mirror = mirror_decisions.try_emplace(key, hits > 23 && 24 * int64_t(hits) < difference).first->second;
    if (!mirror || last_hit < 0 || last_hit >= margin_width - 1) return;
    // The remembered strip 0 to last_hit repeated outward, mirrored back and forth.
    const int m = last_hit + 1;
    for (int i = m; i < margin_width; ++i) {
        if (hit[i / 64] >> (i % 64) & 1) continue;
        const int j = (i - m) % (2 * m);
        const int from = j < m ? last_hit - j : j - m;
        at_x0[screen_x(i)] = at_x0[screen_x(from)];
    }
}

}  // namespace video
