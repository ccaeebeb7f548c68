// The 2D step's own cost per picture (no textures: the uploads are left out): a letterboxed
// frame with its sides on, and the select screen with its fill and the wide buffer.
#include <benchmark/benchmark.h>

#include <atomic>

#include "display/picture_targets.h"
#include "display/side_fills.h"

namespace {

FramePictures frame() {
    FramePictures shown;
    shown.front.assign(size_t(layer_width) * layer_height, 0);
    shown.back.assign(size_t(layer_width) * layer_height, 0);
    for (size_t i = 0; i < shown.back.size(); ++i) shown.back[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    shown.wide.assign(size_t(wide_width) * wide_height, 0xFF406080);
    shown.full = true;
    return shown;
}

// Arg 0: letterboxed, the sides on with their bands; 1: the select screen, sides off, its fill.
void side_fills_step(benchmark::State& state) {
    FramePictures shown = frame();
    const bool select = state.range(0) != 0;
    for (int y = 48; y < 336; ++y)
        for (int x = 0; x < layer_width; ++x) shown.front[size_t(y) * layer_width + x] = 0xFF808080;
    shown.side_off = select;
    shown.select_states = select;
    shown.select_shown = select;
    shown.select_sub = 19;
    Picture select_wide;
    PictureTextures textures;
    CompositionInputs out;
    WideSelectHooks hooks;
    hooks.update = [](int, int32_t, const Picture&, const Picture&, Picture& side, int, const Picture&, const Picture&,
                      uint64_t) { benchmark::DoNotOptimize(side.data()); };
    std::atomic<bool> wanted{false};
    DrawPass pass;
    SideFills fills;
    for (auto _ : state) {
        fills.step(shown, select_wide, pass, false, 16.0f / 9.0f, {textures, out, hooks, &wanted});
        benchmark::DoNotOptimize(out.bands[0].data());
    }
}
BENCHMARK(side_fills_step)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
