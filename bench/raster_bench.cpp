// The CPU rasteriser's frame: a field of textured, lit and fogged triangles, opaque and
// translucent, drawn at 496 x 384 times the render scale, alone and with the picture resolved by
// the render; a frame of models in a strip with empty bands above and below; and the resolve of
// the planes as a pass of its own.
// Threads come from QZ3_THREADS, as in the program; "prepare share" is the part of a frame
// that the set-up takes.
//
//   QZ3_THREADS=4 bench_raster --benchmark_filter=20000_triangles
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "tests/video/raster_fixture.h"
#include "tests/video/raster_scenes.h"
#include "video/raster.h"
#include "video/row_pool.h"

namespace {

const rastertest::SceneWithTextures& field(int triangles) {
    static std::map<int, std::unique_ptr<rastertest::SceneWithTextures>> scenes;
    auto& scene = scenes[triangles];
    if (!scene) scene = std::make_unique<rastertest::SceneWithTextures>(rastertest::triangle_field(triangles));
    return *scene;
}

// With `resolve`, each frame also makes the picture the window shows, as the program does: the
// render resolves its bands into a 496 x 384 x scale picture.
void render_frames(benchmark::State& state, int scale, int triangles, bool resolve = false,
                   video::Raster::PixelPath path = video::Raster::PixelPath::widest) {
    const rastertest::SceneWithTextures& scene = field(triangles);
    video::Raster raster;
    raster.pixel_path = path;
    raster.set_size(496 * scale, 384 * scale, 0);
    std::vector<uint32_t> picture(size_t(496 * scale) * size_t(384 * scale));
    const video::Resolve out{resolve ? picture.data() : nullptr, size_t(496 * scale) * 4, 1};
    raster.render(scene.scene, scene.texture_ram(), out);
    for (auto _ : state) {
        raster.render(scene.scene, scene.texture_ram(), out);
        benchmark::DoNotOptimize(raster.opaque.data());
        benchmark::DoNotOptimize(picture.data());
    }
    // The set-up alone, as often.
    const auto start = std::chrono::steady_clock::now();
    const int64_t runs = std::max<int64_t>(state.iterations(), 1);
    for (int64_t i = 0; i < runs; ++i) raster.prepare(scene.scene);
    const double prepare_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(runs);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["prepare_ms"] = prepare_s * 1e3;
    state.counters["threads"] = row_pool::instance().workers() + 1;
    state.counters["triangles"] = double(scene.triangles());
    state.counters["polys"] = double(raster.polys.size());
}

// The target: 20,000 triangles at the board's own size.
void BM_render_20000_triangles_496x384(benchmark::State& state) { render_frames(state, 1, 20000); }
BENCHMARK(BM_render_20000_triangles_496x384)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// On a machine whose other work keeps the pool's workers waiting for a core, the frame's time
// says little about the rasteriser. This one runs the frame on the calling thread alone, in the
// bands that a render takes, times each band, and reports the frame time that P idle cores
// would give: the set-up, then the bands taken in order by whichever thread is free first.
void BM_frame_on_idle_cores(benchmark::State& state) {
    const int participants = int(state.range(0)), scale = int(state.range(1));
    const rastertest::SceneWithTextures& scene = field(int(state.range(2)));
    video::Raster raster;
    raster.set_size(496 * scale, 384 * scale, 0);
    raster.render(scene.scene, scene.texture_ram());
    const int rows = raster.band_rows(1);
    double setup_s = 0, estimate_s = 0, work_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        raster.prepare(scene.scene);
        const auto prepared = std::chrono::steady_clock::now();
        std::vector<double> free_at(size_t(participants), 0.0);
        double rows_s = 0;
        for (int begin = 0; begin < raster.height; begin += rows) {
            const auto band_start = std::chrono::steady_clock::now();
            raster.render_rows(scene.scene, begin, std::min(begin + rows, raster.height));
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - band_start).count();
            rows_s += took;
            double& first_free = *std::min_element(free_at.begin(), free_at.end());
            first_free += took;
        }
        const double setup = std::chrono::duration<double>(prepared - start).count();
        setup_s += setup;
        work_s += setup + rows_s;
        estimate_s += setup + *std::max_element(free_at.begin(), free_at.end());
        benchmark::DoNotOptimize(raster.opaque.data());
    }
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["work_ms"] = work_s / frames * 1e3;
    state.counters["setup_ms"] = setup_s / frames * 1e3;
    state.counters["idle_cores_ms"] = estimate_s / frames * 1e3;
    state.counters["idle_cores_fps"] = frames / estimate_s;
}
BENCHMARK(BM_frame_on_idle_cores)
    ->ArgNames({"threads", "scale", "triangles"})
    ->Args({1, 1, 20000})
    ->Args({2, 1, 20000})
    ->Args({4, 1, 20000})
    ->Args({8, 1, 20000})
    ->Args({1, 2, 10000})
    ->Args({7, 2, 10000})
    ->Unit(benchmark::kMillisecond);

