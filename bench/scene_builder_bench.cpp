// The scene build's cost: a warm build of a frame of 10,000 nodes and 1,000 instances (every
// model in the caches), a cold decode of one 20,000-polygon model, and an empty row_pool run.
#include <benchmark/benchmark.h>

#include "tests/video/display_list_writer.h"
#include "tests/video/synthetic_frames.h"
#include "video/row_pool.h"
#include "video/scene_builder.h"

namespace {

void BM_warm_build_10000_nodes_1000_instances(benchmark::State& state) {
    videotest::BoardPtr board = videotest::make_board();
    const int nodes = videotest::write_synthetic_frame(*board, videotest::FrameShape{});
    video::SceneBuilder builder;
    video::Scene scene;
    builder.build(*board, scene);  // decodes every model once
    size_t instances = 0;
    for (const video::Viewport& v : scene.viewports) instances += v.instances.size();
    for (auto _ : state) {
        builder.build(*board, scene);
        benchmark::DoNotOptimize(scene.viewports.data());
    }
    state.counters["nodes"] = nodes;
    state.counters["instances"] = double(instances);
}
BENCHMARK(BM_warm_build_10000_nodes_1000_instances)->Unit(benchmark::kMillisecond);

void BM_cold_decode_20000_polygons(benchmark::State& state) {
    videotest::BoardPtr board = videotest::make_board();
    videotest::write_large_model_frame(*board, 20000);
    video::SceneBuilder builder;
    video::Scene scene;
    size_t triangles = 0;
    for (auto _ : state) {
        builder.watched_models.clear();
        builder.build(*board, scene);
        benchmark::DoNotOptimize(scene.viewports.data());
    }
    for (const video::Mesh& mesh : *scene.viewports.at(0).instances.at(0).meshes) triangles += mesh.vertices.size() / 3;
    state.counters["triangles"] = double(triangles);
    state.counters["polygons/s"] = benchmark::Counter(20000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_cold_decode_20000_polygons)->Unit(benchmark::kMillisecond);

// A run with nothing to do on the process's pool: the cost of waking the workers and waiting.
void BM_empty_row_pool_run(benchmark::State& state) {
    row_pool& pool = row_pool::instance();
    const row_pool::Job nothing = [](int, int) {};
    for (auto _ : state) pool.run(384, nothing, 2);
    state.counters["workers"] = pool.workers();
}
BENCHMARK(BM_empty_row_pool_run)->Unit(benchmark::kMicrosecond);

}  // namespace
