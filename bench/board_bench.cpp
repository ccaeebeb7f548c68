// Board frames per second on the mini game, interpreted and dudodiiled: its frames are mostly the
// spin loop between vertical blanks, with the devices, display lists and textures it drives once
// a frame. Real time is 57.52 frames a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

void mini_game_frames(benchmark::State& state, bool dudodiiled) {
    ppcrec::Rec rec;  // outlives the board, whose CPU points at it
    ppcrec::Stats stats;
    auto board = std::make_unique<tk::Tarsus>();
    std::string error;
    if (!qz3test::load_mini_game(*board, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    board->rtc_time = 0;
    if (dudodiiled) {
        if (!rec.compile(board->cpu, board->code_image(), board->desc->entries, board->desc->entry_count, &stats)) {
            state.SkipWithError("the dudodiiler could not compile the mini game");
            return;
        }
        board->cpu.rec = &rec;
    }
    for (int i = 0; i < 10; ++i)  // past the boot
        board->run_frame();
    for (auto _ : state) board->run_frame();
    if (board->cpu.error) state.SkipWithError(board->cpu.error_text);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x real time"] =
        benchmark::Counter(double(state.iterations()) / double(tk::frame_rate), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(mini_game_frames, interpreted, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mini_game_frames, dudodiiled, true)->Unit(benchmark::kMillisecond);

}  // namespace
