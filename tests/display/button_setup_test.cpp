#include "display/button_setup.h"

#include <functional>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "localisation/tr.h"
#include "tests/display/virtual_pads.h"

namespace {

constexpr int action(ControlAction a) { return static_cast<int>(a); }

// The generated layout of a 12-button stick with a hat and a resting stick, as SDL holds it.
const std::string layout_fields =
    "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,"
    "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,";

class ButtonSetupTest : public SdlPads {
protected:
    void SetUp() override {
        SdlPads::SetUp();
        attach_stick();
    }
    void TearDown() override {
        registry.close_pads();
        SdlPads::TearDown();
    }

    void attach_stick(Uint16 product = 0x0400) {
        StderrCapture quiet;
        stick = VirtualStick::attach("Arcade, Stick", 12, 1, 2, SDL_JOYSTICK_TYPE_UNKNOWN, 0x0a11, product);
        registry.assign_players(players);
    }

    // One main-loop pass: the stick's state to SDL, then the set-up's poll.
    void pass() {
        update_sticks();
        setup.poll();
        now += 16;
    }
    // An answer: pressed for one pass, then let go for one.
    void answer(const std::function<void()>& press) {
        press();
        pass();
        stick.release_all();
        pass();
    }
    std::function<void()> button(int i) {
        return [this, i] { stick.button(i, true); };
    }
    std::function<void()> hat(Uint8 v) {
        return [this, v] { stick.hat(0, v); };
    }
    std::function<void()> axis(int k, Sint16 v) {
        return [this, k, v] { stick.axis(k, v); };
    }
    void skip() { menu.send(qz3test::key_down(SDL_SCANCODE_DELETE)); }

    // Starts for player 1 and lets go of everything.
    void start(int p = 0) {
        setup.start(p);
        ASSERT_EQ(setup.player, p);
        pass();
    }
    // Up, Down, Left, Right on the hat, the four buttons given, Start on b9 and Menu on b8.
    void full_run(int guard, int punch, int kick, int escape) {
        answer(hat(SDL_HAT_UP));
        answer(hat(SDL_HAT_DOWN));
        answer(hat(SDL_HAT_LEFT));
        answer(hat(SDL_HAT_RIGHT));
        answer(button(guard));
        answer(button(punch));
        answer(button(kick));
        answer(button(escape));
        answer(button(9));
        answer(button(8));
    }

    std::string prefix() const { return stick.guid() + ",Arcade  Stick,"; }

    VirtualStick stick;
    RecordingMenu menu;
    PadRegistry registry;
    PlayerControls players[2] = {default_controls(0), default_controls(1)};
    std::vector<std::string> mappings;
    uint8_t changed = 0;
    uint64_t now = 1000;
    ButtonSetup setup{menu, registry, ControlSettings{players, &mappings, &changed}, [this] { return now; }};
};

}  // namespace

