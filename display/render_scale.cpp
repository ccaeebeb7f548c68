// The render-scale and antialiasing settings, their key and the automatic scale.
#include "display/render_scale.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>

int start_automatic_render_scale(SDL_Window* window, bool starting_fullscreen) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (starting_fullscreen) {
        SDL_DisplayID display = SDL_GetPrimaryDisplay();
        if (const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(display))
            h = int(float(mode->h) * (mode->pixel_density > 0 ? mode->pixel_density : 1.0f));
    }
    return automatic_render_scale(h, SDL_GetNumLogicalCPUCores());
}

void set_render_scale(int scale, const DisplaySettings& settings, RenderScale& render_scale, Governor& governor) {
    *settings.scale = std::clamp(scale, 1, 6);
    *settings.changed = 1;
    governor.lift_cuts();
    std::fprintf(stderr, "render scale %dx\n", render_scale.in_force);
}

void step_render_scale(int delta, const DisplaySettings& settings, RenderScale& render_scale, Governor& governor) {
    set_render_scale(std::clamp(render_scale.in_force + delta, 1, 6), settings, render_scale, governor);
}

void step_antialiasing(int delta, const DisplaySettings& settings, Governor& governor) {
    *settings.antialiasing = std::clamp(*settings.antialiasing + delta, 1, 3);
    *settings.changed = 1;
    governor.lift_cuts();
}

void toggle_smooth_motion(const DisplaySettings& settings, Governor& governor) {
    *settings.smooth_motion = !*settings.smooth_motion;
    *settings.changed = 1;
    governor.lift_cuts();
}

void next_render_scale(const DisplaySettings& settings, RenderScale& render_scale, Governor& governor) {
    set_render_scale(render_scale.in_force % 6 + 1, settings, render_scale, governor);
}

bool render_scale_key(const SDL_KeyboardEvent& key, const DisplaySettings& settings, RenderScale& render_scale,
                      Governor& governor) {
    if (key.key != SDLK_F5 || key.repeat) return false;
    next_render_scale(settings, render_scale, governor);
    return true;
}
