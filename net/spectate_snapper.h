// Snapshots for late watchers. When a watcher arrives while a match is under way, the host hands
// the lobby a saved state of the running match, hashed and compressed, instead of making the
// watcher replay everything from the start. Taking one copies tens of megabytes, so a job thread
// does it, at most one at a time, at most one every `min_gap` and only after a watcher asked;
// the finished type 5 message then goes out in 32 KiB pieces paced by the lobby's measured round
// times, so that the input feed sharing the uplink is not starved.
//
// The job thread reads the session's ring slot in place, without a lock, while the match goes
// on. That is safe because the session rewrites a slot only `ring_slots` frames after it saved
// it: `step` starts a job only on a slot at least two frames from reuse, and `poll`, run before
// every advance of the session, cancels a job still copying once the slot is due and waits for
// its copy loop to stop (it looks at `cancel` between 1 MiB slices). Hashing and compressing work
// on the thread's own copy.
//
// `step` and `poll` run inside the match step (the game thread or the main thread); the other
// operations on the main thread; the host never runs the two at once, so the Snapper has no
// lock. The Job is shared with its detached thread through a shared pointer and lives as long as
// either holds it; the thread touches nothing else of ours.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/game.h"
#include "net/session.h"

namespace qznet::watch {

// One piece of a snapshot message, for the caller to send.
struct Piece {
    uint32_t index = 0;
    uint32_t count = 0;  // pieces of the message
    uint32_t frame = 0;
    uint64_t match_id = 0;
    std::vector<uint8_t> bytes;
};

class Snapper {
public:
    struct Job {
        std::atomic<bool> cancel{false};
        std::atomic<bool> copying{true};  // the session's slot is still being read
        std::atomic<bool> done{false};
        bool hold = false;  // set before the thread starts: the copy waits for its cancel
        // Written by the thread before it sets done; read only after done is seen.
        std::vector<uint8_t> message;
        double copy_ms = 0;
        double pack_ms = 0;
        uint64_t raw_bytes = 0;
    };

    double min_gap = 15000.0;   // ms between the starts of two jobs
    double piece_gap = 50.0;    // ms between two pieces at least
    double give_up = 120000.0;  // ms from a job's start until its snapshot must be sent whole
    double rate = 375000.0;     // bytes per second assumed for pacing; 0 or less: no rate term
    int window = 2;             // pieces in flight once a round time is known (1 before)
    uint64_t piece_bytes = 0x8000;
    // Tests: every job's copy stops after its first slice and waits there to be cancelled, so
    // that a test can meet a job in the middle of its copy however busy the machine is.
    bool hold_copy = false;
    int32_t made = 0;            // jobs that produced a message
    int32_t sent = 0;            // snapshots sent whole
    int32_t dropped = 0;         // snapshots given up, and jobs that produced no message
    int32_t too_slow = 0;        // of the dropped, those whose pace would have missed give_up
    uint32_t last_frame = 0;     // frame of the last message made
    uint64_t raw_bytes = 0;      // state plus extra bytes of the last job
    uint64_t message_bytes = 0;  // size of the last message
    double copy_ms = 0;          // the last job's copy time
    double pack_ms = 0;          // the last job's hash and compression time
    double send_ms = 0;          // start of sending to the last acknowledgement, last snapshot sent
    double stall_ms = 0;         // total time the match waited for cancelled jobs
    std::shared_ptr<Job> job;
    int32_t phase = 0;  // 0 idle, 1 a job runs, 2 a message is being sent
    bool wanted = false;
    int32_t in_flight = 0;  // pieces handed out and not yet answered
    double asked_at = 0;
    double last_job = -1e18;
    double job_start = 0;  // the give-up time counts from here
    double next_piece_at = 0;
    double send_start = 0;
    double last_piece_at = 0;
    double avg_round = -1.0;  // smoothed piece round time beyond the base latency; < 0: none yet
    double base_rtt = 0.0;    // smallest recent round time of a small lobby request
    double base_rtt_at = -1e18;
    uint32_t frame = 0;  // of the current job or message
    uint32_t ring_slots = 0;
    uint32_t next_index = 0;  // next piece index never handed out
    uint32_t acked = 0;
    uint32_t fails = 0;            // failed pieces in a row
    std::vector<uint32_t> resend;  // taken from its end
    uint64_t match_id = 0;
    std::vector<uint8_t> message;

    Snapper() = default;
    Snapper(const Snapper&) = delete;
    Snapper& operator=(const Snapper&) = delete;
    // A running job is cancelled before the Snapper goes.
    ~Snapper() { cancel_job(); }

    // After every frame the session ran while the feed is on.
    void step(const Session& session, Game& game, uint64_t feed_match_id, double now);
    // Before every advance of the session.
    void poll(const Session& session);
    bool next_piece(double now, Piece& out);
    // `ok` is an HTTP 200; `round_ms` is now minus the time the piece was sent.
    void piece_sent(const Piece& piece, bool ok, double round_ms, double now);
    void ask(double now);
    void note_base_rtt(double rtt, double now);
    // Stops everything; the counters and the last snapshot's figures stay. Also before the
    // session that a job reads goes away.
    void reset();

    void finish(bool too_slow_now);
    void cancel_job();
    // The job's thread body.
    static void run_job(std::shared_ptr<Job> job, const uint8_t* state, size_t length, uint64_t hash_offset,
                        uint32_t format_id, uint32_t frame, uint64_t match_id, std::vector<uint8_t> extra);

private:
    double piece_time(uint64_t length) const;
};

}  // namespace qznet::watch
