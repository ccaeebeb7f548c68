// Layer 3's margins read from the stage map: at the placed origin when the screen row shows the
// map there, else at a position found for the row alone (near where it was last found, then
// anywhere), or the map's top or bottom row for a nearly uniform row. A row that fits nowhere is
// left to the prediction. The edge tile is then corrected from the map.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {
namespace {

bool no_tile_skip() {
    static const bool on = std::getenv("QZ3_NO_TILE_SKIP") != nullptr;
    return on;
}

// QZ3_BD_WHY as a frame number: that frame's failed rows are written out, 60 lines at most.
bool why_frame(uint64_t frame) {
    static const char* value = std::getenv("QZ3_BD_WHY");
    static const unsigned long long wanted = value != nullptr ? std::strtoull(value, nullptr, 0) : 0;
    static int lines = 0;
    if (value == nullptr || uint32_t(frame) != uint32_t(wanted) || lines >= 60) return false;
    ++lines;
    return true;
}

int32_t floor_mod(int32_t v, int32_t m) {
    int32_t r = v % m;
    return r < 0 ? r + m : r;
}

// The map positions the full row searches of one frame may test between them: one search of the
// largest map (some 40 ms on one core), four of a 2048 x 64 one. Nothing else bounds how many rows
// search in a frame, and a screen that matches nowhere would have every tile row test every
// position (some 2 s on the largest map). A row over the budget fails for this frame without a
// search, as a row that failed recently does, and searches in a later frame.
constexpr int64_t full_search_positions_a_frame = int64_t(map_max_width) * map_max_height;

}  // namespace

bool TileGen::test_map_position(const uint16_t* codes, int32_t count, int32_t x, int32_t y) {
    const StageMap& map = backdrop;
    int32_t tentative[map_banks];
    int32_t votes[map_banks];
    int32_t met[map_banks];
    int32_t met_count = 0;
    std::fill(tentative, tentative + map_banks, -1);
    int32_t matches = 0, mismatches = 0;
    const uint16_t* row = map.map_cells.data() + size_t(y) * size_t(map.map_width);
    int32_t column = floor_mod(x, map.map_width);
    for (int32_t i = 0; i < count; ++i) {
        if (4 * mismatches > count || 2 * (count - i + matches) < count) return false;
        const uint16_t e = row[column];
        if (++column == map.map_width) column = 0;
        const int bank = (e >> 7) & 127;
        const int32_t index = e & 127;
        const uint16_t v = codes[i];
        const int32_t learned = map.learned_banks[size_t(bank)];
        if (((index + int16_t(map.game_banks[size_t(bank)])) & 0x3FFF) == v ||
            (learned >= 0 && ((index + learned) & 0x3FFF) == v)) {
            ++matches;
            continue;
        }
        const int32_t base = (v - index) & 0x3FFF;
        if (tentative[bank] < 0) {
            tentative[bank] = base;
            votes[bank] = 0;
            met[met_count++] = bank;
        }
        if (tentative[bank] == base)
            ++votes[bank];
        else
            ++mismatches;
    }
    // A base seen in fewer than four columns is no base: its columns did not match.
    for (int32_t k = 0; k < met_count; ++k)
        if (votes[met[k]] < 4) mismatches += votes[met[k]];
    if (count < 4 * mismatches || 2 * matches < count) return false;
    MapMargins::LastRow& last = map_margins.last;
    last.found = 1;
    last.found_x = floor_mod(x, map.map_width);
    last.found_y = y;
    for (int32_t k = 0; k < met_count; ++k) last.banks.emplace_back(met[k], tentative[met[k]]);
    return true;
}

