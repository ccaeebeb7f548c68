// Snapshots for late watchers, on a session whose ring the test fills by hand and a clock the
// test moves: when a job may start, what its message holds, how pieces are cut, paced, sent again
// and given up, the round-time estimates; and the race between the job's copy and the session
// rewriting the slot right after poll, thousands of times over a 64 MiB slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net/session.h"
#include "net/spectate_messages.h"
#include "net/spectate_snapper.h"
#include "tests/net/netplay_fakes.h"
#include "tests/net/spectate_sim.h"

namespace {

using namespace qznet::watch;
using qznet::Session;

constexpr uint64_t snapper_match = 0xABCDEF;

class ExtraGame : public qz3test::WatchFakeGame {
public:
    void snapshot_extra(uint32_t frame, std::vector<uint8_t>& out) override { out.assign(extra_bytes, uint8_t(frame)); }
    size_t hash_offset() override { return 8; }
    size_t extra_bytes = 0;
};

class NoFormatGame : public qz3test::FakeGame {};

// A session whose ring the test fills: `run` frames run, the peer's inputs final up to `final`,
// each slot holding the state of its frame (`bytes` long, the frame in every byte).
struct SnapperSession {
    qz3test::ScriptLink link;
    ExtraGame game;
    Session session{&link, game, Session::Config(), Session::Options(), true, {}};

