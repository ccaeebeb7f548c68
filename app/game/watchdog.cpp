#include "app/game/watchdog.h"

#include <chrono>
#include <cstdio>
#include <thread>

std::atomic<uint64_t> pass_counter{0};
std::atomic<const char*> main_label{"starting"};
std::atomic<const char*> game_label{"idle"};

namespace {

constexpr uint64_t first_report_s = 5;
constexpr uint64_t report_every_s = 30;

}  // namespace

void watch_passes(const std::atomic<uint64_t>& counter, const std::atomic<const char*>& main_step,
                  const std::atomic<const char*>& game_step, const std::function<bool()>& sleep_second,
                  const std::function<void(const char*)>& log) {
    uint64_t last = counter.load();
    uint64_t stalled = 0;
    char line[256];
    while (sleep_second()) {
        const uint64_t now = counter.load();
        if (now == last) {
            ++stalled;
            if (stalled == first_report_s || (stalled > first_report_s && stalled % report_every_s == 0)) {
                std::snprintf(line, sizeof line,
                              "watchdog: no picture for %llu s: the main loop at \"%s\", the game's thread at \"%s\"\n",
                              static_cast<unsigned long long>(stalled), main_step.load(), game_step.load());
                log(line);
            }
        } else {
            if (stalled >= first_report_s) {
                std::snprintf(line, sizeof line, "watchdog: going again after %llu s\n",
                              static_cast<unsigned long long>(stalled));
                log(line);
            }
            stalled = 0;
        }
        last = now;
    }
}

void Watchdog() {
    watch_passes(
        pass_counter, main_label, game_label,
        [] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return true;
        },
        [](const char* line) { std::fputs(line, stderr); });
}
