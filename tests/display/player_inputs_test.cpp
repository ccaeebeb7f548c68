#include "display/player_inputs.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "tests/display/virtual_pads.h"

namespace {

constexpr int action(ControlAction a) { return static_cast<int>(a); }

// One pad's state in a frame: gamepad buttons held, the left stick, the triggers as the gamepad
// reads them (0 at rest).
struct PadState {
    std::vector<int> buttons;
    Sint16 x = 0, y = 0;
    Sint16 left_trigger = 0, right_trigger = 0;
};

struct Frame {
    std::vector<SDL_Scancode> keys;  // held
    PadState pad1, pad2;
    const char* expect;  // the set bytes, by name and player: "start1 coin2"
    InputRequest request = request_none;
};

// The set bytes of the 24 as names with the player's number.
std::string set_bytes(const PlayerInputs& in) {
    static const char* const names[12] = {"coin", "start", "test",  "service", "up",    "down",
                                          "left", "right", "punch", "kick",    "guard", "escape"};
    std::string text;
    for (int i = 0; i < 24; ++i)
        if (in.bytes[i]) {
            if (in.bytes[i] != 1) ADD_FAILURE() << "byte " << i << " is " << int(in.bytes[i]);
            if (!text.empty()) text += ' ';
            text += std::string(names[i / 2]) + std::to_string(i % 2 + 1);
        }
    return text;
}

class PlayerInputsTest : public SdlPads {
protected:
    void SetUp() override {
        SdlPads::SetUp();
        for (int p = 0; p < 2; ++p) {
            sticks[p] = VirtualStick::attach(p == 0 ? "Test Pad One" : "Test Pad Two", 21, 0, 6,
                                             SDL_JOYSTICK_TYPE_GAMEPAD, 0x0c33, static_cast<Uint16>(0x0d40 + p));
            gamepads[p] = SDL_OpenGamepad(sticks[p].id);
            ASSERT_NE(gamepads[p], nullptr) << SDL_GetError();
            sticks[p].release_all();
        }
        update_sticks();
    }
    void TearDown() override {
        for (SDL_Gamepad* g : gamepads)
            if (g) SDL_CloseGamepad(g);
        SdlPads::TearDown();
    }

    void set_pad(int p, const PadState& s) {
        sticks[p].release_all();
        for (int b : s.buttons) sticks[p].button(b, true);
        sticks[p].axis(0, s.x);
        sticks[p].axis(1, s.y);
        update_sticks();
        if (s.left_trigger) set_trigger(sticks[p], gamepads[p], SDL_GAMEPAD_AXIS_LEFT_TRIGGER, s.left_trigger);
        if (s.right_trigger) set_trigger(sticks[p], gamepads[p], SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, s.right_trigger);
    }

    // Runs the frames in order from fresh records, each against its bytes and request.
    void run(const std::vector<Frame>& frames, bool free_play = false, bool with_pads = true) {
        InputLatches latches;
        PlayerInputState states[2];
        SDL_Gamepad* pads[2] = {with_pads ? gamepads[0] : nullptr, with_pads ? gamepads[1] : nullptr};
        for (size_t f = 0; f < frames.size(); ++f) {
            const Frame& frame = frames[f];
            SCOPED_TRACE("frame " + std::to_string(f + 1));
            bool keys[SDL_SCANCODE_COUNT] = {};
            for (SDL_Scancode k : frame.keys) keys[k] = true;
            if (with_pads) {
                set_pad(0, frame.pad1);
                set_pad(1, frame.pad2);
            }
            PlayerInputs out;
            const InputRequest request = read_player_inputs(latches, out, pads, states, controls, keys, free_play);
            EXPECT_EQ(set_bytes(out), frame.expect);
            EXPECT_EQ(request, frame.request);
        }
    }

    VirtualStick sticks[2];
    SDL_Gamepad* gamepads[2] = {};
    PlayerControls controls[2] = {default_controls(0), default_controls(1)};
};

const SDL_Scancode p1_start = SDL_SCANCODE_1;
const PadState back{{SDL_GAMEPAD_BUTTON_BACK}};
PadState buttons(std::vector<int> b) { return PadState{std::move(b)}; }

}  // namespace

TEST_F(PlayerInputsTest, nothing_pressed_and_no_pads_gives_nothing) {
    run({{{}, {}, {}, ""}, {{}, {}, {}, ""}}, false, false);
}

TEST_F(PlayerInputsTest, the_fixed_keys_hold_coin_test_and_service) {
    run({
        {{SDL_SCANCODE_5}, {}, {}, "coin1"},
        {{SDL_SCANCODE_6, SDL_SCANCODE_F2, SDL_SCANCODE_9}, {}, {}, "coin2 test1 service1"},
        {{}, {}, {}, ""},
    });
}

