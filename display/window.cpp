// The window: creation with the saved geometry, sizing to whole multiples of the arcade picture,
// full screen and back, its keys and events, and the geometry kept in the settings.
#include "display/window.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int largest_window_scale = 16;

void run(const std::function<void()>& hook) {
    if (hook) hook();
}

// One base size, N of them: 384N tall, 512N wide for fit and 4:3, else the shape's ratio (made even).
void base_size(int shape, int scale, int& w, int& h) {
    h = 384 * scale;
    float ratio = shape_ratio(shape);
    if (shape <= 1 || ratio <= 0)
        w = 512 * scale;
    else
        w = int(std::lroundf(ratio * float(h))) & ~1;
}

int towards(int value, int from, int target) { return value + (target > from ? 1 : target < from ? -1 : 0); }

SDL_WindowFlags flags_of(const WindowState& state) { return state.window ? SDL_GetWindowFlags(state.window) : 0; }

// The largest scale from 1 up that fits, stopping at the first that does not; 0 when not even 1.
int largest_fitting(WindowContext& context) {
    int largest = 0;
    while (largest < largest_window_scale && window_fits(context, largest + 1)) ++largest;
    return largest;
}

void raise_unless_focused(WindowState& state) {
    if (window_hidden() || !state.window) return;
    if (!(SDL_GetWindowFlags(state.window) & SDL_WINDOW_INPUT_FOCUS)) SDL_RaiseWindow(state.window);
}

bool bound_to_a_player(const PlayerControls* players, SDL_Scancode scancode) {
    if (!players) return false;
    for (int p = 0; p < 2; ++p)
        for (int a = 0; a < control_action_count; ++a)
            if (players[p].key[a] == int32_t(scancode) || players[p].key2[a] == int32_t(scancode)) return true;
    return false;
}

}  // namespace

bool window_hidden() {
    static const bool hidden = std::getenv("QZ3_HIDDEN") != nullptr;
    return hidden;
}

WindowSystem sdl_window_system() {
    WindowSystem system;
    system.usable_bounds = [](SDL_Window* window, SDL_Rect& out) {
        return SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(window), &out);
    };
    system.display_bounds = [](SDL_Window* window, SDL_Rect& out) {
        return SDL_GetDisplayBounds(SDL_GetDisplayForWindow(window), &out);
    };
    system.density = [](SDL_Window* window) { return SDL_GetWindowPixelDensity(window); };
    system.borders = [](SDL_Window* window, int& top, int& left, int& bottom, int& right) {
        return SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    };
    system.set_size = [](SDL_Window* window, int w, int h) {
        SDL_SetWindowSize(window, w, h);
        SDL_SyncWindow(window);
    };
    system.pixel_size = [](SDL_Window* window, int& w, int& h) {
        if (!SDL_GetWindowSizeInPixels(window, &w, &h)) w = h = 0;
    };
    system.point_size = [](SDL_Window* window, int& w, int& h) {
        if (!SDL_GetWindowSize(window, &w, &h)) w = h = 0;
    };
    return system;
}

