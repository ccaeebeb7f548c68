#include "display/controls_rows.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "localisation/tr.h"
#include "tests/display/virtual_pads.h"

namespace {

constexpr int action(ControlAction a) { return static_cast<int>(a); }

class ControlsRowsTest : public SdlPads {
protected:
    void TearDown() override {
        registry.close_pads();
        SdlPads::TearDown();
    }

    // A pad SDL knows; pads of one kind share the name and the ids.
    VirtualStick pad(const char* name, Uint16 product) {
        StderrCapture quiet;
        VirtualStick s = VirtualStick::attach(name, 15, 0, 6, SDL_JOYSTICK_TYPE_GAMEPAD, 0x0a11, product);
        registry.assign_players(players);
        return s;
    }
    void assign() {
        StderrCapture quiet;
        registry.assign_players(players);
    }
    // The choices met stepping right from "auto" until "auto" comes back (at most 8 steps).
    std::vector<std::string> step_round(int player) {
        StderrCapture quiet;
        players[player].pad_name = "auto";
        std::vector<std::string> seen;
        for (int i = 0; i < 8; ++i) {
            rows.step_pad_choice(player, +1);
            seen.push_back(players[player].pad_name);
            if (players[player].pad_name == "auto") break;
        }
        return seen;
    }

    RecordingMenu menu;
    PadRegistry registry;
    PlayerControls players[2] = {default_controls(0), default_controls(1)};
    std::vector<std::string> mappings;
    uint8_t changed = 0;
    ControlsRows rows{menu, registry, ControlSettings{players, &mappings, &changed}};
};

}  // namespace

TEST_F(ControlsRowsTest, the_pad_choice_steps_through_auto_each_kind_of_pad_and_none) {
    EXPECT_EQ(step_round(0), (std::vector<std::string>{"none", "auto"}));
    {
        StderrCapture quiet;
        rows.step_pad_choice(0, -1);
    }
    EXPECT_EQ(players[0].pad_name, "none");
    EXPECT_EQ(changed, 1);

    VirtualStick one = pad("Pad One", 0x600);
    VirtualStick two = pad("Pad Two", 0x601);
    EXPECT_EQ(step_round(0), (std::vector<std::string>{one.guid(), two.guid(), "none", "auto"}));

    // A chosen pad that is not connected steps as from "auto".
    players[0].pad_name = "03000000000000000000000000000bad";
    {
        StderrCapture quiet;
        rows.step_pad_choice(0, +1);
    }
    EXPECT_EQ(players[0].pad_name, one.guid());

    // Choosing the other player's pad sets the other player back to "auto".
    players[1].pad_name = two.guid();
    {
        StderrCapture quiet;
        rows.step_pad_choice(0, +1);
    }
    EXPECT_EQ(players[0].pad_name, two.guid());
    EXPECT_EQ(players[1].pad_name, "auto");
    ASSERT_NE(registry.pads[0], nullptr);
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[0]), two.id);
}

// Two pads of one kind share a GUID: it is listed once, so the choice still reaches "none".
TEST_F(ControlsRowsTest, two_pads_of_one_kind_are_one_choice) {
    VirtualStick first = pad("Twin Pad", 0x610);
    VirtualStick second = pad("Twin Pad", 0x610);
    VirtualStick other = pad("Other Pad", 0x611);
    ASSERT_EQ(first.guid(), second.guid());
    EXPECT_EQ(step_round(0), (std::vector<std::string>{first.guid(), other.guid(), "none", "auto"}));
    players[0].pad_name = "none";
    {
        StderrCapture quiet;
        rows.step_pad_choice(0, -1);
        EXPECT_EQ(players[0].pad_name, other.guid());
        rows.step_pad_choice(0, -1);
        EXPECT_EQ(players[0].pad_name, first.guid());
        rows.step_pad_choice(0, -1);
    }
    EXPECT_EQ(players[0].pad_name, "auto");
}

TEST_F(ControlsRowsTest, swapping_pads_of_one_kind_and_of_two_kinds) {
    VirtualStick first = pad("Twin Pad", 0x620);
    VirtualStick second = pad("Twin Pad", 0x620);
    ASSERT_EQ(SDL_GetGamepadID(registry.pads[0]), first.id);
    rows.swap_pads();
    EXPECT_EQ(registry.pads_swapped, 1);
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[0]), second.id);
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[1]), first.id);
    EXPECT_EQ(players[0].pad_name, "auto");
    EXPECT_EQ(changed, 0);
    assign();  // and on every later assignment
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[0]), second.id);
    rows.swap_pads();
    assign();
    EXPECT_EQ(registry.pads_swapped, 0);
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[0]), first.id);

    second.detach();
    VirtualStick other = pad("Other Pad", 0x621);
    {
        StderrCapture quiet;
        rows.swap_pads();
    }
    EXPECT_EQ(players[0].pad_name, other.guid());
    EXPECT_EQ(players[1].pad_name, first.guid());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[0]), other.id);
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[1]), first.id);

    // Only player 1 with a pad: player 1 hands it over.
    other.detach();
    players[0].pad_name = players[1].pad_name = "auto";
    assign();
    ASSERT_EQ(registry.pads[1], nullptr);
    {
        StderrCapture quiet;
        rows.swap_pads();
    }
    EXPECT_EQ(players[0].pad_name, "none");
    EXPECT_EQ(players[1].pad_name, first.guid());
    EXPECT_EQ(registry.pads[0], nullptr);
    EXPECT_EQ(SDL_GetGamepadID(registry.pads[1]), first.id);
}

