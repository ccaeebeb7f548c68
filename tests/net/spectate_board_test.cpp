// A watched match on boards through the real game adapter: the netplay game plays 3,000 frames
// between two sessions, and watchers on their own boards replay it, one from its start and one
// from a snapshot the host's board gave, matching every mark and the host's final state.
#include <gtest/gtest.h>

#include <string>

#include "tests/net/spectate_boards.h"
#include "tests/net/spectate_sim.h"

namespace {

TEST(WatchedBoards, watchers_replay_3000_frames_from_the_start_and_from_a_snapshot) {
    qz3test::WatchBoards boards;
    std::string error;
    ASSERT_TRUE(boards.open(error)) << error;
    qz3test::WatchSimGames games = boards.games();
    qz3test::WatchSimOptions o;
    o.frames = 3000;
    o.late = 1200;
    o.seed = 3;
    // 3,000 frames are too few for the snapshot's real-time packing to be sure to end before the
    // match does on a slow build; the late watcher's catch-up is what this test is about.
    o.wait_for_snapshots = true;
    const qz3test::WatchSimResult r = qz3test::run_watch_sim(o, games);
    std::string text;
    for (const std::string& line : qz3test::describe(r)) text += line + "\n";
    ASSERT_EQ(r.error, "") << text;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "from the start" : "late");
        const qz3test::WatcherResult& w = r.watchers[i];
        ASSERT_TRUE(w.present);
        EXPECT_EQ(w.state, 5) << text;
        EXPECT_GT(w.expected, 0u) << text;
        EXPECT_EQ(w.matched, w.expected) << text;
        EXPECT_TRUE(w.final_equal) << text;
        EXPECT_EQ(w.played, r.match_frames);
    }
    EXPECT_GT(r.watchers[1].snapshot_frame, 1200u) << text;
    EXPECT_GE(r.snapshots_sent, 1) << text;
    std::printf("%s", text.c_str());
}

}  // namespace
