// A loaded ROM set: the five memories that the board takes over when it loads a game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/large_memory.h"
#include "board/written_pages.h"

namespace tk {

inline constexpr uint32_t fixed_rom_size = 0x800000;     // host-order 32-bit words
inline constexpr uint32_t banked_rom_size = 0x8000000;   // host-order 32-bit words, sixteen 8 MB banks
inline constexpr uint32_t video_rom_size = 0x4000000;    // bytes as in the ROM files
inline constexpr uint32_t sound_program_size = 0x80000;  // bytes as in the ROM file
inline constexpr uint32_t samples_size = 0x1000000;      // bytes as in the ROM files

struct RomSet {
    bool ok = false;      // the set was complete and every region was assembled
    std::string message;  // empty on success; otherwise the text to show the user
    std::vector<uint8_t> fixed_rom;
    LargeMemory<uint8_t> banked_rom;
    LargeMemory<uint8_t> video_rom;
    WrittenPages banked_rom_pages;  // the pages of the two ROMs that hold data (all, when unknown)
    WrittenPages video_rom_pages;
    std::vector<uint8_t> sound_program;
    std::vector<uint8_t> samples;
};

}  // namespace tk
