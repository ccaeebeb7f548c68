// The picture drawer on SDL's software renderer (offscreen video driver): interpolation and its
// counters, the opaque front layer, the GPU path's hooks, the free camera and its sky texture,
// the picture log, and a scene of coloured triangles drawn into the picture texture and read
// back as a PNG.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "display/gpu_path.h"
#include "display/picture_drawer.h"
#include "display/picture_targets.h"
#include "display/renderer_state.h"
#include "display/window.h"
#include "platform/png_writer.h"
#include "tests/video/motion_fixture.h"
#include "tests/video/raster_scenes.h"
#include "video/raster.h"

namespace {

using motiontest::field;
using motiontest::scene_of;

class Drawer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    }

    void SetUp() override {
        motiontest::forget_plans();
        window = SDL_CreateWindow("drawer", 640, 480, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, "software");
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        win.window = window;
        win.renderer = renderer;
        win.shape = 1;  // 4:3: a 512 x 384 picture at 1x
        scale.in_force = 1;
        values.smooth_motion = 0;
        shown.shown_scenes[0] = scene_of({field(40)});
        shown.shown_scenes[1] = scene_of({field(40, 1, 0.5f, -2)});
        shown.shown_slot = 1;
        shown.front.assign(size_t(layer_width) * layer_height, 0);
        shown.back.assign(size_t(layer_width) * layer_height, 0);
        shown.wide.assign(size_t(wide_width) * wide_height, 0);
        shown.texture_changes.push_back({});
        drawer = std::make_unique<PictureDrawer>(DrawerLinks{
            renderer, shown, textures, scale, state, win, values.view(), raster, timings, pass, out, hooks, &wanted});
    }

    void TearDown() override {
        drawer.reset();
        for (SDL_Texture* t : {textures.picture, textures.wide, textures.front})
            if (t) SDL_DestroyTexture(t);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }

    // The hooks are copied into the drawer when it is made: make it again after changing them.
    void remake() {
        drawer = std::make_unique<PictureDrawer>(DrawerLinks{
            renderer, shown, textures, scale, state, win, values.view(), raster, timings, pass, out, hooks, &wanted});
    }

    // The texture drawn over black and read back, w x h pixels from the target's corner.
    std::vector<uint32_t> read_texture(SDL_Texture* texture, int w, int h) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_FRect rect{0, 0, float(w), float(h)};
        SDL_RenderTexture(renderer, texture, nullptr, &rect);
        SDL_Rect area{0, 0, w, h};
        SDL_Surface* surface = SDL_RenderReadPixels(renderer, &area);
        std::vector<uint32_t> pixels;
        if (!surface) return pixels;
        SDL_Surface* abgr = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_ABGR8888);
        SDL_DestroySurface(surface);
        if (!abgr) return pixels;
        pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels.data() + size_t(y) * w, static_cast<uint8_t*>(abgr->pixels) + size_t(y) * abgr->pitch,
                        size_t(w) * 4);
        SDL_DestroySurface(abgr);
        return pixels;
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    WindowState win;
    DisplaySettingValues values;
    FramePictures shown;
    PictureTextures textures;
    RenderScale scale;
    RendererState state;
    video::Raster raster;
    DrawTimings timings;
    DrawPass pass;
    CompositionInputs out;
    DrawerHooks hooks;
    std::atomic<bool> wanted{false};
    std::unique_ptr<PictureDrawer> drawer;
};

}  // namespace

