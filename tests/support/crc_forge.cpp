#include "tests/support/crc_forge.h"

#include <zlib.h>
#include <array>

namespace qz3test {
namespace {

// The reflected CRC-32 table (polynomial 0xEDB88320).
const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

uint32_t crc32_of(const std::vector<uint8_t>& data) { return uint32_t(crc32(0, data.data(), uInt(data.size()))); }

void force_crc32(std::vector<uint8_t>& data, uint32_t target) {
    // One step of the register is reg' = (reg >> 8) ^ table[(reg ^ byte) & 0xFF]. The table's
    // top bytes are all different, so each step can be undone from its result: walking back four
    // steps from the wanted final register gives the register the four new bytes must turn the
    // current one into, and the bytes are the difference of the two.
    const auto& table = crc_table();
    uint32_t reg = ~crc32_of(data);
    uint32_t want = ~target;
    for (int step = 0; step < 4; ++step) {
        uint32_t index = 0;
        while ((table[index] >> 24) != (want >> 24)) ++index;
        want = ((want ^ table[index]) << 8) | index;
    }
    uint32_t bytes = want ^ reg;
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(bytes >> (8 * i)));
}

}  // namespace qz3test
