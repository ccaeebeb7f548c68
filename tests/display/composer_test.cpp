// The window composed on SDL's software, OpenGL and GPU renderers, read back and probed: the
// side colours and bands, the HUD and its state-7 exception, the ROM picture's overhang, the
// wide fill's mirrors and fade, the sky's wrap and fades, the flags, the screen filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "display/flag_sheet.h"
#include "display/screen_filter.h"
#include "platform/png_writer.h"
#include "tests/display/compose_canvas.h"
#include "tests/support/files.h"

using namespace composetest;

namespace {

constexpr uint32_t red = 0xFF0000FF, blue = 0xFFFF0000, green = 0xFF00FF00, yellow = 0xFF00FFFF, magenta = 0xFFFF00FF,
                   white = 0xFFFFFFFF, grey = 0xFF303030, cyan = 0xFFFFFF00, orange = 0xFF0080FF, black = 0xFF000000;

// A flag sheet of `rows` rows of cells, each flag one colour that tells its index apart from
// its neighbours' in every direction, on grey cell margins.
uint32_t flag_colour(int index) { return 0xFF000000u | uint32_t((index * 7) & 0xFF) | 0x40u << 8 | 0xA0u << 16; }

void write_flag_sheet(const std::filesystem::path& folder, int rows) {
    std::filesystem::create_directories(folder / "ui");
    const int w = flag_cells_per_row * flag_cell_width, h = rows * flag_cell_height;
    std::vector<uint32_t> sheet(size_t(w) * size_t(h), 0xFF808080);
    for (int i = 0; i < flag_cells_per_row * rows; ++i) {
        const int x0 = (i % 20) * 50 + 1, y0 = (i / 20) * 38 + 1;
        for (int y = 0; y < flag_height; ++y)
            for (int x = 0; x < flag_width; ++x) sheet[size_t(y0 + y) * size_t(w) + size_t(x0 + x)] = flag_colour(i);
    }
    ASSERT_TRUE(write_png((folder / "ui" / "flags.png").string(), sheet.data(), w, h));
}

void set_plate_box(FramePictures& shown, int side, int32_t x, int32_t y) {
    std::memcpy(shown.plate_boxes.data() + 8 * side, &x, 4);
    std::memcpy(shown.plate_boxes.data() + 8 * side + 4, &y, 4);
}

void set_sky_place(FramePictures& shown, int32_t w, int32_t h, int32_t x0, int32_t y0, uint32_t top, uint32_t bottom) {
    const int32_t place[4] = {w, h, x0, y0};
    const uint32_t colours[2] = {top, bottom};
    std::memcpy(shown.sky_place, place, sizeof place);
    std::memcpy(shown.sky_extra, colours, sizeof colours);
}

// A picture that is transparent but for a block in its middle third.
std::vector<uint32_t> centre_block(int w, int h, uint32_t colour) {
    std::vector<uint32_t> p(size_t(w) * size_t(h), 0);
    for (int y = h / 3; y < 2 * h / 3; ++y)
        for (int x = w / 3; x < 2 * w / 3; ++x) p[size_t(y) * size_t(w) + size_t(x)] = colour;
    return p;
}

// The wide picture with its source place in each pixel: red = column / 4, green = row / 2.
uint32_t wide_code(int u, int v) { return 0xFF800000u | uint32_t(v >> 1) << 8 | uint32_t(u >> 2); }
std::vector<uint32_t> coded_wide() {
    std::vector<uint32_t> p(1008 * 512);
    for (int v = 0; v < 512; ++v)
        for (int u = 0; u < 1008; ++u) p[size_t(v) * 1008 + size_t(u)] = wide_code(u, v);
    return p;
}

uint32_t mix(uint32_t a, uint32_t b, double alpha) {
    uint32_t out = 0xFF000000;
    for (int ch = 0; ch < 3; ++ch) {
        const double x = (a >> (8 * ch)) & 0xFF, y = (b >> (8 * ch)) & 0xFF;
        out |= uint32_t(std::lround(x * alpha + y * (1 - alpha))) << (8 * ch);
    }
    return out;
}

class ComposerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        canvas = std::make_unique<Canvas>(GetParam(), 1280, 720, assets.path().string());
        ASSERT_EQ(canvas->error, "");
        c = canvas.get();
        SDL_FRect P;
        picture_rects(c->window_state, P, Q);
        ASSERT_FLOAT_EQ(Q.x, 160);
        ASSERT_FLOAT_EQ(Q.w, 960);
        kx = Q.w / 496;
        ky = Q.h / 384;
    }
    std::string name(const std::string& what) const { return what + "-" + GetParam(); }
    // The board column and row of a window pixel's centre.
    float column(int x) const { return (float(x) + 0.5f - Q.x) / kx; }
    float row(int y) const { return (float(y) + 0.5f - Q.y) / ky; }
    int window_x(float column) const { return int(Q.x + column * kx); }
    int window_y(float row) const { return int(Q.y + row * ky); }

    qz3test::TempDir assets;
    std::unique_ptr<Canvas> canvas;
    Canvas* c = nullptr;
    SDL_FRect Q{};
    float kx = 1, ky = 1;
};

