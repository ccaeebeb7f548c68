// The GPU path on a private X server with Mesa's software Vulkan: the renderer choice starts the
// GPU's 3D (QZ3_3D=gpu, given as a parameter), the picture drawer's CPU rasteriser is sized by
// hand, and the path draws hand-built scenes. The check's switches are given as parameters.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/gpu_path.h"
#include "display/renderer_choice.h"
#include "tests/video/raster_scenes.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

namespace {

namespace fs = std::filesystem;

constexpr int width = 496, height = 384;

bool has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

std::vector<uint8_t> sheet_bytes(const std::vector<uint16_t>& texels) {
    std::vector<uint8_t> bytes(texels.size() * 2);
    std::memcpy(bytes.data(), texels.data(), bytes.size());
    return bytes;
}

// `count` small opaque triangles side by side, each whole on the screen: as many draw polygons.
video::Scene triangles(int count) {
    rastertest::Shape shape(0xFF3080E0u);
    for (int i = 0; i < count; ++i) {
        const float x = 8 + float(i % 40) * 12, y = 8 + float(i / 40) * 12;
        shape.triangle(rastertest::at_pixel(x, y, 2), rastertest::at_pixel(x + 10, y, 2),
                       rastertest::at_pixel(x, y + 10, 2));
    }
    video::Scene scene;
    scene.viewports.push_back(rastertest::screen_viewport());
    scene.viewports[0].instances.push_back(rastertest::instance({shape.mesh}));
    scene.serial = 1;
    return scene;
}

// The golden scene with a textured, lit ball in front of it: more than 500 draw polygons, so
// its pictures are checked.
rastertest::SceneWithTextures checked_golden_scene() {
    rastertest::SceneWithTextures out = rastertest::golden_scene();
    rastertest::Shape ball(0xFFFFFFFFu);
    ball.mesh.lit = true;
    ball.sphere(0.6f, 28, 40, 2).textured(0, 0, 256, 256, 0);
    out.scene.viewports[0].instances.push_back(rastertest::instance({ball.mesh}, -0.9f, 0.5f, -3.5f));
    return out;
}

// How many pixels of two pictures differ by more than 8 in some byte.
int64_t beyond_8(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int64_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int s = 0; s < 32; s += 8)
            if (std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)) > 8) {
                ++n;
                break;
            }
    return n;
}

class GpuPathTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qz3_gpu_path_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("gpu path", 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        scene = checked_golden_scene();
        copy = sheet_bytes(scene.textures->texels);
    }
    void TearDown() override {
        path.reset();
        chooser.reset();
        gpu.release();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_ResetHint(SDL_HINT_GPU_DRIVER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fs::remove_all(folder);
    }

    // The GPU's 3D started as the start-up starts it with the renderer setting GPU (QZ3_3D=gpu),
    // or with Auto and the GPU renderer started by hand (Auto leaves a software device to the CPU).
    void start(GpuCheckSwitches check = {}, bool auto_setting = false) {
        RendererHost host;
        host.data_folder = folder;
        host.build_id = "v0.9.9-test Dec 15 2026 0a1b2c3d4";
        host.texture_ram = &scene.textures->texels;  // the probe runs after the board has its texture RAM
        RendererSwitches switches;
        if (!auto_setting) {
            switches.has_3d_override = true;
            switches.override_3d = "gpu";
        }
        chooser = std::make_unique<RendererChooser>(values.view(), host, switches);
        testing::internal::CaptureStderr();
        renderer = chooser->choose(window, state, gpu);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(renderer, nullptr) << log;
        if (auto_setting) {
            auto* device = static_cast<SDL_GPUDevice*>(SDL_GetPointerProperty(
                SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr));
            ASSERT_TRUE(gpu.init(device)) << gpu.error;
            state.gpu_3d = true;
        }
        ASSERT_TRUE(state.gpu_3d) << log;
        ASSERT_TRUE(values.gpu_3d_failed.empty()) << log;
        chooser->at_quit();
        path = std::make_unique<GpuPath>(state, *chooser, gpu, scale, values.view(), check);
        scale.in_force = 1;
        cpu.set_size(width, height, 0);
    }

    // One picture through the path; its log lines in `log`.
    bool draw(const video::Scene& s, uint64_t frame) {
        GpuPathFrame f;
        f.renderer = renderer;
        f.scene = &s;
        f.cpu = &cpu;
        f.texture_copy = &copy;
        f.uploads = &uploads;
        f.frame = frame;
        testing::internal::CaptureStderr();
        const bool gpus = path->draw(f) && path->finish();
        log = testing::internal::GetCapturedStderr();
        last = f;
        return gpus;
    }

    // What the window shows of the GPU's picture texture, over black.
    std::vector<uint32_t> shown() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_FRect rect{0, 0, float(state.gpu_texture_w), float(state.gpu_texture_h)};
        SDL_RenderTexture(renderer, state.gpu_texture, nullptr, &rect);
        const SDL_Rect area{0, 0, state.gpu_texture_w, state.gpu_texture_h};
        SDL_Surface* read = SDL_RenderReadPixels(renderer, &area);
        std::vector<uint32_t> pixels;
        if (read == nullptr) return pixels;
        SDL_Surface* abgr = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
        SDL_DestroySurface(read);
        if (abgr == nullptr) return pixels;
        for (int y = 0; y < abgr->h; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(abgr->pixels) + y * abgr->pitch);
            pixels.insert(pixels.end(), row, row + abgr->w);
        }
        SDL_DestroySurface(abgr);
        return pixels;
    }

    std::vector<uint32_t> cpu_picture(const video::Scene& s, const std::vector<uint8_t>& sheet) {
        video::Raster r;
        r.set_size(width, height, 0);
        r.render(s, reinterpret_cast<const uint16_t*>(sheet.data()));
        std::vector<uint32_t> out(size_t(width) * height);
        r.to_premultiplied(out.data(), size_t(width) * 4, 1);
        return out;
    }

    std::string folder;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    DisplaySettingValues values;
    RendererState state;
    RenderScale scale;
    video::GpuRaster gpu;
    video::Raster cpu;
    std::unique_ptr<RendererChooser> chooser;
    std::unique_ptr<GpuPath> path;
    rastertest::SceneWithTextures scene;
    std::vector<uint8_t> copy;
    std::vector<tk::TextureUpload> uploads;
    GpuPathFrame last;
    std::string log;
};

