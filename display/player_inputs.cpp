#include "display/player_inputs.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Keys that always work, whatever the bindings: the coins, test and service.
struct FixedKey {
    int scancode;
    int byte;
};
constexpr FixedKey fixed_keys[] = {{34, 0}, {35, 1}, {59, 4}, {38, 6}};  // 5, 6, F2, 9

constexpr int16_t stick_push = 12000;    // a stick beyond this is a direction
constexpr int16_t trigger_pull = 16000;  // a trigger beyond this is pressed
constexpr int coin_pulse = 6;
constexpr int start_pulse = 6;

constexpr int32_t button_back = SDL_GAMEPAD_BUTTON_BACK;
constexpr int32_t button_touchpad = SDL_GAMEPAD_BUTTON_TOUCHPAD;

// The eight action flags of a player.
enum Flag : unsigned {
    f_up = 1,
    f_down = 2,
    f_left = 4,
    f_right = 8,
    f_punch = 16,
    f_kick = 32,
    f_guard = 64,
    f_escape = 128
};

// What each of the actions 0 to 11 sets.
constexpr unsigned action_flags[12] = {
    f_up,
    f_down,
    f_left,
    f_right,
    f_guard,
    f_punch,
    f_kick,
    f_escape,
    f_guard | f_punch,
    f_punch | f_kick,
    f_guard | f_kick,
    f_guard | f_punch | f_kick,
};

constexpr int a_start = static_cast<int>(ControlAction::start);
constexpr int a_coin = static_cast<int>(ControlAction::coin);
constexpr int a_menu = static_cast<int>(ControlAction::menu);

bool key_down(std::span<const bool> keys, int32_t scancode) {
    return scancode > 0 && static_cast<size_t>(scancode) < keys.size() && keys[scancode];
}

bool keys_down(std::span<const bool> keys, const PlayerControls& c, int action) {
    return key_down(keys, c.key[action]) || key_down(keys, c.key2[action]);
}

bool pad_down(SDL_Gamepad* pad, int32_t value) {
    if (value == pad_none) return false;
    if (value == pad_left_trigger) return SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > trigger_pull;
    if (value == pad_right_trigger) return SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > trigger_pull;
    if (value < 0 || value >= SDL_GAMEPAD_BUTTON_COUNT) return false;
    return SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(value));
}

bool binding_down(SDL_Gamepad* pad, const PlayerControls& c, int action) {
    return pad_down(pad, c.pad[action]) || pad_down(pad, c.pad2[action]);
}

// The coin and menu bindings whose first value is Back: Back acts on release instead (below).
bool first_value_down(SDL_Gamepad* pad, const PlayerControls& c, int action) {
    const int32_t first = c.pad[action];
    return (first != pad_none && first != button_back && pad_down(pad, first)) || pad_down(pad, c.pad2[action]);
}

bool button(SDL_Gamepad* pad, SDL_GamepadButton b) { return SDL_GetGamepadButton(pad, b); }

bool touchpad_bound(const PlayerControls& c) {
    for (int a = first_pad_action; a < control_action_count; ++a)
        if (c.pad[a] == button_touchpad || c.pad2[a] == button_touchpad) return true;
    return false;
}

bool test_trace_on() {
    static const bool on = std::getenv("QZ3_TEST_VJOY") != nullptr;
    return on;
}

void trace_player_1(InputLatches& latches, const PlayerInputs& out) {
    struct Named {
        PlayerInputs::Input input;
        const char* name;
    };
    static constexpr Named named[] = {
        {PlayerInputs::up, "up"},       {PlayerInputs::down, "down"},     {PlayerInputs::left, "left"},
        {PlayerInputs::right, "right"}, {PlayerInputs::guard, "guard"},   {PlayerInputs::punch, "punch"},
        {PlayerInputs::kick, "kick"},   {PlayerInputs::escape, "escape"}, {PlayerInputs::start, "start"},
    };
    std::string text;
    for (const Named& n : named)
        if (out.at(n.input, 0)) {
            if (!text.empty()) text += ' ';
            text += n.name;
        }
    if (text == latches.traced) return;
    std::fprintf(stderr, "(test) player 1: %s\n", text.empty() ? "-" : text.c_str());
    latches.traced = text;
}

}  // namespace

PlayerInputState all_held_input_state() {
    PlayerInputState s;
    s.back_held = s.chord_used = s.start_pad_latch = s.menu_pad_latch = s.touchpad_latch = s.sticks_latch = 1;
    s.coin_frames = 0;
    s.start_frames = -1;
    return s;
}

InputRequest read_player_inputs(PlayerInputs& out, SDL_Gamepad* const pads[2], PlayerInputState states[2],
                                const PlayerControls controls[2], std::span<const bool> keys, bool free_play) {
    static InputLatches latches;
    return read_player_inputs(latches, out, pads, states, controls, keys, free_play);
}