TEST_F(PlayerInputsTest, a_start_tap_lasts_six_frames_and_a_held_start_lasts_while_held) {
    std::vector<Frame> tapped;
    for (int f = 0; f < 3; ++f) tapped.push_back({{p1_start}, {}, {}, "start1"});
    for (int f = 3; f < 6; ++f) tapped.push_back({{}, {}, {}, "start1"});
    tapped.push_back({{}, {}, {}, ""});
    tapped.push_back({{}, {}, {}, ""});
    run(tapped);

    std::vector<Frame> held;
    for (int f = 0; f < 10; ++f) held.push_back({{p1_start}, {}, {}, "start1"});
    held.push_back({{}, {}, {}, ""});
    run(held);

    // A second press inside the pulse, after a release, starts the pulse again.
    run({
        {{p1_start}, {}, {}, "start1"},
        {{}, {}, {}, "start1"},
        {{SDL_SCANCODE_2, p1_start}, {}, {}, "start1 start2"},
        {{}, {}, {}, "start1 start2"},
        {{}, {}, {}, "start1 start2"},
        {{}, {}, {}, "start1 start2"},
        {{}, {}, {}, "start1 start2"},
        {{}, {}, {}, "start1 start2"},
        {{}, {}, {}, ""},
    });
    // The pad's Start makes the same pulse.
    run({
        {{}, buttons({SDL_GAMEPAD_BUTTON_START}), {}, "start1"},
        {{}, {}, {}, "start1"},
        {{}, {}, {}, "start1"},
        {{}, {}, {}, "start1"},
        {{}, {}, {}, "start1"},
        {{}, {}, {}, "start1"},
        {{}, {}, {}, ""},
    });
}

TEST_F(PlayerInputsTest, a_bound_coin_pulses_six_frames_in_arcade_mode_and_nothing_in_free_play) {
    controls[0].key[action(ControlAction::coin)] = SDL_SCANCODE_Q;
    controls[1].pad[action(ControlAction::coin)] = SDL_GAMEPAD_BUTTON_MISC1;
    std::vector<Frame> arcade = {{{SDL_SCANCODE_Q}, {}, buttons({SDL_GAMEPAD_BUTTON_MISC1}), "coin1 coin2"},
                                 {{SDL_SCANCODE_Q}, {}, buttons({SDL_GAMEPAD_BUTTON_MISC1}), "coin1 coin2"}};
    for (int f = 2; f < 6; ++f) arcade.push_back({{}, {}, {}, "coin1 coin2"});
    arcade.push_back({{}, {}, {}, ""});
    run(arcade);

    run(
        {
            {{SDL_SCANCODE_Q}, {}, buttons({SDL_GAMEPAD_BUTTON_MISC1}), ""},
            {{}, {}, {}, ""},
            {{SDL_SCANCODE_5}, {}, {}, "coin1"},
            {{SDL_SCANCODE_5}, {}, {}, "coin1"},
            {{}, {}, {}, ""},
        },
        true);
}

TEST_F(PlayerInputsTest, back_alone_acts_on_release_and_chords_use_it_up) {
    // With the default bindings Back opens the menu when it is let go.
    run({
        {{}, back, {}, ""},
        {{}, back, {}, ""},
        {{}, {}, {}, "", request_pause_menu},
        {{}, {}, {}, ""},
    });
    // Back + Start: the menu at once, no start pulse, nothing on release.
    run({
        {{}, back, {}, ""},
        {{}, buttons({SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_START}), {}, "", request_pause_menu},
        {{}, back, {}, ""},
        {{}, {}, {}, ""},
    });
    // Back + left shoulder steps the render scale once per press; the right one steps the shape;
    // nothing else of the pad is read meanwhile (the left shoulder alone is guard + kick).
    const PadState back_lb = buttons({SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER});
    run({
        {{}, back_lb, {}, "", request_render_scale},
        {{}, back_lb, {}, ""},
        {{}, back, {}, ""},
        {{}, back_lb, {}, "", request_render_scale},
        {{}, buttons({SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}), {}, "", request_picture_shape},
        {{}, {}, {}, ""},
    });
    // Back + the right stick press is a chord of its own: Back's release does nothing.
    run({
        {{}, buttons({SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_RIGHT_STICK}), {}, ""},
        {{}, {}, {}, ""},
    });
    // In arcade mode with Back as the coin, a tap of Back is a coin.
    controls[1].pad[action(ControlAction::coin)] = SDL_GAMEPAD_BUTTON_BACK;
    controls[1].pad[action(ControlAction::menu)] = pad_none;
    std::vector<Frame> coin = {{{}, {}, back, ""}};
    for (int f = 0; f < 6; ++f) coin.push_back({{}, {}, {}, "coin2"});
    coin.push_back({{}, {}, {}, ""});
    run(coin);
    run({{{}, {}, back, ""}, {{}, {}, {}, ""}}, true);
}

