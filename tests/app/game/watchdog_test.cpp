// The watchdog's reports over a simulated clock: a main loop that begins a pass every second,
// except while it stalls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game/watchdog.h"

namespace {

struct Stall {
    uint64_t from;  // the first second without a pass
    uint64_t seconds;
};

std::vector<std::string> watch(const std::vector<Stall>& stalls, uint64_t run_seconds, uint64_t step = 1,
                               uint64_t counter_start = 0) {
    std::atomic<uint64_t> counter{counter_start};
    std::atomic<const char*> main_step{"drawing"};
    std::atomic<const char*> game_step{"a frame"};
    std::vector<std::string> lines;
    uint64_t now = 0;
    auto sleep_second = [&] {
        ++now;
        bool stalled = false;
        for (const Stall& s : stalls) stalled |= now >= s.from && now < s.from + s.seconds;
        if (!stalled) counter += step;
        return now <= run_seconds;
    };
    watch_passes(counter, main_step, game_step, sleep_second, [&](const char* line) { lines.push_back(line); });
    return lines;
}

std::string stalled_line(int seconds) {
    return "watchdog: no picture for " + std::to_string(seconds) +
           " s: the main loop at \"drawing\", the game's thread at \"a frame\"\n";
}

std::string again_line(int seconds) { return "watchdog: going again after " + std::to_string(seconds) + " s\n"; }

TEST(Watchdog, reports_a_stall_at_5_and_every_30_seconds_and_the_recovery) {
    struct Case {
        const char* name;
        std::vector<Stall> stalls;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no stall", {}, {}},
        {"4 s: nothing at all", {{10, 4}}, {}},
        {"5 s", {{10, 5}}, {stalled_line(5), again_line(5)}},
        {"47 s", {{10, 47}}, {stalled_line(5), stalled_line(30), again_line(47)}},
        {"95 s", {{10, 95}}, {stalled_line(5), stalled_line(30), stalled_line(60), stalled_line(90), again_line(95)}},
        {"two stalls count apart",
         {{10, 6}, {20, 4}, {40, 7}},
         {stalled_line(5), again_line(6), stalled_line(5), again_line(7)}},
        {"a stall still going at the end", {{100, 100}}, {stalled_line(5), stalled_line(30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(watch(c.stalls, 150), c.lines);
    }
}

TEST(Watchdog, a_counter_that_jumps_or_wraps_is_progress) {
    EXPECT_EQ(watch({}, 60, 7), std::vector<std::string>{});
    EXPECT_EQ(watch({}, 60, 1, UINT64_MAX - 20), std::vector<std::string>{});
    EXPECT_EQ(watch({{5, 10}}, 60, 3, UINT64_MAX - 10), (std::vector<std::string>{stalled_line(5), again_line(10)}));
}

TEST(Watchdog, labels_start_as_the_loop_and_thread_have_not) {
    EXPECT_STREQ(main_label.load(), "starting");
    EXPECT_STREQ(game_label.load(), "idle");
}

}  // namespace
