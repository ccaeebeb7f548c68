// The stage's backdrop map: the game keeps each stage's background as one large map of tile
// cells in its program ROM; layer 3's 64 x 64 name table is a window onto it. This is the map
// as the tile generator has found and placed it, which the margins, the sky and the stage
// report read; the operations that find it are members of video::TileGen (backdrop_map.cpp).
//
// Game memory in the map's tables:
//   the current stage   the 16-bit word at r13 - GameDesc::stage_var_offset (signed; 0..255)
//   the stage table     GameDesc::stage_table_at: one 32-bit descriptor address per stage
//   a descriptor        +4 width in tiles (64..2048), +6 height (1..256), +8 the cells, row
//                       after row, 16 bits each; valid only in program ROM (0xFF000000 up)
//   a cell              bits 0-6 the tile within its bank, bits 7-13 the bank (0..127)
//   the bank bases      GameDesc::bank_table_at: 128 16-bit tile codes, one per bank
//   the game position   GameDesc::view_record_at +4 (x), +8 (y): signed pixels
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/tarsus.h"

namespace video {

inline constexpr uint32_t map_rom_start = 0xFF000000;  // descriptors below this are not maps
inline constexpr int map_min_width = 64;
inline constexpr int map_max_width = 2048;
inline constexpr int map_min_height = 1;
inline constexpr int map_max_height = 256;
inline constexpr int map_banks = 128;
inline constexpr int32_t no_position_row = INT32_MIN;  // prev_pos_y when the previous frame was not recorded

// The map's state, kept from frame to frame while the descriptor stays the same.
struct StageMap {
    uint8_t map_known = 0;   // the descriptor was valid and the cells are cached, this frame
    uint8_t map_placed = 0;  // the origin is known this frame
    uint32_t map_desc = 0;   // guest address of the descriptor
    int32_t map_width = 0;   // tiles
    int32_t map_height = 0;  // tiles
    int32_t map_stage = -1;
    std::vector<uint16_t> map_cells;  // width x height, row after row
    // Name table row r shows map row origin_row + r; the k-th visible column (name table column
    // (s + k) & 63, s the first visible one) shows map column origin_col + s + k.
    int32_t origin_col = 0;  // 0..width - 1 once placed
    int32_t origin_row = 0;
    std::array<uint16_t, map_banks> game_banks = {};      // read from game memory every frame
    std::array<int32_t, map_banks> learned_banks = {};    // from the screen at the last placement; -1 none
    std::array<int32_t, map_banks> confirmed_banks = {};  // learned with more than three votes; -1 none
    int32_t pos_x = 0;                                    // the game position in tiles
    int32_t pos_y = 0;
    uint64_t pos_frame = UINT64_MAX;  // the board frame it was read in; none yet
    int32_t prev_pos_x = 0;
    int32_t prev_pos_y = no_position_row;
    uint64_t failed_hash = 0;  // screen hash of the last full search that found nothing
    uint64_t skip_key = 0;     // backdrop key of the last recheck that left the map unplaced, else 0

    StageMap() {
        learned_banks.fill(-1);
        confirmed_banks.fill(-1);
    }
};

// The working state of one backdrop check: the sampled name table rows and the best origin so far.
struct BackdropSearch {
    int32_t s = 0;               // first visible name table column
    int32_t t = 0;               // first visible name table row
    int32_t scroll_y = 0;        // layer 3's y scroll
    int32_t rows[4] = {};        // the kept sample rows (name table rows, 0..63), most distinct first
    int32_t distinct[4] = {};    // their distinct code counts
    int32_t kept = 0;            // how many rows were kept
    uint16_t codes[4][19] = {};  // their codes at columns s, s + 3, ..., s + 54
    bool quick = true;           // the quick test runs before the full one
    int32_t limit = 0x7FFFFFFF;  // a candidate must have fewer mismatches than this
    bool found = false;
    int32_t best_col = 0;
    int32_t best_row = 0;
    int32_t best_bad = 0x7FFFFFFF;
};

// Layer 3's margins read from the map: where each screen row was last found in it, the rows whose
// full search failed, and the outcome of the last row handled (kept for the row's other lines).
struct MapMargins {
    struct Row {
        uint64_t desc = 0;                 // the map descriptor the record is valid for
        int32_t x = -1;                    // the map position last found for the screen row; -1 none
        int32_t y = 0;
        uint64_t failed_frame = UINT64_MAX;  // the frame of its last failed full search; none
    };
    struct LastRow {
        uint64_t frame = UINT64_MAX;
        int32_t map_row = -1;
        uint64_t hash = 0;
        uint8_t found = 0;
        uint8_t searched = 0;
        int32_t found_x = 0;
        int32_t found_y = 0;
        std::vector<std::pair<int32_t, int32_t>> banks;  // (bank, base) inferred at the position found
    };

    uint64_t last_frame = UINT64_MAX;  // the frame of the last recheck from the margins
    uint64_t edge_frame = UINT64_MAX;  // the frame the edge tiles are for
    std::unordered_map<uint64_t, uint16_t> edge_tiles;  // by margin key: the map's tile at the edge column
    std::array<Row, 64> rows = {};                       // by map row AND 63
    std::unordered_map<uint64_t, uint64_t> failed_rows;  // row key -> the frame its full search failed
    LastRow last;
    int32_t full_searches = 0;        // full row searches made in `searches_frame`
    int64_t searched_positions = 0;  // the map positions they tested between them
    uint64_t searches_frame = UINT64_MAX;
};

inline constexpr size_t failed_rows_most = 4096;

// 64-bit FNV-1a over the bank bases: (learned base, as 32 bits) << 16 | the game's base, per bank.
inline uint64_t bank_fingerprint(const StageMap& map) {
    uint64_t h = 14695981039346656037ull;
    for (int k = 0; k < map_banks; ++k)
        h = (h ^ (uint64_t(uint32_t(map.learned_banks[size_t(k)])) << 16 | map.game_banks[size_t(k)])) *
            1099511628211ull;
    return h;
}

// The board's values the line worker reads while the board's thread runs on: whole words loaded
// relaxed, a stale value delaying the stage's recognition by a frame at most.
inline uint32_t board_r13(const tk::Tarsus& board) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(board.cpu.gpr[13])).load(std::memory_order_relaxed);
}
inline uint64_t board_frame(const tk::Tarsus& board) {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(board.frame_count)).load(std::memory_order_relaxed);
}

}  // namespace video
