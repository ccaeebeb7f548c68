#include "video/scene.h"

#include <atomic>
#include <cstring>

namespace video {

uint32_t colour_bits(const Vertex& vertex) {
    uint32_t bits;
    std::memcpy(&bits, &vertex.colour, sizeof bits);
    return bits;
}

void set_colour_bits(Vertex& vertex, uint32_t colour) { std::memcpy(&vertex.colour, &colour, sizeof colour); }

uint64_t next_scene_serial() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace video
