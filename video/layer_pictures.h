// The frame's 2D layer pictures, made at frame end from the tile generator's buffers
// (TileGen::copy_layers, TileGen::wide_picture).
#pragma once

#include <cstdint>
#include <vector>

namespace video {

inline constexpr int layer_picture_width = 496;
inline constexpr int layer_picture_height = 384;

struct LayerPictures {
    std::vector<uint32_t> back;   // 496 x 384, composed below the 3D picture
    std::vector<uint32_t> front;  // 496 x 384, composed above it
    std::vector<uint32_t> wide;   // 1008 x 512: the back layer with its margins and the rows beyond the screen
};

}  // namespace video
