// The program's one window: where and how large it opens, the window scale, full screen and
// back, the picture's shape and rectangles inside it, and its geometry kept in the settings.
//
//   picture_shape.cpp  the picture's aspect and rectangles
//   window.cpp         creation, the window scale, full screen, keys, events, the test switches
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_rect.h>
#include <SDL3/SDL_video.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/controls.h"
#include "display/display_settings.h"
#include "localisation/line.h"

struct SDL_Renderer;
struct SDL_Surface;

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

// The picture's width-to-height ratio for a picture shape: 0 for fit (the window's own ratio).
float shape_ratio(int shape);
// The picture's width-to-height ratio for the window's shape.
float picture_aspect(const WindowState& window);
// The picture's rectangle in the render output and its centred 4:3 part.
void picture_rects(const WindowState& window, SDL_FRect& picture, SDL_FRect& four_three);

// What the window code asks SDL of the window and its display, so that the sizing runs against
// any display in tests. sdl_window_system() gives SDL's own answers.
struct WindowSystem {
    std::function<bool(SDL_Window*, SDL_Rect&)> usable_bounds;   // of the window's display
    std::function<bool(SDL_Window*, SDL_Rect&)> display_bounds;  // the whole of the window's display
    std::function<float(SDL_Window*)> density;                   // pixels per point
    std::function<bool(SDL_Window*, int& top, int& left, int& bottom, int& right)> borders;
    std::function<void(SDL_Window*, int w, int h)> set_size;  // in points, then synced
    std::function<void(SDL_Window*, int& w, int& h)> pixel_size;
    std::function<void(SDL_Window*, int& w, int& h)> point_size;
};
WindowSystem sdl_window_system();

// What the window operations work on. The hooks may be empty.
struct WindowContext {
    WindowState& state;
    DisplaySettings settings;
    WindowSystem system;
    std::function<void()> lift_cuts;     // Governor::lift_cuts
    std::function<void()> refresh_menu;  // rebuild the open menu page
};

// Where the window opens: the size in points and, when the last geometry was restored, the
// position.
struct WindowPlacement {
    int w = 0, h = 0;
    bool positioned = false;
    int x = 0, y = 0;
    bool centred = false;           // the saved rectangle was not all on one display
    bool from_environment = false;  // QZ3_WINDOW gave the size
};
// One display's usable bounds; `known` clear when SDL could not give them.
struct DisplayArea {
    SDL_DisplayID id = 0;
    SDL_Rect usable{};
    bool known = true;
};
// A window size asked for from outside the settings (QZ3_WINDOW, as the host's switches read it),
// in points.
struct AskedWindowSize {
    bool given = false;
    int w = 0, h = 0;
};
// The largest window asked for from outside when the display's usable area is not known.
inline constexpr int largest_asked_window = 8192;

// The placement from the saved geometry, the primary display's usable bounds (none: null), every
// display's usable bounds and the size asked for from outside. Logs a restored geometry, and an
// asked size cut to the usable area (at least 1 x 1).
WindowPlacement place_window(const DisplaySettings& settings, const SDL_Rect* primary_usable,
                             const std::vector<DisplayArea>& displays, SDL_DisplayID primary,
                             const AskedWindowSize& asked = {});

// Makes the hidden window with the saved geometry, or the size asked for from outside. `icon`
// gives the window icon or null. On failure false with the failure text; the run then ends
// with 1.
bool create_window(WindowContext& context, const std::string& title, const std::function<SDL_Surface*()>& icon,
                   tr::line& error, const AskedWindowSize& asked = {});
// When the main loop starts: full screen as the settings left it, then the window scale.
void start_window(WindowContext& context);
// After the first picture was presented: shows and raises the window, unless QZ3_HIDDEN.
void show_window(WindowContext& context);

bool window_fits(WindowContext& context, int scale);
void set_window_size(WindowContext& context);
void apply_window_scale(WindowContext& context);
void step_window_scale(WindowContext& context, int delta);
void step_picture_shape(WindowContext& context, int delta);
void set_fullscreen(WindowContext& context, bool on);
bool is_fullscreen(const WindowState& state);
void remember_window_geometry(WindowContext& context);

// F, Alt+Enter, F11 and F6 (key-downs the menus did not take); `players` are both players'
// bindings, which F gives way to. True when the key was taken.
bool window_key(WindowContext& context, const SDL_KeyboardEvent& key, const PlayerControls* players);
// The window's own events, before the menus see them.
void window_event(WindowContext& context, const SDL_Event& event);
// At the start of each pass's event handling: a pending window scale, then a changed geometry.
void window_pass_start(WindowContext& context);
// QZ3_TEST_RESIZE and QZ3_TEST_WINDOW_LOG, each main-loop pass.
void window_test_pass(WindowContext& context, uint64_t pass);

// QZ3_HIDDEN, read once: the window is never shown and no dialog opens.
bool window_hidden();
