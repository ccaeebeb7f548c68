// Layer 3's margins read from the stage map, on the synthetic scrolling world: margins against
// the world's ground truth while the camera scrolls, rows found away from the origin, uniform
// rows, the skips of rows that fit nowhere, and a position's bank bases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/video/scrolling_world.h"
#include "tests/video/stage_report_fixture.h"
#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace {

using worldtest::ScrollingWorld;
using worldtest::world_cell;
using worldtest::world_code;
using worldtest::world_entry;

struct Accuracy {
    long long right = 0, all = 0;
    double percent() const { return all > 0 ? 100.0 * double(right) / double(all) : 0; }
};

// Every margin pixel of every line against the world's truth, per side.
void measure(const ScrollingWorld& world, const video::TileGen& gen, Accuracy side[2]) {
    for (int line = 0; line < video::screen_lines; ++line) {
        const uint32_t* row = gen.wide_buffer.data() + size_t(line) * video::wide_width;
        for (int i = 0; i < video::margin_width; ++i) {
            const int left = i, right = video::margin_width + video::screen_width + i;
            ++side[0].all;
            ++side[1].all;
            if (row[left] == world.truth(left, line)) ++side[0].right;
            if (row[right] == world.truth(right, line)) ++side[1].right;
        }
    }
}

// The camera scrolls right and back left across name table wraps, with a little vertical
// scroll, the game refilling the columns at the edges: with the map placed every frame, both
// margins are the map exactly.
TEST(MapMargins, scrolling_margins_of_the_backdrop_are_the_map_exactly) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(1000, 24);
    Accuracy side[2];
    int placed = 0, frames = 0;
    for (int frame = 0; frame < 120; ++frame, ++frames) {
        const int x = frame < 80 ? 1000 + 9 * frame : 1000 + 9 * 80 - 13 * (frame - 80);
        world.scroll_to(x);
        world.draw_frame(gen);
        if (gen.backdrop.map_placed) ++placed;
        measure(world, gen, side);
        if (frame == 37) {
            const char* dir = std::getenv("QZ3_TEST_PICTURES");
            if (dir != nullptr) world.write_picture(std::string(dir) + "/map_margins.png", gen);
        }
    }
    std::printf(
        "layer 3 map-placed margins over %d frames: left %.3f %% (%lld of %lld), right %.3f %% (%lld of %lld)\n",
        frames, side[0].percent(), side[0].right, side[0].all, side[1].percent(), side[1].right, side[1].all);
    EXPECT_EQ(placed, frames);
    EXPECT_EQ(side[0].right, side[0].all);
    EXPECT_EQ(side[1].right, side[1].all);
}

