// The frame grant, the half-frame start, the screen check, the display's own rate and the
// pass-end sleeps on a test clock and a test audio queue. Expected numbers are worked out from
// the rules by hand (board rate 57.52416, one frame of sound 3,064 bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/loop/pacing.h"
#include "app/run/loop_state.h"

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
        // 57 owed: dropped; one frame. The long pass raises the cap (a smoothed pass of 50 ms),
        // which bounds only what the clock grants the passes after it.
        {"a one-second stall runs one frame", 1000 * ms_ns, 9192, 9192, 0, false, false, 0, 1, 1.0, 6},
        {"a one-second stall with a dry queue runs three", 1000 * ms_ns, 0, 0, 0, false, false, 0, 3, 3.0, 6},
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
        {"Tab runs eight past a stall", 1000 * ms_ns, 9192, 9192, 0, true, false, 0, 8, 8.0, 6},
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

// The cap follows the slower of the pictures and the passes: a pass that is long for its present
// alone may run as many frames as one that is long for its picture.
TEST(FrameGrant, the_cap_follows_the_slower_of_the_pictures_and_the_passes) {
    struct Case {
        const char* name;
        double picture_ms;
        uint64_t pass_ms;  // the smoothed pass time, and this pass's
        int32_t cap;
    };
    const Case cases[] = {
        {"quick pictures, passes of a 60 Hz refresh", 5, 16, 2},
        {"quick pictures, 30 ms passes", 5, 30, 4},
        {"quick pictures, 45 ms passes", 5, 45, 6},
        {"20 ms pictures, quick passes", 20, 10, 4},
        {"40 ms pictures, 30 ms passes", 40, 30, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop = running_loop();
        loop.picture_ms_avg = c.picture_ms;
        loop.pass_time_avg = double(c.pass_ms) / 1000;
        loop.queued_avg = 9192;
        grant_frames(loop, pass_after(c.pass_ms * ms_ns, 9192));
        EXPECT_EQ(loop.frame_cap, c.cap);
    }
}

// Which frame of a pass goes to the game thread: the second while the cap is 2, else the last;
// never the first, and none when another is in flight, a pause waits, Tab is held, a recording
// runs, smooth motion is off or there is no game thread.
TEST(FrameGrant, the_posted_frame) {
    struct Case {
        const char* name;
        int32_t cap, frames, k;
        bool posted_before, pause_after_frame;
        PostFacts facts;
        bool posts;
    };
    const PostFacts usual{.smooth_motion = true};
    const Case cases[] = {
        {"the first frame never", 2, 2, 0, false, false, usual, false},
        {"the second while the cap is 2", 2, 3, 1, false, false, usual, true},
        {"not the second of three under a cap of 4", 4, 3, 1, false, false, usual, false},
        {"the last under a cap of 4", 4, 3, 2, false, false, usual, true},
        {"none while one is in flight", 4, 3, 2, true, false, usual, false},
        {"none while a pause waits", 4, 3, 2, false, true, usual, false},
        {"none without a game thread", 4, 3, 2, false, false, {.game_thread = false, .smooth_motion = true}, false},
        {"none while Tab is held", 4, 3, 2, false, false, {.tab_held = true, .smooth_motion = true}, false},
        {"none while a recording runs", 4, 3, 2, false, false, {.recording = true, .smooth_motion = true}, false},
        {"none without smooth motion", 4, 3, 2, false, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop = running_loop();
        loop.frame_cap = c.cap;
        loop.frames_this_pass = c.frames;
        loop.frame_posted = c.posted_before;
        loop.pause_after_frame = c.pause_after_frame;
        EXPECT_EQ(posts_frame(loop, c.k, c.facts), c.posts);
    }
}

// A posted frame and the frames after it leave frames_started, and what the clock granted stays
// owed: the next pass finishes the posted frame and runs the rest.
TEST(FrameGrant, a_posted_frame_keeps_the_rest_of_the_grant) {
    MainLoop loop = running_loop();
    loop.frames_this_pass = 4;
    loop.frames_started = 1004;
    loop.due_frames = 1004.6;
    frame_posted_back(loop, 2);
    EXPECT_EQ(loop.frames_started, 1002u);
    EXPECT_DOUBLE_EQ(loop.due_frames, 1004.6);

    // 20 ms later 1.15 frames more are due: 3 owed in all, the posted one first.
    loop.pass_time_avg = 0.02;
    loop.queued_avg = 9192;
    loop.pace_clock = t0;
    grant_frames(loop, pass_after(20 * ms_ns, 9192));
    EXPECT_EQ(loop.frames_this_pass, 3);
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

// A run on the test clock, pass by pass as the main loop makes them: the grant, the offline
// frame loop (the first frame finishing one that an earlier pass posted, the posting rule
// deciding which frame goes to the game thread), the half-frame start, the picture and the
// present. The sound card drains the audio queue at 44,100 Hz and every finished frame puts its
// samples in.
struct SimulatedRun {
    double present_ms = 0;  // what every present takes
    // Else, when not empty: what the presents take in turn (a display server that answers
    // unevenly).
    std::vector<double> present_pattern_ms{};
    double vsync_hz = 0;    // else: a present waits for the next refresh at this rate
    double picture_ms = 3;  // drawing, cheap next to a board frame
    double frame_ms = 0.5;  // a board frame run on the main thread
    bool audio = true;
    bool smooth_motion = true;
    bool game_thread = true;
    double screen_hz = 60;
    // When above 0: every this many seconds the pacer's rate turns to `other_screen_hz` and
    // back, as a display server whose presents come near two whole-refresh rates makes it.
    double screen_switch_s = 0;
    double other_screen_hz = 0;
};

struct SimulatedOutcome {
    double frames_per_second = 0;  // finished frames over the measured seconds
    int32_t dry_passes = 0;        // passes that found the audio queue empty
    int32_t most_frames = 0;       // the most frames a pass was granted
    double most_queued = 0;        // the most sound queued at a pass's start, bytes
};

SimulatedOutcome simulate(const SimulatedRun& run, double warm_up_s, double measured_s) {
    constexpr double bytes_per_second = 44100.0 * 4;
    constexpr double bytes_per_frame = bytes_per_second / 57.52416;
    MainLoop loop;
    loop.screen_hz = run.screen_hz;
    uint64_t now = t0;
    double queued = 0;
    const auto advance = [&](double ms) {
        now += uint64_t(ms * 1e6);
        queued = std::max(0.0, queued - ms * 1e-3 * bytes_per_second);
    };
    const uint64_t measure_from = t0 + uint64_t(warm_up_s * 1e9);
    const uint64_t measure_to = measure_from + uint64_t(measured_s * 1e9);
    uint64_t finished = 0;
    size_t presents = 0;
    SimulatedOutcome out;
    while (now < measure_to) {
        const bool measuring = now >= measure_from;
        if (run.screen_switch_s > 0) {
            const bool other = int64_t(double(now - t0) / 1e9 / run.screen_switch_s) % 2 == 1;
            loop.screen_hz = other ? run.other_screen_hz : run.screen_hz;
        }
        GrantFacts facts;
        facts.now = now;
        facts.queued = run.audio ? int64_t(queued) : -1;
        facts.smooth_motion = run.smooth_motion;
        facts.window_visible = true;
        facts.target_rate = target_picture_rate(-1, loop.screen_hz, false);
        if (measuring && run.audio && queued < 1) out.dry_passes += 1;
        if (measuring) out.most_queued = std::max(out.most_queued, queued);
        grant_frames(loop, facts);
        if (measuring) out.most_frames = std::max(out.most_frames, loop.frames_this_pass);

        PostFacts post;
        post.game_thread = run.game_thread;
        post.smooth_motion = run.smooth_motion;
        const int32_t frames = loop.frames_this_pass;
        for (int32_t k = 0; k < frames; ++k) {
            if (posts_frame(loop, k, post)) {
                frame_posted_back(loop, k);
                loop.frame_posted = true;
                break;
            }
            if (loop.frame_posted) {
                // It ran on the game thread while the previous pass drew (or, without one, its
                // second half runs here).
                if (!run.game_thread) advance(run.frame_ms / 2);
                loop.frame_posted = false;
            } else {
                advance(run.frame_ms);
            }
            note_board_frame(loop, run.frame_ms);
            queued += bytes_per_frame;
            if (now >= measure_from && now < measure_to) finished += 1;
        }

        HalfFrameFacts half;
        half.smooth_motion = run.smooth_motion;
        half.ran_without_thread = !run.game_thread && frames > 0;
        if (half_frame_due(loop, half)) {
            if (!run.game_thread) advance(run.frame_ms / 2);
            loop.frame_posted = true;
        }

        advance(run.picture_ms);
        note_picture(loop, run.picture_ms);
        if (run.vsync_hz > 0) {
            const double period_ms = 1000 / run.vsync_hz;
            const double at_ms = double(now - t0) / 1e6;
            advance((std::floor(at_ms / period_ms) + 1) * period_ms - at_ms);
        } else if (!run.present_pattern_ms.empty()) {
            advance(run.present_pattern_ms[presents++ % run.present_pattern_ms.size()]);
        } else {
            advance(run.present_ms);
        }
        loop.first_pass_done = true;
    }
    out.frames_per_second = double(finished) / measured_s;
    return out;
}

// The board keeps its rate whatever the present costs: a present that blocks for most of a
// board frame or more (a 30 Hz screen, a remote desktop, a compositor under load) lets each pass
// finish the frames the clock grants, with the posted frame carried to the next pass, and the
// audio queue neither runs dry nor grows.
TEST(FrameGrant, long_presents_keep_the_board_rate) {
    struct Case {
        const char* name;
        SimulatedRun run;
        int32_t dry_passes = 0;  // passes that may find the queue empty
    };
    const Case cases[] = {
        {"30 ms presents", {.present_ms = 30}},
        {"45 ms presents", {.present_ms = 45}},
        {"25.8 ms presents on a 30 Hz pacer", {.present_ms = 25.8, .screen_hz = 30}},
        {"30 ms presents without a stream", {.present_ms = 30, .audio = false}},
        {"45 ms presents without smooth motion", {.present_ms = 45, .smooth_motion = false}},
        {"45 ms presents without smooth motion or a stream",
         {.present_ms = 45, .audio = false, .smooth_motion = false}},
        {"45 ms presents without a game thread", {.present_ms = 45, .game_thread = false}},
        {"vsync at 60 Hz", {.vsync_hz = 60}},
        {"vsync at 50 Hz", {.vsync_hz = 50, .screen_hz = 50}},
        {"every second refresh of 60 Hz, evenly paced", {.vsync_hz = 30, .screen_hz = 30}},
        // A display server whose presents come unevenly near the 30 Hz the pacer found, so that
        // even pacing applies for some passes and not for others.
        {"uneven presents on a 30 Hz pacer", {.present_pattern_ms = {18, 34, 27, 40, 22, 31, 25, 37}, .screen_hz = 30}},
        {"uneven presents on a 30 Hz pacer without a stream",
         {.present_pattern_ms = {18, 34, 27, 40, 22, 31, 25, 37}, .audio = false, .screen_hz = 30}},
        // Presents 45 to 67 ms apart, which the pacer takes for 20 and for 15 pictures a second
        // by turns: each turn ends the snapping to whole refreshes, and what it still owed the
        // board must not be lost with it.
        {"presents near 20 and 15 Hz by turns without a stream",
         {.present_pattern_ms = {41, 63, 47, 58, 44, 52},
          .audio = false,
          .screen_hz = 20,
          .screen_switch_s = 1.3,
          .other_screen_hz = 15}},
        // Presents mostly near 20 Hz with some slower: the slow passes are snapped to two
        // refreshes, more than the cap lets a pass run, and the frames cut are owed, not lost.
        {"presents near 20 Hz with slow ones, without a stream",
         {.present_pattern_ms = {41, 47, 80, 44, 52, 38, 47, 85, 43, 50}, .audio = false, .screen_hz = 20}},
        // The queue aims at three frames of sound, 52 ms: a 63 ms present can find it empty.
        {"presents near 20 and 15 Hz by turns",
         {.present_pattern_ms = {41, 63, 47, 58, 44, 52},
          .screen_hz = 20,
          .screen_switch_s = 1.3,
          .other_screen_hz = 15},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first seconds fill the audio queue and let the smoothed times settle.
        const SimulatedOutcome out = simulate(c.run, 3, 10);
        EXPECT_NEAR(out.frames_per_second, 57.52416, 0.3);
        EXPECT_LE(out.dry_passes, c.dry_passes);
        EXPECT_LE(out.most_frames, 6) << "no backlog";
        EXPECT_LT(out.most_queued, 12 * 3064.0) << "the queue neither grows nor overflows";
    }
}

}  // namespace
