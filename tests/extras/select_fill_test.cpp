// The fill options and the simple fills on synthetic select screens.
#include <gtest/gtest.h>

#include "extras/select_fill.h"
#include "tests/extras/select_screens.h"

namespace {

using wide_select::Picture;
constexpr int SW = 1008, H = 384;

uint32_t at(const Picture& p, int x, int y, int w = SW) { return p[size_t(y) * w + x]; }

bool in_fill(int x, int count, bool with_overlap) {
    if (x >= 256 - count && x < 256) return true;
    if (x >= 750 && x < 752 + count) return true;
    return with_overlap && ((x >= 256 && x < 264) || (x >= 742 && x < 750));
}

struct Screen {
    Picture select = fixtures::select_screen(18);
    Picture front = fixtures::front_text();
    Picture back = fixtures::back_layer(18);
    Picture wide;
    Picture side;
    wide_select::FillState state;
    void update(int option, int screen, int count, uint64_t frame = 1) {
        wide_select::update(option, screen, select, wide, side, state, count, front, back, frame);
    }
    // Options 2 and 6 solve once their picture has been steady for a few frames.
    void settle(int option, int screen, int count) {
        for (uint64_t f = 1; f <= 6; ++f) update(option, screen, count, f);
    }
};

class SyncSolve : public ::testing::Test {
protected:
    void SetUp() override { wide_select::settings().sync = true; }
    void TearDown() override { wide_select::settings().sync = false; }
};

TEST_F(SyncSolve, every_option_paints_its_fill_columns_and_nothing_else) {
    for (int option = 1; option <= 6; ++option) {
        SCOPED_TRACE(option);
        Screen run;
        if (option == 4) {
            run.wide.assign(size_t(SW) * H, 0xFF102030);
            for (int y = 0; y < H; ++y)
                for (int x = 256; x < 752; ++x) run.wide[size_t(y) * SW + x] = 0xFF0000FF;
        }
        run.select = fixtures::select_screen(20);
        run.back = fixtures::back_layer(20);
        run.settle(option, 20, 85);
        ASSERT_EQ(run.side.size(), size_t(SW) * H);
        int outside = 0, painted_left = 0, painted_right = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < SW; ++x) {
                const uint32_t p = at(run.side, x, y);
                const bool wide_columns = option == 4 && (x < 256 || x >= 752);
                if (!in_fill(x, 85, option == 2 || option == 6) && !wide_columns) outside += p != 0;
                painted_left += x >= 171 && x < 256 && p != 0;
                painted_right += x >= 750 && x < 837 && p != 0;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(painted_left, 85 * 100);
        EXPECT_GT(painted_right, 87 * 100);
        if (option == 4) {
            EXPECT_EQ(at(run.side, 0, 0), 0xFF102030u);
            EXPECT_EQ(at(run.side, 1007, 383), 0xFF102030u);
            EXPECT_EQ(at(run.side, 300, 10), 0u) << "the game's columns stay transparent";
        }
    }
}

TEST(select_fill, count_300_paints_256_columns_left_and_258_right) {
    for (int option : {1, 3, 5}) {
        SCOPED_TRACE(option);
        Screen run;
        run.update(option, 18, 300);
        for (int y : {0, 100, 383}) {
            EXPECT_NE(at(run.side, 0, y), 0u);
            EXPECT_NE(at(run.side, 1007, y), 0u);
            EXPECT_EQ(at(run.side, 256, y), 0u);
            EXPECT_EQ(at(run.side, 749, y), 0u);
            EXPECT_NE(at(run.side, 750, y), 0u) << "the right side starts over the two repeated columns";
        }
    }
}

TEST_F(SyncSolve, screen_19_is_filled_as_screen_20) {
    Screen a, b;
    a.select = b.select = fixtures::select_screen(20);
    a.back = b.back = fixtures::back_layer(20);
    a.settle(2, 19, 85);
    b.settle(2, 20, 85);
    EXPECT_EQ(a.side, b.side);
    ASSERT_TRUE(a.state.result);
    EXPECT_EQ(a.state.screen, 20);
}

TEST(select_fill, portrait_rows_of_the_base_fill_are_a_straight_blend) {
    Screen run;
    run.select = fixtures::select_screen(20);
    run.back = fixtures::back_layer(20);
    run.update(2, 20, 85);  // the first picture: only the base fill, nothing solved yet
    for (int x : {180, 255, 750, 836}) {
        const uint32_t top = at(run.side, x, 67), bottom = at(run.side, x, 262);
        const uint32_t middle = at(run.side, x, 67 + 97);
        for (int c = 0; c < 3; ++c) {
            const int a = (top >> (8 * c)) & 0xFF, b = (bottom >> (8 * c)) & 0xFF;
            const int expected = int(a + (b - a) * 97.0 / 195.0 + 0.5);
            EXPECT_EQ(int((middle >> (8 * c)) & 0xFF), expected) << x << " channel " << c;
        }
    }
}

TEST(select_fill, wrong_sizes_give_transparent_sides_and_a_cleared_composite) {
    Screen run;
    run.select.resize(100);
    for (int option = 1; option <= 6; ++option) {
        run.side.assign(10, 0xFFFFFFFF);
        run.update(option, 18, 85);
        EXPECT_EQ(run.side, Picture(size_t(SW) * H, 0)) << option;
    }
    Screen four;
    four.update(4, 18, 85);
    EXPECT_EQ(four.side, Picture(size_t(SW) * H, 0)) << "option 4 without a wide picture";

    const Picture good = fixtures::uniform(0xFF112233);
    EXPECT_EQ(wide_select::composite(good, Picture(7)), Picture(size_t(496) * H, 0));
    EXPECT_EQ(wide_select::composite(Picture(), good), Picture(size_t(496) * H, 0));
    Picture front(size_t(496) * H, 0);
    front[5] = 0xFF445566;
    const Picture comp = wide_select::composite(front, good);
    EXPECT_EQ(comp[5], 0xFF445566u);
    EXPECT_EQ(comp[6], 0xFF112233u);
}

TEST(side_strip, gaps_of_up_to_8_columns_are_blended_and_rows_turned_edge_first) {
    Picture select(size_t(496) * H, 0);
    // Row 10: drawn at 100 and 109 (a gap of 8), row 20: drawn at 100 and 110 (a gap of 9).
    select[size_t(10) * 496 + 100] = fixtures::pixel(0, 0, 0);
    select[size_t(10) * 496 + 109] = fixtures::pixel(90, 0, 0);
    select[size_t(20) * 496 + 100] = fixtures::pixel(0, 0, 0);
    select[size_t(20) * 496 + 110] = fixtures::pixel(90, 0, 0);
    const wide_select::SideStrip left = wide_select::side_strip(select, 0);
    EXPECT_EQ(left.at(10, 104), fixtures::pixel(40, 0, 0));
    // Row 20's gap of 9 is not blended in its row (that would give 45); its columns copy row 10.
    EXPECT_EQ(left.at(20, 105), fixtures::pixel(50, 0, 0));
    // Columns blend vertically too, and copy their first and last drawn pixel outward.
    EXPECT_EQ(left.at(0, 109), fixtures::pixel(90, 0, 0));
    EXPECT_EQ(left.at(383, 100), fixtures::pixel(0, 0, 0));
    EXPECT_EQ(left.at(15, 110), fixtures::pixel(90, 0, 0)) << "column 110 has only row 20";
    EXPECT_TRUE(left.rows[10] && left.rows[0] && left.rows[383]);

    const wide_select::SideStrip right = wide_select::side_strip(select, 1);
    EXPECT_EQ(right.at(10, 493 - 109), fixtures::pixel(90, 0, 0));
    EXPECT_EQ(right.at(0, 0), 0u) << "column 493 has nothing drawn";
}

TEST(select_fill, option_1_repeats_the_edge_band_mirrored_with_its_period) {
    // Ten slowly changing edge columns, then a hard change: every band's run, and so the period, is 10.
    Picture select(size_t(496) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 496; ++x) {
            const int c = std::min(x, 493 - x);
            select[size_t(y) * 496 + x] = c < 10 ? fixtures::pixel(100 + 2 * c, 60, 60) : fixtures::pixel(20, 200, 20);
        }
    Screen run;
    run.select = select;
    run.update(1, 18, 85);
    ASSERT_EQ(run.state.segments[0].size(), 1u);
    EXPECT_EQ(run.state.segments[0][0].period, 10);
    EXPECT_EQ(run.state.segments[0][0].start, 0);
    EXPECT_EQ(run.state.segments[0][0].end, 384);
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2};
    for (int m = 0; m < 23; ++m) {
        EXPECT_EQ(at(run.side, 255 - m, 40), fixtures::pixel(100 + 2 * expected[m], 60, 60)) << m;
        EXPECT_EQ(at(run.side, 750 + m, 40), fixtures::pixel(100 + 2 * expected[m], 60, 60)) << m;
    }

