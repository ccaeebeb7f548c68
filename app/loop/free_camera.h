// The host's side of the free camera: the camera and its scripted path owned for the run, the
// switch that turns it on and off, the controls' move applied to it, what the keys, the mouse and
// the pads ask of it each frame phase, the path's events, the test script's camera steps and the
// sky diagnostics. Main thread only.
//
// The main loop reaches all of it through the hooks of PassContext and the picture drawer's
// FreeCameraHooks; `install_free_camera` binds them.
#pragma once

#include <SDL3/SDL_gamepad.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/loop/events.h"
#include "display/drawer_hooks.h"
#include "extras/freecam_path.h"
#include "extras/freecam_playback.h"
#include "extras/freecam_view.h"

struct MainLoop;
struct PassContext;
struct TestRun;
struct FramePictures;

// The camera and the path of the run.
struct FreeCamera {
    freecam::Cam cam;
    freecam::Path path;
    freecam::PathLog path_log;
    double clock = 0;                        // the path clock of the picture being drawn
    const uint64_t* frames_shown = nullptr;  // the main loop's count of published frames
    std::function<int32_t()> online_mode{};  // Online::Mode as the switch takes it; empty: the pass's
};

// What the switch works on: the camera, the path (its notoast), the host's pause flags and the
// online mode, with the menu's toast, the scene builder's free-camera flag and the paused frame's
// rebuild (which waits for the game thread first).
struct FreeCameraSwitch {
    freecam::Cam& cam;
    const freecam::Path& path;
    bool paused = false;
    bool paused_part_way = false;  // a frame's first half has started
    int32_t online_mode = 0;       // Online::Mode
    std::function<void(const std::string& text, double seconds)> toast{};
    std::function<void(bool on)> scene_flag{};
    std::function<void()> rebuild_shown{};
};

// Turns the camera on or off (refused during an online match, with the toast); the camera's state
// after it.
bool set_free_camera(FreeCameraSwitch& host, bool want_on, bool from_pad);

// What the controls read in one frame phase: the keyboard's state, the two players' pads (null
// when absent), the mouse's and the wheel's sums and the time step in seconds.
struct FreeCameraInputs {
    std::span<const bool> keys;
    SDL_Gamepad* pads[2] = {nullptr, nullptr};
    float mouse_dx = 0, mouse_dy = 0, wheel = 0;
    float dt = 0;
};

// The move the inputs ask for. `pad_held` keeps, per pad, the previous pass's left shoulder,
// right shoulder and Y (entries 1 to 3; entry 0 is the Back + right-stick combination's).
FreeCameraMove free_camera_move(const FreeCameraInputs& in, bool (&pad_held)[2][4]);

// The move applied: yaw wrapped, pitch clamped, the position moved along right', the captured
// up and forward' by the camera's speed, the zoom's whole steps.
void apply_free_camera_move(freecam::Cam& cam, const FreeCameraMove& move);

// The facts of the frame on show that the sky log prints beside the camera's own.
struct SkyFacts {
    bool found = false;  // the shown sky picture is valid
    int32_t width = 0, height = 0;
    int32_t x = 0, y = 0;  // the screen's place in the map
    uint32_t above = 0, below = 0;
    int32_t tiles[6] = {};  // pattern RAM, of them in the ROM too, of them the same; ROM, its bank; neither
    std::string stage_report;
};

// The free camera's sky and scene diagnostics, as one text.
std::string freecam_sky_log_text(const freecam::Cam& cam, const SkyFacts& sky, const video::Scene& scene);
// The same written to the log.
void freecam_sky_log(const freecam::Cam& cam, const SkyFacts& sky, const video::Scene& scene);

// The host's pause flags as the path's events see them.
struct PathEventHost {
    bool& paused;
    bool& pause_after_frame;
    bool frame_in_flight = false;
    bool& running;
    std::function<void(bool on)> set_camera{};
};

// Fires, in file order, every event not yet done whose time has come (`frames` run so far).
void fire_path_events(freecam::Path& path, uint64_t frames, uint64_t frame_number, PathEventHost& host);

// Reads QZ3_TEST_FREECAM_PATH and QZ3_TEST_FREECAM_PATH_LOG and installs the path's playback as
// the camera's path hook; logs what it read.
void load_free_camera_path(FreeCamera& camera);

// The picture drawer's hooks: the camera's state and its follow, with the path clock of the
// picture (frames shown, less one plus the fraction between frames).
FreeCameraHooks free_camera_drawer_hooks(FreeCamera& camera);

// The pass's hooks (switch, R, the controls' move, the path's events after a frame) and the test
// script's camera steps; `shown` is the display side the camera captures from.
void install_free_camera(PassContext& pass, FreeCamera& camera, TestRun* tests);
