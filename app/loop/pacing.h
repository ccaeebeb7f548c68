// Frame pacing: how many board frames a pass runs. The board runs at 57.52416 frames a second,
// the screen at its own rate and the sound card drains 44,100 Hz; the grant keeps the board on
// the real clock, nudges its rate by up to 1 % to keep the audio queue near three frames of
// sound, drops stalls instead of catching them up, runs more frames per pass when pictures or
// the passes themselves are slow, eight a pass while Tab is held, and with smooth motion snaps the pass time to whole
// refreshes. Also the screen's rate and vsync, the check whether the display takes a picture each
// refresh, the picture rate aimed at and the sleeps that end a pass.
//
// Everything takes the time and the audio queue as arguments, so the rules run on a test clock.
#pragma once

#include <cstdint>
#include <functional>

struct MainLoop;

inline constexpr double board_rate = 57.52416;               // frames a second
inline constexpr double board_frame_ms = 17.38400004450304;  // 1000 / board_rate
inline constexpr int64_t frame_sound_bytes = 3064;           // one frame of 16-bit stereo sound
inline constexpr int64_t sound_overflow_bytes = 52088;       // 17 frames of sound

// Measures whether the display really takes a picture each refresh or only every k-th.
struct ScreenPacer {
    double pictures_per_second = 0;  // 0: a picture each refresh
    uint64_t last_call = 0;          // ns
    uint64_t last_check = 0;         // ns
    uint64_t trusted_until = 0;      // ns
    double interval_avg = 0;         // s
    double block_avg = 0;            // s
    int32_t strikes = 0;
    bool disabled = false;

    // Right after each present: `before_present_ns` taken just before it, `now_ns` after it.
    // Evaluates once a second; a lower rate needs two evaluations in a row, and after the
    // display took a picture each refresh again no lower rate is taken for 30 s.
    void update(uint64_t before_present_ns, double refresh_hz, bool vsync_paced, uint64_t now_ns);
};

// After each present: the pacer's update with the loop's mode rate and vsync, then the screen
// rate the pacing works with (the pacer's rate when it found one, else the mode's).
void note_present(MainLoop& loop, ScreenPacer& pacer, uint64_t before_present_ns, bool hidden, uint64_t now_ns);

// The pictures a second aimed at: frame_limit when > 0, no limit (1e9) for 0, the screen's rate
// when negative; at most 60 while the governor holds smooth motion.
double target_picture_rate(int frame_limit, double screen_hz, bool smooth_held);

// What one pass's grant reads besides the loop's own state.
struct GrantFacts {
    uint64_t now = 0;          // ns
    bool online_play = false;  // Online::Mode 3 or 4
    bool hold = false;         // paused, menu open, connecting, or a Zavid 2 room exists
    bool tab_held = false;     // keyboard state, scancode 43
    bool recording = false;    // a recording decides the frames (its grant is `recording_frames`)
    int32_t recording_frames = 0;
    int64_t queued = -1;           // SDL_GetAudioStreamQueued; -1 without a stream
    double online_lead = 0;        // the session's average lead over the peer, frames; 0 without one
    bool even_pace_switch = true;  // QZ3_NO_EVEN_PACE unset
    bool smooth_motion = false;
    bool window_visible = false;  // not hidden, not occluded, not minimised
    double target_rate = 0;       // target_picture_rate of the pass
};

// Computes frames_this_pass and adds it to frames_started; may change due_frames, frame_cap,
// fast_forward, pace_clock, no_frames, paused_s, pass_time_avg, queued_avg and the even-pacing
// sums. A pace_clock of 0 (never set) is taken as now, so the first pass owes nothing.
void grant_frames(MainLoop& loop, const GrantFacts& facts);

// A frame loop hands back `frames` it was granted and did not run.
void take_frames_back(MainLoop& loop, int32_t frames);

// What the offline frame loop's posting reads besides the loop's own state.
struct PostFacts {
    bool game_thread = true;  // QZ3_NO_EMU_THREAD unset
    bool tab_held = false;
    bool recording = false;  // a recording's frames all run before its picture: none is posted
    bool smooth_motion = false;
};
// Whether the offline loop posts frame k of this pass's frames to the game thread and ends
// there: the posted frame runs while the pass draws and is finished by a later pass.
bool posts_frame(const MainLoop& loop, int32_t k, const PostFacts& facts);
// Frame k of this pass was posted: it and the frames after it leave frames_started and stay
// owed (due_frames keeps them); the posted one is finished as the first frame of a later pass.
void frame_posted_back(MainLoop& loop, int32_t k);

// The pacing starts over (a restart: due 0, frames 0), or catches up with now without running
// what it owes (the menu closed); both set the clock to now and clear the even-pacing sums.
// new_frame, restarted and the governor's hold stay the caller's.
void restart_pacing(MainLoop& loop, uint64_t now);
void level_pacing(MainLoop& loop, uint64_t now);

// After each frame the main thread ran in the offline loop (its time from its start to its
// publishing), and after each picture (counted only when the pass granted frames).
void note_board_frame(MainLoop& loop, double ms);
void note_picture(MainLoop& loop, double ms);

// What the half-frame start reads besides the loop's own state.
struct HalfFrameFacts {
    bool halves_switch = true;  // QZ3_NO_HALVES unset
    bool recording = false;     // a recording folder is set
    bool smooth_motion = false;
    bool ran_without_thread = false;  // frames ran this pass on the main thread
    bool menu_open = false;
    bool online_idle = true;  // Online::Mode 0
};
// Whether the pass starts the next frame early: never while a frame is in flight or
// pause_after_frame is set (that has its own branch).
bool half_frame_due(const MainLoop& loop, const HalfFrameFacts& facts);

// The screen check, every pass after the frames. `mode_refresh` gives the window's display mode
// refresh rate (0 when unknown); `vsync_interval` the renderer's, false when it cannot be read.
struct ScreenFacts {
    uint64_t now = 0;  // ns
    bool hidden = false;
    bool occluded = false;  // SDL says occluded or minimised
    std::function<double()> mode_refresh;
    std::function<bool(int& interval)> vsync_interval;
    double target_rate = 0;
};
// Returns whether the window counts as occluded (never while hidden).
bool screen_check(MainLoop& loop, ScreenPacer& pacer, const ScreenFacts& facts);

// The sleeps that end a pass: 1 ms when hidden, 2 ms when occluded or minimised, and no pass
// shorter than 2 ms while the window shows. `sleep_ns` is SDL_DelayNS in the program.
void pass_end_sleep(MainLoop& loop, bool hidden, bool occluded, const std::function<uint64_t()>& now_ns,
                    const std::function<void(uint64_t)>& sleep_ns);