bool TileGen::locate_row(const MarginGeometry& g, const uint16_t* codes, int32_t count, int32_t& x, int32_t& y) {
    StageMap& map = backdrop;
    MapMargins& mm = map_margins;
    const uint64_t frame = mm.last_frame;  // the frame being drawn: the margins' recheck has just set it
    uint64_t h = 0;
    for (int32_t i = 0; i < count; ++i) h = h * 1000003u + codes[i];
    const uint64_t key = h ^ map.map_desc ^ (31 * bank_fingerprint(map));
    MapMargins::LastRow& last = mm.last;

    if (!no_tile_skip() && mm.failed_rows.count(key) != 0) {
        last.frame = frame;
        last.map_row = g.map_row;
        last.hash = h;
        last.found = 0;
        return false;
    }
    if (last.frame == frame && last.map_row == g.map_row && last.hash == h) {
        if (last.found) {
            x = last.found_x;
            y = last.found_y;
            return true;
        }
        if (last.searched) {
            if (mm.failed_rows.size() > failed_rows_most) mm.failed_rows.clear();
            mm.failed_rows.emplace(key, frame);
        }
        return false;
    }
    last.frame = frame;
    last.map_row = g.map_row;
    last.hash = h;
    last.found = 0;
    last.searched = 0;
    last.banks.clear();
    MapMargins::Row& record = mm.rows[size_t(g.map_row & 63)];
    if (record.desc != map.map_desc) {
        record.x = -1;
        record.failed_frame = UINT64_MAX;
        record.desc = map.map_desc;
    }

    bool found = false;
    if (record.x >= 0) {
        // Near the row's last position first, nearest first.
        for (int n = 0; n <= 11 && !found; ++n) {
            for (int dy = -3; dy <= 3 && !found; ++dy) {
                const int dx = n - std::abs(dy);
                const int32_t row = record.y + dy;
                if (dx < 0 || dx > 8 || row < 0 || row >= map.map_height) continue;
                found = test_map_position(codes, count, floor_mod(record.x + dx, map.map_width), row) ||
                        (dx > 0 && test_map_position(codes, count, floor_mod(record.x - dx, map.map_width), row));
            }
        }
    }
    if (!found) {
        const bool recent =
            record.failed_frame != UINT64_MAX && record.failed_frame <= frame && frame - record.failed_frame <= 7;
        if (recent && !no_tile_skip()) return false;
        if (mm.searches_frame != frame) {
            mm.searches_frame = frame;
            mm.full_searches = 0;
            mm.searched_positions = 0;
        }
        const int64_t positions = int64_t(map.map_width) * map.map_height;
        if (mm.searched_positions + positions > full_search_positions_a_frame) return false;
        mm.searched_positions += positions;
        ++mm.full_searches;
        last.searched = 1;
        for (int32_t row = 0; row < map.map_height && !found; ++row)
            for (int32_t col = 0; col < map.map_width && !found; ++col) found = test_map_position(codes, count, col, row);
        if (!found) {
            record.failed_frame = frame;
            if (mm.failed_rows.size() > failed_rows_most) mm.failed_rows.clear();
            mm.failed_rows[key] = frame;
            return false;
        }
    }
    record.x = last.found_x;
    record.y = last.found_y;
    record.failed_frame = UINT64_MAX;
    for (const auto& [bank, base] : last.banks) map.learned_banks[size_t(bank)] = base;
    x = last.found_x;
    y = last.found_y;
    return true;
}

