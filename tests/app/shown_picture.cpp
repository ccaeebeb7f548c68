#include "tests/app/shown_picture.h"

#include "video/raster.h"

namespace apptest {

Picture shown_picture(const FramePictures& shown) {
    const size_t pixels = size_t(layer_width) * layer_height;
    if (shown.back.size() != pixels || shown.front.size() != pixels) return {};
    video::Raster raster;
    raster.set_size(layer_width, layer_height, layer_width);
    const auto* texels = shown.texture_copy.size() >= size_t(tk::texture_sheet_size) * tk::texture_sheet_size * 2
                             ? reinterpret_cast<const uint16_t*>(shown.texture_copy.data())
                             : nullptr;
    raster.render(shown.shown_scenes[shown.shown_slot], texels);
    Picture out(pixels, 0);
    raster.composite(shown.back.data(), out.data());
    // The front layer's pixels are opaque where drawn, 0 elsewhere.
    for (size_t i = 0; i < pixels; ++i)
        if (shown.front[i] >> 24) out[i] = shown.front[i];
    return out;
}

}  // namespace apptest
