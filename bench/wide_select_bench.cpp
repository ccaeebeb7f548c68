// The widescreen fill's solve at 16:9 (85 fill columns) and 64:27 (195), quick and full, and the
// main thread's cost per picture of `update`, `fill` and `edge_rows` once a fill is shown.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "extras/fill_solver.h"
#include "extras/select_fill.h"
#include "tests/extras/select_screens.h"

namespace {

using wide_select::Picture;

void BM_solve(benchmark::State& state) {
    const int screen = int(state.range(0)), count = int(state.range(1));
    const bool quick = state.range(2) != 0;
    const Picture select = fixtures::select_screen(screen);
    const Picture comp = wide_select::composite(fixtures::front_text(), fixtures::back_layer(screen));
    int candidates = 0;
    for (auto _ : state) {
        const wide_select::FillResult r = wide_select::solve(select, comp, screen, std::max(count, 96) + 2, quick);
        candidates = r.candidates;
        benchmark::DoNotOptimize(r.side[1].pixels.data());
    }
    state.counters["candidates"] = candidates;
}
BENCHMARK(BM_solve)
    ->ArgNames({"screen", "count", "quick"})
    ->ArgsProduct({{18, 20}, {85, 195}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// A select screen whose fill is shown and faded in.
struct Shown {
    int screen;
    int count;
    Picture select = fixtures::select_screen(screen);
    Picture front = fixtures::front_text();
    Picture back = fixtures::back_layer(screen);
    Picture side;
    wide_select::FillState state;
    uint64_t frame = 1;
    Shown(int s, int c) : screen(s), count(c) {
        wide_select::settings().sync = true;
        for (; frame <= 6; ++frame) update();
        wide_select::settings().sync = false;
    }
    void update() { wide_select::update(2, screen, select, {}, side, state, count, front, back, frame); }
};

void BM_update(benchmark::State& state) {
    Shown s(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        s.frame += 1;
        s.update();
    }
}
BENCHMARK(BM_update)->ArgNames({"screen", "count"})->ArgsProduct({{18, 20}, {85, 195}})->Unit(benchmark::kMicrosecond);

void BM_fill(benchmark::State& state) {
    Shown s(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        s.frame += 1;
        wide_select::fill(s.screen == 19 ? 20 : s.screen, s.select, s.front, s.back, s.side, s.state, s.count, false,
                          s.frame);
    }
}
BENCHMARK(BM_fill)->ArgNames({"screen", "count"})->ArgsProduct({{18, 20}, {85, 195}})->Unit(benchmark::kMicrosecond);

void BM_edge_rows(benchmark::State& state) {
    Shown s(20, int(state.range(0)));
    for (auto _ : state) {
        Picture copy = s.front;
        wide_select::edge_rows(copy, s.select, s.side, s.count, 266, 370);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_edge_rows)->ArgNames({"count"})->Arg(85)->Arg(195)->Unit(benchmark::kMicrosecond);

}  // namespace
