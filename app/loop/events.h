// Step 12 of a pass: every pending SDL event, first for what the host must never miss (quit, a
// lost device, pads, window changes, a dropped link, Start in a Zavid 2 ready check), then for
// the menus, then for the hotkeys and the free camera's mouse. Also the free camera's controls
// read from SDL's state in the frame phase.
#pragma once

#include <SDL3/SDL_events.h>

#include <cstdint>

#include "display/controls.h"
#include "display/window.h"

struct MainLoop;
struct PassContext;

// What the free camera's controls ask of the camera in one frame phase: moves in [-1, 1] along
// its right, forward and up vectors, already scaled by the speed factor and the time step; turns
// in radians; whole zoom steps (negative zooms in).
struct FreeCameraMove {
    float right = 0, forward = 0, up = 0;  // x the camera's speed x speed factor x dt
    float yaw = 0, pitch = 0;              // radians to add; the camera wraps yaw and clamps pitch
    int zoom = 0;
    bool home = false;  // a pad's Y: back to the game's own view
};

// The window operations' view of the pass: the window, the settings (their changes raise
// the record's own flag), SDL's window system, the governor's lift and the menu's refresh.
WindowContext pass_window(PassContext& pass);

// A stick's dead zone and curve: (axis / 32767) with r = min(|v|, 1) counts 0 below 0.15, else
// v / r x ((r - 0.15) / 0.85)^2. A trigger (t in 0..1) counts the same way.
void stick_curve(float ax, float ay, float& x, float& y);
float trigger_curve(float t);

// P's rule: paused is cleared; else with a frame in flight pause_after_frame is toggled; else
// paused is set.
void toggle_pause(bool& paused, bool frame_in_flight, bool& pause_after_frame);

// Whether the event is player 1's Start as a Zavid 2 ready check takes it: a key press (not a
// repeat) of either Start key, or a pad's Start or either of player 1's Start pad buttons;
// `how` becomes "keyboard" or "pad".
bool ready_check_start(const PlayerControls& p1, const SDL_Event& event, const char*& how);

// Drains SDL's event queue.
void handle_events(PassContext& pass);

// One event, as handle_events takes it (tests feed events one by one).
void handle_event(PassContext& pass, const SDL_Event& event);

// The free camera's keys, sticks and buttons, in the frame phase before the pacing; `now_ns`
// for its time step.
void free_camera_controls(PassContext& pass, uint64_t now_ns);
