// The stage's backdrop map: found through the game's tables at line 0 of every frame, its cells
// copied once per descriptor, and layer 3's name table placed in it (the origin), with the bank
// bases the screen shows learned from the placement.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {
namespace {

constexpr uint64_t fnv_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

constexpr int sample_columns = 19;  // s, s + 3, ..., s + 54
constexpr int quick_reject = 23;    // mismatches that end the quick test and the full search's count
constexpr int flat_limit = 63;      // a flat screen's candidate must have fewer mismatches
constexpr int fill_samples = 249;   // of 276, to take the fill above or below as the screen
constexpr int consistent_most = 7;  // differing implied bases a consistent position may have

uint64_t fold(uint64_t hash, uint64_t value) { return (hash ^ value) * fnv_prime; }
uint64_t pair(int32_t high, int32_t low) { return uint64_t(uint32_t(high)) << 32 | uint32_t(low); }

bool no_tile_skip() {
    static const bool on = std::getenv("QZ3_NO_TILE_SKIP") != nullptr;
    return on;
}

bool bd_why() {
    static const bool on = std::getenv("QZ3_BD_WHY") != nullptr;
    return on;
}

int32_t floor_mod(int32_t v, int32_t m) {
    int32_t r = v % m;
    return r < 0 ? r + m : r;
}

int32_t circular_distance(int32_t a, int32_t b, int32_t width) {
    int32_t d = floor_mod(a - b, width);
    return std::min(d, width - d);
}

uint16_t screen_code(const uint8_t* ram, int32_t row, int32_t column) {
    return name_entry(ram, 3, uint32_t(row) & 63, uint32_t(column) & 63) & 0x3FFF;
}

// The game's memory as the stage map's reader sees it; nothing when the game has no tables.
struct GameTables {
    const tk::Tarsus& board;
    const tk::GameDesc* desc;

    explicit GameTables(const tk::Tarsus& b) : board(b), desc(b.desc) {}
    bool has_stages() const { return desc != nullptr && desc->stage_table_at != 0; }
    int32_t stage() const {
        return int16_t(board.peek16(board_r13(board) - (desc != nullptr ? desc->stage_var_offset : 0)));
    }
    uint32_t descriptor(int32_t stage) const { return board.peek32(desc->stage_table_at + 4 * uint32_t(stage)); }
    uint16_t bank(int k) const { return desc != nullptr ? board.peek16(desc->bank_table_at + 2 * uint32_t(k)) : 0; }
    // The game position in pixels.
    int32_t position_x() const { return desc != nullptr ? int32_t(board.peek32(desc->view_record_at + 4)) : 0; }
    int32_t position_y() const { return desc != nullptr ? int32_t(board.peek32(desc->view_record_at + 8)) : 0; }
};

bool size_valid(int32_t width, int32_t height) {
    return width >= map_min_width && width <= map_max_width && height >= map_min_height && height <= map_max_height;
}

}  // namespace

void index_cells(StageMap& map) {
    const size_t cells = map.map_cells.size();
    if (map.cell_spots.size() == cells && !map.cell_starts.empty()) return;
    map.cell_starts.assign(0x4001, 0);
    for (uint16_t cell : map.map_cells) ++map.cell_starts[(cell & 0x3FFF) + 1u];
    for (size_t v = 1; v < map.cell_starts.size(); ++v) map.cell_starts[v] += map.cell_starts[v - 1];
    std::vector<uint32_t> next(map.cell_starts.begin(), map.cell_starts.end() - 1);
    map.cell_spots.resize(cells);
    for (size_t i = 0; i < cells; ++i) map.cell_spots[next[map.map_cells[i] & 0x3FFF]++] = uint32_t(i);
}

