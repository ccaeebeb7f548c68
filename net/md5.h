// MD5 (RFC 1321): the hash of the TURN long-term key. Whole inputs in memory, no streaming.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qznet::stun {

std::array<uint8_t, 16> md5(const void* data, size_t size);

}  // namespace qznet::stun
