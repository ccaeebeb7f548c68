// The two players' inputs of one board frame: the keyboard and the two players' pads read into
// the board's 24 input bytes, with the request a pad (or a bound key) makes of the host.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <SDL3/SDL_gamepad.h>

#include "display/controls.h"

// The board's inputs: byte 2 x input + player (player 0 or 1), each 0 or 1. Test and service
// are only ever set in player 1's byte.
struct PlayerInputs {
    enum Input : int { coin, start, test, service, up, down, left, right, punch, kick, guard, escape };
    uint8_t bytes[24] = {};

    uint8_t& at(Input input, int player) { return bytes[2 * input + player]; }
    uint8_t at(Input input, int player) const { return bytes[2 * input + player]; }
};

// One player's reading state across frames, owned by the host.
struct PlayerInputState {
    uint8_t back_held = 0;        // Back was held in the previous call (a chord may be under way)
    uint8_t chord_used = 0;       // a chord was used while Back was held: no action on release
    uint8_t start_pad_latch = 0;  // the pad's start control in the previous call
    uint8_t menu_pad_latch = 0;
    uint8_t touchpad_latch = 0;
    uint8_t sticks_latch = 0;   // both stick presses held together
    int32_t coin_frames = 0;    // frames left of the coin pulse
    int32_t start_frames = -1;  // frames since the start pulse began; -1 none

    bool operator==(const PlayerInputState&) const = default;
};

// The form both records take when the menus close: whatever is still held is not a new press,
// and a held Back does not fire on release.
PlayerInputState all_held_input_state();

// What a frame's inputs ask of the host: 1 opens the pause menu, 2 steps the render scale,
// 3 steps the picture shape. When several arise the last one wins.
using InputRequest = int;
inline constexpr InputRequest request_none = 0;
inline constexpr InputRequest request_pause_menu = 1;
inline constexpr InputRequest request_render_scale = 2;
inline constexpr InputRequest request_picture_shape = 3;

// Edge latches of the bound keys and of the shoulder chords, one byte per player, and the test
// trace's last text. The plain entry point keeps one set for the life of the process.
struct InputLatches {
    uint8_t start_key[2] = {};
    uint8_t coin_key[2] = {};
    uint8_t coin_pad[2] = {};
    uint8_t menu_key[2] = {};
    uint8_t chord_left_shoulder[2] = {};
    uint8_t chord_right_shoulder[2] = {};
    std::string traced;  // player 1's inputs as last printed by the QZ3_TEST_VJOY trace
};

// Reads both players. `keys` is SDL's keyboard state array (indexed by scancode); either pad may
// be null. `free_play`: bound coin controls give no coin. Only reads SDL's state; the host pumps
// SDL's events before.
InputRequest read_player_inputs(PlayerInputs& out, SDL_Gamepad* const pads[2], PlayerInputState states[2],
                                const PlayerControls controls[2], std::span<const bool> keys, bool free_play);
InputRequest read_player_inputs(InputLatches& latches, PlayerInputs& out, SDL_Gamepad* const pads[2],
                                PlayerInputState states[2], const PlayerControls controls[2],
                                std::span<const bool> keys, bool free_play);
