// What boot, restart and the match-start hook read and write besides the host: the settings,
// the start-up's switches and the main loop's flags. SDL_main owns the variables (its settings
// and its main loop) and hands them over by reference; tests make their own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/files/settings.h"

class game_menu;
class NvramSaver;
struct SDL_Renderer;

struct BootState {
    BootState(Settings& settings_, bool& settings_changed_, bool& online_board_)
        : settings(settings_), settings_changed(settings_changed_), online_board(online_board_) {}

    Settings& settings;      // cheat_ostrel and arcade_coins
    bool& settings_changed;  // settings.ini must be written again
    bool& online_board;      // the board holds an online match's NVRAM and settings
    bool pc_way = true;      // FREE PLAY and an unseen boot; false in the arcade way
    bool show_boot = false;  // --show-boot
    bool script_loaded = false;
    uint64_t boot_frames = 0;  // the boot frame counter; the main loop runs a boot that is seen
};

// restart_game's steps outside the host.
struct RestartSteps {
    game_menu* menus = nullptr;           // closed first; may be null
    SDL_Renderer* renderer = nullptr;     // painted black; may be null
    NvramSaver* nvram = nullptr;          // saves the NVRAM when it changed; may be null
    std::function<void()> clear_pending;  // the main loop's pending-frame state
    std::function<void()> reset_loop;     // the main loop's counters and flags for the new run, restarted set
};

// The match-start hook's view of the main loop.
struct MatchStartState {
    MatchStartState(bool& online_board_, std::vector<uint8_t>& user_nvram_)
        : online_board(online_board_), user_nvram(user_nvram_) {}

    bool& online_board;
    std::vector<uint8_t>& user_nvram;  // the player's backup RAM, then the 128 EEPROM bytes
    // Clears the main loop's picture flags, frame counters and flags for the match.
    std::function<void()> reset_loop;
};
