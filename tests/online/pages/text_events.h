#pragma once
// Typed text as SDL's event queue would deliver it, for the entry handler and the entry pages.

#include <SDL3/SDL_events.h>

namespace pages_test {

inline SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.text = text;
    return e;
}

}  // namespace pages_test
