// A board memory watched in 4 KB pages: each page carries the board's change stamp of its last
// write, so that the video side and the save-state writer can find what changed.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

inline constexpr uint32_t page_size = 4096;

struct TrackedRegion {
    uint8_t* data = nullptr;       // the region's first byte
    uint64_t length = 0;           // bytes
    std::vector<uint32_t> stamps;  // one per page, rounded up
};

// The five tracked regions, in the board's order.
enum Region : int {
    region_tile_ram,
    region_culling_ram,
    region_culling_ram_high,
    region_polygon_ram,
    region_texture_ram,
    region_count,
};

}  // namespace tk
