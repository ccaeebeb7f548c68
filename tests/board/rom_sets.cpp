#include "tests/board/rom_sets.h"

#include "board/rom_set_loader.h"
#include "tests/support/crc_forge.h"

namespace qz3test {

std::vector<uint8_t> synthetic_rom(const tk::GameDesc& game, uint64_t record, uint64_t size) {
    std::vector<uint8_t> data;
    data.reserve(size);  // for the four bytes that force the CRC, without moving the file
    data.resize(size - 4);
    // Position and record mixed so that neighbouring chunks and files never hold the same bytes.
    for (uint64_t j = 0; j < data.size(); ++j)
        data[j] = uint8_t((j * 0x9D) ^ (j >> 8) ^ (j >> 16) ^ (record * 0x3B + 0x11));
    force_crc32(data, game.roms[record].crc);
    return data;
}

uint64_t full_rom_size(const tk::GameDesc& game, uint64_t record) {
    int32_t region = game.roms[record].region;
    uint64_t files = 0;
    for (uint64_t i = 0; i < game.rom_count; ++i) files += game.roms[i].region == region;
    return tk::region_sizes[region] / files;
}

void add_roms(ZipBuilder& zip, const tk::GameDesc& game, uint64_t first, uint64_t last, uint64_t size,
              const SetPacking& packing) {
    for (uint64_t i = first; i < last; ++i)
        zip.add(packing.folder + game.roms[i].name, synthetic_rom(game, i, size ? size : full_rom_size(game, i)),
                packing.method);
}

}  // namespace qz3test
