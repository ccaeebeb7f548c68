// The 16-bit input word that the session carries for each player and frame, and its place in
// the board's 24 input bytes (byte 2 x input + player; coin, start, test, service, up, down,
// left, right, punch, kick, guard, escape).
//
//   bit 0 up, 1 down, 2 left, 3 right, 4 punch, 5 kick, 6 guard, 7 escape, 8 start, 9 coin;
//   bits 10 to 15 are 0.
#pragma once

#include <cstdint>

namespace qz3net {

inline constexpr uint16_t input_up = 1 << 0;
inline constexpr uint16_t input_down = 1 << 1;
inline constexpr uint16_t input_left = 1 << 2;
inline constexpr uint16_t input_right = 1 << 3;
inline constexpr uint16_t input_punch = 1 << 4;
inline constexpr uint16_t input_kick = 1 << 5;
inline constexpr uint16_t input_guard = 1 << 6;
inline constexpr uint16_t input_escape = 1 << 7;
inline constexpr uint16_t input_start = 1 << 8;
inline constexpr uint16_t input_coin = 1 << 9;

// Player 0 or 1; a byte that is not 0 counts as pressed.
uint16_t read_input_word(const uint8_t inputs[24], int player);
// Each of the ten bits into the player's byte (1 or 0); the player's test and service bytes 0.
void write_input_word(uint16_t word, int player, uint8_t inputs[24]);

}  // namespace qz3net
