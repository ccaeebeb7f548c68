// The backdrop map found through the game's tables and layer 3's name table placed in it, on the
// synthetic scrolling world: while the camera scrolls, with the game position right, a little off
// or useless, on flat screens above and below the map, and the map's cells, sizes and banks.
#include <gtest/gtest.h>

#include <string>

#include "tests/video/scrolling_world.h"
#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace {

using worldtest::ScrollingWorld;
using worldtest::world_cell;
using worldtest::world_code;

// Line 0 of a frame: the frame's backdrop check runs there with its full search allowed.
void check(video::TileGen& gen, const tk::Tarsus& board) {
    const video::LineRegs regs = video::LineRegs::of(board);
    gen.begin_frame();
    gen.render_line(board, 0, &regs);
}

// --- placing the name table while the camera scrolls --------------------------------------------

struct ScrollCase {
    const char* name;
    int col_error;  // the game position's error, in tiles (0: right)
    int row_error;
    bool position_far;  // the game position is nowhere near the map
    bool full;          // the check may search the whole map after the first frame
};

class BackdropScroll : public testing::TestWithParam<ScrollCase> {};

// The camera crosses several name table wraps at 7 pixels a frame, the game refilling the
// columns at the scroll edge; every frame the origin is exactly where the name table lies. A
// wrap moves the origin by 64 columns: a game position a few tiles off is enough to find it
// again (around the position), one that is further off or useless needs the full search.
TEST_P(BackdropScroll, origin_follows_the_camera_every_frame) {
    const ScrollCase& c = GetParam();
    ScrollingWorld world;
    video::TileGen gen;
    world.start(300, 40);
    int wrong = 0;
    for (int frame = 0; frame < 160; ++frame) {
        world.scroll_to(300 + 7 * frame);
        if (c.position_far)
            world.set_position(-900000, 900000);
        else
            world.set_position((world.origin_col() + c.col_error) * 8, (world.origin_row() + c.row_error) * 8);
        if (frame == 0 || c.full)
            check(gen, world.board());
        else
            gen.recheck_backdrop(world.board(), false);
        ASSERT_TRUE(gen.backdrop.map_known) << "frame " << frame;
        const bool right = gen.backdrop.map_placed && gen.backdrop.origin_col == world.origin_col() % world.width() &&
                           gen.backdrop.origin_row == world.origin_row();
        if (!right) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gen.backdrop.map_width, 2048);
    EXPECT_EQ(gen.backdrop.map_height, 64);
    EXPECT_EQ(gen.backdrop.map_stage, worldtest::world_stage);
    EXPECT_EQ(gen.backdrop.map_desc, worldtest::world_descriptor);
}

