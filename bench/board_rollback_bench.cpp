// The rollback that netplay's worst case asks of one frame, on the mini game dudodiiled: load the
// state of 7 frames ago, run the 7 frames again with a delta save after each, then run the
// current frame. It must fit in one frame of real time (17.38 ms at 57.52 Hz) on one core.
// The counters split each rollback into its loads, saves and frames (milliseconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

constexpr int rollback_frames = 7;

double since(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

void rollback_7_frames(benchmark::State& state) {
    ppcrec::Rec rec;  // outlives the board, whose CPU points at it
    auto board = std::make_unique<tk::Tarsus>();
    std::string error;
    if (!qz3test::load_mini_game(*board, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    board->rtc_time = 0;
    ppcrec::Stats stats;
    if (!rec.compile(board->cpu, board->code_image(), board->desc->entries, board->desc->entry_count, &stats)) {
        state.SkipWithError("the dudodiiler could not compile the mini game");
        return;
    }
    board->cpu.rec = &rec;
    for (int i = 0; i < 60; ++i) board->run_frame();  // past the boot

    // The states of the last frames, by frame number modulo 8, each saved as netplay saves them:
    // into the vector that held the state of 8 frames before.
    std::vector<uint8_t> states[rollback_frames + 1];
    uint64_t current = 0;
    for (int i = 0; i <= rollback_frames; ++i) {
        board->run_frame();
        current = board->frame_count;
        board->save_state(states[current % 8]);
    }

    double loads = 0, saves = 0, frames = 0;
    for (auto _ : state) {
        auto clock = std::chrono::steady_clock::now();
        const std::vector<uint8_t>& back = states[(current - rollback_frames) % 8];
        if (!board->load_state(back.data(), back.size())) {
            state.SkipWithError("the state of 7 frames ago was refused");
            return;
        }
        loads += since(clock);
        for (uint64_t f = current - rollback_frames + 1; f <= current; ++f) {
            board->run_frame();
            frames += since(clock);
            board->save_state(states[f % 8]);
            saves += since(clock);
        }
        board->run_frame();
        frames += since(clock);
        ++current;
    }
    if (board->cpu.error) state.SkipWithError(board->cpu.error_text);
    const double n = double(state.iterations());
    state.counters["loads ms"] = loads / n;
    state.counters["saves ms"] = saves / n;
    state.counters["frames ms"] = frames / n;
    state.counters["frame budget %"] = 100.0 * (loads + saves + frames) / n / (1000.0 / double(tk::frame_rate));
}

BENCHMARK(rollback_7_frames)->Unit(benchmark::kMillisecond);

}  // namespace
