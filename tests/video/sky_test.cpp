// The stage's sky picture over a map placed under layer 3: its size, placement and fades, the
// reference line, trusted banks, carried colours, the stage's ROM picture and the rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/video/rom_archive.h"
#include "tests/video/sky_world.h"
#include "tests/video/tile_scenes.h"
#include "video/layer_pictures.h"
#include "video/sky.h"

namespace {

using skytest::World;

uint32_t at(const video::SkyPicture& sky, int x, int y) {
    return sky.pixels[size_t(y) * size_t(sky.width) + size_t(x)];
}

// The sky's pixels as tile RAM draws the map, cell by cell.
std::vector<uint32_t> drawn_map(const World& world) {
    const int w = world.shape.width * 8, h = world.shape.height * 8;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    uint32_t tile[64];
    for (int r = 0; r < world.shape.height; ++r)
        for (int c = 0; c < world.shape.width; ++c) {
            world.cell_pixels(r, c, tile);
            for (int i = 0; i < 64; ++i) pixels[size_t(r * 8 + i / 8) * size_t(w) + size_t(c * 8 + i % 8)] = tile[i];
        }
    return pixels;
}

uint32_t mean(const uint32_t* p, int n) {
    uint32_t s[3] = {};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) s[c] += (p[i] >> (8 * c)) & 0xFF;
    return 0xFF000000u | (s[2] / uint32_t(n)) << 16 | (s[1] / uint32_t(n)) << 8 | s[0] / uint32_t(n);
}

uint32_t faded(uint32_t pixel, uint32_t colour, int i) {
    const double x = 1 - (i + 0.5) / 56;
    const uint32_t w = uint32_t(std::lround(x * x * (3 - 2 * x) * 256));
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        out |= ((((pixel >> (8 * c)) & 0xFF) * (256 - w) + ((colour >> (8 * c)) & 0xFF) * w) >> 8) << (8 * c);
    return out;
}

TEST(sky, a_64_by_8_map_gives_512_by_64_with_21_row_fades) {
    World world(skytest::default_shape(64, 8));
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    ASSERT_TRUE(sky.valid);
    ASSERT_EQ(sky.width, 512);
    ASSERT_EQ(sky.height, 64);
    EXPECT_EQ(sky.desc, skytest::map_desc);
    EXPECT_EQ(sky.vram_tiles, 512);
    EXPECT_EQ(sky.empty_cells, 0);
    EXPECT_EQ(sky.rom_index, -1);

    uint32_t tile[64];
    world.cell_pixels(0, 0, tile);
    EXPECT_EQ(sky.top_colour, mean(tile, 64));
    world.cell_pixels(7, 0, tile);
    EXPECT_EQ(sky.bottom_colour, mean(tile, 64));

    const std::vector<uint32_t> map = drawn_map(world);
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 512; ++x) {
            uint32_t want = map[size_t(y) * 512 + size_t(x)];
            if (y < 21) want = faded(want, sky.top_colour, y);
            if (y >= 64 - 21) want = faded(want, sky.bottom_colour, 63 - y);
            if (at(sky, x, y) != want && ++wrong < 5) ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(wrong, 0);
    // Row 20 is the last of the top fade and differs from the map; row 21 is the map's.
    EXPECT_NE(at(sky, 3, 20), map[20 * 512 + 3]);
    EXPECT_EQ(at(sky, 3, 21), map[21 * 512 + 3]);
}

TEST(sky, the_layer_pictures_lie_at_x0_y0) {
    skytest::Shape shape = skytest::default_shape(128, 64);
    shape.origin_col = 9;
    shape.origin_row = 3;
    shape.y_scroll = 40;
    World world(shape);
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    ASSERT_TRUE(sky.valid);
    EXPECT_EQ(sky.x0, 8 * 9 + 2);
    EXPECT_EQ(sky.y0, 40 + 2 + 8 * 3);
    std::vector<uint32_t> back, front;
    world.gen.copy_layers(back, front);
    int wrong = 0;
    for (int r = 0; r < 382; ++r)
        for (int c = 0; c < 494; ++c)
            if (back[size_t(r) * 496 + size_t(c)] != at(sky, sky.x0 + c, sky.y0 + r) && ++wrong < 3)
                ADD_FAILURE() << r << "," << c;
    EXPECT_EQ(wrong, 0);
}

