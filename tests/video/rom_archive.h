// Picture archives written into a board's program ROMs, as the game stores them: an encoder of
// tile blocks (raw, or the move-to-front stream), headers, maps and the two tables.
#pragma once

#include <cstdint>
#include <vector>

#include "board/tarsus.h"

namespace romtest {

// The program ROMs sized for archives: the fixed ROM 8 MB, the banked ROM `banks` x 8 MB.
void size_roms(tk::Tarsus& board, int banks);

// Big-endian values at a guest address, in `bank` below 0xFF800000.
void put8(tk::Tarsus& board, int bank, uint32_t address, uint8_t value);
void put16(tk::Tarsus& board, int bank, uint32_t address, uint16_t value);
void put32(tk::Tarsus& board, int bank, uint32_t address, uint32_t value);

struct Set {
    std::vector<uint16_t> palette;  // h colours; the block holds h rounded up to even
    std::vector<uint8_t> tiles;     // 64 bytes a tile
    bool compressed = false;
    bool run_past_end = false;  // the stream's last code writes beyond the block's tiles
};

struct Archive {
    uint16_t columns = 1;
    uint16_t rows = 1;
    std::vector<uint16_t> cells;  // columns x rows
    std::vector<Set> sets;
};

// Where an entry's parts go.
struct Placement {
    int bank = 0;
    uint32_t header_table = 0xFF100000;
    uint32_t data_table = 0xFF100400;
    int entry = 0;
    uint32_t header = 0xFF200000;
    uint32_t data = 0xFF300000;
};

// The stream that a compressed tile block holds for these bytes.
std::vector<uint8_t> encode_stream(const std::vector<uint8_t>& bytes, bool run_past_end);

// Writes the tables' entries, the header with its map and the sets; returns the address just
// past the data.
uint32_t write_archive(tk::Tarsus& board, const Archive& archive, const Placement& at);

}  // namespace romtest
