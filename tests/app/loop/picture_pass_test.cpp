// The picture step on a real renderer: an off-screen 16:9 window with SDL's software renderer,
// the CPU's 3D, the picture drawer and the composer, and a loaded host whose frame shows a front
// layer with a coloured box. The first pass draws, shows the window and says so; a pass with
// nothing new only composes again. The window's picture is written to
// app-pictures/picture-step.png.
#include "app/loop/picture_step.h"

#include <SDL3/SDL.h>

#include <filesystem>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "app/game/game.h"
#include "app/game/tile_side.h"
#include "app/game/watchdog.h"
#include "app/loop/events.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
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
    // The fake tile side and the sound variant; or, with `stage`, the real tile side drawing the
    // stage variant.
    explicit PictureRig(DrawerHooks hooks = {}, bool stage = false)
        : host(stage ? apptest::HostRig(make_tile_side()) : apptest::HostRig()) {
        if (!SDL_Init(SDL_INIT_VIDEO)) return;
        window = SDL_CreateWindow("picture step", window_w, window_h, SDL_WINDOW_HIDDEN);
        renderer = window ? SDL_CreateRenderer(window, "software") : nullptr;
        if (!renderer) return;
        std::string error;
        if (!host.load_mini_game(dir.path(), true, error, stage ? qz3test::mini_game_stage : qz3test::mini_game_sound))
            return;
        if (stage) host.reset_board();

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
                                                                   std::move(hooks),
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

// Under the free camera the composer turns the sky by the camera's angles of the picture just
// drawn, and a reset of the renderer's device drops the camera's sky texture, which the next
// picture makes again.
TEST(PictureStep, the_free_cameras_angles_reach_the_composer_and_a_device_reset_drops_its_sky) {
    struct Camera {
        bool on = true;
        freecam::Cam* cam = nullptr;
    } camera;
    DrawerHooks hooks;
    hooks.free_camera.on = [&camera] { return camera.on; };
    hooks.free_camera.follow = [&camera](video::Scene&, const video::Scene*, float, float& dx, float& dy) {
        camera.cam->sky_turn[0] = 0.5f;  // what the camera's follow leaves for the picture
        camera.cam->sky_turn[1] = -0.25f;
        dx = dy = 0;
        return true;
    };
    PictureRig rig(std::move(hooks));
    ASSERT_TRUE(rig.ready) << SDL_GetError();
    camera.cam = &rig.parts.free_camera.cam;

    // Each frame with a sky of its own (the fake tile side makes none the camera could use).
    auto frame = [&rig] {
        rig.frame();
        FreeCameraSky& sky = rig.host.game->frame_pictures.free_camera_sky;
        sky.valid = true;
        sky.width = 8;
        sky.height = 4;
        sky.pixels.assign(32, 0xFF336699);
        sky.stamp += 1;
    };
    frame();
    auto pass = [&rig] {
        rig.begin_pass(true);
        testing::internal::CaptureStderr();
        picture_step(*rig.pass);
        testing::internal::GetCapturedStderr();
    };
    pass();
    EXPECT_TRUE(rig.parts.composition.free_camera);
    EXPECT_EQ(rig.parts.composer->camera_angles[0], 0.5f);
    EXPECT_EQ(rig.parts.composer->camera_angles[1], -0.25f);
    ASSERT_NE(rig.parts.drawer->sky_texture(), nullptr);

    SDL_Event reset{};
    reset.type = SDL_EVENT_RENDER_DEVICE_RESET;
    testing::internal::CaptureStderr();
    handle_event(*rig.pass, reset);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the renderer's device reset"), std::string::npos) << log;
    EXPECT_EQ(rig.parts.drawer->sky_texture(), nullptr) << "the sky texture goes with the device";
    EXPECT_EQ(rig.parts.composition.sky_texture, nullptr);

    frame();
    pass();
    EXPECT_NE(rig.parts.drawer->sky_texture(), nullptr) << "made again for the next picture";

    camera.on = false;
    frame();
    pass();
    EXPECT_FALSE(rig.parts.composition.free_camera);
    EXPECT_EQ(rig.parts.composer->camera_angles[0], 0.0f) << "no camera, no turn";
    EXPECT_EQ(rig.parts.composer->camera_angles[1], 0.0f);
}

// The stage variant's layer 3 scrolls one pixel a frame, then two, every 16 frames. Drawn at
// four places between each pair of its frames, the backdrop goes from where the frame before's
// own picture put it to where this frame's own picture puts it, in step with t, and so always
// the one way the layer scrolls, also where its speed changes.
TEST(PictureStep, the_pictures_between_frames_take_the_backdrop_from_one_frames_place_to_the_next) {
    PictureRig rig({}, true);
    ASSERT_TRUE(rig.ready) << SDL_GetError();
    Game& game = *rig.host.game;
    const FramePictures& shown = game.frame_pictures;
    auto frame = [&game] {
        game.run_frame_timed();
        game.finish_frame(true, true);
        game.publish_frame();
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 60; ++i) frame();

    double layer = 0;               // where the layer's content lies, in board columns
    double own = 0, own_before = 0; // where this frame's and the frame before's own pictures put it
    double last = 0;
    int speeds[3] = {};
    std::string misplaced, back;
    for (int i = 0; i < 70; ++i) {
        frame();
        ASSERT_TRUE(shown.shift_ok) << "frame " << i;
        speeds[std::clamp(int(shown.shift[0]), 0, 2)] += 1;
        layer -= shown.shift[0];
        own_before = own;
        own = layer - shown.shift[0];
        for (double t : {0.25, 0.5, 0.75, 1.0}) {
            ASSERT_TRUE(rig.parts.drawer->draw(t, t == 0.25));
            const double place = layer + rig.parts.composition.wide_shift[0];
            if (i > 0) {
                const double expected = own_before + (own - own_before) * t;
                if (std::fabs(place - expected) > 0.001 && misplaced.empty())
                    misplaced = "frame " + std::to_string(i) + " t " + std::to_string(t) + ": " +
                                std::to_string(place) + " for " + std::to_string(expected);
                if (place > last + 0.001 && back.empty())
                    back = "frame " + std::to_string(i) + " t " + std::to_string(t) + ": " + std::to_string(place) +
                           " after " + std::to_string(last);
            }
            last = place;
        }
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(rig.parts.drawer->interpolated, 200u) << "the pictures between frames were interpolated";
    EXPECT_GT(speeds[1], 20) << "frames at one pixel";
    EXPECT_GT(speeds[2], 20) << "frames at two";
    EXPECT_EQ(misplaced, "") << "a picture put the backdrop off its place between the frames";
    EXPECT_EQ(back, "") << "the backdrop stepped back";
}

}  // namespace
