// The sky's costs: the layer shift between two frames (every candidate compared on fully opaque
// pictures), the sky-lag step, a sky of the largest map (2048 x 256 tiles, 16,384 x 2,048 pixels)
// rebuilt and kept, and the rows past the screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/video/patch_world.h"
#include "tests/video/sky_world.h"
#include "tests/video/tile_scenes.h"
#include "video/layer_shift.h"
#include "video/sky.h"

namespace {

// Arg: 1 when the picture moved as the scroll says (the first candidate wins), 0 when it moved
// by something no candidate reaches (all 49 are compared and none is good).
void layer_shift_of_two_frames(benchmark::State& state) {
    video::LayerScrolls previous = {}, current = {};
    previous.back_blocks[3] = current.back_blocks[3] = 6144;
    for (int line = 0; line < video::screen_lines; ++line) current.x[3][line] = 5;
    const std::vector<uint32_t> before = patchworld::view(0, 0);
    const std::vector<uint32_t> now = state.range(0) != 0 ? patchworld::view(5, 0) : patchworld::view(300, 300);
    for (auto _ : state) {
        float dx = 0, dy = 0;
        benchmark::DoNotOptimize(video::layer_shift(previous, current, before, now, dx, dy));
    }
}
BENCHMARK(layer_shift_of_two_frames)->ArgName("found")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

video::Scene camera_scene(float yaw) {
    video::Scene scene;
    video::Viewport v;
    v.full_screen = true;
    v.camera_matrix = 1;
    v.camera.m[0][0] = v.camera.m[2][2] = std::cos(yaw);
    v.camera.m[0][2] = -std::sin(yaw);
    v.camera.m[2][0] = std::sin(yaw);
    v.instances.resize(8);
    scene.viewports.push_back(v);
    return scene;
}

void sky_lag_step(benchmark::State& state) {
    const video::Scene a = camera_scene(0), b = camera_scene(0.02f);
    video::SkyLag lag;
    for (auto _ : state) {
        lag.step(a, b, true, 1, 0);
        benchmark::DoNotOptimize(lag.out[1]);
    }
}
BENCHMARK(sky_lag_step);

// Arg: where bank 2's cells come from: 0 tile RAM, 1 the stage's ROM picture, 2 carried colours.
void sky_rebuild_of_the_largest_map(benchmark::State& state) {
    skytest::World world(skytest::default_shape(2048, 256));
    if (state.range(0) == 1) world.add_rom_picture(1);
    if (state.range(0) != 0) world.trust(2, -1, -1, 512);
    world.draw();
    video::SkyPicture sky;
    uint16_t colour = 0;
    for (auto _ : state) {
        tiletest::set_palette(*world.board, 0x7000, ++colour);  // a palette change forces the rebuild
        world.make_sky(sky);
        benchmark::DoNotOptimize(sky.pixels.data());
    }
    state.counters["MB"] = double(sky.pixels.size() * sizeof(uint32_t)) / 1e6;
    state.counters["rom_tiles"] = sky.rom_tiles;
    state.counters["empty_cells"] = sky.empty_cells;
}
BENCHMARK(sky_rebuild_of_the_largest_map)->ArgName("bank_2")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same map when nothing changed: the reference line, the key and no rebuild.
void sky_kept_of_the_largest_map(benchmark::State& state) {
    skytest::World world(skytest::default_shape(2048, 256));
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    for (auto _ : state) {
        world.make_sky(sky);
        benchmark::DoNotOptimize(sky.valid);
    }
}
BENCHMARK(sky_kept_of_the_largest_map)->Unit(benchmark::kMicrosecond);

void sky_past_64_rows_each_side(benchmark::State& state) {
    skytest::Shape shape = skytest::default_shape(128, 80);
    shape.y_scroll = 100;
    skytest::World world(shape);
    world.draw();
    std::vector<uint32_t> wide;
    world.gen.wide_picture(wide);
    for (auto _ : state) {
        world.gen.sky_past(*world.board, 64, 64, wide);
        benchmark::DoNotOptimize(wide.data());
    }
}
BENCHMARK(sky_past_64_rows_each_side)->Unit(benchmark::kMicrosecond);

}  // namespace
