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
    std::function<void(PassContext&)> online_glue_frame{};
    // A program link followed: the online pages opened on its room or match.
    std::function<bool(const std::string& verb, const std::string& code, tr::line& error)> follow_link{};

    // h45c: the online test drivers' record; null: the run's own.
    OnlineTests* online_tests = nullptr;
};
