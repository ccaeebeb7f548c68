// The CPU rasteriser's frame: a field of textured, lit and fogged triangles, opaque and
// translucent, drawn at 496 x 384 times the render scale, and the resolve of the planes.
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

void render_frames(benchmark::State& state, int scale, int triangles) {
    const rastertest::SceneWithTextures& scene = field(triangles);
    video::Raster raster;
    raster.set_size(496 * scale, 384 * scale, 0);
    raster.render(scene.scene, scene.texture_ram());
    for (auto _ : state) {
        raster.render(scene.scene, scene.texture_ram());
        benchmark::DoNotOptimize(raster.opaque.data());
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
// says little about the rasteriser. This one runs the frame on the calling thread alone, the
// rows cut into the chunks that row_pool makes for P threads (P x 2), times each chunk, and
// reports the frame time that P idle cores would give: the set-up, then the chunks taken in
// order by whichever thread is free first.
void BM_frame_on_idle_cores(benchmark::State& state) {
    const int participants = int(state.range(0));
    const rastertest::SceneWithTextures& scene = field(20000);
    video::Raster raster;
    raster.set_size(496, 384, 0);
    raster.render(scene.scene, scene.texture_ram());
    const int chunks = participants * 2;
    double setup_s = 0, estimate_s = 0, work_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        raster.prepare(scene.scene);
        const auto prepared = std::chrono::steady_clock::now();
        std::vector<double> free_at(size_t(participants), 0.0);
        double rows_s = 0;
        for (int n = 0; n < chunks; ++n) {
            const int begin = raster.height * n / chunks, end = (raster.height + raster.height * n) / chunks;
            const auto chunk_start = std::chrono::steady_clock::now();
            raster.render_rows(scene.scene, begin, end);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - chunk_start).count();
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
BENCHMARK(BM_frame_on_idle_cores)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// Render scale x triangles.
void BM_render(benchmark::State& state) { render_frames(state, int(state.range(0)), int(state.range(1))); }
BENCHMARK(BM_render)
    ->ArgNames({"scale", "triangles"})
    ->ArgsProduct({{1, 2, 3}, {2000, 10000, 30000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