int agreeing_cells(const StageMap& map, uint16_t code, uint16_t* out) {
    int n = 0;
    for (int b = 0; b < map_banks; ++b) {
        const int32_t by_game = (code - int16_t(map.game_banks[size_t(b)])) & 0x3FFF;
        if (by_game < 128) out[n++] = uint16_t(b << 7 | by_game);
        const int32_t learned = map.learned_banks[size_t(b)];
        if (learned < 0) continue;
        const int32_t by_learned = (code - learned) & 0x3FFF;
        if (by_learned < 128 && by_learned != by_game) out[n++] = uint16_t(b << 7 | by_learned);
    }
    return n;
}

// --- cells ------------------------------------------------------------------------------------

namespace {

// Index of map cell (column, row) with the map's edges: above the map cell 0, below it the last
// row's first cell, columns modulo the width.
int64_t cell_index(const StageMap& map, int32_t column, int32_t row) {
    if (map.map_width <= 0 || map.map_height <= 0 || row < 0) return 0;
    if (row >= map.map_height) return int64_t(map.map_height - 1) * map.map_width;
    return int64_t(row) * map.map_width + floor_mod(column, map.map_width);
}

uint16_t map_cell(const tk::Tarsus& board, const StageMap& map, int32_t column, int32_t row) {
    int64_t index = cell_index(map, column, row);
    if (index < int64_t(map.map_cells.size())) return map.map_cells[size_t(index)];
    return board.peek16(map.map_desc + 8 + 2 * uint32_t(index));
}

// Whether a screen code shows a map cell, with the game's or the learned base of its bank.
bool agrees(const StageMap& map, uint16_t code, uint16_t cell) {
    const int bank = (cell >> 7) & 127;
    const int32_t index = cell & 127;
    if (((index + int16_t(map.game_banks[bank])) & 0x3FFF) == code) return true;
    const int32_t learned = map.learned_banks[bank];
    return learned >= 0 && ((index + learned) & 0x3FFF) == code;
}

// The positions the full search has to test. A position with at most 22 mismatches over the 76
// samples agrees with at least one of any 23 of them, so the positions where one of the 23
// samples that agree with the fewest cells agrees are all that can pass. `marks` gets one byte
// per position (row -64 to height, then column); false when those would be most of the map
// anyway, and every position is to be tested.
bool candidate_positions(StageMap& map, const BackdropSearch& search, std::vector<uint8_t>& marks) {
    const int32_t width = map.map_width, height = map.map_height;
    index_cells(map);
    struct Sample {
        int i, j;
        int64_t positions;
        int values;
        uint16_t agreeing[2 * map_banks];
        bool above, below;
    };
    std::vector<Sample> samples;
    for (int i = 0; i < search.kept; ++i) {
        for (int j = 0; j < sample_columns; ++j) {
            Sample sample{i, j, 0, 0, {}, false, false};
            const uint16_t v = search.codes[i][j];
            sample.values = agreeing_cells(map, v, sample.agreeing);
            for (int k = 0; k < sample.values; ++k)
                sample.positions += map.cell_starts[sample.agreeing[k] + 1u] - map.cell_starts[sample.agreeing[k]];
            sample.above = agrees(map, v, map.map_cells[0]);
            sample.below = agrees(map, v, map.map_cells[size_t(height - 1) * size_t(width)]);
            if (sample.above) sample.positions += int64_t(64 - search.rows[i]) * width;
            if (sample.below) sample.positions += int64_t(search.rows[i] + 1) * width;
            samples.push_back(sample);
        }
    }
    if (samples.size() < size_t(quick_reject)) return false;
    std::partial_sort(samples.begin(), samples.begin() + quick_reject, samples.end(),
                      [](const Sample& a, const Sample& b) { return a.positions < b.positions; });
    const int64_t all = int64_t(height + 65) * width;
    int64_t total = 0;
    for (int k = 0; k < quick_reject; ++k) total += samples[size_t(k)].positions;
    if (4 * total > all) return false;
    marks.assign(size_t(all), 0);
    for (int k = 0; k < quick_reject; ++k) {
        const Sample& sample = samples[size_t(k)];
        const int32_t sample_row = search.rows[sample.i], shift = search.s + 3 * sample.j;
        for (int v = 0; v < sample.values; ++v) {
            const uint32_t* spot = map.cell_spots.data() + map.cell_starts[sample.agreeing[v]];
            const uint32_t* end = map.cell_spots.data() + map.cell_starts[sample.agreeing[v] + 1u];
            for (; spot < end; ++spot) {
                const int32_t row = int32_t(*spot / uint32_t(width)) - sample_row;
                const int32_t col = floor_mod(int32_t(*spot % uint32_t(width)) - shift, width);
                marks[size_t(row + 64) * size_t(width) + size_t(col)] = 1;
            }
        }
        // Rows whose sample falls above or below the map read the fill there, whatever the column.
        if (sample.above) std::fill_n(marks.begin(), size_t(64 - sample_row) * size_t(width), 1);
        if (sample.below)
            std::fill_n(marks.begin() + ptrdiff_t(height - sample_row + 64) * width,
                        size_t(sample_row + 1) * size_t(width), 1);
    }
    return true;
}
}  // namespace

