// The boss-stage picker: a filter on one player's input word (net/input_word.h) while that
// player picks the stage on the game's stage screen. The player asks for the Ostrel version,
// the QZ3 version or the plain stage with a button and Start, and the picker presses the
// confirming buttons at a second at which the game's luck gives what was asked. Offline it
// also sets the game's luck counter so that the current second is the lucky one; online it can
// only act through the player's own inputs, so it holds Start and counts down to the lucky
// second, or refuses when none is left.
//
// It reads (and offline writes) game RAM between frames, on the main thread, while the board
// does not run. It acts only for the known game program: a description whose game-mode byte
// lies at 0x102008.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace tk {
class Tarsus;
}

// Where the picker's log lines and notices go: the menu's toast, and the time until which the
// host shows the "not now" notice.
struct StagePickReporter {
    std::function<void(const std::string& text, double seconds)> toast;  // empty: no toasts
    std::function<uint64_t()> now_ms;                                    // SDL milliseconds; empty: SDL's clock
    std::atomic<uint64_t> not_now_until{0};                              // SDL milliseconds; 0 none
};

// The stage screen's timer T (seconds x 64 + a frame part) as the second it shows.
int64_t select_timer_seconds(int64_t timer);
// Whether a confirm at T counts as one in second `second`.
bool select_timer_at(int64_t timer, int64_t second);
// The timer second at which the game's luck counter gives the Ostrel version.
int32_t ostrel_stage_wait(const tk::Tarsus& board);

struct OstrelStagePick {
    // The setting's modes: 0 off, 3 to 6 the Ostrel version when Guard, Punch, Kick or Escape
    // confirms, 7 Start + Guard / Start + Punch / a button alone. Anything else acts as 7.
    int32_t mode = 7;
    uint16_t history[2][32] = {};  // each player's last filtered words, a ring
    int32_t ring_pos[2] = {};      // the next ring position; the caller advances it (`remember`)
    bool active[2] = {};           // the picker has taken over this pick
    bool cave[2] = {};             // the Troupe Match edition's cave
    bool holding[2] = {};          // a QZ3-version pick is under way
    bool plain_guess[2] = {};      // at the QZ3 request the cursor was on stage 4 or 6
    bool reported[2] = {};         // the game's pick has been reported
    bool replay[2] = {};           // a plain-stage pick is under way
    uint16_t replay_buttons[2] = {};
    int32_t target[2] = {-1, -1};   // the timer second chosen offline; -1 none
    int32_t wait[2] = {-1, -1};     // seconds to show for an online Ostrel pick; the caller resets it
    uint16_t last_buttons[2] = {};  // last frame's Punch, Kick, Guard and Escape bits

    // The word the game sees for `player` (0 or 1). `frames_ahead`: how many frames later the
    // word reaches the game (0 offline, the input delay online). The status and number are for
    // `report`.
    uint16_t filter(tk::Tarsus& board, int player, uint16_t word, int frames_ahead, bool offline, int32_t& pick_status,
                    int32_t& pick_number);
    // The stage under the cursor once the player's recent words and `word` have reached the game.
    int predict(const tk::Tarsus& board, int player, uint16_t word, int frames_ahead) const;
    // The filtered word into the player's ring, which advances.
    void remember(int player, uint16_t word);

    // Log lines and notices of a filter's outcome.
    static void report(StagePickReporter& reporter, int32_t pick_status, int32_t pick_number);
};
