// SHA-1 (FIPS 180-4) and HMAC-SHA1 (RFC 2104): the MESSAGE-INTEGRITY of STUN and TURN requests.
// Whole inputs in memory, no streaming.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qznet::stun {

std::array<uint8_t, 20> sha1(const void* data, size_t size);
// 64-byte blocks; a key longer than 64 bytes is hashed with SHA-1 first.
std::array<uint8_t, 20> hmac_sha1(const void* key, size_t key_size, const void* data, size_t size);

}  // namespace qznet::stun
