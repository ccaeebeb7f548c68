// The host's free camera: the switch with its refusal, hints and the paused frame's rebuild; the
// controls from injected key states and SDL virtual pads (speed factors, dead zones, zoom not while
// Back, presses counted once); the move applied; the sky log's text; the path's events; and the
// Back + right-stick switch once per press through the frame phase.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/loop/events.h"
#include "app/loop/free_camera.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "menu/game_menu.h"
#include "online/online.h"
#include "tests/app/host_rig.h"
#include "tests/display/virtual_pads.h"

namespace {

constexpr float deg = freecam::degree;

struct Switched {
    bool on;
    std::string log;
    std::vector<std::string> toasts;
    std::vector<bool> flags;
    int rebuilds;
};

Switched switch_camera(freecam::Cam& cam, const freecam::Path& path, bool want, bool from_pad, int mode, bool paused,
                       bool part_way) {
    Switched out{false, {}, {}, {}, 0};
    FreeCameraSwitch host{cam, path};
    host.paused = paused;
    host.paused_part_way = part_way;
    host.online_mode = mode;
    host.toast = [&out](const std::string& text, double seconds) {
        out.toasts.push_back(text + " for " + std::to_string(int(seconds)));
    };
    host.scene_flag = [&out](bool on) { out.flags.push_back(on); };
    host.rebuild_shown = [&out] { ++out.rebuilds; };
    testing::internal::CaptureStderr();
    out.on = set_free_camera(host, want, from_pad);
    out.log = testing::internal::GetCapturedStderr();
    return out;
}

TEST(FreeCameraSwitch, turns_on_with_a_hint_and_off_quietly_refusing_an_online_match) {
    const std::string keys_hint = "Free camera: WASD + mouse, or the sticks. F4 to leave for 4";
    const std::string pad_hint = "Free camera: sticks, LT/RT down/up. Back + R3 to leave for 4";
    const std::string on = "the free camera: on\n";
    struct Case {
        const char* name;
        bool was_on, want, from_pad, notoast;
        int mode;
        bool paused, part_way;
        bool on;
        std::string log;
        std::vector<std::string> toasts;
        std::vector<bool> flags;
        int rebuilds;
    };
    const Case cases[] = {
        {"on from the keys", false, true, false, false, 0, false, false, true, on, {keys_hint}, {true}, 0},
        {"on from a pad",
         false,
         true,
         true,
         false,
         1,
         false,
         false,
         true,
         "the free camera: on (a pad)\n",
         {pad_hint},
         {true},
         0},
        {"on without a hint", false, true, false, true, 0, false, false, true, on, {}, {true}, 0},
        {"refused in an online match",
         false,
         true,
         false,
         false,
         3,
         false,
         false,
         false,
         "",
         {"Free camera: not while playing online for 4"},
         {},
         0},
        {"off", true, false, false, false, 3, true, false, false, "the free camera: off\n", {}, {false}, 0},
        {"already on", true, true, false, false, 0, false, false, true, "", {}, {}, 0},
        {"already off", false, false, false, false, 0, false, false, false, "", {}, {}, 0},
        {"paused between frames: rebuilt",
         false,
         true,
         false,
         true,
         0,
         true,
         false,
         true,
         on + "the free camera: the paused frame built again, nothing culled\n",
         {},
         {true},
         1},
        {"paused part way into a frame",
         false,
         true,
         false,
         true,
         0,
         true,
         true,
         true,
         on + "the free camera: paused part way into a frame: the frame on show as culled for the game's camera\n",
         {},
         {true},
         0},
        {"paused while watching",
         false,
         true,
         false,
         true,
         4,
         true,
         false,
         true,
         on + "the free camera: paused part way into a frame: the frame on show as culled for the game's camera\n",
         {},
         {true},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freecam::Cam cam;
        cam.on = cam.captured = c.was_on;
        freecam::Path path;
        path.notoast = c.notoast;
        const Switched s = switch_camera(cam, path, c.want, c.from_pad, c.mode, c.paused, c.part_way);
        EXPECT_EQ(s.on, c.on);
        EXPECT_EQ(cam.on, c.on);
        EXPECT_EQ(s.log, c.log);
        EXPECT_EQ(s.toasts, c.toasts);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.rebuilds, c.rebuilds);
        // Switching, either way, lets the next picture capture the game's view afresh.
        if (c.was_on != c.on) {
            EXPECT_FALSE(cam.captured);
        }
    }
}

// A keyboard state with the keys given held.
std::array<bool, SDL_SCANCODE_COUNT> holding(std::initializer_list<SDL_Scancode> keys) {
    std::array<bool, SDL_SCANCODE_COUNT> state{};
    for (SDL_Scancode k : keys) state[size_t(k)] = true;
    return state;
}

TEST(FreeCameraControls, keys_move_and_turn_with_shift_and_alt_as_speed_factors) {
    struct Case {
        const char* name;
        std::initializer_list<SDL_Scancode> keys;
        float right, forward, up;  // per second at the camera's speed
        float yaw, pitch;          // degrees a second
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0, 0, 0},
        {"W and D", {SDL_SCANCODE_W, SDL_SCANCODE_D}, 1, 1, 0, 0, 0},
        {"S, A and Space", {SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_SPACE}, -1, -1, 1, 0, 0},
        {"E with Q cancel", {SDL_SCANCODE_E, SDL_SCANCODE_Q}, 0, 0, 0, 0, 0},
        {"right Ctrl goes down", {SDL_SCANCODE_RCTRL}, 0, 0, -1, 0, 0},
        {"Shift: four times", {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT}, 0, 4, 0, 0, 0},
        {"Alt: a quarter", {SDL_SCANCODE_W, SDL_SCANCODE_RALT}, 0, 0.25f, 0, 0, 0},
        {"Shift and Alt: 1", {SDL_SCANCODE_W, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LALT}, 0, 1, 0, 0, 0},
        {"the arrows turn", {SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP}, 0, 0, 0, 120, 120},
        {"the arrows cancel", {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN}, 0, 0, 0, 0, -120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = holding(c.keys);
        FreeCameraInputs in;
        in.keys = state;
        in.dt = 0.05f;
        bool held[2][4] = {};
        const FreeCameraMove m = free_camera_move(in, held);
        EXPECT_NEAR(m.right, c.right * 0.05f, 1e-6f);
        EXPECT_NEAR(m.forward, c.forward * 0.05f, 1e-6f);
        EXPECT_NEAR(m.up, c.up * 0.05f, 1e-6f);
        EXPECT_NEAR(m.yaw, c.yaw * 0.05f * deg, 1e-6f);
        EXPECT_NEAR(m.pitch, c.pitch * 0.05f * deg, 1e-6f);
    }

    // The wheel zooms by whole steps, halves away from zero; the mouse turns 0.12 degrees a pixel.
    struct Wheel {
        float sum;
        int steps;
    };
    for (const Wheel w : {Wheel{0.4f, 0}, Wheel{1.6f, 2}, Wheel{-2.5f, -3}, Wheel{0.5f, 1}}) {
        FreeCameraInputs in;
        in.wheel = w.sum;
        in.mouse_dx = 10;
        in.mouse_dy = 5;
        bool held[2][4] = {};
        const FreeCameraMove m = free_camera_move(in, held);
        EXPECT_EQ(m.zoom, w.steps) << w.sum;
        EXPECT_NEAR(m.yaw, 1.2f * deg, 1e-6f);
        EXPECT_NEAR(m.pitch, -0.6f * deg, 1e-6f);
    }
}

class FreeCameraPads : public SdlPads {
protected:
    void SetUp() override {
        SdlPads::SetUp();
        for (int p = 0; p < 2; ++p) {
            sticks[p] = VirtualStick::attach(p == 0 ? "Camera Pad One" : "Camera Pad Two", 21, 0, 6,
                                             SDL_JOYSTICK_TYPE_GAMEPAD, 0x0c33, Uint16(0x0e40 + p));
            pads[p] = SDL_OpenGamepad(sticks[p].id);
            ASSERT_NE(pads[p], nullptr) << SDL_GetError();
            sticks[p].release_all();
        }
        update_sticks();
    }
    void TearDown() override {
        for (SDL_Gamepad* g : pads)
            if (g) SDL_CloseGamepad(g);
        SdlPads::TearDown();
    }
    FreeCameraMove move(float dt = 0.1f) {
        FreeCameraInputs in;
        in.pads[0] = pads[0];
        in.pads[1] = pads[1];
        in.dt = dt;
        return free_camera_move(in, held);
    }

