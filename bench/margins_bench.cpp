// The widescreen margins' cost on one core. Steady scrolling: four 8-bit layers of varied tiles
// whose rows run in codes, each scrolling at its own speed, every layer at one screen edge, the
// seen memory recording and filling; against the same frame with the four layers in front, which
// draws as much but has no margins. The worst case of the registration: a new picture every
// frame, so that every layer goes through the near, wide and global searches.
#include <benchmark/benchmark.h>

#include <random>

#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"

namespace {

using tiletest::layer_on;

std::unique_ptr<tk::Tarsus> scrolling_layers(bool front, uint32_t seed) {
    auto board = tiletest::make_tile_board();
    std::mt19937 random(seed);
    for (uint32_t colour = 0; colour < 0x4000; ++colour)
        tiletest::set_palette(
            *board, colour,
            (colour & 0xFF) == 0 ? 0x8000 : tiletest::rgb555(random() & 31, random() & 31, random() & 31));
    uint8_t pixels[64];
    for (uint32_t code = 0; code < 0x1000; ++code) {
        for (uint8_t& p : pixels) p = uint8_t(random() % 24 + (code & 7) * 24);
        tiletest::set_tile8(*board, code, pixels);
    }
    // Layer n's rows: codes 0x400 x n + 16 x row + column, running in runs of 16 codes.
    for (int n = 0; n < 4; ++n)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) tiletest::set_entry(*board, n, r, c, uint16_t(0x400 * n + 16 * r + c % 16));
    tiletest::set_reg(*board, 0x20, front ? 0x0F00 : 0);
    tiletest::set_all_line_masks(*board, 0x80008000);  // layers 0 and 2 at the left edge, 1 and 3 at the right
    return board;
}

void set_scrolls(tk::Tarsus& board, int frame) {
    for (int n = 0; n < 4; ++n)
        tiletest::set_reg(board, 0x60 + 4 * uint32_t(n), layer_on | uint32_t(((n + 1) * frame) & 0x3FF));
}

// Arg: the layers in front (1: no margins) or at the back (0: margins on all four).
void steady_scrolling(benchmark::State& state) {
    auto board = scrolling_layers(state.range(0) != 0, 3);
    video::TileGen gen;
    int frame = 0;
    for (int warm = 0; warm < 30; ++warm) {
        set_scrolls(*board, frame++);
        tiletest::draw_frame(gen, *board);
    }
    for (auto _ : state) {
        set_scrolls(*board, frame++);
        tiletest::draw_frame(gen, *board);
        benchmark::DoNotOptimize(gen.wide_buffer.data());
    }
}
BENCHMARK(steady_scrolling)->ArgName("front")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Line 0 only, after a new name table: the registration of four layers that all fail.
void registration_of_a_new_picture(benchmark::State& state) {
    auto board = scrolling_layers(false, 5);
    video::TileGen gen;
    set_scrolls(*board, 0);
    tiletest::draw_frame(gen, *board);
    std::mt19937 random(9);
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < 4; ++n)
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c) tiletest::set_entry(*board, n, r, c, uint16_t(random() & 0xFFF));
        tiletest::draw_frame(gen, *board);  // records the new picture
        for (int n = 0; n < 4; ++n)
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c) tiletest::set_entry(*board, n, r, c, uint16_t(random() & 0xFFF));
        state.ResumeTiming();
        gen.search_maps(*board);
        benchmark::DoNotOptimize(gen.seen[0].shift_x);
    }
}
BENCHMARK(registration_of_a_new_picture)->Unit(benchmark::kMillisecond);

}  // namespace
