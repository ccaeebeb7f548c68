// The picture step on a real renderer: an off-screen 16:9 window with SDL's software renderer,
// the CPU's 3D, the picture drawer and the composer, and a loaded host whose frame shows a front
// layer with a coloured box. The first pass draws, shows the window and says so; a pass with
// nothing new only composes again. The window's picture is written to
// app-pictures/picture-step.png.
#include "app/picture_step.h"

#include <SDL3/SDL.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/main_loop.h"
#include "app/pass_context.h"
#include "app/run_parts.h"
#include "app/start_up.h"
#include "app/watchdog.h"
#include "display/window.h"
#include "online/online.h"
#include "platform/png_writer.h"
#include "tests/app/host_rig.h"
#include "tests/support/files.h"
#include "video/raster.h"

namespace {

constexpr uint32_t box_colour = 0xFF20C0F0;  // red in the lowest byte: an orange
constexpr int window_w = 1280, window_h = 720;

struct PictureRig {
    PictureRig() {
        if (!SDL_Init(SDL_INIT_VIDEO)) return;
        window = SDL_CreateWindow("picture step", window_w, window_h, SDL_WINDOW_HIDDEN);
        renderer = window ? SDL_CreateRenderer(window, "software") : nullptr;
        if (!renderer) return;
        std::string error;
        if (!host.load_mini_game(dir.path(), true, error)) return;

        values.picture_shape = run.settings.picture_shape = 3;  // 16:9
        values.smooth_motion = run.settings.smooth_motion = 1;
        const DisplaySettings settings = values.view();
        parts.window.window = window;
        parts.window.renderer = renderer;
        parts.window.shape = 3;
        parts.scale.in_force = 1;
        parts.governor.settings = settings;
        parts.governor.render_scale = &parts.scale;
        parts.raster = std::make_unique<video::Raster>();
        tr::line failure;
        if (!make_start_textures(renderer, parts.textures, parts.scale, settings, picture_aspect(parts.window),
                                 *parts.raster, {}, failure))
            return;
        Game& game = *host.game;
        parts.drawer = std::make_unique<PictureDrawer>(DrawerLinks{renderer,
                                                                   game.frame_pictures,
                                                                   parts.textures,
                                                                   parts.scale,
                                                                   parts.renderer_state,
                                                                   parts.window,
                                                                   settings,
                                                                   *parts.raster,
                                                                   parts.draw_timings,
                                                                   parts.draw_pass,
                                                                   parts.composition,
                                                                   {},
                                                                   nullptr});
        parts.composer = std::make_unique<PictuduDodioser>(parts.window, settings, parts.textures, parts.renderer_state,
                                                           parts.composition, "", 1);
        online = std::make_unique<Online>(game.board);
        pass.reset(new PassContext{loop, parts, game, *online, run});
        pass->title = "Mini";
        ready = true;
    }
    ~PictureRig() {
        parts.drawer.reset();
        parts.composer.reset();
        for (SDL_Texture* t : {parts.textures.picture, parts.textures.wide, parts.textures.front})
            if (t) SDL_DestroyTexture(t);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // One board frame on this thread, published, with a box on its front layer.
    void frame() {
        Game& game = *host.game;
        game.run_frame_timed();
        game.finish_frame(true, true);
        game.publish_frame();
        Picture& front = game.frame_pictures.front;
        front.assign(size_t(layer_width) * layer_height, 0);
        for (int y = 100; y < 200; ++y)
            for (int x = 150; x < 350; ++x) front[size_t(y) * layer_width + size_t(x)] = box_colour;
        loop.frames_shown += 1;
        loop.new_frame = true;
    }

    // A pass's facts as the main loop leaves them for the picture step.
    void begin_pass(bool frames_ran) {
        loop.first_pass_done = loop.passes > 0;
        loop.passes += 1;
        loop.pass_start = SDL_GetTicksNS();
        loop.no_frames = !frames_ran;
        pass->frames_ran = frames_ran;
    }

    std::vector<uint32_t> window_pixels() {
        std::vector<uint32_t> pixels;
        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        if (!read) return pixels;
        SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
        SDL_DestroySurface(read);
        if (!rgba) return pixels;
        for (int y = 0; y < rgba->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgba->pixels) +
                                                                size_t(y) * size_t(rgba->pitch));
            pixels.insert(pixels.end(), row, row + rgba->w);
        }
        SDL_DestroySurface(rgba);
        return pixels;
    }