WindowPlacement place_window(const DisplaySettings& settings, const SDL_Rect* primary_usable,
                             const std::vector<DisplayArea>& displays, SDL_DisplayID primary,
                             const AskedWindowSize& asked) {
    WindowPlacement place;
    place.w = 1366;
    place.h = 768;
    if (asked.given) {
        // Taken as asked, within what the screen holds: a window larger than any screen asks the
        // system for more than it gives, or for all its memory.
        const bool known = primary_usable && primary_usable->w > 0 && primary_usable->h > 0;
        const int most_w = known ? primary_usable->w : largest_asked_window;
        const int most_h = known ? primary_usable->h : largest_asked_window;
        place.w = std::clamp(asked.w, 1, most_w);
        place.h = std::clamp(asked.h, 1, most_h);
        place.from_environment = true;
        if (place.w != asked.w || place.h != asked.h)
            std::fprintf(stderr, "QZ3_WINDOW %d x %d: %d x %d (%s %d x %d)\n", asked.w, asked.h, place.w, place.h,
                         known ? "the screen's usable area is" : "at most", most_w, most_h);
        return place;
    }
    if (primary_usable && primary_usable->w > 0 && primary_usable->h > 0) {
        float s = std::min({1.0f, 0.9f * float(primary_usable->w) / 1366.0f, 0.9f * float(primary_usable->h) / 768.0f});
        place.w = int(1366.0f * s);
        place.h = int(768.0f * s);
    }
    if (*settings.window_w <= 0) return place;

    SDL_Rect saved{*settings.window_x, *settings.window_y, *settings.window_w, *settings.window_h};
    const DisplayArea* taken = nullptr;
    bool whole = false;
    long long best_area = 0;
    for (const DisplayArea& display : displays) {
        if (!display.known || display.usable.w <= 0 || display.usable.h <= 0) continue;
        SDL_Rect both{};
        bool meets = SDL_GetRectIntersection(&saved, &display.usable, &both);
        if (meets && both.w == saved.w && both.h == saved.h) {
            taken = &display;
            whole = true;
            break;
        }
        long long area = meets ? (long long)both.w * both.h : 0;
        if (area > best_area) {
            best_area = area;
            taken = &display;
        } else if (best_area == 0 && (!taken || (display.id == primary && taken->id != primary))) {
            // While no display meets the rectangle: the primary display, else the first seen.
            taken = &display;
        }
    }
    if (!taken) return place;
    const SDL_Rect& usable = taken->usable;
    place.w = std::min(saved.w, usable.w);
    place.h = std::min(saved.h, usable.h);
    place.positioned = true;
    place.centred = !whole;
    if (whole) {
        place.x = saved.x;
        place.y = saved.y;
    } else {
        place.x = usable.x + (usable.w - place.w) / 2;
        place.y = usable.y + (usable.h - place.h) / 2;
    }
    std::fprintf(stderr, "the window as last left: %d x %d at %d, %d%s%s\n", place.w, place.h, place.x, place.y,
                 place.centred ? " (centred: not all on a screen now)" : "",
                 *settings.window_maximised ? ", maximised" : "");
    return place;
}

bool create_window(WindowContext& context, const std::string& title, const std::function<SDL_Surface*()>& icon,
                   tr::line& error, const AskedWindowSize& asked) {
    WindowState& state = context.state;
    const DisplaySettings& settings = context.settings;
    SDL_DisplayID primary = SDL_GetPrimaryDisplay();
    SDL_Rect primary_usable{};
    bool primary_known = primary && SDL_GetDisplayUsableBounds(primary, &primary_usable);
    std::vector<DisplayArea> displays;
    int count = 0;
    if (SDL_DisplayID* ids = SDL_GetDisplays(&count)) {
        for (int i = 0; i < count; ++i) {
            DisplayArea area;
            area.id = ids[i];
            area.known = SDL_GetDisplayUsableBounds(ids[i], &area.usable);
            displays.push_back(area);
        }
        SDL_free(ids);
    }
    WindowPlacement place = place_window(settings, primary_known ? &primary_usable : nullptr, displays, primary, asked);
    state.size_from_environment = place.from_environment;
    state.shape = *settings.picture_shape;

    SDL_WindowFlags flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (*settings.fullscreen && *settings.fullscreen_exclusive) flags |= SDL_WINDOW_FULLSCREEN;
    if (place.positioned && *settings.window_maximised) flags |= SDL_WINDOW_MAXIMIZED;
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, title.c_str());
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, place.w);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, place.h);
    if (place.positioned) {
        SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, place.x);
        SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, place.y);
    }
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER, Sint64(flags));
    state.window = SDL_CreateWindowWithProperties(props);
    SDL_DestroyProperties(props);
    if (!state.window) {
        error = tr::line(tr::FAIL_WINDOW, {{"why", tr::line::from_text(SDL_GetError())}});
        return false;
    }
    SDL_HideCursor();
    if (icon) {
        if (SDL_Surface* picture = icon()) {
            SDL_SetWindowIcon(state.window, picture);
            SDL_DestroySurface(picture);
        }
    }
    return true;
}

void start_window(WindowContext& context) {
    const DisplaySettings& settings = context.settings;
    if (*settings.fullscreen && !*settings.fullscreen_exclusive) {
        // Starting in full screen is no change of the settings.
        uint8_t changed = *settings.changed;
        set_fullscreen(context, true);
        *settings.changed = changed;
    }
    if (!context.state.size_from_environment) apply_window_scale(context);
}

