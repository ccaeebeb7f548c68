#include "display/controls.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "localisation/tr.h"
#include "tests/support/sdl_events.h"

namespace {

constexpr int action(ControlAction a) { return static_cast<int>(a); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

}  // namespace

TEST(controls, the_defaults_write_sdls_names_and_no_second_bindings) {
    const PlayerControls p1 = default_controls(0);
    std::string text;
    write_controls(p1, text, 0);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 1u + 15 + 11);
    EXPECT_EQ(lines[0], "p1_pad = auto");
    EXPECT_EQ(lines[1], "p1_key_up = Up");
    EXPECT_EQ(lines[5], "p1_key_guard = Z");
    EXPECT_EQ(lines[9], "p1_key_guard_punch = none");
    EXPECT_EQ(lines[13], "p1_key_start = 1");
    EXPECT_EQ(lines[16], "p1_pad_guard = x");
    EXPECT_EQ(lines[20], "p1_pad_guard_punch = lefttrigger");
    EXPECT_EQ(lines[23], "p1_pad_all_three = righttrigger");
    EXPECT_EQ(lines[25], "p1_pad_coin = none");
    EXPECT_EQ(lines[26], "p1_pad_menu = back");
    std::string p2;
    write_controls(default_controls(1), p2, 1);
    EXPECT_NE(p2.find("p2_key_escape = ,\n"), std::string::npos);
    EXPECT_EQ(p2.find("key2_"), std::string::npos);
    EXPECT_EQ(p2.find("pad2_"), std::string::npos);
}

TEST(controls, values_read_as_sdl_names_numbers_or_unbound) {
    struct Case {
        const char* key;
        const char* value;
        int32_t expected;
        bool pad;
        bool second;
        ControlAction action;
    };
    const Case cases[] = {
        {"p1_key_up", "#500", 500, false, false, ControlAction::up},
        {"p1_key_up", "#900", 511, false, false, ControlAction::up},
        {"p1_key_up", "#x", 0, false, false, ControlAction::up},
        {"p1_key_up", "#", SDL_SCANCODE_NONUSHASH, false, false, ControlAction::up},
        {"p1_key_up", "none", 0, false, false, ControlAction::up},
        {"p1_key_up", "Return", SDL_SCANCODE_RETURN, false, false, ControlAction::up},
        {"p1_key_up", "Keypad Enter", SDL_SCANCODE_KP_ENTER, false, false, ControlAction::up},
        {"p1_key_up", "no such key", 0, false, false, ControlAction::up},
        {"p1_key2_kick", "Left Shift", SDL_SCANCODE_LSHIFT, false, true, ControlAction::kick},
        {"p1_pad_guard", "lefttrigger", 100, true, false, ControlAction::guard},
        {"p1_pad_guard", "righttrigger", 101, true, false, ControlAction::guard},
        {"p1_pad_guard", "y", SDL_GAMEPAD_BUTTON_NORTH, true, false, ControlAction::guard},
        {"p1_pad_guard", "touchpad", SDL_GAMEPAD_BUTTON_TOUCHPAD, true, false, ControlAction::guard},
        {"p1_pad_guard", "none", -1, true, false, ControlAction::guard},
        {"p1_pad_guard", "trigger", -1, true, false, ControlAction::guard},
        {"p1_pad2_coin", "back", SDL_GAMEPAD_BUTTON_BACK, true, true, ControlAction::coin},
        {"p1_pad_up", "dpup", SDL_GAMEPAD_BUTTON_DPAD_UP, true, false, ControlAction::up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        PlayerControls p = default_controls(0);
        read_controls(p, {{c.key, c.value}}, 0);
        const int a = action(c.action);
        const int32_t got = c.pad ? (c.second ? p.pad2[a] : p.pad[a]) : (c.second ? p.key2[a] : p.key[a]);
        EXPECT_EQ(got, c.expected);
        // Nothing else moved.
        PlayerControls expected = default_controls(0);
        (c.pad ? (c.second ? expected.pad2[a] : expected.pad[a]) : (c.second ? expected.key2[a] : expected.key[a])) =
            c.expected;
        EXPECT_EQ(p, expected);
    }
}

TEST(controls, each_player_reads_only_its_own_keys) {
    PlayerControls p1 = default_controls(0), p2 = default_controls(1);
    const std::map<std::string, std::string> values = {
        {"p1_pad", "03000000de280000ff11000001000000"}, {"p1_key_kick", "Q"}, {"p3_key_kick", "W"}};
    read_controls(p1, values, 0);
    read_controls(p2, values, 1);
    EXPECT_EQ(p1.pad_name, "03000000de280000ff11000001000000");
    EXPECT_EQ(p1.key[action(ControlAction::kick)], SDL_SCANCODE_Q);
    EXPECT_EQ(p2, default_controls(1));
}

// Every key that SDL knows, and the numbered ones it does not name, come back as they went out.
TEST(controls, every_key_and_pad_control_comes_back_from_its_written_line) {
    for (int scancode = 1; scancode < 512; ++scancode) {
        PlayerControls p = default_controls(1);
        p.key2[action(ControlAction::menu)] = scancode;
        std::string text;
        write_controls(p, text, 1);
        std::map<std::string, std::string> values;
        for (const std::string& line : lines_of(text)) {
            const size_t eq = line.find(" = ");
            values[line.substr(0, eq)] = line.substr(eq + 3);
        }
        PlayerControls back = default_controls(1);
        read_controls(back, values, 1);
        EXPECT_EQ(back.key2[action(ControlAction::menu)], scancode) << values["p2_key2_menu"];
    }
    for (int value : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 100, 101}) {
        PlayerControls p = default_controls(0);
        p.pad2[action(ControlAction::all_three)] = value;
        std::string text;
        write_controls(p, text, 0);
        const size_t at = text.find("p1_pad2_all_three = ");
        ASSERT_NE(at, std::string::npos) << value;
        const std::string name = text.substr(at + 20, text.find('\n', at) - at - 20);
        PlayerControls back = default_controls(0);
        read_controls(back, {{"p1_pad2_all_three", name}}, 0);
        EXPECT_EQ(back.pad2[action(ControlAction::all_three)], value) << name;
    }
}

