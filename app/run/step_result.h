// What the online step job of a pass's last frame reports to the main loop: it is read only
// after the game's thread is idle again.
#pragma once

struct StepResult {
    bool posted = false;    // set by the poster
    bool advanced = false;  // a frame ran
    double ms = 0;          // the step's time
};
