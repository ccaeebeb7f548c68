// The event rules, fed one synthetic SDL event at a time to handle_event over a pass whose window
// and menus live in an off-screen window: the hotkeys with and without their conditions, key
// repeats, a resize by hand against one the program made, the quit with the menu open, a lost
// device, dropped links, and F12's screenshot of the picture rectangle.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files/display_view.h"
#include "app/loop/events.h"
#include "app/loop/menu_host.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "online/online.h"
#include "tests/app/host_rig.h"
#include "tests/menu/menu_test_support.h"
#include "tests/support/files.h"

namespace {

SDL_Event press(SDL_Scancode code, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
    SDL_Event e = qz3test::key_down(code, repeat);
    e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
    e.key.mod = mod;
    return e;
}

SDL_Event of_type(SDL_EventType type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

class Events : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_TRUE(start(640, 480));
        parts.window.window = window;
        parts.window.renderer = renderer;
        parts.menu = std::move(menu);
        parts.governor.render_scale = &parts.scale;
        parts.governor.settings = display_settings_of(run.settings);
        run.folders.data_folder = dir.path().string();
        pass.open_pause_menu = [this] { ++pause_menus; };
        pass.set_free_camera = [this](bool on, bool from_pad) {
            cameras.push_back({on, from_pad});
            return on;
        };
        pass.camera_home = [this] { ++homes; };
    }
    void TearDown() override {
        parts.menu.reset();
        MenuTest::TearDown();
    }

    // A copy of the loop's state that the hotkey tables look at.
    struct Seen {
        bool paused, pause_after_frame, settings_changed, running;
        uint8_t frame_timings;
        int pause_menus, homes;
        size_t cameras;
    };
    Seen seen() const {
        return {loop.paused,
                loop.pause_after_frame,
                loop.settings_changed || run.settings.changed != 0,
                loop.running,
                run.settings.frame_timings,
                pause_menus,
                homes,
                cameras.size()};
    }

    qz3test::TempDir dir;
    apptest::HostRig rig;
    Online online{rig.game->board};
    FrontEnd run;
    MainLoop loop;
    RunParts parts;
    PassContext pass{loop, parts, *rig.game, online, run};
    int pause_menus = 0, homes = 0;
    std::vector<std::pair<bool, bool>> cameras;
};