void show_window(WindowContext& context) {
    if (window_hidden() || !context.state.window) return;
    SDL_ShowWindow(context.state.window);
    SDL_RaiseWindow(context.state.window);
}

bool window_fits(WindowContext& context, int scale) {
    WindowState& state = context.state;
    int w = 0, h = 0;
    base_size(state.shape, scale, w, h);
    SDL_Rect usable{};
    if (!context.system.usable_bounds(state.window, usable) || usable.w <= 0 || usable.h <= 0) return scale == 1;
    float density = std::max(context.system.density(state.window), 0.25f);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!context.system.borders(state.window, top, left, bottom, right)) top = left = bottom = right = 0;
    return float(usable.w) >= float(w) / density + float(left + right) &&
           float(usable.h) >= float(h) / density + float(top + bottom);
}

void set_window_size(WindowContext& context) {
    WindowState& state = context.state;
    int scale = *context.settings.window_scale;
    int w = 0, h = 0;
    base_size(state.shape, scale, w, h);
    if (flags_of(state) & SDL_WINDOW_MAXIMIZED) {
        SDL_RestoreWindow(state.window);
        SDL_SyncWindow(state.window);
    }
    float density = std::max(context.system.density(state.window), 0.25f);
    int points_w = int(std::lroundf(float(w) / density)), points_h = int(std::lroundf(float(h) / density));
    int pixels_w = 0, pixels_h = 0;
    context.system.set_size(state.window, points_w, points_h);
    context.system.pixel_size(state.window, pixels_w, pixels_h);
    // The points rarely land on the pixels at fractional densities: one correction of one point.
    if (pixels_w > 0 && pixels_h > 0 && (pixels_w != w || pixels_h != h)) {
        if (pixels_w == w) {
            points_h = towards(points_h, pixels_h, h);
        } else {
            points_w = towards(points_w, pixels_w, w);
            if (pixels_h != h) points_h = towards(points_h, pixels_h, h);
        }
        context.system.set_size(state.window, points_w, points_h);
        context.system.pixel_size(state.window, pixels_w, pixels_h);
    }
    state.last_pixels[0] = pixels_w;
    state.last_pixels[1] = pixels_h;
    state.asked_points[0] = points_w;
    state.asked_points[1] = points_h;
    state.fit = pixels_w == w && pixels_h == h;
    // This resize is ours, not the user's.
    SDL_FlushEvent(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED);
    std::fprintf(stderr, "window size %dx: %d x %d pixels (%d x %d points, density %.2f)%s\n", scale, pixels_w,
                 pixels_h, points_w, points_h, double(density),
                 state.fit ? "" : ": not the size asked, the picture as in a free window");
    run(context.lift_cuts);
}

void apply_window_scale(WindowContext& context) {
    WindowState& state = context.state;
    const DisplaySettings& settings = context.settings;
    state.fit = false;
    if (*settings.window_scale <= 0 || is_fullscreen(state)) return;
    int largest = largest_fitting(context);
    if (largest == largest_window_scale) {
        if (*settings.window_scale > largest_window_scale) {
            std::fprintf(stderr, "window size %dx: larger than the screen, %s\n", *settings.window_scale,
                         "the largest that fits");
            *settings.window_scale = largest_window_scale;
            *settings.changed = 1;
        }
    } else if (largest < *settings.window_scale) {
        std::fprintf(stderr, "window size %dx: larger than the screen, %s\n", *settings.window_scale,
                     largest == 0 ? "Free" : "the largest that fits");
        *settings.window_scale = largest;
        *settings.changed = 1;
        if (largest == 0) return;
    }
    set_window_size(context);
}

void step_window_scale(WindowContext& context, int delta) {
    const DisplaySettings& settings = context.settings;
    // Free, 1x, ..., the largest that fits.
    int choices = largest_fitting(context) + 1;
    *settings.window_scale = std::max(0, ((delta + *settings.window_scale) % choices + choices) % choices);
    *settings.changed = 1;
    apply_window_scale(context);
}

