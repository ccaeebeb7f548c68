// The widescreen margins of the tile layers: which layer continues past each screen edge, the
// edge tile completed from the name table, the margin list (from the stage map for the backdrop,
// else predicted with the tile successor model and the seams between tiles) and its drawing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "video/tile_gen.h"
#include "video/tile_ram.h"
#include "video/tile_rows.h"

namespace video {
namespace {

bool ext_mark() {
    static const bool on = std::getenv("QZ3_EXT_MARK") != nullptr;
    return on;
}

bool no_backdrop() {
    static const bool on = std::getenv("QZ3_NO_BACKDROP") != nullptr;
    return on;
}

// The QZ3_EXT_MARK colour of each kind (0: none).
constexpr uint32_t kind_marks[8] = {0, 0, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0x0000FF, 0x00FF00, 0xFF0000};

uint32_t blend_mark(uint32_t pixel, uint32_t mark) {
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((pixel >> shift) & 0xFF) + ((mark >> shift) & 0xFF)) / 2) << shift;
    return out;
}

// The value that holds for at least three quarters of `values`, the first such in order.
bool three_quarters(const int32_t* values, int count, int32_t& value) {
    for (int i = 0; i < count; ++i) {
        int same = 0;
        for (int j = 0; j < count; ++j) same += values[j] == values[i];
        if (4 * same >= 3 * count) {
            value = values[i];
            return true;
        }
    }
    return false;
}

int32_t code_of(uint16_t entry) { return entry & 0x3FFF; }

}  // namespace

// Every value is counted against all of them without a branch on the values: sorting them first
// mispredicts on a row of unrelated tiles.
uint32_t most_common(const uint16_t* values, int count) {
    uint32_t best = 0;
#ifdef QZ3_TILE_ROWS_SSE2
    alignas(16) uint16_t all[16] = {};
    std::copy_n(values, count, all);
    static constexpr uint8_t ones[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(all));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(all + 8));
    const __m128i taken = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ones + 16 - count));  // 1 per value
    for (int i = 0; i < count; ++i) {
        const __m128i value = _mm_set1_epi16(int16_t(values[i]));
        const __m128i same =
            _mm_and_si128(_mm_packs_epi16(_mm_cmpeq_epi16(low, value), _mm_cmpeq_epi16(high, value)), taken);
        const __m128i sums = _mm_sad_epu8(same, _mm_setzero_si128());  // of bytes 0-7 and of 8-15
        const uint32_t met = uint32_t(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        best = std::max(best, met << 16 | (0xFFFFu - values[i]));
    }
#else
    for (int i = 0; i < count; ++i) {
        uint32_t met = 0;
        for (int j = 0; j < count; ++j) met += values[j] == values[i];
        best = std::max(best, met << 16 | (0xFFFFu - values[i]));
    }
#endif
    return best;
}

MarginGeometry TileGen::margin_geometry(const LayerLine& layer, int n, uint32_t line, int side) const {
    MarginGeometry g;
    g.layer = n;
    g.side = side;
    g.line = line;
    g.x_scroll = layer.x_scroll;
    g.y_scroll = layer.y_scroll;
    g.four_bit = layer.four_bit;
    g.fine = layer.x_scroll & 7;
    g.first_column = (layer.x_scroll / 8) & 63;
    g.last = (g.fine + screen_width - 1) / 8;
    g.map_row = int(((line + layer.y_scroll) / 8) & 63);
    g.pixel_row = int((line + layer.y_scroll) & 7);
    g.u = side == 0 ? 0 : g.last;
    g.step = side == 0 ? -1 : 1;
    g.key = margin_key(g.map_row, n, side, layer.x_scroll);
    return g;
}

int32_t TileGen::next_tile_by_model(int layer, int32_t code, int direction) const {
    const TileModel& model = tile_models[size_t(layer)];
    auto run = model.runs.upper_bound(code);
    if (run != model.runs.begin()) {
        --run;
        const int32_t first = run->first, end = run->first + run->second;
        if (code < end) {
            if (direction > 0 && code == end - 1) return first;
            if (direction <= 0 && code == first) return end - 1;
        }
    }
    if (direction > 0) {
        auto next = model.right.find(code);
        return next != model.right.end() ? next->second : code + 1;
    }
    auto before = model.left.find(code);
    return before != model.left.end() ? before->second : code - 1;
}

