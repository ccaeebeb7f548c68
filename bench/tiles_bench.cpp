// The 2D layers: a whole frame of 384 scan lines with all four layers on, drawn on one core; the
// board thread's cost of queuing a line on the line worker; the select screen's change tracking
// and its line fill on a still screen. Tile RAM is random, so every layer draws everywhere.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"
#include "video/tile_worker.h"

namespace {

using tiletest::layer_on;

std::unique_ptr<tk::Tarsus> four_layers(bool four_bit, bool line_scroll) {
    auto board = tiletest::make_tile_board();
    tiletest::fill_random(*board, 11);
    std::mt19937 random(4);
    tiletest::set_reg(*board, 0x20, four_bit ? 0xF300 : 0x0300);  // layers 0 and 1 in front
    for (int n = 0; n < 4; ++n)
        tiletest::set_reg(*board, 0x60 + 4 * uint32_t(n),
                          layer_on | (random() & 0x01FF03FF) | (line_scroll ? tiletest::line_scroll_on : 0));
    tiletest::set_reg(*board, 0x40, 0x000810);
    tiletest::set_reg(*board, 0x44, 0xF00000);
    return board;
}

// Args: 4-bit (1) or 8-bit (0) tiles, line scroll on (1) or off (0).
void frame_of_four_layers(benchmark::State& state) {
    auto board = four_layers(state.range(0) != 0, state.range(1) != 0);
    video::TileGen gen;
    std::vector<video::LineRegs> regs(384, video::LineRegs::of(*board));
    for (auto _ : state) {
        gen.begin_frame();
        for (uint32_t line = 0; line < 384; ++line) gen.render_line(*board, line, &regs[line]);
        benchmark::DoNotOptimize(gen.back_buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 384);
}
BENCHMARK(frame_of_four_layers)
    ->ArgNames({"4bit", "line_scroll"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// The same on the stage scene (a sky, hills, a panel and a score bar: few distinct tiles, as a
// game's screen has them, so the tile reads stay in the cache).
void frame_of_the_stage(benchmark::State& state) {
    auto board = tiletest::make_tile_board();
    tiletest::stage_scene(*board);
    video::TileGen gen;
    std::vector<video::LineRegs> regs(384, video::LineRegs::of(*board));
    for (auto _ : state) {
        gen.begin_frame();
        for (uint32_t line = 0; line < 384; ++line) gen.render_line(*board, line, &regs[line]);
        benchmark::DoNotOptimize(gen.back_buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 384);
}
BENCHMARK(frame_of_the_stage)->Unit(benchmark::kMillisecond);

// What the board's thread pays per line: the register copy and the short lock (the worker draws
// on another core meanwhile). Line 0 of each frame, which first waits for the previous frame, is
// not timed: in a real frame the worker is long done by then. The time reported is a frame's 383
// timed lines; "line_ns" is one line's share.
void worker_line(benchmark::State& state) {
    auto board = four_layers(true, false);
    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    double total = 0;
    for (auto _ : state) {
        worker.line(0);
        auto start = std::chrono::steady_clock::now();
        for (uint32_t line = 1; line < 384; ++line) worker.line(line);
        auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        worker.sync();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 383);
    state.counters["line_ns"] = 1e9 * total / (double(state.iterations()) * 383);
}
BENCHMARK(worker_line)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The select screen's tracking at line 0: the hashes of the scroll and mask tables, the palette,
// the registers and the 256 name table rows.
void select_tracking(benchmark::State& state) {
    auto board = four_layers(true, false);
    video::TileGen gen;
    video::LineRegs regs = video::LineRegs::of(*board);
    gen.select_screen = 1;
    gen.begin_frame();
    gen.render_line(*board, 0, &regs);
    for (auto _ : state) {
        gen.track_changes(*board);
        benchmark::DoNotOptimize(gen.frame_hash);
    }
}
BENCHMARK(select_tracking)->Unit(benchmark::kMicrosecond);

// A whole still select-screen frame with the select flag on, without (0) and with (1) the wide
// select picture: the tracking, one band of 24 lines redrawn, and the ordinary lines.
void select_frame_still(benchmark::State& state) {
    auto board = four_layers(true, false);
    video::TileGen gen;
    gen.select_screen = 1;
    gen.select_wide = uint8_t(state.range(0));
    std::vector<video::LineRegs> regs(384, video::LineRegs::of(*board));
    auto frame = [&] {
        gen.begin_frame();
        for (uint32_t line = 0; line < 384; ++line) gen.render_line(*board, line, &regs[line]);
    };
    frame();
    for (auto _ : state) frame();
}
BENCHMARK(select_frame_still)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