    uint32_t slots() const { return uint32_t(session.ring.size()); }
    void at(uint32_t run, uint32_t final, size_t bytes = 1000) {
        session.frames = run;
        session.remote_inputs.assign(final, 0);
        session.rollback_target = qznet::no_frame;
        for (uint32_t f = run > slots() ? run - slots() : 0; f < run; ++f) {
            session.ring[f % slots()].assign(bytes, uint8_t(f));
            session.ring_frame[f % slots()] = f;
        }
    }
};

// Steps until the job's message is in (the job runs on its own thread).
void wait_for_message(Snapper& s, SnapperSession& f, double now) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.phase == 1 && std::chrono::steady_clock::now() < until) {
        s.step(f.session, f.game, snapper_match, now);
        if (s.phase == 1) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

TEST(Snapper, a_job_starts_only_when_wanted_with_its_slot_two_frames_from_reuse) {
    struct Row {
        const char* name;
        uint32_t run, final;
        uint64_t match_id;
        bool wanted;
        bool format;
        double since_last;  // ms since the last job's start
        bool starts;
        uint32_t frame;
    };
    // 9 slots: the newest confirmed state is min(final, run - 1).
    const Row rows[] = {
        {"F + R = N + 2", 100, 93, snapper_match, true, true, 1e9, true, 93},
        {"F + R = N + 1", 100, 92, snapper_match, true, true, 1e9, false, 0},
        {"the newest frame", 100, 100, snapper_match, true, true, 1e9, true, 99},
        {"not wanted", 100, 100, snapper_match, false, true, 1e9, false, 0},
        {"14,999 ms after the last", 100, 100, snapper_match, true, true, 14999, false, 0},
        {"15,000 ms after the last", 100, 100, snapper_match, true, true, 15000, true, 99},
        {"match id 0", 100, 100, 0, true, true, 1e9, false, 0},
        {"no state format", 100, 100, snapper_match, true, false, 1e9, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SnapperSession f;
        f.at(row.run, row.final);
        NoFormatGame plain;
        Snapper s;
        s.last_job = 50000 - row.since_last;
        if (row.wanted) s.ask(49000);
        if (row.format)
            s.step(f.session, f.game, row.match_id, 50000);
        else
            s.step(f.session, plain, row.match_id, 50000);
        EXPECT_EQ(s.phase, row.starts ? 1 : 0);
        EXPECT_EQ(s.job != nullptr, row.starts);
        if (!row.starts) {
            EXPECT_EQ(s.wanted, row.wanted) << "the want stays";
            continue;
        }
        EXPECT_FALSE(s.wanted);
        EXPECT_EQ(s.frame, row.frame);
        EXPECT_EQ(s.ring_slots, 9u);
        EXPECT_EQ(s.last_job, 50000);
        EXPECT_EQ(s.asked_at, 49000);
        wait_for_message(s, f, 50100);
        EXPECT_EQ(s.phase, 2);
        EXPECT_EQ(s.made, 1);
        EXPECT_EQ(s.last_frame, row.frame);
    }
}

TEST(Snapper, the_message_holds_the_slot_and_extra_bytes_over_1_mib_are_left_out) {
    for (size_t extra : {size_t(0), size_t(1048576), size_t(1048577)}) {
        SCOPED_TRACE(extra);
        SnapperSession f;
        f.game.extra_bytes = extra;
        f.at(500, 500, 300000);
        Snapper s;
        s.ask(0);
        s.step(f.session, f.game, snapper_match, 20000);
        wait_for_message(s, f, 20001);
        ASSERT_EQ(s.phase, 2);
        Snapshot got;
        ASSERT_TRUE(read_snapshot(s.message.data(), s.message.data() + s.message.size(), got, 0, ~uint64_t(0)));
        EXPECT_EQ(got.match_id, snapper_match);
        EXPECT_EQ(got.frame, 499u);
        EXPECT_EQ(got.format_id, f.game.format_id());
        EXPECT_EQ(got.state, f.session.ring[499 % 9]);
        EXPECT_EQ(got.hash, qznet::quarter_hash(got.state.data(), got.state.size(), 8));
        const size_t kept = extra > 1048576 ? 0 : extra;
        EXPECT_EQ(got.extra, std::vector<uint8_t>(kept, uint8_t(499)));
        EXPECT_EQ(s.raw_bytes, 300000 + kept);
        EXPECT_EQ(s.message_bytes, s.message.size());
        EXPECT_EQ(s.next_piece_at, 20001);
        EXPECT_EQ(s.send_start, 20001);
    }
}

// The job runs on a detached thread, so a copy or a packing that finds no memory must drop
// that one snapshot and leave the process going. A child process gets an address-space limit
// just above what it holds: first too small for the job's copy, then with room for the copy but
// not for the packed message.
TEST(Snapper, a_job_that_finds_no_memory_drops_its_snapshot_and_the_process_goes_on) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space that an address-space limit cannot leave";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve address space that an address-space limit cannot leave";
#endif
#endif
    constexpr size_t length = size_t(48) << 20;
    struct Case {
        const char* what;
        size_t room;  // bytes of address space left above what the child holds
    };
    for (const Case& c : {Case{"no room for the copy", size_t(24) << 20},
                          Case{"room for the copy, not for the message", length + (size_t(24) << 20)}}) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<uint8_t> state(length, 0x5a);
            auto job = std::make_shared<Snapper::Job>();
            // On a thread of its own, as in the program, so that what escapes the job ends the
            // child; the thread and its stack are made before the limit.
            std::atomic<bool> go{false};
            std::thread job_thread([&] {
                while (!go.load()) std::this_thread::yield();
                Snapper::run_job(job, state.data(), state.size(), 8, 1, 7, snapper_match, {});
            });
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            const rlim_t held = rlim_t(std::max(pages, 0L)) * rlim_t(sysconf(_SC_PAGESIZE));
            const rlimit limit{held + c.room, held + c.room};
            const int refused = pages <= 0 ? 3 : setrlimit(RLIMIT_AS, &limit) != 0 ? 4 : 0;
            go.store(true);
            job_thread.join();
            if (refused != 0) _exit(refused);
            _exit(job->done.load() && !job->copying.load() && job->message.empty() ? 0 : 5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no statm, 4: no limit, 5: the job kept a message or did not end";
    }
}

TEST(Snapper, poll_cancels_a_copy_once_the_slot_is_due_and_the_request_stands) {
    SnapperSession f;
    f.at(100, 100);
    Snapper s;
    s.phase = 1;
    s.frame = 95;
    s.ring_slots = 9;
    s.last_job = 7;
    auto job = std::make_shared<Snapper::Job>();
    s.job = job;
    // A copy loop that stops only when told to.
    std::thread copier([job] {
        while (!job->cancel.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        job->copying.exchange(false);
    });
    f.session.frames = 103;  // F + R - 1: not yet
    s.poll(f.session);
    EXPECT_EQ(s.phase, 1);
    EXPECT_FALSE(job->cancel.load());
    f.session.frames = 104;
    s.poll(f.session);
    copier.join();
    EXPECT_TRUE(job->cancel.load());
    EXPECT_FALSE(job->copying.load()) << "poll came back only after the copy stopped";
    EXPECT_EQ(s.job, nullptr);
    EXPECT_EQ(s.phase, 0);
    EXPECT_TRUE(s.wanted);
    EXPECT_EQ(s.last_job, -1e18);
    EXPECT_GE(s.stall_ms, 4.0);

    // A job past its copy is left alone.
    auto hashing = std::make_shared<Snapper::Job>();
    hashing->copying = false;
    s.job = hashing;
    s.phase = 1;
    s.poll(f.session);
    EXPECT_EQ(s.job, hashing);
    EXPECT_FALSE(hashing->cancel.load());
}

// A Snapper sending a message of `size` bytes, its job started at 0.
void sending(Snapper& s, size_t size, double now = 0) {
    s.phase = 2;
    s.message.assign(size, 0x42);
    s.frame = 1234;
    s.match_id = snapper_match;
    s.job_start = s.send_start = s.next_piece_at = now;
    s.next_index = s.acked = s.fails = 0;
    s.resend.clear();
}

TEST(Snapper, pieces_are_32_kib_and_one_is_in_flight_until_a_round_time_is_known) {
    struct Row {
        size_t size;
        std::vector<size_t> pieces;
    };
    const Row rows[] = {{1, {1}}, {32768, {32768}}, {32769, {32768, 1}}, {70000, {32768, 32768, 4464}}};
    for (const Row& row : rows) {
        Snapper s;
        s.rate = 0;
        s.piece_gap = 0;
        sending(s, row.size);
        std::vector<size_t> got;
        Piece p;
        double now = 0;
        while (s.next_piece(now, p)) {
            got.push_back(p.bytes.size());
            EXPECT_EQ(p.count, row.pieces.size());
            EXPECT_EQ(p.frame, 1234u);
            EXPECT_EQ(p.match_id, snapper_match);
            EXPECT_EQ(p.index, got.size() - 1);
            s.piece_sent(p, true, 10, now);
            now += 1000;  // past the pace the answer set
        }
        EXPECT_EQ(got, row.pieces) << row.size;
        EXPECT_EQ(s.sent, 1);
        EXPECT_EQ(s.phase, 0);
        EXPECT_TRUE(s.message.empty());
    }

    Snapper s;
    sending(s, 10 * 32768);
    Piece a, b, c;
    ASSERT_TRUE(s.next_piece(0, a));
    EXPECT_FALSE(s.next_piece(1000, b)) << "window 2, but no round time yet";
    s.piece_sent(a, true, 40, 40);
    ASSERT_TRUE(s.next_piece(1000, b));
    ASSERT_TRUE(s.next_piece(2000, c));
    EXPECT_FALSE(s.next_piece(3000, c)) << "two in flight";
    s.window = 0;  // counts as 1
    s.piece_sent(b, true, 40, 3000);
    EXPECT_FALSE(s.next_piece(9000, b));
}

TEST(Snapper, pieces_are_paced_by_the_rate_the_gap_and_twice_the_round_time) {
    Snapper s;
    sending(s, 20 * 32768);
    s.note_base_rtt(30, 0);
    Piece p;
    ASSERT_TRUE(s.next_piece(0, p));
    // 32768 bytes at 375,000 bytes a second: 87.38 ms, more than the 50 ms gap.
    EXPECT_NEAR(s.next_piece_at, 87.381, 0.001);
    s.piece_sent(p, true, 130, 130);  // 100 ms beyond the base round time
    EXPECT_EQ(s.avg_round, 100);
    EXPECT_EQ(s.next_piece_at, 200) << "the last piece's time + 2 x the round time";
    ASSERT_TRUE(s.next_piece(200, p));
    EXPECT_EQ(s.next_piece_at, 400);
    s.piece_sent(p, true, 50, 250);  // 20 beyond: the average falls only slowly
    EXPECT_EQ(s.avg_round, std::max(0.75 * 100 + 0.25 * 20, 20.0));

    s.rate = 0;
    s.avg_round = 0;
    s.piece_gap = 50;
    ASSERT_TRUE(s.next_piece(500, p));
    EXPECT_EQ(s.next_piece_at, 550) << "no rate term: the gap";
}

TEST(Snapper, a_failed_piece_goes_again_after_its_seconds_and_the_fourth_failure_drops) {
    Snapper s;
    s.rate = 0;
    s.piece_gap = 0;
    sending(s, 5 * 32768);
    Piece p, q;
    ASSERT_TRUE(s.next_piece(0, p));
    s.piece_sent(p, true, 10, 10);
    ASSERT_TRUE(s.next_piece(20, p));
    EXPECT_EQ(p.index, 1u);
    struct Step {
        double answer_at;
        double not_before;
    };
    const Step steps[] = {{100, 1100}, {1200, 3200}, {3300, 6300}};
    for (const Step& step : steps) {
        s.piece_sent(p, false, 10, step.answer_at);
        EXPECT_FALSE(s.next_piece(step.not_before - 1, q));
        ASSERT_TRUE(s.next_piece(step.not_before, q));
        EXPECT_EQ(q.index, 1u) << "the failed piece first";
        p = q;
    }
    s.piece_sent(p, false, 10, 7000);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.dropped, 1);
    EXPECT_EQ(s.too_slow, 0);
    EXPECT_TRUE(s.resend.empty());

    // An answer after the drop, or for another snapshot, only lowers the count in flight.
    s.in_flight = 2;
    s.piece_sent(p, true, 10, 7100);
    EXPECT_EQ(s.in_flight, 1);
    sending(s, 5 * 32768);
    Piece other = p;
    other.match_id = snapper_match + 1;
    s.piece_sent(other, true, 10, 7200);
    EXPECT_EQ(s.in_flight, 0);
    EXPECT_EQ(s.acked, 0u);
    other = p;
    other.frame = 1;
    s.piece_sent(other, false, 10, 7300);
    EXPECT_EQ(s.fails, 0u);
}

TEST(Snapper, a_snapshot_that_cannot_arrive_in_time_is_given_up) {
    // 100 pieces at a 5 s round time: each waits twice the round time, far past two minutes.
    Snapper s;
    sending(s, 100 * 32768);
    Piece p;
    ASSERT_TRUE(s.next_piece(0, p));
    s.piece_sent(p, true, 5000, 5000);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.dropped, 1);
    EXPECT_EQ(s.too_slow, 1);

    // Five pieces at the same pace arrive well within the two minutes.
    Snapper t;
    sending(t, 5 * 32768);
    ASSERT_TRUE(t.next_piece(0, p));
    t.piece_sent(p, true, 5000, 5000);
    EXPECT_EQ(t.phase, 2);

    // Past give_up, both the step and the next piece drop it.
    SnapperSession f;
    t.step(f.session, f.game, snapper_match, 120001);
    EXPECT_EQ(t.phase, 0);
    EXPECT_EQ(t.dropped, 1);
    Snapper u;
    sending(u, 5 * 32768);
    EXPECT_FALSE(u.next_piece(120001, p));
    EXPECT_EQ(u.dropped, 1);
}

