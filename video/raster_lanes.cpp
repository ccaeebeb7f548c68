// The row renderer's vector path for four lanes: SSE2, which every x86-64 processor has.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "video/raster_shading.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace video::shading {

#define QZ3_LANES 4
#define QZ3_LANES_ENTRY shade_four_lanes
#include "video/raster_lanes_kernel.h"

}  // namespace video::shading

#else

namespace video::shading {

void shade_four_lanes(Surface&, bool, const FanTriangle*, int) {}

}  // namespace video::shading

#endif