// The select-screen layers with the HUD on and off, in and out of game state 7.
TEST_P(ComposerTest, sides_bands_hud_overhang_and_state_7) {
    write_flag_sheet(assets.path(), 13);
    c->inputs.side_colours[0] = red;
    c->inputs.side_colours[1] = blue;
    c->inputs.bands[0] = {{100, 200, green}};
    c->inputs.bands[1] = {{300, 384, yellow}};
    c->set_picture(centre_block(64, 36, magenta), 64, 36);
    c->set_wide(solid(1008, 512, grey));
    std::vector<uint32_t> front(496 * 384, 0);
    for (int y = 100; y < 150; ++y)
        for (int x = 100; x < 150; ++x) front[size_t(y) * 496 + size_t(x)] = white;
    c->set_front(front);
    c->shown->rom_box_drawn = true;
    c->shown->rom_box_picture.assign(73 * 96, 0);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 73; ++x) c->shown->rom_box_picture[size_t(y) * 73 + size_t(x)] = x < 35 ? orange : cyan;
    set_plate_box(*c->shown, 0, 17, 49);
    c->composer->country_codes[0] = "US";

    struct Case {
        bool hud, state_7, front_drawn;
    };
    for (const Case& k :
         {Case{true, false, true}, Case{true, true, true}, Case{false, false, true}, Case{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "hud " << k.hud << " state 7 " << k.state_7);
        c->values.hud = k.hud;
        c->shown->state_7 = k.state_7;
        ASSERT_TRUE(c->compose()) << c->error;
        c->save(name(std::string("hud") + (k.hud ? "-on" : "-off") + (k.state_7 ? "-state7" : "")));
        EXPECT_PRED3(near, c->at(40, 50), red, 0);
        EXPECT_PRED3(near, c->at(40, window_y(150)), green, 0);
        EXPECT_PRED3(near, c->at(40, window_y(250)), red, 0);
        EXPECT_PRED3(near, c->at(1240, 50), blue, 0);
        EXPECT_PRED3(near, c->at(1240, window_y(350)), yellow, 0);
        EXPECT_PRED3(near, c->at_board(50, 300), grey, 0);
        EXPECT_PRED3(near, c->at_board(248, 192), magenta, 0);
        EXPECT_PRED3(near, c->at_board(125, 125), k.front_drawn ? white : grey, 0);
        // The box past the 4:3 edge shows its own columns from 35 on, whatever the HUD.
        EXPECT_PRED3(near, c->at_board(496 + 15, 300), cyan, 0);
        EXPECT_PRED3(near, c->at_board(496 + 15, 250), blue, 0);
        EXPECT_PRED3(near, c->at_board(496 + 15, 370), yellow, 0);
        EXPECT_PRED3(near, c->at(1240, window_y(320)), yellow, 0) << "the overhang ends at board column 534";
        EXPECT_PRED3(near, c->at_board(23, 54), k.front_drawn ? flag_colour(238) : grey, 1);
    }
}

