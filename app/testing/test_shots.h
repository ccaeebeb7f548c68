// The test automation (app/testing/), which the program carries and which stays off unless its
// variables are set: the scripts' lists and rules (test_script.h), a run's scripted input and
// shots (this file), the timing and log switches (test_switches.h) and the online and Zavid 2
// test drivers (online_tests.h). It sits beside the main loop, which calls its steps at fixed
// places of a pass. What it may call: the run's records (app/run/), the online glue
// (app/online/), the game host (app/game/), and of the loop (app/loop/events.h) the pause that
// its keys toggle and the pass's window that its shots take.
//
// The test automation of a run: scripted key presses, menu keys and test-stick steps, the window
// and board shots at frames, at passes and when the input script names one, the free camera's
// script, the timing and log switches, and the quit's shots. Everything is off unless its
// variable is set; nothing here touches the settings.
//
// Shots are PNG files under "build/" in the working folder, which is never created: without it
// nothing is written and nothing said. A shot name holding "/" or ".." is refused with a log
// line.
//
// The main loop calls in at fixed places of its pass:
//   test_pass_steps       after the match's step: the stick's steps and the menu keys
//   test_script_shots     as a frame's inputs are taken: the input script's shot names
//   test_frame_published  after every published frame: named board shots, dumps, keys, RAM log
//   test_skips_drawing    the draw decision: QZ3_TEST_NO_PICTURES
//   test_after_drawing    right after drawing: QZ3_TEST_LOAD
//   test_shot_step        after composing, before the present: the window shots in their order
//   test_after_present    after the present: QZ3_TEST_SCREEN_HZ's tick
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/test_script.h"
#include "app/testing/test_switches.h"
#include "display/frame_pictures.h"

struct PassContext;
struct SDL_Joystick;
namespace video {
class Raster;
struct Scene;
}  // namespace video

// What the free camera's script asks of the camera itself; an empty hook does nothing (a build
// without the free camera).
struct FreeCameraScriptHooks {
    std::function<void(float)> yaw_degrees;                 // absolute
    std::function<void(float)> pitch_degrees;               // from the captured view's own pitch
    std::function<void(const std::string&)> move_by;        // "x,y,z" along the camera's own axes
    std::function<void()> sky_log;                          // the free camera's sky diagnostics
    std::function<int(const video::Scene&)> main_viewport;  // its index, -1 for none
};

// A window shot that an input script's shot name scheduled.
struct NamedShot {
    uint64_t frame = 0;  // taken once the published-frame count reaches it
    std::string name;
    bool plate = false;       // the frame carried a name plate picture
    int32_t screen_code = 0;  // the select screen shown (18, 19, 20), else 0
};

struct TestRun {
    TestRun();
    ~TestRun();
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    std::vector<KeyStep> keys;
    std::vector<uint64_t> after_key_shots;  // the key's frame + 3
    std::vector<uint64_t> shot_passes;
    std::vector<std::string> menu_keys;
    bool menu_keys_from_set = false;
    uint64_t menu_keys_from = 0;
    bool menu_started = false;
    uint64_t menu_start = 0;  // pass
    uint64_t menu_shot = 0;   // pending menu shot number; 0 none
    std::vector<StickStep> stick_steps;
    SDL_Joystick* stick = nullptr;
    bool shot_layers = false;               // QZ3_SHOT_LAYERS
    bool wide_select_shots = false;         // QZ3_WIDE_SELECT_SHOTS
    std::vector<std::string> script_shots;  // of the frame whose inputs were taken last
    std::vector<NamedShot> named_shots;
    bool freecam_read = false;
    std::vector<freecam::TestStep> freecam_steps;
    bool trace = false;
    bool quit_shots_taken = false;
    FreeCameraScriptHooks camera;
    TestSwitches switches;
    std::unique_ptr<video::Raster> board_raster;  // made on the first board shot
};

// Reads the variables and attaches the test stick when its steps ask for it at once; after SDL
// has started, `now` the main loop's start.
void read_test_run(TestRun& tests, uint64_t now);

// A key pressed and released, as two events in SDL's queue.
void push_key_press(int32_t scancode);

// The board's own 496 x 384 picture of the shown frame: the layer below, the 3D drawn on the CPU
// over it, the layer above on top.
bool save_board_picture_png(video::Raster& raster, const FramePictures& shown, const uint16_t* texture_ram,
                            const std::string& path);

void test_pass_steps(PassContext& pass);
// The stick's steps of a pass: each pressed on its pass and released 8 passes later.
void stick_pass(TestRun& tests, uint64_t pass);
void test_script_shots(PassContext& pass, const std::vector<std::string>& shots);
void test_frame_published(PassContext& pass);
bool test_skips_drawing(const PassContext& pass);
void test_after_drawing(PassContext& pass);
void test_shot_step(PassContext& pass);
// A window shot to `file` in the shots' folder (nothing without the folder or a renderer).
void test_window_shot(PassContext& pass, const std::string& file);
void test_after_present(PassContext& pass);
// The refresh rate the screen check takes: QZ3_TEST_SCREEN_HZ's, else the display's.
double test_refresh_rate(const PassContext& pass, const std::function<double()>& display);
