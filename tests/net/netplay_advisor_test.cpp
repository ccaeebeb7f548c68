// The input-delay advice over a session whose timing fields the test sets, the rollback
// allowance, and the session's automatic delay.
#include <gtest/gtest.h>

#include "net/delay_advisor.h"
#include "tests/net/netplay_fakes.h"

namespace {

using qznet::DelayAdvisor;
using qznet::Session;

struct Advised {
    qz3test::ScriptLink link;
    qz3test::FakeGame game;
    Session s{&link, game, {}, {}, false, {}};
    DelayAdvisor advisor;

    Advised(double rtt, double jitter, int delay) {
        s.frames = 500;
        s.rtt = rtt;
        s.jitter = jitter;
        s.options.input_delay = delay;
    }
    // Advice at `now`, applied as the lobby client applies it.
    int32_t at(double now, bool between_rounds = false) {
        const int32_t advice = advisor.advise(s, now, between_rounds);
        if (advice >= 0) s.options.input_delay = std::min(advice, 15);
        return advice;
    }
};

TEST(DelayAdvisor, nothing_before_frame_121_or_a_round_trip) {
    Advised early(40, 5, 2);
    early.s.frames = 120;
    EXPECT_EQ(early.at(1000), -1);
    Advised unmeasured(0, 0, 2);
    EXPECT_EQ(unmeasured.at(1000), -1);
    EXPECT_FALSE(unmeasured.advisor.primed);
}

TEST(DelayAdvisor, need_follows_ping_jitter_and_the_peers_allowance) {
    struct Row {
        double rtt, jitter;
        int peer_allowance;
        int need;
    };
    const Row rows[] = {
        {40, 5, -1, 1},                       // ceil(25 / 17.384) - 2 = 0, at least 1 once the round trip is a frame
        {10, 0, -1, 0},                       // under a frame: 0 allowed
        {200, 10, -1, 5},                     // ceil(110 / 17.384) = 7, minus 2
        {200, 10, 0, 7},    {200, 10, 9, 4},  // the allowance counts up to 3
        {1000, 100, 0, 15},
    };
    for (const Row& row : rows) {
        Advised a(row.rtt, row.jitter, 2);
        a.s.peer_allowance = row.peer_allowance;
        EXPECT_EQ(a.advisor.need(a.s, row.rtt), row.need) << row.rtt << " " << row.peer_allowance;
    }
}

TEST(DelayAdvisor, first_advice_is_the_need_with_its_words) {
    Advised a(200, 10, 2);
    a.advisor.slow = true;
    EXPECT_EQ(a.at(5000), 5);
    EXPECT_EQ(a.advisor.text, "ping 200 ms, jitter 10 ms, a slow frame here");
}

TEST(DelayAdvisor, a_rise_waits_2_s_then_steps_one_frame_every_6_frames) {
    Advised a(40, 5, 1);
    EXPECT_EQ(a.at(0), 1);  // primed at the need
    a.s.rtt = 200;          // now 5 frames are needed
    a.s.jitter = 10;
    EXPECT_EQ(a.at(100), -1);
    EXPECT_EQ(a.at(2000), -1);
    EXPECT_EQ(a.at(2100), 2);  // 2000 ms since the need began
    EXPECT_EQ(a.advisor.text, "ping 200 ms, jitter 10 ms, for 2 s");
    EXPECT_EQ(a.at(2120), -1);  // the same frame
    a.s.frames += 5;
    EXPECT_EQ(a.at(2140), -1);
    a.s.frames += 1;
    EXPECT_EQ(a.at(2160), 3);
    for (int expected : {4, 5}) {
        a.s.frames += 6;
        EXPECT_EQ(a.at(2200), expected);
    }
    a.s.frames += 6;
    EXPECT_EQ(a.at(2300), -1);  // reached
}

TEST(DelayAdvisor, lowering_waits_3_s_then_one_per_second_or_straight_between_rounds) {
    Advised a(40, 5, 6);
    EXPECT_EQ(a.at(0), 1);
    a.s.options.input_delay = 6;  // the player's choice, higher than needed
    EXPECT_EQ(a.at(100), -1);
    EXPECT_EQ(a.at(3000), -1);
    EXPECT_EQ(a.at(3100), 5);
    EXPECT_EQ(a.advisor.text, "ping 40 ms, jitter 5 ms");
    EXPECT_EQ(a.at(3600), -1);
    EXPECT_EQ(a.at(4100), 4);
    EXPECT_EQ(a.at(4200, true), 1);
    EXPECT_EQ(a.advisor.text, "ping 40 ms, jitter 5 ms, between rounds");
}

TEST(DelayAdvisor, busy_windows_start_a_trial_of_one_frame_more) {
    Advised a(40, 5, 1);
    EXPECT_EQ(a.at(0), 1);
    double now = 0;
    auto window = [&](uint64_t holds) {
        a.s.holds_ahead += holds;
        now += 3000;
        a.s.frames += 10;
        return a.at(now);
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window(20), -1) << i;  // busy, but within the first 15 s
    EXPECT_EQ(window(20), 2);                                    // 15 s in: the trial raises by one
    EXPECT_TRUE(a.advisor.trial);
    EXPECT_EQ(a.advisor.text, "20 frames held back in 3 s");
    EXPECT_EQ(window(20), -1);
    EXPECT_EQ(window(20), -1);  // two windows as bad as before: the trial failed
    EXPECT_FALSE(a.advisor.trial);
    EXPECT_EQ(a.advisor.trial_failures, 1);
    EXPECT_DOUBLE_EQ(a.advisor.next_trial_at, now + 120000);
}

TEST(DelayAdvisor, rollback_allowance) {
    struct Row {
        uint64_t advanced;
        double frame_cost, rerun_cost;
        bool slow;
        int allowance;
    };
    const Row rows[] = {
        {100, 6, 3, false, 3},       {100, 6, 3, true, 2},   {500, 6, 3, false, 3},
        {500, 14, 3, false, 0},      {500, 10, 0, false, 0},  // 0.8 x 10 per re-run
        {500, 0.04, 0.01, false, 3},
    };
    for (const Row& row : rows) {
        Advised a(40, 5, 2);
        a.s.advanced = row.advanced;
        a.s.frame_cost = row.frame_cost;
        a.s.rerun_cost = row.rerun_cost;
        a.advisor.slow = row.slow;
        EXPECT_EQ(a.advisor.rollback_allowance(a.s), row.allowance) << row.frame_cost << " " << row.rerun_cost;
    }
}

TEST(SessionTiming, automatic_delay_only_rises_in_a_match) {
    Advised a(100, 20, 2);
    EXPECT_EQ(a.s.automatic_delay(), 6);  // ceil(70 / 17.384) + 1
    a.s.set_auto_delay(true);
    EXPECT_EQ(a.s.auto_delay, 6);
    a.s.rtt = 10;
    a.s.jitter = 0;
    a.s.set_auto_delay(true);  // already on: unchanged
    EXPECT_EQ(a.s.auto_delay, 6);
    a.s.set_auto_delay(false);
    EXPECT_FALSE(a.s.auto_delay_on);
}

}  // namespace
