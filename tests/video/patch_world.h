// An opaque world of small patches, so that a shifted picture matches only at its own shift:
// the layer-shift tests and the sky benchmark look at screen-sized views of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/layer_shift.h"

namespace patchworld {

inline uint32_t colour(int x, int y) {
    uint32_t h = uint32_t(x + 4096) * 73856093u ^ uint32_t(y + 4096) * 19349663u;
    h ^= h >> 13;
    return 0xFF000000u | (h * 2654435761u >> 8);
}

// The screen's view with its top-left corner at (x0, y0).
inline std::vector<uint32_t> view(int x0, int y0) {
    std::vector<uint32_t> picture(size_t(video::screen_width) * video::screen_lines);
    for (int y = 0; y < video::screen_lines; ++y)
        for (int x = 0; x < video::screen_width; ++x)
            picture[size_t(y) * video::screen_width + size_t(x)] = colour(x + x0, y + y0);
    return picture;
}

}  // namespace patchworld