    VirtualStick sticks[2];
    SDL_Gamepad* pads[2] = {};
    bool held[2][4] = {};
};

TEST_F(FreeCameraPads, sticks_have_a_dead_zone_and_a_square_curve_and_the_left_click_boosts) {
    struct Case {
        const char* name;
        Sint16 lx, ly, rx, ry;
        bool click;
        float right, forward;  // per second, speed included
        float yaw, pitch;      // degrees a second
    };
    const Case cases[] = {
        {"inside the dead zone", 3200, 3200, -3200, 3200, false, 0, 0, 0, 0},
        {"half way out of it: a quarter", 18841, 0, 0, -18841, false, 0.25f, 0, 0, 30},
        {"full tilt forward and turning", 0, -32767, 32767, 0, false, 0, 1, 120, 0},
        {"the left click: four times", 0, -32767, 0, 0, true, 0, 4, 0, 0},
        {"a corner counts 1 on both axes", 32767, -32767, 0, 0, false, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sticks[0].release_all();
        sticks[0].axis(0, c.lx);
        sticks[0].axis(1, c.ly);
        sticks[0].axis(2, c.rx);
        sticks[0].axis(3, c.ry);
        sticks[0].button(SDL_GAMEPAD_BUTTON_LEFT_STICK, c.click);
        update_sticks();
        const FreeCameraMove m = move(0.1f);
        EXPECT_NEAR(m.right, c.right * 0.1f, 2e-4f);
        EXPECT_NEAR(m.forward, c.forward * 0.1f, 2e-4f);
        EXPECT_NEAR(m.yaw, c.yaw * 0.1f * deg, 1e-5f);
        EXPECT_NEAR(m.pitch, c.pitch * 0.1f * deg, 1e-5f);
    }

    // The triggers move down and up, each with its own dead zone; the second pad adds to the first.
    sticks[0].release_all();
    update_sticks();
    set_trigger(sticks[0], pads[0], SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    set_trigger(sticks[1], pads[1], SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 4000);
    EXPECT_NEAR(move(0.1f).up, 0.1f, 1e-5f);
    set_trigger(sticks[1], pads[1], SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 18841);
    EXPECT_NEAR(move(0.1f).up, 0.075f, 2e-4f);
}

TEST_F(FreeCameraPads, shoulders_zoom_and_y_goes_home_once_a_press_never_with_back_held) {
    struct Pass {
        std::vector<int> buttons;  // of pad 1
        int zoom;
        bool home;
    };
    const Pass passes[] = {
        {{SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}, 1, false},
        {{SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}, 0, false},  // still held
        {{}, 0, false},
        {{SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}, 0, false},  // both: -1 + 1
        {{}, 0, false},
        {{SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}, 0, false},  // never while Back
        {{SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}, 0, false},                           // that press is spent
        {{}, 0, false},
        {{SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_NORTH}, -1, true},
        {{SDL_GAMEPAD_BUTTON_NORTH}, 0, false},
    };
    int n = 0;
    for (const Pass& p : passes) {
        SCOPED_TRACE(n++);
        sticks[0].release_all();
        for (int b : p.buttons) sticks[0].button(b, true);
        update_sticks();
        const FreeCameraMove m = move();
        EXPECT_EQ(m.zoom, p.zoom);
        EXPECT_EQ(m.home, p.home);
    }
}

TEST(FreeCameraMoveApplied, moves_along_the_captured_up_wraps_yaw_and_stops_pitch_at_89_degrees) {
    freecam::Cam cam;
    cam.pitch = 80 * deg;
    cam.yaw = 170 * deg;
    FreeCameraMove m;
    m.up = 0.5f;
    m.yaw = 20 * deg;
    m.pitch = 30 * deg;
    m.zoom = 1;
    apply_free_camera_move(cam, m);
    EXPECT_NEAR(cam.yaw, -170 * deg, 1e-5f);
    EXPECT_EQ(cam.pitch, freecam::pitch_limit);
    // Straight up by half the speed, not along the tilted view's up; then the zoom.
    EXPECT_NEAR(cam.position.x, 0, 1e-3f);
    EXPECT_NEAR(cam.position.y, 1250, 1e-3f);
    EXPECT_NEAR(cam.position.z, 0, 1e-3f);
    EXPECT_EQ(cam.distance, 3125);

    FreeCameraMove forward;
    forward.forward = 0.1f;
    forward.pitch = -200 * deg;
    apply_free_camera_move(cam, forward);
    EXPECT_EQ(cam.pitch, -freecam::pitch_limit);
    freecam::Vec3 f, r, u;
    cam.basis(f, r, u);
    // Forward follows the view, pitch included: almost straight down.
    EXPECT_NEAR(cam.position.y, 1250 - 312.5f * std::sin(freecam::pitch_limit), 1e-2f);
}

TEST(FreeCameraSkyLog, writes_the_sky_the_scene_and_each_viewport) {
    freecam::Cam cam;
    cam.up = {0, 0.966f, 0.259f};
    cam.pitch = -15 * deg;
    cam.sky_turn[0] = 90 * deg;
    cam.sky_turn[1] = -5 * deg;
    cam.view_scale[0] = 248;
    SkyFacts sky;
    sky.found = true;
    sky.width = 2048;
    sky.height = 512;
    sky.x = 300;
    sky.y = 64;
    sky.above = 0xFF102030;
    sky.below = 0x00ABCDEF;
    sky.tiles[0] = 100, sky.tiles[1] = 40, sky.tiles[2] = 38, sky.tiles[3] = 12, sky.tiles[4] = 5, sky.tiles[5] = 2;
    sky.stage_report = "the stage maps: one\n";

    video::Scene scene;
    video::Viewport back;
    back.priority = 2;
    scene.viewports.push_back(back);
    video::Viewport main;
    main.full_screen = true;
    main.camera_matrix = 4;
    for (int i = 0; i < 10; ++i) {
        video::Instance instance;
        instance.matrix.m[3][0] = float(i * 10 - 40);
        instance.matrix.m[3][1] = float(i);
        instance.matrix.m[3][2] = -float(100 * (i + 1));
        main.instances.push_back(instance);
    }
    scene.viewports.push_back(main);

    const std::string head =
        "(test) the free camera's sky: the map found, 2048 x 512 pixels, the screen at 300, 64; a turn 3968 pixels "
        "(1.938 of the map), the view's 248.0 x 384.0 pixels a radian; above ff102030 below 00abcdef; turned 90.0, "
        "-5.0 degrees\n"
        "the stage maps: one\n"
        "(test) the free camera's sky's tiles: 100 from the pattern RAM (40 of them in the ROM's picture too, 38 the "
        "same pixels), 12 from the ROM (the CROM's bank 5), 2 neither\n";
    EXPECT_EQ(freecam_sky_log_text(cam, sky, scene),
              head +
                  "(test) the free camera: up (0.000 0.966 0.259), pitch -15.0, 2 viewports, 10 models (distance: 10% "
                  "202, median 600, 90% 1001; x -40 to 50, y 0 to 9, z -1000 to -100)\n"
                  "(test)   viewport 0: full 0, root matrix -1, 0 models, priority 2\n"
                  "(test)   viewport 1: full 1, root matrix 4, 10 models, priority 0\n");

    scene.viewports[1].camera_matrix = -1;
    SkyFacts none;
    EXPECT_EQ(freecam_sky_log_text(freecam::Cam{}, none, scene),
              "(test) the free camera's sky: the map not found, 0 x 0 pixels, the screen at 0, 0; a turn 3968 pixels "
              "(0.000 of the map), the view's 496.0 x 384.0 pixels a radian; above 00000000 below 00000000; turned "
              "0.0, 0.0 degrees\n"
              "(test) the free camera's sky's tiles: 0 from the pattern RAM (0 of them in the ROM's picture too, 0 the "
              "same pixels), 0 from the ROM (the CROM's bank 0), 0 neither\n"
              "(test) the free camera: no game camera in this scene\n");
}

TEST(FreeCameraPathEvents, fire_once_in_file_order_when_their_time_has_come) {
    freecam::Path path;
    path.loaded = true;
    for (auto [time, word] : std::initializer_list<std::pair<double, const char*>>{{10, "on"},
                                                                                   {10, "pause"},
                                                                                   {20, "unpause"},
                                                                                   {25, "pause"},
                                                                                   {26, "pause"},
                                                                                   {30, "unpause"},
                                                                                   {30, "dance"},
                                                                                   {40, "off"},
                                                                                   {600, "quit"}})
        path.events.push_back({time, word, false});
    bool paused = false, pending = false, running = true;
    std::vector<bool> camera;
    PathEventHost host{paused, pending, false, running, [&camera](bool on) { camera.push_back(on); }};

    struct Step {
        uint64_t frames;
        bool frame_in_flight;
        bool paused, pending, running;
        std::vector<bool> camera;
        std::string log;
    };
    const Step steps[] = {
        {9, false, false, false, true, {}, ""},
        {10,
         false,
         true,
         false,
         true,
         {true},
         "(test) the free camera's path: on at 10 (frame 110)\n(test) the free camera's path: pause at 10 (frame "
         "110)\n"},
        {10, false, true, false, true, {true}, ""},
        {25,
         true,
         false,
         true,
         true,
         {true},
         "(test) the free camera's path: unpause at 25 (frame 125)\n"
         "(test) the free camera's path: pause at 25 (frame 125)\n"},
        // A pause already pending: the second pause leaves it; unpause then cancels it.
        {30,
         true,
         false,
         false,
         true,
         {true},
         "(test) the free camera's path: pause at 30 (frame 130)\n"
         "(test) the free camera's path: unpause at 30 (frame 130)\n"
         "(test) the free camera's path: dance at 30 (frame 130)\n"},
        {599, false, false, false, true, {true, false}, "(test) the free camera's path: off at 599 (frame 699)\n"},
        {600, false, false, false, false, {true, false}, "(test) the free camera's path: quit at 600 (frame 700)\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frames);
        host.frame_in_flight = s.frame_in_flight;
        testing::internal::CaptureStderr();
        fire_path_events(path, s.frames, s.frames + 100, host);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.log);
        EXPECT_EQ(paused, s.paused);
        EXPECT_EQ(pending, s.pending);
        EXPECT_EQ(running, s.running);
        EXPECT_EQ(camera, s.camera);
    }

    // A path that did not read fires nothing.
    freecam::Path unread;
    unread.events.push_back({0, "quit", false});
    running = true;
    fire_path_events(unread, 100, 100, host);
    EXPECT_TRUE(running);
    EXPECT_FALSE(unread.events[0].done);
}

// The frame phase over a headless host: Back + right stick switches once per press, never with a
// menu open, and an online match switches the camera off at the next pass.
class FreeCameraPass : public FreeCameraPads {
protected:
    apptest::HostRig rig;
    Online online{rig.game->board};
    FrontEnd run;
    MainLoop loop;
    RunParts parts;
    PassContext pass{loop, parts, *rig.game, online, run};
};

TEST_F(FreeCameraPass, back_and_the_right_stick_switch_once_a_press_and_a_match_switches_off) {
    install_free_camera(pass, parts.free_camera, nullptr);
    parts.pads.pads[0] = pads[0];
    auto press = [&](bool down, uint64_t now) {
        sticks[0].release_all();
        sticks[0].button(SDL_GAMEPAD_BUTTON_BACK, down);
        sticks[0].button(SDL_GAMEPAD_BUTTON_RIGHT_STICK, down);
        update_sticks();
        free_camera_controls(pass, now);
        return parts.free_camera.cam.on;
    };
    testing::internal::CaptureStderr();
    EXPECT_TRUE(press(true, 1'000'000));
    EXPECT_TRUE(press(true, 2'000'000));  // held: no second switch
    EXPECT_TRUE(press(false, 3'000'000));
    EXPECT_FALSE(press(true, 4'000'000));
    EXPECT_FALSE(press(false, 5'000'000));
    EXPECT_TRUE(press(true, 6'000'000));
    EXPECT_TRUE(pass.free_camera_on);
    EXPECT_TRUE(rig.game->scene_builder.wide);
    EXPECT_TRUE(rig.game->scene_builder.sky_switch);

    // A match started: off at the next pass, and the pad cannot turn it on again.
    pass.online_mode = 3;
    EXPECT_FALSE(press(false, 7'000'000));
    EXPECT_FALSE(press(true, 8'000'000));
    EXPECT_FALSE(pass.free_camera_on);
    EXPECT_FALSE(rig.game->scene_builder.wide);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "the free camera: on (a pad)\nthe free camera: off\nthe free camera: on (a pad)\n"
              "the free camera: off\n");
    parts.pads.pads[0] = nullptr;
}

// A shoulder or Y pressed while the menu is open and held as it closes is no new press: the
// frame phase follows the pads' buttons under the menu too.
TEST_F(FreeCameraPass, buttons_held_as_the_menu_closes_do_not_act) {
    install_free_camera(pass, parts.free_camera, nullptr);
    parts.pads.pads[0] = pads[0];
    parts.menu = std::make_unique<game_menu>();
    freecam::Cam& cam = parts.free_camera.cam;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(pass.set_free_camera(true, false));
    pass.free_camera_on = true;
    uint64_t now = 1'000'000;
    auto frame_phase = [&](bool menu_open, bool held) {
        parts.menu->open = menu_open;
        sticks[0].release_all();
        for (SDL_GamepadButton b :
             {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, SDL_GAMEPAD_BUTTON_NORTH})
            sticks[0].button(b, held);
        update_sticks();
        cam.captured = true;
        free_camera_controls(pass, now += 1'000'000);
    };
    const float distance = cam.distance;
    frame_phase(false, false);
    frame_phase(true, true);  // pressed in the menu
    frame_phase(true, true);
    frame_phase(false, true);  // the menu closed, the buttons still held
    EXPECT_EQ(cam.distance, distance) << "no zoom";
    EXPECT_TRUE(cam.captured) << "no return to the game's view";

    // Released and pressed again with the menu closed: both shoulders and Y act once.
    frame_phase(false, false);
    frame_phase(false, true);
    EXPECT_EQ(cam.distance, distance) << "one step in and one out";
    EXPECT_FALSE(cam.captured);
    frame_phase(false, false);
    sticks[0].button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
    update_sticks();
    free_camera_controls(pass, now += 1'000'000);
    EXPECT_NE(cam.distance, distance) << "a new press of one shoulder zooms";
    testing::internal::GetCapturedStderr();
    parts.pads.pads[0] = nullptr;
}

}  // namespace
