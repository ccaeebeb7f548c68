// The netplay game: the mini game with the players' inputs folded into its state each frame
// (netplay_game.s), its descriptor, and its ROM set as a board loads it, without or with a zip.
// The netplay tests, netplay-peer and the netplay benchmark use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "board/game_desc.h"
#include "board/rom_set.h"
#include "board/tarsus.h"
#include "tests/support/zip_builder.h"

namespace qz3test {

inline constexpr const char* netplay_game_program_file = "netplay_game.bin";
inline constexpr uint32_t netplay_game_program_crc = 0x4E455431;

// Game RAM of the fold (guest addresses; word-aligned, so they are RAM word positions too).
namespace netplay_ram {
inline constexpr uint32_t folded = 0x100030;
inline constexpr uint32_t ports = 0x100034;
inline constexpr uint32_t versus_count = 0x100040;
inline constexpr uint32_t seed = 0x100044;
}  // namespace netplay_ram

extern const tk::GameDesc netplay_game;
// {&netplay_game, null}.
const tk::GameDesc* const* netplay_game_list();

bool make_netplay_game_set(tk::RomSet& set, std::string& error);
// Loaded and reset, ready for its first frame.
bool load_netplay_game(tk::Tarsus& board, std::string& error);
// The program and the mini game's textures as the loader takes them: CRC-32s forced, deflated.
bool write_netplay_game_zip(const std::filesystem::path& path, std::string& error);

// A 32-bit word of RAM at a guest address.
uint32_t ram_word(const tk::Tarsus& board, uint32_t address);

}  // namespace qz3test
