#include "display/pad_registry.h"

#include <fstream>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "tests/display/virtual_pads.h"
#include "tests/support/files.h"

namespace {

std::string mapping_for(const std::string& guid) {
    char* text = SDL_GetGamepadMappingForGUID(SDL_StringToGUID(guid.c_str()));
    std::string mapping = text ? text : "";
    SDL_free(text);
    return mapping;
}

// SDL hands a mapping back with the CRC of the joystick's name and the platform added.
std::string without_sdl_extras(const std::string& mapping) {
    std::string kept;
    size_t start = 0;
    for (size_t comma; (comma = mapping.find(',', start)) != std::string::npos; start = comma + 1) {
        const std::string item = mapping.substr(start, comma - start);
        if (item.rfind("crc:", 0) != 0 && item.rfind("platform:", 0) != 0) kept += item + ",";
    }
    return kept + mapping.substr(start);
}

using PadRegistryTest = SdlPads;

}  // namespace

// Unknown sticks and pads get a gamepad layout from their numbers of buttons and hats and from
// whether their stick rests at the centre; SDL takes each and its gamepad follows the joystick.
TEST_F(PadRegistryTest, unknown_joysticks_get_the_generated_layout) {
    struct Case {
        const char* name;
        int buttons, hats, axes;
        bool off_centre;
        const char* fields;  // after the GUID and the name; nullptr: left alone
        const char* mapped_name = nullptr;
    };
    const Case cases[] = {
        {"Four Button Pad", 4, 0, 2, false, "a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,"},
        {"Four Button Stick", 4, 0, 2, true, nullptr},
        {"Four Button Hat", 4, 1, 0, false, "a:b0,b:b1,x:b2,y:b3,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,"},
        {"Six Button Stick", 6, 0, 2, true, "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,"},
        {"Nine Button Stick", 9, 1, 2, false,
         "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,start:b8,"
         "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,"},
        {"Ten Button Stick", 10, 0, 2, false,
         "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,"
         "leftx:a0,lefty:a1,"},
        {"Twelve Button Stick", 12, 1, 2, false,
         "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,"
         "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,"},
        {"Twelve Off Centre", 12, 1, 2, true,
         "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,back:b8,start:b9,"
         "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,"},
        {"Stick, Arcade", 6, 1, 0, false,
         "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,",
         "Stick  Arcade"},
    };
    PadRegistry registry;
    Uint16 product = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualStick stick =
            VirtualStick::attach(c.name, c.buttons, c.hats, c.axes, SDL_JOYSTICK_TYPE_UNKNOWN, 0x0a11, product++);
        ASSERT_FALSE(SDL_IsGamepad(stick.id));
        if (c.off_centre) {
            stick.axis(0, 20000);
            update_sticks();
        }
        StderrCapture log;
        registry.give_stick_layout(stick.id);
        const std::string guid = stick.guid();
        const std::string name = c.mapped_name ? c.mapped_name : c.name;
        if (!c.fields) {
            EXPECT_FALSE(SDL_IsGamepad(stick.id));
            EXPECT_EQ(log.text(), "a joystick SDL doesn't know: " + name + " (" + guid +
                                      "): " + std::to_string(c.buttons) + " buttons, " + std::to_string(c.hats) +
                                      " hats, " + std::to_string(c.axes) + " axes: not a stick, left alone\n");
            continue;
        }
        EXPECT_EQ(log.text(), "a joystick SDL doesn't know: " + name + " (" + guid +
                                  "): given a stick's layout; set its buttons in Controls\n");
        ASSERT_TRUE(SDL_IsGamepad(stick.id));
        EXPECT_EQ(without_sdl_extras(mapping_for(guid)), guid + "," + name + "," + c.fields);
        EXPECT_TRUE(registry.stick_layout_guids.count(guid));

        // The gamepad's buttons follow the joystick's.
        SDL_Gamepad* pad = SDL_OpenGamepad(stick.id);
        ASSERT_NE(pad, nullptr);
        const SDL_GamepadButton face[6] = {SDL_GAMEPAD_BUTTON_SOUTH,         SDL_GAMEPAD_BUTTON_EAST,
                                           SDL_GAMEPAD_BUTTON_WEST,          SDL_GAMEPAD_BUTTON_NORTH,
                                           SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER};
        for (int i = 0; i < c.buttons && i < 6; ++i) {
            stick.button(i, true);
            update_sticks();
            EXPECT_TRUE(SDL_GetGamepadButton(pad, face[i])) << "button " << i;
            for (int other = 0; other < 6; ++other)
                if (other != i) {
                    EXPECT_FALSE(SDL_GetGamepadButton(pad, face[other])) << "button " << i;
                }
            stick.button(i, false);
        }
        if (c.buttons >= 8) {
            stick.button(7, true);
            update_sticks();
            EXPECT_GT(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER), 16000);
            stick.button(7, false);
        }
        if (c.buttons >= 9) {
            stick.button(c.buttons == 9 ? 8 : 9, true);
            update_sticks();
            EXPECT_TRUE(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_START));
            EXPECT_EQ(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK), false);
            stick.button(c.buttons == 9 ? 8 : 9, false);
        }
        if (c.buttons >= 10) {
            stick.button(8, true);
            update_sticks();
            EXPECT_TRUE(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK));
            stick.button(8, false);
        }
        if (c.hats) {
            stick.hat(0, SDL_HAT_LEFT);
            update_sticks();
            EXPECT_TRUE(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT));
            EXPECT_FALSE(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_UP));
            stick.hat(0, SDL_HAT_CENTERED);
        }
        if (c.axes && !c.off_centre) {
            stick.axis(1, -20000);
            update_sticks();
            EXPECT_EQ(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY), -20000);
        }
        SDL_CloseGamepad(pad);
        // Examined once: a second look gives no second line.
        StderrCapture again;
        registry.give_stick_layout(stick.id);
        EXPECT_EQ(again.text(), "");
    }
}

