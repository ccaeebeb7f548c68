// The window on a real X server: created with the saved geometry, sized to its pixels, full
// screen and back, its geometry kept, a resize by the test switch taken as the user's, and the
// picture's rectangles drawn into it.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/window.h"
#include "platform/png_writer.h"

namespace {

struct RealWindow : testing::Test {
    DisplaySettingValues values;
    WindowState state;
    int cuts_lifted = 0;
    WindowContext context{state, values.view(), sdl_window_system(), [this] { ++cuts_lifted; }, {}};

    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
    void TearDown() override {
        if (state.renderer) SDL_DestroyRenderer(state.renderer);
        if (state.window) SDL_DestroyWindow(state.window);
        SDL_Quit();
    }
    void create() {
        tr::line error;
        ASSERT_TRUE(create_window(context, "window test", {}, error)) << error.english();
        ASSERT_NE(state.window, nullptr);
    }
    std::vector<SDL_Event> pump() {
        std::vector<SDL_Event> events;
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) events.push_back(e);
        return events;
    }
    void pixels(int& w, int& h) { SDL_GetWindowSizeInPixels(state.window, &w, &h); }
};

TEST_F(RealWindow, opens_hidden_at_the_saved_geometry_and_takes_its_scale) {
    values.window_x = 120, values.window_y = 80, values.window_w = 800, values.window_h = 600;
    testing::internal::CaptureStderr();
    create();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the window as last left: 800 x 600 at 120, 80\n");
    EXPECT_TRUE(SDL_GetWindowFlags(state.window) & SDL_WINDOW_HIDDEN);
    EXPECT_STREQ(SDL_GetWindowTitle(state.window), "window test");
    int w = 0, h = 0;
    SDL_GetWindowSize(state.window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    show_window(context);
    SDL_SyncWindow(state.window);

    values.window_scale = 2;
    values.picture_shape = state.shape = 3;
    start_window(context);
    EXPECT_TRUE(state.fit);
    pixels(w, h);
    EXPECT_EQ(w, 1364);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(state.last_pixels[0], 1364);
    EXPECT_EQ(cuts_lifted, 1);
    // A window sized exactly to its shape follows its own ratio.
    EXPECT_FLOAT_EQ(picture_aspect(state), 1364.0f / 768.0f);

    pump();
    values.changed = 0;
    remember_window_geometry(context);
    EXPECT_EQ(values.window_w, 1364);
    EXPECT_EQ(values.window_h, 768);
    EXPECT_EQ(values.changed, 1);
    values.changed = 0;
    remember_window_geometry(context);
    EXPECT_EQ(values.changed, 0) << "an unchanged geometry is no change";
}

TEST_F(RealWindow, full_screen_on_and_off_and_back) {
    create();
    show_window(context);
    values.window_scale = 2;
    values.picture_shape = state.shape = 1;
    apply_window_scale(context);
    int x0 = 0, y0 = 0;
    SDL_GetWindowPosition(state.window, &x0, &y0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        set_fullscreen(context, true);
        EXPECT_TRUE(is_fullscreen(state));
        int w = 0, h = 0, x = -1, y = -1;
        SDL_GetWindowSize(state.window, &w, &h);
        SDL_GetWindowPosition(state.window, &x, &y);
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1081);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_TRUE(SDL_GetWindowFlags(state.window) & SDL_WINDOW_BORDERLESS);
        values.changed = 0;
        remember_window_geometry(context);
        EXPECT_EQ(values.changed, 0) << "full screen is not the windowed geometry";

        set_fullscreen(context, false);
        EXPECT_FALSE(is_fullscreen(state));
        pixels(w, h);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 768);
        EXPECT_TRUE(state.fit);
        SDL_GetWindowPosition(state.window, &x, &y);
        EXPECT_EQ(x, x0);
        EXPECT_EQ(y, y0);
        EXPECT_FALSE(SDL_GetWindowFlags(state.window) & SDL_WINDOW_BORDERLESS);
    }
    EXPECT_EQ(values.fullscreen, 0);
}

TEST_F(RealWindow, a_test_resize_is_taken_as_the_users_and_the_picture_fills_its_rectangles) {
    setenv("QZ3_TEST_RESIZE", "900x700@40", 1);
    setenv("QZ3_TEST_WINDOW_LOG", "1", 1);
    create();
    show_window(context);
    state.renderer = SDL_CreateRenderer(state.window, "software");
    ASSERT_NE(state.renderer, nullptr) << SDL_GetError();
    values.window_scale = 2;
    values.picture_shape = state.shape = 3;
    apply_window_scale(context);
    pump();

    testing::internal::CaptureStderr();
    for (uint64_t pass = 39; pass <= 40; ++pass) {
        window_pass_start(context);
        window_test_pass(context, pass);
        SDL_SyncWindow(state.window);
        for (const SDL_Event& e : pump()) window_event(context, e);
    }
    window_pass_start(context);
    window_test_pass(context, 60);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("window size: resized to 900 x 700 pixels: Free\n"), std::string::npos) << log;
    // The pass that resized it logs before its events arrive.
    EXPECT_NE(log.find("(test) pass 40: the window 900 x 700 pixels, window_scale 2, the picture"), std::string::npos)
        << log;
    EXPECT_NE(log.find("(test) pass 60: the window 900 x 700 pixels, window_scale 0, the picture 900.0 x 506.2, its "
                       "4:3 675.0 x 506.2 at 112.5\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(values.window_scale, 0);
    EXPECT_EQ(values.window_w, 900) << "the geometry kept after the resize";

    // The picture and its 4:3 part drawn where picture_rects puts them.
    SDL_FRect picture{}, part{};
    picture_rects(state, picture, part);
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    SDL_SetRenderDrawColor(state.renderer, 20, 40, 140, 255);
    SDL_RenderFillRect(state.renderer, &picture);
    SDL_SetRenderDrawColor(state.renderer, 160, 160, 160, 255);
    SDL_RenderFillRect(state.renderer, &part);
    SDL_Surface* shot = SDL_RenderReadPixels(state.renderer, nullptr);
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    SDL_Surface* abgr = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(shot);
    ASSERT_NE(abgr, nullptr);
    ASSERT_EQ(abgr->w, 900);
    ASSERT_EQ(abgr->h, 700);
    auto at = [abgr](int x, int y) {
        return static_cast<const uint32_t*>(abgr->pixels)[size_t(y) * (abgr->pitch / 4) + x] | 0xFF000000u;
    };
    EXPECT_EQ(at(450, 50), 0xFF000000u) << "the bar above";
    EXPECT_EQ(at(50, 350), 0xFF8C2814u) << "the picture beside its 4:3 part";
    EXPECT_EQ(at(450, 350), 0xFFA0A0A0u);
    EXPECT_EQ(at(450, 650), 0xFF000000u) << "the bar below";
    std::filesystem::create_directories(QZ3_DISPLAY_OUT_DIR);
    std::vector<uint32_t> out(size_t(abgr->w) * abgr->h);
    for (int y = 0; y < abgr->h; ++y)
        for (int x = 0; x < abgr->w; ++x) out[size_t(y) * abgr->w + x] = at(x, y);
    EXPECT_TRUE(write_png(std::string(QZ3_DISPLAY_OUT_DIR) + "/resized_window.png", out.data(), abgr->w, abgr->h));
    SDL_DestroySurface(abgr);
}

}  // namespace
