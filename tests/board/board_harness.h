// Boards for tests: loaded over ROMs with known contents, small guest programs placed in RAM
// and run to their end, and RAM read and written by guest address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/game_desc.h"
#include "board/tarsus.h"

namespace boardtest {

inline constexpr uint32_t branch_to_self = 0x48000000;
inline constexpr uint32_t program_address = 0x1000;

// A descriptor for the blank board: the real games' program placement, a debug word in RAM.
extern const tk::GameDesc blank_game;
inline constexpr uint32_t blank_debug_word = 0x3F00;

// The ROM words of the blank board (byte offsets into each ROM).
constexpr uint32_t fixed_rom_word(uint32_t offset) { return 0xA5000000 ^ offset; }
constexpr uint32_t banked_rom_word(uint32_t offset) { return 0x5A000000 ^ offset; }
inline constexpr uint32_t bank_size = 0x800000;
inline constexpr uint32_t banked_pattern_bytes = 0x10000;  // of each bank; the rest is zero

// Loaded and reset, desc = blank_game, the clock at 1970. Every fixed ROM word is its pattern
// except a branch to itself at the reset address, so frames run without a program; the first
// 64 KB of each banked ROM bank hold their pattern.
std::unique_ptr<tk::Tarsus> make_board();

// Places a fixture's big-endian words in RAM and starts the processor there with MSR 0.
bool start_program(tk::Tarsus& board, const std::string& fixture, std::string& error,
                   uint32_t address = program_address);
// Runs until the next instruction is the one at `address` (or a branch to itself when
// `address` is 0), or an error, or the cycles run out; true when it got there.
bool run_until(tk::Tarsus& board, uint32_t address, uint64_t max_cycles = 20000000);
inline bool run_to_halt(tk::Tarsus& board, uint64_t max_cycles = 20000000) { return run_until(board, 0, max_cycles); }

uint32_t ram32(const tk::Tarsus& board, uint32_t address);
uint8_t ram8(const tk::Tarsus& board, uint32_t address);
void set_ram32(tk::Tarsus& board, uint32_t address, uint32_t value);
void set_ram8(tk::Tarsus& board, uint32_t address, uint8_t value);

}  // namespace boardtest
