// The Troupe Match edition's team mode (one against one, or three against three) kept the same in
// the program's settings and in the game's arcade settings in backup RAM. The game may change
// its byte itself in its own test menu; the program's setting then follows it. The per-frame
// inputs run the sync every frame, and the Game page's team-mode row toggles the setting.
//
// The team-mode byte is the description's `team_size` index in the arcade-settings block of
// backup RAM (`settings_at`): 1 one against one, 0 three against three. The base game has none.
#pragma once

#include <cstdint>
#include <functional>

namespace tk {
class Tarsus;
}

struct TroupeModeSync {
    tk::Tarsus* board = nullptr;
    std::function<void()> wait_idle;      // the game thread idle; empty when it never started
    const bool* suspended = nullptr;      // the host holds the sync off
    uint8_t* troupe_match_1v1 = nullptr;  // the setting
    int32_t* remembered = nullptr;        // the byte as last seen or written; -1 none
    bool* changed = nullptr;              // the settings must be saved
    bool* cleared = nullptr;              // a host flag that a game-made change clears
};

// What the team-mode row reaches of the host.
struct TroupeModeRow {
    TroupeModeSync* sync = nullptr;
    const bool* locked = nullptr;          // the row does nothing while set
    bool* second_flag = nullptr;           // cleared by a toggle
    std::function<int32_t()> online_mode;  // Online::Mode; empty: 0
};

void sync_troupe_mode(TroupeModeSync& sync);
// The row's change and activate: flips the setting and writes it into backup RAM.
void toggle_troupe_mode(TroupeModeRow& row);
