// The watcher's replay on the fake game: the lead and the jitter it follows, fast-forwarding by
// the F + G rule within its budget, slowing and skipping in real time, stalls, the requests and
// their back-off, frames messages that overlap or leave a gap, the hash check spread over four
// frames, and the snapshot checks in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "net/spectate_messages.h"
#include "net/spectate_viewer.h"
#include "tests/net/spectate_sim.h"

namespace {

using namespace qznet::watch;

constexpr uint64_t viewer_match = 0x77;
const double frame_ms = Viewer::Options().frame_ms;

class SnapGame : public qz3test::WatchFakeGame {
public:
    size_t hash_offset() override { return 8; }
    uint32_t format_id() override { return format; }
    qznet::StateBounds state_bounds() override { return {24, 24}; }
    bool load_at(const std::vector<uint8_t>& state, const std::vector<uint8_t>& extra, uint32_t f) override {
        if (!load_at_ok) return false;
        const bool ok = WatchFakeGame::load_at(state, extra, f);
        if (ok && spoil_after_load) mix ^= 1;
        return ok;
    }
    uint32_t format = 0x57415443;
    bool load_at_ok = true;
    bool spoil_after_load = false;
};

Start start_of(uint64_t id = viewer_match) {
    Start s;
    s.match_id = id;
    s.header.game = "fake";
    s.header.snap = true;
    s.start = {1, 2, 3};
    return s;
}

uint16_t word(uint32_t frame, int side) { return uint16_t((frame * 7 + side * 3) & 0x3FF); }

WatchFrames frames_of(uint32_t first, uint32_t end, uint32_t lobby_frames, uint64_t id = viewer_match) {
    WatchFrames m;
    m.match_id = id;
    m.state = 1;
    m.lobby_frames = lobby_frames;
    m.watchers = 2;
    m.frames.match_id = id;
    m.frames.first = first;
    for (uint32_t f = first; f < end; ++f) m.frames.inputs.insert(m.frames.inputs.end(), {word(f, 0), word(f, 1)});
    return m;
}

// The host's game over the same inputs: its quarter hash at the start of each frame.
std::vector<uint64_t> host_hashes(uint32_t frames) {
    SnapGame g;
    g.start({1, 2, 3});
    std::vector<uint64_t> out;
    std::vector<uint8_t> state;
    for (uint32_t f = 0; f <= frames; ++f) {
        g.save(state);
        out.push_back(qznet::quarter_hash(state.data(), state.size(), 8));
        const uint16_t pair[2] = {word(f, 0), word(f, 1)};
        g.step(pair, false);
    }
    return out;
}

struct Watch {
    SnapGame game;
    Viewer viewer;
    explicit Watch(Viewer::Options o = Viewer::Options()) : viewer(game, o) {
        EXPECT_TRUE(viewer.load_start(start_of()));
    }
    // Real-time play with `diff` frames received beyond `played` (1000) and `passes` behind it.
    void real_time(uint32_t diff, uint64_t passes) {
        ASSERT_TRUE(viewer.take_frames(frames_of(0, 1000 + diff, 1000 + diff), -1));
        viewer.played = 1000;
        viewer.state = 3;
        viewer.passes = passes;
    }
};

TEST(Viewer, the_lead_starts_at_1500_ms_and_follows_the_jitter_of_live_arrivals) {
    struct Row {
        const char* name;
        std::vector<double> lateness;
        double lead;
    };
    std::vector<double> fewer(48, 0.0);
    fewer.push_back(5000);
    std::vector<double> many = fewer;
    many.push_back(0);
    std::vector<double> more = many;
    more.push_back(4000);
    const Row rows[] = {
        {"no arrivals", {}, 1500},
        {"three are too few", {0, 4000, 0}, 1500},
        {"100, 300, 150, 120 ms late: 200 ms of jitter", {100, 300, 150, 120}, 1500},
        {"3 s of jitter", {0, 3000, 500, 100}, 3000 + frame_ms},
        {"no more than the most lead", {0, 0, 0, 0, 9000}, 8000},
        {"49 samples: the largest spread", fewer, 5000 + frame_ms},
        {"50 samples: the second largest", many, 1500},
        {"51 samples: the second largest", more, 4000 + frame_ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Watch w;
        ASSERT_TRUE(w.viewer.take_frames(frames_of(0, 0, 0), -1));  // catching up: play looks at the lead
        // One frame a message, so that every sample is within the 10 s the arrivals keep.
        for (size_t i = 0; i < row.lateness.size(); ++i) {
            const uint32_t end = uint32_t(i + 1);
            w.viewer.take_frames(frames_of(uint32_t(i), end, end), double(end) * frame_ms + row.lateness[i]);
        }
        EXPECT_EQ(w.viewer.arrivals.size(), row.lateness.size());
        w.viewer.play(nullptr, 8);
        EXPECT_NEAR(w.viewer.lead, row.lead, 1e-9);
    }
}

TEST(Viewer, arrivals_count_only_at_the_live_edge_and_for_ten_seconds) {
    Watch w;
    w.viewer.take_frames(frames_of(0, 10, 20), 1000);
    EXPECT_TRUE(w.viewer.arrivals.empty()) << "behind the lobby's edge";
    w.viewer.take_frames(frames_of(0, 10, 10), 2000);
    EXPECT_TRUE(w.viewer.arrivals.empty()) << "nothing new appended";
    w.viewer.take_frames(frames_of(10, 20, 20), -1);
    EXPECT_TRUE(w.viewer.arrivals.empty()) << "no time given";
    w.viewer.take_frames(frames_of(20, 30, 30), 3000);
    w.viewer.take_frames(frames_of(30, 40, 45), 13000);  // behind the edge again
    w.viewer.take_frames(frames_of(40, 50, 50), 13001);
    ASSERT_EQ(w.viewer.arrivals.size(), 1u) << "the one of 3000 ms is over 10 s old";
    EXPECT_EQ(w.viewer.arrivals.front().time, 13001);
    EXPECT_EQ(w.viewer.last_arrival, 13001);
}

TEST(Viewer, it_fast_forwards_past_f_plus_g_even_in_real_time) {
    // F = 87 (1500 ms) and G = 461 (8000 ms).
    struct Row {
        uint32_t diff;
        bool fast;
    };
    const Row rows[] = {{87 + 461 + 1, true}, {87 + 461, false}};
    for (const Row& row : rows) {
        Watch w;
        w.viewer.lead = 1500;
        w.real_time(row.diff, 5);
        int holds = 0;
        w.viewer.hold = [&](bool on) { holds += on ? 1 : 10; };
        bool shown = true;
        const int stepped = w.viewer.play(&shown, 1000);
        EXPECT_EQ(w.viewer.fell_behind, row.fast ? 1u : 0u) << row.diff;
        EXPECT_EQ(holds, row.fast ? 11 : 0);
        if (row.fast) {
            // Down to F frames ahead, then one frame in real time.
            EXPECT_EQ(stepped, int(row.diff) - 87 + 1);
            EXPECT_TRUE(shown);
            EXPECT_EQ(w.viewer.state, 3);
        } else {
            EXPECT_LE(stepped, 2);
        }
    }

    // Before real-time play has begun, F + 1 frames are enough.
    Watch w;
    ASSERT_TRUE(w.viewer.take_frames(frames_of(0, 88, 88), -1));
    EXPECT_EQ(w.viewer.play(nullptr, 1000), 2) << "one frame down to F, then one in real time";
    EXPECT_EQ(w.viewer.state, 3);
    Watch x;
    ASSERT_TRUE(x.viewer.take_frames(frames_of(0, 87, 87), -1));
    EXPECT_EQ(x.viewer.play(nullptr, 1000), 1) << "F frames: straight to real time";
}

TEST(Viewer, a_burst_is_bounded_by_600_frames_and_by_its_budget) {
    Watch w;
    ASSERT_TRUE(w.viewer.take_frames(frames_of(0, 2000, 2000), -1));
    EXPECT_EQ(w.viewer.play(nullptr, 1e9), 600);
    EXPECT_EQ(w.viewer.state, 2);
    EXPECT_EQ(w.viewer.unseen, 600u);
    Watch x;
    ASSERT_TRUE(x.viewer.take_frames(frames_of(0, 2000, 2000), -1));
    EXPECT_EQ(x.viewer.play(nullptr, 0), 1) << "a budget of 0 stops after the first frame";
}

TEST(Viewer, real_time_play_slows_down_and_skips_to_hold_the_lead) {
    struct Row {
        const char* name;
        double least_lead;
        uint32_t diff;
        std::string pattern;  // per pass from pass 13: frames stepped
    };
    const Row rows[] = {
        {"F 87, diff 28: every third pass shows nothing", 1500, 28, "110110110110"},
        {"F 87, diff 29: every pass shows a frame", 1500, 29, "111111111111"},
        {"F 87, v 21, diff 109: an unseen extra every fourth pass", 1500, 109, "111211121112"},
        {"F 87, v 21, diff 108: never", 1500, 108, "111111111111"},
        {"F 6, diff 1: every third pass shows nothing", 100, 1, "110110110110"},
        {"F 6, diff 2", 100, 2, "111111111111"},
        {"F 10, v 2, diff 12", 170, 12, "111111111111"},
        {"F 10, v 2, diff 13", 170, 13, "111211121112"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Viewer::Options o;
        o.least_lead = row.least_lead;
        Watch w(o);
        w.viewer.lead = row.least_lead;
        w.real_time(row.diff, 12);
        std::string pattern;
        for (int pass = 0; pass < 12; ++pass) {
            bool shown = false;
            const int stepped = w.viewer.play(&shown, 10);
            pattern += char('0' + stepped);
            EXPECT_EQ(shown, stepped > 0);
            // The lobby keeps the same number of frames ahead.
            const uint32_t held = w.viewer.frames_held();
            w.viewer.take_frames(frames_of(held, held + uint32_t(stepped), held + uint32_t(stepped)), -1);
        }
        EXPECT_EQ(pattern, row.pattern);
        EXPECT_EQ(w.viewer.state, 3);
        EXPECT_EQ(w.viewer.skipped, uint64_t(std::count(pattern.begin(), pattern.end(), '2')));
    }
}

TEST(Viewer, a_stall_raises_the_lead_and_it_sinks_only_after_three_calm_seconds) {
    Watch w;
    w.viewer.lead = 7990;
    w.real_time(0, 5);
    w.viewer.clock = 50000;
    EXPECT_EQ(w.viewer.play(nullptr, 10), 0);
    EXPECT_EQ(w.viewer.state, 4);
    EXPECT_EQ(w.viewer.stalls, 1u);
    EXPECT_EQ(w.viewer.last_stall, 50000);
    EXPECT_EQ(w.viewer.lead, 8000) << "at most 8000 ms";

    Watch x;
    x.viewer.lead = 2000;
    x.real_time(0, 5);
    x.viewer.clock = 100;
    x.viewer.play(nullptr, 10);
    EXPECT_NEAR(x.viewer.lead, 2000 + 2 * frame_ms, 1e-9) << "two frames' time: 34.768 ms";
    EXPECT_EQ(x.viewer.play(nullptr, 10), 0);
    EXPECT_EQ(x.viewer.stalls, 1u) << "ran dry (state 4) is not a second stall";
    const double raised = x.viewer.lead;
    x.viewer.take_frames(frames_of(1000, 1200, 1200), -1);
    x.viewer.clock = 100 + 3000;
    x.viewer.play(nullptr, 10);
    EXPECT_EQ(x.viewer.lead, raised) << "3000 ms after the stall: not yet";
    x.viewer.clock = 100 + 3001;
    x.viewer.play(nullptr, 10);
    EXPECT_NEAR(x.viewer.lead, raised - (raised - 1500) * 0.003, 1e-9);
}

TEST(Viewer, the_match_is_over_once_the_last_frame_is_played) {
    Watch w;
    WatchFrames m = frames_of(0, 100, 100);
    m.state = 2;
    ASSERT_TRUE(w.viewer.take_frames(m, -1));
    int played = 0;
    for (int pass = 0; pass < 400 && w.viewer.state != 5; ++pass) played += w.viewer.play(nullptr, 10);
    EXPECT_EQ(w.viewer.state, 5);
    EXPECT_EQ(w.viewer.text, "over");
    EXPECT_EQ(played, 100);
    EXPECT_EQ(w.viewer.unseen, 13u) << "100 - F fast-forwarded, the rest shown: the end needs no lead";
    EXPECT_EQ(w.viewer.play(nullptr, 10), 0) << "over is final";
}

TEST(Viewer, frames_messages_append_only_what_is_new) {
    struct Row {
        const char* name;
        uint32_t first, end;
        uint32_t held;
    };
    const Row rows[] = {
        {"overlapping: only the new part", 50, 150, 150},
        {"the same again", 0, 100, 100},
        {"a gap: nothing", 101, 200, 100},
        {"right after", 100, 101, 101},
    };
    for (const Row& row : rows) {
        Watch w;
        ASSERT_TRUE(w.viewer.take_frames(frames_of(0, 100, 100), -1));
        EXPECT_TRUE(w.viewer.take_frames(frames_of(row.first, row.end, 300), -1));
        ASSERT_EQ(w.viewer.frames_held(), row.held) << row.name;
        for (uint32_t f = 0; f < row.held; ++f) ASSERT_EQ(w.viewer.inputs[2 * f], word(f, 0)) << row.name;
        EXPECT_EQ(w.viewer.lobby_frames, 300u);
    }

    Watch w;
    WatchFrames m = frames_of(0, 10, 10);
    m.watchers = 5000000;
    m.frames.scores = {1, 2, 3, 4, 0};
    m.frames.marks = {{0, 1}, {5, 2}, {10, 3}, {11, 4}};
    w.viewer.played = 3;
    ASSERT_TRUE(w.viewer.take_frames(m, -1));
    EXPECT_EQ(w.viewer.watchers, 1000000u);
    EXPECT_EQ(w.viewer.scores, m.frames.scores);
    EXPECT_EQ(w.viewer.marks, (std::map<uint32_t, uint64_t>{{5, 2}, {10, 3}})) << "from played up to the end";
    m.lobby_frames = 4;
    w.viewer.take_frames(m, -1);
    EXPECT_EQ(w.viewer.lobby_frames, 10u) << "never lowered";

    EXPECT_FALSE(w.viewer.take_frames(frames_of(0, 10, 10, 0), -1)) << "match id 0";
    EXPECT_EQ(w.viewer.state, 2);
    EXPECT_FALSE(w.viewer.take_frames(frames_of(0, 10, 10, viewer_match + 1), -1));
    EXPECT_EQ(w.viewer.state, 5);
    EXPECT_EQ(w.viewer.text, "next");

    SnapGame game;
    Viewer fresh(game, Viewer::Options());
    EXPECT_FALSE(fresh.take_frames(frames_of(0, 10, 10), -1)) << "no start yet";
}

TEST(Viewer, requests_follow_the_replay_and_back_off) {
    SnapGame game;
    Viewer v(game, Viewer::Options());
    EXPECT_EQ(v.next_request(0), "start") << "right after construction";
    v.asked(0);
    EXPECT_EQ(v.next_request(5000), "") << "in flight";
    v.reply_handled(100);
    EXPECT_EQ(v.poll_interval, 1000) << "the start's reply sets the idle interval";
    EXPECT_EQ(v.next_request(1999), "");
    EXPECT_EQ(v.next_request(2000), "start");
    ASSERT_TRUE(v.load_start(start_of()));

    // No frames message of this match: from the 1000 ms of the start's reply, 2000, 4000, 8000,
    // then 10000 ms.
    double now = 3000;
    for (double want : {2000.0, 4000.0, 8000.0, 10000.0, 10000.0}) {
        ASSERT_EQ(v.next_request(now), "frames");
        v.asked(now);
        v.reply_handled(now);
        EXPECT_EQ(v.poll_interval, want);
        EXPECT_EQ(v.next_request(now + want - 1), "");
        now += want;
    }
    v.asked(now);
    v.take_frames(frames_of(0, 10, 500), now);
    v.reply_handled(now);
    EXPECT_EQ(v.poll_interval, 0) << "new frames: ask again at once";
    EXPECT_EQ(v.next_request(now), "frames");
    v.streaming = true;
    EXPECT_EQ(v.next_request(now + 1e6), "") << "never frames while streaming";
    v.streaming = false;
    v.asked(now);
    v.take_frames(frames_of(0, 10, 500), now);
    v.reply_handled(now);
    EXPECT_EQ(v.poll_interval, 1000) << "an answer with nothing new: the idle interval";
    EXPECT_EQ(v.next_request(now), "") << "behind the lobby, but not yet due";
    EXPECT_EQ(v.next_request(now + 1000), "frames");

    // Everything here and played: no more requests.
    Watch w;
    WatchFrames m = frames_of(0, 5, 5);
    m.state = 2;
    w.viewer.asked(1);
    w.viewer.take_frames(m, 1);
    w.viewer.reply_handled(2);
    for (int pass = 0; pass < 10000 && w.viewer.state != 5; ++pass) w.viewer.play(nullptr, 10);
    EXPECT_EQ(w.viewer.next_request(1e9), "");
    w.viewer.state = 6;
    EXPECT_EQ(w.viewer.next_request(1e9), "");
}

TEST(Viewer, lag_is_what_is_unplayed_and_the_time_since_the_last_arrival) {
    Watch w;
    EXPECT_EQ(w.viewer.lag(), 0);
    w.viewer.take_frames(frames_of(0, 100, 200), -1);
    EXPECT_NEAR(w.viewer.lag(), 200 * frame_ms / 1000, 1e-9);
    w.viewer.take_frames(frames_of(100, 300, 300), 5000);
    w.viewer.clock = 5500;
    w.viewer.played = 350;  // ahead of what the lobby has said: never negative
    EXPECT_NEAR(w.viewer.lag(), 0.5, 1e-9);
    SnapGame game;
    Viewer fresh(game, Viewer::Options());
    EXPECT_EQ(fresh.lag(), 0);
}

TEST(Viewer, a_mark_is_checked_on_the_state_before_its_frame_over_four_frames) {
    const std::vector<uint64_t> host = host_hashes(400);
    struct Row {
        const char* name;
        std::vector<HashMark> marks;
        uint32_t matched;
        int32_t state;
        std::string text;
    };
    const Row rows[] = {
        {"right", {{100, host[100]}, {200, host[200]}}, 2, 5, "over"},
        {"three frames after a check began: not checked", {{100, host[100]}, {103, 1}, {104, host[104]}}, 2, 5, "over"},
        {"wrong",
         {{100, host[100]}, {220, host[220] ^ 1}},
         1,
         6,
         "The match went out of step here at frame 220 (the players' game and this one differ)."},
        {"the state after the frame's inputs is not the mark's",
         {{150, host[151]}},
         0,
         6,
         "The match went out of step here at frame 150 (the players' game and this one differ)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Watch w;
        WatchFrames m = frames_of(0, 300, 300);
        m.state = 2;
        m.frames.marks = row.marks;
        ASSERT_TRUE(w.viewer.take_frames(m, -1));
        uint32_t known_at = 0;
        for (int pass = 0; pass < 1000 && w.viewer.state < 5; ++pass) {
            w.viewer.play(nullptr, 10);
            if (known_at == 0 && (w.viewer.matched > 0 || w.viewer.state == 6)) known_at = w.viewer.played;
        }
        EXPECT_EQ(w.viewer.matched, row.matched);
        EXPECT_EQ(w.viewer.state, row.state);
        EXPECT_EQ(w.viewer.text, row.text);
        if (row.state == 6) {
            EXPECT_EQ(w.viewer.played, row.marks.back().frame + 4);
        }
    }

    // Its result is known once four more frames have been stepped after frame f.
    Watch w;
    WatchFrames m = frames_of(0, 300, 300);
    m.frames.marks = {{10, host[10]}};
    ASSERT_TRUE(w.viewer.take_frames(m, -1));
    w.viewer.state = 3;
    w.viewer.passes = 1;
    w.viewer.lead = 8000;  // keeps play to one frame a pass
    while (w.viewer.played < 14) w.viewer.play_one(true);
    EXPECT_EQ(w.viewer.matched, 0u);
    EXPECT_TRUE(w.viewer.checking);
    w.viewer.play_one(true);
    EXPECT_EQ(w.viewer.played, 15u);
    EXPECT_EQ(w.viewer.matched, 1u);
}

TEST(Viewer, snapshot_checks_in_their_order_leave_the_replay_as_it_was) {
    SnapGame host;
    host.start({1, 2, 3});
    for (uint32_t f = 0; f < 900; ++f) {
        const uint16_t pair[2] = {word(f, 0), word(f, 1)};
        host.step(pair, false);
    }
    Snapshot good;
    good.match_id = viewer_match;
    good.frame = 900;
    good.format_id = host.format;
    host.save(good.state);
    good.hash = qznet::quarter_hash(good.state.data(), good.state.size(), 8);

    struct Row {
        const char* name;
        void (*change)(Snapshot&, SnapGame&, Viewer&);
        bool ok;
        int32_t state;
        const char* text;
    };
    const Row rows[] = {
        {"loaded", [](Snapshot&, SnapGame&, Viewer&) {}, true, 2, ""},
        {"another match", [](Snapshot& s, SnapGame&, Viewer&) { s.match_id = 1; }, false, 2, ""},
        {"over already", [](Snapshot&, SnapGame&, Viewer& v) { v.state = 5; }, false, 5, ""},
        {"at the frame played", [](Snapshot&, SnapGame&, Viewer& v) { v.played = 900; }, false, 2, "behind"},
        {"frame 500,001", [](Snapshot& s, SnapGame&, Viewer&) { s.frame = 500001; }, false, 2, "behind"},
        {"no format here", [](Snapshot&, SnapGame& g, Viewer&) { g.format = 0; }, false, 2, "another format"},
        {"another format", [](Snapshot& s, SnapGame&, Viewer&) { ++s.format_id; }, false, 2, "another format"},
        {"a longer state", [](Snapshot& s, SnapGame&, Viewer&) { s.state.push_back(0); }, false, 2,
         "its state's length isn't this build's"},
        {"a wrong hash", [](Snapshot& s, SnapGame&, Viewer&) { s.hash ^= 1; }, false, 2, "its hash isn't its state's"},
        {"the game refuses it", [](Snapshot&, SnapGame& g, Viewer&) { g.load_at_ok = false; }, false, 6,
         "The match's snapshot couldn't be loaded."},
        {"read back otherwise", [](Snapshot&, SnapGame& g, Viewer&) { g.spoil_after_load = true; }, false, 6,
         "The match's snapshot wasn't taken whole."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Watch w;
        WatchFrames m = frames_of(0, 50, 1000);
        const std::vector<uint64_t> early = host_hashes(50);
        m.frames.marks = {{20, early[20]}, {40, early[40]}};
        ASSERT_TRUE(w.viewer.take_frames(m, -1));
        w.viewer.play(nullptr, 10);
        Snapshot s = good;
        row.change(s, w.game, w.viewer);
        const uint32_t played = w.viewer.played;
        const size_t held = w.viewer.frames_held();
        EXPECT_EQ(w.viewer.load_snapshot(s), row.ok);
        EXPECT_EQ(w.viewer.state, row.state);
        EXPECT_EQ(w.viewer.text, row.text);
        if (row.ok) {
            EXPECT_EQ(w.viewer.played, 900u);
            EXPECT_EQ(w.viewer.snapshot_frame, 900u);
            EXPECT_EQ(w.viewer.frames_held(), 900u) << "zero words up to the snapshot's frame";
            EXPECT_EQ(w.viewer.inputs[2 * 899], 0);
            EXPECT_TRUE(w.viewer.marks.empty());
            // The replay goes on from there and meets the host's state.
            const std::vector<uint64_t> hashes = host_hashes(1000);
            WatchFrames next = frames_of(900, 1000, 1000);
            next.state = 2;
            next.frames.marks = {{960, hashes[960]}};
            ASSERT_TRUE(w.viewer.take_frames(next, -1));
            for (int pass = 0; pass < 10000 && w.viewer.state < 5; ++pass) w.viewer.play(nullptr, 10);
            EXPECT_EQ(w.viewer.state, 5);
            EXPECT_EQ(w.viewer.matched, 3u) << "the two before the snapshot and the one after";
        } else if (row.state == 2) {
            EXPECT_EQ(w.viewer.played, played) << "as it was";
            EXPECT_EQ(w.viewer.frames_held(), held);
            EXPECT_EQ(w.viewer.snapshot_frame, 0u);
        }
    }

    SnapGame game;
    Viewer unstarted(game, Viewer::Options());
    EXPECT_FALSE(unstarted.load_snapshot(good));
    EXPECT_EQ(unstarted.state, 0);
}

TEST(Viewer, a_start_the_game_refuses_is_final) {
    SnapGame game;
    game.start_ok = false;
    Viewer v(game, Viewer::Options());
    EXPECT_FALSE(v.load_start(start_of()));
    EXPECT_EQ(v.state, 7);
    EXPECT_EQ(v.text, "The match's start couldn't be loaded.");
    EXPECT_EQ(v.next_request(1e9), "");
    game.start_ok = true;
    EXPECT_FALSE(v.load_start(start_of()));
    EXPECT_EQ(v.state, 7);
}

}  // namespace