TEST_F(GpuPathTest, golden_scenes_pass_the_check_and_the_gpus_picture_reaches_the_window) {
    start();
    const rastertest::SceneWithTextures field = rastertest::triangle_field(3000);
    const std::vector<uint8_t> field_copy = sheet_bytes(field.textures->texels);
    struct Case {
        const char* name;
        const rastertest::SceneWithTextures& scene;
        const std::vector<uint8_t>& sheet;
    };
    const Case cases[] = {{"golden", scene, copy}, {"field", field, field_copy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copy = c.sheet;
        gpu.full_upload = true;  // another sheet
        state.checked = false;
        ASSERT_TRUE(draw(c.scene.scene, 1)) << log;
        EXPECT_GT(cpu.polys.size(), 500u);
        EXPECT_TRUE(has(log, "the 3D on the GPU: its picture (496 x 384, ")) << log;
        EXPECT_TRUE(has(log, "up to 47616 and 19046 kept): the GPU's\n")) << log;  // the GPU setting's limits
        EXPECT_TRUE(state.checked);
        EXPECT_TRUE(state.gpu_3d);
        EXPECT_EQ(state.check_failures, 0);
        EXPECT_TRUE(cpu.opaque.empty()) << "the CPU rasteriser's memory is given back";
        EXPECT_GT(state.gpu_time, 0);
        EXPECT_GT(last.gpu_draw_ms, 0);
        ASSERT_NE(state.gpu_texture, nullptr);
        EXPECT_EQ(state.gpu_texture_w, width);
        EXPECT_EQ(state.gpu_texture_h, height);
        EXPECT_EQ(state.gpu_texture_factor, 1);

        const std::vector<uint32_t> window_pixels = shown();
        const std::vector<uint32_t> expected = cpu_picture(c.scene.scene, c.sheet);
        ASSERT_EQ(window_pixels.size(), expected.size());
        EXPECT_LE(beyond_8(window_pixels, expected), int64_t(expected.size()) / 100);
    }
}

TEST_F(GpuPathTest, scenes_of_500_draw_polygons_are_never_checked_and_501_are) {
    start();
    const video::Scene five_hundred = triangles(500), one_more = triangles(501);
    ASSERT_TRUE(draw(five_hundred, 1)) << log;
    ASSERT_EQ(cpu.polys.size(), 500u);
    EXPECT_FALSE(has(log, "its picture")) << log;
    EXPECT_FALSE(state.checked);
    ASSERT_TRUE(draw(one_more, 2)) << log;
    ASSERT_EQ(cpu.polys.size(), 501u);
    EXPECT_TRUE(has(log, "pixels of 3D) against the CPU's")) << log;
    EXPECT_TRUE(state.checked);
}

TEST_F(GpuPathTest, two_forced_misses_report_the_cpus_and_the_third_check_passes) {
    start({2, ""});
    struct Step {
        uint64_t frame;
        bool gpus;
        const char* line;  // or "" for no check
    };
    const Step steps[] = {
        {1, false, "the 3D on the GPU: checked again on another scene in 5 s (2 of 3)\n"},
        {100, true, ""},
        {300, true, ""},
        {301, false, "the 3D on the GPU: checked again on another scene in 5 s (3 of 3)\n"},
        {601, true, "): the GPU's\n"},
        {602, true, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        EXPECT_EQ(draw(scene.scene, s.frame), s.gpus) << log;
        if (*s.line != 0) {
            EXPECT_TRUE(has(log, s.line)) << log;
        } else {
            EXPECT_FALSE(has(log, "against the CPU's")) << log;
        }
        if (!s.gpus) {
            EXPECT_TRUE(has(log, "): the CPU's\n")) << log;
            EXPECT_TRUE(gpu.full_upload) << "a picture on the CPU leaves the GPU's texture RAM behind";
        }
    }
    EXPECT_TRUE(state.gpu_3d);
    EXPECT_EQ(state.check_failures, 2);
    EXPECT_FALSE(chooser->notice_pending());
}

TEST_F(GpuPathTest, two_forced_misses_and_a_real_failure_give_the_3d_to_the_cpu_at_1x) {
    values.antialiasing = 2;
    start({2, ""});
    scale.in_force = 2;  // the picture itself stays 496 x 384 samples: the rasteriser is sized here
    cpu.set_size(width * 2, height * 2, 0);
    EXPECT_FALSE(draw(scene.scene, 1)) << log;
    EXPECT_FALSE(draw(scene.scene, 301)) << log;
    EXPECT_TRUE(draw(scene.scene, 302)) << log;  // between checks: the GPU's, texture RAM uploaded
    // Texture RAM changes without an upload rectangle: the GPU draws from its old copy.
    std::fill(copy.begin(), copy.end(), 0);
    EXPECT_FALSE(draw(scene.scene, 601)) << log;
    EXPECT_TRUE(has(log, "): the CPU's\n")) << log;
    EXPECT_TRUE(has(log, "the 3D on the CPU: drawn at 1x without antialiasing for this run (the settings kept)\n"))
        << log;
    EXPECT_TRUE(has(log, "the 3D on the GPU: its pictures aren't the CPU's: on the CPU from now on\n")) << log;
    EXPECT_FALSE(state.gpu_3d);
    EXPECT_TRUE(state.cpu_for_run);
    EXPECT_EQ(state.check_failures, 3);
    EXPECT_EQ(scale.in_force, 1);
    EXPECT_EQ(scale.antialias_cut, 1);
    EXPECT_EQ(values.antialiasing, 2) << "the settings are kept";
    EXPECT_EQ(values.gpu_3d_failed, "vulkan");
    EXPECT_EQ(chooser->why().id, tr::CPU_WHY_WRONG.id);
    EXPECT_EQ(chooser->todo().id, tr::CPU_TODO_OTHER_DRIVER.id);
    EXPECT_TRUE(chooser->notice_cut());
    EXPECT_TRUE(has(chooser->notice_line().english(), "Drawn at 1x without antialiasing")) << log;
    EXPECT_EQ(state.gpu_texture, nullptr);
    EXPECT_EQ(gpu.device, nullptr) << "the GPU renderer is released";
}

TEST_F(GpuPathTest, auto_keeps_tighter_limits_than_the_gpu_setting) {
    start({}, true);
    // A real difference: texture RAM changed without telling the GPU.
    ASSERT_TRUE(draw(triangles(10), 1)) << log;  // the GPU's copy of the sheet
    for (size_t i = 0; i < copy.size(); i += 2) copy[i] ^= 0x5A;
    EXPECT_FALSE(draw(scene.scene, 2)) << log;
    EXPECT_TRUE(has(log, "up to 9523 and 1904 kept): the CPU's\n")) << log;
}

TEST_F(GpuPathTest, a_failed_render_gives_the_cpus_3d_for_this_run_without_listing_the_driver) {
    start();
    copy.resize(4096);  // less than the whole sheet
    EXPECT_FALSE(draw(scene.scene, 1)) << log;
    EXPECT_TRUE(has(log, ": on the CPU from now on (this run)\n")) << log;
    EXPECT_FALSE(state.gpu_3d);
    EXPECT_TRUE(state.cpu_for_run);
    EXPECT_TRUE(values.gpu_3d_failed.empty()) << values.gpu_3d_failed << "\n" << log;
    EXPECT_EQ(chooser->why().id, tr::CPU_WHY_STOPPED.id);
    EXPECT_EQ(chooser->todo().id, tr::CPU_TODO_NEXT_START.id);
    EXPECT_FALSE(chooser->notice_cut()) << "nothing was cut at 1x";
}

TEST_F(GpuPathTest, an_empty_texture_copy_draws_on_the_cpu_and_keeps_the_gpu) {
    start();
    copy.clear();
    gpu.full_upload = false;
    EXPECT_FALSE(draw(scene.scene, 1)) << log;
    EXPECT_TRUE(state.gpu_3d);
    EXPECT_FALSE(chooser->notice_pending());
    EXPECT_TRUE(gpu.full_upload);
}

TEST_F(GpuPathTest, a_covered_screen_skips_the_3d_and_the_next_picture_uploads_all_texture_ram) {
    start();
    ASSERT_TRUE(draw(scene.scene, 1)) << log;
    EXPECT_FALSE(gpu.full_upload);
    uploads = {{0, 10, 32, 4}};
    path->skip(uploads);
    EXPECT_TRUE(uploads.empty());
    EXPECT_TRUE(gpu.full_upload);
    ASSERT_TRUE(draw(scene.scene, 2)) << log;
    EXPECT_EQ(gpu.last_frame.uploaded_rows, 2048u);
}

TEST_F(GpuPathTest, changed_texture_ram_reaches_the_gpu_through_the_upload_list) {
    start();
    ASSERT_TRUE(draw(scene.scene, 1)) << log;  // checked and trusted from here on
    const std::vector<uint32_t> before = shown();
    for (size_t i = 0; i < copy.size(); i += 2) copy[i] ^= 0x5A;
    uploads = {{0, 0, 2048, 1024}, {0, 1024, 2048, 1024}};
    ASSERT_TRUE(draw(scene.scene, 2)) << log;
    EXPECT_TRUE(uploads.empty());
    const std::vector<uint32_t> after = shown();
    const std::vector<uint32_t> expected = cpu_picture(scene.scene, copy);
    ASSERT_EQ(after.size(), expected.size());
    EXPECT_GT(beyond_8(before, expected), int64_t(expected.size()) / 20) << "the change shows";
    EXPECT_LE(beyond_8(after, expected), int64_t(expected.size()) / 100);
}

TEST_F(GpuPathTest, the_check_writes_both_pictures_to_its_folder) {
    start({0, folder});
    ASSERT_TRUE(draw(scene.scene, 1)) << log;
    for (const char* name : {"/gpu.png", "/cpu.png"}) {
        ASSERT_TRUE(fs::exists(folder + name)) << name;
        EXPECT_GT(fs::file_size(folder + name), 1000u) << name;
    }
}

}  // namespace
