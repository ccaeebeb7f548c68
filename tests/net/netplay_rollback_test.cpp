// Two sessions over an in-memory wire that delays, jitters, loses and so reorders datagrams, on
// a simulated clock: a long match ends with the two games in the same state frame for frame, and
// a hash offset changed on one side ends both with the desync text at the next hash.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "net/session.h"
#include "tests/net/netplay_fakes.h"

namespace {

using qz3test::FakeGame;
using qz3test::Wire;
using qznet::Session;

struct Pair {
    Wire wire;
    FakeGame games[2] = {FakeGame(0xAAAA), FakeGame(0xBBBB)};
    std::unique_ptr<Session> sessions[2];
    std::mt19937 inputs_rng;
    uint16_t held_input[2] = {};

    Pair(uint64_t seed, Wire::Impairment impairment) : wire(seed), inputs_rng(uint32_t(seed)) {
        wire.impair[0] = wire.impair[1] = impairment;
        Session::Config config;
        config.game = "fake";
        config.version = "v1";
        config.name = "P";
        Session::Options options;
        sessions[0] =
            std::make_unique<Session>(&wire.ends[0], games[0], config, options, true, std::vector<uint8_t>(3000, 7));
        sessions[1] =
            std::make_unique<Session>(&wire.ends[1], games[1], config, options, false, std::vector<uint8_t>{});
    }

    // An input held for a few frames, as players do, so that guesses are right most of the time.
    uint16_t input(int side) {
        if (std::uniform_int_distribution<int>(0, 5)(inputs_rng) == 0)
            held_input[side] = uint16_t(std::uniform_int_distribution<int>(0, 0x3FF)(inputs_rng));
        return held_input[side];
    }

    // One frame time on both sides; each side's own clock runs a little apart from the other's.
    // A guest that runs only every `guest_every` ticks is a machine too slow for the game: the
    // host keeps running ahead of it and waits.
    void tick(uint32_t frames_wanted, int guest_every = 1) {
        wire.clock += sessions[0]->options.frame_ms;
        ++ticks;
        for (int side = 0; side < 2; ++side) {
            Session& s = *sessions[side];
            s.poll(wire.clock + side * 3.25);
            if (s.phase == 1 && (side == 0 || ticks % guest_every == 0))
                s.advance(s.frames < frames_wanted ? input(side) : 0);
        }
    }
    uint64_t ticks = 0;
    bool both_final(uint32_t frames_wanted) const {
        for (const auto& s : sessions)
            if (s->frames < frames_wanted || s->remote_inputs.size() < frames_wanted ||
                s->rollback_target != qznet::no_frame)
                return false;
        return true;
    }
};

std::string end_text(Session& s) {
    Session::Event e, last;
    while (s.next_event(e)) last = e;
    return last.kind == 3 ? last.text : "(no end)";
}

TEST(SessionRollback, five_thousand_frames_over_a_bad_wire_end_in_the_same_state) {
    constexpr uint32_t frames = 5000;
    Pair pair(20240601, {0.05, 40, 25});
    int ticks = 0;
    while (!pair.both_final(frames) && ticks < 20000) {
        pair.tick(frames);
        ++ticks;
    }
    ASSERT_TRUE(pair.both_final(frames)) << "frames " << pair.sessions[0]->frames << " / " << pair.sessions[1]->frames;
    for (auto& s : pair.sessions) ASSERT_EQ(s->phase, 1) << end_text(*s);

    // Every frame ran last with the final inputs and the same state on both sides.
    for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(pair.games[0].played[f], pair.games[1].played[f]) << "inputs of frame " << f;
        ASSERT_EQ(pair.games[0].after[f + 1], pair.games[1].after[f + 1]) << "state after frame " << f;
    }
    // The wire did its damage and the sessions rolled back through it.
    EXPECT_GT(pair.wire.lost, 100u);
    // The side that runs ahead meets the other's inputs late and rolls back the most.
    EXPECT_GT(pair.sessions[0]->rollbacks + pair.sessions[1]->rollbacks, 300u);
    for (auto& s : pair.sessions) {
        EXPECT_GT(s->own_hashes.size(), 30u);
        EXPECT_GT(s->rtt, 70.0);  // 2 x 40 ms on the wire, plus up to a frame on each side
        EXPECT_LT(s->rtt, 130.0);
    }
    EXPECT_GT(pair.games[0].replays, 0);
}

TEST(SessionRollback, an_offset_changed_on_one_side_ends_both_at_the_next_hash) {
    Pair pair(77, {0.02, 30, 10});
    pair.games[1].desync_from = 1000;  // hashes of frame 960 are taken before it, 1080 after
    for (int ticks = 0; ticks < 3000 && (pair.sessions[0]->phase != 2 || pair.sessions[1]->phase != 2); ++ticks)
        pair.tick(100000);
    for (auto& s : pair.sessions) {
        EXPECT_EQ(s->end_reason, Session::broken);
        EXPECT_EQ(end_text(*s), "The match went out of step (a desync) at frame 1080.");
    }
}

// The side that is behind meets the other's hash already there when its own is done: it ends at
// once, and the other side must still learn of the desync from it rather than wait until the link
// counts as lost.
TEST(SessionRollback, a_desync_found_by_the_side_behind_ends_the_side_ahead_too) {
    Pair pair(78, {0.0, 20, 0});
    pair.games[1].desync_from = 1000;
    double ended_at[2] = {0, 0};
    for (int ticks = 0; ticks < 6000 && (ended_at[0] == 0 || ended_at[1] == 0); ++ticks) {
        pair.tick(100000, 3);
        for (int side = 0; side < 2; ++side)
            if (ended_at[side] == 0 && pair.sessions[side]->phase == 2) ended_at[side] = pair.wire.clock;
    }
    for (auto& s : pair.sessions) {
        EXPECT_EQ(s->end_reason, Session::broken);
        EXPECT_EQ(end_text(*s), "The match went out of step (a desync) at frame 1080.");
    }
    // The side ahead learnt of it from the other's last word, not after the link's silence.
    EXPECT_LT(std::abs(ended_at[0] - ended_at[1]), 500.0);
}

}  // namespace