uint32_t TileGen::map_tile(const tk::Tarsus& board, int32_t column, int32_t row, bool game_bases) const {
    const uint16_t cell = map_cell(board, backdrop, column, row);
    const int bank = (cell >> 7) & 127;
    const int32_t index = cell & 127;
    const int32_t learned = backdrop.learned_banks[bank];
    const int32_t base = learned >= 0 && !game_bases ? learned : int32_t(int16_t(backdrop.game_banks[bank]));
    const int32_t sum = index + base;
    return uint32_t(sum & 0x3FFF) | uint32_t((sum >> 7) & 1) << 14;
}

// --- the check at line 0 ----------------------------------------------------------------------

void TileGen::check_backdrop(const tk::Tarsus& board, bool allow_full) {
    StageMap& map = backdrop;
    BackdropSearch& search = backdrop_search;
    const bool was_placed = map.map_placed != 0;
    map.map_placed = 0;
    map.map_known = 0;

    const uint32_t* regs = current_regs(board);
    if ((reg(regs, 0x6C) >> 31) == 0 || board.tile_ram.size() < tile_ram_bytes) return;
    const GameTables game(board);
    if (!game.has_stages()) return;
    const int32_t stage = game.stage();
    if (stage < 0 || stage > 255) return;
    const uint32_t desc = game.descriptor(stage);
    if (desc < map_rom_start) return;
    const int32_t width = board.peek16(desc + 4);
    const int32_t height = board.peek16(desc + 6);
    if (!size_valid(width, height)) return;

    if (desc != map.map_desc) {
        map.learned_banks.fill(-1);
        map.confirmed_banks.fill(-1);
        map.origin_col = 0;
        map.origin_row = 0;
    }
    const size_t cells = size_t(width) * size_t(height);
    if (desc != map.map_desc || cells != map.map_cells.size()) {
        map.cell_spots.clear();
        map.map_cells.resize(cells);
        for (size_t i = 0; i < cells; ++i) map.map_cells[i] = board.peek16(desc + 8 + 2 * uint32_t(i));
    }
    map.map_desc = desc;
    map.map_width = width;
    map.map_height = height;
    map.map_stage = stage;
    map.map_known = 1;
    for (int k = 0; k < map_banks; ++k) map.game_banks[k] = game.bank(k);

    // The sample rows: the four with the most distinct codes, the earlier kept on a tie.
    const uint8_t* ram = board.tile_ram.data();
    const LayerLine layer = layer_line(ram, regs, 3, 0);
    search = BackdropSearch{};
    search.s = (layer.x_scroll >> 3) & 63;
    search.t = layer.y_scroll >> 3;
    search.scroll_y = layer.y_scroll;
    const int32_t s = search.s, t = search.t;
    for (int k = 1; k <= 45; ++k) {
        const int32_t row = (t + k) & 63;
        uint16_t codes[sample_columns];
        for (int j = 0; j < sample_columns; ++j) codes[j] = screen_code(ram, row, s + 3 * j);
        uint16_t sorted[sample_columns];
        std::copy(codes, codes + sample_columns, sorted);
        std::sort(sorted, sorted + sample_columns);
        const int32_t distinct = int32_t(std::unique(sorted, sorted + sample_columns) - sorted);
        int at = search.kept;
        while (at > 0 && search.distinct[at - 1] < distinct) --at;
        if (at >= 4) continue;
        for (int i = std::min(search.kept, 3); i > at; --i) {
            search.rows[i] = search.rows[i - 1];
            search.distinct[i] = search.distinct[i - 1];
            std::copy(search.codes[i - 1], search.codes[i - 1] + sample_columns, search.codes[i]);
        }
        search.rows[at] = row;
        search.distinct[at] = distinct;
        std::copy(codes, codes + sample_columns, search.codes[at]);
        search.kept = std::min(search.kept + 1, 4);
    }
    const bool flat = search.distinct[0] + search.distinct[1] + search.distinct[2] + search.distinct[3] < 24;

    // The game position, and the one recorded the frame before.
    const int32_t gx = game.position_x() >> 3;
    const int32_t gy = game.position_y() >> 3;
    const uint64_t frame = board_frame(board);
    if (frame != map.pos_frame) {
        const bool previous = map.pos_frame != UINT64_MAX && map.pos_frame + 1 == frame;
        map.prev_pos_x = map.pos_x;
        map.prev_pos_y = previous ? map.pos_y : no_position_row;
        map.pos_x = gx;
        map.pos_y = gy;
        map.pos_frame = frame;
    }
    auto near = [&](int32_t y) { return y != no_position_row && y >= -112 && y <= height + 48; };
    const bool game_near = near(gy);
    const bool previous_usable = near(map.prev_pos_y);
    auto perfect = [&] { return search.found && search.best_bad == 0; };

    if (!flat) {
        if (game_near) try_origin(board, gx, gy);
        if (previous_usable) try_origin(board, map.prev_pos_x, map.prev_pos_y);
        try_origin(board, map.origin_col, map.origin_row);
        if (!perfect()) refine_origin(board);
        if (!search.found) {
            if (!allow_full) return;
            // The full search over every map position.
            uint64_t hash = bank_fingerprint(map) ^ desc;
            for (int i = 0; i < search.kept; ++i)
                for (int j = 0; j < sample_columns; ++j)
                    hash = hash * 1000003u + search.codes[i][j] + 7u * uint32_t(search.rows[i]);
            if (hash == map.failed_hash && !no_tile_skip()) return;
            int64_t best_distance = INT64_MAX;
            std::vector<uint8_t> marks;
            const bool marked = candidate_positions(map, search, marks);
            for (int32_t row = -64; row <= height; ++row) {
                const uint8_t* row_marks = marked ? marks.data() + size_t(row + 64) * size_t(width) : nullptr;
                for (int32_t col = 0; col < width; ++col) {
                    if (row_marks != nullptr && row_marks[col] == 0) continue;
                    int bad = 0;
                    for (int i = 0; i < search.kept && bad < quick_reject; ++i) {
                        const int32_t map_row = row + search.rows[i];
                        for (int j = 0; j < sample_columns; ++j) {
                            if (agrees(map, search.codes[i][j], map_cell(board, map, col + s + 3 * j, map_row)))
                                continue;
                            if (++bad >= quick_reject) break;
                        }
                    }
                    if (bad >= quick_reject) continue;
                    const int64_t distance =
                        circular_distance(col, map.origin_col, width) + std::abs(int64_t(row) - map.origin_row);
                    if (distance < best_distance) {
                        best_distance = distance;
                        search.found = true;
                        search.best_col = col;
                        search.best_row = row;
                    }
                }
            }
            if (!search.found) {
                map.failed_hash = hash;
                // A position whose samples imply one base per bank is the map at other bases.
                auto consistent = [&](int32_t col, int32_t row) {
                    int32_t base[map_banks];
                    std::fill(base, base + map_banks, -1);
                    int differing = 0;
                    for (int i = 0; i < search.kept; ++i) {
                        for (int j = 0; j < sample_columns; ++j) {
                            const uint16_t cell = map_cell(board, map, col + s + 3 * j, row + search.rows[i]);
                            const int bank = (cell >> 7) & 127;
                            const int32_t implied = (search.codes[i][j] - (cell & 127)) & 0x3FFF;
                            if (base[bank] < 0)
                                base[bank] = implied;
                            else if (base[bank] != implied)
                                ++differing;
                        }
                    }
                    return differing <= consistent_most;
                };
                auto take_if_consistent = [&](int32_t col, int32_t row) {
                    if (!consistent(floor_mod(col, width), row)) return false;
                    search.found = true;
                    search.best_col = floor_mod(col, width);
                    search.best_row = row;
                    return true;
                };
                const int32_t now_x = game.position_x() >> 3;
                const int32_t now_y = game.position_y() >> 3;
                bool taken = near(now_y) && take_if_consistent(now_x, now_y);
                if (!taken && near(map.prev_pos_y)) taken = take_if_consistent(map.prev_pos_x, map.prev_pos_y);
                if (!taken && (map.origin_col != 0 || map.origin_row != 0)) {
                    for (int32_t dy = -2; dy <= 2 && !taken; ++dy)
                        for (int32_t dx = -4; dx <= 4 && !taken; ++dx)
                            taken = take_if_consistent(map.origin_col + dx, map.origin_row + dy);
                }
                if (!taken) {
                    if (bd_why()) {
                        std::fprintf(stderr, "bd miss f%llu sy %d s %d x0 %d y0 %d:", (unsigned long long)frame,
                                     search.scroll_y, s, map.origin_col, map.origin_row);
                        for (int i = 0; i < search.kept; ++i) {
                            const int32_t row = search.rows[i];
                            int bad = 0;
                            for (int j = 0; j < sample_columns; ++j) {
                                const uint32_t want =
                                    map_tile(board, map.origin_col + s + 3 * j, map.origin_row + row, false);
                                if ((want & 0x3FFF) != search.codes[i][j]) ++bad;
                            }
                            std::fprintf(stderr, " row %d bad %d (map %04x tile %04x)", row, bad,
                                         map_tile(board, map.origin_col + s + 3, map.origin_row + row, false),
                                         search.codes[i][1]);
                        }
                        std::fprintf(stderr, "\n");
                    }
                    return;
                }
            }
        }
    } else {
        map.map_placed = was_placed ? 1 : 0;
        const uint16_t above[2] = {uint16_t(map_tile(board, 0, -1, true) & 0x3FFF),
                                   uint16_t(map_tile(board, 0, -1, false) & 0x3FFF)};
        const uint16_t below[2] = {uint16_t(map_tile(board, 0, height, true) & 0x3FFF),
                                   uint16_t(map_tile(board, 0, height, false) & 0x3FFF)};
        int above_count = 0, below_count = 0;
        for (int k = 1; k <= 45; k += 2) {
            for (int j = 0; j <= 55; j += 5) {
                const uint16_t code = screen_code(ram, t + k, s + j);
                if (code == above[0] || code == above[1]) ++above_count;
                if (code == below[0] || code == below[1]) ++below_count;
            }
        }
        search.limit = flat_limit;
        search.best_bad = flat_limit;
        search.quick = false;
        if (game_near) try_origin(board, gx, gy);
        if (previous_usable) try_origin(board, map.prev_pos_x, map.prev_pos_y);
        auto try_fill = [&] {
            if (below_count >= fill_samples)
                try_origin(board, map.origin_col, height - t);
            else if (above_count >= fill_samples)
                try_origin(board, map.origin_col, -48 - t);
        };
        if (was_placed) {
            try_origin(board, map.origin_col, map.origin_row);
            try_fill();
            if (!perfect()) refine_origin(board);
        } else {
            try_fill();
        }
        if (!search.found) {
            if (search.distinct[0] <= 2) map.map_placed = 0;
            return;
        }
    }

    map.origin_col = floor_mod(search.best_col, width);
    map.origin_row = search.best_row;
    map.map_placed = 1;
    learn_bank_bases(board);
}

