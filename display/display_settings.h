// The settings that the window, the picture and the renderer choice read and change, as
// pointers into the host's settings record (display/ never sees the record itself). Every
// operation that changes one of them also sets `*changed`, the host's settings-changed flag, so
// that settings.ini is written later.
#pragma once

#include <cstdint>
#include <string>

struct DisplaySettings {
    int32_t* scale = nullptr;              // 0..6; 0 the automatic render scale
    int32_t* picture_shape = nullptr;      // 0 fit, 1 4:3, 2.. the wider shapes
    int32_t* renderer_3d = nullptr;        // 0 CPU, 1 GPU, 2 Auto
    int32_t* graphics = nullptr;           // 0 Auto (Vulkan first), 1 Direct3D 12
    std::string* gpu_3d_failed = nullptr;  // blank-separated GPU driver names
    uint8_t* fullscreen = nullptr;
    uint8_t* fullscreen_window = nullptr;
    uint8_t* fullscreen_exclusive = nullptr;
    uint8_t* smooth_motion = nullptr;
    uint8_t* hud = nullptr;
    uint8_t* vsync = nullptr;
    uint8_t* background_filter = nullptr;
    uint8_t* sharp_textures = nullptr;
    int32_t* screen_filter = nullptr;  // 0..2
    int32_t* crt_colours = nullptr;    // 0..5
    int32_t* brightness = nullptr;     // 50..150 percent
    int32_t* gamma = nullptr;          // 50..200 percent
    int32_t* antialiasing = nullptr;   // 1..3
    int32_t* window_scale = nullptr;   // 0..16; 0 Free
    int32_t* window_w = nullptr;       // the windowed geometry last left; w 0 = none
    int32_t* window_h = nullptr;
    int32_t* window_x = nullptr;
    int32_t* window_y = nullptr;
    uint8_t* window_maximised = nullptr;
    uint8_t* changed = nullptr;
};

// A record of values with a `DisplaySettings` over it, for tests and tools that have no host.
struct DisplaySettingValues {
    int32_t scale = 0, picture_shape = 0, renderer_3d = 2, graphics = 0;
    std::string gpu_3d_failed;
    uint8_t fullscreen = 0, fullscreen_window = 0, fullscreen_exclusive = 0, smooth_motion = 1, hud = 1, vsync = 1,
            background_filter = 1, sharp_textures = 1;
    int32_t screen_filter = 0, crt_colours = 0, brightness = 100, gamma = 100, antialiasing = 1, window_scale = 0;
    int32_t window_w = 0, window_h = 0, window_x = 0, window_y = 0;
    uint8_t window_maximised = 0, changed = 0;

    DisplaySettings view() {
        return {&scale,
                &picture_shape,
                &renderer_3d,
                &graphics,
                &gpu_3d_failed,
                &fullscreen,
                &fullscreen_window,
                &fullscreen_exclusive,
                &smooth_motion,
                &hud,
                &vsync,
                &background_filter,
                &sharp_textures,
                &screen_filter,
                &crt_colours,
                &brightness,
                &gamma,
                &antialiasing,
                &window_scale,
                &window_w,
                &window_h,
                &window_x,
                &window_y,
                &window_maximised,
                &changed};
    }
};