TEST(controls, a_captured_key_unbinds_it_everywhere_else_and_the_hosts_keys_are_refused) {
    struct Case {
        const char* name;
        SDL_Event event;
        int player;
        bool second;
        ControlAction action;
        bool taken;
        // The bindings afterwards, from the defaults.
        std::function<void(PlayerControls*)> expect;
    };
    const SDL_Scancode z = SDL_SCANCODE_Z;
    const std::vector<Case> cases = {
        {"Z to player 2's kick unbinds player 1's guard", qz3test::key_down(z), 1, false, ControlAction::kick, true,
         [&](PlayerControls* p) {
             p[0].key[action(ControlAction::guard)] = 0;
             p[1].key[action(ControlAction::kick)] = z;
         }},
        {"Z as player 1's second guard leaves only the second", qz3test::key_down(z), 0, true, ControlAction::guard,
         true,
         [&](PlayerControls* p) {
             p[0].key[action(ControlAction::guard)] = 0;
             p[0].key2[action(ControlAction::guard)] = z;
         }},
        {"Backspace unbinds the slot alone", qz3test::key_down(SDL_SCANCODE_BACKSPACE), 0, false, ControlAction::punch,
         true, [](PlayerControls* p) { p[0].key[action(ControlAction::punch)] = 0; }},
        {"Delete unbinds the slot alone", qz3test::key_down(SDL_SCANCODE_DELETE), 1, false, ControlAction::start, true,
         [](PlayerControls* p) { p[1].key[action(ControlAction::start)] = 0; }},
        {"P is the host's", qz3test::key_down(SDL_SCANCODE_P), 0, false, ControlAction::kick, false, nullptr},
        {"Tab is the host's", qz3test::key_down(SDL_SCANCODE_TAB), 0, false, ControlAction::kick, false, nullptr},
        {"F2 is the test key", qz3test::key_down(SDL_SCANCODE_F2), 0, false, ControlAction::kick, false, nullptr},
        {"5 is a coin", qz3test::key_down(SDL_SCANCODE_5), 0, false, ControlAction::kick, false, nullptr},
        {"F12 is the screenshot", qz3test::key_down(SDL_SCANCODE_F12), 0, false, ControlAction::kick, false, nullptr},
        {"a key going up is no key", qz3test::key_up(z), 0, false, ControlAction::kick, false, nullptr},
        {"a pad button is no key", qz3test::pad_button(SDL_GAMEPAD_BUTTON_SOUTH), 0, false, ControlAction::kick, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerControls players[2] = {default_controls(0), default_controls(1)};
        uint8_t changed = 0;
        const BindingSlot slot{players, c.player, c.second, c.action, &changed, false};
        EXPECT_EQ(key_capture_filter(slot, c.event), c.taken);
        PlayerControls expected[2] = {default_controls(0), default_controls(1)};
        if (c.expect) c.expect(expected);
        EXPECT_EQ(players[0], expected[0]);
        EXPECT_EQ(players[1], expected[1]);
        EXPECT_EQ(changed, c.taken ? 1 : 0);
    }
}

TEST(controls, a_captured_pad_control_moves_within_one_player_and_back_needs_leave) {
    struct Case {
        const char* name;
        SDL_Event event;
        int player;
        bool second;
        ControlAction action;
        bool allow_back;
        bool taken;
        std::function<void(PlayerControls*)> expect;
    };
    const std::vector<Case> cases = {
        {"A to player 1's kick leaves player 2's punch on A", qz3test::pad_button(SDL_GAMEPAD_BUTTON_SOUTH), 0, false,
         ControlAction::kick, false, true,
         [](PlayerControls* p) {
             p[0].pad[action(ControlAction::punch)] = -1;
             p[0].pad[action(ControlAction::kick)] = 0;
         }},
        {"a trigger at 16000 is not pulled", qz3test::pad_axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 16000), 0, false,
         ControlAction::kick, false, false, nullptr},
        {"a trigger at 16001 binds 100", qz3test::pad_axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 16001), 0, true,
         ControlAction::kick, false, true,
         [](PlayerControls* p) {
             p[0].pad[action(ControlAction::guard_punch)] = -1;
             p[0].pad2[action(ControlAction::kick)] = 100;
         }},
        {"the right trigger binds 101", qz3test::pad_axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767), 1, false,
         ControlAction::guard, false, true,
         [](PlayerControls* p) {
             p[1].pad[action(ControlAction::all_three)] = -1;
             p[1].pad[action(ControlAction::guard)] = 101;
         }},
        {"a stick is no control", qz3test::pad_axis(SDL_GAMEPAD_AXIS_LEFTX, 32767), 0, false, ControlAction::kick,
         false, false, nullptr},
        {"Back is swallowed where it is not allowed", qz3test::pad_button(SDL_GAMEPAD_BUTTON_BACK), 0, false,
         ControlAction::punch, false, false, nullptr},
        {"Back binds coin where allowed", qz3test::pad_button(SDL_GAMEPAD_BUTTON_BACK), 0, false, ControlAction::coin,
         true, true,
         [](PlayerControls* p) {
             p[0].pad[action(ControlAction::menu)] = -1;
             p[0].pad[action(ControlAction::coin)] = 4;
         }},
        {"Delete unbinds only the slot", qz3test::key_down(SDL_SCANCODE_DELETE), 1, false, ControlAction::menu, false,
         true, [](PlayerControls* p) { p[1].pad[action(ControlAction::menu)] = -1; }},
        {"another key does nothing", qz3test::key_down(SDL_SCANCODE_Z), 0, false, ControlAction::kick, false, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerControls players[2] = {default_controls(0), default_controls(1)};
        uint8_t changed = 0;
        const BindingSlot slot{players, c.player, c.second, c.action, &changed, c.allow_back};
        EXPECT_EQ(pad_capture_filter(slot, c.event), c.taken);
        PlayerControls expected[2] = {default_controls(0), default_controls(1)};
        if (c.expect) c.expect(expected);
        EXPECT_EQ(players[0], expected[0]);
        EXPECT_EQ(players[1], expected[1]);
        EXPECT_EQ(changed, c.taken ? 1 : 0);
    }
}