void TileGen::record_run(int layer, int32_t first, int32_t length) {
    if (length < 1) return;
    auto& runs = tile_models[size_t(layer)].runs;
    auto it = runs.upper_bound(first);
    if (it != runs.begin() && std::prev(it)->first + std::prev(it)->second > first) --it;
    while (it != runs.end() && it->first < first + length) it = runs.erase(it);
    runs[first] = length;
}

int32_t TileGen::row_stride(const tk::Tarsus& board, const MarginGeometry& g, int map_row) const {
    const uint8_t* ram = board.tile_ram.data();
    // The code difference from row `a` to row `b`, held by three quarters of up to 16 columns
    // from the edge inward, and a plausible stride.
    auto stride = [&](int a, int b, int32_t& value) {
        int32_t differences[16];
        int count = 0;
        for (int c = g.u; count < 16 && g.visible(c); c -= g.step) {
            const uint32_t column = uint32_t(g.name_column(c));
            differences[count++] = code_of(name_entry(ram, g.layer, uint32_t(b), column)) -
                                   code_of(name_entry(ram, g.layer, uint32_t(a), column));
        }
        return three_quarters(differences, count, value) && value >= 31 && value <= 4095;
    };
    int32_t value = 0, before = 0;
    if (map_row <= 62 && stride(map_row, map_row + 1, value)) return value;
    if (map_row >= 2 && stride(map_row - 1, map_row, value) && stride(map_row - 2, map_row - 1, before) &&
        before == value)
        return value;
    return -1;
}

int TileGen::find_chain_start(const tk::Tarsus& board, const MarginGeometry& g) const {
    const uint8_t* ram = board.tile_ram.data();
    // The codes of the row's 64 entries (two to a word) twice over, so that the screen's columns
    // from the first on lie in order however the row wraps.
    int32_t row[128];
    const uint32_t row_word = name_table_words + uint32_t(g.layer) * 0x800 + uint32_t(g.map_row & 63) * 32;
    for (uint32_t w = 0; w < 32; ++w) {
        const uint32_t word = tile_word(ram, row_word + w);
        row[2 * w] = row[64 + 2 * w] = code_of(uint16_t(word >> 16));
        row[2 * w + 1] = row[64 + 2 * w + 1] = code_of(uint16_t(word));
    }
    const int32_t* codes = row + g.name_column(0);  // g.last is at most 62
    const int n = g.layer;
    // Column c follows its inner neighbour by the model.
    auto follows = [&](int c) { return codes[c] == next_tile(n, codes[c - g.step], g.step); };

    int following = 0;
    const TileModel& model = tile_models[size_t(n)];
    if (model.runs.empty() && model.right.empty()) {
        for (int c = 0; c < g.last; ++c) following += codes[c + 1] == codes[c] + 1;  // next_tile's plain way
    } else {
        for (int c = 0; c < g.last; ++c) following += codes[c + 1] == next_tile(n, codes[c], 1);
    }
    if (4 * following < 3 * g.last) {
        for (int i = 0, c = g.u; i < 7; ++i, c -= g.step)
            if (!g.visible(c) || !g.visible(c - g.step) || !follows(c)) return -1;
    }
    for (int tries = 1; tries <= 6; ++tries) {
        const int d = g.u - tries * g.step, e = d + g.step, f = d - g.step;
        if (!g.visible(e) || !g.visible(f)) return -1;
        if (next_tile(n, codes[f], g.step) != codes[d] || next_tile(n, codes[d], g.step) != codes[e]) continue;
        bool chained = true;
        for (int c = e; c != g.u && chained; c += g.step) chained = follows(c + g.step);
        if (chained) return e;
    }
    return -1;
}

float TileGen::seam_cost(const tk::Tarsus& board, uint16_t left, bool left_mirrored, uint16_t right,
                         bool right_mirrored, bool four_bit) {
    const std::array<uint16_t, 16>& a = edge_columns_of(board, left, four_bit);
    const std::array<uint16_t, 16>& b = edge_columns_of(board, right, four_bit);
    // A tile's right-hand column as shown is its pattern's last one, or its first when mirrored.
    const uint16_t* a_shown = a.data() + (left_mirrored ? 0 : 8);
    const uint16_t* b_shown = b.data() + (right_mirrored ? 8 : 0);
    int rows = 0, total = 0;
    for (int y = 0; y < 8; ++y) {
        const uint16_t pa = a_shown[y], pb = b_shown[y];
        if (transparent(pa) || transparent(pb) || (pa & 0x7FFF) == 0 || (pb & 0x7FFF) == 0) continue;
        ++rows;
        for (int shift = 0; shift < 15; shift += 5)
            total += std::abs(int((pa >> shift) & 31) - int((pb >> shift) & 31));
    }
    return rows < 4 ? -1.0f : float(total) / float(rows);
}

