// Byte swaps between the PowerPC's big-endian values and the little-endian sides of the board.
#pragma once

#include <cstdint>

namespace tk {

inline uint32_t swapped32(uint32_t value) { return __builtin_bswap32(value); }

}  // namespace tk