TEST(Snapper, the_base_round_time_is_the_smallest_of_about_ten_seconds) {
    struct Step {
        double rtt, now;
        double base, taken_at;
    };
    const Step steps[] = {
        {-1, 0, 0, -1e18},     {80, 1000, 80, 1000},   {120, 5000, 80, 1000},   {60, 6000, 60, 6000},
        {90, 16000, 60, 6000}, {90, 16001, 90, 16001}, {200, 20000, 90, 16001},
    };
    Snapper s;
    for (const Step& step : steps) {
        s.note_base_rtt(step.rtt, step.now);
        EXPECT_EQ(s.base_rtt, step.base) << step.now;
        EXPECT_EQ(s.base_rtt_at, step.taken_at) << step.now;
    }
}

TEST(Snapper, reset_stops_everything_but_keeps_the_figures) {
    SnapperSession f;
    f.at(100, 100, 4 << 20);
    Snapper s;
    s.sent = 3;
    s.last_frame = 11;
    s.ask(0);
    s.step(f.session, f.game, snapper_match, 20000);
    ASSERT_EQ(s.phase, 1);
    s.reset();
    EXPECT_EQ(s.job, nullptr);
    EXPECT_EQ(s.phase, 0);
    EXPECT_FALSE(s.wanted);
    EXPECT_EQ(s.sent, 3);
    EXPECT_EQ(s.last_frame, 11u);
    sending(s, 100);
    s.in_flight = 2;
    s.resend = {1};
    s.reset();
    EXPECT_EQ(s.in_flight, 0);
    EXPECT_TRUE(s.resend.empty());
    EXPECT_TRUE(s.message.empty());
}

