// The 2D step's decisions over small synthetic pictures: which rows of the front layer count,
// the letterbox run and its hold (offline and online), the side colours and bands, the wide
// buffer's edges and mirrors, and the select screen's fill through fake hooks.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <string>
#include <vector>

#include "display/picture_targets.h"
#include "display/side_fills.h"

namespace {

constexpr uint32_t black = 0xFF000000;
constexpr uint32_t red = 0xFF0000FF;
constexpr uint32_t green = 0xFF00FF00;
constexpr uint32_t blue = 0xFFFF0000;
constexpr uint32_t grey = 0xFF808080;

Picture layer(uint32_t fill = 0) { return Picture(size_t(layer_width) * layer_height, fill); }

uint32_t& at(Picture& p, int x, int y, int width = layer_width) { return p[size_t(y) * width + x]; }

void fill_rows(Picture& p, int first, int end, uint32_t colour) {
    for (int y = first; y < end; ++y)
        for (int x = 0; x < layer_width; ++x) at(p, x, y) = colour;
}

// A letterboxed front layer: rows 48 to 335 drawn, the bars above and below empty.
Picture letterbox() {
    Picture p = layer();
    fill_rows(p, 48, 336, grey);
    return p;
}

}  // namespace

TEST(side_fills, rows_of_the_front_layer_decide_the_letterbox) {
    struct Case {
        const char* what;
        Picture front;
        FrontRows rows;
        bool letterboxed;
    };
    Picture edges = letterbox();
    for (int y = 0; y < 48; ++y) at(edges, 0, y) = red;  // a HUD at the left edge: 48 edge rows
    Picture dense = layer();
    for (int y = 0; y < layer_height; ++y)
        for (int x = 0; x < 300; ++x) at(dense, x + 100, y) = grey;  // 300 of 496 drawn in every row
    Picture wrong_size(10, red);
    const Case cases[] = {
        {"every row drawn", layer(red), {0, 0, 0}, false},
        {"nothing drawn", layer(), {384, 0, 0}, true},
        {"bars above and below", letterbox(), {96, 0, 0}, true},
        {"bars with the edge drawn", edges, {96, 48, 48}, false},
        {"most pixels of partial rows drawn", dense, {384, 384 * 300, 0}, false},
        {"a picture of another size reads as nothing drawn", wrong_size, {384, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontRows rows = count_front_rows(c.front);
        EXPECT_EQ(rows.partial, c.rows.partial);
        EXPECT_EQ(rows.opaque, c.rows.opaque);
        EXPECT_EQ(rows.edge, c.rows.edge);
        SideFillState state;
        EXPECT_EQ(decide_sides(state, true, false, rows, 0), c.letterboxed);
    }
}

TEST(side_fills, hold_keeps_the_sides_for_20_pictures_and_resets_without_a_full_frame) {
    const FrontRows boxed = count_front_rows(letterbox());
    const FrontRows full_rows = count_front_rows(layer(red));
    SideFillState state;
    EXPECT_TRUE(decide_sides(state, true, false, boxed, 0));
    EXPECT_EQ(state.hold, 20);
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(decide_sides(state, true, false, full_rows, 0));
        EXPECT_EQ(state.run, 0);
        EXPECT_EQ(state.hold, 20 - n);
    }
    EXPECT_FALSE(decide_sides(state, true, false, full_rows, 0));

    for (auto [full, side_off] : {std::pair{false, false}, std::pair{true, true}}) {
        SideFillState s{5, 20};
        EXPECT_FALSE(decide_sides(s, full, side_off, boxed, 0));
        EXPECT_EQ(s.run, 0);
        EXPECT_EQ(s.hold, 0);
    }
}

TEST(side_fills, online_the_first_letterboxed_picture_has_no_sides_and_the_hold_starts_at_the_8th) {
    const FrontRows boxed = count_front_rows(letterbox());
    for (int online : {3, 4}) {
        SCOPED_TRACE(online);
        SideFillState state;
        struct Step {
            bool on;
            int hold;
        };
        const Step steps[] = {{false, 0}, {true, 0}, {true, 0},  {true, 0}, {true, 0},
                              {true, 0},  {true, 0}, {true, 20}, {true, 20}};
        for (size_t n = 0; n < std::size(steps); ++n) {
            SCOPED_TRACE(n + 1);
            EXPECT_EQ(decide_sides(state, true, false, boxed, online), steps[n].on);
            EXPECT_EQ(state.hold, steps[n].hold);
        }
        // A picture without the letterbox, then the letterbox again: the hold counts down.
        EXPECT_TRUE(decide_sides(state, true, false, count_front_rows(layer(red)), online));
        EXPECT_EQ(state.hold, 19);
        EXPECT_TRUE(decide_sides(state, true, false, boxed, online));
        EXPECT_EQ(state.run, 1);
        EXPECT_EQ(state.hold, 18);
    }
    // Hosting or joining (modes 1, 2) are not a match: the first picture already has its sides.
    SideFillState state;
    EXPECT_TRUE(decide_sides(state, true, false, boxed, 2));
    EXPECT_EQ(state.hold, 20);
}

TEST(side_fills, sides_off_take_the_edge_columns_colour_only_when_it_is_one) {
    uint32_t colours[2];
    std::vector<SideBand> bands[2];

    // Left edge: one colour in all 384 rows, from the front layer or, where it is empty, the
    // back layer. Right edge: one row differs.
    Picture front = layer(), back = layer();
    for (int y = 0; y < layer_height; ++y) {
        (y % 2 ? at(front, 0, y) : at(back, 0, y)) = blue;
        at(front, 495, y) = green;
    }
    at(front, 495, 200) = red;
    describe_sides(front, back, false, colours, bands);
    EXPECT_EQ(colours[0], blue);
    EXPECT_EQ(colours[1], black);
    EXPECT_EQ(bands[0], (std::vector<SideBand>{{0, 384, blue}}));
    EXPECT_EQ(bands[1], (std::vector<SideBand>{{0, 384, black}}));

    // Nothing drawn in either picture: black.
    describe_sides(layer(), layer(), false, colours, bands);
    EXPECT_EQ(colours[0], black);
    EXPECT_EQ(bands[0], (std::vector<SideBand>{{0, 384, black}}));
}

TEST(side_fills, sides_on_give_a_band_per_run_of_full_rows_of_one_edge_colour) {
    uint32_t colours[2] = {red, red};
    std::vector<SideBand> bands[2];
    Picture front = layer();
    fill_rows(front, 100, 284, grey);
    for (int y = 100; y < 284; ++y) at(front, 0, y) = blue, at(front, 495, y) = green;
    describe_sides(front, layer(), true, colours, bands);
    EXPECT_EQ(colours[0], black);
    EXPECT_EQ(colours[1], black);
    EXPECT_EQ(bands[0], (std::vector<SideBand>{{100, 284, blue}}));
    EXPECT_EQ(bands[1], (std::vector<SideBand>{{100, 284, green}}));

    // A colour change and a gap of a partial row split the run.
    at(front, 0, 150) = red;
    at(front, 200, 250) = 0;
    describe_sides(front, layer(), true, colours, bands);
    EXPECT_EQ(bands[0], (std::vector<SideBand>{{100, 150, blue}, {150, 151, red}, {151, 250, blue}, {251, 284, blue}}));
    EXPECT_EQ(bands[1], (std::vector<SideBand>{{100, 250, green}, {251, 284, green}}));
}

TEST(side_fills, fallback_colour_is_the_truncated_mean_of_the_drawn_pixels_of_row_64) {
    Picture wide(size_t(wide_width) * wide_height, 0);
    EXPECT_EQ(wide_row_colour(wide, 0xFF123456), 0xFF123456u) << "nothing drawn keeps the colour";
    at(wide, 10, 64, wide_width) = 0xFF000010;
    at(wide, 20, 64, wide_width) = 0xFF030013;
    at(wide, 30, 63, wide_width) = 0xFFFFFFFF;  // another row
    EXPECT_EQ(wide_row_colour(wide, 0), 0xFF010011u);
    EXPECT_EQ(wide_row_colour(Picture(5, red), 7), 7u);
}

TEST(side_fills, wide_buffer_repeats_the_edges_and_mirrors_the_top_and_bottom) {
    Picture back = layer();
    for (int y = 0; y < layer_height; ++y)
        for (int x = 0; x < layer_width; ++x) at(back, x, y) = 0xFF000000 | uint32_t(y) << 12 | uint32_t(x);
    Picture buffer;
    make_wide_buffer(buffer, back, nullptr);
    ASSERT_EQ(buffer.size(), size_t(wide_width) * wide_height);
    auto wide = [&](int x, int y) { return buffer[size_t(y) * wide_width + x]; };
    for (int y : {0, 63, 64, 200, 447, 448, 511}) {
        SCOPED_TRACE(y);
        const int r = y < 64 ? 127 - y - 64 : y >= 448 ? 895 - y - 64 : y - 64;
        EXPECT_EQ(wide(256, y), at(back, 0, r));
        EXPECT_EQ(wide(751, y), at(back, 495, r));
        EXPECT_EQ(wide(248, y), at(back, 0, r));
        EXPECT_EQ(wide(759, y), at(back, 495, r));
        EXPECT_EQ(wide(247, y), 0u);
        EXPECT_EQ(wide(760, y), 0u);
    }
    EXPECT_EQ(wide(300, 0), wide(300, 127));
    EXPECT_EQ(wide(300, 511), wide(300, 384));
}

TEST(side_fills, wide_buffer_with_the_select_fill_takes_its_columns_and_mends_the_seams) {
    Picture back = layer(grey);
    for (int y = 0; y < layer_height; ++y) at(back, 0, y) = at(back, 1, y) = 0;  // a gap at the left edge
    Picture select(size_t(wide_width) * 384, 0);
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 256; ++x) at(select, x, y, wide_width) = blue;
        for (int x = 750; x < wide_width; ++x) at(select, x, y, wide_width) = green;
        at(select, 260, y, wide_width) = red;  // drawn inside the board's columns
        at(select, 742, y, wide_width) = red;
    }
    Picture buffer;
    make_wide_buffer(buffer, back, &select);
    auto wide = [&](int x, int y) { return buffer[size_t(y) * wide_width + x]; };
    for (int y : {10, 64, 300, 447, 500}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(wide(0, y), blue);
        EXPECT_EQ(wide(255, y), blue);
        EXPECT_EQ(wide(256, y), blue) << "transparent seam takes column 255";
        EXPECT_EQ(wide(257, y), blue);
        EXPECT_EQ(wide(258, y), grey);
        EXPECT_EQ(wide(260, y), red);
        EXPECT_EQ(wide(742, y), red);
        EXPECT_EQ(wide(749, y), grey);
        EXPECT_EQ(wide(750, y), green);
        EXPECT_EQ(wide(1007, y), green);
    }
}