TEST_F(Events, hotkeys_act_only_when_their_conditions_hold_and_never_on_a_repeat) {
    struct Case {
        const char* name;
        SDL_Scancode key;
        bool repeat;
        int online_mode;
        bool online_board;
        bool frame_posted;
        bool free_camera;
        // what changes
        bool paused, pause_after_frame, settings_changed;
        uint8_t frame_timings;
        int pause_menus, homes;
        size_t cameras;
    };
    const Case cases[] = {
        {"P pauses", SDL_SCANCODE_P, false, 0, false, false, false, true, false, false, 0, 0, 0, 0},
        {"P with a frame in flight waits for it", SDL_SCANCODE_P, false, 0, false, true, false, false, true, false, 0,
         0, 0, 0},
        {"P repeated does nothing", SDL_SCANCODE_P, true, 0, false, false, false, false, false, false, 0, 0, 0, 0},
        {"P in an online match does nothing", SDL_SCANCODE_P, false, 3, false, false, false, false, false, false, 0, 0,
         0, 0},
        {"P while watching does nothing", SDL_SCANCODE_P, false, 4, false, false, false, false, false, false, 0, 0, 0,
         0},
        {"P on an online match's board does nothing", SDL_SCANCODE_P, false, 0, true, false, false, false, false, false,
         0, 0, 0, 0},
        {"Esc opens the pause menu", SDL_SCANCODE_ESCAPE, false, 0, false, false, false, false, false, false, 0, 1, 0,
         0},
        {"Esc repeated does nothing", SDL_SCANCODE_ESCAPE, true, 0, false, false, false, false, false, false, 0, 0, 0,
         0},
        {"F9 turns the frame timings on", SDL_SCANCODE_F9, false, 0, false, false, false, false, false, true, 1, 0, 0,
         0},
        {"R with the free camera off does nothing", SDL_SCANCODE_R, false, 0, false, false, false, false, false, false,
         0, 0, 0, 0},
        {"R with the free camera on goes back to the game's view", SDL_SCANCODE_R, false, 0, false, false, true, false,
         false, false, 0, 0, 1, 0},
        {"F4 switches the free camera", SDL_SCANCODE_F4, false, 0, false, false, false, false, false, false, 0, 0, 0,
         1},
        {"F3 in an online match does nothing", SDL_SCANCODE_F3, false, 3, false, false, false, false, false, false, 0,
         0, 0, 0},
        {"F3 on an online match's board does nothing", SDL_SCANCODE_F3, false, 0, true, false, false, false, false,
         false, 0, 0, 0, 0},
        {"an unbound key does nothing", SDL_SCANCODE_K, false, 0, false, false, false, false, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loop = MainLoop{};
        run.settings.frame_timings = 0;
        run.settings.changed = 0;
        pause_menus = homes = 0;
        cameras.clear();
        pass.online_mode = c.online_mode;
        loop.online_board = c.online_board;
        loop.frame_posted = c.frame_posted;
        pass.free_camera_on = c.free_camera;
        handle_event(pass, press(c.key, SDL_KMOD_NONE, c.repeat));
        const Seen s = seen();
        EXPECT_EQ(s.paused, c.paused);
        EXPECT_EQ(s.pause_after_frame, c.pause_after_frame);
        EXPECT_EQ(s.settings_changed, c.settings_changed);
        EXPECT_EQ(s.frame_timings, c.frame_timings);
        EXPECT_EQ(s.pause_menus, c.pause_menus);
        EXPECT_EQ(s.homes, c.homes);
        EXPECT_EQ(s.cameras, c.cameras);
        EXPECT_TRUE(s.running);
    }
}

TEST_F(Events, p_twice_resumes_and_f4_flips_the_free_camera_each_time) {
    handle_event(pass, press(SDL_SCANCODE_P));
    handle_event(pass, press(SDL_SCANCODE_P));
    EXPECT_FALSE(loop.paused);
    EXPECT_FALSE(loop.pause_after_frame);

    handle_event(pass, press(SDL_SCANCODE_F4));
    handle_event(pass, press(SDL_SCANCODE_F4));
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0], std::make_pair(true, false));
    EXPECT_EQ(cameras[1], std::make_pair(false, false));
    EXPECT_FALSE(pass.free_camera_on);

    // Without a free camera in the run F4 changes nothing.
    pass.set_free_camera = nullptr;
    handle_event(pass, press(SDL_SCANCODE_F4));
    EXPECT_FALSE(pass.free_camera_on);
}

// F5 steps from the scale in force: the setting's, the automatic one for 0, or what the governor
// left of either; 6x goes round to 1x.
TEST_F(Events, f5_steps_the_render_scale_from_the_one_in_force) {
    struct Case {
        const char* name;
        int32_t setting;
        int in_force;
        int cut;
        int32_t after;
    };
    const Case cases[] = {
        {"the setting in force", 2, 2, 0, 3},
        {"the governor took a step away", 4, 3, 1, 4},
        {"the automatic scale", 0, 3, 0, 4},
        {"6x goes round", 6, 6, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.settings.scale = c.setting;
        parts.scale.automatic = 3;
        parts.scale.in_force = c.in_force;
        parts.governor.scale_cut = c.cut;
        testing::internal::CaptureStderr();
        handle_event(pass, press(SDL_SCANCODE_F5));
        handle_event(pass, press(SDL_SCANCODE_F5, SDL_KMOD_NONE, true));  // a repeat steps nothing
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.settings.scale, c.after);
        EXPECT_EQ(parts.scale.in_force, c.after);
        EXPECT_EQ(parts.governor.scale_cut, 0);
        EXPECT_NE(log.find("render scale " + std::to_string(c.after) + "x\n"), std::string::npos) << log;
    }
}

