// The mini game: a synthetic program for the board (mini_game.s) with its video ROM
// (mini_game_textures.s) and its descriptor. The board tests, board-run, the ROM-set loader's
// tests (which pack the two files into a zip) and the dudodiiler's tests use it.
//
// Its sound variant, `mini_game_sound`, is the same program assembled to send one sound command
// a frame, with the tests' sound driver (tests/sound/sound_board_driver.s) as its sound program,
// and to show a picture (`mini_picture` below); the host's tests and host-run play it from a zip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "board/game_desc.h"
#include "board/rom_set.h"
#include "board/tarsus.h"
#include "tests/support/zip_builder.h"

namespace qz3test {

// The ROM files as the descriptor lists them. Their CRC-32 values are fixed here; a test that
// packs the fixtures into a zip forces each file to its value (force_crc32 appends four bytes,
// which land in ROM after the image and change nothing).
inline constexpr const char* mini_game_program_file = "mini_game.bin";            // region 0 at 0x100000
inline constexpr const char* mini_game_textures_file = "mini_game_textures.bin";  // region 2 at 0
inline constexpr uint32_t mini_game_program_crc = 0x4D494E31;
inline constexpr uint32_t mini_game_textures_crc = 0x4D494E32;

extern const tk::GameDesc mini_game;
// {&mini_game, null}, for searches that take a game list.
const tk::GameDesc* const* mini_game_list();

// The sound variant's files: the program in region 0, the same textures, the driver in region 3.
inline constexpr const char* mini_game_sound_program_file = "mini_game_sound.bin";
inline constexpr const char* mini_game_sound_driver_file = "sound_board_driver.bin";
inline constexpr uint32_t mini_game_sound_program_crc = 0x4D494E33;
inline constexpr uint32_t mini_game_sound_driver_crc = 0x4D494E34;

extern const tk::GameDesc mini_game_sound;
// The sound variant as a select screen: the same files and id, its mode byte read at
// `mini_ram::select_state`, where the image keeps mode 5 with select screen 20.
extern const tk::GameDesc mini_game_select;

// The match variant: the picture program, without the sound commands, assembled to play one
// round for two players (the winner is who held Punch on more frames by its frame 540),
// online-ready, its scene bytes named for the online driver's reading of the round.
inline constexpr const char* mini_game_match_program_file = "mini_game_match.bin";
inline constexpr uint32_t mini_game_match_program_crc = 0x4D494E35;
extern const tk::GameDesc mini_game_match;

// The stage variant: the sound variant's program with a stage instead of its checkerboard,
// layers 2 and 3 scrolling over a stage map that the descriptor's stage table finds.
inline constexpr const char* mini_game_stage_program_file = "mini_game_stage.bin";
inline constexpr uint32_t mini_game_stage_program_crc = 0x4D494E36;
extern const tk::GameDesc mini_game_stage;

// Where the mini game keeps what it counts (RAM guest addresses). The sound variant sends one
// command byte at the start of every frame's work, so it has sent `frames_worked` bytes.
namespace mini_ram {
inline constexpr uint32_t data = 0x100000;
inline constexpr uint32_t vblank_count = data + 0x00;
inline constexpr uint32_t scsi_interrupts = data + 0x04;
inline constexpr uint32_t dma_interrupts = data + 0x08;
inline constexpr uint32_t eeprom_updates = data + 0x0C;
inline constexpr uint32_t eeprom_word0 = data + 0x10;
inline constexpr uint32_t eeprom_word1 = data + 0x14;
inline constexpr uint32_t eeprom_word2 = data + 0x18;
inline constexpr uint32_t frames_worked = data + 0x1C;
inline constexpr uint32_t debug_word = data + 0x20;
inline constexpr uint32_t packets_sent = data + 0x28;
inline constexpr uint32_t scsi_copy = data + 0x100;  // the SCRIPTS copy of data + 0x00-0x0F
inline constexpr uint32_t dma_copy = data + 0x200;   // the DMA copy of data + 0x00-0xFF
inline constexpr uint32_t script = 0x110000;
// The match variant's round: rounds won by player 1 and 2, the sides in the game (bytes), the
// punch counts and the round's frame count (words).
inline constexpr uint32_t match_scene = data + 0x30;
inline constexpr uint32_t match_punches = data + 0x34;
inline constexpr uint32_t match_frames = data + 0x3C;
inline constexpr uint32_t match_sides = data + 0x9F;  // bits 4 and 5: the sides in the game
inline constexpr uint32_t select_state = 0x3F00;  // in the code image: 5, then 20 eight bytes on
// The stage variant's game position record (x at + 4, y at + 8, both 0) and its globals' base
// in r13, 0x10 past the stage word (0).
inline constexpr uint32_t stage_position = data + 0x40;
inline constexpr uint32_t stage_globals = data + 0x800;
}  // namespace mini_ram

// The sound variant's picture, in the pixels of the 496 x 384 layer pictures (screen pixel
// (x + 2, y + 2)): squares of 16 pixels in the back layer, dark where (x + 2) / 16 + (y + 2) / 16
// is even; in the front layer a yellow frame 16 pixels wide whose outer edge runs from (30, 22)
// to (461, 349); between them, from its second frame's scene on, one red diamond 148 pixels
// wide and 116 high around (246, 190). Colours as the tile generator makes them.
namespace mini_picture {
inline constexpr uint32_t dark_blue = 0xFF732010;   // palette (2, 4, 14)
inline constexpr uint32_t light_blue = 0xFFC56231;  // (6, 12, 24)
inline constexpr uint32_t yellow = 0xFF20E6FF;      // (31, 28, 4)
inline constexpr uint32_t red = 0xFF2020E0;         // the model's own colour, unlit
inline constexpr int model_x = 246;
inline constexpr int model_y = 190;
}  // namespace mini_picture

// The stage variant's tables in the program ROM: the bank bases, the stage table and the map's
// descriptor (128 x 64 cells).
namespace mini_stage {
inline constexpr uint32_t bank_table = 0xFFF2A000;
inline constexpr uint32_t stage_table = 0xFFF2A100;
inline constexpr uint32_t map = 0xFFF2A200;
inline constexpr int map_width = 128;
inline constexpr int map_height = 64;
}  // namespace mini_stage

// The tile RAM, culling and polygon word index written each frame: frame AND 0xFF.
// The toggle line the game sets: 300.
inline constexpr uint32_t mini_game_toggle_line = 300;

// A complete set of zeroed memories, each at its size: a start for sets made in tests.
tk::RomSet zeroed_rom_set();
// A ROM set holding the two fixture files where the descriptor places them, without a zip:
// the program in the fixed ROM at 0xFFF00000, the textures at the start of video ROM.
bool make_mini_game_set(tk::RomSet& set, std::string& error);
// The board with the mini game loaded and reset, ready for its first frame.
bool load_mini_game(tk::Tarsus& board, std::string& error);
// The two fixture files as the loader takes them from a zip: CRC-32s forced, stored or deflated,
// each name after `folder` (empty, or ending in "/").
bool write_mini_game_zip(const std::filesystem::path& path, ZipBuilder::Method method, const std::string& folder,
                         std::string& error);
// The same for any game whose ROM files are fixtures of those names (the sound variant).
bool write_game_zip(const std::filesystem::path& path, const tk::GameDesc& game, ZipBuilder::Method method,
                    const std::string& folder, std::string& error);

}  // namespace qz3test
