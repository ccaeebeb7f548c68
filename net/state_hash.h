// The program's own 64-bit hash of a byte range. Both copies of a match compare it over their
// game states to find a desync, the ROM identity chains it over the loaded regions and
// spectating hashes snapshots with it, so every constant here is part of the protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qznet {

// Four lanes over whole 32-byte blocks, the tail bytes folded one by one, then a final mix.
// "abc" hashes to 0x96139c2953406ad8. An empty range is valid.
uint64_t state_hash(const void* data, size_t length);

// The same hash of a range in which the whole pages of `zero_page_size` bytes for which
// `page_is_zero` (the page's number from the start) answers true hold only zeros: those are
// hashed as zeros without being read. A range of mostly unwritten memory then costs neither the
// reads nor the memory that a system may give a page that is only read.
inline constexpr size_t zero_page_size = 4096;
uint64_t state_hash(const void* data, size_t length, const std::function<bool(size_t page)>& page_is_zero);

}  // namespace qznet
