// The picture textures and the render scale: the antialiasing in force, the picture texture
// stepping down when the GPU refuses a size, the start-up textures, a renderer reset followed by
// a complete picture, and the rows and key that change the scale.
#include "display/picture_targets.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/render_scale.h"
#include "platform/png_writer.h"
#include "video/raster.h"

namespace {

TEST(Antialiasing, the_factor_in_force_keeps_the_supersampled_picture_within_bounds) {
    struct Case {
        int setting, cut, scale;
        float aspect;
        int expected;
    };
    const Case cases[] = {
        {1, 0, 1, 4.0f / 3, 1},
        {3, 0, 2, 4.0f / 3, 3},
        {3, 0, 3, 4.0f / 3, 2},  // 3 x 3 > 8, 2 x 3 <= 8
        {3, 0, 4, 4.0f / 3, 2},  // 2 x 4 = 8 still
        {3, 0, 5, 4.0f / 3, 1},  // 2 x 5 > 8
        {2, 0, 5, 4.0f / 3, 1},
        {3, 0, 2, 80.0f / 9, 2},  // 384 x 2 x 3 x 8.889 = 20480 is too wide, x 2 = 13653 is
                                  // not
        {3, 0, 3, 80.0f / 9, 1},  // even 2x would be 20480 wide
        {3, 0, 1, 80.0f / 9, 3},  // 10240
        {3, 1, 2, 4.0f / 3, 2},   // the governor's cut
        {3, 2, 2, 4.0f / 3, 1},
        {2, 5, 1, 4.0f / 3, 1},  // a cut larger than the setting
        {5, 0, 1, 4.0f / 3, 3},  // never above 3
        {3, 0, 6, 16.0f / 9, 1},
    };
    for (const Case& c : cases) {
        DisplaySettingValues values;
        values.antialiasing = c.setting;
        RenderScale scale;
        scale.in_force = c.scale;
        scale.antialias_cut = c.cut;
        EXPECT_EQ(effective_antialiasing(values.view(), scale, c.aspect), c.expected)
            << c.setting << " less " << c.cut << " at " << c.scale << "x, aspect " << c.aspect;
    }
}

TEST(RenderScaleChoice, the_automatic_scale_follows_the_window_height_and_the_threads) {
    struct Case {
        int height, threads, expected;
    };
    for (Case c : {Case{768, 16, 2}, Case{1080, 16, 3}, Case{1152, 16, 3}, Case{1440, 16, 4}, Case{2160, 16, 4},
                   Case{2160, 6, 3}, Case{2160, 4, 2}, Case{384, 16, 2}, Case{0, 2, 2}})
        EXPECT_EQ(automatic_render_scale(c.height, c.threads), c.expected) << c.height << " rows, " << c.threads;
    RenderScale scale;
    scale.automatic = 3;
    EXPECT_EQ(scale.chosen(0), 3);
    EXPECT_EQ(scale.chosen(5), 5);
    scale.texture_limit = 4;
    EXPECT_EQ(scale.chosen(6), 4) << "a scale the GPU refused stays out for the run";
    EXPECT_EQ(scale.chosen(2), 2);
}

// A software renderer over a surface: the textures' own code paths, no display needed.
struct Renderer : testing::Test {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    DisplaySettingValues values;
    RenderScale scale;
    PictureTextures textures;
    video::Raster raster;

