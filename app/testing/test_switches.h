// The test switches that bend the run's timing or make it write extra files, so that pacing, the
// governor, determinism and the match-found chime can be tried without a person at the machine:
//
//   QZ3_TEST_SCREEN_HZ    R[,S]  presents held to an R-a-second grid; S (else 120) as the refresh
//   QZ3_TEST_LOAD         ms:s   each drawn picture costs ms x scale² more for the first 5 + s s
//   QZ3_TEST_NO_PICTURES         pictures drawn only on every 120th pass
//   QZ3_TEST_RAM_LOG      path   every 30th published frame's main-RAM fingerprint
//   QZ3_TEST_MATCH_STATES        the board's state as a match's frames 0 and 1 start, with its
//                                section index, in the data folder (match_state_0.bin and
//                                match_state_0.sections, ...: tools/state_diff.cpp compares two)
//
// QZ3_TEST_FRAME_MS is the netplay frame runner's (app/game/game.h), QZ3_TEST_CHIME_WAV start-up's,
// QZ3_TEST_RESIZE and QZ3_TEST_WINDOW_LOG the window's (display/window.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tk {
class Tarsus;
}

inline constexpr double most_screen_clock_rate = 1e9;  // a higher R is taken as this

struct ScreenClock {
    double rate = 0;         // presents a second; 0: off (the variable unset, or R <= 1)
    double refresh = 120;    // what the pacing takes as the screen's refresh
    uint64_t next_tick = 0;  // ns; 0 until the first present
};
ScreenClock parse_screen_clock(const char* text);

// After a present at `now`: the next tick of the clock's grid after now, and how long to sleep
// until it (0 when it is a second or more away). The first present starts the grid.
uint64_t screen_clock_wait(ScreenClock& clock, uint64_t now);

struct PictureLoad {
    double ms = 0;       // per picture at render scale 1; off unless above 0
    double seconds = 0;  // the load lasts 5 + seconds
};
PictureLoad parse_picture_load(const char* text);
// The extra milliseconds of a picture drawn `since_start` seconds after the drawing began.
double picture_load_ms(const PictureLoad& load, double since_start, int scale);

inline constexpr uint64_t no_pictures_every = 120;  // passes
inline constexpr uint64_t ram_log_every = 30;       // published frames

// 64-bit FNV-1a over the bytes, from this program's own offset basis.
uint64_t ram_fingerprint(const uint8_t* bytes, size_t size);

inline constexpr uint32_t match_state_frames = 2;  // the match's first frames whose states are written

// The board's state and its section index as <folder>/match_state_<frame>.bin and .sections.
// False, with the error, when a file could not be written whole.
bool write_match_state(tk::Tarsus& board, const std::string& folder, uint32_t frame, std::string& error);

struct TestSwitches {
    ScreenClock screen_clock;
    PictureLoad load;
    uint64_t load_since = 0;  // ns: the main loop's start
    bool no_pictures = false;
    std::string ram_log_path;  // empty: no RAM log
    FILE* ram_log = nullptr;   // opened on first use; closed at exit by the system
    bool ram_log_tried = false;

    // Reads the variables (once, at the main loop's start, `now` its time).
    void read(uint64_t now);
    // The screen's refresh rate the pacing sees: the clock's when it is on, else `display`'s.
    double refresh_rate(const std::function<double()>& display) const;
    // Right after each present: the wait for the next tick.
    void after_present(uint64_t now);
    // Right after a picture is drawn.
    void after_drawing(uint64_t now, int scale) const;
    // When the published-frame count is `count`: a line of the RAM log on every 30th.
    void frame_published(uint64_t count, const uint8_t* ram, size_t size);
};
