// The button set-up of the Controls pages: a pad whose buttons come out wrong (or an arcade
// stick) is taught by pressing each of ten controls when asked. The pad's raw joystick inputs
// are read once per main-loop pass; the answers become an SDL gamepad mapping for the pad's
// GUID, handed to SDL at once and kept in the settings' pad_mapping lines, and the player's
// Guard, Punch, Kick, Escape and Start pad bindings follow the standard buttons it gives them.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_joystick.h>

#include "display/control_settings.h"
#include "display/menu_calls.h"
#include "display/pad_registry.h"
#include "localisation/text.h"

class ButtonSetup {
public:
    // The clock gives SDL's millisecond ticks; empty means SDL_GetTicks.
    ButtonSetup(MenuCalls& menu, PadRegistry& registry, ControlSettings settings, std::function<uint64_t()> clock = {});
    ButtonSetup(const ButtonSetup&) = delete;
    ButtonSetup& operator=(const ButtonSetup&) = delete;
    ~ButtonSetup();

    int32_t player = -1;               // the running set-up's player; -1 none
    SDL_Joystick* joystick = nullptr;  // the device under the player's gamepad
    int32_t step = 0;                  // the step asked, 0 to 9
    bool held = false;                 // waiting until nothing on the pad is pressed
    uint64_t since = 0;                // ms tick at which the current wait began
    bool skip = false;                 // Delete or Backspace asked to skip the step
    std::vector<std::string> answers;  // one input per finished step; "" skipped
    std::vector<int16_t> rest;         // each axis's value at the start
    std::string old_mapping;           // SDL's mapping of the pad at the start; "" none

    // The "Set up buttons" row of a player's page.
    void start(int p);
    // Once per main-loop pass, after the pass's events.
    void poll();
    // The capture's handler and finish callback.
    bool on_key(const SDL_Event& event);
    void on_stop();

private:
    void prompt();
    void record(const std::string& input);
    void finish();
    void add_field(const std::string& field, const std::string& input);
    // Ends the set-up: the joystick closed, no player.
    void close();
    // Ends the set-up from the pass, with the capture, a toast and a log line.
    void stop(tr::text toast_text, const char* log_line);
    uint64_t now() const;

    MenuCalls& menu;
    PadRegistry& registry;
    ControlSettings settings;
    std::function<uint64_t()> clock;
    // The mapping being built, with its written fields and its used inputs.
    std::string mapping;
    std::set<std::string> written;
    std::set<std::string> used;
};