    void SetUp() override {
        surface = SDL_CreateSurface(640, 480, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        for (SDL_Texture* t : {textures.picture, textures.wide, textures.front})
            if (t) SDL_DestroyTexture(t);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_DestroySurface(surface);
    }
    // The GPU takes pictures up to this width only.
    void refuse_wider_than(int width, std::vector<int>* asked = nullptr) {
        textures.create_picture = [width, asked](SDL_Renderer* r, int w, int h) -> SDL_Texture* {
            if (asked) asked->push_back(w);
            if (w > width) {
                SDL_SetError("wider than %d", width);
                return nullptr;
            }
            return SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        };
    }
};

TEST_F(Renderer, the_picture_texture_follows_the_scale_and_aspect_and_keeps_an_unchanged_size) {
    struct Case {
        int scale, antialiasing;
        float aspect;
        int w, h, raster_w, raster_h;
    };
    const Case cases[] = {
        {1, 1, 4.0f / 3, 512, 384, 512, 384},
        {4, 1, 16.0f / 9, 2730, 1536, 2730, 1536},  // lroundf(2730.67) = 2731, made even
        {2, 2, 16.0f / 9, 1364, 768, 2728, 1536},
        {2, 1, 1.0f, 1024, 768, 1024, 768},  // never narrower than 4:3
        {1, 3, 64.0f / 27, 910, 384, 2730, 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << "x at " << c.aspect);
        scale.in_force = c.scale;
        values.antialiasing = c.antialiasing;
        ASSERT_TRUE(make_picture_targets(renderer, textures, scale, values.view(), c.aspect, raster));
        EXPECT_EQ(textures.picture_w, c.w);
        EXPECT_EQ(textures.picture_h, c.h);
        float w = 0, h = 0;
        SDL_GetTextureSize(textures.picture, &w, &h);
        EXPECT_EQ(int(w), c.w);
        EXPECT_EQ(int(h), c.h);
        SDL_BlendMode blend{};
        SDL_GetTextureBlendMode(textures.picture, &blend);
        EXPECT_EQ(blend, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
        EXPECT_EQ(raster.width, c.raster_w);
        EXPECT_EQ(raster.height, c.raster_h);
        SDL_Texture* kept = textures.picture;
        ASSERT_TRUE(make_picture_targets(renderer, textures, scale, values.view(), c.aspect, raster));
        EXPECT_EQ(textures.picture, kept);
    }
}

TEST_F(Renderer, a_refused_picture_size_steps_the_scale_down_until_one_works) {
    std::vector<int> asked;
    refuse_wider_than(1100, &asked);  // 2x at 4:3 (1024) is taken
    scale.in_force = 6;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(make_picture_targets(renderer, textures, scale, values.view(), 4.0f / 3, raster));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "a 3072 x 2304 picture is too large here (wider than 1100): trying 5x\n"
              "a 2560 x 1920 picture is too large here (wider than 1100): trying 4x\n"
              "a 2048 x 1536 picture is too large here (wider than 1100): trying 3x\n"
              "a 1536 x 1152 picture is too large here (wider than 1100): trying 2x\n");
    EXPECT_EQ(asked, (std::vector<int>{3072, 2560, 2048, 1536, 1024}));
    EXPECT_EQ(scale.in_force, 2);
    EXPECT_EQ(textures.picture_w, 1024);
    EXPECT_EQ(raster.width, 1024) << "the rasteriser follows the scale that worked";
    EXPECT_EQ(scale.texture_limit, 2);
    EXPECT_EQ(values.scale, 0) << "the setting stays as chosen";
}

TEST_F(Renderer, no_picture_texture_at_1x_is_a_failure_and_a_start_failure) {
    refuse_wider_than(100);
    scale.in_force = 2;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(make_picture_targets(renderer, textures, scale, values.view(), 4.0f / 3, raster));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "a 1024 x 768 picture is too large here (wider than 100): trying 1x\n") << "no line for 1x";
    EXPECT_EQ(textures.picture, nullptr);
    EXPECT_EQ(scale.in_force, 1);
    int released = 0;
    tr::line error;
    EXPECT_FALSE(make_start_textures(
        renderer, textures, scale, values.view(), 4.0f / 3, raster, [&released] { ++released; }, error));
    EXPECT_EQ(released, 1) << "the GPU's 3D is given up";
    EXPECT_EQ(error.english(), "Couldn't make the picture's texture.");
}

TEST_F(Renderer, the_start_textures_take_their_filters_from_the_settings) {
    tr::line error;
    for (uint8_t on : {0, 1}) {
        SCOPED_TRACE(int(on));
        values.background_filter = on;
        values.sharp_textures = on;
        for (SDL_Texture*& t : {std::ref(textures.wide), std::ref(textures.front)})
            if (t) SDL_DestroyTexture(t), t = nullptr;
        ASSERT_TRUE(make_start_textures(renderer, textures, scale, values.view(), 4.0f / 3, raster, {}, error));
        ASSERT_NE(textures.wide, nullptr);
        ASSERT_NE(textures.front, nullptr);
        ASSERT_NE(textures.picture, nullptr);
        float w = 0, h = 0;
        SDL_GetTextureSize(textures.wide, &w, &h);
        EXPECT_EQ(w, 1008);
        EXPECT_EQ(h, 512);
        SDL_GetTextureSize(textures.front, &w, &h);
        EXPECT_EQ(w, 496);
        EXPECT_EQ(h, 384);
        SDL_ScaleMode mode{};
        SDL_GetTextureScaleMode(textures.wide, &mode);
        EXPECT_EQ(mode, on ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
        SDL_GetTextureScaleMode(textures.front, &mode);
        EXPECT_EQ(mode, SDL_SCALEMODE_NEAREST);
        EXPECT_EQ(video::arcade_texture_detail.load(), !on) << "textures are filtered when sharp textures are off";
    }
}

// A picture of w x h in which every pixel differs from its neighbours.
std::vector<uint32_t> pattern(int w, int h, uint32_t seed) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = 0xFF000000u | ((uint32_t(x * 7 + seed) & 0xFF)) |
                                        ((uint32_t(y * 5) & 0xFF) << 8) | ((seed & 0xFF) << 16);
    return pixels;
}

TEST_F(Renderer, a_device_reset_drops_every_texture_in_order_and_the_next_picture_is_complete) {
    tr::line error;
    ASSERT_TRUE(make_start_textures(renderer, textures, scale, values.view(), 4.0f / 3, raster, {}, error));
    RendererState state;
    state.gpu_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 8, 8);
    state.gpu_texture_w = state.gpu_texture_h = 8;
    state.gpu_texture_factor = 2;
    textures.redraw = false;
    std::vector<std::string> order;
    auto note = [&order](const char* name) { return [&order, name] { order.push_back(name); }; };
    RenderResetHooks hooks{note("crt"), note("flags"), note("rom side"), note("sky"), note("filter"), note("menus")};