// Which picture is drawn, and what front_opaque leaves out.
TEST_P(ComposerTest, picture_source_and_opaque_front) {
    c->set_picture(solid(64, 36, magenta), 64, 36);
    c->set_wide(solid(1008, 512, grey));
    c->set_front(solid(496, 384, 0));
    SDL_Texture* gpu = make_picture_texture(c->renderer, 32, 18);
    upload_picture(gpu, solid(32, 18, cyan).data(), 32, 18);
    struct Case {
        bool gpu_picture, gpu_texture, front_opaque, select_fill;
        uint32_t centre;
    };
    for (const Case& k : {Case{false, true, false, false, magenta}, Case{true, true, false, false, cyan},
                          Case{true, false, false, false, magenta}, Case{false, false, true, false, black},
                          Case{false, false, true, true, grey}}) {
        SCOPED_TRACE(testing::Message() << "gpu " << k.gpu_picture << k.gpu_texture << " opaque " << k.front_opaque
                                        << " select " << k.select_fill);
        c->inputs.gpu_picture = k.gpu_picture;
        c->renderer_state.gpu_texture = k.gpu_texture ? gpu : nullptr;
        c->inputs.front_opaque = k.front_opaque;
        c->inputs.select_fill = k.select_fill;
        ASSERT_TRUE(c->compose()) << c->error;
        EXPECT_PRED3(near, c->at_board(248, 192), k.centre, 0);
    }
    SDL_DestroyTexture(gpu);
}