INSTANTIATE_TEST_SUITE_P(positions, BackdropScroll,
                         testing::Values(ScrollCase{"position_right", 0, 0, false, false},
                                         ScrollCase{"position_three_columns_off", 3, 0, false, false},
                                         ScrollCase{"position_two_rows_and_four_columns_off", -4, 2, false, false},
                                         ScrollCase{"position_five_rows_off", 1, 5, false, true},
                                         ScrollCase{"position_far", 0, 0, true, true}),
                         [](const testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

// A stage that starts far into the map with a useless game position is found by the full search
// alone, on the first frame.
TEST(BackdropMap, full_search_places_a_fresh_screen_anywhere_in_the_map) {
    const int starts[][2] = {{0, 0}, {1300 * 8 + 5, 17}, {2040 * 8, 128}, {777 * 8 + 3, 64}};
    for (const auto& s : starts) {
        ScrollingWorld world;
        video::TileGen gen;
        world.start(s[0], s[1]);
        world.set_position(-900000, 900000);
        check(gen, world.board());
        EXPECT_TRUE(gen.backdrop.map_placed) << s[0];
        EXPECT_EQ(gen.backdrop.origin_col, world.origin_col() % 2048) << s[0];
        EXPECT_EQ(gen.backdrop.origin_row, 0) << s[0];
    }
}

// Without the full search (a recheck after the first in a frame), a screen far from every
// candidate stays unplaced.
TEST(BackdropMap, no_full_search_leaves_a_distant_screen_unplaced) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(900 * 8, 0);
    world.set_position(-900000, 900000);
    gen.recheck_backdrop(world.board(), false);
    EXPECT_TRUE(gen.backdrop.map_known);
    EXPECT_FALSE(gen.backdrop.map_placed);
    gen.recheck_backdrop(world.board(), true);
    EXPECT_TRUE(gen.backdrop.map_placed);
    EXPECT_EQ(gen.backdrop.origin_col, world.origin_col());
}

// --- flat screens: the fill above and below the map ---------------------------------------------

enum class Fill { above, below, both };

struct FlatCase {
    const char* name;
    Fill fill;
    int fill_samples;  // of the 276 sampled cells, how many show the fill
    bool placed;
};

class BackdropFlat : public testing::TestWithParam<FlatCase> {};

// The whole name table shows the fill, except at sampled cells (rows t + 1, t + 3, ..., columns
// s, s + 5, ...) past the count, which show another tile. The game position says nothing.
TEST_P(BackdropFlat, a_screen_of_fill_lies_above_or_below_the_map) {
    const FlatCase& c = GetParam();
    ScrollingWorld world;
    if (c.fill == Fill::both)
        world.set_cell(0, world.height() - 1, world_cell(0, 0));  // the last row's first cell: sky
    video::TileGen gen;
    const int x = 24, y = 16;  // s = 3, t = 2
    world.start(x, y);
    world.set_position(-900000, 900000);
    const uint16_t fill = c.fill == Fill::below ? world.code(0, world.height()) : world.code(0, -1);
    const uint16_t other = world_code(world_cell(3, 9));
    tk::Tarsus& board = world.board();
    for (int r = 0; r < 64; ++r)
        for (int col = 0; col < 64; ++col) tiletest::set_entry(board, 3, r, col, fill);
    int sample = 0;
    for (int k = 1; k <= 45; k += 2)
        for (int j = 0; j <= 55; j += 5)
            if (sample++ >= c.fill_samples) tiletest::set_entry(board, 3, (2 + k) & 63, (3 + j) & 63, other);
    ASSERT_EQ(sample, 276);
    check(gen, board);
    EXPECT_TRUE(gen.backdrop.map_known);
    EXPECT_EQ(bool(gen.backdrop.map_placed), c.placed);
    if (c.placed) {
        EXPECT_EQ(gen.backdrop.origin_row, c.fill == Fill::above ? -48 - 2 : world.height() - 2);
    }
}

INSTANTIATE_TEST_SUITE_P(fills, BackdropFlat,
                         testing::Values(FlatCase{"all_sky", Fill::above, 276, true},
                                         FlatCase{"sky_at_249", Fill::above, 249, true},
                                         FlatCase{"sky_at_248", Fill::above, 248, false},
                                         FlatCase{"all_ground", Fill::below, 276, true},
                                         FlatCase{"ground_at_249", Fill::below, 249, true},
                                         FlatCase{"ground_at_248", Fill::below, 248, false},
                                         FlatCase{"both_fills_the_same_below_wins", Fill::both, 276, true}),
                         [](const testing::TestParamInfo<FlatCase>& info) { return std::string(info.param.name); });

// A flat screen that fits neither the old origin nor a fill: with a sampled row of more than two
// distinct codes the frame keeps the last placement (the origin too); with two it is unplaced.
TEST(BackdropMap, a_flat_screen_that_fits_nowhere_keeps_the_placement_only_with_three_codes) {
    const struct {
        int distinct;
        bool placed;
    } cases[] = {{3, true}, {2, false}};
    for (const auto& c : cases) {
        ScrollingWorld world;
        video::TileGen gen;
        world.start(600 * 8, 0);
        check(gen, world.board());
        ASSERT_TRUE(gen.backdrop.map_placed);
        tk::Tarsus& board = world.board();
        for (int r = 0; r < 64; ++r)
            for (int col = 0; col < 64; ++col) tiletest::set_entry(board, 3, r, col, 0x3000);
        for (int k = 1; k < c.distinct; ++k)
            tiletest::set_entry(board, 3, 10, 24 + 3 * k, uint16_t(0x3000 + k));  // s = 24
        world.set_position(-900000, 900000);
        ++board.frame_count;
        check(gen, board);
        EXPECT_EQ(bool(gen.backdrop.map_placed), c.placed) << c.distinct;
        EXPECT_EQ(gen.backdrop.origin_col, 576) << c.distinct;
        EXPECT_EQ(gen.backdrop.origin_row, 0) << c.distinct;
    }
}

// --- the map's sizes, the refusals and its cells --------------------------------------------------

struct SizeCase {
    int width;
    int height;
    bool known;
};

TEST(BackdropMap, map_sizes_outside_64_to_2048_by_1_to_256_are_refused) {
    const SizeCase cases[] = {{64, 1, true},     {2048, 256, true}, {63, 1, false},
                              {2049, 64, false}, {64, 0, false},    {64, 257, false}};
    for (const SizeCase& c : cases) {
        ScrollingWorld world(64, 1);
        world.set_size_words(c.width, c.height);
        video::TileGen gen;
        check(gen, world.board());
        EXPECT_EQ(bool(gen.backdrop.map_known), c.known) << c.width << " x " << c.height;
        if (c.known) {
            EXPECT_EQ(gen.backdrop.map_width, c.width);
            EXPECT_EQ(gen.backdrop.map_height, c.height);
            EXPECT_EQ(gen.backdrop.map_cells.size(), size_t(c.width) * size_t(c.height));
        } else {
            EXPECT_FALSE(gen.backdrop.map_placed);
        }
    }
}

TEST(BackdropMap, a_frame_without_a_usable_stage_knows_no_map) {
    struct Refusal {
        const char* name;
        void (*spoil)(ScrollingWorld&);
    };
    const Refusal refusals[] = {
        {"layer 3 off", [](ScrollingWorld& w) { tiletest::set_reg(w.board(), 0x6C, 0); }},
        {"stage -1", [](ScrollingWorld& w) { w.set_stage(-1); }},
        {"stage 256", [](ScrollingWorld& w) { w.set_stage(256); }},
        {"descriptor in RAM", [](ScrollingWorld& w) { w.set_stage(6); }},  // stage 6's entry is 0
        {"no game description", [](ScrollingWorld& w) { w.board().desc = nullptr; }},
    };
    for (const Refusal& r : refusals) {
        ScrollingWorld world;
        video::TileGen gen;
        world.start(600 * 8, 0);
        check(gen, world.board());
        ASSERT_TRUE(gen.backdrop.map_placed) << r.name;
        r.spoil(world);
        ++world.board().frame_count;
        check(gen, world.board());
        EXPECT_FALSE(gen.backdrop.map_known) << r.name;
        EXPECT_FALSE(gen.backdrop.map_placed) << r.name;
        EXPECT_EQ(gen.backdrop.origin_col, 576) << r.name << ": the origin stays";
    }
}

TEST(BackdropMap, map_tile_reads_the_fills_past_the_top_and_bottom_and_wraps_columns) {
    ScrollingWorld world;
    video::TileGen gen;
    check(gen, world.board());
    ASSERT_TRUE(gen.backdrop.map_known);
    const tk::Tarsus& board = world.board();
    // Bank b's base 0x400 + 0x80 x b: bit 7 of index + base is bit 7 of the base for the
    // odd banks, and lands in bit 14 of the result.
    auto expected = [&](int col, int row) {
        const uint16_t cell = world.cell(col, row);
        const uint32_t sum = (cell & 127) + 0x400 + 0x80 * ((cell >> 7) & 127);
        return (sum & 0x3FFF) | ((sum >> 7) & 1) << 14;
    };
    const int spots[][3] = {
        // column, row, the cell it reads
        {5, -1, 0},
        {1999, -300, 0},
        {37, 64, 63 * 2048},
        {1500, 200, 63 * 2048},
        {-1, 30, 30 * 2048 + 2047},
        {2048 + 9, 40, 40 * 2048 + 9},
        {700, 20, 20 * 2048 + 700},
    };
    for (const auto& s : spots) {
        const int cell_col = s[2] % 2048, cell_row = s[2] / 2048;
        EXPECT_EQ(gen.map_tile(board, s[0], s[1], true), expected(cell_col, cell_row)) << s[0] << ", " << s[1];
    }
    // A cell of an odd bank sets bit 14.
    const uint32_t odd = gen.map_tile(board, 0, world.height() - 1, true);  // bank 7
    EXPECT_EQ(odd, 0x780u | 0x4000u);
}

// --- the bank bases -------------------------------------------------------------------------------

// The game's table gives bank 3 a wrong base: the placement still holds on the other banks, and
// the screen teaches the right one.
TEST(BackdropMap, a_wrong_bank_base_is_learned_from_the_screen) {
    ScrollingWorld world;
    world.set_bank_base(3, 0x2000);
    video::TileGen gen;
    world.start(40 * 8, 16);
    world.set_position(world.origin_col() * 8, 0);
    check(gen, world.board());
    ASSERT_TRUE(gen.backdrop.map_placed);
    EXPECT_EQ(gen.backdrop.learned_banks[3], 0x400 + 3 * 0x80);
    EXPECT_EQ(gen.backdrop.confirmed_banks[3], 0x400 + 3 * 0x80);
    EXPECT_EQ(gen.backdrop.learned_banks[1], 0x480);
    EXPECT_EQ(gen.map_tile(world.board(), 0, 0, false) & 0x3FFF, 0x400u);
    // With the learned base a bank-3 cell reads the screen's code; with the game's, the table's.
    int col = 0, row = 0;
    for (row = 0; row < 64; ++row) {
        for (col = 0; col < 2048; ++col)
            if (((world.cell(col, row) >> 7) & 127) == 3) break;
        if (col < 2048) break;
    }
    ASSERT_LT(row, 64);
    const uint32_t index = world.cell(col, row) & 127;
    EXPECT_EQ(gen.map_tile(world.board(), col, row, false) & 0x3FFF, 0x580 + index);
    EXPECT_EQ(gen.map_tile(world.board(), col, row, true) & 0x3FFF, 0x2000 + index);
}

// A new stage's descriptor forgets the bank bases and the origin of the old one.
TEST(BackdropMap, a_new_descriptor_resets_the_banks_and_the_origin) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(600 * 8, 0);
    check(gen, world.board());
    ASSERT_TRUE(gen.backdrop.map_placed);
    ASSERT_NE(gen.backdrop.origin_col, 0);
    gen.backdrop.confirmed_banks[100] = 7;
    // Stage 6 gets a 64 x 1 map elsewhere in the ROM; the screen fits nowhere on it.
    tk::Tarsus& board = world.board();
    auto poke16 = [&](uint32_t a, uint16_t v) {
        board.fixed_rom[(a & 0x7FFFFF) ^ 3] = uint8_t(v >> 8);
        board.fixed_rom[((a & 0x7FFFFF) + 1) ^ 3] = uint8_t(v);
    };
    const uint32_t table = board.desc->stage_table_at + 4 * 6;
    poke16(table, 0xFFA0);
    poke16(table + 2, 0x0000);
    poke16(0xFFA00004, 64);
    poke16(0xFFA00006, 1);
    world.set_stage(6);
    ++board.frame_count;
    check(gen, board);
    EXPECT_TRUE(gen.backdrop.map_known);
    EXPECT_EQ(gen.backdrop.map_desc, 0xFFA00000u);
    EXPECT_EQ(gen.backdrop.confirmed_banks[100], -1);
    EXPECT_EQ(gen.backdrop.map_cells.size(), 64u);
}