TEST_F(PadRegistryTest, a_joystick_without_a_name_is_called_joystick) {
    EXPECT_EQ(joystick_mapping_name(nullptr), "Joystick");
    EXPECT_EQ(joystick_mapping_name(""), "Joystick");
    EXPECT_EQ(joystick_mapping_name("a,b,c"), "a b c");
}

TEST_F(PadRegistryTest, wheels_and_other_kinds_are_left_alone_without_a_word) {
    PadRegistry registry;
    const SDL_JoystickType kinds[] = {SDL_JOYSTICK_TYPE_WHEEL, SDL_JOYSTICK_TYPE_FLIGHT_STICK, SDL_JOYSTICK_TYPE_GUITAR,
                                      SDL_JOYSTICK_TYPE_DRUM_KIT, SDL_JOYSTICK_TYPE_THROTTLE};
    Uint16 product = 0x200;
    for (SDL_JoystickType kind : kinds) {
        VirtualStick stick = VirtualStick::attach("Racing Wheel", 12, 1, 2, kind, 0x0a11, product++);
        StderrCapture log;
        registry.give_stick_layout(stick.id);
        EXPECT_EQ(log.text(), "");
        EXPECT_FALSE(SDL_IsGamepad(stick.id));
    }
    // An arcade stick's type is served; axes alone are nothing to serve.
    VirtualStick arcade = VirtualStick::attach("Arcade Stick", 8, 1, 2, SDL_JOYSTICK_TYPE_ARCADE_STICK, 0x0a11, 0x2ff);
    VirtualStick axes = VirtualStick::attach("Only Axes", 0, 0, 4, SDL_JOYSTICK_TYPE_UNKNOWN, 0x0a11, 0x2fe);
    StderrCapture log;
    registry.open_joysticks();
    EXPECT_TRUE(SDL_IsGamepad(arcade.id));
    EXPECT_FALSE(SDL_IsGamepad(axes.id));
    EXPECT_EQ(log.text(), "a joystick SDL doesn't know: Arcade Stick (" + arcade.guid() +
                              "): given a stick's layout; set its buttons in Controls\n");
}

