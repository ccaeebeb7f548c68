// Makes a file's CRC-32 (the zip one, as zlib computes it) equal a chosen value, so that a
// synthetic ROM file can match a descriptor's CRC.
#pragma once

#include <cstdint>
#include <vector>

namespace qz3test {

uint32_t crc32_of(const std::vector<uint8_t>& data);

// Appends the four bytes that bring the CRC-32 of `data` to `target`.
void force_crc32(std::vector<uint8_t>& data, uint32_t target);

}  // namespace qz3test
