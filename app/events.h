// Step 12 of a pass: every pending SDL event, first for what the host must never miss (quit, a
// lost device, pads, window changes, a dropped link, Start in a Zavid 2 ready check), then for
// the menus, then for the hotkeys and the free camera's mouse. Also the free camera's controls
// read from SDL's state in the frame phase.
#pragma once

#include <SDL3/SDL_events.h>

struct MainLoop;
struct PassContext;

// P's rule: paused is cleared; else with a frame in flight pause_after_frame is toggled; else
// paused is set.
void toggle_pause(bool& paused, bool frame_in_flight, bool& pause_after_frame);

// Drains SDL's event queue.
void handle_events(PassContext& pass);

// One event, as handle_events takes it (tests feed events one by one).
void handle_event(PassContext& pass, const SDL_Event& event);

// The free camera's keys, sticks and buttons, in the frame phase before the pacing; `now_ns`
// for its time step.
void free_camera_controls(PassContext& pass, uint64_t now_ns);
