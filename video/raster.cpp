#include <algorithm>
#include <cmath>
#include <cstring>

#include "video/raster.h"
#include "video/row_pool.h"

namespace video {

namespace {

// What a render without texture memory reads.
const uint16_t* blank_texture_sheet() {
    static const std::vector<uint16_t> sheet(size_t(texture_sheet_texels) * texture_sheet_texels, 0);
    return sheet.data();
}

template <typename V>
void free_plane(V& plane) {
    V().swap(plane);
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
    // Grown from empty, the planes are zero as the system makes their pages.
    opaque.resize(samples);
    layer1.resize(samples);
    layer2.resize(samples);
    depth.resize(samples);
    depth_saved.resize(samples);
    stencil.resize(samples);
    stencil_saved.resize(samples);
    zero_rows.assign(size_t(height), 1);
    zero_layer_rows.assign(size_t(height), 1);
}

void Raster::render(const Scene& scene, const uint16_t* texture_memory) { render(scene, texture_memory, Resolve{}); }

int Raster::band_rows(int factor) const {
    factor = std::max(factor, 1);
    const size_t row_bytes = std::max<size_t>(size_t(width) * bytes_per_sample, 1);
    const int output_rows = int(std::clamp<size_t>(band_bytes / (row_bytes * size_t(factor)), 1, 64));
    return output_rows * factor;
}

void Raster::render(const Scene& scene, const uint16_t* texture_memory, const Resolve& out) {
    if (opaque.size() != size_t(width) * size_t(height)) make_planes();
    texture_ram = texture_memory != nullptr ? texture_memory : blank_texture_sheet();
    prepare(scene);
    if (height <= 0) return;
    const int factor = std::max(out.factor, 1);
    const int out_rows = out.pixels != nullptr && width / factor > 0 ? height / factor : 0;
    // Bands of whole output rows, small enough that a band's rows stay in the cache from their
    // clearing to their resolve, taken one at a time by whichever thread is free: the rows
    // past the last whole output row end the last band and resolve nothing.
    const int rows = band_rows(out_rows > 0 ? factor : 1);
    const int bands = (height + rows - 1) / rows;
    row_pool::instance().run(
        bands,
        [&](int begin, int end) {
            for (int band = begin; band < end; ++band) {
                const int first = band * rows, last = std::min(first + rows, height);
                const bool empty = render_rows(scene, first, last);
                if (out_rows <= 0) continue;
                const int out_first = first / factor, out_end = std::min(last / factor, out_rows);
                if (!empty) {
                    const bool layers_zero = zero_layer_rows.size() == size_t(height) && zero_layer_rows[size_t(first)];
                    resolve_band(out, out_first, out_end, !layers_zero);
                    continue;
                }
                // Planes of zero resolve to pixels of zero.
                const size_t line_bytes = size_t(width / factor) * sizeof(uint32_t);
                for (int oy = out_first; oy < out_end; ++oy)
                    std::memset(reinterpret_cast<uint8_t*>(out.pixels) + size_t(oy) * out.stride, 0, line_bytes);
            }
        },
        1, true);
}

void Raster::release() {
    free_plane(opaque);
    free_plane(layer1);
    free_plane(layer2);
    free_plane(depth);
    free_plane(depth_saved);
    free_plane(stencil);
    free_plane(stencil_saved);
    free_plane(zero_rows);
    free_plane(zero_layer_rows);
}

}  // namespace video
