// The window's sizing, full screen, keys and events against displays of the test's own (no
// window: what the code asks of the display and the window's size is answered by a fake).
#include "display/window.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Size = std::pair<int, int>;

struct FakeDisplay {
    SDL_Rect usable{0, 0, 1920, 1040};
    bool usable_known = true;
    SDL_Rect bounds{0, 0, 1920, 1080};
    bool bounds_known = true;
    float density = 1;
    int top = 30, left = 1, bottom = 1, right = 1;
    // The pixels that a size in points gives; by the density, rounded, unless a test says otherwise.
    std::function<Size(int, int)> pixels_for;
    std::vector<Size> sizes_set;
    Size points{1366, 768};

    WindowSystem system() {
        WindowSystem s;
        s.usable_bounds = [this](SDL_Window*, SDL_Rect& out) {
            out = usable;
            return usable_known;
        };
        s.display_bounds = [this](SDL_Window*, SDL_Rect& out) {
            out = bounds;
            return bounds_known;
        };
        s.density = [this](SDL_Window*) { return density; };
        s.borders = [this](SDL_Window*, int& t, int& l, int& b, int& r) {
            t = top, l = left, b = bottom, r = right;
            return true;
        };
        s.set_size = [this](SDL_Window*, int w, int h) {
            sizes_set.push_back({w, h});
            points = {w, h};
        };
        s.pixel_size = [this](SDL_Window*, int& w, int& h) {
            Size p = pixels_for
                         ? pixels_for(points.first, points.second)
                         : Size{int(std::lround(points.first * density)), int(std::lround(points.second * density))};
            w = p.first, h = p.second;
        };
        s.point_size = [this](SDL_Window*, int& w, int& h) { w = points.first, h = points.second; };
        return s;
    }
};

struct Window : testing::Test {
    DisplaySettingValues values;
    WindowState state;
    FakeDisplay display;
    int cuts_lifted = 0, refreshes = 0;
    WindowContext context{state, values.view(), {}, [this] { ++cuts_lifted; }, [this] { ++refreshes; }};

    void SetUp() override { context.system = display.system(); }