bool TileGen::map_margin_list(const tk::Tarsus& board, const MarginGeometry& g, MarginList& list) {
    StageMap& map = backdrop;
    MapMargins& mm = map_margins;
    const uint64_t frame = board_frame(board);
    if (mm.edge_frame != frame) {
        mm.edge_tiles.clear();
        mm.edge_frame = frame;
    }
    mm.edge_tiles.erase(g.key);
    const uint8_t* ram = board.tile_ram.data();
    const int32_t count = g.last + 1;
    uint16_t codes[64];
    for (int32_t i = 0; i < count; ++i)
        codes[i] = name_entry(ram, 3, uint32_t(g.map_row), uint32_t(g.name_column(i))) & 0x3FFF;

    // The row as the map shows it at the origin.
    auto at_origin = [&] {
        return map.map_placed && !note_backdrop(board, g.last, g.first_column, g.map_row, g.map_row, g.first_column,
                                                g.line);
    };
    int32_t X = 0, Y = 0;
    bool from_map = false;
    if (at_origin()) {
        from_map = true;
    } else {
        recheck_backdrop(board, frame != mm.last_frame);
        mm.last_frame = frame;
        from_map = at_origin();
    }
    if (from_map) {
        X = map.origin_col;
        Y = map.origin_row + g.map_row;
    } else if (map.map_width > 0 && !map.map_cells.empty()) {
        uint16_t sorted[64];
        std::copy(codes, codes + count, sorted);
        std::sort(sorted, sorted + count);
        const int32_t distinct = int32_t(std::unique(sorted, sorted + count) - sorted);
        if (distinct > 5) {
            int32_t x = 0, y = 0;
            if (locate_row(g, codes, count, x, y)) {
                from_map = true;
                X = x - g.first_column;
                Y = y;
            }
        } else {
            // A nearly uniform row: the map's last or first row, each with either base.
            const uint16_t top[2] = {uint16_t(map_tile(board, 0, -1, false) & 0x3FFF),
                                     uint16_t(map_tile(board, 0, -1, true) & 0x3FFF)};
            const uint16_t bottom[2] = {uint16_t(map_tile(board, 0, map.map_height, false) & 0x3FFF),
                                        uint16_t(map_tile(board, 0, map.map_height, true) & 0x3FFF)};
            int32_t tops = 0, bottoms = 0;
            for (int32_t i = 0; i < count; ++i) {
                if (codes[i] == top[0] || codes[i] == top[1]) ++tops;
                if (codes[i] == bottom[0] || codes[i] == bottom[1]) ++bottoms;
            }
            if (10 * bottoms >= 9 * count) {
                from_map = true;
                X = map.origin_col;
                Y = map.map_height;
            } else if (10 * tops >= 9 * count) {
                from_map = true;
                X = map.origin_col;
                Y = -1;
            } else {
                // The most common code over three quarters of the row: the prediction continues it.
                int32_t most = 0;
                for (int32_t i = 0; i < count;) {
                    int32_t j = i;
                    while (j < count && sorted[j] == sorted[i]) ++j;
                    most = std::max(most, j - i);
                    i = j;
                }
                if (4 * most >= 3 * count) return false;
            }
        }
    }

    if (!from_map) {
        if (why_frame(frame)) {
            std::fprintf(stderr, "badrow f%llu y %u row %d sy %d x0 %d y0 %d h %d ok %d:", (unsigned long long)frame,
                         g.line, g.map_row, g.y_scroll, map.origin_col, map.origin_row, map.map_height,
                         int(map.map_placed));
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t want = map_tile(board, map.origin_col + g.first_column + i, map.origin_row + g.map_row,
                                               false) & 0x3FFF;
                if (want != codes[i]) std::fprintf(stderr, " c%d %04x/%04x", i, want, codes[i]);
            }
            std::fprintf(stderr, "\n");
        }
        return false;
    }

    for (int k = 0; k < margin_tiles; ++k) {
        list.tiles[size_t(k)] = {uint16_t(map_tile(board, X + g.first_column + g.u + (k + 1) * g.step, Y, false)), 0};
        list.kinds[size_t(k)] = margin_model;
    }
    mm.edge_tiles[g.key] = uint16_t(map_tile(board, X + g.first_column + g.u, Y, false));
    return true;
}

void TileGen::map_edge_correction(const tk::Tarsus& board, const MarginGeometry& g, const ColourTables& tables) {
    const MapMargins& mm = map_margins;
    if (mm.edge_frame != board_frame(board) || (!backdrop.map_placed && !backdrop.map_known)) return;
    const auto found = mm.edge_tiles.find(g.key);
    if (found == mm.edge_tiles.end()) return;
    const uint16_t E = found->second;
    uint32_t* at_x0 = wide_buffer.data() + size_t(g.line) * wide_width + margin_width;
    const int e = g.u * 8 - g.fine;
    // The edge tile's part past the screen, from the map.
    if (g.side == 1 && e > screen_width - 8)
        draw_tile_span(board, at_x0, screen_width, E, g.four_bit, g.pixel_row, screen_width - e,
                       8 - (screen_width - e), false, tables);
    else if (g.side == 0 && g.fine != 0)
        draw_tile_span(board, at_x0, -g.fine, E, g.four_bit, g.pixel_row, 0, g.fine, false, tables);

    // A stale edge column in the name table: its visible pixels become the map's, where the
    // line still shows them.
    const uint16_t shown = name_entry(board.tile_ram.data(), 3, uint32_t(g.map_row), uint32_t(g.name_column(g.u)));
    if (!backdrop.map_placed || ((shown ^ E) & 0x3FFF) == 0) return;
    uint32_t name_pixels[8] = {}, map_pixels[8] = {};
    draw_tile_span(board, name_pixels, 0, shown, g.four_bit, g.pixel_row, 0, 8, false, tables);
    draw_tile_span(board, map_pixels, 0, E, g.four_bit, g.pixel_row, 0, 8, false, tables);
    uint32_t* back = back_buffer.data() + size_t(g.line) * screen_width;
    for (int x = std::max(e, 0); x < std::min(e + 8, screen_width); ++x)
        if (back[x] == name_pixels[x - e]) back[x] = map_pixels[x - e];
}

}  // namespace video
