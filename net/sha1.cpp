#include "net/sha1.h"

#include <cstring>
#include <vector>

namespace qznet::stun {
namespace {

uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

}  // namespace

std::array<uint8_t, 20> sha1(const void* data, size_t size) {
    // The input, a 0x80 byte, zeros up to 56 mod 64, and the length in bits, big-endian.
    std::vector<uint8_t> m(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 7; i >= 0; --i) m.push_back(uint8_t(bits >> (8 * i)));

    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const uint8_t* p = &m[block + 4 * i];
            w[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        }
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t next = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<uint8_t, 20> out;
    for (int i = 0; i < 20; ++i) out[size_t(i)] = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::array<uint8_t, 20> hmac_sha1(const void* key, size_t key_size, const void* data, size_t size) {
    uint8_t block[64] = {};
    if (key_size > 64) {
        const auto hashed = sha1(key, key_size);
        std::memcpy(block, hashed.data(), hashed.size());
    } else if (key_size > 0) {
        std::memcpy(block, key, key_size);
    }
    std::vector<uint8_t> inner(64 + size);
    for (int i = 0; i < 64; ++i) inner[size_t(i)] = block[i] ^ 0x36;
    if (size > 0) std::memcpy(inner.data() + 64, data, size);
    const auto inner_hash = sha1(inner.data(), inner.size());
    uint8_t outer[64 + 20];
    for (int i = 0; i < 64; ++i) outer[i] = block[i] ^ 0x5c;
    std::memcpy(outer + 64, inner_hash.data(), inner_hash.size());
    return sha1(outer, sizeof outer);
}

}  // namespace qznet::stun