TEST(side_fills, select_edges_lay_over_the_outer_columns_and_keep_the_band) {
    Picture front = layer(grey);
    Picture select(size_t(wide_width) * 384, 0);
    for (int y = 0; y < 384; ++y)
        for (int c : {0, 7, 8, 485, 486, 495}) at(select, 256 + c, y, wide_width) = blue;
    at(select, 256 + 3, 10, wide_width) = 0;  // transparent: left as it was
    lay_select_edges(front, select, true);
    for (int y : {10, 265, 266, 369, 370}) {
        SCOPED_TRACE(y);
        const bool band = y >= 266 && y < 370;
        EXPECT_EQ(at(front, 0, y), blue);
        EXPECT_EQ(at(front, 7, y), blue);
        EXPECT_EQ(at(front, 8, y), grey);
        EXPECT_EQ(at(front, 485, y), grey);
        EXPECT_EQ(at(front, 486, y), band ? grey : blue);
        EXPECT_EQ(at(front, 495, y), band ? grey : blue);
    }
}

namespace {

// The 2D step with fake select hooks that record their calls.
struct Step2D {
    FramePictures shown;
    Picture select_wide;
    PictureTextures textures;  // none: uploads do nothing
    CompositionInputs out;
    std::atomic<bool> wanted{false};
    DrawPass pass;
    SideFills fills;
    WideSelectHooks hooks;
    std::vector<std::string> calls;
    int update_side = 0;
    int edge_first = -1, edge_end = -1;
    bool in_use = true;