// A Controls page's key capture, started as its row starts it: a key it takes becomes the binding
// and ends the capture; the host's own keys, which it refuses, reach the host as usual while the
// capture goes on.
TEST_F(Events, a_key_capture_leaves_the_host_keys_to_the_host) {
    MenuHost menu_host(pass);
    parts.menu->open_root(menutest::titled("KEYBOARD", {menutest::labelled("Punch")}));
    const int punch = static_cast<int>(ControlAction::punch);
    struct Case {
        const char* name;
        SDL_Scancode key;
        bool bound, capturing, paused;
        int32_t scale;
    };
    const Case cases[] = {
        {"F5 steps the render scale", SDL_SCANCODE_F5, false, true, false, 3},
        {"P pauses", SDL_SCANCODE_P, false, true, true, 2},
        {"Q becomes the binding", SDL_SCANCODE_Q, true, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loop = MainLoop{};
        run.settings.scale = 2;
        parts.scale.in_force = 2;
        run.settings.players[0].key[punch] = SDL_SCANCODE_X;
        menu_host.host.capture_key(0, 0, punch);
        ASSERT_TRUE(parts.menu->capture_handler);
        testing::internal::CaptureStderr();
        handle_event(pass, press(c.key));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.settings.players[0].key[punch] == c.key, c.bound);
        EXPECT_EQ(static_cast<bool>(parts.menu->capture_handler), c.capturing);
        EXPECT_EQ(loop.paused, c.paused);
        EXPECT_EQ(run.settings.scale, c.scale);
        parts.menu->end_capture();
    }
}

