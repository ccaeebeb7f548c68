// The host's side of the netplay adapter: the function objects that start-up installs in the
// adapter's hook slots. They run on the thread that drives the adapter: the main thread, or the
// game thread when the main loop posts a pass's last online step as a job.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/game/cores.h"
#include "app/game/game.h"
#include "app/game/watchdog.h"
#include "menu/game_menu.h"

namespace {

// One number as "%lf" reads it, in the C locale whatever the process's is: leading blanks, an
// optional sign. Advances `text` past it; false when there is none.
bool read_number(const char*& text, double& value) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const char* start = text;
    if (*start == '+') ++start;
    const char* end = start + std::strlen(start);
    const std::from_chars_result result = std::from_chars(start, end, value);
    if (result.ec != std::errc()) return false;
    text = result.ptr;
    return true;
}

constexpr uint64_t boot_window_ms = 1000;

}  // namespace

TestFrameTime parse_test_frame_time(const char* text) {
    TestFrameTime pace;
    if (text == nullptr) return pace;
    double* fields[3] = {&pace.ms, &pace.period, &pace.ms_in_window};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*text != ',') break;
            ++text;
        }
        if (!read_number(text, *fields[i])) break;
    }
    return pace;
}

double test_frame_minimum(const TestFrameTime& pace, double start_seconds, bool unseen) {
    if (!(pace.ms > 0)) return 0;
    double ms = pace.ms;
    if (pace.period > 0 && std::fmod(start_seconds, pace.period) < 2) ms = pace.ms_in_window;
    return unseen ? 0.4 * ms : ms;
}

void Game::net_frame_hook(bool unseen) {
    const uint64_t t0 = SDL_GetTicksNS();
    if (unseen) {
        const bool lines_were = lines_on;
        lines_on = false;
        board.run_frame();
        lines_on = lines_were;
    } else {
        run_frame_timed();
        finish_frame(true, true);
        count_frame_core();
    }

    const double minimum_ms = test_frame_minimum(test_frame_time, double(t0) / 1e9, unseen);
    if (minimum_ms > 0) {
        const uint64_t until = t0 + uint64_t(minimum_ms * 1e6);
        while (SDL_GetTicksNS() < until) {
        }
    }
}

void Game::match_start_wait() {
    main_label.exchange("a match's start: waiting for the game's thread");
    if (!game_thread.joinable()) return;
    wait_idle();  // returns at once on the game thread itself
}

void Game::match_start_reset(bool boss, MatchStartState& state) {
    main_label.exchange("a match's start: the sound and the pictures reset");
    rom_picture_mode.exchange(boss ? 3 : 0);
    // The player's own NVRAM, to be put back after the match; a second match start before that
    // keeps the player's, not the first match's.
    if (!state.online_board) {
        const uint8_t* eeprom = reinterpret_cast<const uint8_t*>(board.eeprom.contents);
        state.user_nvram.assign(board.backup.begin(), board.backup.end());
        state.user_nvram.insert(state.user_nvram.end(), eeprom, eeprom + sizeof board.eeprom.contents);
        state.online_board = true;
    }
    if (state.reset_loop) state.reset_loop();
    reset_sound_and_pictures();
    lines_on = false;  // the online glue sets it again when the match's pictures start
}

bool Game::restore_user_nvram(const std::vector<uint8_t>& kept) {
    const size_t backup = board.backup.size(), eeprom = sizeof board.eeprom.contents;
    if (kept.size() != backup + eeprom) return false;
    std::memcpy(board.backup.data(), kept.data(), backup);
    std::memcpy(board.eeprom.contents, kept.data() + backup, eeprom);
    return true;
}

void match_boot_progress(game_menu* menus, SDL_Renderer* renderer) {
    SDL_PumpEvents();
    if (menus == nullptr) return;
    // The menus want to be seen until the VS banner's end, on their own clock.
    const uint64_t now = menus->ticks();
    if (menus->vs_until < now) return;
    menus->vs_until = std::max(menus->vs_until, now + boot_window_ms);
    if (renderer) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    menus->update(false);
    if (renderer) SDL_RenderPresent(renderer);
}
