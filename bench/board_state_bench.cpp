// Save states on the mini game: a delta save and a load after one frame (rollback saves every
// frame and may load and re-run several), a whole save, a load from another board, and the
// copy of RAM, backup and security RAM that every state makes whole, for comparison.
#include <benchmark/benchmark.h>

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

// One frame between saves: the pages the mini game writes in a frame (a few) go into the delta.
void save_state_delta(benchmark::State& state) {
    auto board = mini_board(state);
    if (!board) return;
    std::vector<uint8_t> saved;
    board->save_state(saved);
    for (auto _ : state) {
        state.PauseTiming();
        board->run_frame();
        state.ResumeTiming();
        board->save_state(saved);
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
        state.PauseTiming();
        board->run_frame();
        state.ResumeTiming();
        if (!board->load_state(saved.data(), saved.size())) state.SkipWithError("refused");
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

BENCHMARK(save_state_delta)->Unit(benchmark::kMicrosecond);
BENCHMARK(save_state_whole)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_state, same_session, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_state, other_board, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_whole_memories)->Unit(benchmark::kMicrosecond);

}  // namespace