TEST_F(PlayerInputsTest, pad_buttons_shoulders_and_the_menu_controls) {
    run({
        {{},
         buttons({SDL_GAMEPAD_BUTTON_SOUTH, SDL_GAMEPAD_BUTTON_NORTH}),
         buttons({SDL_GAMEPAD_BUTTON_WEST}),
         "punch1 guard2 escape1"},
        {{},
         buttons({SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}),
         buttons({SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}),
         "punch2 kick1 kick2 guard1"},
        {{},
         buttons({SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}),
         buttons({SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}),
         "punch2 kick1 kick2 guard1"},
        {{},
         buttons({SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_LEFT}),
         buttons({SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_RIGHT}),
         "up1 down2 left1 right2"},
        // L3 + R3 open the menu once while held; so does the touchpad.
        {{}, buttons({SDL_GAMEPAD_BUTTON_LEFT_STICK, SDL_GAMEPAD_BUTTON_RIGHT_STICK}), {}, "", request_pause_menu},
        {{}, buttons({SDL_GAMEPAD_BUTTON_LEFT_STICK, SDL_GAMEPAD_BUTTON_RIGHT_STICK}), {}, ""},
        {{}, buttons({SDL_GAMEPAD_BUTTON_TOUCHPAD}), {}, "", request_pause_menu},
        {{}, buttons({SDL_GAMEPAD_BUTTON_TOUCHPAD}), {}, ""},
        {{}, {}, {}, ""},
    });
}

TEST_F(PlayerInputsTest, the_touchpad_bound_to_an_action_never_opens_the_menu) {
    controls[0].pad2[action(ControlAction::kick)] = SDL_GAMEPAD_BUTTON_TOUCHPAD;
    run({
        {{}, buttons({SDL_GAMEPAD_BUTTON_TOUCHPAD}), {}, "kick1"},
        {{}, {}, {}, ""},
        {{}, buttons({SDL_GAMEPAD_BUTTON_TOUCHPAD}), {}, "kick1"},
    });
}

TEST_F(PlayerInputsTest, sticks_go_beyond_12000_and_triggers_beyond_16000) {
    PadState s;
    auto stick = [](Sint16 x, Sint16 y) {
        PadState p;
        p.x = x;
        p.y = y;
        return p;
    };
    auto triggers = [](Sint16 l, Sint16 r) {
        PadState p;
        p.left_trigger = l;
        p.right_trigger = r;
        return p;
    };
    run({
        {{}, stick(12000, -12000), stick(-12000, 12000), ""},
        {{}, stick(12001, -12001), stick(-12001, 12001), "up1 down2 left2 right1"},
        {{}, triggers(16000, 16000), triggers(16001, 0), "punch2 guard2"},
        {{}, triggers(0, 16001), {}, "punch1 kick1 guard1"},
    });
}

TEST_F(PlayerInputsTest, when_both_players_ask_player_2_wins) {
    controls[0].key[action(ControlAction::menu)] = SDL_SCANCODE_F8;
    controls[1].key[action(ControlAction::menu)] = SDL_SCANCODE_F7;
    run({
        {{SDL_SCANCODE_F8},
         {},
         buttons({SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}),
         "",
         request_render_scale},
        {{}, {}, {}, ""},
        {{SDL_SCANCODE_F7},
         buttons({SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}),
         {},
         "",
         request_pause_menu},
        {{}, {}, {}, ""},
    });
}

TEST_F(PlayerInputsTest, the_all_held_form_takes_nothing_still_held_as_a_press) {
    InputLatches latches;
    PlayerInputState states[2] = {all_held_input_state(), all_held_input_state()};
    SDL_Gamepad* pads[2] = {gamepads[0], gamepads[1]};
    bool keys[SDL_SCANCODE_COUNT] = {};
    set_pad(0, buttons({SDL_GAMEPAD_BUTTON_BACK}));
    set_pad(1, buttons({SDL_GAMEPAD_BUTTON_LEFT_STICK, SDL_GAMEPAD_BUTTON_RIGHT_STICK}));
    PlayerInputs out;
    EXPECT_EQ(read_player_inputs(latches, out, pads, states, controls, keys, false), request_none);
    // Back was held when the menu closed: its release opens nothing.
    set_pad(0, {});
    set_pad(1, {});
    EXPECT_EQ(read_player_inputs(latches, out, pads, states, controls, keys, false), request_none);
    EXPECT_EQ(set_bytes(out), "");
}
