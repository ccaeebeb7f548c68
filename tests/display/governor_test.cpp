// The governor on a clock of the test's own: when it decides, what it cuts and gives back, and
// how it counts missed refreshes.
#include "display/governor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr uint64_t ms = 1000000ull;
constexpr uint64_t s = 1000 * ms;

struct GovernedPictures : testing::Test {
    DisplaySettingValues values;
    RenderScale scale;
    Governor governor;
    uint64_t clock = 100 * s;
    double refresh = 60;

    void SetUp() override {
        values.scale = 3;
        values.antialiasing = 3;
        values.smooth_motion = 0;
        scale.in_force = 3;
        governor.settings = values.view();
        governor.render_scale = &scale;
        governor.aspect = [] { return 4.0f / 3.0f; };
        governor.refresh_rate = [this] { return refresh; };
        governor.now = [this] { return clock; };
        governor.governing = true;
    }

    // Pictures 1 ms apart on the clock.
    void pictures(int count, double picture, double cpu, bool smooth = false) {
        for (int i = 0; i < count; ++i) {
            governor.sample(picture, cpu, smooth);
            clock += ms;
        }
    }
    // Past the 2 s hold of a decision.
    void after_hold() { clock = governor.hold_until + ms; }
};

TEST_F(GovernedPictures, the_31st_sample_is_the_first_decision) {
    // Antialiasing 3 at 3x is 2 in force; one lowering turns it off.
    testing::internal::CaptureStderr();
    pictures(30, 40, 5);
    EXPECT_EQ(scale.antialias_cut, 0);
    pictures(1, 40, 5);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scale.antialias_cut, 2);
    EXPECT_NE(log.find("governor: pictures take 40.0 ms, over a frame's time: antialiasing lowered to off for now\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(governor.samples, 0);
    EXPECT_EQ(governor.hold_until, clock - ms + 2 * s);
}

TEST_F(GovernedPictures, slow_pictures_lower_antialiasing_then_the_scale_and_smooth_motion_only_above_65_hz) {
    struct Case {
        double refresh;
        bool held_first;
    };
    for (Case c : {Case{60, false}, Case{144, true}}) {
        SCOPED_TRACE(c.refresh);
        refresh = c.refresh;
        values.smooth_motion = 1;
        governor.lift_cuts();
        after_hold();
        pictures(31, 40, 5, true);
        EXPECT_EQ(governor.smooth_held, c.held_first);
        if (c.held_first) {
            after_hold();
            pictures(31, 40, 5, true);
        }
        EXPECT_EQ(scale.antialias_cut, 2);
        EXPECT_EQ(scale.in_force, 3);
        after_hold();
        pictures(31, 40, 5, true);
        EXPECT_EQ(scale.in_force, 2);
        EXPECT_EQ(governor.scale_cut, 1);
        after_hold();
        pictures(31, 40, 5, true);
        after_hold();
        pictures(31, 40, 5, true);
        EXPECT_EQ(scale.in_force, 1) << "the scale stops at 1x";
        EXPECT_EQ(governor.scale_cut, 2);
        EXPECT_EQ(governor.smooth_held, c.held_first);
    }
}

TEST_F(GovernedPictures, a_window_of_100_refreshes_or_fewer_never_sets_missing) {
    struct Case {
        int presents;
        int late;
        bool missing;
    };
    // A present is late after 1.5 refresh intervals; more than a tenth late makes the verdict.
    for (Case c : {Case{100, 100, false}, Case{101, 10, false}, Case{101, 11, true}, Case{150, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.presents << " presents, " << c.late << " late");
        governor.hold(0);
        uint64_t t = clock;
        governor.after_present(t, 0, 60, false);  // the previous present
        for (int i = 0; i < c.presents; ++i) {
            t += i < c.late ? 30 * ms : 16 * ms;
            governor.after_present(t, 2 * ms, 60, true);
        }
        EXPECT_EQ(governor.refreshes, c.presents);
        EXPECT_EQ(governor.missed, c.late);
        governor.after_present(clock + 3 * s + ms, 2 * ms, 60, false);
        EXPECT_EQ(governor.missing, c.missing);
        EXPECT_EQ(governor.last_refreshes, c.presents);
        EXPECT_EQ(governor.last_missed, c.late);
        EXPECT_EQ(governor.refreshes, 0);
        clock += 4 * s;
    }
}

TEST_F(GovernedPictures, a_pass_longer_than_a_refresh_is_not_counted) {
    governor.hold(0);
    governor.after_present(clock, 0, 60, false);
    governor.after_present(clock + 40 * ms, 20 * ms, 60, true);
    governor.after_present(clock + 80 * ms, 2 * ms, 60, false);
    EXPECT_EQ(governor.refreshes, 0);
    EXPECT_EQ(governor.missed, 0);
}

TEST_F(GovernedPictures, the_missed_verdict_lowers_a_step_even_within_budget) {
    governor.missing = 1;
    governor.last_missed = 40;
    governor.last_refreshes = 180;
    testing::internal::CaptureStderr();
    pictures(31, 2, 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("governor: 40 of 180 refreshes missed (the GPU or the present, not the pictures' 2.0 ms)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(scale.antialias_cut, 2);
    EXPECT_EQ(governor.missed_episodes, 1);
    EXPECT_EQ(governor.missing, 0) << "the hold starts a new counting window";
}

TEST_F(GovernedPictures, calm_pictures_give_a_step_back_after_a_wait_that_grows_with_missed_episodes) {
    struct Case {
        int episodes;
        uint64_t wait;
    };
    for (Case c :
         {Case{0, 10 * s}, Case{1, 10 * s}, Case{2, 20 * s}, Case{3, 40 * s}, Case{4, 60 * s}, Case{7, 60 * s}}) {
        SCOPED_TRACE(c.episodes);
        governor.hold(0);
        scale.in_force = 2;
        governor.scale_cut = 1;
        governor.missed_episodes = c.episodes;
        pictures(31, 1, 1);
        uint64_t calm_since = governor.calm_since;
        ASSERT_NE(calm_since, 0u);
        clock = calm_since + c.wait;
        pictures(1, 1, 1);
        EXPECT_EQ(scale.in_force, 2) << "not before the wait is over";
        clock = calm_since + c.wait + ms;
        testing::internal::CaptureStderr();
        pictures(1, 1, 1);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(scale.in_force, 3);
        EXPECT_EQ(governor.scale_cut, 0);
        EXPECT_EQ(log, "governor: calm again: the render scale back up to 3x\n");
        EXPECT_EQ(governor.calm_since, 0u);
    }
}

TEST_F(GovernedPictures, pictures_that_are_not_calm_enough_restart_the_calm_time) {
    scale.in_force = 2;
    governor.scale_cut = 1;
    pictures(31, 1, 1);
    ASSERT_NE(governor.calm_since, 0u);
    // 5 ms at 2x would be 11.25 ms at 3x: not under 0.6 of the 14.4 ms budget.
    for (int i = 0; i < 200; ++i) pictures(1, 5, 1);
    EXPECT_EQ(governor.calm_since, 0u);
    EXPECT_EQ(governor.scale_cut, 1);
}

TEST_F(GovernedPictures, lifting_the_cuts_ends_them_and_keeps_the_wait_of_the_missed_episodes) {
    values.scale = 0;
    scale.automatic = 4;
    scale.in_force = 2;
    governor.scale_cut = 2;
    scale.antialias_cut = 1;
    governor.smooth_held = 1;
    governor.missed_episodes = 4;
    testing::internal::CaptureStderr();
    governor.lift_cuts();
    governor.lift_cuts();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "governor: a setting changed: its cuts lifted\n") << "logged only while a cut was in force";
    EXPECT_EQ(scale.in_force, 4) << "the automatic scale for the setting 0";
    EXPECT_EQ(scale.antialias_cut, 0);
    EXPECT_EQ(governor.scale_cut, 0);
    EXPECT_EQ(governor.smooth_held, 0);
    EXPECT_EQ(governor.missed_episodes, 4) << "the missed episodes are never forgotten in a run";
    EXPECT_EQ(governor.hold_until, clock + 3 * s);
}

TEST_F(GovernedPictures, pictures_spent_on_the_cpu_keep_the_scale_and_say_so_once) {
    testing::internal::CaptureStderr();
    pictures(31, 40, 38);
    uint64_t first_hold = governor.hold_until;
    after_hold();
    pictures(31, 40, 38);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "governor: pictures take 40.0 ms, 38.0 of it on the CPU at any scale: the scale and antialiasing "
              "kept\n");
    EXPECT_EQ(scale.antialias_cut, 0);
    EXPECT_EQ(scale.in_force, 3);
    EXPECT_GT(governor.hold_until, first_hold) << "each keep still holds";
}

TEST_F(GovernedPictures, nothing_is_sampled_without_the_switch) {
    ASSERT_EQ(std::getenv("QZ3_GOVERN"), nullptr);
    Governor plain;
    EXPECT_FALSE(plain.governing);
    plain.settings = governor.settings;
    plain.render_scale = &scale;
    for (int i = 0; i < 500; ++i) plain.sample(100, 1, false);
    EXPECT_EQ(plain.samples, 0);
    EXPECT_EQ(scale.antialias_cut, 0);
    EXPECT_EQ(scale.in_force, 3);
}

}  // namespace