TEST_F(Drawer, interpolates_when_paired_and_t_below_1_or_smooth_motion_is_on) {
    shown.shift[0] = 4, shown.shift[1] = 2;
    shown.shift_before[0] = 2, shown.shift_before[1] = 1;
    shown.sky_lag_valid = true;
    shown.sky_lag_offset[0] = 10, shown.sky_lag_offset[1] = 0;
    struct Case {
        const char* what;
        double t;
        bool smooth;
        bool paired;
        bool blank;
        uint64_t interpolated, failed;
        float shift_x, shift_y;
    };
    const Case cases[] = {
        {"t 1, smooth motion off", 1, false, true, false, 0, 0, -4, -2},
        {"t 1, smooth motion on", 1, true, true, false, 1, 0, -4, -2},
        {"t 0.5: the sky lag and the layer shift between", 0.5, false, true, false, 1, 0, 5 - 3, -1.5f},
        {"not to be interpolated from", 0.5, true, false, false, 0, 0, -4, -2},
        {"a blank scene fails", 0.5, true, true, true, 0, 1, -4, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        values.smooth_motion = c.smooth;
        shown.scene_paired = c.paired;
        shown.shown_scenes[1].blank = c.blank;
        remake();
        timings = {};
        ASSERT_TRUE(drawer->draw(c.t, false));
        EXPECT_EQ(drawer->interpolated, c.interpolated);
        EXPECT_EQ(drawer->interpolation_failures, c.failed);
        EXPECT_FLOAT_EQ(out.wide_shift[0], c.shift_x);
        EXPECT_FLOAT_EQ(out.wide_shift[1], c.shift_y);
        EXPECT_EQ(timings.interpolation > 0, c.interpolated + c.failed > 0);
        EXPECT_EQ(drawer->interpolation_prepare_ms > 0, c.interpolated > 0);
        EXPECT_TRUE(shown.texture_changes.empty()) << "the CPU drew and took the upload list";
        EXPECT_FALSE(out.gpu_picture);
        shown.texture_changes.assign(1, {});
    }
}

TEST_F(Drawer, an_opaque_front_layer_draws_no_3d_and_tells_the_gpu_path) {
    int skipped = 0, drawn = 0, on_cpu = 0;
    hooks.gpu.skip = [&](std::vector<tk::TextureUpload>& uploads) {
        skipped += 1;
        EXPECT_EQ(&uploads, &shown.texture_changes);
    };
    hooks.gpu.draw = [&](GpuPathFrame&) { return ++drawn, true; };
    hooks.gpu.drawn_on_cpu = [&] { on_cpu += 1; };
    remake();
    shown.front.assign(shown.front.size(), 0xFF102030);
    for (bool gpu : {false, true}) {
        SCOPED_TRACE(gpu);
        state.gpu_3d = gpu;
        out.gpu_picture = gpu;  // kept from the last picture
        ASSERT_TRUE(drawer->draw(1, false));
        EXPECT_TRUE(out.front_opaque);
        EXPECT_EQ(out.gpu_picture, gpu);
        EXPECT_EQ(shown.texture_changes.size(), 1u) << "no 3D drawn: the upload list stays";
        EXPECT_EQ(skipped, gpu ? 1 : 0);
    }
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(on_cpu, 0);

    // One pixel not quite opaque, or a missing front layer: the 3D is drawn.
    state.gpu_3d = false;
    for (bool missing : {false, true}) {
        shown.front.assign(shown.front.size(), 0xFF102030);
        if (missing)
            shown.front.clear();
        else
            shown.front[1000] = 0xFE102030;
        shown.texture_changes.assign(1, {});
        ASSERT_TRUE(drawer->draw(1, false));
        EXPECT_FALSE(out.front_opaque);
        EXPECT_TRUE(shown.texture_changes.empty());
    }
}

TEST_F(Drawer, gpu_path_keeps_its_picture_or_hands_it_to_the_cpu) {
    struct Case {
        const char* what;
        bool stands;
        bool gives_up;    // the path moved the 3D to the CPU for the run
        bool comes_back;  // the picture on its way reaches its texture after the 2D step
        bool gpu_picture;
        int on_cpu;
        size_t uploads_left;
    };
    const Case cases[] = {
        {"the GPU's picture stands", true, false, true, true, 0, 1},
        {"drawn on the CPU this time", false, false, true, false, 1, 0},
        {"the GPU given up", false, true, true, false, 0, 0},
        {"its picture never came back: drawn on the CPU, the GPU given up", true, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpuPathFrame seen;
        int on_cpu = 0;
        hooks.gpu.draw = [&](GpuPathFrame& frame) {
            seen = frame;
            frame.prepare_ms = 1, frame.gpu_draw_ms = 2, frame.gpu_record_ms = 3;
            frame.interp_prepare_ms += 1;
            if (c.gives_up) state.gpu_3d = false;
            return c.stands;
        };
        hooks.gpu.drawn_on_cpu = [&] { on_cpu += 1; };
        int finishes = 0;
        hooks.gpu.finish = [&] {
            finishes += 1;
            if (!c.comes_back) state.gpu_3d = false;
            return c.comes_back;
        };
        remake();
        state.gpu_3d = true;
        timings = {};
        pass.frame = 77;
        shown.texture_changes.assign(1, {});
        ASSERT_TRUE(drawer->draw(1, false));
        EXPECT_EQ(seen.scene, &shown.shown_scenes[1]);
        EXPECT_EQ(seen.cpu, &raster);
        EXPECT_EQ(seen.frame, 77u);
        EXPECT_EQ(seen.uploads, &shown.texture_changes);
        EXPECT_FLOAT_EQ(seen.aspect, 4.0f / 3.0f);
        EXPECT_EQ(out.gpu_picture, c.gpu_picture);
        EXPECT_EQ(on_cpu, c.on_cpu);
        EXPECT_EQ(shown.texture_changes.size(), c.uploads_left);
        EXPECT_EQ(finishes, c.stands ? 1 : 0) << "only a picture the GPU drew is on its way";
        EXPECT_EQ(textures.picture_content.known, !c.gpu_picture) << "the CPU's picture reached its texture";
        EXPECT_EQ(timings.prepare, 1);
        if (c.stands)
            EXPECT_GE(timings.gpu_drawing, 2) << "and the wait for the picture on its way";
        else
            EXPECT_EQ(timings.gpu_drawing, 2);
        EXPECT_EQ(timings.gpu_recording, c.stands ? 3 : 0);
        EXPECT_EQ(drawer->interpolation_prepare_ms, 1);
    }
}

TEST_F(Drawer, free_camera_moves_the_picture_and_its_sky_is_uploaded_when_its_stamp_changes) {
    const video::Scene* previous_seen = reinterpret_cast<const video::Scene*>(1);
    bool follows = true;
    hooks.free_camera.on = [] { return true; };
    hooks.free_camera.follow = [&](video::Scene& scene, const video::Scene* previous, float, float& dx, float& dy) {
        previous_seen = previous;
        EXPECT_EQ(scene.serial, shown.shown_scenes[1].serial);
        dx = 3, dy = 1;
        return follows;
    };
    remake();
    shown.shift[0] = 4, shown.shift[1] = 2;
    shown.front.assign(shown.front.size(), 0xFF000000);  // opaque, but the free camera draws anyway
    FreeCameraSky& sky = shown.free_camera_sky;
    sky.valid = true;
    sky.width = 8, sky.height = 4;
    sky.pixels.assign(32, 0xFF0000FF);
    sky.stamp = 5;

    ASSERT_TRUE(drawer->draw(1, false));
    EXPECT_TRUE(out.free_camera);
    EXPECT_FALSE(out.front_opaque);
    EXPECT_EQ(previous_seen, nullptr) << "not an in-between scene";
    EXPECT_FLOAT_EQ(out.sky_shift[0], -4);
    EXPECT_FLOAT_EQ(out.sky_shift[1], -2);
    EXPECT_FLOAT_EQ(out.wide_shift[0], -7);
    EXPECT_FLOAT_EQ(out.wide_shift[1], -3);
    ASSERT_TRUE(out.sky_ready);
    ASSERT_NE(out.sky_texture, nullptr);
    EXPECT_EQ(out.sky_w, 8);
    EXPECT_EQ(out.sky_h, 4);
    EXPECT_EQ(read_texture(out.sky_texture, 8, 4).at(9), 0xFF0000FFu);

    // The same stamp: the pixels are not sent again. A new stamp: they are.
    sky.pixels.assign(32, 0xFF00FF00);
    ASSERT_TRUE(drawer->draw(1, false));
    EXPECT_EQ(read_texture(out.sky_texture, 8, 4).at(9), 0xFF0000FFu);
    sky.stamp = 6;
    ASSERT_TRUE(drawer->draw(1, false));
    EXPECT_EQ(read_texture(out.sky_texture, 8, 4).at(9), 0xFF00FF00u);

    // Another size makes the texture again.
    sky.width = 16, sky.height = 2;
    ASSERT_TRUE(drawer->draw(1, false));
    EXPECT_TRUE(out.sky_ready);
    EXPECT_EQ(out.sky_w, 16);
    EXPECT_EQ(read_texture(out.sky_texture, 16, 2).at(20), 0xFF00FF00u);

    // Interpolated: the previous scene goes to the camera.
    shown.scene_paired = true;
    ASSERT_TRUE(drawer->draw(0.5, false));
    EXPECT_EQ(previous_seen, &shown.shown_scenes[0]);

    // Sky pictures that cannot be shown.
    for (auto [w, h, n] : {std::tuple{8193, 1, 8193}, std::tuple{8, 0, 0}, std::tuple{8, 4, 31}}) {
        sky.width = w, sky.height = h;
        sky.pixels.assign(size_t(n), 0xFF00FF00);
        ASSERT_TRUE(drawer->draw(1, false));
        EXPECT_FALSE(out.sky_ready);
    }

    // The camera does not apply: the picture is the game's, no sky.
    follows = false;
    sky.width = 8, sky.height = 4;
    sky.pixels.assign(32, 0xFF00FF00);
    ASSERT_TRUE(drawer->draw(1, false));
    EXPECT_FALSE(out.free_camera);
    EXPECT_FALSE(out.sky_ready);
    EXPECT_TRUE(out.front_opaque);
}

TEST_F(Drawer, with_2d_runs_the_2d_step_and_the_picture_log_reports_the_picture) {
    ASSERT_NE(std::getenv("QZ3_PIC_LOG"), nullptr);
    textures.wide = make_picture_texture(renderer, wide_width, wide_height);
    textures.front = make_picture_texture(renderer, layer_width, layer_height);
    shown.full = true;  // letterboxed: the front layer is empty
    shown.scene_paired = true;
    pass.frame = 12;
    pass.wide_select = 2;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(drawer->draw(0.25, false));
    ASSERT_TRUE(drawer->draw(1, true));
    ASSERT_TRUE(drawer->draw(1, true));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("pic f 12 t 0.25 blended 1 models 40 vps 1 full 1 sky 0 side ff000000 blank 0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("pic f 12 t 1.00 blended 0 models 40 vps 1 full 1 sky 0 side ff000000 blank 0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("pic f 12 t 1.00 blended 0 models 40 vps 1 full 1 sky 1 side ff000000 blank 0\n"),
              std::string::npos)
        << "the second log line shows the first 2D step's sides\n"
        << log;
    EXPECT_TRUE(out.side_fill);
    EXPECT_GT(timings.picture_output, 0);
    EXPECT_EQ(drawer->side_fills().state.hold, 20);
    EXPECT_EQ(read_texture(textures.front, layer_width, layer_height).at(0), 0xFF000000u);

    // Sides off: the wide-fill flag follows the option alone, whatever the picture's shape.
    shown.full = false;
    shown.front[0] = 0xFF0000FF;
    wanted = false;
    ASSERT_TRUE(drawer->draw(1, true));
    EXPECT_FALSE(out.side_fill);
    EXPECT_TRUE(wanted.load()) << "a 4:3 picture: nothing beside the board, the select picture still made";
    EXPECT_EQ(read_texture(textures.front, layer_width, layer_height).at(0), 0xFF0000FFu) << "front uploaded";
    win.shape = 3;
    ASSERT_TRUE(drawer->draw(1, true));
    EXPECT_TRUE(wanted.load()) << "16:9";
    EXPECT_EQ(textures.picture_w, 682) << "the picture targets follow the shape";
}

TEST_F(Drawer, draws_coloured_triangles_into_the_picture_texture) {
    using rastertest::at_pixel;
    using rastertest::Shape;
    video::Scene scene;
    video::Viewport viewport = rastertest::screen_viewport();
    viewport.instances.push_back(rastertest::instance(
        {Shape(0xFF0000FF).triangle(at_pixel(40, 40), at_pixel(40, 200), at_pixel(200, 40)).mesh,
         Shape(0xFF00FF00).triangle(at_pixel(456, 40), at_pixel(296, 40), at_pixel(456, 200)).mesh,
         Shape(0xFFFF0000).triangle(at_pixel(248, 340), at_pixel(148, 200), at_pixel(348, 200)).mesh}));
    scene.viewports.push_back(viewport);
    scene.serial = video::next_scene_serial();
    shown.shown_scenes[1] = scene;
    ASSERT_TRUE(drawer->draw(1, false));
    ASSERT_NE(textures.picture, nullptr);
    ASSERT_EQ(textures.picture_w, 512);
    ASSERT_EQ(textures.picture_h, 384);
    const std::vector<uint32_t> picture = read_texture(textures.picture, 512, 384);
    ASSERT_EQ(picture.size(), size_t(512) * 384);
    ASSERT_TRUE(write_png("picture_drawer_triangles.png", picture.data(), 512, 384));
    // Board pixel (x, y) is picture pixel (8 + x x 496 / 496, y): the 496 columns centred in 512.
    auto pixel = [&](int x, int y) { return picture[size_t(y) * 512 + 8 + x] | 0xFF000000; };
    EXPECT_EQ(pixel(80, 80), 0xFF0000FFu);
    EXPECT_EQ(pixel(416, 80), 0xFF00FF00u);
    EXPECT_EQ(pixel(248, 250), 0xFFFF0000u);
    EXPECT_EQ(pixel(248, 100), 0xFF000000u) << "nothing drawn between them";
    EXPECT_EQ(pixel(20, 370), 0xFF000000u);
}

// The picture texture is sent only the part where the old or the new picture shows, and holds
// the whole new picture all the same: triangles that move, one that goes, and none at all, each
// read back as a texture filled whole from the same scene shows it.
TEST_F(Drawer, the_picture_texture_holds_each_picture_whole) {
    using rastertest::at_pixel;
    using rastertest::Shape;
    const auto scene_with = [](std::vector<std::array<float, 2>> corners) {
        video::Scene scene;
        video::Viewport viewport = rastertest::screen_viewport();
        std::vector<video::Mesh> meshes;
        for (const auto& [x, y] : corners)
            meshes.push_back(Shape(0xFF20A0FF).triangle(at_pixel(x, y), at_pixel(x, y + 60), at_pixel(x + 60, y)).mesh);
        if (!meshes.empty()) viewport.instances.push_back(rastertest::instance(meshes));
        scene.viewports.push_back(viewport);
        scene.serial = video::next_scene_serial();
        return scene;
    };
    const std::vector<std::vector<std::array<float, 2>>> steps = {
        {{40, 40}, {300, 200}}, {{60, 50}, {300, 200}}, {{400, 300}}, {{0, 0}, {436, 324}}, {}};
    std::vector<std::vector<uint32_t>> sent;
    for (const auto& corners : steps) {
        shown.shown_scenes[1] = scene_with(corners);
        ASSERT_TRUE(drawer->draw(1, false));
        EXPECT_TRUE(textures.picture_content.known);
        sent.push_back(read_texture(textures.picture, 512, 384));
    }
    EXPECT_TRUE(textures.picture_content.rects.empty()) << "nothing shows in the last";
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        SDL_DestroyTexture(textures.picture);
        textures.picture = nullptr;
        shown.shown_scenes[1] = scene_with(steps[i]);
        ASSERT_TRUE(drawer->draw(1, false));
        EXPECT_EQ(read_texture(textures.picture, 512, 384), sent[i]);
    }
}
