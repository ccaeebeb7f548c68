// qz3-mini with its presents held to a 30-a-second screen clock: the passes, one present each,
// are timed from outside by when the window log's lines reach the log; without the clock the same
// passes run much faster.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/app/mini_run.h"
#include "tests/support/sanitizer.h"

using namespace qz3test;

namespace {

using Clock = std::chrono::steady_clock;

TEST_F(MiniRun, a_screen_clock_of_30_holds_presents_near_30_a_second) {
    env["QZ3_TEST_SCREEN_HZ"] = "30";
    env["QZ3_TEST_WINDOW_LOG"] = "1";
    // Pictures only every 120th pass and a small window: passes far quicker than the clock's.
    env["QZ3_TEST_NO_PICTURES"] = "1";
    env["QZ3_WINDOW"] = "320x240";
    env["QZ3_MINI_EVENT"] = "quit";
    env["QZ3_MINI_EVENT_PASS"] = "200";
    Child child({QZ3_MINI, zip().string()}, env, work().string());
    ASSERT_TRUE(child.started());

    // When the lines of passes 60 and 180 first appear (the log is written unbuffered).
    Clock::time_point at60{}, at180{};
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(150);
    while (Clock::now() < give_up && at180 == Clock::time_point{}) {
        const std::string text = log();
        const Clock::time_point now = Clock::now();
        if (at60 == Clock::time_point{} && text.find("(test) pass 60: ") != std::string::npos) at60 = now;
        if (at180 == Clock::time_point{} && text.find("(test) pass 180: ") != std::string::npos) at180 = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const ChildResult result = child.wait(60);
    ASSERT_EQ(result.code, 0) << result.err << log();
    ASSERT_NE(at60, Clock::time_point{}) << log();
    ASSERT_NE(at180, Clock::time_point{}) << log();
    const double seconds = std::chrono::duration<double>(at180 - at60).count();
    const double rate = 120 / seconds;
    std::printf("120 passes in %.2f s: %.1f presents a second\n", seconds, rate);
    // Loose below, for a loaded machine or a sanitizer's slower passes; above, the clock's grid
    // allows no more than 30.
    EXPECT_GT(rate, 12.0 / sanitizer_slowdown);
    EXPECT_LT(rate, 32.0);
    EXPECT_NE(log().find("screen: 120.00 Hz"), std::string::npos) << "the refresh the pacing takes\n" << log();
}

}  // namespace