    Step2D() {
        shown.front = layer();
        shown.back = layer(grey);  // bright enough for the select fill
        shown.wide = Picture(size_t(wide_width) * wide_height, 0);
        shown.full = true;
        shown.select_shown = true;
        shown.select_sub = 19;
        hooks.in_use = [this] { return in_use; };
        hooks.reset = [this] { calls.push_back("reset"); };
        hooks.update = [this](int, int32_t, const Picture&, const Picture&, Picture& wide, int side, const Picture&,
                              const Picture&, uint64_t) {
            calls.push_back("update");
            update_side = side;
            for (int y = 0; y < 384; ++y) wide[size_t(y) * wide_width] = red;
        };
        hooks.edge_rows = [this](Picture&, const Picture&, Picture&, int, int first, int end) {
            calls.push_back("edge_rows");
            edge_first = first, edge_end = end;
        };
    }
    void run(float aspect = 16.0f / 9.0f) {
        calls.clear();
        fills.step(shown, select_wide, pass, false, aspect, {textures, out, hooks, &wanted});
    }
};

}  // namespace

TEST(side_fills, select_fill_runs_the_hooks_on_a_bright_select_screen_beside_a_4_3_board) {
    Step2D s;
    s.shown.side_off = true;  // the select screen shows no letterbox sides
    s.run();
    EXPECT_TRUE(s.wanted.load());
    EXPECT_TRUE(s.out.select_fill);
    EXPECT_TRUE(s.out.side_fill);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"update", "edge_rows"}));
    EXPECT_EQ(s.update_side, 83 + 2) << "ceil((16/9 x 0.75 - 1) x 248) columns and 2";
    EXPECT_EQ(s.edge_first, 0);
    EXPECT_EQ(s.edge_end, 0);
    EXPECT_EQ(s.fills.wide_buffer()[size_t(64) * wide_width], red) << "the fill's column 0 in the wide buffer";
    EXPECT_EQ(s.fills.wide_buffer()[size_t(0) * wide_width], red) << "and mirrored above";

    s.shown.band = true;
    s.run();
    EXPECT_EQ(s.edge_first, 266);
    EXPECT_EQ(s.edge_end, 370);

    struct Case {
        const char* what;
        int option;
        float aspect;
        bool dark;
        bool select_screen;
        std::vector<std::string> calls;
        bool wanted;
    };
    const Case cases[] = {
        {"option 4 leaves the edge rows out", 4, 16.0f / 9.0f, false, true, {"update"}, true},
        {"too dark", 2, 16.0f / 9.0f, true, true, {}, true},
        {"option 0", 0, 16.0f / 9.0f, false, true, {}, false},
        {"a 4:3 picture: no fill, but the select picture stays wanted", 2, 4.0f / 3.0f, false, true, {}, true},
        {"not the select screen", 2, 16.0f / 9.0f, false, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Step2D t;
        t.shown.side_off = true;
        t.pass.wide_select = c.option;
        t.shown.select_shown = c.select_screen;
        if (c.dark) t.shown.back = layer(0xFF010101);  // 6 a pixel: below 18
        t.run(c.aspect);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.out.select_fill, !c.calls.empty());
        EXPECT_EQ(t.wanted.load(), c.wanted);
    }
}

