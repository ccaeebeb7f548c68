// A pass's picture: the interpolation flag, the target picture rate and the screen check, the
// picture budget, the picture's size and parameters, the view width, whether to draw, drawing,
// the governor, composing, the FPS display and presenting; after the present the first
// picture's and the keyboard focus's steps and the pass-end sleeps. Also the statistics at the
// pass's tail (title, frame timings, pace report, slow passes) and the audio's pause with the
// menu.
//
// The rules are plain functions of small records (the draw decision, the picture's size, the
// titles), so that tests run them without a window.
#pragma once

#include <cstdint>
#include <string>

#include "app/run/loop_state.h"

struct PassContext;

// Step 20 of a pass, after the frames and the half-frame start.
void picture_step(PassContext& pass);

// The title statistics and the pace report, at the pass's tail (the slow passes are counted at
// the very end of the tail, by pass_saves).
void pass_statistics(PassContext& pass);

// Once a pass after the events: the audio device paused while the menu is open outside an
// online match or watching, resumed when it closes.
void pause_audio_with_menu(PassContext& pass);

// F9: the title's text cleared and the title statistics started over.
void restart_title_statistics(PassContext& pass);

// The frame loops add each published frame's time (from its start to its publishing): to the
// pace report's sums, and, for the offline loop's frames, to the frame timings' too.
void add_report_frame(MainLoop& loop, double ms);
void add_timings_frame(MainLoop& loop, double ms);

// At the very end of a pass: a pass with frames that took longer than a refresh and a half
// counts as slow, by what it did with frames.
void count_slow_pass(MainLoop& loop, bool frames_ran, uint64_t now_ns);

// --- the rules

// Pictures a second at or above which a new frame is always drawn: 0.95 of the board's rate.
inline constexpr double near_board_rate = 54.647952;

// What decides whether a pass draws a new picture or composes the last one again.
struct DrawFacts {
    bool first_pass = false;
    bool frames_ran = false;
    bool params_changed = false;  // the picture's parameters differ from the last picture's
    bool interpolate = false;
    bool occluded = false;
    bool free_camera = false;
    bool present_each_refresh = false;
    bool budget = false;     // picture_budget >= 1
    bool new_frame = false;  // a frame was published since the last picture
    double target_rate = 0;  // pictures a second aimed at
};
bool draws_picture(const DrawFacts& facts);

// picture_budget grown by the time since `budget_clock` at the target rate, at most 2 owed.
double grown_budget(double budget, uint64_t budget_clock, uint64_t now, double target_rate);

// Where this picture lies between the previous frame and the current one: 1 unless it is an
// in-between picture of a pass that ran frames.
double in_between_position(const MainLoop& loop, bool interpolate, bool frames_ran);

// The picture's size for a render scale and aspect, with the rest of its parameters.
PictureParams picture_params(int scale, float aspect, int antialiasing, bool gpu, bool sharp_textures,
                             bool smooth_motion);

// The scene builder's width factor that fills a window of this aspect.
float view_widening(float aspect);

// The window's title: the game, the render scale and the picture's shape ("fit" with the ratio
// in use).
std::string window_title(const std::string& game, int scale, int shape, float aspect);
// The frame timings' title (F9), also logged.
std::string timings_title(const std::string& game, int scale, double frames_per_s, double pictures_per_s,
                          double frame_ms, double picture_ms);
