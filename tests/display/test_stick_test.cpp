// The test automation's stick from the outside: made by make_test_stick, given the generated
// layout like any unknown joystick, assigned to player 1, and read each frame into the board's
// inputs, with the QZ3_TEST_VJOY trace (this binary runs with QZ3_TEST_VJOY set).
#include <cstdio>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "display/pad_registry.h"
#include "display/player_inputs.h"
#include "tests/display/virtual_pads.h"

TEST(test_stick, gets_the_layout_reaches_player_1_and_drives_the_inputs) {
    ASSERT_NE(std::getenv("QZ3_TEST_VJOY"), nullptr);
    ASSERT_TRUE(start_sdl_for_pads());
    SDL_Joystick* slot = nullptr;
    PadRegistry registry;
    PlayerControls controls[2] = {default_controls(0), default_controls(1)};
    PlayerInputState states[2];
    std::string log;
    std::string guid;
    struct Step {
        const char* what;
        std::function<void()> move;
        const char* bytes;  // player 1's set bytes
    };
    std::vector<std::pair<std::string, std::string>> seen;
    {
        StderrCapture capture;
        make_test_stick(slot);
        ASSERT_NE(slot, nullptr);
        const SDL_JoystickID id = SDL_GetJoystickID(slot);
        guid = joystick_guid_text(id);
        registry.load_mappings("", "", {});
        registry.open_joysticks();
        EXPECT_TRUE(SDL_IsGamepad(id));
        registry.assign_players(controls);
        ASSERT_NE(registry.pads[0], nullptr);
        EXPECT_EQ(SDL_GetGamepadID(registry.pads[0]), id);
        EXPECT_EQ(registry.pads[1], nullptr);

        int key_count = 0;
        const bool* keys = SDL_GetKeyboardState(&key_count);
        const std::vector<Step> steps = {
            {"hat up", [&] { SDL_SetJoystickVirtualHat(slot, 0, SDL_HAT_UP); }, "up"},
            {"hat up and button 0", [&] { SDL_SetJoystickVirtualButton(slot, 0, true); }, "up punch"},
            {"stick right, button 2",
             [&] {
                 SDL_SetJoystickVirtualHat(slot, 0, SDL_HAT_CENTERED);
                 SDL_SetJoystickVirtualButton(slot, 0, false);
                 SDL_SetJoystickVirtualAxis(slot, 0, 20000);
                 SDL_SetJoystickVirtualButton(slot, 2, true);
             },
             "right guard"},
            {"stick down-left, button 1 and 3",
             [&] {
                 SDL_SetJoystickVirtualButton(slot, 2, false);
                 SDL_SetJoystickVirtualAxis(slot, 0, -20000);
                 SDL_SetJoystickVirtualAxis(slot, 1, 20000);
                 SDL_SetJoystickVirtualButton(slot, 1, true);
                 SDL_SetJoystickVirtualButton(slot, 3, true);
             },
             "down left kick escape"},
            {"button 9 (start)",
             [&] {
                 SDL_SetJoystickVirtualAxis(slot, 0, 0);
                 SDL_SetJoystickVirtualAxis(slot, 1, 0);
                 SDL_SetJoystickVirtualButton(slot, 1, false);
                 SDL_SetJoystickVirtualButton(slot, 3, false);
                 SDL_SetJoystickVirtualButton(slot, 9, true);
             },
             "start"},
            {"let go", [&] { SDL_SetJoystickVirtualButton(slot, 9, false); }, "start"},
        };
        for (const Step& step : steps) {
            step.move();
            update_sticks();
            PlayerInputs out;
            EXPECT_EQ(read_player_inputs(out, registry.pads, states, controls, {keys, size_t(key_count)}, false),
                      request_none);
            std::string bytes;
            for (auto [input, name] : {std::pair{PlayerInputs::up, "up"},
                                       {PlayerInputs::down, "down"},
                                       {PlayerInputs::left, "left"},
                                       {PlayerInputs::right, "right"},
                                       {PlayerInputs::punch, "punch"},
                                       {PlayerInputs::kick, "kick"},
                                       {PlayerInputs::guard, "guard"},
                                       {PlayerInputs::escape, "escape"},
                                       {PlayerInputs::start, "start"}})
                if (out.at(input, 0)) bytes += (bytes.empty() ? "" : " ") + std::string(name);
            EXPECT_EQ(bytes, step.bytes) << step.what;
            for (int i = 0; i < 24; i += 2) EXPECT_EQ(out.bytes[i + 1], 0) << "player 2's byte " << i + 1;
        }
        // The start pulse runs out.
        PlayerInputs out;
        for (int f = 0; f < 6; ++f)
            read_player_inputs(out, registry.pads, states, controls, {keys, size_t(key_count)}, false);
        log = capture.text();
    }
    std::printf("%s", log.c_str());
    const std::string expected = "(test) a virtual stick: " + guid +
                                 ", not a gamepad to SDL\n"
                                 "a joystick SDL doesn't know: QZ3 Test Stick (" +
                                 guid +
                                 "): given a stick's layout; set its buttons in Controls\n"
                                 "player 1: QZ3 Test Stick\n"
                                 "(test) player 1: up\n"
                                 "(test) player 1: up punch\n"
                                 "(test) player 1: right guard\n"
                                 "(test) player 1: down left kick escape\n"
                                 "(test) player 1: start\n"
                                 "(test) player 1: -\n";
    EXPECT_EQ(log, expected);
    char* mapping = SDL_GetGamepadMappingForGUID(SDL_StringToGUID(guid.c_str()));
    ASSERT_NE(mapping, nullptr);
    std::printf("mapping: %s\n", mapping);
    EXPECT_EQ(
        std::string(mapping).rfind(guid + ",QZ3 Test Stick,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,"
                                          "lefttrigger:b6,righttrigger:b7,back:b8,start:b9,dpup:h0.1,dpright:h0.2,"
                                          "dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,",
                                   0),
        0u);
    SDL_free(mapping);
    registry.close_pads();
    SDL_CloseJoystick(slot);
    SDL_Quit();
}