TEST(side_fills, step_leaving_the_select_modes_resets_the_fill_and_sides_on_keep_the_front_layer) {
    Step2D s;
    s.shown.select_sub = 7;
    s.in_use = false;
    s.shown.front = letterbox();
    s.run();
    EXPECT_TRUE(s.calls.empty()) << "a state not in use is left alone";
    s.in_use = true;
    s.shown.wide[size_t(64) * wide_width + 5] = 0xFF204060;
    s.run();
    EXPECT_EQ(s.calls, (std::vector<std::string>{"reset"})) << "letterboxed: sides on, no select fill";
    EXPECT_TRUE(s.out.side_fill);
    EXPECT_FALSE(s.out.select_fill);
    EXPECT_EQ(s.out.fallback_colour, 0xFF204060u);
    EXPECT_EQ(s.out.bands[0], (std::vector<SideBand>{{48, 336, grey}}));

    s.pass.wide_sky = false;
    s.run();
    EXPECT_FALSE(s.out.side_fill) << "the wide-sky switch off";

    // The game side's flag follows the option on every picture, letterboxed ones too.
    s.wanted = false;
    s.run();
    EXPECT_TRUE(s.wanted.load()) << "option 2, letterboxed";
    s.pass.wide_select = 0;
    s.run();
    EXPECT_FALSE(s.wanted.load()) << "option 0, letterboxed";
}

