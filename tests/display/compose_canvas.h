// A window of a chosen renderer with everything the composer reads: settings, picture textures
// filled from pictures made in the test, the composition inputs and a shown frame; the window
// read back after composing, probed, and written as a PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "display/composer.h"
#include "display/composition.h"
#include "display/display_settings.h"
#include "display/frame_pictures.h"
#include "display/picture_targets.h"
#include "display/renderer_state.h"
#include "display/window.h"

namespace composetest {

// The renderers composed on: SDL's software, OpenGL and GPU (Vulkan) renderers.
inline const char* const renderer_names[] = {"software", "opengl", "gpu"};

struct Canvas {
    // The composer's row pool has `pool_workers` workers.
    Canvas(const char* renderer_name, int width, int height, std::string assets_folder = "", int pool_workers = 2);
    ~Canvas();

    // Empty when the window and its renderer were made.
    std::string error;

    // Fills a texture of the canvas (made on first use) from a picture of the size given.
    void set_picture(const std::vector<uint32_t>& pixels, int w, int h);
    void set_wide(const std::vector<uint32_t>& pixels);   // 1008 x 512
    void set_front(const std::vector<uint32_t>& pixels);  // 496 x 384
    void set_sky(const std::vector<uint32_t>& pixels, int w, int h);

    // Composes and reads the window back (ABGR8888); false with `error` when it cannot.
    bool compose(bool with_filter = true);
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The window's pixel at a board column and row.
    uint32_t at_board(float column, float row) const;
    // Writes the last read-back into the test output folder.
    void save(const std::string& name) const;

    int width, height;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    WindowState window_state;
    DisplaySettingValues values;
    PictureTextures textures;
    RendererState renderer_state;
    CompositionInputs inputs;
    std::unique_ptr<FramePictures> shown;
    std::unique_ptr<PictuduDodioser> composer;
    std::vector<uint32_t> pixels;
};

// A picture of one colour.
std::vector<uint32_t> solid(int w, int h, uint32_t colour);
// Each channel within `tolerance` of the other's (alpha left out).
bool near(uint32_t a, uint32_t b, int tolerance);
std::string hex(uint32_t colour);

}  // namespace composetest
