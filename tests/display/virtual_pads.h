// Test support of the controls: SDL started on the offscreen video driver, real SDL virtual
// joysticks moved by the test, and a menu that records what the controls ask of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "display/menu_calls.h"
#include "tests/support/sdl_events.h"

// SDL with video (offscreen) and gamepads for each test; every stick attached is detached at
// the end.
class SdlPads : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Starts SDL's video and gamepad subsystems on the offscreen driver; false with a message.
bool start_sdl_for_pads();

// A virtual joystick of SDL's own making, opened so that the test can move it.
struct VirtualStick {
    SDL_JoystickID id = 0;
    SDL_Joystick* joystick = nullptr;
    bool triggers = false;  // a gamepad-type stick: axes 4 and 5 are triggers, at rest at -32768

    // An unknown joystick, or another type; type gamepad makes SDL map button i to gamepad
    // button i and the axes to leftx, lefty, rightx, righty and the triggers.
    static VirtualStick attach(const char* name, int buttons, int hats, int axes,
                               SDL_JoystickType type = SDL_JOYSTICK_TYPE_UNKNOWN, Uint16 vendor = 0x0a11,
                               Uint16 product = 0x0b22);
    void button(int i, bool down) const;
    void hat(int j, Uint8 value) const;
    void axis(int k, Sint16 value) const;
    // Lets go of every button, hat, axis and trigger.
    void release_all() const;
    void detach();
    std::string guid() const;
};

// Hands the sticks' new state to SDL's joysticks and gamepads.
void update_sticks();

// Sets a virtual gamepad's trigger axis so that SDL's gamepad reads exactly `value` (0..32767).
void set_trigger(const VirtualStick& stick, SDL_Gamepad* pad, SDL_GamepadAxis axis, Sint16 value);

// A menu that records its calls and routes events to the active capture as the engine does.
class RecordingMenu : public MenuCalls {
public:
    void capture(std::string prompt, std::function<bool(const SDL_Event&)> handler,
                 std::function<void()> done) override;
    void end_capture() override;
    bool capturing() const override { return static_cast<bool>(handler); }
    void toast(const std::string& text, double seconds) override;
    void refresh() override { ++refreshes; }

    // An event of the menu's routing: Escape ends the capture with its finish callback; other
    // events go to the handler, and true ends the capture.
    void send(const SDL_Event& event);
    void escape();

    std::vector<std::string> prompts;
    std::vector<std::string> toasts;
    std::vector<double> toast_seconds;
    int refreshes = 0;
    int end_captures = 0;

private:
    std::function<bool(const SDL_Event&)> handler;
    std::function<void()> done;
};

// stderr of a block of test code.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    std::string text() {
        if (!taken) {
            got = ::testing::internal::GetCapturedStderr();
            taken = true;
        }
        return got;
    }
    ~StderrCapture() { text(); }

private:
    bool taken = false;
    std::string got;
};