// --- the row check the margins use ----------------------------------------------------------------

TEST(BackdropMap, note_backdrop_of_eight_cells_is_bad_from_three_differing_cells) {
    const struct {
        int differing;
        bool bad;
    } cases[] = {{0, false}, {2, false}, {3, true}, {8, true}};
    for (const auto& c : cases) {
        ScrollingWorld world;
        video::TileGen gen;
        world.start(0, 0);
        check(gen, world.board());
        ASSERT_TRUE(gen.backdrop.map_placed);
        const int row = 20, first = 10;
        for (int i = 0; i < c.differing; ++i)
            tiletest::set_entry(world.board(), 3, row, first + i, uint16_t(0x3000 + i));
        EXPECT_EQ(gen.note_backdrop(world.board(), 7, first, row, row, first, 160), c.bad) << c.differing;
    }
}

// --- the recheck's skip -----------------------------------------------------------------------------

// A screen that matches nothing: once the check's own records have settled (the first recheck of
// the frame records the position and the failed search), a recheck with the same inputs in the
// same frame does nothing, however often the margins ask; the next frame checks again.
TEST(BackdropMap, a_failing_recheck_is_skipped_for_the_rest_of_the_frame) {
    ScrollingWorld world;
    video::TileGen gen;
    tk::Tarsus& board = world.board();
    for (int r = 0; r < 64; ++r)
        for (int col = 0; col < 64; ++col) tiletest::set_entry(board, 3, r, col, uint16_t(0x2000 + r * 64 + col));
    world.set_position(-900000, 900000);
    gen.recheck_backdrop(board, true);
    ASSERT_TRUE(gen.backdrop.map_known);
    ASSERT_FALSE(gen.backdrop.map_placed);
    EXPECT_NE(gen.backdrop.failed_hash, 0u);
    gen.recheck_backdrop(board, true);
    EXPECT_EQ(gen.backdrop.skip_key, gen.backdrop_key(board, true));
    // map_stage is not part of what the recheck compares: a check that runs writes it again.
    for (int i = 0; i < 3; ++i) {
        gen.backdrop.map_stage = 99;
        gen.recheck_backdrop(board, true);
        EXPECT_EQ(gen.backdrop.map_stage, 99) << "a recheck in the same frame ran";
    }
    gen.recheck_backdrop(board, false);  // another key: runs
    EXPECT_EQ(gen.backdrop.map_stage, worldtest::world_stage);
    gen.backdrop.map_stage = 99;
    ++board.frame_count;
    gen.recheck_backdrop(board, true);
    EXPECT_EQ(gen.backdrop.map_stage, worldtest::world_stage) << "the next frame's recheck did not run";
    EXPECT_FALSE(gen.backdrop.map_placed);
}

// Placed, the recheck leaves no skip behind: the next failure is checked again.
TEST(BackdropMap, a_placing_recheck_clears_the_skip) {
    ScrollingWorld world;
    video::TileGen gen;
    gen.backdrop.skip_key = 12345;
    gen.recheck_backdrop(world.board(), true);
    EXPECT_TRUE(gen.backdrop.map_placed);
    EXPECT_EQ(gen.backdrop.skip_key, 0u);
}

}  // namespace