TEST_F(Events, f_gives_way_to_a_players_key_while_alt_enter_and_f11_still_switch_full_screen) {
    struct Case {
        const char* name;
        SDL_Scancode key;
        SDL_Keymod mod;
        bool f_bound;
        bool toggles;
    };
    const Case cases[] = {
        {"F", SDL_SCANCODE_F, SDL_KMOD_NONE, false, true},
        {"F bound to a player", SDL_SCANCODE_F, SDL_KMOD_NONE, true, false},
        {"Ctrl+F", SDL_SCANCODE_F, SDL_KMOD_LCTRL, false, false},
        {"Alt+Enter with F bound", SDL_SCANCODE_RETURN, SDL_KMOD_LALT, true, true},
        {"Enter alone", SDL_SCANCODE_RETURN, SDL_KMOD_NONE, false, false},
        {"F11 with F bound", SDL_SCANCODE_F11, SDL_KMOD_NONE, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.settings.players[1].key2[3] = c.f_bound ? SDL_SCANCODE_F : 0;
        const bool before = is_fullscreen(parts.window);
        handle_event(pass, press(c.key, c.mod));
        SDL_SyncWindow(window);
        EXPECT_EQ(is_fullscreen(parts.window), c.toggles ? !before : before);
        // A repeat of the same key never switches.
        const bool now = is_fullscreen(parts.window);
        handle_event(pass, press(c.key, c.mod, true));
        SDL_SyncWindow(window);
        EXPECT_EQ(is_fullscreen(parts.window), now);
    }
}

TEST_F(Events, the_quit_and_a_lost_device_end_the_loop_even_with_the_menu_open) {
    parts.menu->open_root(menutest::titled("PAUSED", {menutest::labelled("Resume")}));
    ASSERT_TRUE(parts.menu->open);
    handle_event(pass, of_type(SDL_EVENT_QUIT));
    EXPECT_FALSE(loop.running);

    loop.running = true;
    testing::internal::CaptureStderr();
    handle_event(pass, of_type(SDL_EVENT_RENDER_DEVICE_LOST));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loop.running);
    EXPECT_NE(log.find("the graphics device was lost: closing\n"), std::string::npos) << log;

    // With the menu open Esc is the menu's, not the pause menu's hotkey.
    handle_event(pass, press(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(pause_menus, 0);
}

// Start answers a Zavid 2 ready check before the menu sees the event: player 1's Start keys
// (never a repeat) and a pad's Start or player 1's Start pad buttons, with the log line.
TEST_F(Events, start_answers_a_ready_check_from_the_keyboard_or_a_pad) {
    const int start = static_cast<int>(ControlAction::start);
    PlayerControls& p1 = run.settings.players[0];
    p1.key2[start] = SDL_SCANCODE_KP_ENTER;
    p1.pad2[start] = SDL_GAMEPAD_BUTTON_SOUTH;
    ASSERT_NE(p1.key[start], 0);
    const auto key_of = [](int code) { return static_cast<SDL_Scancode>(code); };
    const struct {
        const char* name;
        SDL_Event event;
        bool check_runs;
        const char* how;  // "" when it is no answer
    } cases[] = {
        {"the first Start key", press(key_of(p1.key[start])), true, "keyboard"},
        {"the second Start key", press(SDL_SCANCODE_KP_ENTER), true, "keyboard"},
        {"a repeat of the Start key", press(key_of(p1.key[start]), SDL_KMOD_NONE, true), true, ""},
        {"another key", press(SDL_SCANCODE_F7), true, ""},
        {"the pad's Start", qz3test::pad_button(SDL_GAMEPAD_BUTTON_START), true, "pad"},
        {"player 1's second Start pad button", qz3test::pad_button(SDL_GAMEPAD_BUTTON_SOUTH), true, "pad"},
        {"another pad button", qz3test::pad_button(SDL_GAMEPAD_BUTTON_WEST), true, ""},
        {"the Start key without a ready check", press(key_of(p1.key[start])), false, ""},
    };
    online.lobby_url = "http://127.0.0.1:9";
    online.now_ms = 50000;
    online.room2 = std::make_unique<Online::Room2>();
    online.room2->mid = "1a2b";
    // The menu is open: the ready check still hears Start first.
    parts.menu->open_root(menutest::titled("PAUSED", {menutest::labelled("Resume")}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Online::Room2& room = *online.room2;
        room.ready_check_you = c.check_runs;
        room.start_sent = false;
        room.ready_deadline = online.now_ms + 9000;
        room.intents.clear();
        testing::internal::CaptureStderr();
        handle_event(pass, c.event);
        const std::string log = testing::internal::GetCapturedStderr();
        const bool answered = *c.how != 0;
        EXPECT_EQ(room.start_sent, answered);
        EXPECT_EQ(!room.intents.empty() && room.intents.back().op == "ready" && room.intents.back().start_press,
                  answered);
        const std::string line = std::string("online: Zavid 2: Start pressed (") + c.how + "): ready\n";
        EXPECT_EQ(log.find(line) != std::string::npos, answered) << log;
    }
}

TEST_F(Events, a_dropped_link_becomes_the_pending_link_and_other_files_do_not) {
    std::string long_link = "ru3zudizo://join/ABCDEF/" + std::string(80, 'x');
    std::string other = "/home/someone/qz3.zip";
    SDL_Event e = of_type(SDL_EVENT_DROP_FILE);
    e.drop.data = other.c_str();
    handle_event(pass, e);
    EXPECT_EQ(run.pending_link, "");
    e.drop.data = long_link.c_str();
    handle_event(pass, e);
    EXPECT_EQ(run.pending_link, long_link.substr(0, 64));
    e.drop.data = nullptr;
    handle_event(pass, e);
    EXPECT_EQ(run.pending_link, long_link.substr(0, 64));
}

TEST_F(Events, a_resize_by_hand_frees_the_window_scale_and_one_the_program_made_does_not) {
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(window, &points_w, &points_h);
    SDL_GetWindowSizeInPixels(window, &pixels_w, &pixels_h);
    run.settings.window_scale = 2;
    parts.window.asked_points[0] = points_w;
    parts.window.asked_points[1] = points_h;
    parts.window.last_pixels[0] = pixels_w;
    parts.window.last_pixels[1] = pixels_h;

    SDL_Event e = of_type(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED);
    e.window.windowID = SDL_GetWindowID(window);
    // The pixel size the program set: nothing changes.
    e.window.data1 = pixels_w;
    e.window.data2 = pixels_h;
    handle_event(pass, e);
    EXPECT_EQ(run.settings.window_scale, 2);
    EXPECT_FALSE(loop.settings_changed || run.settings.changed);

    // The window's points are still the ones the program asked for: not the user's doing.
    e.window.data1 = pixels_w * 2;
    e.window.data2 = pixels_h * 2;
    handle_event(pass, e);
    EXPECT_EQ(run.settings.window_scale, 2);
    EXPECT_FALSE(loop.settings_changed || run.settings.changed);

    // The user dragged the window to another size.
    parts.window.scale_pending = false;
    parts.window.asked_points[0] = points_w + 100;
    testing::internal::CaptureStderr();
    handle_event(pass, e);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.settings.window_scale, 0);
    EXPECT_TRUE(loop.settings_changed || run.settings.changed);
    const std::string line = "window size: resized to " + std::to_string(pixels_w * 2) + " x " +
                             std::to_string(pixels_h * 2) + " pixels: Free\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST_F(Events, f12_writes_the_picture_rectangle_as_png_into_the_screenshots_folder) {
    run.settings.picture_shape = 1;  // 4:3 inside a 640 x 480 window
    parts.window.shape = 1;
    SDL_FRect picture{}, four_three{};
    picture_rects(parts.window, picture, four_three);
    testing::internal::CaptureStderr();
    handle_event(pass, press(SDL_SCANCODE_F12));
    handle_event(pass, press(SDL_SCANCODE_F12, SDL_KMOD_NONE, true));  // a repeat takes no second picture
    const std::string log = testing::internal::GetCapturedStderr();
    const std::filesystem::path shot = dir.path() / "Screenshots" / "qz3_0001.png";
    ASSERT_TRUE(std::filesystem::exists(shot)) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Screenshots" / "qz3_0002.png"));
    EXPECT_NE(log.find("screenshot " + shot.string() + "\n"), std::string::npos) << log;

    // The header's width and height (big-endian, after the signature and the IHDR's length and tag).
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(qz3test::read_file(shot, bytes, error)) << error;
    ASSERT_GE(bytes.size(), 24u);
    auto be32 = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), static_cast<uint32_t>(std::lround(picture.w)));
    EXPECT_EQ(be32(20), static_cast<uint32_t>(std::lround(picture.h)));
}