// The picture and the front layer drawn only inside the rectangles where they show leave the
// window as drawing them whole does, pixel for pixel: a picture drawn smaller than its size
// (filtered) and larger, content at the textures' edges and corners, lone pixels, translucent
// ones, premultiplied light with no alpha, and pixels of alpha 0 under plain blending.
TEST_P(ComposerTest, drawn_only_where_they_show_the_window_is_the_same) {
    c->set_wide(coded_wide());
    std::vector<uint32_t> front(496 * 384, 0);
    const auto front_at = [&](int x, int y, uint32_t p) { front[size_t(y) * 496 + size_t(x)] = p; };
    for (int x = 0; x < 496; ++x) front_at(x, 0, yellow), front_at(x, 383, 0x80FF0000);
    for (int y = 20; y < 300; ++y) front_at(3, y, green), front_at(490, y, 0x40FFFFFF);
    front_at(250, 200, red);
    front_at(100, 150, 0x00FFFFFF);  // no alpha: shows nothing under plain blending
    c->set_front(front);
    for (const auto& [w, h] : {std::pair{1366, 768}, std::pair{640, 360}}) {
        SCOPED_TRACE(testing::Message() << "a picture of " << w << " x " << h);
        std::vector<uint32_t> picture(size_t(w) * size_t(h), 0);
        const auto at = [&](int x, int y, uint32_t p) { picture[size_t(y) * size_t(w) + size_t(x)] = p; };
        for (int y = h / 3; y < h / 2; ++y)
            for (int x = w / 3 + (y - h / 3); x < w / 2; ++x) at(x, y, 0xFF2040C0);
        at(0, 0, 0xFFFFFFFF);
        at(w - 1, h - 1, 0xFF00FF00);
        at(w - 1, 0, 0x80400000);  // half covered, premultiplied
        at(5, h - 1, 0x00202020);  // light with no alpha: adds to what is behind
        at(w / 2 + 100, 17, 0xFFFF00FF);
        c->set_picture(picture, w, h);
        SDL_SetTextureBlendMode(c->textures.picture, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
        SDL_SetTextureScaleMode(c->textures.picture, SDL_SCALEMODE_LINEAR);

        c->textures.picture_content = {};
        c->textures.front_content = {};
        ASSERT_TRUE(c->compose()) << c->error;
        const std::vector<uint32_t> whole = c->pixels;
        c->textures.picture_content = find_content(picture.data(), w, h, size_t(w), premultiplied_shows, 32, 32);
        c->textures.front_content = find_content(front.data(), 496, 384, 496, alpha_shows, 8, 8);
        ASSERT_GT(c->textures.picture_content.rects.size(), 3u);
        ASSERT_TRUE(c->compose()) << c->error;
        ASSERT_EQ(c->pixels.size(), whole.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            if (c->pixels[i] != whole[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at " << first % size_t(c->width) << ", " << first / size_t(c->width);
        if (differ) c->save(name("drawn-where-shown"));
    }

    // Pictures known to show nothing are not drawn: the window is the fill alone, as when they
    // are drawn whole.
    c->set_picture(std::vector<uint32_t>(64 * 36, 0), 64, 36);
    c->set_front(std::vector<uint32_t>(496 * 384, 0));
    c->textures.picture_content = c->textures.front_content = {};
    ASSERT_TRUE(c->compose()) << c->error;
    const std::vector<uint32_t> whole = c->pixels;
    c->textures.picture_content.known = c->textures.front_content.known = true;
    ASSERT_TRUE(c->compose()) << c->error;
    EXPECT_EQ(c->pixels, whole);
}

// The wide picture behind the whole window, mirrored where it runs out; under the free camera
// it fades onto the fallback colour past its edge.
TEST_P(ComposerTest, wide_fill_mirrors_and_fades) {
    c->values.background_filter = 0;
    c->set_picture(solid(64, 36, 0), 64, 36);
    c->set_wide(coded_wide());
    c->set_front(solid(496, 384, 0));
    c->inputs.side_fill = true;
    const uint32_t fallback = 0xFF2060A0;
    c->inputs.fallback_colour = fallback;
    struct Case {
        const char* name;
        float sx, sy;
        bool free_camera;
        double fade;  // the wide picture's share over the fallback colour
        bool select_fill = false;
    };
    for (const Case& k : {Case{"plain", 0, 0, false, 1}, Case{"left-top", 300, 100, false, 1},
                          Case{"right-bottom", -300, -100, false, 1}, Case{"clamped", 2000, 0, false, 1},
                          Case{"half-faded", -297.33f, 0, true, 128 / 255.0}, Case{"faded-out", -1007, 0, true, 0},
                          Case{"select-unshifted", 300, 100, false, 1, true}}) {
        SCOPED_TRACE(k.name);
        c->inputs.wide_shift[0] = k.sx;
        c->inputs.wide_shift[1] = k.sy;
        c->inputs.free_camera = k.free_camera;
        c->inputs.select_fill = k.select_fill;
        ASSERT_TRUE(c->compose()) << c->error;
        c->save(name(std::string("wide-") + k.name));
        const float sx = k.select_fill ? 0 : std::clamp(k.sx, -1007.0f, 1007.0f);
        const float sy = k.select_fill ? 0 : std::clamp(k.sy, -383.0f, 383.0f);
        int wrong = 0;
        for (int y = 3; y < 720; y += 29) {
            for (int x = 2; x < 1280; x += 37) {
                float u = column(x) + 256 - sx, v = row(y) + 64 - sy;
                if (u < 0) u = -u;
                if (u > 1008) u = 2016 - u;
                if (v < 0) v = -v;
                if (v > 512) v = 1024 - v;
                const uint32_t expected = mix(wide_code(int(u), int(v)), fallback, k.fade);
                if (!near(c->at(x, y), expected, k.fade < 1 ? 2 : 1) && ++wrong < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << hex(c->at(x, y)) << " for " << hex(expected);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    c->inputs.free_camera = false;
}

// The sky under the free camera: repeated around the turn when 3968 is a multiple of its width,
// else drawn once with 192-column fades onto the fill colours at both ends.
TEST_P(ComposerTest, sky_wraps_or_fades) {
    c->set_picture(solid(64, 36, 0), 64, 36);
    c->set_wide(solid(1008, 512, grey));
    c->inputs.free_camera = true;
    c->inputs.sky_ready = true;
    c->inputs.side_fill = true;
    const uint32_t top = 0xFF000080, bottom = 0xFF008000;
    const float L = (0 - Q.x) / kx;

    // 992 columns: a quarter turn.
    std::vector<uint32_t> sky(992 * 64);
    for (int v = 0; v < 64; ++v)
        for (int u = 0; u < 992; ++u)
            sky[size_t(v) * 992 + size_t(u)] = 0xFFFF0000u | uint32_t(0x40 + v) << 8 | uint32_t(u >> 2);
    c->set_sky(sky, 992, 64);
    set_sky_place(*c->shown, 992, 64, 0, -100, top, bottom);
    c->composer->camera_angles[0] = 1.0f;
    ASSERT_TRUE(c->compose()) << c->error;
    c->save(name("sky-wrap"));
    int wrong = 0, seen = 0;
    for (int x = 1; x < 1280; x += 7) {
        const float u = std::fmod(631.5268f * 1.0f + column(x), 992.0f);
        if (u < 2 || u > 990) continue;  // the seam itself
        for (float r : {101.5f, 130.5f, 162.5f}) {
            const int y = window_y(r);
            const uint32_t expected = 0xFFFF0000u | uint32_t(0x40 + int(row(y) - 100)) << 8 | uint32_t(int(u) >> 2);
            ++seen;
            if (!near(c->at(x, y), expected, 1) && ++wrong < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << hex(c->at(x, y)) << " for " << hex(expected);
        }
        EXPECT_PRED3(near, c->at(x, window_y(50)), top, 0);
        EXPECT_PRED3(near, c->at(x, window_y(300)), bottom, 0);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(seen, 400);

    // 1000 columns: once, fading.
    c->set_sky(solid(1000, 64, white), 1000, 64);
    c->composer->camera_angles[0] = 0;
    struct Case {
        int32_t x0;
        std::vector<float> columns;  // sky columns probed
    };
    for (const Case& k : {Case{-17, {20, 96, 150, 300, 500}}, Case{700, {800, 900, 950, 990}}}) {
        SCOPED_TRACE(k.x0);
        set_sky_place(*c->shown, 1000, 64, k.x0, -100, top, 0);
        ASSERT_TRUE(c->compose()) << c->error;
        c->save(name("sky-once-" + std::to_string(k.x0)));
        const float first = float(k.x0) + L;  // the sky column at the fill's left edge
        for (float u : k.columns) {
            const int x = int(Q.x + (L + (u - first)) * kx);
            const float at_u = column(x) - L + first;
            const double alpha = std::clamp(std::min(at_u, 1000 - at_u) / 192.0, 0.0, 1.0);
            EXPECT_PRED3(near, c->at(x, window_y(130)), mix(white, top, alpha), 3) << "sky column " << u;
            EXPECT_PRED3(near, c->at(x, window_y(300)), top, 0) << "no bottom colour: the top one";
        }
        // Past the picture's ends only the fill colour.
        const int before = int(Q.x + (L + (-20 - first)) * kx), after = int(Q.x + (L + (1020 - first)) * kx);
        if (before >= 0) {
            EXPECT_PRED3(near, c->at(before, window_y(130)), top, 0);
        }
        if (after < 1280) {
            EXPECT_PRED3(near, c->at(after, window_y(130)), top, 0);
        }
    }
    c->inputs.free_camera = false;
}

// Flags from the sheet: a known code in either case, an unknown one, a cell past the sheet, and
// no sheet at all.
TEST_P(ComposerTest, flags_from_the_sheet) {
    c->set_picture(solid(64, 36, 0), 64, 36);
    c->set_wide(solid(1008, 512, grey));
    c->set_front(solid(496, 384, 0));
    set_plate_box(*c->shown, 0, 17, 49);
    set_plate_box(*c->shown, 1, 420, 49);
    struct Case {
        const char* name;
        int sheet_rows;  // 0 none
        const char* first;
        const char* second;
        bool first_drawn, second_drawn;
    };
    for (const Case& k : {Case{"us-de", 13, "US", "de", true, true}, Case{"zz", 13, "zz", "jp", false, true},
                          Case{"short-sheet", 5, "us", "ad", false, true},
                          Case{"no-sheet", 0, "us", "ad", false, false}, Case{"no-code", 13, "u", "", false, false}}) {
        SCOPED_TRACE(k.name);
        std::filesystem::remove_all(assets.path() / "ui");
        if (k.sheet_rows) write_flag_sheet(assets.path(), k.sheet_rows);
        Canvas fresh(GetParam(), 1280, 720, assets.path().string());
        ASSERT_EQ(fresh.error, "");
        fresh.set_picture(solid(64, 36, 0), 64, 36);
        fresh.set_wide(solid(1008, 512, grey));
        fresh.set_front(solid(496, 384, 0));
        fresh.shown->plate_boxes = c->shown->plate_boxes;
        fresh.composer->country_codes[0] = k.first;
        fresh.composer->country_codes[1] = k.second;
        ASSERT_TRUE(fresh.compose()) << fresh.error;
        fresh.save(name(std::string("flags-") + k.name));
        const int indexes[2] = {flag_index(k.first), flag_index(k.second)};
        const bool drawn[2] = {k.first_drawn, k.second_drawn};
        const int xs[2] = {17, 420};
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p);
            // The flag spans board (X, Y + 0.5) to (X + 12, Y + 9.5), its border one column more.
            EXPECT_PRED3(near, fresh.at_board(float(xs[p]) + 6, 54), drawn[p] ? flag_colour(indexes[p]) : grey, 1);
            EXPECT_PRED3(near, fresh.at_board(float(xs[p]) - 0.6f, 54), drawn[p] ? black : grey, 0);
            EXPECT_PRED3(near, fresh.at_board(float(xs[p]) + 6, 59.0f), drawn[p] ? black : grey, 0);
            EXPECT_PRED3(near, fresh.at_board(float(xs[p]) + 14, 54), grey, 0);
        }
    }
}

// The scan lines over a grey picture keep their row profile: with the doubling blend the mean
// brightness is kept, with MOD the lines only darken.
TEST_P(ComposerTest, screen_filter_rows) {
    const uint32_t mid = 0xFFC8C8C8;
    c->set_picture(solid(64, 36, mid), 64, 36);
    c->values.screen_filter = 1;
    ASSERT_TRUE(c->compose(false)) << c->error;
    EXPECT_PRED3(near, c->at(600, 300), mid, 0) << "no filter in a screenshot of the window";
    ASSERT_TRUE(c->compose()) << c->error;
    c->save(name("scan-lines"));
    // 720 rows: two to a board row, the even ones darkened by (720/384 - 1.5) / 1.5 x 0.6.
    const double depth = (720.0 / 384 - 1.5) / 1.5 * 0.6;
    const double gain = c->composer->filter.doubling_blend ? std::min(1 / (1 - depth / 2), 1.4) : 1.0;
    for (int y : {100, 101, 400, 401}) {
        const double profile = (y & 1) ? 1.0 : 1 - depth;
        const int expected = int(std::lround(200 * profile * gain));
        EXPECT_NEAR(int(c->at(600, y) & 0xFF), expected, 2) << "row " << y;
    }
    c->values.screen_filter = 2;
    ASSERT_TRUE(c->compose()) << c->error;
    c->save(name("stripe-mask"));
    const uint32_t centre = c->at(641, 361), corner = c->at(2, 1);
    EXPECT_LT(corner & 0xFF00, centre & 0xFF00) << "darker corners";
}

// After SDL reset the renderer's targets, every texture of the composer is made again on the
// next composition and the window looks the same.
TEST_P(ComposerTest, textures_made_again_after_a_renderer_reset) {
    write_flag_sheet(assets.path(), 13);
    c->set_picture(centre_block(64, 36, magenta), 64, 36);
    c->set_wide(solid(1008, 512, grey));
    c->set_front(solid(496, 384, 0));
    c->shown->rom_box_drawn = true;
    c->shown->rom_box_picture.assign(73 * 96, cyan);
    set_plate_box(*c->shown, 0, 17, 49);
    c->composer->country_codes[0] = "de";
    c->values.screen_filter = 1;
    c->values.gamma = 90;
    ASSERT_TRUE(c->compose()) << c->error;
    const std::vector<uint32_t> before = c->pixels;
    ASSERT_NE(c->composer->crt_target, nullptr);
    ASSERT_NE(c->composer->side_texture, nullptr);
    ASSERT_NE(c->composer->flags.textures[0], nullptr);
    ASSERT_NE(c->composer->filter.texture, nullptr);
    c->composer->on_render_reset(false);
    EXPECT_EQ(c->composer->crt_target, nullptr);
    EXPECT_EQ(c->composer->side_texture, nullptr);
    EXPECT_EQ(c->composer->flags.textures[0], nullptr);
    EXPECT_EQ(c->composer->flags.shown[0], -1);
    EXPECT_EQ(c->composer->filter.texture, nullptr);
    ASSERT_TRUE(c->compose()) << c->error;
    EXPECT_EQ(c->pixels, before);
}

// The composer tells whether composing again would draw the window as it stands: each fact of
// the shown frame, code, angle or setting it draws from makes it compose again, and so do a
// reset and a screenshot's composition (which leaves the window for the shot); a fact it does
// not draw from (the sky's place without the free camera, the flag boxes with no country, the
// select sub-state without the select fill) does not.
TEST_P(ComposerTest, a_composition_as_the_last_is_told_apart) {
    EXPECT_FALSE(c->composer->as_last_composed()) << "nothing composed yet";
    ASSERT_TRUE(c->compose()) << c->error;
    EXPECT_TRUE(c->composer->as_last_composed());
    struct Case {
        const char* what;
        std::function<void()> change;
        bool composes;
    };
    const Case cases[] = {
        {"the sky's place without the free camera", [&] { c->shown->sky_place[3] ^= 1; }, false},
        {"a flag box with no country", [&] { set_plate_box(*c->shown, 1, 40, 60); }, false},
        {"the select sub-state without the select fill", [&] { c->shown->select_sub = 19; }, false},
        {"the ROM picture box shown", [&] { c->shown->rom_box_drawn = true; }, true},
        {"its pixels", [&] { c->shown->rom_box_picture.assign(73 * 96, cyan); }, true},
        {"a country", [&] { c->composer->country_codes[1] = "fr"; }, true},
        {"a flag box with a country", [&] { set_plate_box(*c->shown, 1, 50, 60); }, true},
        {"the free camera", [&] { c->inputs.free_camera = true; }, true},
        {"the sky's place under it", [&] { c->shown->sky_place[3] ^= 1; }, true},
        {"the free camera's angle", [&] { c->composer->camera_angles[0] += 0.1f; }, true},
        {"the select fill", [&] { c->inputs.select_fill = true; }, true},
        {"the select sub-state under it", [&] { c->shown->select_sub = 20; }, true},
        {"game state 7", [&] { c->shown->state_7 = !c->shown->state_7; }, true},
        {"the HUD setting", [&] { c->values.hud = !c->values.hud; }, true},
        {"the gamma", [&] { c->values.gamma = 120; }, true},
        {"the screen filter", [&] { c->values.screen_filter = 2; }, true},
        {"a reset", [&] { c->composer->on_render_reset(false); }, true},
        {"a screenshot's composition", [&] { c->composer->compose(false); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.change();
        EXPECT_EQ(c->composer->as_last_composed(), !k.composes);
        ASSERT_TRUE(c->compose()) << c->error;
        EXPECT_TRUE(c->composer->as_last_composed());
    }
}

// The Display row's change of vsync: the setting flips, the settings are marked changed, and
// the renderer takes it (or the log says why not).
TEST_P(ComposerTest, toggle_vsync_flips_the_setting_and_the_renderer) {
    c->values.vsync = 1;
    for (const char* state : {"off", "on"}) {
        SCOPED_TRACE(state);
        c->values.changed = 0;
        testing::internal::CaptureStderr();
        toggle_vsync(c->renderer, c->values.view());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c->values.vsync, std::string(state) == "on");
        EXPECT_EQ(c->values.changed, 1);
        const std::string line = std::string("Display > V-Sync: ") + state;
        if (log == line + "\n") {
            // The software renderer takes the call but keeps presenting as the window surface does.
            if (std::string(GetParam()) == "software") continue;
            int vsync = -1;
            ASSERT_TRUE(SDL_GetRenderVSync(c->renderer, &vsync));
            EXPECT_EQ(vsync, c->values.vsync);
        } else {
            EXPECT_EQ(log.rfind(line + " (not taken: ", 0), 0u) << log;
            EXPECT_EQ(log.substr(log.size() - 2), ")\n") << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, ComposerTest, ::testing::ValuesIn(renderer_names),
                         [](const auto& info) { return std::string(info.param); });

TEST(FlagCodes, index_and_cell) {
    struct Case {
        const char* code;
        int index;
    };
    for (const Case& k : {Case{"ad", 0}, Case{"US", 238}, Case{"us", 238}, Case{"Zw", 256}, Case{"zz", -1},
                          Case{"u", -1}, Case{"usa", -1}, Case{"", -1}}) {
        EXPECT_EQ(flag_index(k.code), k.index) << k.code;
    }
    for (int i = 1; i < flag_code_count; ++i) EXPECT_LT(std::strcmp(flag_codes[i - 1], flag_codes[i]), 0) << i;
    int x = 0, y = 0;
    ASSERT_TRUE(flag_cell(238, 1000, 494, x, y));
    EXPECT_EQ(x, 18 * 50 + 1);
    EXPECT_EQ(y, 11 * 38 + 1);
    EXPECT_FALSE(flag_cell(238, 1000, 11 * 38 + 36, x, y)) << "row 11 reaches the sheet's height";
    EXPECT_FALSE(flag_cell(19, 19 * 50 + 48, 38, x, y)) << "column 19 reaches the sheet's width";
    EXPECT_TRUE(flag_cell(19, 19 * 50 + 49, 37, x, y));
}

TEST(ScreenFilterProfile, rows_per_board_row) {
    struct Case {
        int height, kind;
        std::vector<double> rows;  // the first rows' profile
    };
    const double pi = M_PI;
    for (const Case& k : {
             Case{1536,
                  2,
                  {1 - (1 - std::sin(0.125 * pi)) * 0.45, 1 - (1 - std::sin(0.375 * pi)) * 0.45,
                   1 - (1 - std::sin(0.625 * pi)) * 0.45, 1 - (1 - std::sin(0.875 * pi)) * 0.45,
                   1 - (1 - std::sin(0.125 * pi)) * 0.45}},
             Case{768, 1, {1 - 0.6 / 3, 1, 1 - 0.6 / 3, 1}},
             Case{1152, 1, {1 - (1 - std::sin(pi / 6)) * 0.6, 1, 1 - (1 - std::sin(pi / 6)) * 0.6}},
             Case{384, 2, {1, 1, 1}},
             Case{300, 1, {1, 1}},
         }) {
        SCOPED_TRACE(testing::Message() << k.height << " kind " << k.kind);
        const std::vector<float> profile = screen_filter_profile(k.height, k.kind);
        ASSERT_EQ(int(profile.size()), k.height);
        for (size_t j = 0; j < k.rows.size(); ++j) EXPECT_NEAR(profile[j], k.rows[j], 1e-5) << "row " << j;
    }
}

TEST(ScreenFilterProfile, stripes_vignette_and_gain) {
    float rgb[3];
    screen_filter_value(2, 1.0f, 4, 1000, 0.5f, rgb);  // column 4: green's stripe, near the left edge
    const double d = std::min(1.0, (std::pow(2 * 4.5 / 1000 - 1, 2) + 0) / 2), vignette = 1 - 0.22 * d * d;
    EXPECT_NEAR(rgb[0], 0.78 * vignette, 1e-5);
    EXPECT_NEAR(rgb[1], vignette, 1e-5);
    EXPECT_NEAR(rgb[2], 0.78 * vignette, 1e-5);
    screen_filter_value(1, 0.8f, 0, 1000, 0.0f, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.8f);
    EXPECT_FLOAT_EQ(rgb[2], 0.8f);
    const std::vector<float> even_darker = {0.5f, 1, 0.5f, 1};
    EXPECT_FLOAT_EQ(screen_filter_gain(even_darker, 70, 1, false), 255);
    EXPECT_NEAR(screen_filter_gain(even_darker, 70, 1, true), 127.5 / 0.75, 1e-3)
        << "every third row: rows 0 and 3, mean 0.75";
    EXPECT_NEAR(screen_filter_gain({0.5f, 0.5f}, 70, 1, true), 127.5 * 1.4, 1e-3) << "the gain stops at 1.4";
}

}  // namespace