InputRequest read_player_inputs(InputLatches& latches, PlayerInputs& out, SDL_Gamepad* const pads[2],
                                PlayerInputState states[2], const PlayerControls controls[2],
                                std::span<const bool> keys, bool free_play) {
    out = PlayerInputs{};
    InputRequest request = request_none;
    for (const FixedKey& k : fixed_keys)
        if (key_down(keys, k.scancode)) out.bytes[k.byte] = 1;

    for (int p = 0; p < 2; ++p) {
        const PlayerControls& c = controls[p];
        PlayerInputState& s = states[p];
        SDL_Gamepad* pad = pads ? pads[p] : nullptr;
        unsigned flags = 0;

        for (int a = 0; a < 12; ++a)
            if (keys_down(keys, c, a)) flags |= action_flags[a];

        bool start_held = keys_down(keys, c, a_start);
        if (start_held && !latches.start_key[p]) s.start_frames = 0;
        latches.start_key[p] = start_held;

        const bool coin_keys = keys_down(keys, c, a_coin);
        if (coin_keys && !latches.coin_key[p] && !free_play) s.coin_frames = coin_pulse;
        latches.coin_key[p] = coin_keys;

        const bool menu_keys = keys_down(keys, c, a_menu);
        if (menu_keys && !latches.menu_key[p]) request = request_pause_menu;
        latches.menu_key[p] = menu_keys;

        if (pad) {
            const int16_t x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
            const int16_t y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY);
            const bool back = button(pad, SDL_GAMEPAD_BUTTON_BACK);
            const bool start_pad = binding_down(pad, c, a_start);

            const bool coin_pad = first_value_down(pad, c, a_coin);
            if (coin_pad && !latches.coin_pad[p] && !free_play) s.coin_frames = coin_pulse;
            latches.coin_pad[p] = coin_pad;

            if (first_value_down(pad, c, a_menu)) {
                if (!back && !s.menu_pad_latch) request = request_pause_menu;
                s.menu_pad_latch = 1;
            } else {
                s.menu_pad_latch = 0;
            }

            const bool sticks =
                button(pad, SDL_GAMEPAD_BUTTON_LEFT_STICK) && button(pad, SDL_GAMEPAD_BUTTON_RIGHT_STICK);
            if (sticks && !s.sticks_latch) request = request_pause_menu;
            s.sticks_latch = sticks;

            if (!touchpad_bound(c)) {
                const bool touchpad = button(pad, SDL_GAMEPAD_BUTTON_TOUCHPAD);
                if (touchpad && !s.touchpad_latch) request = request_pause_menu;
                s.touchpad_latch = touchpad;
            } else {
                s.touchpad_latch = 0;
            }

            if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_UP) || y < -stick_push) flags |= f_up;
            if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN) || y > stick_push) flags |= f_down;
            if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT) || x < -stick_push) flags |= f_left;
            if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT) || x > stick_push) flags |= f_right;

            if (back) {
                // Back is a modifier: while it is held only the chords are read from the pad.
                const bool start_button = button(pad, SDL_GAMEPAD_BUTTON_START);
                const bool left_shoulder = button(pad, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
                const bool right_shoulder = button(pad, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
                if (start_button && !s.start_pad_latch) {
                    s.chord_used = 1;
                    request = request_pause_menu;
                }
                if (left_shoulder && !latches.chord_left_shoulder[p]) {
                    s.chord_used = 1;
                    request = request_render_scale;
                }
                if (right_shoulder && !latches.chord_right_shoulder[p]) {
                    s.chord_used = 1;
                    request = request_picture_shape;
                }
                if (button(pad, SDL_GAMEPAD_BUTTON_RIGHT_STICK)) s.chord_used = 1;
                s.back_held = 1;
                latches.chord_left_shoulder[p] = left_shoulder;
                latches.chord_right_shoulder[p] = right_shoulder;
                s.start_pad_latch = start_button;
            } else {
                for (int a = first_pad_action; a < 12; ++a)
                    if (binding_down(pad, c, a)) flags |= action_flags[a];
                if (start_pad && !s.start_pad_latch) s.start_frames = 0;
                if (start_pad) start_held = true;
                if (s.back_held && !s.chord_used) {
                    // Back pressed and released alone.
                    if (c.pad[a_menu] == button_back)
                        request = request_pause_menu;
                    else if (c.pad[a_coin] == button_back && !free_play)
                        s.coin_frames = coin_pulse;
                }
                s.back_held = 0;
                s.chord_used = 0;
                s.start_pad_latch = start_pad;
            }
        }

        out.at(PlayerInputs::up, p) = (flags & f_up) != 0;
        out.at(PlayerInputs::down, p) = (flags & f_down) != 0;
        out.at(PlayerInputs::left, p) = (flags & f_left) != 0;
        out.at(PlayerInputs::right, p) = (flags & f_right) != 0;
        out.at(PlayerInputs::punch, p) = (flags & f_punch) != 0;
        out.at(PlayerInputs::kick, p) = (flags & f_kick) != 0;
        out.at(PlayerInputs::guard, p) = (flags & f_guard) != 0;
        out.at(PlayerInputs::escape, p) = (flags & f_escape) != 0;
        if (s.coin_frames > 0) {
            out.at(PlayerInputs::coin, p) = 1;
            --s.coin_frames;
        }
        if (s.start_frames >= 0) {
            if (s.start_frames++ >= start_pulse)
                s.start_frames = -1;
            else
                out.at(PlayerInputs::start, p) = 1;
        }
        if (start_held) out.at(PlayerInputs::start, p) = 1;
    }

    if (test_trace_on()) trace_player_1(latches, out);
    return request;
}