    std::string run(const std::function<void()>& step) {
        testing::internal::CaptureStderr();
        step();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Window, the_scale_that_fits_the_display) {
    struct Case {
        const char* name;
        SDL_Rect usable;
        bool known;
        int shape, scale_before, scale_after;
        std::vector<Size> sizes;
        const char* log;
    };
    const Case cases[] = {
        {"3x where only 2x fits",
         {0, 0, 1920, 1040},
         true,
         1,
         3,
         2,
         {{1024, 768}},
         "window size 3x: larger than the screen, the largest that fits\n"
         "window size 2x: 1024 x 768 pixels (1024 x 768 points, density 1.00)\n"},
        {"2x on a display too small for 1x",
         {0, 0, 600, 400},
         true,
         1,
         2,
         0,
         {},
         "window size 2x: larger than the screen, Free\n"},
        {"20x on a huge display",
         {0, 0, 12000, 8000},
         true,
         1,
         20,
         16,
         {{8192, 6144}},
         "window size 20x: larger than the screen, the largest that fits\n"
         "window size 16x: 8192 x 6144 pixels (8192 x 6144 points, density 1.00)\n"},
        {"16:9 at 2x",
         {0, 0, 1920, 1040},
         true,
         3,
         2,
         2,
         {{1364, 768}},
         "window size 2x: 1364 x 768 pixels (1364 x 768 points, density 1.00)\n"},
        {"21:9 at 1x",
         {0, 0, 1920, 1040},
         true,
         4,
         1,
         1,
         {{910, 384}},
         "window size 1x: 910 x 384 pixels (910 x 384 points, density 1.00)\n"},
        {"a display without bounds takes 1x only",
         {},
         false,
         1,
         2,
         1,
         {{512, 384}},
         "window size 2x: larger than the screen, the largest that fits\n"
         "window size 1x: 512 x 384 pixels (512 x 384 points, density 1.00)\n"},
        {"Free stays free", {0, 0, 1920, 1040}, true, 1, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.usable = c.usable;
        display.usable_known = c.known;
        display.sizes_set.clear();
        state.shape = c.shape;
        values.window_scale = c.scale_before;
        values.changed = 0;
        state.fit = true;
        EXPECT_EQ(run([&] { apply_window_scale(context); }), c.log);
        EXPECT_EQ(values.window_scale, c.scale_after);
        EXPECT_EQ(values.changed, c.scale_after != c.scale_before);
        EXPECT_EQ(display.sizes_set, c.sizes);
        EXPECT_EQ(state.fit, !c.sizes.empty());
    }
}

TEST_F(Window, the_window_fits_with_its_borders_at_its_density) {
    struct Case {
        SDL_Rect usable;
        float density;
        int scale;
        bool fits;
    };
    // 2x at 4:3 is 1024 x 768 pixels, plus 2 and 31 points of border.
    for (Case c : {Case{{0, 0, 1026, 799}, 1, 2, true}, Case{{0, 0, 1025, 799}, 1, 2, false},
                   Case{{0, 0, 1026, 798}, 1, 2, false}, Case{{0, 0, 822, 646}, 1.25f, 2, true},
                   Case{{0, 0, 821, 646}, 1.25f, 2, false}, Case{{0, 0, 100, 100}, 0.1f, 1, false},
                   Case{{0, 0, 0, 0}, 1, 1, true}, Case{{0, 0, 0, 0}, 1, 2, false}}) {
        display.usable = c.usable;
        display.density = c.density;
        EXPECT_EQ(window_fits(context, c.scale), c.fits)
            << c.usable.w << " x " << c.usable.h << " at density " << c.density << ", " << c.scale << "x";
    }
}

TEST_F(Window, a_fractional_density_is_corrected_by_one_point_once) {
    values.window_scale = 2;
    display.density = 1.25f;
    struct Case {
        const char* name;
        std::function<Size(int, int)> pixels;
        std::vector<Size> sizes;
        bool fit;
        const char* log;
    };
    const Case cases[] = {
        {"the height short by a pixel",
         [](int w, int h) {
             return Size{int(std::lround(w * 1.25)), int(h * 1.25)};
         },
         {{819, 614}, {819, 615}},
         true,
         "window size 2x: 1024 x 768 pixels (819 x 615 points, density 1.25)\n"},
        {"both sides off",
         [](int w, int h) {
             return Size{w * 5 / 4 - 1, h * 5 / 4 - 1};
         },
         {{819, 614}, {820, 615}},
         false,
         "window size 2x: 1024 x 767 pixels (820 x 615 points, density 1.25): not the size asked, the picture as "
         "in a free window\n"},
        {"right at once",
         {},
         {{819, 614}},
         true,
         "window size 2x: 1024 x 768 pixels (819 x 614 points, density 1.25)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.pixels_for = c.pixels;
        display.sizes_set.clear();
        cuts_lifted = 0;
        EXPECT_EQ(run([&] { set_window_size(context); }), c.log);
        EXPECT_EQ(display.sizes_set, c.sizes);
        EXPECT_EQ(state.fit, c.fit);
        EXPECT_EQ(state.asked_points[0], c.sizes.back().first);
        EXPECT_EQ(state.asked_points[1], c.sizes.back().second);
        EXPECT_EQ(cuts_lifted, 1);
    }
}

TEST_F(Window, the_rows_cycle_the_scale_and_the_shape) {
    // On 1920 x 1040 at 4:3: 1x and 2x fit, so the row cycles Free, 1, 2.
    struct Case {
        int before, delta, after;
    };
    for (Case c : {Case{0, +1, 1}, Case{1, +1, 2}, Case{2, +1, 0}, Case{0, -1, 2}, Case{2, -5, 0}}) {
        values.window_scale = c.before;
        values.changed = 0;
        run([&] { step_window_scale(context, c.delta); });
        EXPECT_EQ(values.window_scale, c.after) << c.before << " by " << c.delta;
        EXPECT_EQ(values.changed, 1);
    }
    values.window_scale = 2;
    struct Shape {
        int before, delta, after, width;
    };
    for (Shape c : {Shape{1, +1, 2, 1228}, Shape{3, +1, 4, 1820}, Shape{4, +1, 0, 1024}, Shape{0, -1, 4, 1820}}) {
        values.picture_shape = c.before;
        state.shape = c.before;
        display.sizes_set.clear();
        cuts_lifted = 0;
        run([&] { step_picture_shape(context, c.delta); });
        EXPECT_EQ(values.picture_shape, c.after);
        EXPECT_EQ(state.shape, c.after);
        ASSERT_FALSE(display.sizes_set.empty());
        EXPECT_EQ(display.sizes_set.back().first, c.width) << "shape " << c.after;
        EXPECT_GE(cuts_lifted, 1);
    }
}

TEST_F(Window, borderless_full_screen_is_one_point_taller_than_the_display) {
    values.window_scale = 2;
    std::string log = run([&] { set_fullscreen(context, true); });
    EXPECT_EQ(log, "fullscreen: a borderless window, 1920 x 1081 (fullscreen_exclusive = 1 for the driver's own)\n");
    EXPECT_TRUE(state.borderless);
    EXPECT_TRUE(is_fullscreen(state));
    EXPECT_EQ(display.sizes_set, (std::vector<Size>{{1920, 1081}}));
    EXPECT_EQ(values.fullscreen, 1);
    EXPECT_EQ(values.changed, 1);
    EXPECT_EQ(cuts_lifted, 1);
    run([&] { apply_window_scale(context); });
    EXPECT_EQ(display.sizes_set.size(), 1u) << "no window scale in full screen";

    // Back: the kept size (none without a window), then the window scale.
    display.sizes_set.clear();
    run([&] { set_fullscreen(context, false); });
    EXPECT_FALSE(state.borderless);
    EXPECT_EQ(values.fullscreen, 0);
    EXPECT_EQ(display.sizes_set, (std::vector<Size>{{1024, 768}}));

    // The driver's own full screen, and a display without bounds: no borderless window.
    for (bool exclusive : {true, false}) {
        values.fullscreen_exclusive = exclusive;
        display.bounds_known = exclusive;
        display.sizes_set.clear();
        EXPECT_EQ(run([&] { set_fullscreen(context, true); }), "");
        EXPECT_FALSE(state.borderless);
        EXPECT_TRUE(display.sizes_set.empty());
        EXPECT_EQ(values.fullscreen, 1);
    }
}

TEST_F(Window, the_full_screen_keys_give_way_to_a_player_bound_f) {
    PlayerControls players[2];
    auto key = [](SDL_Keycode code, SDL_Scancode scancode, SDL_Keymod mod) {
        SDL_KeyboardEvent k{};
        k.type = SDL_EVENT_KEY_DOWN;
        k.down = true;
        k.key = code;
        k.scancode = scancode;
        k.mod = mod;
        return k;
    };
    SDL_KeyboardEvent f = key(SDLK_F, SDL_SCANCODE_F, SDL_KMOD_NONE);
    SDL_KeyboardEvent alt_enter = key(SDLK_RETURN, SDL_SCANCODE_RETURN, SDL_KMOD_LALT);
    SDL_KeyboardEvent f11 = key(SDLK_F11, SDL_SCANCODE_F11, SDL_KMOD_NONE);
    SDL_KeyboardEvent ctrl_f = key(SDLK_F, SDL_SCANCODE_F, SDL_KMOD_LCTRL);
    SDL_KeyboardEvent enter = key(SDLK_RETURN, SDL_SCANCODE_RETURN, SDL_KMOD_NONE);
    struct Case {
        const char* name;
        SDL_KeyboardEvent key;
        bool f_bound;
        bool taken;
    };
    const Case cases[] = {
        {"F", f, false, true},    {"F bound to player 2", f, true, false}, {"Alt+Enter", alt_enter, true, true},
        {"F11", f11, true, true}, {"Ctrl+F", ctrl_f, false, false},        {"Enter alone", enter, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players[1].key2[3] = c.f_bound ? SDL_SCANCODE_F : 0;
        state.borderless = false;
        values.fullscreen = 0;
        EXPECT_EQ(window_key(context, c.key, players), c.taken);
        EXPECT_EQ(state.borderless, c.taken);
        // The same key again leaves full screen.
        if (c.taken) {
            run([&] { window_key(context, c.key, players); });
            EXPECT_FALSE(state.borderless);
        }
    }
    SDL_KeyboardEvent repeat = f11;
    repeat.repeat = true;
    EXPECT_FALSE(window_key(context, repeat, players));
    values.picture_shape = state.shape = 4;
    EXPECT_TRUE(window_key(context, key(SDLK_F6, SDL_SCANCODE_F6, SDL_KMOD_NONE), players));
    EXPECT_EQ(values.picture_shape, 0);
}

TEST_F(Window, a_user_resize_gives_free_and_a_density_change_the_scale_again) {
    values.window_scale = 2;
    run([&] { apply_window_scale(context); });
    ASSERT_TRUE(state.fit);
    auto pixels_changed = [](int w, int h) {
        SDL_Event e{};
        e.type = SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
        e.window.data1 = w;
        e.window.data2 = h;
        return e;
    };
    // Our own size again: nothing.
    EXPECT_EQ(run([&] { window_event(context, pixels_changed(1024, 768)); }), "");
    EXPECT_EQ(values.window_scale, 2);
    // The same points at another density: applied again at the next pass.
    display.density = 1.5f;
    EXPECT_EQ(run([&] { window_event(context, pixels_changed(1536, 1152)); }), "");
    EXPECT_TRUE(state.scale_pending);
    display.sizes_set.clear();
    display.usable = {0, 0, 2560, 1400};
    run([&] { window_pass_start(context); });
    EXPECT_FALSE(state.scale_pending);
    // 683 points give 1025 pixels at 1.5: one point less once, 1023, and the window is as near as it gets.
    EXPECT_EQ(display.sizes_set, (std::vector<Size>{{683, 512}, {682, 512}}));
    EXPECT_EQ(values.window_scale, 2);
    // The user drags the border.
    display.points = {900, 700};
    cuts_lifted = refreshes = 0;
    values.changed = 0;
    EXPECT_EQ(run([&] { window_event(context, pixels_changed(1350, 1050)); }),
              "window size: resized to 1350 x 1050 pixels: Free\n");
    EXPECT_EQ(values.window_scale, 0);
    EXPECT_FALSE(state.fit);
    EXPECT_EQ(values.changed, 1);
    EXPECT_EQ(cuts_lifted, 1);
    EXPECT_EQ(refreshes, 1);
    // Free windows are the user's.
    EXPECT_EQ(run([&] { window_event(context, pixels_changed(1000, 800)); }), "");
}

TEST_F(Window, full_screen_events_from_the_system_keep_the_setting) {
    values.window_scale = 2;
    SDL_Event enter{}, leave{};
    enter.type = SDL_EVENT_WINDOW_ENTER_FULLSCREEN;
    leave.type = SDL_EVENT_WINDOW_LEAVE_FULLSCREEN;
    state.fit = true;
    window_event(context, enter);
    EXPECT_FALSE(state.fit);
    EXPECT_EQ(values.fullscreen, 1);
    EXPECT_EQ(values.changed, 1);
    window_event(context, leave);
    EXPECT_EQ(values.fullscreen, 0);
    EXPECT_TRUE(state.scale_pending);
    EXPECT_EQ(refreshes, 2);
    // Our own borderless window is not the system's full screen.
    state.borderless = true;
    values.fullscreen = 1;
    window_event(context, leave);
    EXPECT_EQ(values.fullscreen, 1);
}

TEST_F(Window, a_window_that_cannot_open_fails_the_start_with_sdls_reason) {
    // SDL's video is not started here.
    tr::line error;
    EXPECT_FALSE(create_window(context, "no video", {}, error));
    EXPECT_EQ(state.window, nullptr);
    EXPECT_EQ(error.id, tr::FAIL_WINDOW.id);
    EXPECT_EQ(error.english().rfind("Couldn't open the window: ", 0), 0u) << error.english();
    EXPECT_GT(error.english().size(), std::string("Couldn't open the window: ").size());
}

TEST(WindowPlacement, the_saved_geometry_is_restored_on_the_display_it_is_on) {
    const SDL_Rect primary_usable{0, 0, 1920, 1040};
    const std::vector<DisplayArea> two = {{1, {0, 0, 1920, 1040}, true}, {2, {1920, 0, 1280, 984}, true}};
    struct Case {
        const char* name;
        SDL_Rect saved;
        uint8_t maximised;
        std::vector<DisplayArea> displays;
        WindowPlacement expected;
        const char* log;
    };
    const Case cases[] = {
        {"whole on the second display",
         {2000, 100, 1024, 768},
         0,
         two,
         {1024, 768, true, 2000, 100, false, false},
         "the window as last left: 1024 x 768 at 2000, 100\n"},
        {"half off every display",
         {2800, 500, 1100, 900},
         1,
         two,
         {1100, 900, true, 2010, 42, true, false},
         "the window as last left: 1100 x 900 at 2010, 42 (centred: not all on a screen now), maximised\n"},
        {"on no display: the primary",
         {-5000, -5000, 800, 600},
         0,
         {{2, {1920, 0, 1280, 984}, true}, {1, {0, 0, 1920, 1040}, true}},
         {800, 600, true, 560, 220, true, false},
         "the window as last left: 800 x 600 at 560, 220 (centred: not all on a screen now)\n"},
        {"larger than the display",
         {0, 0, 3000, 2000},
         0,
         two,
         {1920, 1040, true, 0, 0, true, false},
         "the window as last left: 1920 x 1040 at 0, 0 (centred: not all on a screen now)\n"},
        {"displays without bounds",
         {0, 0, 800, 600},
         0,
         {{1, {}, false}, {2, {0, 0, 0, 0}, true}},
         {1366, 768, false, 0, 0, false, false},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplaySettingValues values;
        values.window_x = c.saved.x, values.window_y = c.saved.y, values.window_w = c.saved.w,
        values.window_h = c.saved.h, values.window_maximised = c.maximised;
        testing::internal::CaptureStderr();
        WindowPlacement place = place_window(values.view(), &primary_usable, c.displays, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(place.w, c.expected.w);
        EXPECT_EQ(place.h, c.expected.h);
        EXPECT_EQ(place.positioned, c.expected.positioned);
        EXPECT_EQ(place.x, c.expected.x);
        EXPECT_EQ(place.y, c.expected.y);
        EXPECT_EQ(place.centred, c.expected.centred);
    }
}

TEST(WindowPlacement, a_new_window_is_sized_to_the_primary_display_or_the_environment) {
    DisplaySettingValues values;
    const SDL_Rect small{0, 0, 1280, 720};
    WindowPlacement place = place_window(values.view(), &small, {}, 1);
    EXPECT_EQ(place.w, 1152);  // 0.9 x 1280 / 1366 of each side, truncated
    EXPECT_EQ(place.h, 647);
    EXPECT_FALSE(place.positioned);
    const SDL_Rect large{0, 0, 3840, 2100};
    place = place_window(values.view(), &large, {}, 1);
    EXPECT_EQ(place.w, 1366);
    EXPECT_EQ(place.h, 768);
    place = place_window(values.view(), nullptr, {}, 1);
    EXPECT_EQ(place.w, 1366);
    values.window_w = 800, values.window_h = 600;
    place = place_window(values.view(), &small, {{1, small, true}}, 1, AskedWindowSize{true, 640, 480});
    EXPECT_TRUE(place.from_environment);
    EXPECT_FALSE(place.positioned) << "QZ3_WINDOW: the saved geometry is not restored";
    EXPECT_EQ(place.w, 640);
    EXPECT_EQ(place.h, 480);
}

// A size from QZ3_WINDOW is taken as asked while the screen holds it; a larger one (which the
// system cannot give, or gives with all the memory it has) is cut to the screen's usable area,
// and said so.
TEST(WindowPlacement, an_asked_size_is_cut_to_what_the_screen_holds) {
    const SDL_Rect screen{0, 0, 1920, 1050};
    struct Case {
        AskedWindowSize asked;
        const SDL_Rect* usable;
        int w, h;
        std::string log;
    };
    const Case cases[] = {
        {{true, 800, 600}, &screen, 800, 600, ""},
        {{true, 1920, 1050}, &screen, 1920, 1050, ""},
        {{true, 99999999, 99999999},
         &screen,
         1920,
         1050,
         "QZ3_WINDOW 99999999 x 99999999: 1920 x 1050 (the screen's usable area is 1920 x 1050)\n"},
        {{true, 65536, 100},
         &screen,
         1920,
         100,
         "QZ3_WINDOW 65536 x 100: 1920 x 100 (the screen's usable area is 1920 x 1050)\n"},
        {{true, 0, -5}, &screen, 1, 1, "QZ3_WINDOW 0 x -5: 1 x 1 (the screen's usable area is 1920 x 1050)\n"},
        {{true, 16384, 16384}, nullptr, 8192, 8192, "QZ3_WINDOW 16384 x 16384: 8192 x 8192 (at most 8192 x 8192)\n"},
        {{true, 3000, 2000}, nullptr, 3000, 2000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.w) + " x " + std::to_string(c.asked.h));
        DisplaySettingValues values;
        testing::internal::CaptureStderr();
        const WindowPlacement place = place_window(values.view(), c.usable, {}, 1, c.asked);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_TRUE(place.from_environment);
        EXPECT_EQ(place.w, c.w);
        EXPECT_EQ(place.h, c.h);
    }
}

}  // namespace
