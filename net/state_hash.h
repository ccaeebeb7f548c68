// The program's own 64-bit hash of a byte range. Both copies of a match compare it over their
// game states to find a desync, the ROM identity chains it over the loaded regions and
// spectating hashes snapshots with it, so every constant here is part of the protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qznet {

// Four lanes over whole 32-byte blocks, the tail bytes folded one by one, then a final mix.
// "abc" hashes to 0x96139c2953406ad8. An empty range is valid.
uint64_t state_hash(const void* data, size_t length);

}  // namespace qznet