    struct Case {
        bool device;
        const char* line;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {true,
         "the renderer's device reset: its textures made again\n",
         {"crt", "flags", "rom side", "sky", "filter", "menus"}},
        {false, "the renderer's targets reset: its textures made again\n", {"rom side", "sky", "filter", "menus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        order.clear();
        testing::internal::CaptureStderr();
        on_render_reset(c.device, renderer, textures, state, values.view(), hooks);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(textures.picture, nullptr);
        EXPECT_EQ(textures.picture_w, 0);
        EXPECT_EQ(state.gpu_texture, nullptr);
        EXPECT_EQ(state.gpu_texture_w + state.gpu_texture_h + state.gpu_texture_factor, 0);
        EXPECT_NE(textures.wide, nullptr);
        EXPECT_NE(textures.front, nullptr);
        EXPECT_TRUE(textures.redraw);
        textures.redraw = false;
    }

    // The next drawing: the picture texture made again, every texture filled, drawn whole.
    ASSERT_TRUE(make_picture_targets(renderer, textures, scale, values.view(), 4.0f / 3, raster));
    ASSERT_NE(textures.picture, nullptr);
    std::vector<uint32_t> wide = pattern(1008, 512, 1), front = pattern(496, 384, 2),
                          picture = pattern(textures.picture_w, textures.picture_h, 3);
    upload_picture(textures.wide, wide.data(), 1008, 512);
    upload_picture(textures.front, front.data(), 496, 384);
    upload_picture(textures.picture, picture.data(), textures.picture_w, textures.picture_h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_FRect left{0, 0, 320, 160}, right{320, 0, 248, 192},
        bottom{0, 200, float(textures.picture_w) / 2, float(textures.picture_h) / 2};
    SDL_FRect wide_part{0, 0, 320, 160}, front_part{0, 0, 248, 192},
        picture_part{0, 0, float(textures.picture_w) / 2, float(textures.picture_h) / 2};
    for (SDL_Texture* t : {textures.wide, textures.front, textures.picture})
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_RenderTexture(renderer, textures.wide, &wide_part, &left);
    SDL_RenderTexture(renderer, textures.front, &front_part, &right);
    SDL_RenderTexture(renderer, textures.picture, &picture_part, &bottom);
    SDL_RenderPresent(renderer);
    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    SDL_Surface* abgr = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(shot);
    ASSERT_NE(abgr, nullptr);
    auto at = [abgr](int x, int y) {
        return static_cast<const uint32_t*>(abgr->pixels)[size_t(y) * (abgr->pitch / 4) + x];
    };
    int misses = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 320; ++x) misses += at(x, y) != wide[size_t(y) * 1008 + x];
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 248; ++x) misses += at(320 + x, y) != front[size_t(y) * 496 + x];
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) misses += at(x, 200 + y) != picture[size_t(y) * textures.picture_w + x];
    EXPECT_EQ(misses, 0);
    std::filesystem::create_directories(QZ3_DISPLAY_OUT_DIR);
    std::vector<uint32_t> out(size_t(abgr->w) * abgr->h);
    for (int y = 0; y < abgr->h; ++y)
        for (int x = 0; x < abgr->w; ++x) out[size_t(y) * abgr->w + x] = at(x, y);
    EXPECT_TRUE(write_png(std::string(QZ3_DISPLAY_OUT_DIR) + "/after_reset.png", out.data(), abgr->w, abgr->h));
    SDL_DestroySurface(abgr);
}

