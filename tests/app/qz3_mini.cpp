// qz3-mini: the whole program, built from the same app code as qz3, playing the mini game's sound
// variant instead of the real games, for the runs under a test display.
//
// QZ3_MINI_EVENT (quit, device-lost, f12, f4 or p, the pause key) pushes that event into SDL's
// queue once the main loop has begun pass QZ3_MINI_EVENT_PASS (default 120), so that the runs can
// reach the event rules from outside. A list "name@pass,name@pass..." pushes each at its own pass.
//
// QZ3_MINI_CAMERA gives the shown scenes' viewport a game camera (the identity: the mini game's
// models are placed in view space without a numbered matrix), so that the free camera has a main
// viewport to capture; QZ3_MINI_ONLINE_MODE=N makes the free camera take the online mode as N.
//
// QZ3_MINI_SELECT (any value) plays the same game as a select screen (screen 20), for the runs of
// the select screens' widescreen fill.
//
// QZ3_MINI_MATCH (any value) plays the match variant, a round for two players that the online
// driver can follow, for the runs of two copies playing online.
//
// QZ3_MINI_STAGE (any value) plays the stage variant: the model in a full-screen viewport over a
// stage map with its sky, layers 2 and 3 scrolling, for the runs of the side fill, the margins,
// the in-between pictures' backdrop and the free camera's sky.
//
// QZ3_MINI_SHIFT_LOG (any value) logs every drawn picture's place between the frames, the 2D
// shift the picture drawer gave the composer and the frame's layer shift:
// "qz3-mini: picture %llu frame %llu t %.4f wide shift %.3f %.3f layer shift %.3f %.3f before %.3f %.3f\n",
// the frame being the shown scene's serial.
//
// Each variant wants its own zip: mini-game-zip writes them (--sound, --select, --match, --stage).
#define SDL_MAIN_AVAILABLE
#include <SDL3/SDL_main.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/game/game.h"
#include "app/game/watchdog.h"
#include "app/start/program.h"
#include "display/composition.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

const tk::GameDesc* const mini_games[] = {&qz3test::mini_game_sound, nullptr};
const tk::GameDesc* const mini_select_games[] = {&qz3test::mini_game_select, nullptr};
const tk::GameDesc* const mini_match_games[] = {&qz3test::mini_game_match, nullptr};
const tk::GameDesc* const mini_stage_games[] = {&qz3test::mini_game_stage, nullptr};

void key_event(SDL_Event& event, SDL_Scancode scancode, SDL_Keycode key) {
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.scancode = scancode;
    event.key.key = key;
    event.key.down = true;
}

bool test_event(const std::string& name, SDL_Event& event) {
    event = SDL_Event{};
    if (name == "quit")
        event.type = SDL_EVENT_QUIT;
    else if (name == "device-lost")
        event.type = SDL_EVENT_RENDER_DEVICE_LOST;
    else if (name == "f12")
        key_event(event, SDL_SCANCODE_F12, SDLK_F12);
    else if (name == "p")
        key_event(event, SDL_SCANCODE_P, SDLK_P);
    else if (name == "f4")
        key_event(event, SDL_SCANCODE_F4, SDLK_F4);
    else
        return false;
    return true;
}

using TimedEvent = std::pair<SDL_Event, uint64_t>;  // the event and the pass it is pushed at

// The events of QZ3_MINI_EVENT in their order; false (with the log line) for a name it has not.
bool test_events(const std::string& text, uint64_t default_pass, std::vector<TimedEvent>& events) {
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, end - at);
        const size_t sign = item.find('@');
        const std::string name = item.substr(0, sign);
        SDL_Event event;
        if (!test_event(name, event)) {
            std::fprintf(stderr, "qz3-mini: QZ3_MINI_EVENT: no such event: %s\n", name.c_str());
            return false;
        }
        const uint64_t pass =
            sign == std::string::npos ? default_pass : std::strtoull(item.c_str() + sign + 1, nullptr, 10);
        events.emplace_back(event, pass);
        at = end + 1;
    }
    return true;
}

// Waits on the watchdog's pass counter, then pushes each event (SDL's queue takes events from any
// thread). Detached: the process may end before it does.
void start_test_event() {
    const char* text = std::getenv("QZ3_MINI_EVENT");
    if (!text) return;
    const char* pass_text = std::getenv("QZ3_MINI_EVENT_PASS");
    std::vector<TimedEvent> events;
    if (!test_events(text, pass_text ? std::strtoull(pass_text, nullptr, 10) : 120, events)) return;
    std::thread([events]() mutable {
        for (auto& [event, pass] : events) {
            while (pass_counter.load() < pass) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::fprintf(stderr, "qz3-mini: the test event at pass %llu\n", static_cast<unsigned long long>(pass));
            SDL_PushEvent(&event);
        }
    }).detach();
}

// The shown scenes' viewports without a game camera get the identity as matrix 0.
void game_camera(Game& game) {
    for (video::Scene& scene : game.frame_pictures.shown_scenes) {
        for (video::Viewport& viewport : scene.viewports) {
            if (viewport.camera_matrix >= 0) continue;
            viewport.camera_matrix = 0;
            video::Mat4::identity(viewport.camera);
        }
    }
}

}  // namespace

int SDL_main(int argc, char* argv[]) {
    start_test_event();
    GameTable table{std::getenv("QZ3_MINI_MATCH")    ? mini_match_games
                    : std::getenv("QZ3_MINI_STAGE")  ? mini_stage_games
                    : std::getenv("QZ3_MINI_SELECT") ? mini_select_games
                                                     : mini_games};
    // The camera is given again after every drawing as well, so that a shown scene built anew
    // (a pause under the free camera rebuilds it) has it from the next picture on.
    static Game* camera_game = nullptr;
    const bool give_camera = std::getenv("QZ3_MINI_CAMERA") != nullptr;
    if (give_camera) {
        table.frame_published = [](Game& game) {
            camera_game = &game;
            game_camera(game);
        };
    }
    if (const char* mode = std::getenv("QZ3_MINI_ONLINE_MODE")) {
        const int32_t value = int32_t(std::strtol(mode, nullptr, 10));
        table.camera_online_mode = [value] { return value; };
    }
    const bool shift_log = std::getenv("QZ3_MINI_SHIFT_LOG") != nullptr;
    if (give_camera || shift_log) {
        table.picture_drawn = [count = uint64_t(0), give_camera, shift_log](
                                  const FramePictures& shown, const CompositionInputs& drawn, double t) mutable {
            if (give_camera && camera_game) game_camera(*camera_game);
            if (!shift_log) return;
            const uint64_t frame = shown.shown_scenes[shown.shown_slot & 1].serial;
            std::fprintf(stderr,
                         "qz3-mini: picture %llu frame %llu t %.4f wide shift %.3f %.3f layer shift %.3f %.3f before %.3f "
                         "%.3f\n",
                         static_cast<unsigned long long>(++count), static_cast<unsigned long long>(frame), t,
                         double(drawn.wide_shift[0]),
                         double(drawn.wide_shift[1]), double(shown.shift[0]), double(shown.shift[1]),
                         double(shown.shift_before[0]), double(shown.shift_before[1]));
        };
    }
    return run_program(argc, argv, table);
}