struct ReferenceCase {
    const char* name;
    int broken[5];  // places made to disagree on lines 0, 48, 96, 144 and 192
    int layer_off;  // a line whose record has layer 3 off (-1 none)
    int in_front;   // a line whose record puts layer 3 in the front layers (-1 none)
    int line;       // the reference line expected; -1 none
};

TEST(sky, the_reference_line_needs_236_agreeing_places) {
    const ReferenceCase cases[] = {
        {"every line agrees", {0, 0, 0, 0, 0}, -1, -1, 0},
        {"236 places on line 0", {12, 0, 0, 0, 0}, -1, -1, 0},
        {"235 places on line 0", {13, 0, 0, 0, 0}, -1, -1, 48},
        {"235 on four lines, line 192 agrees", {13, 13, 13, 13, 0}, -1, -1, 192},
        {"235 on all five lines", {13, 13, 13, 13, 13}, -1, -1, -1},
        {"layer 3 off on line 0", {0, 0, 0, 0, 0}, 0, -1, 48},
        {"layer 3 in front on line 0", {0, 0, 0, 0, 0}, -1, 0, 48},
        {"nothing agrees", {248, 248, 248, 248, 248}, -1, -1, -1},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        skytest::Shape shape = skytest::default_shape(64, 64);
        shape.x_scroll = [](int line) { return uint16_t(line / 16); };  // x0 tells the line
        World world(shape);
        world.draw();
        const int lines[] = {0, 48, 96, 144, 192};
        for (int k = 0; k < 5; ++k)
            for (int j = 0; j < c.broken[k]; ++j)
                world.gen.back_buffer[size_t(lines[k]) * 496 + size_t(2 * j)] = 0xFF010203;
        if (c.layer_off >= 0) world.gen.records[size_t(c.layer_off)].scroll[3] &= 0x7FFFFFFF;
        if (c.in_front >= 0) world.gen.records[size_t(c.in_front)].layer_control |= 0x800;
        video::SkyPicture sky;
        world.make_sky(sky);
        EXPECT_EQ(sky.valid != 0, c.line >= 0);
        if (c.line >= 0) {
            EXPECT_EQ(sky.x0, c.line / 16 + 8 * shape.origin_col + 2);
        }
    }
}

struct TrustCase {
    const char* name;
    int32_t learned, confirmed;
    uint16_t game;
    bool drawn;
};

TEST(sky, only_trusted_banks_are_drawn_from_tile_ram) {
    const TrustCase cases[] = {
        {"a learned base", 512, -1, 512, true},
        {"a confirmed base equal to the game's", -1, 512, 512, true},
        {"a confirmed base equal to the game's low 14 bits", -1, 512, 0xC200, true},
        {"neither", -1, -1, 512, false},
        {"a confirmed base the game no longer has, its tiles decoding", -1, 512, 768, false},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world(skytest::default_shape(64, 8));  // bank 2 in rows 2 and 3
        world.trust(2, c.learned, c.confirmed, c.game);
        world.draw();
        video::SkyPicture sky;
        world.make_sky(sky);
        ASSERT_TRUE(sky.valid);
        EXPECT_EQ(sky.vram_tiles, c.drawn ? 512 : 384);
        EXPECT_EQ(sky.empty_cells, c.drawn ? 0 : 128);
        uint32_t tile[64];
        world.cell_pixels(3, 10, tile);
        const bool as_tile = at(sky, 80, 24) == tile[0] && at(sky, 81, 24) == tile[1] && at(sky, 80, 25) == tile[8];
        EXPECT_EQ(as_tile, c.drawn);
        if (!c.drawn) {
            // The cell carries one colour from the row below, not a decoded tile.
            for (int y = 24; y < 32; ++y)
                for (int x = 80; x < 88; ++x) EXPECT_EQ(at(sky, x, y), at(sky, 80, 24));
        }
    }
}