    qz3test::TempDir dir;
    apptest::HostRig host;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    DisplaySettingValues values;
    MainLoop loop;
    RunParts parts;
    FrontEnd run;
    std::unique_ptr<Online> online;
    std::unique_ptr<PassContext> pass;
    bool ready = false;
};

TEST(PictureStep, the_first_pass_draws_shows_the_window_and_later_passes_compose_again) {
    PictureRig rig;
    ASSERT_TRUE(rig.ready) << SDL_GetError();

    rig.frame();
    rig.begin_pass(true);
    testing::internal::CaptureStderr();
    picture_step(*rig.pass);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_NE(log.find("first picture "), std::string::npos) << log;
    EXPECT_EQ(SDL_GetWindowFlags(rig.window) & SDL_WINDOW_HIDDEN, 0u) << "shown at the first picture";
    EXPECT_STREQ(main_label.load(), "presented");
    EXPECT_EQ(rig.loop.report_sums.pictures, 1u);
    EXPECT_FALSE(rig.loop.new_frame);
    EXPECT_EQ(rig.loop.last_params, picture_params(1, 16.0f / 9.0f, 1, false, true, true));
    EXPECT_EQ(rig.loop.still_passes, 0u);

    // The 4:3 part (960 x 720 in the middle) shows the front layer's box, the sides stay black.
    const std::vector<uint32_t> pixels = rig.window_pixels();
    ASSERT_EQ(pixels.size(), size_t(window_w) * window_h);
    std::filesystem::create_directories(QZ3_APP_PICTURES);
    EXPECT_TRUE(write_png(std::string(QZ3_APP_PICTURES) + "/picture-step.png", pixels.data(), window_w, window_h));
    auto at = [&](int x, int y) { return pixels[size_t(y) * window_w + size_t(x)] & 0xFFFFFF; };
    auto dark = [&](int x, int y) {
        const uint32_t p = at(x, y);
        return (p & 0xFF) < 8 && (p >> 8 & 0xFF) < 8 && (p >> 16 & 0xFF) < 8;
    };
    // A board pixel is 960 / 496 window pixels wide and 720 / 384 high; the 4:3 part starts at
    // x 160.
    EXPECT_EQ(at(644, 281), box_colour & 0xFFFFFF) << "the box's middle, board (250, 150)";
    EXPECT_EQ(at(452, 190), box_colour & 0xFFFFFF) << "inside its top-left corner, board (150, 100)";
    EXPECT_TRUE(dark(447, 190)) << "left of it, board (148, 100)";
    EXPECT_TRUE(dark(257, 562)) << "the front layer's clear part, board (50, 300)";
    EXPECT_TRUE(dark(40, 360)) << "the left side";
    EXPECT_TRUE(dark(1240, 360)) << "the right side";

    // Nothing new and nothing changed: the last picture is composed again, the pass counts as
    // still, and the title names the scale and the shape.
    rig.begin_pass(false);
    testing::internal::CaptureStderr();
    picture_step(*rig.pass);
    pass_statistics(*rig.pass);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.loop.report_sums.pictures, 1u);
    EXPECT_EQ(rig.loop.still_passes, 1u);
    EXPECT_STREQ(SDL_GetWindowTitle(rig.window), "Mini  1x  16:9");
    EXPECT_EQ(rig.window_pixels(), pixels) << "the same picture again";

    // A new frame in a pass with frames, at the board's rate: drawn again.
    rig.frame();
    rig.begin_pass(true);
    testing::internal::CaptureStderr();
    picture_step(*rig.pass);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.loop.report_sums.pictures, 2u);

    // The pace report at the end of its window: the rates, the frame's parts, and every sum
    // starts over.
    add_report_frame(rig.loop, 4.0);
    rig.loop.report_period = 1;
    testing::internal::CaptureStderr();
    pass_statistics(*rig.pass);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("pace: "), std::string::npos) << report;
    EXPECT_NE(report.find("a frame 4.00 ms; a picture "), std::string::npos) << report;
    EXPECT_NE(report.find("the CPU's 3D"), std::string::npos) << report;
    EXPECT_NE(report.find("1x (682 x 384), antialiasing off; sound queued -1 bytes\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  a frame's parts: the board "), std::string::npos) << report;
    EXPECT_EQ(rig.loop.report_sums.pictures, 0u);
    EXPECT_EQ(rig.loop.report_sums.frames, 0u);
    EXPECT_EQ(rig.host.game->frame_times.frames, 0u);
}

}  // namespace
