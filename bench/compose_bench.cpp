// The window's composition at 1920 x 1080 and 3840 x 2160 (side colours and bands, the wide
// fill, the picture, the HUD, two flags and the stripe-mask filter), the same with the CRT
// colour pass, and the CRT pass's per-pixel work alone at 1920 x 1080 on 8 threads.
//
// Runs on SDL's offscreen video driver unless SDL_VIDEO_DRIVER says otherwise, with the
// renderer named by QZ3_BENCH_RENDERER (default "software").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "display/crt_pass.h"
#include "display/flag_sheet.h"
#include "display/picture_content.h"
#include "display/screen_filter.h"
#include "platform/png_writer.h"
#include "tests/display/compose_canvas.h"
#include "tests/support/files.h"
#include "video/row_pool.h"

namespace {

constexpr int threads = 8;

struct Scene {
    qz3test::TempDir assets;
    std::unique_ptr<composetest::Canvas> canvas;
    std::string error;

    Scene(int w, int h) {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER,
                    std::getenv("SDL_VIDEO_DRIVER") ? std::getenv("SDL_VIDEO_DRIVER") : "offscreen");
        std::filesystem::create_directories(assets.path() / "ui");
        const int sw = flag_cells_per_row * flag_cell_width, sh = 13 * flag_cell_height;
        std::vector<uint32_t> sheet(size_t(sw) * sh, 0xFF3080C0);
        write_png((assets.path() / "ui" / "flags.png").string(), sheet.data(), sw, sh);
        const char* renderer = std::getenv("QZ3_BENCH_RENDERER");
        canvas = std::make_unique<composetest::Canvas>(renderer ? renderer : "software", w, h, assets.path().string(),
                                                       threads - 1);
        error = canvas->error;
        if (!error.empty()) return;
        composetest::Canvas& c = *canvas;
        std::vector<uint32_t> picture(size_t(w) * h / 4);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i % 7) ? 0 : 0xFF4060A0u + uint32_t(i & 0xFF);
        c.set_picture(picture, w / 2, h / 2);
        std::vector<uint32_t> wide(1008 * 512);
        for (size_t i = 0; i < wide.size(); ++i) wide[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        c.set_wide(wide);
        std::vector<uint32_t> front(496 * 384, 0);
        for (size_t i = 0; i < 496 * 40; ++i) front[i] = 0xFF20C0F0;
        c.set_front(front);
        c.inputs.side_colours[0] = 0xFF402020;
        c.inputs.side_colours[1] = 0xFF202040;
        c.inputs.bands[0] = {{40, 120, 0xFF3030C0}, {260, 340, 0xFF30C0C0}};
        c.inputs.bands[1] = {{40, 120, 0xFFC03030}, {260, 340, 0xFFC0C030}};
        const int32_t boxes[4] = {17, 49, 467, 49};
        std::memcpy(c.shown->plate_boxes.data(), boxes, sizeof boxes);
        c.composer->country_codes[0] = "us";
        c.composer->country_codes[1] = "jp";
        c.values.screen_filter = 2;
    }
};

void compose(benchmark::State& state, bool crt) {
    Scene scene(int(state.range(0)), int(state.range(1)));
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    composetest::Canvas& c = *scene.canvas;
    if (crt) c.values.crt_colours = 1;
    c.composer->compose(true);  // makes the textures
    for (auto _ : state) {
        c.composer->compose(true);
        SDL_FlushRenderer(c.renderer);
        SDL_RenderPresent(c.renderer);
    }
}

void BM_compose(benchmark::State& state) { compose(state, false); }
void BM_compose_with_crt(benchmark::State& state) { compose(state, true); }

BENCHMARK(BM_compose)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_with_crt)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// A window as the mini game's stage shows it, at 1920 x 1080 from a 2048 x 1152 picture: an
// opaque wide picture, a 3D picture that is empty but for a diamond in its middle, and a front
// layer of a frame and a band along the bottom; composed and presented with the picture and
// the front layer drawn whole (0) or only where they show (1). The CPU time is the process's,
// so a GPU driver's own threads count (QZ3_BENCH_RENDERER=gpu under an X server).
void BM_compose_stage(benchmark::State& state) {
    Scene scene(1920, 1080);
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    composetest::Canvas& c = *scene.canvas;
    c.values.screen_filter = 0;
    c.composer->country_codes[0] = c.composer->country_codes[1] = "";
    c.inputs.bands[0].clear();
    c.inputs.bands[1].clear();
    const int pw = 2048, ph = 1152;
    std::vector<uint32_t> picture(size_t(pw) * ph, 0);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
            if (std::abs(x - pw / 2) * ph / pw + std::abs(y - ph / 2) < ph / 5)
                picture[size_t(y) * pw + x] = 0xFF2020E0;
    c.set_picture(picture, pw, ph);
    SDL_SetTextureBlendMode(c.textures.picture, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
    SDL_SetTextureScaleMode(c.textures.picture, SDL_SCALEMODE_LINEAR);
    std::vector<uint32_t> front(496 * 384, 0);
    for (int y = 16; y < 384; ++y)
        for (int x = 8; x < 488; ++x)
            if (y >= 330 || y < 28 || y > 318 || x < 20 || x >= 476) front[size_t(y) * 496 + x] = 0xFF20E0F0;
    c.set_front(front);
    if (state.range(0)) {
        c.textures.picture_content = find_content(picture.data(), pw, ph, pw, premultiplied_shows, 32, 32);
        c.textures.front_content = find_content(front.data(), 496, 384, 496, alpha_shows, 8, 8);
    }
    c.composer->compose(true);
    // QZ3_BENCH_LEAVE_OUT with w, p and f leaves the wide, picture and front-layer textures out,
    // to tell what each layer costs the driver apart from the clear and the present.
    SDL_Texture* const kept[3] = {c.textures.wide, c.textures.picture, c.textures.front};
    if (const char* out = std::getenv("QZ3_BENCH_LEAVE_OUT")) {
        if (std::strchr(out, 'w')) c.textures.wide = nullptr;
        if (std::strchr(out, 'p')) c.textures.picture = nullptr;
        if (std::strchr(out, 'f')) c.textures.front = nullptr;
    }
    for (auto _ : state) {
        c.composer->compose(true);
        SDL_RenderPresent(c.renderer);
    }
    c.textures.wide = kept[0];
    c.textures.picture = kept[1];
    c.textures.front = kept[2];
}
BENCHMARK(BM_compose_stage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The pass's own work: every pixel through the tables, rows shared by 1 or 8 threads.
void BM_crt_pixels_1080(benchmark::State& state) {
    const int w = 1920, h = 1080;
    std::vector<uint32_t> in(size_t(w) * h), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    CrtTables tables;
    tables.build(crt_uniforms(1, 110, 90));
    row_pool pool(int(state.range(0)) - 1);
    for (auto _ : state) {
        pool.run(
            h, [&](int first, int end) { tables.apply_rows(in.data(), w * 4, out.data(), w * 4, w, first, end); }, 4);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_crt_pixels_1080)->Arg(1)->Arg(threads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stripe mask's pixels, made again when the picture's size changes.
void BM_screen_filter_pixels_1080(benchmark::State& state) {
    std::vector<uint32_t> pixels;
    row_pool pool(threads - 1);
    for (auto _ : state) {
        fill_screen_filter(pixels, 1920, 1080, 2, true, pool);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_screen_filter_pixels_1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