// Uniform tiles whose top row, bottom row and middle have colours of their own per column, so
// that a carried colour tells which neighbour row and which pixel row it came from.
skytest::Shape striped(int untrusted_from, int untrusted_to) {
    skytest::Shape s = skytest::default_shape(64, 5);
    s.cell = [=](int row, int column) {
        const int bank = row >= untrusted_from && row <= untrusted_to ? 2 : 1;
        return uint16_t(bank << 7 | (column % 32) << 2 | (row % 4));
    };
    s.pixel = [](int, int tile, int, int y) { return uint8_t(y == 0 ? tile >> 2 : y == 7 ? 32 + (tile >> 2) : 64); };
    s.colour = [](int, int index) {
        if (index < 32) return tiletest::rgb555(uint32_t(index), 3, 20);      // top rows
        if (index < 64) return tiletest::rgb555(6, uint32_t(index - 32), 9);  // bottom rows
        return tiletest::rgb555(12, 12, 12);
    };
    return s;
}

struct CarryCase {
    const char* name;
    int from, to;     // untrusted cell rows
    bool from_below;  // row 2 takes the median of the row below's top pixel rows
};

TEST(sky, empty_cells_take_the_median_colour_carried_from_a_neighbour_row) {
    const CarryCase cases[] = {
        {"an empty row between two drawn rows takes the one below", 2, 2, true},
        {"empty rows down to the bottom take the one above", 2, 4, false},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world(striped(c.from, c.to));
        world.trust(2, -1, -1, 512);
        world.draw();
        video::SkyPicture sky;
        world.make_sky(sky);
        ASSERT_TRUE(sky.valid);
        EXPECT_EQ(sky.empty_cells, 64 * (c.to - c.from + 1));
        // Column c's neighbour colour has c % 32 in one channel: the median of 64 is the 33rd
        // of the sorted values, the value of 16.
        const uint32_t v = 16 * 255 / 31;
        const uint32_t want = c.from_below ? 0xFF000000u | (20 * 255 / 31) << 16 | (3 * 255 / 31) << 8 | v
                                           : 0xFF000000u | (9 * 255 / 31) << 16 | v << 8 | (6 * 255 / 31);
        // Cell row 2 (pixel rows 16 to 23) lies between the two 13-row fades.
        for (int x = 0; x < 512; x += 37) EXPECT_EQ(at(sky, x, 19), want) << "column " << x;
    }
}

TEST(sky, a_map_with_no_trusted_bank_stays_empty) {
    World world(skytest::default_shape(64, 8));
    for (int b = 1; b <= 3; ++b) world.trust(b, -1, -1, uint16_t(256 * b));
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    ASSERT_TRUE(sky.valid);
    EXPECT_EQ(sky.empty_cells, 512);
    EXPECT_EQ(sky.top_colour, 0u);
    EXPECT_EQ(sky.bottom_colour, 0u);
    EXPECT_TRUE(std::all_of(sky.pixels.begin(), sky.pixels.end(), [](uint32_t p) { return p == 0; }));
}

TEST(sky, rebuilds_only_when_what_it_is_made_of_changes) {
    World world(skytest::default_shape(64, 8));
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    ASSERT_TRUE(sky.valid);
    const uint64_t key = sky.key, generation = sky.generation;
    EXPECT_EQ(generation, 1u);

    world.make_sky(sky);
    EXPECT_TRUE(sky.valid);
    EXPECT_EQ(sky.generation, generation);

    // A colour of the palette changes: the pixels are made again.
    tiletest::set_palette(*world.board, 256 + 3, tiletest::rgb555(1, 2, 3));
    world.make_sky(sky);
    EXPECT_EQ(sky.generation, generation + 1);
    EXPECT_NE(sky.key, key);

    // No placement: the sky is not valid, its pixels stay.
    const std::vector<uint32_t> before = sky.pixels;
    world.gen.mask_382 = true;
    world.make_sky(sky);
    EXPECT_FALSE(sky.valid);
    world.gen.mask_382 = false;
    world.gen.backdrop.map_placed = 0;
    world.make_sky(sky);
    EXPECT_FALSE(sky.valid);
    EXPECT_EQ(sky.pixels, before);
    EXPECT_EQ(sky.generation, generation + 1);
}