// Which pad each player gets: named pads first, then "auto" players, real gamepads before
// sticks with the generated layout, then players whose named pad is missing.
TEST_F(PadRegistryTest, the_assignment_follows_the_pad_choices) {
    enum Kind { real, stick };
    struct Case {
        const char* what;
        std::vector<Kind> connected;  // in SDL's order
        const char* choice1;          // "auto", "none", "missing" or "#k": the GUID of pad k
        const char* choice2;
        bool swapped;
        int pad1, pad2;  // the connected pad each player gets; -1 none
        const char* log;
    };
    const Case cases[] = {
        {"one pad, both auto", {real}, "auto", "auto", false, 0, -1, "player 1: Pad 0\n"},
        {"no pad", {}, "auto", "auto", false, -1, -1, "pads: none (0 gamepads, 0 joysticks seen)\n"},
        {"both none", {real, real}, "none", "none", false, -1, -1, "pads: none (2 gamepads, 2 joysticks seen)\n"},
        {"a named pad missing", {real, real}, "missing", "auto", false, 1, 0, "player 1: Pad 1\nplayer 2: Pad 0\n"},
        {"a named pad", {real, real}, "#1", "auto", false, 1, 0, "player 1: Pad 1\nplayer 2: Pad 0\n"},
        {"a real pad before a stick", {stick, real}, "auto", "none", false, 1, -1, "player 1: Pad 1\n"},
        {"the stick when no real pad is free", {stick, real}, "none", "#1", false, -1, 1, "player 2: Pad 1\n"},
        {"auto takes the stick last", {stick, real}, "auto", "auto", false, 1, 0, "player 1: Pad 1\nplayer 2: Pad 0\n"},
        {"swapped", {real, real}, "auto", "auto", true, 1, 0, "player 1: Pad 1\nplayer 2: Pad 0\n"},
        {"swapped needs two pads", {real}, "auto", "auto", true, 0, -1, "player 1: Pad 0\n"},
    };
    // SDL keeps the mappings given in one case: each case has sticks of its own kinds.
    Uint16 product = 0x300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VirtualStick> pads;
        PadRegistry registry;
        {
            StderrCapture quiet;
            for (size_t k = 0; k < c.connected.size(); ++k) {
                const std::string name = "Pad " + std::to_string(k);
                ++product;
                pads.push_back(
                    c.connected[k] == real
                        ? VirtualStick::attach(name.c_str(), 15, 0, 6, SDL_JOYSTICK_TYPE_GAMEPAD, 0x0a11, product)
                        : VirtualStick::attach(name.c_str(), 10, 1, 2, SDL_JOYSTICK_TYPE_UNKNOWN, 0x0a11, product));
            }
            registry.open_joysticks();
        }
        PlayerControls players[2] = {default_controls(0), default_controls(1)};
        const char* choices[2] = {c.choice1, c.choice2};
        for (int p = 0; p < 2; ++p) {
            const std::string choice = choices[p];
            if (choice == "missing")
                players[p].pad_name = "0300000000000000000000000000ff00";
            else if (choice[0] == '#')
                players[p].pad_name = pads[choice[1] - '0'].guid();
            else
                players[p].pad_name = choice;
        }
        registry.pads_swapped = c.swapped;
        StderrCapture log;
        registry.assign_players(players);
        const int want[2] = {c.pad1, c.pad2};
        for (int p = 0; p < 2; ++p) {
            if (want[p] < 0) {
                EXPECT_EQ(registry.pads[p], nullptr) << "player " << p + 1;
            } else {
                ASSERT_NE(registry.pads[p], nullptr) << "player " << p + 1;
                EXPECT_EQ(SDL_GetGamepadID(registry.pads[p]), pads[want[p]].id) << "player " << p + 1;
            }
        }
        EXPECT_EQ(log.text(), c.log);
        registry.close_pads();
        for (VirtualStick& s : pads) s.detach();
    }
}

TEST_F(PadRegistryTest, mapping_files_are_read_once_each_and_the_settings_lines_win) {
    qz3test::TempDir dir;
    const std::string guid = "03000000aabb0000ccdd000000000000";
    {
        std::ofstream db(dir / "gamecontrollerdb.txt");
        db << guid << ",From The File,a:b0,b:b1,platform:Linux,\n";
    }
    const std::string folder = dir.path().string();
    const std::vector<std::string> lines = {guid + ",From Settings,a:b1,b:b0,", "not a mapping"};
    PadRegistry registry;
    StderrCapture log;
    registry.load_mappings(folder, folder + "/", lines);
    const std::string path = folder + "/gamecontrollerdb.txt";
    EXPECT_EQ(log.text(), "pads: 1 mappings from " + path +
                              "\n"
                              "pads: the buttons set up in Controls for From Settings (" +
                              guid +
                              ")\n"
                              "pads: a pad_mapping in settings.ini wasn't taken (" +
                              "Couldn't parse GUID from not a mapping): not a mapping\n");
    EXPECT_EQ(without_sdl_extras(mapping_for(guid)), guid + ",From Settings,a:b1,b:b0,");

    // No file and empty folders: silence.
    StderrCapture none;
    registry.load_mappings("", (dir / "nowhere").string(), {});
    EXPECT_EQ(none.text(), "");
}

TEST(pad_mappings, forgetting_a_pad_removes_only_its_lines) {
    std::vector<std::string> lines = {"aaaa,One,a:b0,", "bbbb,Two,a:b0,", "aaaa,One again,", "aaaa", "aaaab,Three,"};
    EXPECT_TRUE(forget_pad_mappings(lines, "aaaa"));
    EXPECT_EQ(lines, (std::vector<std::string>{"bbbb,Two,a:b0,", "aaaab,Three,"}));
    EXPECT_FALSE(forget_pad_mappings(lines, "cccc"));
    EXPECT_EQ(lines.size(), 2u);
}