// A layer's upload sends the rows from its first change to its last, and none when nothing
// changed; the texture then holds the newest picture in every row. After a reset the textures
// are new and their first upload is whole.
TEST_F(Renderer, an_upload_sends_only_the_changed_rows) {
    SDL_Texture* texture = make_picture_texture(renderer, 1008, 512);
    ASSERT_NE(texture, nullptr) << SDL_GetError();
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    std::vector<uint32_t> held, picture = pattern(1008, 512, 1);
    struct Step {
        const char* name;
        std::vector<int> changed_rows;
        int sent;
    };
    const Step steps[] = {
        {"the first upload is whole", {}, 512},
        {"an unchanged picture sends nothing", {}, 0},
        {"rows 100 and 110: the eleven between", {100, 110}, 11},
        {"the first row", {0}, 1},
        {"the last row", {511}, 1},
        {"the first and the last: all", {0, 511}, 512},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (int y : step.changed_rows)
            for (int x = 0; x < 1008; x += 97) picture[size_t(y) * 1008 + x] ^= 0x00FFFFFF;
        EXPECT_EQ(upload_changed_rows(texture, picture.data(), 1008, 512, held), step.sent);
        EXPECT_EQ(held, picture);
    }
    // What the texture shows: the newest picture, row for row (the window is 640 x 480).
    SDL_FRect part{0, 0, 640, 480};
    SDL_RenderTexture(renderer, texture, &part, &part);
    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    SDL_Surface* abgr = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(shot);
    ASSERT_NE(abgr, nullptr);
    int misses = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            misses += static_cast<const uint32_t*>(abgr->pixels)[size_t(y) * (abgr->pitch / 4) + x] !=
                      picture[size_t(y) * 1008 + x];
    EXPECT_EQ(misses, 0);
    SDL_DestroySurface(abgr);
    SDL_DestroyTexture(texture);

    textures.wide_held = textures.front_held = {1, 2, 3};
    RendererState state;
    on_render_reset(false, renderer, textures, state, values.view(), {});
    EXPECT_TRUE(textures.wide_held.empty());
    EXPECT_TRUE(textures.front_held.empty());
}

TEST(RenderScaleRows, each_change_marks_the_settings_and_lifts_the_cuts) {
    DisplaySettingValues values;
    RenderScale scale;
    Governor governor;
    governor.settings = values.view();
    governor.render_scale = &scale;
    auto cut = [&] {
        scale.antialias_cut = 1;
        values.changed = 0;
    };
    struct Case {
        const char* name;
        int scale_before;
        std::function<void()> change;
        int scale_after, antialiasing_after;
        uint8_t smooth_after;
        const char* log;
    };
    SDL_KeyboardEvent f5{};
    f5.type = SDL_EVENT_KEY_DOWN;
    f5.down = true;
    f5.key = SDLK_F5;
    const Case cases[] = {
        {"F5 at 6x", 6, [&] { EXPECT_TRUE(render_scale_key(f5, values.view(), scale, governor)); }, 1, 1, 1,
         "governor: a setting changed: its cuts lifted\nrender scale 1x\n"},
        {"F5 at 2x", 2, [&] { render_scale_key(f5, values.view(), scale, governor); }, 3, 1, 1,
         "governor: a setting changed: its cuts lifted\nrender scale 3x\n"},
        {"set 9", 2, [&] { set_render_scale(9, values.view(), scale, governor); }, 6, 1, 1,
         "governor: a setting changed: its cuts lifted\nrender scale 6x\n"},
        {"row up at 6x", 6, [&] { step_render_scale(+1, values.view(), scale, governor); }, 6, 1, 1,
         "governor: a setting changed: its cuts lifted\nrender scale 6x\n"},
        {"row down at 1x", 1, [&] { step_render_scale(-1, values.view(), scale, governor); }, 1, 1, 1,
         "governor: a setting changed: its cuts lifted\nrender scale 1x\n"},
        {"antialiasing down at 1", 2, [&] { step_antialiasing(-1, values.view(), governor); }, 2, 1, 1,
         "governor: a setting changed: its cuts lifted\n"},
        {"smooth motion", 2, [&] { toggle_smooth_motion(values.view(), governor); }, 2, 1, 0,
         "governor: a setting changed: its cuts lifted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        values.scale = c.scale_before;
        scale.in_force = c.scale_before;
        values.antialiasing = 1;
        values.smooth_motion = 1;
        cut();
        testing::internal::CaptureStderr();
        c.change();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(values.scale, c.scale_after);
        EXPECT_EQ(scale.in_force, c.scale_after);
        EXPECT_EQ(values.antialiasing, c.antialiasing_after);
        EXPECT_EQ(values.smooth_motion, c.smooth_after);
        EXPECT_EQ(scale.antialias_cut, 0);
        EXPECT_EQ(values.changed, 1);
    }
    values.antialiasing = 2;
    step_antialiasing(+5, values.view(), governor);
    EXPECT_EQ(values.antialiasing, 3);
    f5.repeat = true;
    EXPECT_FALSE(render_scale_key(f5, values.view(), scale, governor)) << "no repeats";
}

}  // namespace