TEST(controls, pad_bindings_are_shown_by_their_labels) {
    tr::set_current(0);
    const std::pair<int32_t, const char*> cases[] = {
        {-1, "-"},
        {0, "A"},
        {3, "Y"},
        {4, "View"},
        {6, "Start"},
        {7, "Left stick press"},
        {10, "RB"},
        {14, "D-pad right"},
        {20, "Touchpad click"},
        {100, "LT"},
        {101, "RT"},
        {15, "misc1"},
        {60, "?"},
    };
    for (const auto& [value, text] : cases) {
        PlayerControls players[2] = {default_controls(0), default_controls(1)};
        players[1].pad2[action(ControlAction::escape)] = value;
        const BindingSlot slot{players, 1, true, ControlAction::escape, nullptr, false};
        EXPECT_EQ(pad_binding_text(slot), text) << value;
    }
}

TEST(controls, the_start_control_without_a_pad_is_named_after_its_key) {
    tr::set_current(0);
    const std::pair<int32_t, const char*> cases[] = {
        {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_RETURN, "RETURN"}, {SDL_SCANCODE_KP_ENTER, "KEYPAD ENTER"}, {0, "-"},
        {500, "KEY 500"},
    };
    SDL_Gamepad* const no_pads[2] = {nullptr, nullptr};
    for (const auto& [key, name] : cases) {
        PlayerControls p1 = default_controls(0);
        p1.key[action(ControlAction::start)] = key;
        EXPECT_EQ(start_control_name(p1, no_pads), name) << key;
    }
}

