// The picture's textures and the render scale: the picture texture sized by the render scale,
// the picture's aspect and the antialiasing in force; the wide and front-layer textures; the
// copy of a picture into a texture; and the remaking of all of them after SDL resets the
// renderer's targets or its device.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "display/display_settings.h"
#include "display/picture_content.h"
#include "display/renderer_state.h"
#include "localisation/line.h"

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
    int texture_limit = 0;  // the largest scale whose picture texture the GPU took; 0 none refused

    // The scale in force with no cut: the `scale` setting, or the automatic scale for 0, kept
    // within what the GPU took for this run.
    int chosen(int setting) const {
        int s = setting > 0 ? setting : automatic;
        if (texture_limit > 0 && s > texture_limit) s = texture_limit;
        return s < 1 ? 1 : s > 6 ? 6 : s;
    }
};

// The textures of the window's renderer that this file makes. All ABGR8888 and streaming.
struct PictureTextures {
    SDL_Texture* picture = nullptr;  // the 3D picture, premultiplied blend, linear scaling
    int picture_w = 0, picture_h = 0;
    SDL_Texture* wide = nullptr;   // 1008 x 512
    SDL_Texture* front = nullptr;  // 496 x 384
    bool redraw = true;            // the next drawing fills every texture again
    // What the wide and front-layer textures hold (their uploads so far), so that an upload
    // sends only the rows that changed; emptied when the textures are made again.
    std::vector<uint32_t> wide_held, front_held;
    // Where the picture and front-layer textures can show, for the composer to draw them only
    // there; unknown until their owner fills them and after they are made again.
    PictureContent picture_content, front_content;
    // Makes the picture texture; SDL_CreateTexture when empty (tests refuse large sizes here).
    std::function<SDL_Texture*(SDL_Renderer*, int width, int height)> create_picture;
};

// What a reset drops that others made, in the order it drops them. Each may be empty.
struct RenderResetHooks {
    std::function<void()> forget_crt_state;       // device resets only: made again on next use
    std::function<void()> drop_flag_textures;     // device resets only
    std::function<void()> drop_rom_side_texture;  // the ROM picture's side texture
    std::function<void()> drop_sky_texture;       // and its recorded size
    std::function<void()> drop_screen_filter;     // the screen-filter texture and its recorded size
    std::function<void()> release_menu_textures;
};

// The picture texture's size at a render scale: 384 rows a scale, an even width for the aspect,
// never narrower than the 4:3 part (w43).
struct PictureSize {
    int w, h, w43;
};
PictureSize picture_size(int scale, float aspect);

// The automatic render scale for a window of `height` pixels on a machine of `threads` threads.
int automatic_render_scale(int height, int threads);

// The antialiasing factor in force, 1..3.
int effective_antialiasing(const DisplaySettings& settings, const RenderScale& scale, float aspect);

SDL_Texture* make_picture_texture(SDL_Renderer* renderer, int width, int height);
// Copies a picture of width x height pixels (rows without padding) into the texture.
void upload_picture(SDL_Texture* texture, const uint32_t* pixels, int width, int height);
// Copies into the texture only the rows from the first to the last that differ from `held`,
// what the texture holds (all rows when `held` is empty or of another size), and keeps the
// picture in `held`. Returns the rows sent; a texture that cannot be locked forgets `held`.
int upload_changed_rows(SDL_Texture* texture, const uint32_t* pixels, int width, int height,
                        std::vector<uint32_t>& held);

// Sizes the CPU rasteriser and remakes the picture texture when its size changed; false only
// when not even a 1x picture texture can be made.
bool make_picture_targets(SDL_Renderer* renderer, PictureTextures& textures, RenderScale& scale,
                          const DisplaySettings& settings, float aspect, video::Raster& raster);

// The start-up textures: the wide texture (its scaling from `background_filter`), the 3D's
// texture-sharpness switch from `sharp_textures`, the front-layer texture and a first picture
// texture. False when not even a 1x picture texture can be made: the GPU's 3D is given up
// (`release_gpu_3d`, may be empty) and `error` holds the failure that ends the start.
bool make_start_textures(SDL_Renderer* renderer, PictureTextures& textures, RenderScale& scale,
                         const DisplaySettings& settings, float aspect, video::Raster& raster,
                         const std::function<void()>& release_gpu_3d, tr::line& error);

// After SDL_EVENT_RENDER_TARGETS_RESET (device false) or SDL_EVENT_RENDER_DEVICE_RESET (device
// true): drops every texture that the renderer lost and makes the streaming ones again; the
// picture texture is made by the next make_picture_targets, the rest by their owners.
void on_render_reset(bool device, SDL_Renderer* renderer, PictureTextures& textures, RendererState& renderer_state,
                     const DisplaySettings& settings, const RenderResetHooks& hooks);
