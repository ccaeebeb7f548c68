// What the picture drawer hands the window's composer for each picture.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Texture;

// One run of rows of a side band, in board rows: [first, end) in one colour.
struct SideBand {
    int32_t first = 0;
    int32_t end = 0;
    uint32_t colour = 0;

    bool operator==(const SideBand&) const = default;
};

struct CompositionInputs {
    bool free_camera = false;                             // the free camera drew this picture
    bool sky_ready = false;                               // the sky texture holds the current sky picture
    bool gpu_picture = false;                             // the 3D picture is the GPU's: draw the GPU picture texture
    bool front_opaque = false;                            // the front layer covers the screen, nothing behind it shows
    bool side_fill = false;                               // the side areas are filled from the wide picture or the sky
    bool select_fill = false;                             // the select screen's widescreen fill applies
    uint32_t side_colours[2] = {0xFF000000, 0xFF000000};  // left, right; red in the lowest byte
    std::vector<SideBand> bands[2];                       // left, right
    float wide_shift[2] = {};                             // the 2D layers' scroll against the wide picture
    float sky_shift[2] = {};                              // the same for the sky under the free camera
    uint32_t fallback_colour = 0xFF000000;                // the mean colour of the wide picture's first screen row
    // The free camera's sky texture, made by the picture drawer, and the size of its picture.
    SDL_Texture* sky_texture = nullptr;
    int sky_w = 0, sky_h = 0;
};
