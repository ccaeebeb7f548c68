// The layer pictures at frame end. The board's visible picture starts at line 2 and pixel 2 of
// the buffers: the pictures drop the first two rows and columns and repeat the last ones.
#include <algorithm>

#include "video/layer_pictures.h"
#include "video/tile_gen.h"

namespace video {
namespace {

// Made `width` x `height`, keeping its memory. Not cleared: every pixel is written after.
void make_sized(std::vector<uint32_t>& picture, int width, int height) {
    picture.resize(size_t(width) * size_t(height));
}

void copy_layer(const std::vector<uint32_t>& buffer, std::vector<uint32_t>& picture) {
    constexpr int w = layer_picture_width;
    make_sized(picture, w, layer_picture_height);
    for (int r = 0; r < layer_picture_height - 2; ++r) {
        const uint32_t* from = buffer.data() + size_t(r + 2) * screen_width + 2;
        uint32_t* to = picture.data() + size_t(r) * w;
        std::copy(from, from + w - 2, to);
        to[w - 2] = to[w - 1] = to[w - 3];
    }
    for (int r = layer_picture_height - 2; r < layer_picture_height; ++r)
        std::copy_n(picture.data() + size_t(layer_picture_height - 3) * w, w, picture.data() + size_t(r) * w);
}

}  // namespace

void TileGen::copy_layers(std::vector<uint32_t>& back, std::vector<uint32_t>& front) const {
    copy_layer(back_buffer, back);
    copy_layer(front_buffer, front);
}

void TileGen::wide_picture(std::vector<uint32_t>& wide) const {
    constexpr int w = wide_width;
    make_sized(wide, w, wide_picture_height);
    auto row = [&](int r) { return wide.data() + size_t(r) * w; };
    // The screen's 382 visible lines land on rows 64 to 445; screen pixel 2 on column 256.
    for (int r = 62; r <= 445; ++r) {
        const uint32_t* from = wide_buffer.data() + size_t(r - 62) * w + 2;
        std::copy(from, from + w - 2, row(r));
        row(r)[w - 2] = row(r)[w - 1] = row(r)[w - 3];
    }
    std::copy_n(row(445), w, row(446));
    std::copy_n(row(445), w, row(447));
    for (int k = 0; k < 64; ++k) std::copy_n(row(127 - k), w, row(k));
    for (int k = 448; k < wide_picture_height; ++k) std::copy_n(row(895 - k), w, row(k));
}

}  // namespace video