// The palette entries of a tile's first pixel column (0 to 7) and last one (8 to 15), worked out
// once a frame: the prediction compares the same few tiles' edges many times.
const std::array<uint16_t, 16>& TileGen::edge_columns_of(const tk::Tarsus& board, uint16_t entry, bool four_bit) {
    auto [it, made] = edge_columns.try_emplace(uint32_t(entry) | uint32_t(four_bit) << 16);
    if (made) {
        const uint8_t* ram = board.tile_ram.data();
        for (uint32_t y = 0; y < 8; ++y) {
            it->second[y] = tile_pixel(ram, entry, four_bit, 0, y);
            it->second[8 + y] = tile_pixel(ram, entry, four_bit, 7, y);
        }
    }
    return it->second;
}

bool TileGen::tile_opaque(const tk::Tarsus& board, uint16_t entry, bool four_bit) {
    if (opaque_done.empty()) clear_margin_caches();  // before the first frame's line 0
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t bank = four_bit ? (entry >> 4) & 0x7FF : 2048 + ((entry >> 8) & 0x7F);
    const uint32_t first_colour = four_bit ? entry & 0x7FF0u : entry & 0x7F00u;
    const uint32_t colours = four_bit ? 16 : 256;
    uint32_t* clear = &opaque_banks[bank * 8];
    if (opaque_done[bank] == 0) {
        std::fill(clear, clear + 8, 0);
        bool any = false;
        for (uint32_t i = 0; i < colours; ++i)
            if (transparent(palette_entry(ram, first_colour + i))) {
                clear[i / 32] |= 1u << (i % 32);
                any = true;
            }
        opaque_done[bank] = any ? 2 : 1;
    }
    if (opaque_done[bank] == 1) return true;
    uint8_t& result = opaque_results[size_t(entry) * 2 + four_bit];
    if (result == 0) {
        result = 1;
        for (uint32_t y = 0; y < 8 && result == 1; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const uint32_t i = tile_colour(ram, entry, four_bit, x, y) - first_colour;
                if (clear[i / 32] >> (i % 32) & 1) {
                    result = 2;
                    break;
                }
            }
    }
    return result == 1;
}

void TileGen::draw_tile_span(const tk::Tarsus& board, uint32_t* line_at_x0, int x, uint16_t entry, bool four_bit,
                             int pixel_row, int first, int count, bool mirrored, const ColourTables& tables) const {
    if (count <= 0 || first < 0 || first + count > 8) return;
    TileRow scratch;
    const TileRow& row = tile_row_of(board.tile_ram.data(), entry, four_bit, uint32_t(pixel_row) & 7, tables, scratch);
    lay_tile_row(row, first, count, mirrored, line_at_x0 + x);
}

void TileGen::clear_margin_caches() {
    margin_lists.clear();
    edge_columns.clear();
    run_votes.clear();
    mirror_decisions.clear();
    opaque_done.assign(4096, 0);
    opaque_banks.resize(4096 * 8);
    opaque_results.assign(65536 * 2, 0);
}