void TileGen::try_origin(const tk::Tarsus& board, int32_t column, int32_t row) {
    BackdropSearch& search = backdrop_search;
    const StageMap& map = backdrop;
    if (search.found && search.best_bad == 0) return;
    const uint8_t* ram = board.tile_ram.data();
    const int32_t s = search.s, t = search.t;
    if (search.quick) {
        int bad = 0;
        for (int i = 0; i < search.kept; ++i) {
            const int32_t map_row = row + search.rows[i];
            for (int j = 0; j < sample_columns; ++j)
                if (!agrees(map, search.codes[i][j], map_cell(board, map, column + s + 3 * j, map_row)) &&
                    ++bad >= quick_reject)
                    return;
        }
    }
    // The full test counts only while the candidate can still beat the best.
    const int32_t most = search.best_bad - 1;
    int32_t bad = 0;
    for (int k = 0; k < 48; ++k) {
        const int32_t name_row = (t + k) & 63;
        const int32_t map_row = row + name_row;
        for (int j = 0; j <= 60; j += 5) {
            if (agrees(map, screen_code(ram, name_row, s + j), map_cell(board, map, column + s + j, map_row))) continue;
            if (++bad > most) return;
        }
    }
    if (bad < search.best_bad) {
        search.found = true;
        search.best_bad = bad;
        search.best_col = map.map_width > 0 ? floor_mod(column, map.map_width) : column;
        search.best_row = row;
    }
}

