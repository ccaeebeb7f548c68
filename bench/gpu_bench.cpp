// The GPU renderer's frame on the device of SDL's "gpu" 2D renderer (under Xvfb here, Mesa's
// software Vulkan, itself a CPU renderer): the field of 20,000 triangles at 496 x 384 and
// antialiasing factors 1 and 2, with `render` and `read_back` as the picture drawer runs them,
// `read_back` alone (with its kept download buffer, and with a new one each call as it was
// first written), and the CPU rasteriser's frame of the same scene and size beside them.
//
//   xvfb-run -a bench_gpu
#include <benchmark/benchmark.h>

#include <SDL3/SDL_gpu.h>

#include <chrono>
#include <vector>

#include "tests/video/gpu_device_fixture.h"
#include "tests/video/raster_scenes.h"
#include "video/gpu_raster.h"
#include "video/raster.h"
#include "video/row_pool.h"

namespace {

const rastertest::SceneWithTextures& field() {
    static const rastertest::SceneWithTextures scene = rastertest::triangle_field(20000);
    return scene;
}

// A renderer with the field drawn once (the whole texture sheet uploaded).
struct Drawn {
    video::GpuRaster gpu;
    video::Raster raster;
    bool ok = false;

    explicit Drawn(int factor) {
        SDL_GPUDevice* device = gputest::gpu_device(false).device;
        if (device == nullptr || !gpu.init(device)) return;
        raster.set_size(496 * factor, 384 * factor, 0);
        raster.prepare(field().scene);
        std::vector<tk::TextureUpload> none;
        std::vector<uint32_t> picture;
        ok = gpu.target(496 * factor, 384 * factor, factor) != nullptr &&
             gpu.render(field().scene, raster, field().textures->texels, none) && gpu.read_back(picture);
    }
};

void BM_gpu_render_and_read_back(benchmark::State& state) {
    const int factor = int(state.range(0));
    Drawn d(factor);
    if (!d.ok) return state.SkipWithError(("no GPU renderer: " + d.gpu.error).c_str());
    std::vector<tk::TextureUpload> none;
    std::vector<uint32_t> picture;
    double prepare_s = 0, recording_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        d.raster.prepare(field().scene);
        prepare_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!d.gpu.render(field().scene, d.raster, field().textures->texels, none) || !d.gpu.read_back(picture))
            return state.SkipWithError(d.gpu.error.c_str());
        recording_ms += d.gpu.gpu_ms;
    }
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["prepare_ms"] = prepare_s / frames * 1e3;
    state.counters["recording_ms"] = recording_ms / frames;
    state.counters["polys"] = double(d.raster.polys.size());
}
BENCHMARK(BM_gpu_render_and_read_back)->ArgName("factor")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_gpu_read_back(benchmark::State& state) {
    Drawn d(int(state.range(0)));
    if (!d.ok) return state.SkipWithError("no GPU renderer");
    const bool new_buffer = state.range(1) != 0;
    std::vector<uint32_t> picture;
    for (auto _ : state) {
        if (new_buffer && d.gpu.download != nullptr) {
            SDL_ReleaseGPUTransferBuffer(d.gpu.device, d.gpu.download);
            d.gpu.download = nullptr;
            d.gpu.download_capacity = 0;
        }
        if (!d.gpu.read_back(picture)) return state.SkipWithError("read_back failed");
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_gpu_read_back)
    ->ArgNames({"factor", "new_buffer"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The CPU rasteriser's frame of the same scene: render (with its prepare) and the resolve.
void BM_cpu_render_and_resolve(benchmark::State& state) {
    const int factor = int(state.range(0));
    video::Raster raster;
    raster.set_size(496 * factor, 384 * factor, 0);
    std::vector<uint32_t> picture(size_t(496) * 384);
    for (auto _ : state) {
        raster.render(field().scene, field().texture_ram());
        raster.to_premultiplied(picture.data(), 496 * 4, factor);
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = row_pool::instance().workers() + 1;
}
BENCHMARK(BM_cpu_render_and_resolve)->ArgName("factor")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