TEST_F(ControlsRowsTest, a_reset_writes_the_defaults_and_takes_its_keys_back) {
    players[0] = PlayerControls{};
    players[0].pad_name = "none";
    players[1].key[action(ControlAction::guard)] = SDL_SCANCODE_UP;
    players[1].key2[action(ControlAction::kick)] = SDL_SCANCODE_Z;
    players[1].key2[action(ControlAction::escape)] = SDL_SCANCODE_Q;
    {
        StderrCapture quiet;
        rows.reset_controls(0);
    }
    EXPECT_EQ(players[0], default_controls(0));
    PlayerControls expected = default_controls(1);
    expected.key[action(ControlAction::guard)] = 0;
    expected.key2[action(ControlAction::escape)] = SDL_SCANCODE_Q;
    EXPECT_EQ(players[1], expected);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(menu.toasts.empty());

    // With a pad, its set-up lines go, unless the other player's pad is of the same kind.
    VirtualStick first = pad("Twin Pad", 0x630);
    const std::string guid = first.guid();
    mappings = {guid + ",Twin Pad,a:b0,", "03000000000000000000000000000001,Another,a:b0,"};
    {
        StderrCapture quiet;
        rows.reset_controls(0);
    }
    EXPECT_EQ(mappings, std::vector<std::string>{"03000000000000000000000000000001,Another,a:b0,"});
    EXPECT_EQ(menu.toasts, std::vector<std::string>{tr::str(tr::CTL_RESET_FORGOTTEN)});
    {
        StderrCapture quiet;
        rows.reset_controls(0);  // nothing left to forget: no toast
    }
    EXPECT_EQ(menu.toasts.size(), 1u);

    mappings.insert(mappings.begin(), guid + ",Twin Pad,a:b0,");
    const VirtualStick second = pad("Twin Pad", 0x630);
    EXPECT_EQ(second.guid(), guid);
    ASSERT_NE(registry.pads[1], nullptr);
    {
        StderrCapture quiet;
        rows.reset_controls(1);
    }
    EXPECT_EQ(mappings.size(), 2u);
    EXPECT_EQ(menu.toasts.back(), tr::str(tr::CTL_RESET_SAME_KIND));
    EXPECT_EQ(menu.toast_seconds.back(), 4);
}

TEST_F(ControlsRowsTest, the_row_texts) {
    EXPECT_EQ(rows.pad_choice_text(0), "Any pad (none connected)");
    players[0].pad_name = "none";
    EXPECT_EQ(rows.pad_choice_text(0), "None");
    players[0].pad_name = "03000000000000000000000000000bad";
    EXPECT_EQ(rows.pad_choice_text(0), "Chosen pad (not connected)");
    players[0].pad_name = "auto";
    VirtualStick one = pad("Pad One", 0x640);
    EXPECT_EQ(rows.pad_choice_text(0), "Any pad: Pad One");
    players[0].pad_name = one.guid();
    EXPECT_EQ(rows.pad_choice_text(0), "Pad One");

    players[1].key[action(ControlAction::up)] = 0;
    players[1].key2[action(ControlAction::up)] = 500;
    EXPECT_EQ(rows.key_binding_text(0, false, ControlAction::up), "Up");
    EXPECT_EQ(rows.key_binding_text(1, false, ControlAction::up), "-");
    EXPECT_EQ(rows.key_binding_text(1, true, ControlAction::up), "Key 500");
    EXPECT_EQ(rows.key_binding_text(1, false, ControlAction::escape), ",");
}

TEST_F(ControlsRowsTest, the_captures_prompt_and_store_the_binding) {
    rows.capture_key_binding(1, true, ControlAction::guard_kick);
    ASSERT_EQ(menu.prompts.size(), 1u);
    EXPECT_EQ(menu.prompts[0], "Press a key for Guard + Kick (player 2). Backspace or Delete clears it, Esc keeps it.");
    menu.send(qz3test::key_down(SDL_SCANCODE_F5));  // the host's key: the capture goes on
    EXPECT_TRUE(menu.capturing());
    menu.send(qz3test::key_down(SDL_SCANCODE_Z));  // player 1's guard gives it up
    EXPECT_FALSE(menu.capturing());
    EXPECT_EQ(players[1].key2[action(ControlAction::guard_kick)], SDL_SCANCODE_Z);
    EXPECT_EQ(players[0].key[action(ControlAction::guard)], 0);
    EXPECT_EQ(changed, 1);

    struct Case {
        int player;
        bool second;
        ControlAction action;
        const char* prompt;
        bool back_binds;
    };
    const Case cases[] = {
        {0, false, ControlAction::coin, "Press a pad button for Coin (player 1). Esc keeps it; Delete clears it.",
         true},
        {1, false, ControlAction::menu, "Press a pad button for Menu (player 2). Esc keeps it; Delete clears it.",
         true},
        {0, true, ControlAction::menu,
         "Press a pad button for Menu (player 1). View or Esc keeps it; Delete clears it.", false},
        {1, false, ControlAction::punch,
         "Press a pad button for Punch (player 2). View or Esc keeps it; Delete clears it.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        menu.prompts.clear();
        rows.capture_pad_binding(c.player, c.second, c.action);
        ASSERT_EQ(menu.prompts.size(), 1u);
        EXPECT_EQ(menu.prompts[0], c.prompt);
        menu.send(qz3test::pad_button(SDL_GAMEPAD_BUTTON_BACK));
        int32_t& slot = c.second ? players[c.player].pad2[action(c.action)] : players[c.player].pad[action(c.action)];
        if (c.back_binds) {
            EXPECT_FALSE(menu.capturing());
            EXPECT_EQ(slot, SDL_GAMEPAD_BUTTON_BACK);
        } else {
            EXPECT_TRUE(menu.capturing());
            menu.send(qz3test::pad_axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16001));
            EXPECT_FALSE(menu.capturing());
            EXPECT_EQ(slot, pad_right_trigger);
        }
    }
}
