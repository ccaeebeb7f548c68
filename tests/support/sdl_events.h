#pragma once
// SDL events as the event queue would deliver them, for tests that feed handlers directly.

#include <SDL3/SDL.h>

namespace qz3test {

inline SDL_Event key_down(SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = code;
    e.key.down = true;
    e.key.repeat = repeat;
    return e;
}

inline SDL_Event key_up(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_UP;
    e.key.scancode = code;
    return e;
}

inline SDL_Event pad_button(SDL_GamepadButton button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    e.gbutton.button = static_cast<Uint8>(button);
    e.gbutton.down = down;
    return e;
}

inline SDL_Event pad_axis(SDL_GamepadAxis axis, int value) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.axis = static_cast<Uint8>(axis);
    e.gaxis.value = static_cast<Sint16>(value);
    return e;
}

inline SDL_Event mouse_motion(float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event mouse_button(Uint8 button, bool down, float x, float y) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.button = button;
    e.button.down = down;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event wheel(float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = y;
    return e;
}

}  // namespace qz3test
