// A rectangle of texture RAM changed since the renderer last took the list.
#pragma once

#include <cstdint>

namespace tk {

inline constexpr uint32_t texture_sheet_size = 2048;  // texels a side, 16 bits each

struct TextureUpload {
    uint32_t x = 0;  // texels
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const TextureUpload&) const = default;
};

}  // namespace tk