// ---- the stage's picture in the game ROM ------------------------------------------------------

struct RomCase {
    const char* name;
    int bank;       // where the picture is written
    int preferred;  // the extras' picture index
    int stage;
    std::function<void(skytest::Shape&)> shape;                    // tile RAM's colours
    std::function<void(int, std::vector<uint16_t>&)> rom_colours;  // the picture's
    std::function<void(World&)> after;                             // before the frame is drawn
    int index;                                                     // rom_index expected
    int compared;                                                  // rom_compared expected; -1 unchecked
    int equal;                                                     // rom_equal expected; -1 unchecked
    int rom_tiles;
};

// Bank 2 (cell rows 2 and 3) untrusted, so that only the ROM picture can draw it.
void untrust_bank_2(World& w) { w.trust(2, -1, -1, 512); }

// Every cell but the first `trusted` ones in bank 2, which is untrusted.
std::function<void(World&)> trusted_cells(size_t trusted) {
    return [trusted](World& w) {
        untrust_bank_2(w);
        for (size_t i = trusted; i < w.map.map_cells.size(); ++i) w.map.map_cells[i] = uint16_t(2 << 7 | (i % 128));
    };
}

TEST(sky, the_stage_picture_from_the_rom_fills_what_tile_ram_lacks) {
    auto disagree = [](int bank, std::vector<uint16_t>& palette) {
        if (bank == 1) palette[0] ^= 1, palette[1] ^= 1;  // colours of a few of bank 1's tiles
    };
    auto blue = [](skytest::Shape& s) {
        s.colour = [base = s.colour](int b, int i) { return uint16_t(base(b, i) | 0x7C00); };
    };
    auto no_blue = [](int, std::vector<uint16_t>& palette) {
        for (uint16_t& c : palette) c = uint16_t(c & ~0x7C00);
    };
    auto white = [](skytest::Shape& s) {
        s.colour = [base = s.colour](int b, int i) { return i == 7 ? uint16_t(0x7FFF) : base(b, i); };
    };
    auto odd_white = [](int, std::vector<uint16_t>& palette) { palette[7] = 29596; };
    auto wider = [](World& w) {
        untrust_bank_2(w);
        romtest::put16(*w.board, 1, skytest::map_desc + 4, 65);
    };
    const RomCase cases[] = {
        {"found at the preferred index", 1, 1, 4, {}, {}, untrust_bank_2, 1, 384, 384, 128},
        {"found at another index", 0, 1, 4, {}, {}, untrust_bank_2, 0, 384, 384, 128},
        {"everything in tile RAM", 1, 1, 4, {}, {}, {}, 1, 512, 512, 0},
        {"2% of the compared tiles differ", 1, 1, 4, {}, disagree, untrust_bank_2, 1, 384, -1, 0},
        {"64 compared tiles", 1, 1, 4, {}, {}, trusted_cells(64), 1, 64, 64, 448},
        {"63 compared tiles", 1, 1, 4, {}, {}, trusted_cells(63), 1, 63, 63, 0},
        {"a picture of another size", 1, 1, 4, {}, {}, wider, -1, 0, 0, 0},
        {"no stage", 1, 1, -1, {}, {}, untrust_bank_2, -1, 0, 0, 0},
        {"stage 162 whitens colour 29596", 1, 1, 162, white, odd_white, untrust_bank_2, 1, 384, 384, 128},
        {"other stages keep 29596", 1, 1, 161, white, odd_white, untrust_bank_2, 1, 384, -1, 0},
        {"stage 13 sets every colour's blue", 1, 1, 13, blue, no_blue, untrust_bank_2, 1, 384, -1, 128},
        {"other stages keep the blue", 1, 1, 12, blue, no_blue, untrust_bank_2, 1, 384, -1, 0},
    };
    for (const RomCase& c : cases) {
        SCOPED_TRACE(c.name);
        skytest::Shape shape = skytest::default_shape(64, 8);
        shape.stage = c.stage < 0 ? 4 : c.stage;
        if (c.shape) c.shape(shape);
        World world(shape);
        world.add_rom_picture(c.bank, c.preferred, c.rom_colours);
        if (c.stage < 0) world.map.map_stage = -1;
        if (c.after) c.after(world);
        world.draw();
        video::SkyPicture sky;
        world.make_sky(sky);
        ASSERT_TRUE(sky.valid);
        EXPECT_EQ(sky.rom_index, c.index);
        if (c.compared >= 0) {
            EXPECT_EQ(sky.rom_compared, c.compared);
        }
        if (c.equal >= 0) {
            EXPECT_EQ(sky.rom_equal, c.equal);
        }
        if (c.equal < 0 && c.rom_tiles == 0) {
            EXPECT_LT(sky.rom_equal * 50, sky.rom_compared * 49);
        }
        EXPECT_EQ(sky.rom_tiles, c.rom_tiles);
        EXPECT_EQ(sky.vram_tiles + sky.rom_tiles + sky.empty_cells, 512);
        if (c.rom_tiles > 0) {
            // The ROM's cells look as tile RAM would have drawn them.
            uint32_t tile[64];
            world.cell_pixels(3, 10, tile);
            EXPECT_EQ(at(sky, 80, 24), tile[0]);
            EXPECT_EQ(at(sky, 87, 31), tile[63]);
        }
    }
}

