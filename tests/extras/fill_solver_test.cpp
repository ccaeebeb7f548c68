// The quilted fill on synthetic select screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "extras/fill_solver.h"
#include "extras/select_fill.h"
#include "platform/png_writer.h"
#include "tests/extras/select_screens.h"

namespace {

using wide_select::FillResult;
using wide_select::Picture;

FillResult solve_fixture(int screen, int columns = 98, bool quick = false) {
    const Picture select = fixtures::select_screen(screen);
    const Picture comp = wide_select::composite(fixtures::front_text(), fixtures::back_layer(screen));
    return wide_select::solve(select, comp, screen, columns, quick);
}

void expect_same_fill(const FillResult& a, const FillResult& b) {
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(a.candidates, b.candidates);
    EXPECT_EQ(a.patches, b.patches);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(a.side[s].pixels, b.side[s].pixels) << s;
        EXPECT_EQ(a.side[s].mask, b.side[s].mask) << s;
        EXPECT_EQ(a.side[s].edge_colour, b.side[s].edge_colour) << s;
        EXPECT_EQ(a.side[s].edge_base, b.side[s].edge_base) << s;
        EXPECT_EQ(a.side[s].edge_slope, b.side[s].edge_slope) << s;
    }
}

// A background mask of the rectangle [0, w) x [0, h).
std::vector<uint8_t> rectangle(int w, int h) {
    std::vector<uint8_t> mask(size_t(496) * 384, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) mask[size_t(y) * 496 + x] = 1;
    return mask;
}

TEST(fill_solver, two_solves_of_the_same_pictures_are_identical) {
    for (int screen : {18, 20}) {
        SCOPED_TRACE(screen);
        const FillResult a = solve_fixture(screen), b = solve_fixture(screen);
        ASSERT_TRUE(a.has_background);
        expect_same_fill(a, b);
    }
}

TEST(fill_solver, the_window_count_chooses_the_patch_size_and_quick_mode_thins) {
    struct Case {
        const char* what;
        int w, h;
        bool portrait;
        int patch_width;
        size_t windows;
    };
    const Case cases[] = {
        {"1000 large windows", 112, 102, false, 40, 1000},   // 25 x 40
        {"999 large windows", 118, 96, false, 20, 33 * 43},  // 27 x 37 large: the small grid
        {"999, portrait grid", 118, 96, true, 20, 99 * 85},  // every pixel
        {"no background", 0, 0, false, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wide_select::Windows found = wide_select::candidate_windows(rectangle(c.w, c.h), c.portrait);
        EXPECT_EQ(found.width, c.patch_width);
        EXPECT_EQ(found.height, c.patch_width == 40 ? 24 : 12);
        EXPECT_EQ(found.list.size(), c.windows);
    }
    wide_select::Windows many = wide_select::candidate_windows(rectangle(187, 122), false);  // 50 x 50
    ASSERT_EQ(many.list.size(), 2500u);
    std::vector<wide_select::Window> full = many.list;
    wide_select::thin_candidates(full, false);
    EXPECT_EQ(full.size(), 2500u);
    wide_select::thin_candidates(many.list, true);
    ASSERT_EQ(many.list.size(), 834u);
    EXPECT_EQ(many.list[1].x, 9) << "every third window";
    std::vector<wide_select::Window> few(1200);
    wide_select::thin_candidates(few, true);
    EXPECT_EQ(few.size(), 1200u);
}

TEST(fill_solver, quick_solves_keep_at_most_1200_candidates) {
    const FillResult full = solve_fixture(20), quick = solve_fixture(20, 98, true);
    ASSERT_GT(full.candidates, 1200);
    EXPECT_LE(quick.candidates, 1200);
    EXPECT_TRUE(quick.quick);
    EXPECT_FALSE(full.quick);
}

TEST(fill_solver, an_undrawn_picture_has_no_background) {
    const Picture nothing = fixtures::undrawn();
    for (bool quick : {false, true}) {
        const FillResult r = wide_select::solve(nothing, nothing, 18, 98, quick);
        EXPECT_FALSE(r.has_background);
        EXPECT_EQ(r.candidates, 0);
        EXPECT_EQ(r.quick, quick);
        EXPECT_EQ(r.columns, 98u);
        EXPECT_EQ(r.mean_light, 0.0);
    }
}

TEST(fill_solver, the_portrait_screens_mask_their_band_and_take_the_vignette) {
    const FillResult r = solve_fixture(20);
    ASSERT_TRUE(r.has_background);
    EXPECT_TRUE(r.vignette);
    EXPECT_EQ(r.ramp, 200.0f);
    EXPECT_EQ(r.masked_rows[67], 0);
    EXPECT_EQ(r.masked_rows[68], 1);
    EXPECT_EQ(r.masked_rows[261], 1);
    EXPECT_EQ(r.masked_rows[262], 0);
    const FillResult other = solve_fixture(18);
    EXPECT_FALSE(other.vignette);
    EXPECT_EQ(other.ramp, 96.0f);
    EXPECT_EQ(std::count(other.masked_rows.begin(), other.masked_rows.end(), 1), 0);
    for (const FillResult* f : {&r, &other})
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(f->side[s].pixels.size(), size_t(106) * 384 * 3);
            EXPECT_EQ(f->side[s].mask.size(), size_t(106) * 384);
            EXPECT_EQ(f->side[s].edge_base.size(), size_t(1152));
            EXPECT_EQ(f->side[s].edge_slope.size(), size_t(1152));
            // Every row outside the picture is filled.
            for (int row = 0; row < 384; ++row)
                for (int x = 0; x < 98; ++x) ASSERT_EQ(f->side[s].mask[f->at(row, x)], 1) << row << " " << x;
        }
}

