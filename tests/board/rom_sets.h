// Synthetic ROM sets for a descriptor's file list: every file a pattern of its own, its last four
// bytes forcing its CRC-32 to the descriptor's value, packed into zip archives stored or
// deflated, with or without a folder in the entry names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/game_desc.h"
#include "tests/support/zip_builder.h"

namespace qz3test {

struct SetPacking {
    ZipBuilder::Method method = ZipBuilder::Method::stored;
    std::string folder;  // put before every entry name, for example "roms/"
};

// The file of record `record` of `game`'s list: `size` bytes (at least 4) of a pattern that
// differs from record to record and from byte to byte, the last four forcing the CRC-32.
std::vector<uint8_t> synthetic_rom(const tk::GameDesc& game, uint64_t record, uint64_t size);
// The record's size in a full set: its region shared evenly among the region's files.
uint64_t full_rom_size(const tk::GameDesc& game, uint64_t record);
// Adds records [first, last) of `game` to `zip` under their names, `size` bytes each (0: full size).
void add_roms(ZipBuilder& zip, const tk::GameDesc& game, uint64_t first, uint64_t last, uint64_t size,
              const SetPacking& packing = {});

}  // namespace qz3test
