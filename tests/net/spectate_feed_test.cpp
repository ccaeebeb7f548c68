// The host's feed: what it records from the session, which push comes next and when, and how the
// lobby's answers move it (the frames it holds, the marks it has, a match it lost, giving up).
#include <gtest/gtest.h>

#include <vector>

#include "net/session.h"
#include "net/spectate_feed.h"
#include "tests/net/netplay_fakes.h"
#include "tests/net/spectate_relay.h"

namespace {

using namespace qznet::watch;
using qznet::Session;

struct FakeSession {
    qz3test::ScriptLink link;
    qz3test::FakeGame game;
    Session session;
    explicit FakeSession(bool host = true)
        : session(&link, game, Session::Config(), Session::Options(), host, std::vector<uint8_t>{}) {}

    // `run` frames run with the peer's inputs up to `peer`; this side's word of frame f is
    // 0x1000 + f (scheduled three frames ahead), the peer's 0x2000 + f.
    void at(uint32_t run, uint32_t peer) {
        session.frames = run;
        session.local_inputs.clear();
        session.remote_inputs.clear();
        for (uint32_t f = 0; f < run + 3; ++f) session.local_inputs.push_back(uint16_t(0x1000 + f));
        for (uint32_t f = 0; f < peer; ++f) session.remote_inputs.push_back(uint16_t(0x2000 + f));
    }
};

Start match_start() {
    Start s;
    s.match_id = 0x5151;
    s.header.game = "qz3";
    s.start = {1, 2, 3};
    return s;
}

Frames decoded(const Push& p) {
    Frames f;
    EXPECT_TRUE(qz3test::read_push(p.message.data(), p.message.data() + p.message.size(), f));
    return f;
}

// A feed holding `frames` recorded frames, its start taken.
Feed feeding(uint32_t frames, double now = 0) {
    Feed feed;
    feed.restart(match_start(), now);
    feed.start_acked = true;
    for (uint32_t f = 0; f < frames; ++f) feed.inputs.insert(feed.inputs.end(), {uint16_t(f), uint16_t(~f)});
    return feed;
}

TEST(Feed, it_records_confirmed_frames_side_1_first_and_new_marks) {
    struct Row {
        const char* name;
        bool host;
        uint32_t run, peer;
        uint32_t recorded;
    };
    const Row rows[] = {
        {"host, the peer behind", true, 50, 40, 40},
        {"host, the peer ahead", true, 50, 60, 50},
        {"guest", false, 30, 30, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSession f(row.host);
        f.at(row.run, row.peer);
        f.session.own_hashes = {{0, 10}, {20, 11}, {40, 12}, {41, 13}, {60, 14}};
        Feed feed;
        feed.take_inputs(f.session);
        EXPECT_TRUE(feed.inputs.empty()) << "not on";
        feed.restart(match_start(), 0);
        feed.take_inputs(f.session);
        ASSERT_EQ(feed.recorded(), row.recorded);
        for (uint32_t i = 0; i < row.recorded; ++i) {
            const uint16_t own = uint16_t(0x1000 + i), peer = uint16_t(0x2000 + i);
            ASSERT_EQ(feed.inputs[2 * i], row.host ? own : peer) << i;
            ASSERT_EQ(feed.inputs[2 * i + 1], row.host ? peer : own) << i;
        }
        std::map<uint32_t, uint64_t> want;
        for (auto [g, h] : f.session.own_hashes)
            if (g <= row.recorded) want[g] = h;
        EXPECT_EQ(feed.marks, want) << "marks up to and including the recorded frames";
        // Taken again: nothing twice; a mark at or below the last one taken is not taken again.
        feed.marks.clear();
        f.session.own_hashes[5] = 99;
        f.at(row.run + 10, row.peer + 10);
        feed.take_inputs(f.session);
        EXPECT_EQ(feed.recorded(), row.recorded + 10);
        EXPECT_EQ(feed.marks.count(5), 0u);
        EXPECT_EQ(feed.inputs[2 * row.recorded], row.host ? 0x1000 + row.recorded : 0x2000 + row.recorded);
    }
}

TEST(Feed, recording_stops_at_frame_500000) {
    FakeSession f;
    f.at(500010, 500010);
    Feed feed;
    feed.restart(match_start(), 0);
    feed.take_inputs(f.session);
    EXPECT_EQ(feed.recorded(), 500000u);
    feed.gave_up = true;
    f.at(10, 10);
    feed.inputs.clear();
    feed.take_inputs(f.session);
    EXPECT_TRUE(feed.inputs.empty()) << "given up";
}

TEST(Feed, the_start_goes_first_and_again_when_the_lobby_lost_the_match) {
    Feed feed;
    feed.period = 1000;
    feed.restart(match_start(), 0);
    feed.inputs.assign(2 * 5000, 7);
    Push p, q;
    ASSERT_TRUE(feed.next_push(0, p)) << "the start at once, whatever the period";
    EXPECT_TRUE(p.is_start);
    EXPECT_EQ(p.message, start_message(match_start()));
    EXPECT_EQ(p.end, 0u);
    EXPECT_EQ(p.last_mark, -1);
    EXPECT_FALSE(feed.next_push(10000, q)) << "the start is in flight, not yet taken";
    feed.pushed(p, true, 0, 3, 50);
    EXPECT_TRUE(feed.start_acked);
    EXPECT_EQ(feed.watchers, 3);

    ASSERT_TRUE(feed.next_push(1000, p));
    EXPECT_FALSE(p.is_start);
    Frames f = decoded(p);
    EXPECT_EQ(f.first, 0u);
    EXPECT_EQ(f.inputs.size(), 2u * 4096);
    EXPECT_EQ(p.end, 4096u);
    feed.pushed(p, true, 4096, 3, 1100);
    ASSERT_TRUE(feed.next_push(2100, p));
    f = decoded(p);
    EXPECT_EQ(f.first, 4096u);
    EXPECT_EQ(f.inputs.size(), 2u * 904);
    EXPECT_EQ(p.end, 5000u);
    feed.pushed(p, true, 0xFFFFFFFF, 3, 2200);
    EXPECT_FALSE(feed.start_acked);
    EXPECT_EQ(feed.acked, 0u);
    ASSERT_TRUE(feed.next_push(2200, p));
    EXPECT_TRUE(p.is_start);
    feed.pushed(p, true, 0, 0, 2300);
    ASSERT_TRUE(feed.next_push(3200, p));
    EXPECT_EQ(decoded(p).first, 0u);
    EXPECT_EQ(feed.pushes, 5u);
}

TEST(Feed, acked_never_falls_and_never_passes_the_frames_recorded) {
    struct Step {
        uint32_t has;
        uint32_t acked;
    };
    const Step steps[] = {{100, 100}, {50, 100}, {900, 900}, {5000, 1000}, {0, 1000}};
    Feed feed = feeding(1000);
    for (const Step& step : steps) {
        Push p;
        ASSERT_TRUE(feed.next_push(1e6 * (&step - steps + 1), p));
        feed.pushed(p, true, step.has, 0, 1e6 * (&step - steps + 1));
        EXPECT_EQ(feed.acked, step.acked) << "has " << step.has;
    }
}

TEST(Feed, marks_leave_only_when_acknowledged_by_frames_and_by_a_push_that_carried_them) {
    Feed feed = feeding(5000);
    for (uint32_t g = 0; g < 1500; ++g) feed.marks[g] = g;
    struct Step {
        double now;
        bool ok;
        uint32_t has;
        uint32_t first_carried, last_carried;  // the marks the push carried
        uint32_t first_left;                   // the lowest mark left after the answer
        size_t left;
    };
    const Step steps[] = {
        {1000, true, 500, 0, 999, 501, 999},       // 1000 at most, the lowest first; frames held up to 500
        {2000, false, 0, 501, 1499, 501, 999},     // a failed push leaves them all
        {4000, true, 1200, 501, 1499, 1201, 299},  // held up to 1200
        {5000, true, 5000, 1201, 1499, 0, 0},
    };
    for (const Step& step : steps) {
        Push p;
        ASSERT_TRUE(feed.next_push(step.now, p)) << step.now;
        const Frames f = decoded(p);
        ASSERT_FALSE(f.marks.empty());
        EXPECT_EQ(f.marks.front().frame, step.first_carried);
        EXPECT_EQ(f.marks.back().frame, step.last_carried);
        EXPECT_EQ(p.last_mark, step.last_carried);
        feed.pushed(p, step.ok, step.has, 0, step.now + 100);
        ASSERT_EQ(feed.marks.size(), step.left) << step.now;
        if (step.left != 0) {
            EXPECT_EQ(feed.marks.begin()->first, step.first_left);
        }
    }

    // A mark at 4096 rides with frames up to 4096; one at 4097 does not. A push without marks
    // removes none, however many frames the lobby holds.
    Feed edge = feeding(4096);
    edge.marks = {{4096, 7}, {4097, 8}};
    Push p;
    ASSERT_TRUE(edge.next_push(1000, p));
    EXPECT_EQ(p.end, 4096u);
    EXPECT_EQ(decoded(p).marks, (std::vector<HashMark>{{4096, 7}}));
    edge.pushed(p, true, 4096, 0, 1100);
    EXPECT_EQ(edge.marks.size(), 1u);
    edge.marks.clear();
    edge.inputs.assign(2 * 5000, 0);
    ASSERT_TRUE(edge.next_push(2000, p));
    edge.marks[10] = 1;  // taken after the push was built
    edge.pushed(p, true, 5000, 0, 2100);
    EXPECT_EQ(edge.marks.count(10), 1u);
}

TEST(Feed, pushes_keep_their_gap_and_a_second_goes_only_after_three_periods) {
    struct Step {
        double now;
        bool built;
    };
    Feed feed = feeding(10);
    feed.period = 200;
    Push first, second;
    ASSERT_TRUE(feed.next_push(1000, first));
    EXPECT_FALSE(feed.next_push(1599, second)) << "one in flight: three periods";
    ASSERT_TRUE(feed.next_push(1600, second));
    EXPECT_FALSE(feed.next_push(99999, second)) << "two in flight";
    feed.pushed(first, true, 10, 0, 1700);
    feed.pushed(second, true, 10, 0, 1700);
    EXPECT_FALSE(feed.next_push(1799, second));
    EXPECT_TRUE(feed.next_push(1800, second));

    // After a failure the gap is at most 2000 ms; a period of 0 makes a push due at once.
    Feed slow = feeding(10);
    slow.period = 5000;
    Push p;
    ASSERT_TRUE(slow.next_push(0, p));
    slow.pushed(p, false, 0, 0, 100);
    EXPECT_FALSE(slow.next_push(1999, p));
    EXPECT_TRUE(slow.next_push(2000, p));
    slow.pushed(p, true, 10, 0, 2100);
    EXPECT_FALSE(slow.next_push(6999, p));
    EXPECT_TRUE(slow.next_push(7000, p));
    slow.period = 0;
    slow.pushed(p, false, 0, 0, 7100);
    EXPECT_TRUE(slow.next_push(7000, p)) << "period 0, even right after a failure";
}

TEST(Feed, a_minute_without_success_gives_up) {
    struct Row {
        double failed_at;
        bool gives_up;
    };
    const Row rows[] = {{59999, false}, {60000, false}, {60001, true}};
    for (const Row& row : rows) {
        Feed feed = feeding(10, 0);
        Push p;
        ASSERT_TRUE(feed.next_push(row.failed_at - 1, p));
        feed.pushed(p, false, 0, 0, row.failed_at);
        EXPECT_EQ(feed.gave_up, row.gives_up) << row.failed_at;
        EXPECT_EQ(feed.in_flight, 0);
        if (row.gives_up) {
            EXPECT_FALSE(feed.next_push(1e9, p));
        }
    }
    Feed feed = feeding(10, 0);
    Push p;
    ASSERT_TRUE(feed.next_push(50000, p));
    feed.pushed(p, true, 10, -5, 50000);
    EXPECT_EQ(feed.watchers, 0) << "a negative count reads as 0";
    ASSERT_TRUE(feed.next_push(100000, p));
    feed.pushed(p, false, 0, 0, 109999);
    EXPECT_FALSE(feed.gave_up) << "the clock runs from the last success";
    feed.pushed(p, false, 0, 0, 110001);
    EXPECT_TRUE(feed.gave_up);
}

TEST(Feed, restart_keeps_the_period_and_the_give_up_time) {
    Feed feed = feeding(100);
    feed.period = 700;
    feed.give_up = 1234;
    feed.acked = 50;
    feed.gave_up = true;
    Start other = match_start();
    other.match_id = 9;
    feed.restart(other, 42);
    EXPECT_EQ(feed.period, 700);
    EXPECT_EQ(feed.give_up, 1234);
    EXPECT_TRUE(feed.on);
    EXPECT_FALSE(feed.gave_up);
    EXPECT_FALSE(feed.start_acked);
    EXPECT_EQ(feed.acked, 0u);
    EXPECT_TRUE(feed.inputs.empty());
    EXPECT_EQ(feed.last_ok, 42);
    EXPECT_EQ(feed.last_mark, -1);
    EXPECT_EQ(feed.start.match_id, 9u);
}

}  // namespace
