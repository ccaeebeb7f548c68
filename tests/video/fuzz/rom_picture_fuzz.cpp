// libFuzzer target: the picture archive decoder over any bytes. The input fills the start of
// bank 0 of the banked program ROM (its first word is the header address, its second the data
// address); the fixed ROM is small, so reads run off both images. A decoded picture must be
// consistent with its header; with at most 64 tiles a side it is then painted as the box's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "board/tarsus.h"
#include "video/rom_pictures.h"

namespace {

constexpr uint32_t window = 0xFF000000;
constexpr size_t bank_bytes = 0x10000;

std::unique_ptr<tk::Tarsus> board;
tk::PatchTable extras{};
tk::GameDesc desc{};

void put8(uint32_t offset, uint8_t v) { board->banked_rom[offset ^ 3] = v; }

// A small valid archive: one set, raw and compressed tiles, a 2 x 2 map.
std::vector<uint8_t> seed() {
    std::vector<uint8_t> b(256, 0);
    auto be16 = [&](size_t at, uint16_t v) {
        b[at] = uint8_t(v >> 8);
        b[at + 1] = uint8_t(v);
    };
    be16(0, 0xFF00), be16(2, 0x0010);  // header at 0xFF000010
    be16(4, 0xFF00), be16(6, 0x0040);  // data at 0xFF000040
    be16(0x12, 2), be16(0x14, 2), be16(0x16, 2);
    be16(0x18, 0x0000), be16(0x1A, 0x0001), be16(0x1C, 0x0080), be16(0x1E, 0x0081);
    be16(0x40, 3), be16(0x42, 0x7FFF), be16(0x44, 0x001F), be16(0x46, 0x8000);  // h 3: 4 colours
    be16(0x4A, 2);                                                              // set 0: two raw tiles
    for (int i = 0; i < 128; ++i) b[0x4C + size_t(i)] = uint8_t(i % 4);
    be16(0xCC, 0), be16(0xCE, 0x8001), be16(0xD0, 8);  // set 1: no colours, one compressed tile
    b[0xD4] = 0xF0;                                    // a run of 8 of list[0], then what the bytes after it make
    for (int i = 0; i < 7; ++i) b[0xD5 + size_t(i)] = uint8_t(0x0F ^ i);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    board = std::make_unique<tk::Tarsus>();
    board->banked_rom = tk::LargeMemory<uint8_t>(bank_bytes);
    board->fixed_rom.assign(0x100, 0);
    extras.picture_archive = window + 4;
    extras.box_picture_table = window;
    extras.box_picture_entry = 0;
    extras.picture_index = 0;
    desc.patch_table = &extras;
    board->desc = &desc;
    if (const char* seeds = std::getenv("QZ3_FUZZ_SEEDS")) {
        std::vector<uint8_t> bytes = seed();
        std::ofstream(std::string(seeds) + "/archive", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::fill(board->banked_rom.begin(), board->banked_rom.end(), 0);
    for (size_t i = 0; i < std::min(size, bank_bytes); ++i) put8(uint32_t(i), data[i]);
    video::RomPictureData picture;
    if (video::decode_rom_picture(*board, 0, window, window + 4, 0, picture)) {
        if (picture.sets < 1 || picture.sets > 128 || picture.columns < 1 || picture.columns > 2048 ||
            picture.rows < 1 || picture.rows > 256 || picture.palettes.size() != size_t(picture.sets) ||
            picture.tiles.size() != size_t(picture.sets))
            std::abort();
        for (int s = 0; s < picture.sets; ++s)
            if (picture.palettes[size_t(s)].size() % 2 || picture.palettes[size_t(s)].size() > 256 ||
                picture.tiles[size_t(s)].size() % 64 || picture.tiles[size_t(s)].size() > 128 * 64)
                std::abort();
        video::RomBoxCache cache;
        bool painted = video::load_rom_picture(*board, cache);
        bool small = picture.sets <= 64 && picture.columns <= 64 && picture.rows <= 64;
        if (painted != small) std::abort();
        if (painted && cache.pixels.size() != size_t(cache.state) * size_t(cache.height)) std::abort();
    } else if (picture.sets != 0 || !picture.tiles.empty() || !picture.palettes.empty()) {
        std::abort();
    }
    return 0;
}
