#include "app/events.h"

#include "app/pass_context.h"

void toggle_pause(bool& paused, bool frame_in_flight, bool& pause_after_frame) {
    if (paused)
        paused = false;
    else if (frame_in_flight)
        pause_after_frame = !pause_after_frame;
    else
        paused = true;
}

void handle_events(PassContext&) {}
void handle_event(PassContext&, const SDL_Event&) {}
void free_camera_controls(PassContext&, uint64_t) {}
