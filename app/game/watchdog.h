// The watchdog: a detached thread that says in the log where the program hangs when the main
// loop has not begun a pass for a while, and which step the main loop and the game thread were
// in. It only reports.
//
// The counter and the two labels are plain atomics with constant initialisers, so they are
// trivially destructible: the detached thread may still read them while the process's static
// objects are being destroyed. Labels point at constant texts that are never freed and are
// published with an atomic exchange.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Advanced by the main loop at the start of every pass.
extern std::atomic<uint64_t> pass_counter;
// The main loop's current step; "starting" before the loop.
extern std::atomic<const char*> main_label;
// The game thread's work: "idle" (also before the thread exists), "a frame", "a match's step".
extern std::atomic<const char*> game_label;

// The watchdog's thread function: one check a second, for ever.
void Watchdog();

// The checks themselves: `sleep_second` sleeps one second and returns false to end the loop;
// `log` takes each finished line.
void watch_passes(const std::atomic<uint64_t>& counter, const std::atomic<const char*>& main_step,
                  const std::atomic<const char*>& game_step, const std::function<bool()>& sleep_second,
                  const std::function<void(const char*)>& log);