TEST(sky, the_rom_picture_is_sought_once_per_map_and_changes_the_key) {
    World plain(skytest::default_shape(64, 8));
    plain.draw();
    video::SkyPicture without;
    plain.make_sky(without);

    World world(skytest::default_shape(64, 8));
    world.add_rom_picture(1);
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    ASSERT_EQ(sky.rom_index, 1);
    EXPECT_NE(sky.key, without.key);

    // The picture is kept for the map even after the ROM stops holding it.
    romtest::put32(*world.board, 1, skytest::stage_table + 4 * 4, 0);
    tiletest::set_palette(*world.board, 256 + 3, tiletest::rgb555(1, 2, 3));
    world.make_sky(sky);
    EXPECT_EQ(sky.generation, 2u);
    EXPECT_EQ(sky.rom_index, 1);

    // Another map is sought afresh (and its picture is gone now).
    world.gen.backdrop.map_desc = skytest::map_desc + 0x1000;
    world.make_sky(sky);
    EXPECT_EQ(sky.rom_index, -1);
}

}  // namespace

TEST(sky, the_fill_colours_come_from_tile_ram_then_the_rom_then_the_edge_rows) {
    struct Case {
        const char* name;
        bool rom;  // a ROM picture whose bank 1 (the fill cells' bank) is a little redder
        bool trusted;
    };
    const Case cases[] = {
        {"the fill cells drawn from tile RAM", true, true},
        {"from the ROM picture when tile RAM cannot", true, false},
        {"from the picture's edge rows when neither can", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world(skytest::default_shape(64, 8));  // cells 0 and (7, 0) are bank 1's
        if (c.rom) {
            world.add_rom_picture(1, 1, [](int bank, std::vector<uint16_t>& palette) {
                if (bank == 1)
                    for (uint16_t& colour : palette) colour = uint16_t((colour & ~31) | 31);
            });
        }
        if (!c.trusted) world.trust(1, -1, -1, 256);
        world.draw();
        video::SkyPicture sky;
        world.make_sky(sky);
        ASSERT_TRUE(sky.valid);
        uint32_t top[64], bottom[64];
        world.cell_pixels(0, 0, top);
        world.cell_pixels(7, 0, bottom);
        if (c.trusted) {
            EXPECT_EQ(sky.top_colour, mean(top, 64));
            EXPECT_EQ(sky.bottom_colour, mean(bottom, 64));
        } else if (c.rom) {
            ASSERT_GT(sky.rom_tiles, 0);
            for (uint32_t* t : {top, bottom})
                for (int i = 0; i < 64; ++i) t[i] |= 0xFF;
            EXPECT_EQ(sky.top_colour, mean(top, 64));
            EXPECT_EQ(sky.bottom_colour, mean(bottom, 64));
        } else {
            // Bank 1's rows carry one colour from their neighbours; the fill is that colour.
            EXPECT_EQ(sky.top_colour, at(sky, 100, 10));
            EXPECT_EQ(sky.top_colour, at(sky, 3, 0));
            EXPECT_EQ(sky.bottom_colour, at(sky, 100, 53));
        }
    }
}

// ---- a sky to look at -------------------------------------------------------------------------

// A stage of 128 x 24 tiles: a sky gradient with a sun (bank 1), hills that only the ROM picture
// holds (bank 2), and ground whose bank is untrusted and so carries the hills' colour (bank 3).
skytest::Shape landscape() {
    skytest::Shape s = skytest::default_shape(128, 24);
    s.y_scroll = 40;
    s.cell = [](int row, int column) {
        const int bank = row < 10 ? 1 : row < 16 ? 2 : 3;
        return uint16_t(bank << 7 | (row % 8) << 4 | (column % 16));
    };
    s.pixel = [](int bank, int tile, int x, int y) {
        const int row = tile >> 4, column = tile & 15;
        if (bank == 1) {
            const int dx = column * 8 + x - 60, dy = row * 8 + y - 30;
            return uint8_t(dx * dx + dy * dy < 150 ? 200 : std::min(row * 8 + y, 63));
        }
        if (bank == 2) {
            const int top = 20 + int(12 * std::sin((column * 8 + x) * 0.05));
            return uint8_t((row % 6) * 8 + y < top ? 100 : 101 + (x + y) % 3);
        }
        return uint8_t(150 + (x * y) % 4);
    };
    s.colour = [](int bank, int index) {
        if (index == 200) return tiletest::rgb555(31, 28, 12);
        if (bank == 1 || index < 64) return tiletest::rgb555(uint32_t(8 + index / 8), uint32_t(14 + index / 6), 31);
        if (index == 100) return tiletest::rgb555(20, 24, 31);
        if (index < 150) return tiletest::rgb555(uint32_t(4 + index - 101), 18, 6);
        return tiletest::rgb555(18, uint32_t(12 + index - 150), 6);
    };
    return s;
}

TEST(sky, writes_a_landscape_to_look_at) {
    World world(landscape());
    world.add_rom_picture(1, 1, [](int bank, std::vector<uint16_t>& palette) {
        if (bank == 3) palette.assign(palette.size(), 0x8000);  // the ground is not in the ROM
    });
    world.trust(2, -1, -1, 512);
    world.trust(3, -1, -1, 768);
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    ASSERT_TRUE(sky.valid);
    EXPECT_GT(sky.rom_tiles, 0);
    EXPECT_GT(sky.empty_cells, 0);
    std::filesystem::create_directories(QZ3_VIDEO_OUT_DIR);
    EXPECT_TRUE(tiletest::write_picture(std::string(QZ3_VIDEO_OUT_DIR) + "/sky_landscape.png", sky.pixels, sky.width,
                                        sky.height));
    std::vector<uint32_t> wide;
    world.gen.wide_picture(wide);
    world.gen.sky_past(*world.board, 40, 40, wide);
    EXPECT_TRUE(tiletest::write_picture(std::string(QZ3_VIDEO_OUT_DIR) + "/sky_past_wide.png", wide, 1008, 512));
}
