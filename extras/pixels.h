// Channel access for the fill's 32-bit pixels: channel c is byte c, alpha the top byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace wide_select {

inline bool drawn(uint32_t p) { return (p >> 24) != 0; }
inline int channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }
inline int light_of(uint32_t p) { return channel(p, 0) + channel(p, 1) + channel(p, 2); }
inline int distance(uint32_t a, uint32_t b) {
    return std::abs(channel(a, 0) - channel(b, 0)) + std::abs(channel(a, 1) - channel(b, 1)) +
           std::abs(channel(a, 2) - channel(b, 2));
}
inline uint32_t clamp_byte(int v) { return uint32_t(std::clamp(v, 0, 255)); }
// An opaque pixel of three channel values, each clamped to 0..255.
inline uint32_t opaque(int c0, int c1, int c2) {
    return 0xFF000000u | clamp_byte(c0) | clamp_byte(c1) << 8 | clamp_byte(c2) << 16;
}

}  // namespace wide_select
