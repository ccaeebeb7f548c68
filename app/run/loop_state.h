// The main loop's state: one record that lives for the whole run, owned by SDL_main, that the
// steps of a pass (app/loop/main_loop.h) work on.
//
// The record is plain data so that the pacing, the picture step and the saves, each in its own
// file, can be tested on a record of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/files/rom_search.h"
#include "app/run/step_result.h"
#include "display/player_inputs.h"
#include "platform/screenshot_names.h"

// The previous picture's parameters, compared each pass to tell a changed picture.
struct PictureParams {
    int32_t width = 0, height = 0;
    int32_t antialiasing = 0;
    bool gpu = false;  // the renderer flag: the 3D is drawn on the GPU
    bool sharp_textures = false;
    bool smooth_motion = false;
    bool operator==(const PictureParams&) const = default;
};

// Frames and pictures summed over a statistics window (the pace report's, or F9's).
struct PassSums {
    uint64_t frames = 0;
    double frame_ms = 0;  // the frames' time from their start to their publishing
    uint64_t pictures = 0;
    double picture_ms = 0;  // the drawer's time of the pictures drawn
};

struct MainLoop {
    // --- the pass
    uint64_t passes = 0;  // passes begun; 1 in the first pass
    bool running = true;
    bool first_pass_done = false;  // set to `running` at the end of every pass
    uint64_t pass_start = 0;       // ns, taken after the sound step
    uint64_t frames_started = 0;   // granted and not taken back
    uint64_t frames_shown = 0;     // published since start
    uint64_t still_passes = 0;     // passes that ran no frames; frames_shown + still_passes is the scripts' clock
    double due_frames = 0;
    int32_t frames_this_pass = 0;
    bool frame_posted = false;  // a frame, or its first half, started in an earlier pass
    PlayerInputs posted_inputs;
    StepResult step;  // the online step job posted in the previous pass
    uint16_t step_input = 0;
    uint16_t carried_start = 0;  // Start bits (0x300) of a step that did not advance
    int32_t frame_kind = 0;      // 0 pictures only, 1 first half, 2 second half, 3 whole frame
    bool new_frame = false;      // published since the last picture
    bool no_frames = false;      // paused, menu open, connecting, in a Zavid 2 room
    bool paused = false;
    bool pause_after_frame = false;
    bool menu_was_open = false;
    bool settings_changed = false;
    bool online_board = false;
    bool online_match_begun = false;
    bool rerun_menu_closed = false;
    bool restarted = false;
    bool restart_due = false;  // the game left its test menu: restart once that frame is published
    bool relaunch = false;
    TroupeMatchRequest troupe_match;  // Game > Add Troupe Match: its picker and the failure its row shows
    std::vector<uint8_t> settings_block;       // 64 bytes of backup RAM while a compare waits
    std::vector<uint8_t> skipped_sound_bytes;  // run-but-not-shown frames' sound commands
    int32_t freecam_after_menu = -1;
    int64_t quit_after = -1;
    int64_t seed_frame = 960;

    // --- pacing
    uint64_t pace_clock = 0;  // ns
    double pass_time_avg = 0;
    double queued_avg = 0;
    double even_raw = 0, even_paced = 0;
    int32_t frame_cap = 2;
    bool fast_forward = false;
    double board_ms_avg = 3.0;
    double picture_ms_avg = 0;
    double paused_s = 0;
    double mode_hz = 0;
    double screen_hz = 60;
    bool vsync_on = false;
    bool present_each_refresh = false;
    uint64_t screen_checked_at = 0;  // ns; 0 before the first check
    uint64_t pass_end_at = 0;        // ns: when the previous pass reached its end sleeps

    // --- events
    bool refit_window = false;
    bool remember_geometry = false;
    float mouse_dx = 0, mouse_dy = 0, wheel = 0;
    bool relative_mouse = false;
    bool pad_held[2][4] = {};    // Back + right stick, left shoulder, right shoulder, Y
    uint64_t freecam_clock = 0;  // ns: the previous frame phase

    // --- the picture
    double picture_budget = 0;
    uint64_t budget_clock = 0;  // ns
    PictureParams last_params;
    bool interpolate = false;
    int32_t fps_count = 0;
    uint64_t fps_since = 0;
    std::string title_text;
    uint64_t title_since = 0;
    uint64_t report_since = 0;
    uint64_t report_period = 10'000'000'000ull;  // 2 s with QZ3_PACE_LOG
    int32_t slow_passes[4] = {};
    double slow_work_ms = 0;
    int32_t focus_countdown = 300;
    uint64_t last_present = 0;  // ns; 0 before the first present
    bool audio_paused = false;  // pause_audio_with_menu's last value
    uint64_t work_ns = 0;       // this pass's work before its present
    PassSums report_sums;       // since report_since
    PassSums timing_sums;       // since title_since, for the frame timings (F9)
    uint64_t report_interpolated = 0, report_cuts = 0;  // the drawer's counters at the last report

    bool window_touched = false;  // a window event or a key since the last composition

    // --- saves
    uint64_t settings_checked_at = 0;  // ns
    uint64_t nvram_checked_at = 0;     // ns; the first pass's time
    bool update_taken = false;
    uint64_t update_started_ms = 0;
    uint64_t nvram_hash_saved = 0;
    std::vector<uint8_t> user_nvram;

    // --- the frames' inputs, screenshots, the base edition's seed
    PlayerInputState input_states[2];  // the players' reading state between frames
    InputLatches input_latches;
    uint8_t script_inputs[24] = {};  // what the input script holds between frames
    ScreenshotNames screenshot_names;
    bool seed_bit = false;  // the base edition's new-seed bit as last seen
};
