#include "app/pacing.h"

#include "app/main_loop.h"

void ScreenPacer::update(uint64_t, double, bool, uint64_t) {}
double target_picture_rate(int, double screen_hz, bool) { return screen_hz; }
void grant_frames(MainLoop& loop, const GrantFacts&) {
    loop.frames_this_pass = 1;
    loop.frames_started += 1;
}
void take_frames_back(MainLoop&, int32_t) {}
void restart_pacing(MainLoop&, uint64_t) {}
void level_pacing(MainLoop&, uint64_t) {}
void note_board_frame(MainLoop&, double) {}
void note_picture(MainLoop&, double) {}
bool half_frame_due(const MainLoop&, const HalfFrameFacts&) { return false; }
void screen_check(MainLoop&, ScreenPacer&, const ScreenFacts&) {}
void pass_end_sleep(MainLoop&, bool, bool, const std::function<uint64_t()>&, const std::function<void(uint64_t)>&) {}
