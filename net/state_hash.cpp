#include "net/state_hash.h"

#include <bit>
#include <cstring>

namespace qznet {

static_assert(std::endian::native == std::endian::little, "blocks are read as little-endian words");

uint64_t state_hash(const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t lanes[4] = {0x9e3779b97f4a7c15ull ^ uint64_t(length), 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                         0x27d4eb2f165667c5ull};
    size_t at = 0;
    for (; length - at >= 32; at += 32) {
        for (int i = 0; i < 4; ++i) {
            uint64_t w;
            std::memcpy(&w, bytes + at + 8 * i, 8);
            uint64_t d = (lanes[i] ^ w) * 0xff51afd7ed558ccdull;
            lanes[i] = d ^ (d >> 29);
        }
    }
    uint64_t h = lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
    for (; at < length; ++at) {
        h ^= bytes[at];
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace qznet
