// Spectating on the mini game, dudodiiled: a snapshot job on the board's real state (the copy
// out of the session's ring, the quarter hash and zlib level 1) in MB/s with its message size;
// the watcher's read_snapshot of that message; the match thread's share of snapshots, Snapper
// step and poll, without a cancel (the job starts and the slot is far from reuse) and with one
// (poll finds the slot due while the copy runs and waits for it to stop); and the frames a
// watcher replays in one 10 ms fast-forward burst. Run it on two cores: taskset -c 0,1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "net/adapter.h"
#include "net/host_settings.h"
#include "net/session.h"
#include "net/spectate_messages.h"
#include "net/spectate_snapper.h"
#include "net/spectate_viewer.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/net/netplay_fakes.h"

namespace {

using namespace qznet::watch;

struct Board {
    tk::Tarsus board;
    ppcrec::Rec rec;
    qz3net::Adapter adapter{board};
    std::vector<uint8_t> blob;

    bool start(std::string& error) {
        if (!qz3test::load_mini_game(board, error)) return false;
        adapter.dudodiile = [this] {
            if (rec.compile(board.cpu, board.code_image(), board.desc->entries, board.desc->entry_count, nullptr))
                board.cpu.rec = &rec;
        };
        blob = qz3net::host_settings(adapter);
        if (!adapter.start(blob) || board.cpu.rec == nullptr) {
            error = "the match did not start dudodiiled";
            return false;
        }
        return true;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            const uint16_t inputs[2] = {uint16_t(i * 5 & 0x3FF), uint16_t(i * 11 & 0x3FF)};
            adapter.step(inputs, false);
        }
    }
};

// A board 600 frames into a match, shared by the benchmarks.
Board* board(benchmark::State& state) {
    static std::unique_ptr<Board> b;
    if (!b) {
        b = std::make_unique<Board>();
        std::string error;
        if (!b->start(error)) {
            state.SkipWithError(error.c_str());
            b.reset();
            return nullptr;
        }
        b->frames(600);
    }
    return b.get();
}

// A session whose ring holds the board's state at frame 999 and which has run 1000 frames.
struct Host {
    qz3test::ScriptLink link;
    std::unique_ptr<qznet::Session> session;
    explicit Host(Board& b) {
        session = std::make_unique<qznet::Session>(&link, b.adapter, qznet::Session::Config(),
                                                   qznet::Session::Options(), true, b.blob);
        qznet::Session& s = *session;
        s.frames = 1000;
        s.remote_inputs.assign(1000, 0);
        for (uint32_t f = 1000 - uint32_t(s.ring.size()); f < 1000; ++f) {
            b.adapter.save(s.ring[f % s.ring.size()]);
            s.ring_frame[f % s.ring.size()] = f;
        }
    }
};

void BM_SnapshotJob(benchmark::State& state) {
    Board* b = board(state);
    if (b == nullptr) return;
    std::vector<uint8_t> saved;
    b->adapter.save(saved);
    uint64_t message = 0;
    for (auto _ : state) {
        auto job = std::make_shared<Snapper::Job>();
        Snapper::run_job(job, saved.data(), saved.size(), b->adapter.hash_offset(), b->adapter.format_id(), 600, 1, {});
        message = job->message.size();
        benchmark::DoNotOptimize(job->message.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(saved.size()));
    state.counters["state_MB"] = double(saved.size()) / 1e6;
    state.counters["message_KB"] = double(message) / 1e3;
}
BENCHMARK(BM_SnapshotJob)->Unit(benchmark::kMillisecond);

void BM_ReadSnapshot(benchmark::State& state) {
    Board* b = board(state);
    if (b == nullptr) return;
    std::vector<uint8_t> saved;
    b->adapter.save(saved);
    const uint64_t hash = qznet::quarter_hash(saved.data(), saved.size(), b->adapter.hash_offset());
    const std::vector<uint8_t> message =
        deflate(1, 600, b->adapter.format_id(), hash, saved.data(), saved.size(), nullptr, 0, 1);
    const qznet::StateBounds bounds = b->adapter.state_bounds();
    for (auto _ : state) {
        Snapshot s;
        if (!read_snapshot(message.data(), message.data() + message.size(), s, bounds.min, bounds.max)) {
            state.SkipWithError("the snapshot did not read back");
            return;
        }
        benchmark::DoNotOptimize(s.state.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(saved.size()));
    state.counters["message_KB"] = double(message.size()) / 1e3;
}
BENCHMARK(BM_ReadSnapshot)->Unit(benchmark::kMillisecond);

// step (which starts the job's thread) and poll, as the match thread runs them; with `cancel`,
// poll finds the slot due at once and waits for the copy to stop. Only those two are timed.
void match_share(benchmark::State& state, bool cancel) {
    Board* b = board(state);
    if (b == nullptr) return;
    Host host(*b);
    Snapper snapper;
    snapper.min_gap = 0;
    double now = 0, step_s = 0;
    for (auto _ : state) {
        snapper.ask(now);
        host.session->frames = 1000;
        const auto t0 = std::chrono::steady_clock::now();
        snapper.step(*host.session, b->adapter, 1, now);
        const auto ts = std::chrono::steady_clock::now();
        if (cancel) host.session->frames = 999 + uint32_t(host.session->ring.size());
        snapper.poll(*host.session);
        const auto t1 = std::chrono::steady_clock::now();
        step_s += std::chrono::duration<double>(ts - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (snapper.phase != (cancel ? 0 : 1)) {
            state.SkipWithError(cancel ? "poll did not cancel" : "no job started");
            return;
        }
        // Untimed: the job goes, and its thread with it, as it has long before the next job of a
        // match (at least 15 s later).
        std::weak_ptr<Snapper::Job> job = snapper.job;
        snapper.reset();
        while (job.lock() != nullptr) std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now += 1;
    }
    state.counters["step_us"] = step_s * 1e6 / double(std::max<int64_t>(1, int64_t(state.iterations())));
}
void BM_StepPoll(benchmark::State& state) { match_share(state, false); }
void BM_StepPollCancel(benchmark::State& state) { match_share(state, true); }
BENCHMARK(BM_StepPoll)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepPollCancel)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One fast-forward burst of a watcher far behind, with the match step's 10 ms budget.
void BM_ReplayBurst(benchmark::State& state) {
    Board* host = board(state);
    if (host == nullptr) return;
    static std::unique_ptr<Board> watcher;
    if (!watcher) {
        watcher = std::make_unique<Board>();
        std::string error;
        if (!watcher->start(error)) {
            state.SkipWithError(error.c_str());
            watcher.reset();
            return;
        }
    }
    Start start;
    start.match_id = 5;
    start.header.game = "mini";
    start.start = host->blob;
    WatchFrames frames;
    frames.match_id = 5;
    frames.state = 1;
    frames.lobby_frames = 500000;
    frames.frames.match_id = 5;
    frames.frames.first = 0;
    uint64_t stepped = 0, bursts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Viewer viewer(watcher->adapter, Viewer::Options());
        viewer.load_start(start);
        for (uint32_t first = 0; first < 20000; first += max_watch_frames) {
            frames.frames.first = first;
            frames.frames.inputs.assign(2 * size_t(max_watch_frames), 0x21);
            viewer.take_frames(frames, -1);
        }
        state.ResumeTiming();
        stepped += uint64_t(viewer.play(nullptr, 10));
        ++bursts;
    }
    state.counters["frames_per_burst"] = double(stepped) / double(bursts);
}
BENCHMARK(BM_ReplayBurst)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