void step_picture_shape(WindowContext& context, int delta) {
    const DisplaySettings& settings = context.settings;
    int shape = ((delta + *settings.picture_shape) % 5 + 5) % 5;
    *settings.picture_shape = shape;
    context.state.shape = shape;
    *settings.changed = 1;
    run(context.lift_cuts);
    // The window's width depends on the shape.
    apply_window_scale(context);
}

bool is_fullscreen(const WindowState& state) {
    return state.borderless || (flags_of(state) & SDL_WINDOW_FULLSCREEN) != 0;
}

void set_fullscreen(WindowContext& context, bool on) {
    WindowState& state = context.state;
    const DisplaySettings& settings = context.settings;
    SDL_Window* window = state.window;
    if (on) {
        state.fit = false;
        if (state.borderless) return;
        SDL_Rect bounds{};
        if (*settings.fullscreen_exclusive || !context.system.display_bounds(window, bounds)) {
            SDL_SetWindowFullscreen(window, true);
        } else {
            if (flags_of(state) & SDL_WINDOW_FULLSCREEN) {
                SDL_SetWindowFullscreen(window, false);
                SDL_SyncWindow(window);
            }
            state.kept_maximised = (flags_of(state) & SDL_WINDOW_MAXIMIZED) != 0;
            if (state.kept_maximised) {
                SDL_RestoreWindow(window);
                SDL_SyncWindow(window);
            }
            state.kept_x = state.kept_y = state.kept_w = state.kept_h = 0;
            if (window) {
                SDL_GetWindowPosition(window, &state.kept_x, &state.kept_y);
                SDL_GetWindowSize(window, &state.kept_w, &state.kept_h);
            }
            SDL_SetWindowBordered(window, false);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            // One point taller than the display, so that no driver takes it for its own full screen.
            context.system.set_size(window, bounds.w, bounds.h + 1);
            state.borderless = true;
            std::fprintf(stderr, "fullscreen: a borderless window, %d x %d%s\n", bounds.w, bounds.h + 1,
                         *settings.fullscreen_window ? " (fullscreen_window)"
                                                     : " (fullscreen_exclusive = 1 for the driver's own)");
        }
    } else if (state.borderless) {
        SDL_SetWindowBordered(window, true);
        if (state.kept_w > 0) {
            context.system.set_size(window, state.kept_w, state.kept_h);
            SDL_SetWindowPosition(window, state.kept_x, state.kept_y);
        }
        if (state.kept_maximised) SDL_MaximizeWindow(window);
        state.borderless = false;
    } else {
        SDL_SetWindowFullscreen(window, false);
    }
    SDL_SyncWindow(window);
    *settings.fullscreen = on;
    *settings.changed = 1;
    run(context.lift_cuts);
    if (!on) apply_window_scale(context);
}

void remember_window_geometry(WindowContext& context) {
    WindowState& state = context.state;
    const DisplaySettings& settings = context.settings;
    if (state.size_from_environment || state.borderless || !state.window) return;
    SDL_WindowFlags flags = SDL_GetWindowFlags(state.window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) return;
    bool maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    if (*settings.window_w > 0 && maximised) {
        // The saved size and position stay the restored window's.
        if (*settings.window_h <= 0) return;
        if (!*settings.window_maximised) {
            *settings.window_maximised = 1;
            *settings.changed = 1;
        }
        return;
    }
    int w = 0, h = 0, x = 0, y = 0;
    context.system.point_size(state.window, w, h);
    if (w <= 0 || h <= 0) return;
    SDL_GetWindowPosition(state.window, &x, &y);
    if (w != *settings.window_w || h != *settings.window_h || x != *settings.window_x || y != *settings.window_y ||
        maximised != bool(*settings.window_maximised)) {
        *settings.window_w = w;
        *settings.window_h = h;
        *settings.window_x = x;
        *settings.window_y = y;
        *settings.window_maximised = maximised;
        *settings.changed = 1;
    }
}

