// Whole watched matches through the stand-in lobby: two sessions play over the impaired wire, the
// host's Feed and Snapper push to the relay, and watchers replay. On the fake game one watcher
// follows from the start and one arrives at frame 20,000 and catches up from a snapshot; both end
// with every mark matched and the host's final state. A flipped input word in what the lobby
// serves ends the replay out of step at the next mark after it.
#include <gtest/gtest.h>

#include <string>

#include "tests/net/spectate_sim.h"

namespace {

using qz3test::WatchFakeGame;
using qz3test::WatchSimGames;
using qz3test::WatchSimOptions;
using qz3test::WatchSimResult;

using FakeGames = qz3test::WatchFakeGames;

std::string lines(const WatchSimResult& r) {
    std::string out;
    for (const std::string& line : qz3test::describe(r)) out += line + "\n";
    return out;
}

TEST(WatchedMatch, a_watcher_from_the_start_and_one_from_a_snapshot_match_every_mark) {
    FakeGames fakes;
    WatchSimGames games = fakes.games();
    WatchSimOptions o;
    o.frames = 24000;
    o.late = 20000;
    o.seed = 5;
    const WatchSimResult r = qz3test::run_watch_sim(o, games);
    ASSERT_EQ(r.error, "") << lines(r);
    EXPECT_GE(r.match_frames, 24000u);
    ASSERT_GT(r.mark_frames.size(), 190u) << "a mark every 120 frames";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "from the start" : "late");
        const qz3test::WatcherResult& w = r.watchers[i];
        ASSERT_TRUE(w.present);
        EXPECT_EQ(w.state, 5) << lines(r);
        EXPECT_EQ(w.text, "over");
        EXPECT_GT(w.expected, 0u);
        EXPECT_EQ(w.matched, w.expected) << lines(r);
        EXPECT_TRUE(w.final_equal) << lines(r);
        EXPECT_EQ(w.played, r.match_frames);
    }
    EXPECT_EQ(r.watchers[0].snapshot_frame, 0u);
    EXPECT_GE(r.watchers[1].snapshot_frame, 20000u) << lines(r);
    EXPECT_LT(r.watchers[1].frames_run, r.match_frames - 20000u + 1) << "the late one did not replay from the start";
    EXPECT_GE(r.snapshots_sent, 1);
}

TEST(WatchedMatch, a_flipped_input_word_ends_out_of_step_at_the_next_mark) {
    FakeGames fakes;
    WatchSimGames games = fakes.games();
    WatchSimOptions o;
    o.frames = 6000;
    o.late = 0;
    o.seed = 9;
    o.flip_frame = 3001;
    const WatchSimResult r = qz3test::run_watch_sim(o, games);
    ASSERT_EQ(r.error, "") << lines(r);
    uint32_t next_mark = 0;
    for (uint32_t f : r.mark_frames) {
        if (f > uint32_t(o.flip_frame)) {
            next_mark = f;
            break;
        }
    }
    ASSERT_NE(next_mark, 0u);
    const qz3test::WatcherResult& w = r.watchers[0];
    EXPECT_EQ(w.state, 6) << lines(r);
    EXPECT_EQ(w.text, "The match went out of step here at frame " + std::to_string(next_mark) +
                          " (the players' game and this one differ).");
    EXPECT_EQ(w.played, next_mark + 4) << "known after four more frames";
    EXPECT_FALSE(w.final_equal);
}

}  // namespace
