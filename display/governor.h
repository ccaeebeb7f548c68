// The governor: keeps pictures within the time a picture may take. When pictures take too long
// it makes them cheaper one step at a time (antialiasing first, then the render scale) or, on a
// fast display, holds smooth motion to 60 pictures a second; when they have been cheap for long
// enough it gives the steps back one at a time. It tells slow pictures apart from presents that
// miss refreshes for other reasons, and keeps the scale when the time is spent on the CPU.
#pragma once

#include <cstdint>
#include <functional>

#include "display/display_settings.h"
#include "display/picture_targets.h"

struct Governor {
    uint8_t smooth_held = 0;    // smooth motion held to 60 pictures a second
    int32_t scale_cut = 0;      // render-scale steps taken away
    double picture_ms = 0;      // smoothed time a picture takes to draw
    double cpu_ms = 0;          // smoothed part of it spent on the CPU
    uint64_t window_start = 0;  // ns: start of the current refresh-counting window
    int32_t refreshes = 0;      // presents counted in the current window
    int32_t missed = 0;         // of those, presents that came late
    int32_t last_refreshes = 0;
    int32_t last_missed = 0;
    uint8_t missing = 0;          // the last closed window missed too many refreshes
    int32_t missed_episodes = 0;  // times it acted on `missing` in the run; never reset
    uint64_t hold_until = 0;      // ns: nothing is sampled or decided before this
    uint64_t calm_since = 0;      // ns: when pictures first looked cheap enough; 0 not calm
    double frame_ms = 3.0;        // smoothed time of one game frame
    int32_t samples = 0;          // pictures sampled since the last hold

    // What it works on, set up by the host.
    DisplaySettings settings;              // scale, antialiasing, smooth_motion
    RenderScale* render_scale = nullptr;   // the scale in force and the antialiasing cut
    std::function<float()> aspect;         // the picture's aspect; 4:3 when empty
    std::function<double()> refresh_rate;  // Hz of the window's display mode; 0 when none
    std::function<uint64_t()> now;         // ns; SDL's tick counter when empty
    bool governing = governor_switch();    // QZ3_GOVERN: without it nothing is ever cut

    // Clears the samples, the counting window and the calm time; nothing is decided for `seconds`.
    void hold(double seconds);
    // Ends every cut (a picture setting changed) and holds for 3 s. The missed episodes stay:
    // the way back after a cut keeps growing slower over a run.
    void lift_cuts();
    // After each game frame, with the time from its step's start until its pictures were published.
    void note_frame(double ms);
    // For each picture composed: its drawing time, the CPU part of it, and whether smooth motion
    // is in force for it.
    void sample(double picture, double cpu, bool smooth);
    // Right after every present: `pass_ns` is the pass's time before the present.
    void after_present(uint64_t now_ns, uint64_t pass_ns, double refresh_hz, bool counting);

    // QZ3_GOVERN, read once.
    static bool governor_switch();

private:
    uint64_t clock() const;
    int antialiasing_in_force() const;
    double budget(bool smooth, double rate) const;
    void lower(double picture);
    void hold_smooth(double picture, double rate);
    void calm(double picture, double budget_ms, double refresh);
};