void TileGen::refine_origin(const tk::Tarsus& board) {
    BackdropSearch& search = backdrop_search;
    const StageMap& map = backdrop;
    if (search.found && search.best_bad == 0) return;
    const GameTables game(board);
    const int32_t gx = game.position_x() >> 3;
    const int32_t gy = game.position_y() >> 3;
    const bool near = gy >= -112 && gy <= map.map_height + 48;
    int32_t centres[2][2];
    int count = 0;
    if (near && std::abs(int64_t(gy) - map.origin_row) > 2) {
        centres[count][0] = gx, centres[count++][1] = gy;
        centres[count][0] = map.origin_col, centres[count++][1] = map.origin_row;
    } else if (near && circular_distance(gx, map.origin_col, map.map_width) > 4) {
        centres[count][0] = gx, centres[count++][1] = gy;
    } else {
        centres[count][0] = map.origin_col, centres[count++][1] = map.origin_row;
    }
    for (int c = 0; c < count; ++c) {
        const int32_t cx = centres[c][0], cy = centres[c][1];
        for (int d = 1; d <= 6; ++d) {
            for (int dy = -2; dy <= 2; ++dy) {
                const int dx = d - std::abs(dy);
                if (dx < 0 || dx > 4) continue;
                try_origin(board, cx + dx, cy + dy);
                if (dx != 0) try_origin(board, cx - dx, cy + dy);
                if (search.found && search.best_bad == 0) return;
            }
        }
    }
}

