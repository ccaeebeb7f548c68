// The program's one window: where and how large it opens, the window scale, full screen and
// back, the picture's shape and rectangles inside it, and its geometry kept in the settings.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_FRect;

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;                        // set by the renderer choice
    bool borderless = false;                                 // our own borderless full screen is on
    int32_t kept_x = 0, kept_y = 0, kept_w = 0, kept_h = 0;  // the windowed geometry while borderless
    bool kept_maximised = false;
    bool fit = false;  // the last set_window_size gave exactly the pixel size asked
    int32_t last_pixels[2] = {};
    int32_t asked_points[2] = {};
    bool scale_pending = false;
    bool geometry_event = false;
    bool size_from_environment = false;  // QZ3_WINDOW
    int32_t shape = 0;                   // a copy of the picture_shape setting
};

// The picture's width-to-height ratio for the window's shape.
float picture_aspect(const WindowState& window);
// The picture's rectangle in the render output and its centred 4:3 part.
void picture_rects(const WindowState& window, SDL_FRect& picture, SDL_FRect& four_three);