void TileGen::draw_margins(const tk::Tarsus& board, uint32_t line, int pair) {
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t mask = tile_word(ram, line_mask_words + line);
    const uint32_t half = pair == 0 ? mask >> 16 : mask & 0xFFFF;
    const bool placed = backdrop.map_placed != 0, from_map = placed || backdrop.map_known != 0;
    const ColourTables& tables = pair_tables_[pair];
    uint32_t* at_x0 = wide_buffer.data() + size_t(line) * wide_width + margin_width;
    int recorded = 0;  // layers whose line the seen memory has taken
    for (int side = 0; side < 2; ++side) {
        // The layer of the pair whose edge block touches this side, by its mask bit; with the
        // stage map placed, the backdrop unless most lines draw layer 2 there.
        const bool first_of_pair = ((side == 0 ? half >> 15 : half) & 1) != 0;
        int n = 2 * pair + (first_of_pair ? 0 : 1);
        if (placed) {
            if (pair != 1) continue;
            if (!mask_382) n = 3;
        }
        const LayerLine layer = layer_line(ram, current_, n, line);
        if (!layer.on || layer.front) continue;
        const MarginGeometry g = margin_geometry(layer, n, line, side);

        if (!(recorded & 1 << n)) {
            recorded |= 1 << n;
            record_seen(board, g);
        }

        // The edge tile's part past the screen, from the name table itself.
        const uint16_t edge = name_entry(ram, n, uint32_t(g.map_row), uint32_t(g.name_column(g.u)));
        if (side == 1) {
            const int e = g.u * 8 - g.fine;
            if (e > screen_width - 8)
                draw_tile_span(board, at_x0, screen_width, edge, g.four_bit, g.pixel_row, screen_width - e,
                               8 - (screen_width - e), false, tables);
        } else if (g.fine != 0) {
            draw_tile_span(board, at_x0, -g.fine, edge, g.four_bit, g.pixel_row, 0, g.fine, false, tables);
        }

        auto found = margin_lists.find(g.key);
        if (found == margin_lists.end()) {
            MarginList list;
            if (n == 3 && from_map && !no_backdrop() && map_margin_list(board, g, list))
                keep_opaque_backdrop(board, g, edge, list);
            else
                predict_margin(board, g, list);
            found = margin_lists.emplace(g.key, list).first;
        }

        const MarginList& list = found->second;
        const bool mark = ext_mark();
        if (!mark) {
            draw_margin_list(board, g, list, tables, at_x0);
        } else {
            for (int k = 0; k < margin_tiles; ++k) {
                const int x = (g.u + (k + 1) * g.step) * 8 - g.fine;
                if (g.step > 0 ? x > screen_width + margin_width - 1 : x < -margin_width - 7) break;
                const int from = std::max(x, -margin_width), to = std::min(x + 8, screen_width + margin_width);
                if (from >= to) continue;
                const MarginTile& tile = list.tiles[size_t(k)];
                if (kind_marks[list.kinds[size_t(k)] & 7] != 0) {
                    // Drawn apart first, so that only the span's own pixels take the mark.
                    uint32_t span[8] = {};
                    draw_tile_span(board, span, 0, tile.entry, g.four_bit, g.pixel_row, from - x, to - from,
                                   tile.mirrored != 0, tables);
                    for (int i = 0; i < to - from; ++i)
                        if (span[i] != 0) at_x0[from + i] = blend_mark(span[i], kind_marks[list.kinds[size_t(k)] & 7]);
                } else {
                    draw_tile_span(board, at_x0, from, tile.entry, g.four_bit, g.pixel_row, from - x, to - from,
                                   tile.mirrored != 0, tables);
                }
            }
        }
        if (n == 3) map_edge_correction(board, g, tables);
        fill_from_seen(g, tables);
    }
}

// Record k's tile starts at screen x (u + (k + 1) x step) x 8 - fine; the records stop past the
// margin, and each tile is cut to it. The tiles' rows come in one batch.
void TileGen::draw_margin_list(const tk::Tarsus& board, const MarginGeometry& g, const MarginList& list,
                               const ColourTables& tables, uint32_t* at_x0) {
    struct Span {
        int x, from, to;
        bool mirrored;
    };
    Span spans[margin_tiles];
    uint16_t entries[margin_tiles];
    int count = 0;
    for (int k = 0; k < margin_tiles; ++k) {
        const int x = (g.u + (k + 1) * g.step) * 8 - g.fine;
        if (g.step > 0 ? x > screen_width + margin_width - 1 : x < -margin_width - 7) break;
        const int from = std::max(x, -margin_width), to = std::min(x + 8, screen_width + margin_width);
        if (from >= to) continue;
        spans[count] = {x, from, to, list.tiles[size_t(k)].mirrored != 0};
        entries[count++] = list.tiles[size_t(k)].entry;
    }
    const uint8_t* ram = board.tile_ram.data();
    const TileRow* rows[margin_tiles];
    if (current_ != nullptr && drawing_pair_ >= 0 && &tables == &pair_tables_[drawing_pair_]) {
        TileRowCache::Rows(*row_cache_, ram, g.four_bit, uint32_t(g.pixel_row), tables).batch(entries, count, rows);
        for (int i = 0; i < count; ++i) {
            const Span& s = spans[i];
            lay_tile_row(*rows[i], s.from - s.x, s.to - s.from, s.mirrored, at_x0 + s.from);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const Span& s = spans[i];
            draw_tile_span(board, at_x0, s.from, entries[i], g.four_bit, g.pixel_row, s.from - s.x, s.to - s.from,
                           s.mirrored, tables);
        }
    }
}