// Only the layers that the composer draws are sent to their textures: not the wide picture
// behind a front layer that covers the screen or under the free camera's sky, not the front
// layer under the free camera or with the HUD off. A layer left out keeps what it held, and the
// next picture that shows it sends what changed since.
TEST(side_fills, only_the_layers_the_composer_draws_are_uploaded) {
    SDL_Surface* surface = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_Texture* sky = make_picture_texture(renderer, 8, 8);
    struct Case {
        const char* what;
        bool front_opaque, free_camera, sky_ready, front_hidden;
        bool wide_sent, front_sent;
    };
    const Case cases[] = {
        {"the usual picture", false, false, false, false, true, true},
        {"a front layer that covers the screen", true, false, false, false, false, true},
        {"the free camera over its sky", false, true, true, false, false, false},
        {"the free camera without a sky yet", false, true, false, false, true, false},
        {"the HUD off", false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Step2D t;
        t.pass.wide_select = 0;
        t.textures.wide = make_picture_texture(renderer, wide_width, wide_height);
        t.textures.front = make_picture_texture(renderer, layer_width, layer_height);
        t.out.front_opaque = c.front_opaque;
        t.out.sky_ready = c.sky_ready;
        t.out.sky_texture = sky;
        t.out.sky_w = t.out.sky_h = 8;
        t.shown.front = layer(red);
        t.fills.step(t.shown, t.select_wide, t.pass, c.free_camera, 16.0f / 9.0f,
                     {t.textures, t.out, t.hooks, &t.wanted, c.front_hidden});
        EXPECT_EQ(!t.textures.wide_held.empty(), c.wide_sent);
        EXPECT_EQ(!t.textures.front_held.empty(), c.front_sent);
        // The layer shown again: the rows it missed are sent.
        t.shown.front = layer(blue);
        t.out.front_opaque = false;
        t.fills.step(t.shown, t.select_wide, t.pass, false, 16.0f / 9.0f, {t.textures, t.out, t.hooks, &t.wanted});
        EXPECT_EQ(t.textures.front_held, layer(blue));
        EXPECT_EQ(t.textures.wide_held, t.fills.wide_buffer());
        SDL_DestroyTexture(t.textures.wide);
        SDL_DestroyTexture(t.textures.front);
    }
    SDL_DestroyTexture(sky);
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}