void TileGen::learn_bank_bases(const tk::Tarsus& board) {
    StageMap& map = backdrop;
    const BackdropSearch& search = backdrop_search;
    const uint8_t* ram = board.tile_ram.data();
    int32_t candidate[map_banks];
    int32_t votes[map_banks] = {};
    std::fill(candidate, candidate + map_banks, -1);
    map.learned_banks.fill(-1);
    for (int k = 0; k < 48; ++k) {
        const int32_t name_row = (search.t + k) & 63;
        for (int j = 0; j < 62; ++j) {
            const uint16_t code = screen_code(ram, name_row, search.s + j);
            const uint16_t cell = map_cell(board, map, map.origin_col + search.s + j, map.origin_row + name_row);
            const int bank = (cell >> 7) & 127;
            const int32_t implied = (code - (cell & 127)) & 0x3FFF;
            if (votes[bank] == 0) {
                candidate[bank] = implied;
                votes[bank] = 1;
            } else if (candidate[bank] == implied) {
                ++votes[bank];
            } else {
                --votes[bank];
            }
        }
    }
    for (int b = 0; b < map_banks; ++b) {
        if (candidate[b] < 0) continue;
        map.learned_banks[b] = candidate[b];
        if (votes[b] > 3) map.confirmed_banks[b] = candidate[b];
    }
}