void TileGen::keep_opaque_backdrop(const tk::Tarsus& board, const MarginGeometry& g, uint16_t edge, MarginList& list) {
    // An opaque backdrop stays opaque: a gap is filled by the last opaque tile, alternately
    // mirrored.
    if (g.layer != 3 || !tile_opaque(board, edge, g.four_bit)) return;
    uint16_t last_opaque = edge;
    bool mirrored = false;
    for (MarginTile& tile : list.tiles) {
        if (tile_opaque(board, tile.entry, g.four_bit)) {
            last_opaque = tile.entry;
        } else {
            tile.entry = last_opaque;
            tile.mirrored = !mirrored;
        }
        mirrored = tile.mirrored != 0;
    }
}

void TileGen::predict_margin(const tk::Tarsus& board, const MarginGeometry& g, MarginList& list) {
    const uint8_t* ram = board.tile_ram.data();
    const int n = g.layer, step = g.step;
    const TileModel& model = tile_models[size_t(n)];
    auto entry_at = [&](int c) { return name_entry(ram, n, uint32_t(g.map_row), uint32_t(g.name_column(c))); };
    const uint16_t edge = entry_at(g.u);

    const int s = find_chain_start(board, g);
    if (s < 0) {
        // The row's most common entry near the edge: the one met most often, at least 4 times,
        // the smaller of two met as often; else the edge entry.
        uint16_t near[16];
        int near_count = 0;
        for (int c = g.u; near_count < 16 && g.visible(c); c -= step) near[near_count++] = entry_at(c);
        const uint32_t best = most_common(near, near_count);
        const uint16_t common = best >> 16 > 3 ? uint16_t(0xFFFFu - (best & 0xFFFF)) : edge;
        for (int k = 0; k < margin_tiles; ++k) {
            list.tiles[size_t(k)] = {common, 0};
            list.kinds[size_t(k)] = margin_common;
        }
        return;
    }

    // Predicted codes take the colour bank of the chain: bit 14 follows bit 7 of the code when
    // the chain's entries have it so.
    const uint16_t chain = entry_at(s);
    bool bit7_banks = true;
    for (int i = 0; i < 3; ++i) {
        const int c = s - i * step;
        const uint16_t e = g.visible(c) ? entry_at(c) : 0;
        bit7_banks = bit7_banks && g.visible(c) && ((e >> 7) & 1) == ((e >> 14) & 1);
    }
    auto with_bank = [&](int32_t code) {
        const uint16_t c = uint16_t(code & 0x3FFF);
        return bit7_banks ? uint16_t(c | (chain & 0x8000) | ((c << 7) & 0x4000)) : uint16_t(c | (chain & 0xC000));
    };

    int32_t t = code_of(chain);
    for (int c = s; c != g.u; c += step) t = next_tile(n, t, step);

    // The working list: the row's entries from six columns before the chain start to the edge.
    std::vector<MarginTile> work;
    work.reserve(64);
    for (int c = s - 6 * step;; c += step) {
        if (g.visible(c)) work.push_back({entry_at(c), 0});
        if (c == g.u) break;
    }
    auto cost_beside = [&](const MarginTile& inner, uint16_t outer) {
        return step > 0 ? seam_cost(board, inner.entry, inner.mirrored != 0, outer, false, g.four_bit)
                        : seam_cost(board, outer, false, inner.entry, inner.mirrored != 0, g.four_bit);
    };
    float cost_sum = 0;
    int costs = 0;
    for (size_t i = 1; i < work.size(); ++i) {
        const float cost = cost_beside(work[i - 1], work[i].entry);
        if (cost < 0) continue;
        cost_sum += cost;
        ++costs;
    }
    const float threshold = costs > 0 ? std::max(6.0f, 2.5f * cost_sum / float(costs) + 2) : 9.5f;

    int32_t w = row_stride(board, g, g.map_row);
    if (w == -1) w = model.row_stride;
    const auto& successors = step > 0 ? model.right : model.left;
    const auto& against = step > 0 ? model.left : model.right;
    const uint64_t vote_key =
        uint64_t(uint32_t(g.side)) << 39 | uint64_t(uint32_t(n)) << 40 | (g.x_scroll & 0x7FFFFFFFu);

    for (int k = 0; k < margin_tiles; ++k) {
        const MarginTile before = work.back();
        int32_t candidates[4];
        bool has[4] = {true, true, true, true};
        candidates[0] = next_tile(n, t, step);
        candidates[1] = t + step;
        auto successor = successors.find(t);
        candidates[2] = successor != successors.end() ? successor->second : t + step;
        if (w < 1) {
            has[3] = false;
            candidates[3] = -1;
        } else {
            candidates[3] = walk_against(against, t, w - 1, step);
        }
        float cost[4];
        for (int i = 0; i < 4; ++i) {
            cost[i] = has[i] && candidates[i] >= 0 ? -2.0f : -1.0f;
            for (int j = 0; j < i && cost[i] == -2.0f; ++j)
                if (has[j] && candidates[j] == candidates[i]) cost[i] = cost[j];
            if (cost[i] == -2.0f) cost[i] = cost_beside(before, with_bank(candidates[i]));
        }

        int chosen = -1;
        uint8_t kind = 0;
        for (int i = 0; i < 4 && chosen < 0; ++i)
            if (cost[i] >= 0 && cost[i] <= threshold) {
                chosen = i;
                kind = uint8_t(margin_model + i);
            }
        if (chosen < 0) {
            for (int i = 0; i < 4; ++i)
                if (cost[i] >= 0 && cost[i] <= 3 * threshold && (chosen < 0 || cost[i] <= cost[chosen])) chosen = i;
            kind = margin_best;
        }
        if (chosen < 0) {
            // Nothing continues the row: the tiles before the edge, mirrored back outward.
            size_t back = work.size() - 1;
            for (int j = k; j < margin_tiles; ++j) {
                list.tiles[size_t(j)] = {work[back].entry, uint8_t(work[back].mirrored ^ 1)};
                list.kinds[size_t(j)] = margin_mirrored;
                if (back > 0) --back;
            }
            break;
        }
        int32_t code = candidates[chosen];
        if (has[3] && code == candidates[3] && candidates[0] != candidates[3]) {
            if (candidates[0] >= 0 && cost[0] >= 0 && cost[0] <= 3 * threshold && cost[chosen] >= cost[0] / 2) {
                chosen = 0;
                code = candidates[0];
                kind = margin_model;
            } else if (code != candidates[1] && code != candidates[2] && k >= 1) {
                if (++run_votes[vote_key][k] == 2) learn_wrap(board, g, t, code);
            }
        }
        const MarginTile tile = {with_bank(code), 0};
        work.push_back(tile);
        list.tiles[size_t(k)] = tile;
        list.kinds[size_t(k)] = kind;
        t = code;
    }
    keep_opaque_backdrop(board, g, edge, list);
}

