// qz3-mini: the whole program, built from the same app code as qz3, playing the mini game's sound
// variant instead of the real games, for the runs under a test display.
//
// QZ3_MINI_EVENT (quit, device-lost or f12) pushes that event into SDL's queue once the main loop
// has begun pass QZ3_MINI_EVENT_PASS (default 120), so that the runs can reach the event rules
// from outside.
#define SDL_MAIN_AVAILABLE
#include <SDL3/SDL_main.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/program.h"
#include "app/watchdog.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

const tk::GameDesc* const mini_games[] = {&qz3test::mini_game_sound, nullptr};

bool test_event(const char* name, SDL_Event& event) {
    event = SDL_Event{};
    if (std::strcmp(name, "quit") == 0) {
        event.type = SDL_EVENT_QUIT;
    } else if (std::strcmp(name, "device-lost") == 0) {
        event.type = SDL_EVENT_RENDER_DEVICE_LOST;
    } else if (std::strcmp(name, "f12") == 0) {
        event.type = SDL_EVENT_KEY_DOWN;
        event.key.scancode = SDL_SCANCODE_F12;
        event.key.key = SDLK_F12;
        event.key.down = true;
    } else {
        return false;
    }
    return true;
}

// Waits on the watchdog's pass counter, then pushes the event (SDL's queue takes events from any
// thread). Detached: the process may end before it does.
void start_test_event() {
    const char* name = std::getenv("QZ3_MINI_EVENT");
    if (!name) return;
    SDL_Event event;
    if (!test_event(name, event)) {
        std::fprintf(stderr, "qz3-mini: QZ3_MINI_EVENT: no such event: %s\n", name);
        return;
    }
    const char* pass_text = std::getenv("QZ3_MINI_EVENT_PASS");
    const uint64_t pass = pass_text ? std::strtoull(pass_text, nullptr, 10) : 120;
    std::thread([event, pass]() mutable {
        while (pass_counter.load() < pass) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::fprintf(stderr, "qz3-mini: the test event at pass %llu\n", static_cast<unsigned long long>(pass));
        SDL_PushEvent(&event);
    }).detach();
}

}  // namespace

int SDL_main(int argc, char* argv[]) {
    start_test_event();
    return run_program(argc, argv, GameTable{mini_games});
}