TEST_F(Events, the_free_cameras_mouse_turns_and_wheel_zooms_only_while_it_is_on_and_the_menu_closed) {
    std::vector<FreeCameraMove> moves;
    pass.move_free_camera = [&moves](const FreeCameraMove& move) { moves.push_back(move); };
    auto frame_phase = [&](float dx, float dy, float wheel_steps, uint64_t now) {
        loop.mouse_dx = dx;
        loop.mouse_dy = dy;
        loop.wheel = wheel_steps;
        free_camera_controls(pass, now);
    };

    frame_phase(100, 0, 0, 1'000'000'000);  // off: nothing
    EXPECT_TRUE(moves.empty());

    pass.free_camera_on = true;
    frame_phase(100, -50, 2.4f, 1'050'000'000);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(moves[0].yaw, 12 * 0.017453292f, 1e-6);   // 0.12 degrees a pixel
    EXPECT_NEAR(moves[0].pitch, 6 * 0.017453292f, 1e-6);  // the mouse's y turns the other way
    EXPECT_EQ(moves[0].zoom, 2);
    EXPECT_EQ(moves[0].right, 0);  // no key held

    // The mouse's motion counts only in relative mode; the wheel always while the camera is on.
    SDL_Event motion = qz3test::mouse_motion(10, 10);
    motion.motion.xrel = 5;
    motion.motion.yrel = 7;
    loop.relative_mouse = false;
    loop.mouse_dx = loop.mouse_dy = 0;
    handle_event(pass, motion);
    EXPECT_EQ(loop.mouse_dx, 0);
    loop.relative_mouse = true;
    handle_event(pass, motion);
    handle_event(pass, qz3test::wheel(-1));
    EXPECT_EQ(loop.mouse_dx, 5);
    EXPECT_EQ(loop.mouse_dy, 7);

    // With the menu open the camera is left alone.
    parts.menu->open_root(menutest::titled("PAUSED", {menutest::labelled("Resume")}));
    frame_phase(100, 0, 1, 1'100'000'000);
    EXPECT_EQ(moves.size(), 1u);
    EXPECT_FALSE(loop.relative_mouse) << "the menu takes the mouse back";
}

TEST(FreeCameraCurves, sticks_and_triggers_have_a_dead_zone_and_a_square_curve) {
    struct Case {
        float ax, ay, x, y;
    };
    const Case cases[] = {
        {0.1f, 0.1f, 0, 0},       // inside the dead zone (r = 0.141)
        {1, 0, 1, 0},             // full tilt
        {0, -0.575f, 0, -0.25f},  // half-way out of the dead zone: a quarter
    };
    for (const Case& c : cases) {
        float x = 9, y = 9;
        stick_curve(c.ax, c.ay, x, y);
        EXPECT_NEAR(x, c.x, 1e-5) << c.ax << "," << c.ay;
        EXPECT_NEAR(y, c.y, 1e-5) << c.ax << "," << c.ay;
    }
    EXPECT_EQ(trigger_curve(0.149f), 0);
    EXPECT_NEAR(trigger_curve(0.575f), 0.25f, 1e-6);
    EXPECT_NEAR(trigger_curve(1.0f), 1.0f, 1e-6);
}

}  // namespace
