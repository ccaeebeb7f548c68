#include <algorithm>
#include <cmath>

#include "video/raster.h"
#include "video/row_pool.h"

namespace video {

namespace {

// What a render without texture memory reads.
const uint16_t* blank_texture_sheet() {
    static const std::vector<uint16_t> sheet(size_t(texture_sheet_texels) * texture_sheet_texels, 0);
    return sheet.data();
}

template <typename T>
void free_plane(std::vector<T>& plane) {
    std::vector<T>().swap(plane);
}

}  // namespace

void Raster::set_size(int new_width, int new_height, int new_part_width) {
    new_width = std::max(new_width, 0);
    new_height = std::max(new_height, 0);
    if (new_part_width < 1) new_part_width = int(std::lround(double(new_height) * 496.0 / 384.0));
    new_part_width = std::min(new_width, new_part_width);
    if (new_width == width && new_height == height && new_part_width == part_width) return;
    width = new_width;
    height = new_height;
    part_width = new_part_width;
    x_offset = (width - part_width) / 2;
    scale_y = float(height) / 384.0f;
    scale_x = float(part_width) / 496.0f;
    make_planes();
}

void Raster::make_planes() {
    const size_t samples = size_t(width) * size_t(height);
    // Freed first, so that the old and the new planes are never held together.
    release();
    opaque.assign(samples, Rgba{});
    layer1.assign(samples, Rgba{});
    layer2.assign(samples, Rgba{});
    depth.assign(samples, 0.0f);
    depth_saved.assign(samples, 0.0f);
    stencil.assign(samples, 0);
    stencil_saved.assign(samples, 0);
}

void Raster::render(const Scene& scene, const uint16_t* texture_memory) {
    if (opaque.size() != size_t(width) * size_t(height)) make_planes();
    texture_ram = texture_memory != nullptr ? texture_memory : blank_texture_sheet();
    prepare(scene);
    row_pool::instance().run(
        height, [&](int begin, int end) { render_rows(scene, begin, end); }, 2);
}

void Raster::release() {
    free_plane(opaque);
    free_plane(layer1);
    free_plane(layer2);
    free_plane(depth);
    free_plane(depth_saved);
    free_plane(stencil);
    free_plane(stencil_saved);
}

}  // namespace video
