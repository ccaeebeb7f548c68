// The players' control bindings: fifteen actions, each on two keys and two pad controls, and the
// pad a player uses. How they are kept in settings.ini, how a pressed key or pad control becomes
// a binding on the Controls pages, and how bindings are named there and in prompts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>

enum class ControlAction : int {
    up,
    down,
    left,
    right,
    guard,
    punch,
    kick,
    escape,
    guard_punch,
    punch_kick,
    guard_kick,
    all_three,
    start,
    coin,
    menu,
};

inline constexpr int control_action_count = 15;
// The first action that a pad binding drives: the directions always come from a pad's d-pad and
// left stick.
inline constexpr int first_pad_action = static_cast<int>(ControlAction::guard);

// Pad control values beside SDL's button numbers.
inline constexpr int32_t pad_none = -1;
inline constexpr int32_t pad_left_trigger = 100;
inline constexpr int32_t pad_right_trigger = 101;

// The settings key suffix of an action: "up", "guard_punch", ...
const char* control_action_name(int action);

struct PlayerControls {
    // A record built without default_controls has nothing bound.
    int32_t key[control_action_count] = {};  // SDL scancodes; 0 unbound
    // SDL gamepad buttons, 100 and 101 the triggers; -1 unbound
    int32_t pad[control_action_count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t key2[control_action_count] = {};  // second keys, as key
    int32_t pad2[control_action_count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::string pad_name = "auto";  // "auto", "none" or one pad's GUID text

    bool operator==(const PlayerControls&) const = default;
};

// A player's bindings as a new installation has them; player 0 or 1.
PlayerControls default_controls(int player);

// Fills one player's bindings from the settings reader's keys ("p1_" or "p2_" and pad, key_,
// pad_, key2_ or pad2_ with an action name); a missing key leaves its binding as it was.
void read_controls(PlayerControls& controls, const std::map<std::string, std::string>& values, int player);

// Appends one player's settings lines to `out`: the pad choice, the 15 keys, the 11 pad controls
// from guard to menu, then the second keys and second pad controls that are bound.
void write_controls(const PlayerControls& controls, std::string& out, int player);

// One binding slot of the Controls pages, with what its capture changes.
struct BindingSlot {
    PlayerControls* players = nullptr;  // both players' records, player 1 first
    int player = 0;                     // 0 or 1
    bool second = false;                // key2 / pad2 instead of key / pad
    ControlAction action = ControlAction::up;
    uint8_t* changed = nullptr;  // the host's settings-changed flag
    bool allow_back = false;     // pad slots: the Back button may be bound
};

// Capture handlers: true when the event was taken (the capture then ends), false to let the
// capture go on and the event reach the host.
bool key_capture_filter(const BindingSlot& slot, const SDL_Event& event);
bool pad_capture_filter(const BindingSlot& slot, const SDL_Event& event);

// What the Controls pages show for the slot's pad binding.
std::string pad_binding_text(const BindingSlot& slot);

// Player 1's start control in capitals, for prompts that ask for it: named after the pad's own
// labels when player 1 has a pad and a start pad binding, else after the key.
std::string start_control_name(const PlayerControls& player1, SDL_Gamepad* const pads[2]);