    // The segments stay while the screen and the option stay and the side does not brighten much.
    run.state.segments[0][0].period = 12;
    run.update(1, 18, 85, 2);
    EXPECT_EQ(run.state.segments[0][0].period, 12);
    run.update(1, 19, 85, 3);
    EXPECT_EQ(run.state.segments[0][0].period, 10) << "another screen makes them again";
}

TEST(select_fill, smear_continues_each_rows_edge_colour_darkening_outward) {
    Screen run;
    run.select = fixtures::uniform(fixtures::pixel(200, 100, 50));
    run.update(3, 18, 256);
    EXPECT_EQ(at(run.side, 255, 50), fixtures::pixel(200, 100, 50));
    // m = 200: k = 1 - 0.6
    EXPECT_EQ(at(run.side, 55, 50), fixtures::pixel(80, 40, 20));
    EXPECT_EQ(at(run.side, 950, 50), fixtures::pixel(80, 40, 20));
}

TEST(select_fill, edge_shift_is_the_median_difference_of_the_composite) {
    const Picture select = fixtures::uniform(fixtures::pixel(100, 100, 100));
    Picture comp = fixtures::uniform(fixtures::pixel(110, 95, 100));
    EXPECT_EQ(wide_select::edge_shift(select, comp, 0), (std::array<int, 3>{10, -5, 0}));
    // Too few drawn select pixels: no shift.
    Picture sparse(size_t(496) * H, 0);
    for (int y = 0; y < 62; y += 2) sparse[size_t(y) * 496] = fixtures::pixel(100, 100, 100);
    EXPECT_EQ(wide_select::edge_shift(sparse, comp, 0), (std::array<int, 3>{0, 0, 0}));
}