TEST_F(ButtonSetupTest, a_full_run_builds_the_mapping_sdl_takes_and_rebinds_the_player) {
    ASSERT_NE(registry.pads[0], nullptr);
    ASSERT_TRUE(registry.stick_layout_guids.count(stick.guid()));
    players[0].pad[action(ControlAction::kick)] = SDL_GAMEPAD_BUTTON_LEFT_SHOULDER;
    players[0].pad2[action(ControlAction::coin)] = SDL_GAMEPAD_BUTTON_WEST;
    StderrCapture log;
    start();
    ASSERT_EQ(menu.prompts.size(), 1u);
    EXPECT_EQ(menu.prompts[0], "Press Up on the pad (player 1, 1 of 10). Delete skips it, Esc stops.");
    full_run(4, 0, 1, 2);
    EXPECT_EQ(setup.player, -1);
    EXPECT_EQ(setup.joystick, nullptr);
    EXPECT_FALSE(menu.capturing());
    ASSERT_EQ(menu.prompts.size(), 10u);
    EXPECT_EQ(menu.prompts[9],
              "Press Menu (View or Select; Start again if it has none) on the pad (player 1, 10 of 10). Delete skips "
              "it, Esc stops.");

    // The answers, then the old layout's items whose fields and inputs are free (its
    // leftshoulder on b4 went to Guard), then the spare buttons.
    const std::string mapping = prefix() +
                                "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,x:b4,a:b0,b:b1,y:b2,start:b9,back:b8,"
                                "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftx:a0,lefty:a1,leftshoulder:b3,"
                                "misc1:b10,paddle1:b11,";
    EXPECT_EQ(mappings, std::vector<std::string>{mapping});
    const std::string text = log.text();
    EXPECT_NE(text.find("set up buttons: player 1, Arcade, Stick (" + stick.guid() +
                        "): 12 buttons, 1 hats, 2 axes\n"
                        "set up buttons: Up is h0.1\n"
                        "set up buttons: Down is h0.4\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("set up buttons: Menu (View or Select; Start again if it has none) is b8\n"
                        "set up buttons: " +
                        mapping + "\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(registry.stick_layout_guids.count(stick.guid()));
    EXPECT_EQ(changed, 1);
    EXPECT_GE(menu.refreshes, 1);
    EXPECT_EQ(menu.toasts, std::vector<std::string>{"Player 1's buttons are set up."});
    EXPECT_EQ(menu.toast_seconds, std::vector<double>{4});

    // Guard, Punch, Kick, Escape and Start on the standard buttons; what held them before lets go.
    PlayerControls expected = default_controls(0);
    expected.pad2[action(ControlAction::coin)] = pad_none;
    EXPECT_EQ(players[0], expected);
    EXPECT_EQ(players[1], default_controls(1));

    // SDL's gamepad now follows the answers.
    registry.assign_players(players);
    ASSERT_NE(registry.pads[0], nullptr);
    stick.button(4, true);
    update_sticks();
    EXPECT_TRUE(SDL_GetGamepadButton(registry.pads[0], SDL_GAMEPAD_BUTTON_WEST));
    EXPECT_FALSE(SDL_GetGamepadButton(registry.pads[0], SDL_GAMEPAD_BUTTON_LEFT_SHOULDER));
    stick.release_all();
    stick.button(3, true);
    update_sticks();
    EXPECT_TRUE(SDL_GetGamepadButton(registry.pads[0], SDL_GAMEPAD_BUTTON_LEFT_SHOULDER));
}

TEST_F(ButtonSetupTest, skips_start_again_at_menu_and_a_stick_answering_for_directions) {
    start();
    skip();  // Up skipped
    pass();
    // Delete during the release wait counts in the first pass after the release.
    stick.hat(0, SDL_HAT_DOWN);
    pass();
    skip();
    pass();
    EXPECT_EQ(setup.answers, (std::vector<std::string>{""}));
    stick.release_all();
    pass();
    pass();
    EXPECT_EQ(setup.answers, (std::vector<std::string>{"", ""}));
    pass();
    answer(hat(SDL_HAT_LEFT));
    // Right from the stick: the stick's x axis is used, so the old leftx goes.
    answer(axis(0, 30000));
    // A hat pushed diagonally keeps the set-up waiting and never answers.
    stick.hat(0, SDL_HAT_RIGHTUP);
    pass();
    pass();
    EXPECT_EQ(setup.step, 4);
    stick.release_all();
    pass();
    answer(button(2));
    answer(button(0));
    answer(button(1));
    answer(button(3));
    answer(button(9));
    answer(button(9));  // Start again: the pad has no View
    ASSERT_EQ(setup.player, -1);
    EXPECT_EQ(setup.answers, (std::vector<std::string>{"", "", "h0.8", "+a0", "b2", "b0", "b1", "b3", "b9", ""}));
    // The old back on b8 stays; nothing adds leftx and lefty, since a0 is used.
    EXPECT_EQ(
        mappings,
        std::vector<std::string>{
            prefix() + "dpleft:h0.8,dpright:+a0,x:b2,a:b0,b:b1,y:b3,start:b9,leftshoulder:b4,rightshoulder:b5,"
                       "lefttrigger:b6,righttrigger:b7,back:b8,dpup:h0.1,dpdown:h0.4,lefty:a1,misc1:b10,paddle1:b11,"});
}

TEST_F(ButtonSetupTest, skipping_everything_still_offers_the_carried_fields) {
    players[0].pad[action(ControlAction::guard)] = SDL_GAMEPAD_BUTTON_NORTH;
    start();
    for (int s = 0; s < 10; ++s) {
        skip();
        pass();
        pass();
    }
    ASSERT_EQ(setup.player, -1);
    EXPECT_EQ(mappings, std::vector<std::string>{prefix() + layout_fields + "misc1:b10,paddle1:b11,"});
    // No binding changes.
    EXPECT_EQ(players[0].pad[action(ControlAction::guard)], SDL_GAMEPAD_BUTTON_NORTH);
}

TEST_F(ButtonSetupTest, the_ten_second_limits) {
    // Something held from the start.
    stick.button(5, true);
    update_sticks();
    setup.start(0);
    const uint64_t started = now;
    {
        StderrCapture log;
        while (setup.player == 0 && now - started < 11000) pass();
        EXPECT_EQ(log.text(), "set up buttons: something held for 10 s\n");
    }
    EXPECT_GT(now - started, 10000u);
    EXPECT_LT(now - started, 10100u);
    EXPECT_EQ(menu.toasts.back(), tr::str(tr::SETUP_HELD));
    EXPECT_FALSE(menu.capturing());
    EXPECT_EQ(setup.joystick, nullptr);
    stick.release_all();

    // Nothing pressed; an input already given does not count and does not restart the time.
    start();
    answer(hat(SDL_HAT_UP));
    const uint64_t waiting = now;
    while (now - waiting < 5000) {
        stick.hat(0, SDL_HAT_UP);
        pass();
    }
    stick.release_all();
    {
        StderrCapture log;
        while (setup.player == 0 && now - waiting < 11000) pass();
        EXPECT_EQ(log.text(), "set up buttons: nothing pressed for 10 s\n");
    }
    EXPECT_GT(now - waiting, 10000u);
    EXPECT_LT(now - waiting, 10100u);
    EXPECT_EQ(menu.toasts.back(), tr::str(tr::SETUP_TIMEOUT));
    EXPECT_TRUE(mappings.empty());

    // At the Menu step the set-up finishes without Menu.
    start();
    for (int s = 0; s < 9; ++s) {
        skip();
        pass();
        pass();
    }
    StderrCapture log;
    for (int i = 0; i < 700 && setup.player == 0; ++i) pass();
    EXPECT_EQ(setup.player, -1);
    EXPECT_NE(log.text().find("set up buttons: Menu not pressed for 10 s: kept as it was\n"), std::string::npos);
    EXPECT_EQ(log.text().find("Menu (View or Select"), std::string::npos);
    EXPECT_EQ(mappings.size(), 1u);
}

TEST_F(ButtonSetupTest, esc_another_ending_and_a_disconnect_stop_it) {
    {
        start();
        StderrCapture log;
        menu.escape();
        EXPECT_EQ(log.text(), "set up buttons: stopped\n");
        EXPECT_EQ(setup.player, -1);
        EXPECT_EQ(setup.joystick, nullptr);
    }
    {
        start();
        menu.end_capture();
        StderrCapture log;
        pass();
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(setup.player, -1);
        EXPECT_TRUE(menu.toasts.empty());
    }
    start();
    answer(hat(SDL_HAT_UP));
    stick.detach();
    pass();
    EXPECT_EQ(setup.player, -1);
    EXPECT_EQ(setup.joystick, nullptr);
    EXPECT_FALSE(menu.capturing());
    EXPECT_EQ(menu.toasts, std::vector<std::string>{tr::str(tr::SETUP_DISCONNECTED)});
    EXPECT_TRUE(mappings.empty());
}

TEST_F(ButtonSetupTest, without_a_pad_nothing_starts) {
    setup.start(1);
    EXPECT_EQ(setup.player, -1);
    EXPECT_EQ(menu.toasts, std::vector<std::string>{tr::str(tr::SETUP_NO_PAD)});
    EXPECT_TRUE(menu.prompts.empty());
}

TEST_F(ButtonSetupTest, a_second_set_up_replaces_the_line_and_pads_of_one_kind_are_both_rebound) {
    mappings = {"03000000000000000000000000000001,Another,a:b0,"};
    start();
    full_run(4, 0, 1, 2);
    ASSERT_EQ(mappings.size(), 2u);

    // A second stick of the same kind for player 2.
    VirtualStick second;
    {
        StderrCapture quiet;
        second = VirtualStick::attach("Arcade, Stick", 12, 1, 2, SDL_JOYSTICK_TYPE_UNKNOWN, 0x0a11, 0x0400);
        registry.assign_players(players);
    }
    ASSERT_EQ(second.guid(), stick.guid());
    ASSERT_NE(registry.pads[1], nullptr);
    players[1].pad[action(ControlAction::escape)] = SDL_GAMEPAD_BUTTON_WEST;
    start();
    answer(hat(SDL_HAT_UP));
    answer(hat(SDL_HAT_DOWN));
    answer(hat(SDL_HAT_LEFT));
    answer(hat(SDL_HAT_RIGHT));
    answer(button(0));
    for (int s = 5; s < 10; ++s) {
        skip();
        pass();
        pass();
    }
    ASSERT_EQ(setup.player, -1);
    ASSERT_EQ(mappings.size(), 2u);
    EXPECT_EQ(mappings[0], "03000000000000000000000000000001,Another,a:b0,");
    EXPECT_EQ(mappings[1].rfind(prefix() + "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,x:b0,", 0), 0u)
        << mappings[1];
    EXPECT_EQ(menu.toasts.back(), "Player 1's buttons are set up (and player 2's, the same kind of pad).");
    // Only Guard was answered: both players' Guard is X, and X leaves player 2's Escape.
    EXPECT_EQ(players[1].pad[action(ControlAction::guard)], SDL_GAMEPAD_BUTTON_WEST);
    EXPECT_EQ(players[1].pad[action(ControlAction::escape)], pad_none);
    EXPECT_EQ(players[0].pad[action(ControlAction::punch)], SDL_GAMEPAD_BUTTON_SOUTH);
    second.detach();
}

// A mapping that SDL accepts but another source overrides is not kept.
TEST(button_setup_elsewhere, a_mapping_from_sdl_gamecontrollerconfig_decides) {
    ASSERT_TRUE(start_sdl_for_pads());
    VirtualStick probe = VirtualStick::attach("Steam Stick", 12, 1, 2, SDL_JOYSTICK_TYPE_UNKNOWN, 0x0a11, 0x0500);
    const std::string guid = probe.guid();
    probe.detach();
    SDL_Quit();

    const std::string config = guid + ",Steam Stick,a:b1,b:b0,x:b3,y:b2,start:b9,";
    SDL_setenv_unsafe("SDL_GAMECONTROLLERCONFIG", config.c_str(), 1);
    ASSERT_TRUE(start_sdl_for_pads());
    VirtualStick stick = VirtualStick::attach("Steam Stick", 12, 1, 2, SDL_JOYSTICK_TYPE_UNKNOWN, 0x0a11, 0x0500);
    ASSERT_TRUE(SDL_IsGamepad(stick.id));

    RecordingMenu menu;
    PadRegistry registry;
    PlayerControls players[2] = {default_controls(0), default_controls(1)};
    std::vector<std::string> mappings;
    uint8_t changed = 0;
    uint64_t now = 0;
    {
        StderrCapture quiet;
        registry.assign_players(players);
    }
    ASSERT_NE(registry.pads[0], nullptr);
    {
        ButtonSetup setup(menu, registry, ControlSettings{players, &mappings, &changed}, [&] { return now; });
        setup.start(0);
        auto pass = [&] {
            update_sticks();
            setup.poll();
            now += 16;
        };
        pass();
        StderrCapture log;
        for (int b : {0, 1, 2, 3, 4, 5, 6, 7, 9, 8}) {
            stick.button(b, true);
            pass();
            stick.button(b, false);
            pass();
        }
        EXPECT_EQ(setup.player, -1);
        EXPECT_NE(log.text().find("set up buttons: the mapping wasn't taken (another, from Steam or "
                                  "SDL_GAMECONTROLLERCONFIG, decides): " +
                                  guid + ",Steam Stick,"),
                  std::string::npos)
            << log.text();
    }
    EXPECT_EQ(menu.toasts, std::vector<std::string>{tr::str(tr::SETUP_STEAM)});
    EXPECT_TRUE(mappings.empty());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(players[0], default_controls(0));
    registry.close_pads();
    stick.detach();
    SDL_Quit();
    SDL_unsetenv_unsafe("SDL_GAMECONTROLLERCONFIG");
}
