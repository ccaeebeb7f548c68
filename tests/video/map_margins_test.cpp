// Layer 3's margins read from the stage map, on the synthetic scrolling world: margins against
// the world's ground truth while the camera scrolls, rows found away from the origin, uniform
// rows, the skips of rows that fit nowhere, and a position's bank bases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
    std::printf("layer 3 map-placed margins over %d frames: left %.3f %% (%lld of %lld), right %.3f %% (%lld of %lld)\n",
                frames, side[0].percent(), side[0].right, side[0].all, side[1].percent(), side[1].right,
                side[1].all);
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

}  // namespace
