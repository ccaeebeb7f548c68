// The run's shared records (app/run/): what start-up settles and makes for the run and what the
// steps of a pass share, so that the loop, the online glue and the test automation read the
// run's state without including one another:
//   front_end.h     what the front half of start-up settles (FrontEnd), with what it holds: the
//                   command line (command_line.h), the user's switches (switches.h) and the
//                   locale-free number reading they share (plain_numbers.h)
//   run_parts.h     what start-up makes and the main loop uses until the quit (RunParts)
//   loop_state.h    the main loop's record (MainLoop)
//   pass_context.h  what the steps of a pass share (PassContext, this file)
//   step_result.h   what the online step job reports; pc_way.h, the PC or the arcade way
// What it may call: the game host (app/game/) and the files (app/files/). RunParts also holds
// three of the loop's own parts, the screen pacer, the free camera and the recording, so
// run_parts.h and run_parts.cpp include their headers in app/loop/.
//
// What the steps of a main-loop pass share: the loop's record, the run's parts, the game host,
// the online driver and the front end's values (settings, switches, folders, options), with a
// few facts of the pass that several steps read. Built once by SDL_main; the steps in their own
// files take it whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FrontEnd;
struct MainLoop;
struct RunParts;
class Game;
class Online;
namespace tk {
struct GameDesc;
}
namespace tr {
struct line;
}
struct FreeCameraMove;
class GameInputs;
struct TestRun;
struct OnlineGlue;
struct OnlineTests;

struct PassContext {
    MainLoop& loop;
    RunParts& parts;
    Game& game;
    Online& online;
    FrontEnd& run;

    // Facts of the run.
    bool hidden = false;      // QZ3_HIDDEN
    bool game_thread = true;  // QZ3_NO_EMU_THREAD unset
    bool pace_log = false;    // QZ3_PACE_LOG
    const char* title = "";   // the game's short title

    const tk::GameDesc* const* games = nullptr;  // the run's game table, null-ended
    TestRun* tests = nullptr;                    // the test automation; none in tests of the loop
    GameInputs* game_inputs = nullptr;           // the per-frame game inputs; none in tests of the loop
    OnlineGlue* glue = nullptr;                  // the online glue's kept state; none in tests of the loop

    // Facts of this pass, refreshed by the pass as it goes.
    bool tab_held = false;
    bool frames_ran = false;  // frames ran this pass (frames_this_pass > 0 at the frames)
    bool free_camera_on = false;
    int32_t online_mode = 0;  // Online::Mode
    bool occluded = false;    // SDL says occluded or minimised

    // Pieces of the run that come later, called when set (empty: absent).
    std::function<void()> open_pause_menu{};  // Esc, a frame's menu action
    std::function<void()> after_events{};     // the menus' work after the events
    // F4, Back + right stick, the menu's row, the scripts: the camera's state after the switch.
    std::function<bool(bool on, bool from_pad)> set_free_camera{};
    std::function<void()> camera_home{};                            // R, a pad's Y: the game's own view
    std::function<void(const FreeCameraMove&)> move_free_camera{};  // the frame phase's controls
    std::function<void()> free_camera_pass{};  // each frame phase first: the camera's state into the pass
    std::function<void()> frame_published{};   // after every published frame: the camera path's events
    std::function<void(double t)> picture_drawn{};  // after every drawing, with its place between frames
    std::function<void(PassContext&)> online_glue_frame{};
    // A program link followed: the online pages opened on its room or match.
    std::function<bool(const std::string& verb, const std::string& code, tr::line& error)> follow_link{};

    // h45c: the online test drivers' record; null: the run's own.
    OnlineTests* online_tests = nullptr;
};
