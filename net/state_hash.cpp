#include "net/state_hash.h"

#include <bit>
#include <cstring>

namespace qznet {
namespace {

static_assert(std::endian::native == std::endian::little, "blocks are read as little-endian words");

struct Lanes {
    uint64_t lane[4];

    explicit Lanes(size_t length)
        : lane{0x9e3779b97f4a7c15ull ^ uint64_t(length), 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
               0x27d4eb2f165667c5ull} {}

    void blocks(const uint8_t* bytes, size_t count) {
        for (size_t b = 0; b < count; ++b, bytes += 32) {
            for (int i = 0; i < 4; ++i) {
                uint64_t w;
                std::memcpy(&w, bytes + 8 * i, 8);
                step(i, w);
            }
        }
    }

    // The same as `blocks` over zero bytes, without reading any.
    void zero_blocks(size_t count) {
        for (size_t b = 0; b < count; ++b)
            for (int i = 0; i < 4; ++i) step(i, 0);
    }

    uint64_t finish(const uint8_t* tail, size_t count) const {
        uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
        for (size_t at = 0; at < count; ++at) {
            h ^= tail[at];
            h *= 0x100000001b3ull;
        }
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    }

private:
    void step(int i, uint64_t w) {
        const uint64_t d = (lane[i] ^ w) * 0xff51afd7ed558ccdull;
        lane[i] = d ^ (d >> 29);
    }
};

}  // namespace

uint64_t state_hash(const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Lanes lanes(length);
    const size_t blocks = length / 32;
    lanes.blocks(bytes, blocks);
    return lanes.finish(bytes + 32 * blocks, length - 32 * blocks);
}

uint64_t state_hash(const void* data, size_t length, const std::function<bool(size_t page)>& page_is_zero) {
    static_assert(zero_page_size % 32 == 0, "a page holds whole blocks");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Lanes lanes(length);
    const size_t whole_pages = length / zero_page_size;
    for (size_t p = 0; p < whole_pages; ++p) {
        if (page_is_zero(p))
            lanes.zero_blocks(zero_page_size / 32);
        else
            lanes.blocks(bytes + p * zero_page_size, zero_page_size / 32);
    }
    // The last part page is read as it is.
    const size_t from = whole_pages * zero_page_size, blocks = (length - from) / 32;
    lanes.blocks(bytes + from, blocks);
    return lanes.finish(bytes + from + 32 * blocks, length - from - 32 * blocks);
}

}  // namespace qznet
