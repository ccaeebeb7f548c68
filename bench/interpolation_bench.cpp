// The in-between scene's cost on one core: a fresh plan (the first picture of a pair of frames)
// for 200 and 2,000 instances, mostly of their own models or a crowd of look-alikes, and the
// replay of a kept plan (every further picture of the pair). The first must fit well inside a
// picture of 8 ms at 120 Hz (target 2 ms for 2,000 instances), the replay far inside (0.2 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/video/motion_fixture.h"

namespace {

using namespace motiontest;

// A stage seen by a panning, slowly turning camera: `count` instances in one viewport, 20 to
// 320 in front of the viewer. With `crowd`, nine in ten instances are look-alikes of six models
// (small particles and big spectators); otherwise nine in ten have a model of their own.
struct FramePair {
    Scene previous, current;
};

FramePair frame_pair(int count, bool crowd) {
    const auto big = share(ring(48)), small = share(ring(12, 0.2f)), variant = share(picture_ring(0)),
               flipped = share(picture_ring(64));
    std::vector<Instance> was, now;
    uint32_t random = 12345;
    const auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return float(random >> 8) / float(1u << 24);
    };
    const float turn = 0.01f;
    for (int i = 0; i < count; ++i) {
        const bool shared = crowd ? i % 10 != 0 : i % 10 == 0;
        const uint32_t model = shared ? 0x200000 + uint32_t(i % 6) * 0x40 : 0x100000 + uint32_t(i) * 0x40;
        const bool tiny = shared && i % 2 == 0;
        const auto& meshes = tiny ? small : (i % 50 == 7 ? variant : big);
        const float x = next() * 200 - 100, y = next() * 40 - 20, z = -20 - next() * 300;
        Instance a = at(model, meshes, x, y, z, next());
        // Seen a frame later: the camera panned by 0.8 and turned by `turn` about y; each object
        // moved a little on its own; a few flipped to another picture.
        Instance b = a;
        const float c = std::cos(turn), s = std::sin(turn);
        Mat4 camera = placed(0.8f, 0, 0);
        camera.m[0][0] = c, camera.m[0][2] = -s, camera.m[2][0] = s, camera.m[2][2] = c;
        Mat4::multiply(b.matrix, camera, a.matrix);
        b.matrix.m[3][0] += (next() - 0.5f) * 0.05f;
        b.matrix.m[3][2] += (next() - 0.5f) * 0.05f;
        if (meshes == variant && i % 100 == 7) b.meshes = flipped;
        was.push_back(a);
        now.push_back(b);
    }
    // The lists come in the display lists' order, which is not kept between frames.
    for (size_t i = 0; i + 3 < now.size(); i += 7) std::swap(now[i], now[i + 3]);
    FramePair pair{scene_of({was}), scene_of({now})};
    return pair;
}

void report(benchmark::State& state, const Scene& out, const FramePair& pair) {
    size_t followed = 0;
    const std::vector<Instance>& shown = out.viewports.at(0).instances;
    for (size_t i = 0; i < shown.size(); ++i)
        followed += !(shown[i].matrix == pair.current.viewports[0].instances[i].matrix);
    state.counters["instances"] = double(shown.size());
    state.counters["interpolated"] = double(followed);
}

void BM_fresh_plan(benchmark::State& state) {
    FramePair pair = frame_pair(int(state.range(0)), state.range(1) != 0);
    forget_plans();
    Scene out;
    for (auto _ : state) {
        // New serials every time: nothing kept applies, so each call builds its plan.
        pair.previous.serial = video::next_scene_serial();
        pair.current.serial = video::next_scene_serial();
        if (!Scene::interpolate(pair.previous, pair.current, 0.5f, out)) state.SkipWithError("refused as a cut");
        benchmark::DoNotOptimize(out.viewports.data());
    }
    report(state, out, pair);
}
BENCHMARK(BM_fresh_plan)
    ->ArgNames({"instances", "crowd"})
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({200, 1})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_kept_plan_replay(benchmark::State& state) {
    const FramePair pair = frame_pair(int(state.range(0)), state.range(1) != 0);
    forget_plans();
    Scene out;
    if (!Scene::interpolate(pair.previous, pair.current, 0.25f, out)) state.SkipWithError("refused as a cut");
    float t = 0.5f;
    for (auto _ : state) {
        Scene::interpolate(pair.previous, pair.current, t, out);
        t = t == 0.5f ? 0.75f : 0.5f;
        benchmark::DoNotOptimize(out.viewports.data());
    }
    report(state, out, pair);
}
BENCHMARK(BM_kept_plan_replay)
    ->ArgNames({"instances", "crowd"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