// Render scale x triangles.
void BM_render(benchmark::State& state) { render_frames(state, int(state.range(0)), int(state.range(1))); }
BENCHMARK(BM_render)
    ->ArgNames({"scale", "triangles"})
    ->ArgsProduct({{1, 2, 3}, {2000, 10000, 30000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with the picture resolved by the render, as the window's picture is made.
void BM_render_and_resolve(benchmark::State& state) {
    render_frames(state, int(state.range(0)), int(state.range(1)), true);
}
BENCHMARK(BM_render_and_resolve)
    ->ArgNames({"scale", "triangles"})
    ->ArgsProduct({{1, 2}, {10000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A frame whose models take a strip across the middle third of the screen, with nothing above
// or below them (no fog, no background), as a fight's fighters often are: the empty bands'
// share of a frame, drawn and resolved at a render scale.
video::Scene strip_scene() {
    video::Viewport viewport = rastertest::screen_viewport(0);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 31; ++column) {
            const float x = float(column) * 16, y = 128 + float(row) * 16;
            viewport.instances.push_back(rastertest::instance(
                {rastertest::rect_shape(0xFF000000u | uint32_t(row * 31 + column) * 2654435761u, x, y, x + 15, y + 15)
                     .mesh}));
        }
    video::Scene scene;
    scene.viewports.push_back(std::move(viewport));
    scene.serial = video::next_scene_serial();
    return scene;
}

void BM_render_and_resolve_a_strip(benchmark::State& state) {
    const int scale = int(state.range(0));
    const video::Scene scene = strip_scene();
    video::Raster raster;
    raster.set_size(496 * scale, 384 * scale, 0);
    std::vector<uint32_t> picture(size_t(496 * scale) * size_t(384 * scale));
    const video::Resolve out{picture.data(), size_t(496 * scale) * 4, 1};
    raster.render(scene, nullptr, out);
    for (auto _ : state) {
        raster.render(scene, nullptr, out);
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["threads"] = row_pool::instance().workers() + 1;
}
BENCHMARK(BM_render_and_resolve_a_strip)
    ->ArgName("scale")
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A new rasteriser's first frame of the strip at 2048 x 1152 (a 1920 x 1080 window at scale 3):
// making its planes, and the memory that the first frame makes the system back.
void BM_first_frame_of_a_new_raster(benchmark::State& state) {
    const video::Scene scene = strip_scene();
    std::vector<uint32_t> picture(size_t(2048) * 1152);
    const video::Resolve out{picture.data(), size_t(2048) * 4, 1};
    for (auto _ : state) {
        video::Raster raster;
        raster.set_size(2048, 1152, 0);
        raster.render(scene, nullptr, out);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_first_frame_of_a_new_raster)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame drawn by each pixel path: 1 one pixel at a time, 2 four lanes, 3 eight lanes
// (four where the processor lacks AVX2).
void BM_render_pixel_path(benchmark::State& state) {
    render_frames(state, 2, 10000, false, video::Raster::PixelPath(state.range(0)));
}
BENCHMARK(BM_render_pixel_path)->ArgName("path")->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resolve of drawn planes at a render scale and an antialiasing factor.
void BM_to_premultiplied(benchmark::State& state) {
    const int scale = int(state.range(0)), factor = int(state.range(1));
    const rastertest::SceneWithTextures& scene = field(10000);
    video::Raster raster;
    raster.set_size(496 * scale * factor, 384 * scale * factor, 0);
    raster.render(scene.scene, scene.texture_ram());
    std::vector<uint32_t> out(size_t(496 * scale) * size_t(384 * scale));
    for (auto _ : state) {
        raster.to_premultiplied(out.data(), size_t(496 * scale) * 4, factor);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["threads"] = row_pool::instance().workers() + 1;
    state.counters["Msamples/s"] =
        benchmark::Counter(double(raster.width) * raster.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_to_premultiplied)
    ->ArgNames({"scale", "factor"})
    ->ArgsProduct({{1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
