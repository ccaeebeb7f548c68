// A watched match, simulated in one process: two rollback sessions over an impaired in-memory
// wire play it; the host's Feed and Snapper push it to the stand-in lobby (spectate_relay.h)
// through a network that delays answers and loses some on a seeded schedule; one watcher follows
// it from the start and one arrives at a chosen frame and catches up from a snapshot. Each
// watcher plays the watcher side's part in small: it asks for the start, the frames and the
// snapshot as its Viewer says, and replays. The end-to-end test and watch-sim run it, on the fake
// game or on boards through the real adapter.
//
// Time is simulated, one board frame per step, except while a snapshot job copies the
// session's state: each frame then takes at least its real time, as it does in a real match, so
// that the copy gets the time the session's ring leaves it. With `wait_for_snapshots` the host
// instead waits for a job to end before its next frame, so a job takes no simulated time at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/game.h"
#include "tests/net/netplay_fakes.h"

namespace qz3test {

// The fake game with a state format, so that snapshots can be taken of it.
class WatchFakeGame : public FakeGame {
public:
    using FakeGame::FakeGame;
    uint32_t format_id() override { return 0x57415443; }
};

struct WatchSimOptions {
    uint32_t frames = 24000;  // the match's length
    uint32_t late = 20000;    // the second watcher arrives when the host has run this many; 0: none
    uint64_t seed = 1;
    Wire::Impairment wire = {0.02, 30, 10};
    double answer_loss = 0.02;    // lobby answers that never come (the request times out)
    double answer_least_ms = 40;  // a lobby request's round time, uniform between these two
    double answer_most_ms = 260;
    double piece_refused = 0.05;  // snapshot pieces answered with 500
    int64_t flip_frame = -1;      // the lobby serves this frame's side-1 word with bit 0 flipped
    bool log = false;             // progress lines on stderr
    // The host's next frame waits until a running snapshot job has ended (copied and packed):
    // a short match on boards can otherwise end, in simulated time, before a slow build (a
    // sanitizer's) has packed the snapshot in real time.
    bool wait_for_snapshots = false;
};

struct WatchSimGames {
    qznet::Game* host = nullptr;
    qznet::Game* guest = nullptr;
    qznet::Game* early = nullptr;  // the watcher from the start
    qznet::Game* late = nullptr;   // the watcher that arrives later
    std::vector<uint8_t> blob;     // the host's settings blob
};

struct WatcherResult {
    bool present = false;
    int32_t state = 0;
    std::string text;
    uint32_t matched = 0;
    uint32_t expected = 0;        // host marks the replay could check: at its first frame or after,
                                  // and early enough for the four-frame check to finish
    uint32_t snapshot_frame = 0;  // 0: from the start
    uint64_t snapshot_bytes = 0;
    std::string snapshot_note;  // why no snapshot was loaded, when none was
    uint32_t played = 0;
    bool final_equal = false;           // its state at the match's last frame is the host's
    double mean_lag = 0, most_lag = 0;  // seconds, over real-time play
    uint64_t stalls = 0, skipped = 0, fell_behind = 0, frames_run = 0, unseen = 0;
};

struct WatchSimResult {
    std::string error;                  // empty when the simulation ran to its end
    uint32_t match_frames = 0;          // frames the lobby holds at the end
    std::vector<uint32_t> mark_frames;  // every mark the host took
    WatcherResult watchers[2];          // early, late
    int32_t snapshots_made = 0, snapshots_sent = 0, snapshots_dropped = 0;
    uint32_t snapshot_frame = 0;
    uint64_t snapshot_raw = 0, snapshot_message = 0;
    double copy_ms = 0, pack_ms = 0, send_ms = 0, stall_ms = 0;
    uint64_t pushes = 0, bytes_pushed = 0, relay_pushes = 0;
    double seconds = 0;  // simulated
};

// Four fake games whose states differ in their unhashed bytes, as boards' do, and a blob.
struct WatchFakeGames {
    WatchFakeGame host{0x1111}, guest{0x2222}, early{0x3333}, late{0x4444};
    WatchSimGames games();
};

WatchSimResult run_watch_sim(const WatchSimOptions& options, WatchSimGames& games);

// A summary line per watcher and one for the snapshots, as watch-sim prints them.
std::vector<std::string> describe(const WatchSimResult& result);

}  // namespace qz3test
