// The wide picture's rows above and below the screen drawn from the stage map: how many, from
// which edge line, the copies of the screen's first lines, and the mirrored spans of tiles that
// have transparent pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/video/sky_world.h"
#include "tests/video/tile_scenes.h"

namespace {

using skytest::World;

constexpr int y_scroll = 100;  // line 0 shows map pixel row 100, line 383 row 483

skytest::Shape tall_map() {
    skytest::Shape s = skytest::default_shape(128, 80);
    s.origin_col = 20;
    s.y_scroll = y_scroll;
    return s;
}

// The map pixel at map pixel (x, y), with the rows outside the map reading its fill cells.
uint32_t map_pixel(const World& world, int x, int y) {
    const int w = world.shape.width, h = world.shape.height;
    int row = y >> 3, column = ((x >> 3) % w + w) % w;
    if (row < 0) row = 0, column = 0;
    if (row >= h) row = h - 1, column = 0;
    uint32_t tile[64];
    world.cell_pixels(row, column, tile);
    return tile[(y & 7) * 8 + (x & 7)];
}

// What picture row i + 64 holds when drawn from the map (all tiles opaque).
std::vector<uint32_t> map_row(const World& world, int i, int e) {
    std::vector<uint32_t> row(1008);
    const int g = e + y_scroll;
    for (int c = 0; c < 1006; ++c)
        row[size_t(c)] = map_pixel(world, 8 * world.shape.origin_col + c - 254, g + i + 2 - e);
    row[1006] = row[1007] = row[1005];
    return row;
}

std::vector<uint32_t> copied_line(const World& world, int line) {
    std::vector<uint32_t> row(1008);
    for (int c = 0; c < 1006; ++c) row[size_t(c)] = world.gen.wide_buffer[size_t(line) * 1008 + size_t(c) + 2];
    row[1006] = row[1007] = row[1005];
    return row;
}

std::vector<uint32_t> picture_row(const std::vector<uint32_t>& wide, int row) {
    return std::vector<uint32_t>(wide.begin() + row * 1008, wide.begin() + (row + 1) * 1008);
}

void break_line(World& world, int line) {
    for (int j = 0; j < 13; ++j) world.gen.back_buffer[size_t(line) * 496 + size_t(2 * j)] = 0xFF010203;
}

struct RowsCase {
    const char* name;
    int above, below;
    int broken_line;  // an edge line with only 235 agreeing places; -1 none
    int top_rows;     // picture rows drawn from the map above row 62 (rows 62 and 63 are copies when above > 1)
    int bottom_rows;  // picture rows drawn from row 446 down
};

TEST(sky_past, draws_as_many_rows_as_asked_from_the_edges_that_agree) {
    const RowsCase cases[] = {
        {"2 rows above only copies the first two lines", 2, 0, -1, 0, 2},
        {"3 rows above draws one row from the map", 3, 0, -1, 1, 2},
        {"no row below still redraws rows 446 and 447", 0, 0, -1, 0, 2},
        {"5 rows below", 0, 5, -1, 0, 7},
        {"70 counts as 64", 70, 70, -1, 62, 66},
        {"negative counts", -4, -1, -1, 0, 2},
        {"235 places on line 0 leave the top alone", 64, 64, 0, -1, 66},
        {"235 places on line 383 leave the bottom alone", 64, 64, 383, 62, 0},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world(tall_map());
        world.draw();
        if (c.broken_line >= 0) break_line(world, c.broken_line);
        std::vector<uint32_t> before;
        world.gen.wide_picture(before);
        std::vector<uint32_t> wide = before;
        world.gen.sky_past(*world.board, c.above, c.below, wide);

        const bool top = c.top_rows >= 0;
        const int copies = top ? std::min(std::max(c.above, 0), 2) : 0;
        for (int row = 0; row < 512; ++row) {
            std::vector<uint32_t> want = picture_row(before, row);
            if (top && row >= 62 - c.top_rows && row < 62) want = map_row(world, row - 64, 0);
            if (row >= 64 - copies && row < 64) want = copied_line(world, row - 62);
            if (row >= 446 && row < 446 + c.bottom_rows) want = map_row(world, row - 64, 383);
            EXPECT_EQ(picture_row(wide, row), want) << "picture row " << row;
        }
    }
}

TEST(sky_past, tiles_with_transparent_pixels_take_the_mirrored_line) {
    skytest::Shape shape = tall_map();
    const auto base = shape.colour;
    shape.colour = [base](int bank, int index) {
        return bank == 2 && index == 45 ? uint16_t(0x8000) : base(bank, index);
    };
    World world(shape);
    world.draw();
    std::vector<uint32_t> wide;
    world.gen.wide_picture(wide);
    world.gen.sky_past(*world.board, 64, 64, wide);

    // Above the screen lie map rows 4 to 12; rows 8 and 9 are bank 2's.
    int mirrored = 0, drawn = 0;
    const int origin_x = 8 * world.shape.origin_col;
    for (int i = -64; i <= -3; ++i) {
        const int y = y_scroll + i + 2;
        for (int c = 0; c < 1006; ++c) {
            const int x = origin_x + c - 254;
            const int row = y >> 3, column = ((x >> 3) % 128 + 128) % 128;
            const uint16_t cell = world.map.map_cells[size_t(row) * 128 + size_t(column)];
            bool opaque = true;
            for (int p = 0; p < 64 && opaque; ++p)
                opaque =
                    world.shape.colour(cell >> 7, world.shape.pixel(cell >> 7, cell & 127, p % 8, p / 8)) != 0x8000;
            const uint32_t got = wide[size_t(i + 64) * 1008 + size_t(c)];
            if (opaque) {
                ++drawn;
                ASSERT_EQ(got, map_pixel(world, x, y)) << i << ", " << c;
            } else {
                ++mirrored;
                ASSERT_EQ(got, world.gen.wide_buffer[size_t(-3 - i) * 1008 + size_t(c) + 2]) << i << ", " << c;
            }
        }
    }
    EXPECT_GT(mirrored, 500);
    EXPECT_GT(drawn, 10000);
}

TEST(sky_past, leaves_the_picture_alone_without_a_placed_map) {
    struct Case {
        const char* name;
        std::function<void(World&, std::vector<uint32_t>&)> change;
    };
    const Case cases[] = {
        {"the map not placed", [](World& w, std::vector<uint32_t>&) { w.gen.backdrop.map_placed = 0; }},
        {"the 382-line flag", [](World& w, std::vector<uint32_t>&) { w.gen.mask_382 = true; }},
        {"a picture of another size", [](World&, std::vector<uint32_t>& wide) { wide.resize(1008 * 511); }},
        {"layer 3 off on both edges",
         [](World& w, std::vector<uint32_t>&) {
             w.gen.records[0].scroll[3] = 0;
             w.gen.records[383].scroll[3] = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world(tall_map());
        world.draw();
        std::vector<uint32_t> wide;
        world.gen.wide_picture(wide);
        c.change(world, wide);
        const std::vector<uint32_t> before = wide;
        world.gen.sky_past(*world.board, 64, 64, wide);
        EXPECT_EQ(wide, before);
    }
}

}  // namespace