// The job reads the session's 64 MiB slot in place while the match goes on; the session rewrites
// the slot right after poll returns. A copy that poll let finish must hold the slot's bytes from
// before the rewrite; one that was still running must have stopped before poll returned.
TEST(Snapper, the_copy_never_overlaps_the_sessions_rewrite_of_its_slot) {
    constexpr size_t big = 64u << 20;
    constexpr uint32_t run = 1000;
    SnapperSession f;
    f.at(run, run, 16);
    const uint32_t frame = run - 1;
    std::vector<uint8_t>& slot = f.session.ring[frame % f.slots()];
    slot.assign(big, 0);
    Snapper s;
    s.min_gap = 0;
    std::mt19937 rng(5);
    int cancelled = 0, finished = 0, checked = 0;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Each job allocates 64 MiB, which both sanitizers' allocators make slow: fewer rounds.
    const int rounds = 300;
#else
    const int rounds = 2000;
#endif
    for (int round = 0; round < rounds; ++round) {
        const bool check = round % (rounds / 3) == rounds / 6;  // three copies are let finish
        const uint8_t before = uint8_t(round), after = uint8_t(~round);
        const size_t at = rng() % 0x100000;
        for (size_t slice = 0; slice < big; slice += 0x100000) slot[slice + at] = before;
        f.session.frames = run;
        s.ask(double(round));
        s.step(f.session, f.game, snapper_match, double(round));
        ASSERT_EQ(s.phase, 1);
        std::shared_ptr<Snapper::Job> job = s.job;
        if (check) {
            while (job->copying.load()) std::this_thread::yield();
        } else {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 400);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        f.session.frames = frame + f.slots();  // the next advance saves into the slot
        s.poll(f.session);
        for (size_t slice = 0; slice < big; slice += 0x100000) slot[slice + at] = after;  // the rewrite
        if (s.phase == 0) {
            ++cancelled;
            EXPECT_FALSE(job->copying.load()) << "poll came back while the copy ran";
            EXPECT_TRUE(s.wanted);
            continue;
        }
        ++finished;
        if (!check) {
            s.reset();  // the copy is past; the thread stops before it packs
            continue;
        }
        wait_for_message(s, f, double(round));
        ASSERT_EQ(s.phase, 2);
        Snapshot got;
        ASSERT_TRUE(read_snapshot(s.message.data(), s.message.data() + s.message.size(), got, big, big));
        for (size_t slice = 0; slice < big; slice += 0x100000) ASSERT_EQ(got.state[slice + at], before);
        EXPECT_EQ(got.hash, qznet::quarter_hash(got.state.data(), got.state.size(), 8));
        ++checked;
        s.reset();
    }
    EXPECT_GT(cancelled, 0);
    EXPECT_EQ(checked, 3);
    EXPECT_GT(s.stall_ms, 0);
    std::printf("%d rounds: %d copies cancelled, %d let finish; the match waited %.1f ms in all\n", rounds, cancelled,
                finished, s.stall_ms);
}

}  // namespace