// --- the rechecks from the margins ------------------------------------------------------------

uint64_t TileGen::backdrop_key(const tk::Tarsus& board, bool allow_full) const {
    const StageMap& map = backdrop;
    const GameTables game(board);
    uint64_t h = fnv_basis;
    h = fold(h, allow_full ? 1 : 0);
    h = fold(h, map.failed_hash);
    h = fold(h, board_frame(board));
    const uint32_t* regs = current_regs(board);
    for (uint32_t k = 0; k < 64; ++k) h = fold(h, reg(regs, 4 * k));
    if (board.tile_ram.size() >= tile_ram_bytes) {
        const uint8_t* ram = board.tile_ram.data();
        h = fold(h, tile_word(ram, line_scroll_words + 3 * 0x100));
        for (uint32_t w = 0; w < 0x800; ++w) h = fold(h, tile_word(ram, name_table_words + 3 * 0x800 + w));
    }
    const int32_t stage = game.desc != nullptr ? game.stage() : 0;
    h = fold(h, uint64_t(int64_t(stage)));
    if (game.has_stages() && stage < 256) h = fold(h, game.descriptor(stage));
    for (int k = 0; k < map_banks; ++k) h = fold(h, game.bank(k));
    h = fold(h, uint64_t(int64_t(game.position_x())));
    h = fold(h, uint64_t(int64_t(game.position_y())));
    h = fold(h, map.map_placed);
    h = fold(h, map.map_known);
    h = fold(h, map.map_desc);
    h = fold(h, pair(map.map_width, map.map_height));
    h = fold(h, pair(map.origin_col, map.origin_row));
    h = fold(h, pair(map.pos_x, map.pos_y));
    h = fold(h, pair(map.prev_pos_x, map.prev_pos_y));
    h = fold(h, map.pos_frame);
    h = fold(h, map.map_cells.size());
    return (h ^ bank_fingerprint(map)) * fnv_prime;
}

void TileGen::recheck_backdrop(const tk::Tarsus& board, bool allow_full) {
    if (no_tile_skip()) {
        check_backdrop(board, allow_full);
        return;
    }
    const uint64_t key = backdrop_key(board, allow_full);
    if (key == backdrop.skip_key) return;
    check_backdrop(board, allow_full);
    if (backdrop.map_placed) {
        backdrop.skip_key = 0;
    } else {
        const uint64_t again = backdrop_key(board, allow_full);
        backdrop.skip_key = again == key ? key : 0;
    }
}

bool TileGen::note_backdrop(const tk::Tarsus& board, int32_t count, int32_t col_offset, int32_t row_offset,
                            int32_t name_row, int32_t first_column, uint32_t line) {
    if (board.tile_ram.size() < tile_ram_bytes || count < 0) return true;
    const uint8_t* ram = board.tile_ram.data();
    int32_t differing = 0;
    for (int32_t i = 0; i <= count; ++i) {
        const uint16_t code = screen_code(ram, name_row, first_column + i);
        const uint32_t want =
            map_tile(board, backdrop.origin_col + col_offset + i, backdrop.origin_row + row_offset, false);
        if ((want & 0x3FFF) != code) ++differing;
    }
    static FILE* const hist = [] {
        const char* path = std::getenv("QZ3_BD_HIST");
        return path != nullptr && *path != 0 ? std::fopen(path, "w") : nullptr;
    }();
    if (hist != nullptr) {
        std::fprintf(hist, "%d %d %d %d %llu %u\n", differing, backdrop.origin_row + row_offset, backdrop.map_height,
                     row_offset, (unsigned long long)board_frame(board), line);
        std::fflush(hist);
    }
    return 4 * differing > count + 1;
}

}  // namespace video