TEST(edge_rows, thin_text_lines_at_the_edge_are_carried_out_and_seams_show_the_select_picture) {
    const Picture select = fixtures::uniform(fixtures::pixel(60, 60, 120));
    Picture side(size_t(SW) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 150; x < 256; ++x) side[size_t(y) * SW + x] = fixtures::pixel(1, 2, 3);
    Picture front(size_t(496) * H, 0);
    const uint32_t white = fixtures::pixel(250, 250, 250), red = fixtures::pixel(250, 0, 0);
    // Rows 30..31: a white line 30 columns long at the left edge (covered, thin).
    for (int y = 30; y < 32; ++y)
        for (int x = 0; x < 30; ++x) front[size_t(y) * 496 + x] = white;
    // Rows 100..107: a red column at the outermost picture column only (a seam over 8 rows).
    for (int y = 100; y < 108; ++y) front[size_t(y) * 496] = red;
    // Rows 200..203: the same seam over 4 rows is left alone.
    for (int y = 200; y < 204; ++y) front[size_t(y) * 496] = red;
    // Rows 300..309: a wide white band (too thick to carry out).
    for (int y = 300; y < 310; ++y)
        for (int x = 0; x < 30; ++x) front[size_t(y) * 496 + x] = white;

    Picture mended = front;
    wide_select::edge_rows(mended, select, side, 85, 0, 0);
    EXPECT_EQ(side[size_t(30) * SW + 255], white);
    EXPECT_EQ(side[size_t(31) * SW + 171], white);
    EXPECT_EQ(side[size_t(305) * SW + 255], fixtures::pixel(1, 2, 3));
    EXPECT_EQ(mended[size_t(104) * 496], select[0]) << "the seam shows the select picture";
    EXPECT_EQ(mended[size_t(201) * 496], red);

    // Rows inside [first, last) are the game's own.
    Picture kept = front;
    Picture side2(size_t(SW) * H, 0);
    for (int y = 0; y < H; ++y) side2[size_t(y) * SW + 255] = fixtures::pixel(1, 2, 3);
    wide_select::edge_rows(kept, select, side2, 85, 20, 120);
    EXPECT_EQ(side2[size_t(30) * SW + 255], fixtures::pixel(1, 2, 3));
    EXPECT_EQ(kept[size_t(104) * 496], red);
}

}  // namespace
