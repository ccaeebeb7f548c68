// Singles whose widening the host would get wrong (signalling NaNs, which its conversion quiets)
// beside some that it gets right, with the double each widens to. Through lfs and then stfs
// every one comes back as it was.
#pragma once

#include <cstdint>

namespace ppctest {

struct SinglePattern {
    uint32_t single;
    uint64_t widened;
};

inline constexpr SinglePattern single_patterns[] = {
    {0x7FA00001, 0x7FF4000020000000},  // signalling, the payload's top and bottom bits
    {0xFFA00001, 0xFFF4000020000000},  // the same, negative
    {0x7F800001, 0x7FF0000020000000},  // the smallest signalling payload
    {0x7FBFFFFF, 0x7FF7FFFFE0000000},  // the largest signalling payload
    {0x7FC00000, 0x7FF8000000000000},  // quiet
    {0xFFC00001, 0xFFF8000020000000},  // quiet, negative, with a payload
    {0x7FFFFFFF, 0x7FFFFFFFE0000000},  // quiet, every payload bit
    {0x7F800000, 0x7FF0000000000000},  // infinity
    {0x80000000, 0x8000000000000000},  // -0
    {0x00000001, 0x36A0000000000000},  // the smallest denormal, normal as a double
    {0x3FC00000, 0x3FF8000000000000},  // 1.5
};

}  // namespace ppctest
