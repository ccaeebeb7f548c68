// The row renderer's vector path for eight lanes, built for AVX2 and taken only where the
// processor has it. Only what follows the target pragma is built for AVX2: every header comes
// before it, so that no function they define is built here for a processor that may lack it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "video/raster_shading.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace video::shading {

bool eight_lanes_supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define QZ3_LANES 8
#define QZ3_LANES_ENTRY shade_eight_lanes
#include "video/raster_lanes_kernel.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace video::shading

#else

namespace video::shading {

bool eight_lanes_supported() { return false; }
void shade_eight_lanes(Surface&, bool, const FanTriangle*, int) {}

}  // namespace video::shading

#endif
