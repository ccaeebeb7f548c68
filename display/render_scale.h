// The render scale's and antialiasing's settings as the Display rows and F5 change them, and the
// automatic scale chosen at start.
#pragma once

#include <SDL3/SDL_events.h>

#include "display/display_settings.h"
#include "display/governor.h"
#include "display/picture_targets.h"

struct SDL_Window;

// The automatic render scale at start, from the window's pixel height, or the primary
// display's when the run starts in full screen.
int start_automatic_render_scale(SDL_Window* window, bool starting_fullscreen);

// Each marks the settings changed and lifts the governor's cuts.
void set_render_scale(int scale, const DisplaySettings& settings, RenderScale& render_scale, Governor& governor);
// The Display rows: the render scale does not wrap, antialiasing is kept within 1..3.
void step_render_scale(int delta, const DisplaySettings& settings, RenderScale& render_scale, Governor& governor);
void step_antialiasing(int delta, const DisplaySettings& settings, Governor& governor);
void toggle_smooth_motion(const DisplaySettings& settings, Governor& governor);

// The next render scale after the one in force, 6x going to 1x: F5 and a frame's request.
void next_render_scale(const DisplaySettings& settings, RenderScale& render_scale, Governor& governor);
// F5 (a key-down the menus did not take): the next render scale. True when the key was F5.
bool render_scale_key(const SDL_KeyboardEvent& key, const DisplaySettings& settings, RenderScale& render_scale,
                      Governor& governor);
