// What two copies of the game must share before a match: the host-settings blob that the host
// sends and both games start from, the identity hash of the loaded program and data, and the
// game-RAM words that seed a match. These work on the board through its public interface; the
// board never includes net/.
//
// The blob (B = the backup RAM's 131,072 bytes):
//   0      "QZ3B"
//   4      the backup RAM as the board holds it (B bytes)
//   4+B    the EEPROM's 128 bytes as the board holds them
//   132+B  the versus count, 0 to 15
//   133+B  "QZ3H", 1, the stage-select option, the Ostrel option, 0: a tail, present only when
//          the match plays on the host's options
// so B + 133 bytes, or B + 141 with the tail.
#pragma once

#include <cstdint>
#include <vector>

#include "board/tarsus.h"

namespace qz3net {

class Adapter;

inline constexpr uint64_t blob_backup_at = 4;
inline constexpr uint64_t blob_eeprom_at = blob_backup_at + tk::backup_size;
inline constexpr uint64_t blob_versus_at = blob_eeprom_at + 128;
inline constexpr uint64_t blob_tail_at = blob_versus_at + 1;
inline constexpr uint64_t blob_size = blob_tail_at;             // B + 133
inline constexpr uint64_t blob_size_with_tail = blob_size + 8;  // B + 141

// The blob without its tail, from the board's backup RAM and EEPROM; a versus rounds byte of 2
// to 5 becomes 3 (or QZ3_TEST_VS_ROUNDS, read once per run, clamped to 1..5).
std::vector<uint8_t> host_settings_blob(const tk::Tarsus& board);
// The blob a hosting session carries, with the adapter's match options applied.
std::vector<uint8_t> host_settings(const Adapter& adapter);
// The versus rounds that QZ3_TEST_VS_ROUNDS asks for: 3 when unset; else its decimal value
// clamped to 1..5, a value of 0 or less or a text that is no number giving 1.
int test_vs_rounds(const char* value);

// Identity of the loaded program and data: the five regions hashed in order (fixed program ROM,
// banked program ROM, video ROM, sound program, samples) as they stand without the FREE PLAY
// patch and the patch table, whether or not those are applied; the board is not changed.
uint64_t rom_hash(const tk::Tarsus& board);

// The value as a 32-bit guest word at the description's RAM word for it; nothing when the
// description has none.
void set_versus_count(tk::Tarsus& board, int value);
void set_game_seed(tk::Tarsus& board, int value);
// 0 to 15 from the system's random device.
int random_versus_count();

}  // namespace qz3net
