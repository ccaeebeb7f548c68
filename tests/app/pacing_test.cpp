// The frame grant, the half-frame start, the screen check, the display's own rate and the
// pass-end sleeps on a test clock and a test audio queue. Expected numbers are worked out from
// the rules by hand (board rate 57.52416, one frame of sound 3,064 bytes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/pacing.h"

namespace {

constexpr uint64_t ms_ns = 1'000'000;
constexpr uint64_t s_ns = 1'000'000'000;
constexpr uint64_t t0 = 10 * s_ns;

// A loop in the middle of a run: 1,000 frames started, nothing owed.
MainLoop running_loop() {
    MainLoop loop;
    loop.pace_clock = t0;
    loop.frames_started = 1000;
    loop.due_frames = 1000;
    loop.first_pass_done = true;
    return loop;
}

GrantFacts pass_after(uint64_t dt_ns, int64_t queued) {
    GrantFacts facts;
    facts.now = t0 + dt_ns;
    facts.queued = queued;
    return facts;
}

struct GrantCase {
    const char* name;
    uint64_t dt_ns;
    int64_t queued;     // -1 without a stream
    double queued_avg;  // the smoothed queue before the pass
    double picture_ms;  // picture_ms_avg
    bool tab;
    bool online;
    double lead;       // frames ahead of the peer
    int32_t frames;    // expected frames_this_pass
    double due_ahead;  // expected due_frames - 1000
    int32_t cap;       // expected frame_cap
};

TEST(FrameGrant, one_pass_from_a_level_start) {
    const GrantCase cases[] = {
        // 1 ms: 58.0994016 x 0.001 owed, but a nearly dry queue forces 3 (the limit is max(cap, 3)).
        {"empty queue forces three frames", 1 * ms_ns, 0, 0, 0, false, false, 0, 3, 3.0, 2},
        // c = 0: 57.52416 x 0.05 = 2.876208.
        {"three frames queued keep the board rate", 50 * ms_ns, 9192, 9192, 0, false, false, 0, 2, 2.876208, 2},
        // c = (5 - 3) x 0.005 = 0.01: 56.9489184 x 0.05 = 2.84744592.
        {"five frames queued slow the board by 1 %", 50 * ms_ns, 15320, 15320, 0, false, false, 0, 2, 2.84744592, 2},
        {"52,088 bytes is not yet an overflow", 50 * ms_ns, 52088, 52088, 0, false, false, 0, 2, 2.84744592, 2},
        // 5.69 owed, cut to 2, then the overflow takes them all and due stays a frame ahead.
        {"an overflow grants none", 100 * ms_ns, 52089, 52089, 0, false, false, 0, 0, 1.0, 2},
        // A queue below one frame of sound forces 3; one whole frame of it forces none.
        {"a queue just under a frame forces three", 1 * ms_ns, 3063, 3063, 0, false, false, 0, 3, 3.0, 2},
        {"a frame of sound queued forces none", 1 * ms_ns, 3064, 3064, 0, false, false, 0, 0, 0.0580994016, 2},
        // The smoothed queue moves min(2 x 0.1, 1) of the way: 9,192 -> 10,417.6 bytes, 3.4 frames,
        // c = 0.002: 57.40911168 x 0.1 = 5.740911168 owed, 2 run, the excess 3 left.
        {"the queue is smoothed", 100 * ms_ns, 15320, 9192, 0, false, false, 0, 2, 2.740911168, 2},
        // 8.3410032 owed is no stall: capped at 2; 9.2038656 owed is one.
        {"eight owed is caught up by the cap", 145 * ms_ns, 9192, 9192, 0, false, false, 0, 2, 2.3410032, 2},
        {"nine owed is a stall", 160 * ms_ns, 9192, 9192, 0, false, false, 0, 1, 1.0, 2},
        // 57 owed: dropped; one frame.
        {"a one-second stall runs one frame", 1000 * ms_ns, 9192, 9192, 0, false, false, 0, 1, 1.0, 2},
        {"a one-second stall with a dry queue runs three", 1000 * ms_ns, 0, 0, 0, false, false, 0, 3, 3.0, 2},
        // 6.9028992 owed; 20 ms pictures allow 4, the excess 2 leaves due.
        {"20 ms pictures run at most four", 120 * ms_ns, 9192, 9192, 20, false, false, 0, 4, 4.9028992, 4},
        {"40 ms pictures run at most six", 120 * ms_ns, 9192, 9192, 40, false, false, 0, 6, 6.9028992, 6},
        {"quick pictures run at most two", 120 * ms_ns, 9192, 9192, 5, false, false, 0, 2, 2.9028992, 2},
        {"a picture of exactly one frame's time keeps two", 120 * ms_ns, 9192, 9192, 17.38400004450304, false, false, 0,
         2, 2.9028992, 2},
        {"a picture of exactly two frames' time keeps four", 120 * ms_ns, 9192, 9192, 34.76800008900608, false, false,
         0, 4, 4.9028992, 4},
        // 0.5752416 owed: nothing due, yet Tab runs 8 and due is level with them.
        {"Tab runs eight", 10 * ms_ns, 9192, 9192, 0, true, false, 0, 8, 8.0, 2},
        {"Tab runs eight through an overflow", 10 * ms_ns, 60000, 60000, 0, true, false, 0, 8, 8.0, 2},
        {"Tab runs eight past a stall", 1000 * ms_ns, 9192, 9192, 0, true, false, 0, 8, 8.0, 2},
        {"no stream: the board rate, no minimum", 50 * ms_ns, -1, 0, 0, false, false, 0, 2, 2.876208, 2},
        // Online the queue is the sound thread's: neither the rate nor the minimum read it.
        {"online play ignores the queue", 50 * ms_ns, 0, 0, 0, false, true, 0, 2, 2.876208, 2},
        {"Tab does nothing online", 10 * ms_ns, -1, 0, 0, true, true, 0, 0, 0.5752416, 2},
        // s = 0.02 x lead, at most 0.06.
        {"two frames ahead slows by 4 %", 50 * ms_ns, -1, 0, 0, false, true, 2, 2, 2.76115968, 2},
        {"five frames ahead slows by 6 % only", 50 * ms_ns, -1, 0, 0, false, true, 5, 2, 2.70363552, 2},
        {"behind the peer: no slow-down", 50 * ms_ns, -1, 0, 0, false, true, -3, 2, 2.876208, 2},
        {"lead outside a match is ignored", 50 * ms_ns, -1, 0, 0, false, false, 5, 2, 2.876208, 2},
    };
    for (const GrantCase& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop = running_loop();
        loop.queued_avg = c.queued_avg;
        loop.picture_ms_avg = c.picture_ms;
        GrantFacts facts = pass_after(c.dt_ns, c.queued);
        facts.tab_held = c.tab;
        facts.online_play = c.online;
        facts.online_lead = c.lead;
        grant_frames(loop, facts);
        EXPECT_EQ(loop.frames_this_pass, c.frames);
        EXPECT_EQ(loop.frames_started, 1000u + uint64_t(c.frames));
        EXPECT_NEAR(loop.due_frames - 1000, c.due_ahead, 1e-9);
        EXPECT_EQ(loop.frame_cap, c.cap);
        EXPECT_EQ(loop.fast_forward, c.tab && !c.online);
        EXPECT_EQ(loop.pace_clock, facts.now);
        EXPECT_FALSE(loop.no_frames);
    }
}

TEST(FrameGrant, a_dry_queue_runs_three_frames_every_pass_whatever_the_clock) {
    MainLoop loop = running_loop();
    uint64_t now = t0;
    for (uint64_t dt : {uint64_t(0), 1 * ms_ns, 17 * ms_ns, 40 * ms_ns, 300 * ms_ns, 2 * s_ns, uint64_t(0)}) {
        now += dt;
        GrantFacts facts;
        facts.now = now;
        facts.queued = 1000;
        grant_frames(loop, facts);
        EXPECT_GE(loop.frames_this_pass, 3) << "after " << dt << " ns";
    }
}

TEST(FrameGrant, an_overflow_lasting_keeps_due_within_one_frame) {
    MainLoop loop = running_loop();
    loop.queued_avg = 60000;
    uint64_t now = t0;
    for (int pass = 0; pass < 40; ++pass) {
        now += 30 * ms_ns;
        GrantFacts facts;
        facts.now = now;
        facts.queued = 60000;
        grant_frames(loop, facts);
        EXPECT_EQ(loop.frames_this_pass, 0);
        EXPECT_LE(loop.due_frames - double(loop.frames_started), 1.0);
    }
    EXPECT_EQ(loop.frames_started, 1000u);
    // Once the queue drains to three frames, the pass runs what is due again (no backlog).
    now += 30 * ms_ns;
    GrantFacts facts;
    facts.now = now;
    facts.queued = 9192;
    grant_frames(loop, facts);
    EXPECT_GE(loop.frames_this_pass, 1);
    EXPECT_LE(loop.frames_this_pass, 2);
}

TEST(FrameGrant, held_passes_owe_nothing_afterwards) {
    MainLoop loop = running_loop();
    loop.even_raw = 3;
    loop.even_paced = 2;
    loop.frame_cap = 6;
    GrantFacts facts = pass_after(1500 * ms_ns, 9192);
    facts.hold = true;
    facts.tab_held = true;
    grant_frames(loop, facts);
    EXPECT_EQ(loop.frames_this_pass, 0);
    EXPECT_TRUE(loop.no_frames);
    EXPECT_FALSE(loop.fast_forward);
    EXPECT_EQ(loop.frame_cap, 2);
    EXPECT_DOUBLE_EQ(loop.due_frames, 1000);
    EXPECT_DOUBLE_EQ(loop.paused_s, 1.5);
    EXPECT_EQ(loop.even_raw, 0);
    EXPECT_EQ(loop.even_paced, 0);
    EXPECT_EQ(loop.pace_clock, facts.now);

    // 50 ms later the pass runs 50 ms of frames, not 1.55 s of them.
    loop.queued_avg = 9192;
    GrantFacts next;
    next.now = facts.now + 50 * ms_ns;
    next.queued = 9192;
    grant_frames(loop, next);
    EXPECT_FALSE(loop.no_frames);
    EXPECT_EQ(loop.frames_this_pass, 2);
    EXPECT_NEAR(loop.due_frames - 1000, 2.876208, 1e-9);
}

TEST(FrameGrant, online_play_is_never_held) {
    MainLoop loop = running_loop();
    GrantFacts facts = pass_after(50 * ms_ns, -1);
    facts.online_play = true;
    facts.hold = true;  // the menu open over a match
    grant_frames(loop, facts);
    EXPECT_FALSE(loop.no_frames);
    EXPECT_EQ(loop.frames_this_pass, 2);
}

TEST(FrameGrant, a_recording_decides_the_frames_and_nothing_is_owed_after) {
    MainLoop loop = running_loop();
    GrantFacts facts = pass_after(2 * s_ns, 0);
    facts.recording = true;
    facts.recording_frames = 8;
    grant_frames(loop, facts);
    EXPECT_EQ(loop.frames_this_pass, 8);
    EXPECT_EQ(loop.frames_started, 1008u);
    EXPECT_DOUBLE_EQ(loop.due_frames, 1008);
    EXPECT_EQ(loop.pace_clock, facts.now);
}

TEST(FrameGrant, the_first_pass_owes_nothing_on_an_unset_clock) {
    MainLoop loop;
    GrantFacts facts;
    facts.now = 5 * s_ns;
    facts.queued = -1;
    grant_frames(loop, facts);
    EXPECT_EQ(loop.frames_this_pass, 0);
    EXPECT_EQ(loop.pace_clock, facts.now);
}

// 60 Hz with vsync and smooth motion: the pass times wobble around a refresh.
struct EvenRig {
    MainLoop loop = running_loop();
    uint64_t now = t0;
    EvenRig() {
        loop.screen_hz = 60;
        loop.pass_time_avg = 1.0 / 60;
    }
    GrantFacts facts(uint64_t dt_ns) {
        now += dt_ns;
        GrantFacts f;
        f.now = now;
        f.queued = -1;
        f.smooth_motion = true;
        f.window_visible = true;
        f.target_rate = 60;
        return f;
    }
};

TEST(EvenPacing, wobbling_pass_times_snap_to_60_hz_refreshes) {
    EvenRig rig;
    // 15.9 ms: m = one refresh; d = 0.9 / 60 + 0.1 x 0.0159 = 0.01659 s.
    double before = rig.loop.due_frames;
    grant_frames(rig.loop, rig.facts(15'900'000));
    EXPECT_NEAR(rig.loop.due_frames - before, 57.52416 * 0.01659, 1e-9);
    // 17.5 ms: d = 0.0334 - 0.01659 = 0.01681, snapped to 1/60 + 0.1 x (0.01681 - 1/60) = 0.016681.
    before = rig.loop.due_frames;
    grant_frames(rig.loop, rig.facts(17'500'000));
    EXPECT_NEAR(rig.loop.due_frames - before, 57.52416 * 0.016681, 1e-9);

    // Over many passes every pass gets nearly the same share, and the board keeps the real clock.
    const uint64_t wobble[] = {15'900'000, 17'500'000, 16'200'000, 17'100'000};
    for (int pass = 0; pass < 400; ++pass) {
        before = rig.loop.due_frames;
        grant_frames(rig.loop, rig.facts(wobble[pass % 4]));
        EXPECT_NEAR(rig.loop.due_frames - before, 57.52416 / 60, 57.52416 * 0.00015) << "pass " << pass;
    }
    EXPECT_NEAR(rig.loop.even_raw - rig.loop.even_paced, 0, 0.002);
}

TEST(EvenPacing, the_sums_start_over_far_into_a_run_without_a_jump) {
    EvenRig rig;
    rig.loop.even_raw = rig.loop.even_paced = 1'000'000 - 0.001;
    grant_frames(rig.loop, rig.facts(15'900'000));
    EXPECT_EQ(rig.loop.even_paced, 0);
    EXPECT_NEAR(rig.loop.even_raw, 0.0159 - 0.01659, 1e-8);
    // The next pass is paced as in a fresh run.
    const double before = rig.loop.due_frames;
    grant_frames(rig.loop, rig.facts(17'500'000));
    EXPECT_NEAR(rig.loop.due_frames - before, 57.52416 * 0.016681, 1e-6);
}

TEST(EvenPacing, applies_only_where_the_passes_keep_to_refreshes) {
    struct Case {
        const char* name;
        double screen_hz;
        double pass_time_avg;
        double target;
        bool smooth, visible, switch_on;
        bool snaps;
    };
    const Case cases[] = {
        {"60 Hz, vsync, smooth motion", 60, 1.0 / 60, 60, true, true, true, true},
        {"smooth motion off", 60, 1.0 / 60, 60, false, true, true, false},
        {"window hidden or occluded", 60, 1.0 / 60, 60, true, false, true, false},
        {"QZ3_NO_EVEN_PACE", 60, 1.0 / 60, 60, true, true, false, false},
        {"passes a refresh and a half apart", 60, 0.025, 60, true, true, true, false},
        {"144 Hz over a 60 a second target", 144, 1.0 / 144, 60, true, true, true, false},
        {"frame_limit 0 snaps at 144 Hz", 144, 1.0 / 144, target_picture_rate(0, 144, false), true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop = running_loop();
        loop.screen_hz = c.screen_hz;
        loop.pass_time_avg = c.pass_time_avg;
        const double p = 1 / c.screen_hz;
        GrantFacts facts = pass_after(uint64_t(p * 0.95 * 1e9), -1);
        facts.smooth_motion = c.smooth;
        facts.window_visible = c.visible;
        facts.even_pace_switch = c.switch_on;
        facts.target_rate = c.target;
        grant_frames(loop, facts);
        const double raw = double(uint64_t(p * 0.95 * 1e9)) / 1e9;
        const double paced = c.snaps ? p + 0.1 * (raw - p) : raw;
        EXPECT_NEAR(loop.due_frames - 1000, 57.52416 * paced, 1e-9);
        EXPECT_EQ(loop.even_paced != 0, c.snaps);
    }
}

TEST(FrameGrant, taking_back_and_starting_over) {
    MainLoop loop = running_loop();
    loop.frames_started = 1005;
    loop.due_frames = 1006.7;
    take_frames_back(loop, 3);
    EXPECT_EQ(loop.frames_started, 1002u);
    EXPECT_DOUBLE_EQ(loop.due_frames, 1003);
    take_frames_back(loop, 0);
    EXPECT_EQ(loop.frames_started, 1002u);
    EXPECT_DOUBLE_EQ(loop.due_frames, 1003);
    // Never below zero, whatever a loop hands back.
    MainLoop small;
    small.frames_started = 1;
    small.due_frames = 1.5;
    take_frames_back(small, 4);
    EXPECT_EQ(small.frames_started, 0u);
    EXPECT_DOUBLE_EQ(small.due_frames, 1);

    loop.even_raw = loop.even_paced = 4;
    level_pacing(loop, t0 + s_ns);
    EXPECT_DOUBLE_EQ(loop.due_frames, 1002);
    EXPECT_EQ(loop.frames_started, 1002u);
    EXPECT_EQ(loop.pace_clock, t0 + s_ns);
    EXPECT_EQ(loop.even_raw + loop.even_paced, 0);

    loop.even_raw = loop.even_paced = 4;
    restart_pacing(loop, t0 + 2 * s_ns);
    EXPECT_DOUBLE_EQ(loop.due_frames, 0);
    EXPECT_EQ(loop.frames_started, 0u);
    EXPECT_EQ(loop.pace_clock, t0 + 2 * s_ns);
    EXPECT_EQ(loop.even_raw + loop.even_paced, 0);
}

TEST(FrameGrant, smoothed_frame_and_picture_times) {
    MainLoop loop;
    note_board_frame(loop, 100);  // capped at 4 x 3 + 1 = 13: 3 + 0.02 x 10
    EXPECT_DOUBLE_EQ(loop.board_ms_avg, 3.2);
    loop.board_ms_avg = 3.0;
    note_board_frame(loop, 2);
    EXPECT_DOUBLE_EQ(loop.board_ms_avg, 2.98);

    note_picture(loop, 300);  // capped at 200: 0 + 0.1 x 200
    EXPECT_DOUBLE_EQ(loop.picture_ms_avg, 20);
    loop.no_frames = true;
    note_picture(loop, 5);
    EXPECT_DOUBLE_EQ(loop.picture_ms_avg, 20);
}

TEST(PictureRate, target_rates) {
    struct Case {
        int frame_limit;
        double screen_hz;
        bool held;
        double rate;
    };
    const Case cases[] = {
        {60, 144, false, 60}, {0, 144, false, 1e9}, {-1, 144, false, 144}, {-1, 144, true, 60},
        {0, 144, true, 60},   {30, 144, true, 30},  {144, 60, false, 144},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(target_picture_rate(c.frame_limit, c.screen_hz, c.held), c.rate)
            << c.frame_limit << " at " << c.screen_hz << (c.held ? " held" : "");
    }
}

TEST(HalfFrame, every_condition_must_hold) {
    MainLoop base = running_loop();
    base.due_frames = 1000.5;
    const HalfFrameFacts all_hold{true, false, true, false, false, true};
    EXPECT_TRUE(half_frame_due(base, all_hold));

    struct Case {
        const char* name;
        void (*spoil)(MainLoop&, HalfFrameFacts&);
    };
    const Case cases[] = {
        {"a frame in flight", [](MainLoop& l, HalfFrameFacts&) { l.frame_posted = true; }},
        {"pause after the frame", [](MainLoop& l, HalfFrameFacts&) { l.pause_after_frame = true; }},
        {"QZ3_NO_HALVES", [](MainLoop&, HalfFrameFacts& f) { f.halves_switch = false; }},
        {"a recording folder", [](MainLoop&, HalfFrameFacts& f) { f.recording = true; }},
        {"not running", [](MainLoop& l, HalfFrameFacts&) { l.running = false; }},
        {"Tab", [](MainLoop& l, HalfFrameFacts&) { l.fast_forward = true; }},
        {"no frames this pass", [](MainLoop& l, HalfFrameFacts&) { l.no_frames = true; }},
        {"smooth motion off", [](MainLoop&, HalfFrameFacts& f) { f.smooth_motion = false; }},
        {"frames ran without a game thread", [](MainLoop&, HalfFrameFacts& f) { f.ran_without_thread = true; }},
        {"the menu open", [](MainLoop&, HalfFrameFacts& f) { f.menu_open = true; }},
        {"the first pass", [](MainLoop& l, HalfFrameFacts&) { l.first_pass_done = false; }},
        {"online", [](MainLoop&, HalfFrameFacts& f) { f.online_idle = false; }},
        {"an online match began", [](MainLoop& l, HalfFrameFacts&) { l.online_match_begun = true; }},
        {"the board holds a match", [](MainLoop& l, HalfFrameFacts&) { l.online_board = true; }},
        {"less than half a frame due", [](MainLoop& l, HalfFrameFacts&) { l.due_frames = 1000.49; }},
    };
    for (const Case& c : cases) {
        MainLoop loop = base;
        HalfFrameFacts facts = all_hold;
        c.spoil(loop, facts);
        EXPECT_FALSE(half_frame_due(loop, facts)) << c.name;
    }
}

// The display: a mode rate and a vsync interval the test sets, counting the look-ups.
struct Screen {
    double hz = 60;
    bool vsync_known = true;
    int interval = 1;
    int looks = 0;
    ScreenFacts facts(uint64_t now, double target, bool hidden = false) {
        ScreenFacts f;
        f.now = now;
        f.hidden = hidden;
        f.target_rate = target;
        f.mode_refresh = [this] {
            ++looks;
            return hz;
        };
        f.vsync_interval = [this](int& out) {
            out = interval;
            return vsync_known;
        };
        return f;
    }
};

std::string check_logged(MainLoop& loop, ScreenPacer& pacer, const ScreenFacts& facts) {
    testing::internal::CaptureStderr();
    screen_check(loop, pacer, facts);
    return testing::internal::GetCapturedStderr();
}

TEST(ScreenCheck, first_check_logs_the_rate_and_vsync) {
    struct Case {
        const char* name;
        double hz;
        bool hidden;
        bool vsync_known;
        int interval;
        double target;
        const char* log;
        double screen_hz;
        bool each_refresh;
    };
    const Case cases[] = {
        {"60 Hz with vsync", 60, false, true, 1, 60, "screen: 60.00 Hz (a picture each refresh)\nvsync: on\n", 60,
         true},
        {"hidden", 60, true, true, 1, 60, "screen: 60.00 Hz\nvsync: on\n", 60, false},
        {"144 Hz, 60 aimed at", 144, false, true, 1, 60, "screen: 144.00 Hz\nvsync: on\n", 144, false},
        {"126 Hz is still each refresh", 126, false, true, 1, 126,
         "screen: 126.00 Hz (a picture each refresh)\nvsync: on\n", 126, true},
        {"an unknown rate counts as 60", 0, false, true, 1, 60,
         "screen: 60.00 Hz (a picture each refresh)\nvsync: on\n", 60, true},
        {"vsync refused", 60, false, true, 0, 60,
         "screen: 60.00 Hz (a picture each refresh)\nvsync: off (pictures by the budget, not a picture each refresh)\n",
         60, false},
        {"vsync unreadable", 60, false, false, 1, 60,
         "screen: 60.00 Hz (a picture each refresh)\nvsync: off (pictures by the budget, not a picture each refresh)\n",
         60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop;
        ScreenPacer pacer;
        Screen screen;
        screen.hz = c.hz;
        screen.vsync_known = c.vsync_known;
        screen.interval = c.interval;
        EXPECT_EQ(check_logged(loop, pacer, screen.facts(t0, c.target, c.hidden)), c.log);
        EXPECT_EQ(loop.screen_hz, c.screen_hz);
        EXPECT_EQ(loop.mode_hz, c.screen_hz);
        EXPECT_EQ(loop.present_each_refresh, c.each_refresh);
        EXPECT_EQ(loop.screen_checked_at, t0);
    }
}

TEST(ScreenCheck, later_checks_once_a_second_and_log_only_changes) {
    MainLoop loop;
    ScreenPacer pacer;
    Screen screen;
    check_logged(loop, pacer, screen.facts(t0, 60));
    EXPECT_EQ(screen.looks, 1);

    // Within the second nothing is looked up; the target still decides each pass.
    EXPECT_EQ(check_logged(loop, pacer, screen.facts(t0 + s_ns, 30)), "");
    EXPECT_EQ(screen.looks, 1);
    EXPECT_FALSE(loop.present_each_refresh);  // 1.05 x 30 < 60

    // The same rate a second later: silent; the pacer's rate, when it found one, is the screen's.
    pacer.pictures_per_second = 30;
    EXPECT_EQ(check_logged(loop, pacer, screen.facts(t0 + s_ns + 1, 60)), "");
    EXPECT_EQ(screen.looks, 2);
    EXPECT_EQ(loop.screen_hz, 30);

    // A new mode: logged, the pacer starts over.
    pacer.strikes = 1;
    screen.hz = 144;
    EXPECT_EQ(check_logged(loop, pacer, screen.facts(t0 + 3 * s_ns, 60)), "screen: 144.00 Hz\n");
    EXPECT_EQ(loop.screen_hz, 144);
    EXPECT_EQ(pacer.pictures_per_second, 0);
    EXPECT_EQ(pacer.strikes, 0);

    // vsync lost, then back.
    screen.interval = 0;
    EXPECT_EQ(check_logged(loop, pacer, screen.facts(t0 + 5 * s_ns, 144)),
              "vsync: off (pictures by the budget, not a picture each refresh)\n");
    EXPECT_FALSE(loop.vsync_on);
    screen.interval = -1;  // adaptive vsync counts as on
    EXPECT_EQ(check_logged(loop, pacer, screen.facts(t0 + 7 * s_ns, 144)), "vsync: on\n");
    EXPECT_TRUE(loop.present_each_refresh);
}

TEST(ScreenCheck, a_hidden_window_is_never_occluded) {
    MainLoop loop;
    ScreenPacer pacer;
    Screen screen;
    ScreenFacts facts = screen.facts(t0, 60, true);
    facts.occluded = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(screen_check(loop, pacer, facts));
    facts.hidden = false;
    EXPECT_TRUE(screen_check(loop, pacer, facts));
    testing::internal::GetCapturedStderr();
}

// Presents a given number of nanoseconds apart at 120 Hz with vsync; each present blocks for all
// but 1 ms of its interval, as a present that waits for the display does, unless told otherwise.
struct Presents {
    ScreenPacer pacer;
    uint64_t now = t0;
    std::string log;
    Presents() { pacer.update(now - ms_ns, 120, true, now); }  // the first call evaluates nothing
    void run(uint64_t apart_ns, uint64_t for_ns, double refresh_hz = 120, bool vsync = true, uint64_t block_ns = 0) {
        if (block_ns == 0) block_ns = apart_ns - ms_ns;
        testing::internal::CaptureStderr();
        for (uint64_t end = now + for_ns; now < end;) {
            now += apart_ns;
            pacer.update(now - block_ns, refresh_hz, vsync, now);
        }
        log += testing::internal::GetCapturedStderr();
    }
    // Two seconds of every second present: the lower rate is taken.
    void settle_at_half_rate() {
        run(16'666'667, 2 * s_ns);
        ASSERT_EQ(pacer.pictures_per_second, 60);
        log.clear();
    }
};

TEST(ScreenPacer, every_second_present_of_120_hz_is_found_after_two_evaluations) {
    Presents p;
    EXPECT_EQ(p.pacer.last_check, t0);

    p.run(16'666'667, s_ns);  // one evaluation: a strike
    EXPECT_EQ(p.pacer.pictures_per_second, 0);
    EXPECT_EQ(p.pacer.strikes, 1);
    EXPECT_EQ(p.log, "");

    p.run(16'666'667, s_ns);  // the second in a row: taken
    EXPECT_EQ(p.pacer.pictures_per_second, 60);
    EXPECT_EQ(p.pacer.strikes, 0);
    EXPECT_EQ(p.log, "screen: takes 60 pictures a second, not 120 (presents 16.6 ms apart): a picture a frame\n");
}

TEST(ScreenPacer, a_strike_without_its_second_is_forgotten) {
    Presents p;
    p.run(16'666'667, s_ns);
    EXPECT_EQ(p.pacer.strikes, 1);
    // Presents as far apart that hardly block: the program is slow, not the display.
    p.run(16'666'667, s_ns, 120, true, 100'000);
    EXPECT_EQ(p.pacer.strikes, 0);
    EXPECT_EQ(p.pacer.pictures_per_second, 0);
}

TEST(ScreenPacer, each_refresh_again_is_trusted_30_seconds) {
    Presents p;
    p.settle_at_half_rate();

    p.run(8'333'333, 2 * s_ns);  // a picture each refresh again
    EXPECT_EQ(p.pacer.pictures_per_second, 0);
    EXPECT_EQ(p.log, "screen: takes a picture each refresh again (120 Hz): its rate trusted 30 s\n");
    // Said about a second into those two seconds: trusted until about 29 s from here.
    EXPECT_GT(p.pacer.trusted_until, p.now + 28 * s_ns);
    EXPECT_LE(p.pacer.trusted_until, p.now + 30 * s_ns);
    p.log.clear();

    // Every second present again: no lower rate while the trust lasts...
    p.run(16'666'667, 28 * s_ns);
    EXPECT_EQ(p.pacer.pictures_per_second, 0);
    EXPECT_EQ(p.log, "");
    // ...and two evaluations after it ran out, the lower rate is taken again.
    p.run(16'666'667, 4 * s_ns);
    EXPECT_EQ(p.pacer.pictures_per_second, 60);
}

TEST(ScreenPacer, a_lower_rate_follows_the_display_and_ends_without_vsync) {
    Presents p;
    p.settle_at_half_rate();

    p.run(25'000'000, 3 * s_ns);  // every third refresh
    EXPECT_EQ(p.pacer.pictures_per_second, 40);
    EXPECT_EQ(p.log, "screen: takes 40 pictures a second\n");
    p.log.clear();

    p.run(25'000'000, 1100 * ms_ns, 120, false);
    EXPECT_EQ(p.pacer.pictures_per_second, 0);
    EXPECT_EQ(p.log, "screen: no vsync pacing, its own rate (120 Hz) again\n");
}

TEST(ScreenPacer, the_screen_rate_follows_the_pacer) {
    MainLoop loop;
    loop.mode_hz = 120;
    loop.screen_hz = 120;
    loop.vsync_on = true;
    ScreenPacer pacer;
    pacer.pictures_per_second = 60;
    pacer.last_check = t0;
    note_present(loop, pacer, t0 + 10 * ms_ns, false, t0 + 17 * ms_ns);
    EXPECT_EQ(loop.screen_hz, 60);
    pacer.pictures_per_second = 0;
    note_present(loop, pacer, t0 + 27 * ms_ns, false, t0 + 34 * ms_ns);
    EXPECT_EQ(loop.screen_hz, 120);
    // Hidden: the presents are not vsync-paced, the next evaluation drops the lower rate.
    pacer.pictures_per_second = 60;
    testing::internal::CaptureStderr();
    note_present(loop, pacer, t0 + 2 * s_ns, true, t0 + 2 * s_ns + ms_ns);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "screen: no vsync pacing, its own rate (120 Hz) again\n");
    EXPECT_EQ(loop.screen_hz, 120);
}

TEST(PassEnd, sleeps) {
    struct Case {
        const char* name;
        bool hidden, occluded;
        uint64_t previous_end;  // 0: the first pass
        uint64_t work_ns;       // since the previous end
        std::vector<uint64_t> sleeps;
    };
    const Case cases[] = {
        {"the first pass shown", false, false, 0, 500'000, {}},
        {"a quick pass is stretched to 2 ms", false, false, t0, 500'000, {1'500'000}},
        {"a slow pass does not sleep", false, false, t0, 5 * ms_ns, {}},
        {"exactly 2 ms does not sleep", false, false, t0, 2 * ms_ns, {}},
        {"hidden: 1 ms, no stretch", true, false, t0, 100'000, {ms_ns}},
        {"occluded: 2 ms, then nothing to stretch", false, true, t0, 100'000, {2 * ms_ns}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop;
        loop.pass_end_at = c.previous_end;
        uint64_t clock = t0 + c.work_ns;
        std::vector<uint64_t> sleeps;
        pass_end_sleep(
            loop, c.hidden, c.occluded, [&] { return clock; },
            [&](uint64_t ns) {
                sleeps.push_back(ns);
                clock += ns;
            });
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_EQ(loop.pass_end_at, clock);
    }
}

TEST(PassEnd, back_to_back_passes_keep_2_ms_apart) {
    MainLoop loop;
    uint64_t clock = t0;
    std::vector<uint64_t> ends;
    for (int pass = 0; pass < 5; ++pass) {
        clock += 300'000;  // the pass's work
        pass_end_sleep(
            loop, false, false, [&] { return clock; }, [&](uint64_t ns) { clock += ns; });
        ends.push_back(loop.pass_end_at);
    }
    for (size_t i = 1; i < ends.size(); ++i) EXPECT_EQ(ends[i] - ends[i - 1], 2 * ms_ns);
}

}  // namespace