TEST(fill_solver, streak_0_skips_the_streak_pass_even_on_the_portrait_screens) {
    const int streak = wide_select::settings().streak;
    const FillResult with = solve_fixture(20);
    wide_select::settings().streak = 0;
    const FillResult without = solve_fixture(20);
    wide_select::settings().streak = streak;
    // The pass blends with t = x / 16: the first column outside the picture never changes.
    int differing = 0;
    for (int s = 0; s < 2; ++s)
        for (int row = 0; row < 384; ++row)
            for (int x = -8; x < 98; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t i = with.at(row, x) * 3 + c;
                    if (x <= 0)
                        ASSERT_EQ(with.side[s].pixels[i], without.side[s].pixels[i]) << row << " " << x;
                    else
                        differing += with.side[s].pixels[i] != without.side[s].pixels[i];
                }
    EXPECT_GT(differing, 1000);
}

TEST(fill_solver, the_first_fill_columns_keep_close_to_their_rows_edge_colour) {
    for (int screen : {18, 20}) {
        SCOPED_TRACE(screen);
        const FillResult r = solve_fixture(screen);
        for (int s = 0; s < 2; ++s) {
            int far_rows = 0;
            for (int row = 0; row < 384; ++row) {
                double d = 0;
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 3; ++c)
                        d += std::abs(r.side[s].pixels[r.at(row, x) * 3 + c] - r.side[s].edge_base[row * 3 + c]);
                far_rows += d / 4 > 60;
            }
            EXPECT_LE(far_rows, 384 / 20) << "side " << s;
        }
    }
}

// FNV-1a over both sides' fill: every cell's mask and, where it is set, its three channels.
uint64_t fill_hash(const FillResult& fill) {
    uint64_t hash = 0xCBF29CE484222325ull;
    auto add = [&hash](uint64_t v) { hash = (hash ^ v) * 0x100000001B3ull; };
    for (const wide_select::FillSide& side : fill.side)
        for (size_t i = 0; i < side.mask.size(); ++i) {
            add(side.mask[i]);
            if (side.mask[i])
                for (int ch = 0; ch < 3; ++ch) add(uint16_t(side.pixels[i * 3 + ch]));
        }
    return hash;
}

// The select picture widened by its fill: the fill's columns, then the picture's 494 real
// ones, then the right side's fill; cells of the fill over the picture's edge columns go over it.
std::vector<uint32_t> widened(const Picture& select, const FillResult& fill, int& width) {
    const int n = int(fill.columns);
    width = 2 * n + wide_select::strip_width;
    std::vector<uint32_t> out(size_t(width) * 384, 0xFF000000);
    for (int y = 0; y < 384; ++y)
        for (int c = 0; c < wide_select::strip_width; ++c) out[size_t(y) * width + n + c] = select[size_t(y) * 496 + c];
    for (int s = 0; s < 2; ++s)
        for (int y = 0; y < 384; ++y)
            for (int x = -wide_select::overlap; x < n; ++x) {
                const size_t i = fill.at(y, x);
                if (!fill.side[s].mask[i]) continue;
                uint32_t p = 0xFF000000;
                for (int ch = 0; ch < 3; ++ch) p |= uint32_t(std::clamp<int>(fill.side[s].pixels[i * 3 + ch], 0, 255)) << (8 * ch);
                const int column = s == 0 ? n - 1 - x : n + wide_select::strip_width + x;
                out[size_t(y) * width + column] = p;
            }
    return out;
}

// One solve kept as it is: the quilting's overlap cost, its cuts and its random term all move
// this picture's hash (and test-output/extras/fill_solver_golden_*.png shows it).
TEST(fill_solver, a_kept_solve_gives_the_same_picture) {
    struct Case {
        int screen;
        uint64_t hash;
    };
    for (const Case& c : {Case{18, 0xd3f7db300500280aull}, Case{20, 0x596db72195aff731ull}}) {
        SCOPED_TRACE(c.screen);
        const FillResult fill = solve_fixture(c.screen);
        ASSERT_TRUE(fill.has_background);
        int width = 0;
        const std::vector<uint32_t> picture = widened(fixtures::select_screen(c.screen), fill, width);
        const std::string folder = QZ3_EXTRAS_OUTPUT;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(write_png(folder + "/fill_solver_golden_" + std::to_string(c.screen) + ".png", picture.data(), width,
                              384));
        EXPECT_EQ(fill_hash(fill), c.hash) << std::hex << fill_hash(fill) << " with " << fill.patches << " patches of "
                                           << fill.candidates << " candidates";
    }
}

}  // namespace