// Pads of SDL's own making, told apart by their makers' ids as real ones are.
TEST(controls, the_start_control_on_a_pad_is_named_as_that_pad_labels_it) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    struct Case {
        const char* name;
        Uint16 vendor, product;
        const char* pad_name;
        int32_t start;
        const char* expected;
    };
    const Case cases[] = {
        {"a PS4 pad", 0x054c, 0x09cc, "Test PS4 Pad", SDL_GAMEPAD_BUTTON_START, "OPTIONS"},
        {"a PS5 pad", 0x054c, 0x0ce6, "Test PS5 Pad", SDL_GAMEPAD_BUTTON_START, "OPTIONS"},
        {"an Xbox One pad", 0x045e, 0x02ea, "Test Xbox Pad", SDL_GAMEPAD_BUTTON_START, "MENU"},
        {"a Switch Pro pad", 0x057e, 0x2009, "Test Switch Pad", SDL_GAMEPAD_BUTTON_START, "+"},
        {"a Steam Deck", 0x1234, 0x5678, "Steam Deck Controller", SDL_GAMEPAD_BUTTON_START, "MENU"},
        {"an unknown pad", 0x1234, 0x5678, "Test Pad", SDL_GAMEPAD_BUTTON_START, "START"},
        {"start on A", 0x054c, 0x09cc, "Test PS4 Pad", SDL_GAMEPAD_BUTTON_SOUTH, "A"},
        {"start on the left trigger", 0x1234, 0x5678, "Test Pad", 100, "LT"},
        {"start on a paddle", 0x1234, 0x5678, "Test Pad", SDL_GAMEPAD_BUTTON_LEFT_PADDLE1, "PADDLE2"},
        {"start unbound names the key", 0x054c, 0x09cc, "Test PS4 Pad", -1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.vendor_id = c.vendor;
        desc.product_id = c.product;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = c.pad_name;
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(id, 0u) << SDL_GetError();
        SDL_Gamepad* pad = SDL_OpenGamepad(id);
        ASSERT_TRUE(pad) << SDL_GetError();
        PlayerControls p1 = default_controls(0);
        p1.pad[action(ControlAction::start)] = c.start;
        SDL_Gamepad* const pads[2] = {pad, nullptr};
        EXPECT_EQ(start_control_name(p1, pads), c.expected) << "type " << SDL_GetGamepadType(pad);
        SDL_CloseGamepad(pad);
        SDL_DetachVirtualJoystick(id);
    }
    SDL_Quit();
}
