// The picture's textures and the render scale: the picture texture sized by the render scale,
// the picture's aspect and the antialiasing in force; the wide and front-layer textures; the
// copy of a picture into a texture; and the remaking of all of them after SDL resets the
// renderer's targets or its device.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "display/display_settings.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace video {
class Raster;
}

// The render scale in force and the governor's antialiasing cut, shared by the textures, the
// governor and the GPU path's fall-back.
struct RenderScale {
    int automatic = 2;      // computed once at start
    int in_force = 2;       // 1..6: the setting, or the automatic scale, less the governor's cuts
    int antialias_cut = 0;  // taken from the antialiasing setting by the governor or a fall-back
};

// The textures of the window's renderer that this file makes. All ABGR8888 and streaming.
struct PictureTextures {
    SDL_Texture* picture = nullptr;  // the 3D picture, premultiplied blend, linear scaling
    int picture_w = 0, picture_h = 0;
    SDL_Texture* wide = nullptr;   // 1008 x 512
    SDL_Texture* front = nullptr;  // 496 x 384
    bool redraw = true;            // the next drawing fills every texture again
};

// The automatic render scale for a window of `height` pixels on a machine of `threads` threads.
int automatic_render_scale(int height, int threads);

// The antialiasing factor in force, 1..3.
int effective_antialiasing(const DisplaySettings& settings, const RenderScale& scale, float aspect);

SDL_Texture* make_picture_texture(SDL_Renderer* renderer, int width, int height);
// Copies a picture of width x height pixels (rows without padding) into the texture.
void upload_picture(SDL_Texture* texture, const uint32_t* pixels, int width, int height);

// Sizes the CPU rasteriser and remakes the picture texture when its size changed; false only
// when not even a 1x picture texture can be made.
bool make_picture_targets(SDL_Renderer* renderer, PictureTextures& textures, RenderScale& scale,
                          const DisplaySettings& settings, float aspect, video::Raster& raster);
