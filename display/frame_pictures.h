// What a finished frame leaves for the window: the host's pictures, the facts finish_frame
// learned about the game's screen, and `FramePictures`, the display side that the main thread
// copies them into after waiting for the game thread and draws from while the next frame runs.
//
// Pictures are 32-bit pixels with red in the lowest byte, then green, blue and alpha (0 is
// transparent), row after row.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/texture_upload.h"
#include "video/scene.h"

using Picture = std::vector<uint32_t>;

inline constexpr int layer_width = 496;  // the board's screen
inline constexpr int layer_height = 384;
inline constexpr int wide_width = 1008;  // the backgrounds extended for a widescreen picture
inline constexpr int wide_height = 512;

// The tile generator's per-frame data that the layer-shift estimate compares frame to frame.
inline constexpr size_t tile_frame_data_size = 6160;

// The 2D layers of the game side: below the 3D, above it, and the wide backgrounds.
struct LayerPictures {
    Picture back;
    Picture front;
    Picture wide;
};

// The stage's sky of the current frame. `key` changes whenever the pixels do.
struct SkyPicture {
    bool valid = false;
    uint8_t place[16] = {};  // where the sky goes in the picture
    uint8_t extra[8] = {};
    uint64_t key = 0;
    Picture pixels;
    // The tiles it was made of: from the pattern RAM, of them also in the ROM's picture, of them
    // with the same pixels; from the ROM, the ROM bank; from neither.
    int32_t tiles[6] = {};
};

// The picture of the game ROM drawn into its framed box on the select screen.
struct RomBox {
    bool drawn = false;
    Picture picture;
};

// The boxes the name plates were drawn in: 16 bytes, all 0xFF when none was drawn.
using PlateBoxes = std::array<uint8_t, 16>;
inline constexpr PlateBoxes no_plate_boxes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The sky-lag tracker's record, copied whole to the display side.
using SkyLagRecord = std::array<uint8_t, 256>;

// What finish_frame learned about a frame from its scene and the game's state bytes.
struct FrameFacts {
    bool has_3d = false;         // some viewport is enabled and has an instance
    bool select_states = false;  // the game-state byte is 4, 5, 16 or 17
    bool state_7 = false;        // the game-state byte is 7
    bool select_fill = false;    // state 5 with the select sub-state 18, 19 or 20
    uint32_t select_sub = 0;     // the select sub-state byte in state 5, else 0
    int32_t select_sub_before = -1;
    int32_t select_sub_run = 0;  // frames in a row that select_sub stayed the same
};

// The stage's sky as the free camera sees it: made for the shown frame when the free camera is on.
// `stamp` changes whenever the pixels do.
struct FreeCameraSky {
    bool valid = false;
    int32_t width = 0;
    int32_t height = 0;
    Picture pixels;
    uint64_t stamp = 0;
};

// The display side, written and read only by the main thread.
struct FramePictures {
    // The current shown scene is in `shown_slot`; the other keeps the previous one for
    // interpolation.
    video::Scene shown_scenes[2];
    int shown_slot = 0;
    bool scene_paired = false;
    bool has_3d = false;
    bool shift_ok = false;
    bool select_states = false;
    bool state_7 = false;
    bool select_shown = false;   // the frame carries select pictures
    uint32_t select_sub = 0;     // the select screen: 18, 19 and 20 are filled widescreen
    Picture select_picture;      // 496 x 384, copied only while select_shown
    Picture select_wide;         // the same layer 1008 x 384, when the host wanted it
    float shift[2] = {};         // the back layer's scroll since the previous frame, x and y
    float shift_before[2] = {};  // the same of the frame before
    bool sky_lag_valid = false;
    float sky_lag_offset[2] = {};  // how far the sky lags the layers, x and y
    bool full = false;             // a full-screen viewport of the scene has models
    bool side_off = false;         // the game's mode wants no side fill
    bool band = false;             // rows 266 to 369 of the select screen are the game's own
    Picture back;
    Picture front;
    Picture wide;
    PlateBoxes plate_boxes = no_plate_boxes;
    bool rom_box_drawn = false;
    Picture rom_box_picture;
    SkyLagRecord sky_lag = {};
    bool sky_valid = false;
    uint8_t sky_place[16] = {};
    uint8_t sky_extra[8] = {};
    uint64_t sky_key = 0;  // of the pixels held
    Picture sky_pixels;
    int32_t sky_tiles[6] = {};
    FreeCameraSky free_camera_sky;
    std::vector<uint8_t> texture_copy;  // the board's texture RAM: 2048 rows of 4,096 bytes
    // Rectangles of texture_copy changed since the picture drawer last took them; it empties the
    // list after uploading.
    std::vector<tk::TextureUpload> texture_changes;
};
