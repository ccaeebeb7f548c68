// Game RAM as the lobby client reads it during a match: main RAM holds host-order 32-bit words,
// so the byte at a big-endian guest address is the vector's byte at that address XOR 3.
#pragma once

#include <cstdint>

#include "board/tarsus.h"

// The byte, or -1 when the address is 0 (the game has none) or lies outside RAM.
inline int guest_byte(const tk::Tarsus* board, uint64_t address) {
    if (board == nullptr || address == 0) return -1;
    const uint64_t at = address ^ 3;
    if (at >= board->ram.size()) return -1;
    return board->ram[at];
}

// A byte of backup RAM at an offset, or -1 outside it.
inline int backup_byte(const tk::Tarsus* board, uint64_t offset) {
    if (board == nullptr || offset >= board->backup.size()) return -1;
    return board->backup[offset];
}
