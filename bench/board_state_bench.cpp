// Save states on the mini game: a delta save and a load after one frame (rollback saves every
// frame and may load and re-run several), a delta save whose tail grew since the last, a whole
// save, a load from another board, and the copy of RAM, backup and security RAM that every state
// makes whole, for comparison.
//
// Where a frame runs between two measured operations, each iteration's time is the operation's
// alone, taken with the steady clock (manual time): pausing the benchmark's timer around the frame
// costs more than a delta save and blurs it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "board/tarsus.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

std::unique_ptr<tk::Tarsus> mini_board(benchmark::State& state) {
    auto board = std::make_unique<tk::Tarsus>();
    std::string error;
    if (!qz3test::load_mini_game(*board, error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    board->rtc_time = 0;
    for (int i = 0; i < 60; ++i) board->run_frame();
    return board;
}

template <typename Operation>
void time_it(benchmark::State& state, Operation operation) {
    const auto start = std::chrono::steady_clock::now();
    operation();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// One frame between saves: the pages the mini game writes in a frame (a few) go into the delta.
// With `growing_tail`, every frame also queues one more sound byte than the frame before, so
// every state's tail is longer than the one the vector held.
void save_state_delta(benchmark::State& state, bool growing_tail) {
    auto board = mini_board(state);
    if (!board) return;
    std::vector<uint8_t> saved;
    board->save_state(saved);
    for (auto _ : state) {
        board->run_frame();
        if (growing_tail) {
            if (board->sound_queue.size() >= tk::max_state_sound_bytes) board->sound_queue.clear();
            board->sound_queue.push_back(0x42);
        }
        time_it(state, [&] { board->save_state(saved); });
    }
}

// Into a vector that holds a state of another session: every page is copied.
void save_state_whole(benchmark::State& state) {
    auto board = mini_board(state);
    if (!board) return;
    std::vector<uint8_t> saved;
    board->save_state(saved);
    for (auto _ : state) {
        saved[8] ^= 1;  // another session id
        board->save_state(saved);
    }
}

// The state of one frame ago, as a rollback loads it; or a state of another board (a
// spectator's snapshot), whose pages are compared and the differing ones copied.
void load_state(benchmark::State& state, bool other_board) {
    auto board = mini_board(state);
    if (!board) return;
    auto other = other_board ? mini_board(state) : nullptr;
    tk::Tarsus& source = other ? *other : *board;
    source.run_frame();
    std::vector<uint8_t> saved;
    source.save_state(saved);
    for (auto _ : state) {
        board->run_frame();
        time_it(state, [&] {
            if (!board->load_state(saved.data(), saved.size())) state.SkipWithError("refused");
        });
    }
}

// What the format copies whole in every save and load: 8 MB of RAM and 256 KB of backup and
// security RAM.
void copy_whole_memories(benchmark::State& state) {
    std::vector<uint8_t> from(tk::ram_size + tk::backup_size + tk::security_size, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * from.size()));
}

BENCHMARK_CAPTURE(save_state_delta, after_a_frame, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(save_state_delta, growing_tail, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(save_state_whole)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_state, same_session, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_state, other_board, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_whole_memories)->Unit(benchmark::kMicrosecond);

}  // namespace
