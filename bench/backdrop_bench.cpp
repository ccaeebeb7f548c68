// The backdrop map's worst cases on the synthetic scrolling world: the line-0 check's full search
// over every map position, and the first frame on a large map that no screen row matches, where
// each tile row of layer 3 may search the whole map for itself.
#include <benchmark/benchmark.h>

#include <random>

#include "tests/video/scrolling_world.h"
#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"

namespace {

using worldtest::ScrollingWorld;

// Layer 3's name table full of codes that the map never shows (varied, so no row is uniform).
void unmatched_screen(ScrollingWorld& world) {
    std::mt19937 random(5);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) tiletest::set_entry(world.board(), 3, r, c, uint16_t(0x2000 + random() % 0x1000));
}

// Args: 1 the screen is somewhere in the map (found), 0 nowhere (every position tested); the
// map's height.
void check_backdrop_full_search(benchmark::State& state) {
    ScrollingWorld world(2048, int(state.range(1)));
    world.start(1500 * 8 + 3, 40);
    if (state.range(0) == 0) unmatched_screen(world);
    world.set_position(-900000, 900000);
    video::TileGen gen;
    for (auto _ : state) {
        gen.backdrop.origin_col = 0;
        gen.backdrop.origin_row = 0;
        gen.backdrop.failed_hash = 0;
        ++world.board().frame_count;
        gen.recheck_backdrop(world.board(), true);
        if (gen.backdrop.map_placed != state.range(0)) state.SkipWithError("the search went wrong");
    }
}
BENCHMARK(check_backdrop_full_search)
    ->ArgNames({"found", "height"})
    ->Args({1, 64})
    ->Args({0, 64})
    ->Args({0, 256})
    ->Unit(benchmark::kMillisecond);

// The first frame drawn on a 2048 x 256 map whose rows match nowhere: the check's full search at
// line 0, then each tile row's own search for its margins.
void first_frame_on_an_unmatched_map(benchmark::State& state) {
    ScrollingWorld world(2048, 256);
    world.start(900 * 8, 0);
    unmatched_screen(world);
    world.set_position(-900000, 900000);
    video::TileGen gen;
    for (auto _ : state) {
        state.PauseTiming();
        gen.backdrop = video::StageMap{};
        gen.map_margins = video::MapMargins{};
        ++world.board().frame_count;
        state.ResumeTiming();
        world.draw_frame(gen);
    }
    state.counters["full_row_searches"] = double(gen.map_margins.full_searches);
}
BENCHMARK(first_frame_on_an_unmatched_map)->Unit(benchmark::kMillisecond)->Iterations(3);

// Steady scrolling with the map placed: a frame of layer 3 with both margins read from the map.
void scrolling_frame_with_map_margins(benchmark::State& state) {
    ScrollingWorld world;
    world.start(1000, 24);
    video::TileGen gen;
    int x = 1000;
    for (auto _ : state) {
        x += 5;
        world.scroll_to(x);
        world.draw_frame(gen);
    }
}
BENCHMARK(scrolling_frame_with_map_margins)->Unit(benchmark::kMillisecond);

}  // namespace