// `code` walked back `count` times against the step: through the opposite map where it has the
// code, else by one code.
int32_t TileGen::walk_against(const std::map<int32_t, int32_t>& against, int32_t code, int32_t count, int step) {
    while (count > 0) {
        if (step > 0) {
            auto it = against.upper_bound(code);
            if (it == against.begin()) return code - count;
            --it;  // the greatest code with a predecessor, not above `code`
            if (code - it->first >= count) return code - count;
            count -= code - it->first + 1;
            code = it->second;
        } else {
            auto it = against.lower_bound(code);
            if (it == against.end() || it->first - code >= count) return code + count;
            count -= it->first - code + 1;
            code = it->second;
        }
    }
    return code;
}

// A wrap voted for twice at one list position: the run that wraps from `after` back to `wrap`,
// and the same run shifted into every other row of the name table that lies a fixed code
// difference from this one.
void TileGen::learn_wrap(const tk::Tarsus& board, const MarginGeometry& g, int32_t after, int32_t wrap) {
    const uint8_t* ram = board.tile_ram.data();
    const int32_t low = std::min(after, wrap), high = std::max(after, wrap), length = high - low + 1;
    for (int row = 0; row < 64; ++row) {
        int32_t differences[16];
        int count = 0;
        for (int c = g.u; count < 16 && g.visible(c); c -= g.step) {
            const uint32_t column = uint32_t(g.name_column(c));
            differences[count++] = code_of(name_entry(ram, g.layer, uint32_t(row), column)) -
                                   code_of(name_entry(ram, g.layer, uint32_t(g.map_row), column));
        }
        int32_t d = 0;
        if (!three_quarters(differences, count, d)) continue;
        const int32_t run = row == g.map_row ? length : row_stride(board, g, row);
        if (run == -1) continue;
        const int32_t first = g.side == 0 ? low + d : high + d - run + 1;
        if (first < 0 || first + run > 0x4000) continue;
        record_run(g.layer, first, run);
    }
}

}  // namespace video
