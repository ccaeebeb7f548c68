// Which back end draws the 3D, shared by the renderer choice, the picture drawer, its GPU path,
// the textures and the composer.
#pragma once

#include <cstdint>

#include "display/picture_content.h"

struct SDL_Texture;

struct RendererState {
    bool gpu_3d = false;       // the GPU's 3D started and draws
    bool cpu_for_run = false;  // the 3D stays on the CPU for the rest of the run
    // The GPU path's picture texture: an SDL texture over the GPU renderer's output.
    SDL_Texture* gpu_texture = nullptr;
    int32_t gpu_texture_w = 0, gpu_texture_h = 0, gpu_texture_factor = 0;
    PictureContent gpu_content;  // where its picture shows; unknown when made
    // The check of the GPU's pictures against the CPU's.
    bool checked = false;  // passed, or under way
    int32_t check_failures = 0;
    uint64_t next_check = 0;  // a frame number
    double gpu_time = 0;      // milliseconds
};