bool window_key(WindowContext& context, const SDL_KeyboardEvent& key, const PlayerControls* players) {
    if (key.repeat || !key.down) return false;
    bool toggle = false;
    if (key.key == SDLK_F) {
        if (key.mod & (SDL_KMOD_CTRL | SDL_KMOD_ALT | SDL_KMOD_GUI)) return false;
        if (bound_to_a_player(players, key.scancode)) return false;
        toggle = true;
    } else if (((key.key == SDLK_RETURN || key.key == SDLK_KP_ENTER) && (key.mod & SDL_KMOD_ALT)) ||
               key.key == SDLK_F11) {
        toggle = true;
    } else if (key.key == SDLK_F6) {
        step_picture_shape(context, +1);
        return true;
    }
    if (!toggle) return false;
    set_fullscreen(context, !is_fullscreen(context.state));
    return true;
}

void window_event(WindowContext& context, const SDL_Event& event) {
    WindowState& state = context.state;
    const DisplaySettings& settings = context.settings;
    switch (event.type) {
    case SDL_EVENT_WINDOW_MOVED:
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_MAXIMIZED:
    case SDL_EVENT_WINDOW_RESTORED: state.geometry_event = true; break;
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED: {
        if (*settings.window_scale < 1 || state.scale_pending || is_fullscreen(state)) break;
        int w = event.window.data1, h = event.window.data2;
        if (w == state.last_pixels[0] && h == state.last_pixels[1]) break;
        int points_w = 0, points_h = 0;
        context.system.point_size(state.window, points_w, points_h);
        if (points_w == state.asked_points[0] && points_h == state.asked_points[1]) {
            // The same points at another density (another display): the scale is applied again.
            state.scale_pending = true;
            break;
        }
        std::fprintf(stderr, "window size: resized to %d x %d pixels: Free\n", w, h);
        *settings.window_scale = 0;
        state.fit = false;
        *settings.changed = 1;
        run(context.lift_cuts);
        run(context.refresh_menu);
        break;
    }
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
        state.fit = false;
        if (!state.borderless && !*settings.fullscreen) {
            *settings.fullscreen = 1;
            *settings.changed = 1;
        }
        run(context.refresh_menu);
        raise_unless_focused(state);
        break;
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
        if (!state.borderless && *settings.fullscreen) {
            *settings.fullscreen = 0;
            *settings.changed = 1;
        }
        if (*settings.window_scale >= 1) state.scale_pending = true;
        run(context.refresh_menu);
        raise_unless_focused(state);
        break;
    default: break;
    }
}

void window_pass_start(WindowContext& context) {
    WindowState& state = context.state;
    if (state.scale_pending) {
        apply_window_scale(context);
        run(context.refresh_menu);
    }
    if (state.geometry_event) remember_window_geometry(context);
    state.scale_pending = false;
    state.geometry_event = false;
}

void window_test_pass(WindowContext& context, uint64_t pass) {
    struct TestResize {
        int count = 0;
        int w = 0, h = 0, x = 0, y = 0;
        unsigned long long pass = 0;
    };
    static const TestResize resize = [] {
        TestResize r;
        const char* text = std::getenv("QZ3_TEST_RESIZE");
        if (!text) return r;
        if (std::sscanf(text, "%dx%d+%d+%d@%llu", &r.w, &r.h, &r.x, &r.y, &r.pass) == 5)
            r.count = 5;
        else if (std::sscanf(text, "%dx%d@%llu", &r.w, &r.h, &r.pass) == 3)
            r.count = 3;
        return r;
    }();
    static const bool window_log = std::getenv("QZ3_TEST_WINDOW_LOG") != nullptr;
    WindowState& state = context.state;
    if (resize.count && pass == resize.pass && state.window) {
        SDL_SetWindowSize(state.window, resize.w, resize.h);
        if (resize.count == 5) SDL_SetWindowPosition(state.window, resize.x, resize.y);
        SDL_SyncWindow(state.window);
    }
    if (window_log && pass % 20 == 0) {
        int w = 0, h = 0;
        context.system.pixel_size(state.window, w, h);
        SDL_FRect picture{}, part{};
        picture_rects(state, picture, part);
        std::fprintf(stderr,
                     "(test) pass %llu: the window %d x %d pixels, window_scale %d, the picture %.1f x %.1f, its 4:3 "
                     "%.1f x %.1f at %.1f\n",
                     (unsigned long long)pass, w, h, *context.settings.window_scale, double(picture.w),
                     double(picture.h), double(part.w), double(part.h), double(part.x));
    }
}