// A name table row the game drew from elsewhere in the map (row 30, 100 columns on): the origin
// does not fit it, the row's own search finds it, and its margins continue that part of the map.
TEST(MapMargins, a_row_drawn_from_elsewhere_takes_its_margins_from_where_it_is_found) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(512 + 40, 0);  // s = 5, origin column 64
    world.draw_frame(gen);
    ASSERT_TRUE(gen.backdrop.map_placed);
    const int name_row = 20, from_row = 30, shift = 100;
    tk::Tarsus& board = world.board();
    // Visible column k (name table column (5 + k) & 63) shows map column 64 + 5 + k; the moved
    // row shows map column 64 + 5 + k + shift of map row 30 there.
    for (int k = 0; k < 64; ++k)
        tiletest::set_entry(board, 3, name_row, (5 + k) & 63, world_entry(world.code(69 + k + shift, from_row)));
    ++board.frame_count;
    world.draw_frame(gen);
    ASSERT_TRUE(gen.backdrop.map_placed);
    const video::MapMargins::Row& record = gen.map_margins.rows[name_row];
    EXPECT_EQ(record.x, 69 + shift);
    EXPECT_EQ(record.y, from_row);
    // The margins of the row's lines are map row 30 continued, on both sides.
    int wrong = 0;
    for (int line = 8 * name_row; line < 8 * name_row + 8; ++line) {
        const uint32_t* row = gen.wide_buffer.data() + size_t(line) * video::wide_width;
        for (int wx = 0; wx < video::wide_width; ++wx) {
            if (wx >= video::margin_width && wx < video::margin_width + video::screen_width) continue;
            const int x = 512 + 40 + 8 * shift + wx - video::margin_width;
            if (row[wx] != world.map_pixel(x, 8 * from_row + (line & 7))) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The full row searches a frame makes: 0 when none ran in it.
int full_searches_in(const video::TileGen& gen, const tk::Tarsus& board) {
    return gen.map_margins.searches_frame == board.frame_count ? gen.map_margins.full_searches : 0;
}

// Random codes the map never shows, for one name table row.
void unmatched_row(tk::Tarsus& board, int name_row, uint32_t seed) {
    for (int c = 0; c < 64; ++c)
        tiletest::set_entry(board, 3, name_row, c, uint16_t(0x2000 + (seed * 977 + c * 131) % 0x1000));
}

// A row that fits nowhere searches the whole map once; for the next 7 frames it fails at once
// even with new content, and in the 8th it searches again. The same content later fails at once
// from the memo of failed rows.
TEST(MapMargins, a_row_that_fits_nowhere_searches_once_then_skips_seven_frames) {
    ScrollingWorld world;
    video::TileGen gen;
    tk::Tarsus& board = world.board();
    world.start(40, 0);
    world.draw_frame(gen);
    ASSERT_TRUE(gen.backdrop.map_placed);
    const int name_row = 33;
    std::vector<int> searches;
    for (int frame = 0; frame <= 9; ++frame) {
        unmatched_row(board, name_row, uint32_t(frame + 1));
        world.scroll_to(40);
        world.draw_frame(gen);
        ASSERT_TRUE(gen.backdrop.map_placed);
        searches.push_back(full_searches_in(gen, board));
    }
    EXPECT_EQ(searches, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(gen.map_margins.rows[name_row].x, -1);
    unmatched_row(board, name_row, 1);  // the first frame's content, 20 frames on
    for (int frame = 0; frame < 10; ++frame) world.scroll_to(40);
    world.draw_frame(gen);
    EXPECT_EQ(full_searches_in(gen, board), 0);
    unmatched_row(board, name_row, 77);  // new content, long after the last failure
    world.scroll_to(40);
    world.draw_frame(gen);
    EXPECT_EQ(full_searches_in(gen, board), 1);
}

// A screen that matches nowhere on a 2048 x 64 map: each frame searches four rows' worth of map
// positions and no more; the other rows fail for that frame and search in a later one.
TEST(MapMargins, the_full_row_searches_of_a_frame_are_bounded) {
    ScrollingWorld world;
    video::TileGen gen;
    tk::Tarsus& board = world.board();
    world.start(40, 0);
    for (int r = 0; r < 64; ++r) unmatched_row(board, r, uint32_t(r + 100));
    world.set_position(-900000, 900000);
    for (int frame = 0; frame < 5; ++frame) {
        world.scroll_to(40);
        world.draw_frame(gen);
        EXPECT_FALSE(gen.backdrop.map_placed);
        EXPECT_TRUE(gen.backdrop.map_known);
        EXPECT_EQ(full_searches_in(gen, board), 4) << "frame " << frame;
    }
}

// Rows of at most five codes: the map's first row when nine tenths of the row show its first
// cell, else the prediction when one code covers three quarters.
TEST(MapMargins, a_uniform_sky_row_repeats_the_maps_top_row) {
    const struct {
        int sky_columns;  // of the 62 visible
        bool from_map;
    } cases[] = {{62, true}, {56, true}, {55, false}};
    for (const auto& c : cases) {
        ScrollingWorld world;
        video::TileGen gen;
        tk::Tarsus& board = world.board();
        world.start(40, 0);  // fine scroll 0, first column 5: visible columns 5 to 66
        world.draw_frame(gen);
        ASSERT_TRUE(gen.backdrop.map_placed);
        const int name_row = 40;
        const uint16_t sky = world_entry(world.code(0, -1));
        const uint16_t other = world_entry(world_code(world_cell(2, 17)));
        for (int k = 0; k < 64; ++k)
            tiletest::set_entry(board, 3, name_row, (5 + k) & 63, k < c.sky_columns ? sky : other);
        world.scroll_to(40);
        world.draw_frame(gen);
        ASSERT_TRUE(gen.backdrop.map_placed);
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(gen.map_margins.edge_tiles.count(video::margin_key(name_row, 3, side, 40)), c.from_map ? 1u : 0u)
                << c.sky_columns << " side " << side;
        if (!c.from_map) continue;
        int wrong = 0;
        for (int line = 8 * name_row; line < 8 * name_row + 8; ++line) {
            const uint32_t* row = gen.wide_buffer.data() + size_t(line) * video::wide_width;
            for (int wx = 0; wx < video::margin_width; ++wx)
                if (row[wx] != world.map_pixel(40 + wx - video::margin_width, line & 7)) ++wrong;
            for (int wx = video::margin_width + video::screen_width + 8; wx < video::wide_width; ++wx)
                if (row[wx] != world.map_pixel(40 + wx - video::margin_width, line & 7)) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << c.sky_columns;
    }
}

// A position whose row matches except where one bank shows another base: with that base in four
// columns the position holds and the base is inferred; in three, those columns are mismatches.
TEST(MapMargins, a_bank_base_seen_in_fewer_than_four_columns_is_a_mismatch) {
    const struct {
        int other_base_columns;
        bool found;
    } cases[] = {{4, true}, {3, false}};
    for (const auto& c : cases) {
        ScrollingWorld world(64, 4);
        for (int i = 0; i < 4; ++i) world.set_cell(i, 2, world_cell(2, i));
        for (int i = 4; i < 8; ++i) world.set_cell(i, 2, world_cell(5, 10 + i));
        video::TileGen gen;
        worldtest::check_line_0(gen, world.board());
        ASSERT_TRUE(gen.backdrop.map_known);
        uint16_t codes[8];
        for (int i = 0; i < 8; ++i) codes[i] = world.code(i, 2);
        for (int i = 4; i < 4 + c.other_base_columns; ++i) codes[i] = uint16_t(0x1000 + 10 + i);
        gen.map_margins.last.banks.clear();
        EXPECT_EQ(gen.test_map_position(codes, 8, 0, 2), c.found) << c.other_base_columns;
        if (c.found) {
            ASSERT_EQ(gen.map_margins.last.banks.size(), 1u);
            EXPECT_EQ(gen.map_margins.last.banks[0], (std::pair<int32_t, int32_t>(5, 0x1000)));
        }
    }
}

// The game has not refilled the name table column at the right edge yet (it still holds what it
// showed 64 columns before): the edge tile's visible pixels and its part past the edge are the
// map's, so the whole wide line is the world's truth.
TEST(MapMargins, a_stale_edge_column_is_drawn_from_the_map) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(43, 0);  // fine scroll 3, first column 5: the right edge column is map column 67,
                         // name table column 3, of which screen x 493 to 495 show
    tk::Tarsus& board = world.board();
    for (int r = 0; r < 64; ++r) tiletest::set_entry(board, 3, r, 3, world_entry(world.code(3, r)));
    world.draw_frame(gen);
    ASSERT_TRUE(gen.backdrop.map_placed);
    int wrong = 0, wrong_visible = 0;
    for (int line = 0; line < video::screen_lines; ++line) {
        const uint32_t* row = gen.wide_buffer.data() + size_t(line) * video::wide_width;
        for (int wx = 0; wx < video::wide_width; ++wx)
            if (row[wx] != world.truth(wx, line)) ++wrong;
        for (int x = 493; x < 496; ++x)
            if (gen.back_buffer[size_t(line) * video::screen_width + size_t(x)] !=
                world.truth(video::margin_width + x, line))
                ++wrong_visible;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrong_visible, 0);
}

}  // namespace
