// The select screen's layers: change tracking, the lines it redraws, the solid rule, the layer
// order and the pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace {

using tiletest::layer_on;

constexpr uint32_t sentinel = 0x12345678;

// 8-bit tiles 0 to 255, each all of colour index = its number; every colour opaque and its own
// value, so a palette entry names the layer (64 x layer + column) that drew it.
void colour_per_column(tk::Tarsus& board) {
    uint8_t pixels[64];
    for (uint32_t t = 0; t < 256; ++t) {
        std::fill(pixels, pixels + 64, uint8_t(t));
        tiletest::set_tile8(board, t, pixels);
        tiletest::set_palette(board, t, uint16_t(t));
    }
    for (int n = 0; n < 4; ++n)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) tiletest::set_entry(board, n, r, c, uint16_t(64 * n + c));
}

struct SelectBoard {
    std::unique_ptr<tk::Tarsus> board = tiletest::make_tile_board();
    video::TileGen gen;

    SelectBoard() {
        colour_per_column(*board);
        tiletest::set_reg(*board, 0x60, layer_on);
        tiletest::set_all_line_masks(*board, 0xFFFFFFFF);
        gen.select_screen = 1;
    }
    void frame() { tiletest::draw_frame(gen, *board); }
    uint32_t colour(int line, int x) const { return gen.colour_lines[size_t(line) * 496 + size_t(x)]; }
    void mark_colour_lines() { std::fill(gen.colour_lines.begin(), gen.colour_lines.end(), sentinel); }
};

TEST(select_screen, the_first_frame_draws_every_line) {
    SelectBoard s;
    s.frame();
    EXPECT_TRUE(s.gen.everything_changed);
    EXPECT_EQ(s.colour(0, 0), 0x80000000u | 0);
    EXPECT_EQ(s.colour(383, 495), 0x80000000u | 61) << "column 61 of layer 0";
}

// A change of the colour offsets alone redraws nothing but the frame's band of 24 lines; the
// offsets reach the picture from each line's stored registers.
TEST(select_screen, colour_offsets_alone_redraw_only_the_band) {
    SelectBoard s;
    s.frame();
    s.frame();  // frames since full change 1: band 1
    EXPECT_FALSE(s.gen.everything_changed);
    s.mark_colour_lines();
    tiletest::set_reg(*s.board, 0x40, 0x7F7F7F);
    s.frame();  // band 2: lines 48 to 71
    EXPECT_FALSE(s.gen.everything_changed);
    EXPECT_EQ(s.gen.refresh_band, 2);
    const struct {
        int line;
        bool redrawn;
    } lines[] = {{0, false}, {47, false}, {48, true}, {71, true}, {72, false}, {383, false}};
    for (auto l : lines) EXPECT_EQ(s.colour(l.line, 10) != sentinel, l.redrawn) << "line " << l.line;

    std::vector<uint32_t> select, wide;
    s.gen.select_pictures(select, wide);
    EXPECT_EQ(select[50 * 496 + 10], 0xFFFEFEFEu | video::offset_channel(1, 254)) << "line 52 through offset +254";
    EXPECT_TRUE(wide.empty()) << "no wide flag: no wide picture";
}

TEST(select_screen, a_changed_name_table_row_redraws_its_neighbours) {
    const struct {
        int row;
        uint64_t rows;
    } cases[] = {{10, 0x7ull << 9}, {0, 0x3ull | 1ull << 63}, {63, 1ull | 3ull << 62}};
    for (auto c : cases) {
        SelectBoard s;
        s.frame();
        s.frame();
        s.mark_colour_lines();
        tiletest::set_entry(*s.board, 2, c.row, 5, 0x0099);  // layer 2 is off: only its rows count
        s.frame();
        EXPECT_FALSE(s.gen.everything_changed);
        EXPECT_EQ(s.gen.changed_rows[2], c.rows) << "row " << c.row;
        EXPECT_EQ(s.gen.changed_rows[0], 0u);
        for (int line = 0; line < 384; ++line) {
            bool band = line / 24 == s.gen.refresh_band;
            bool under = (c.rows >> (line / 8)) & 1;
            ASSERT_EQ(s.colour(line, 0) != sentinel, band || under) << "row " << c.row << ", line " << line;
        }
    }
}

TEST(select_screen, every_16th_frame_clears_the_class_caches) {
    SelectBoard s;
    s.frame();
    for (int f = 1; f < 16; ++f) s.frame();
    EXPECT_EQ(s.gen.refresh_band, 15);
    EXPECT_NE(std::count(s.gen.region_classes.begin(), s.gen.region_classes.end(), 0), 4 * 64 * 64);
    s.mark_colour_lines();
    s.frame();
    EXPECT_EQ(s.gen.refresh_band, 0);
    EXPECT_NE(s.colour(0, 0), sentinel) << "band 0";
    EXPECT_EQ(s.colour(24, 0), sentinel);
}

// A fully opaque tile is solid when at least one of its 8 neighbours is fully opaque and the
// opaque ones are at least twice the partly transparent ones.
TEST(select_screen, the_solid_rule) {
    const struct {
        const char* name;
        int centre;  // 1 opaque, 2 partly, 3 clear
        int opaque, partly;
        bool solid;
    } cases[] = {
        {"opaque among clear tiles", 1, 0, 0, false},
        {"one opaque neighbour", 1, 1, 0, true},
        {"one opaque, one partly", 1, 1, 1, false},
        {"two opaque, one partly", 1, 2, 1, true},
        {"all opaque", 1, 8, 0, true},
        {"four opaque, three partly", 1, 4, 3, false},
        {"a partly clear tile is never solid", 2, 8, 0, false},
    };
    for (const auto& c : cases) {
        auto board = tiletest::make_tile_board();
        uint8_t pixels[64];
        const uint16_t tiles[4] = {0, 1, 2, 3};  // by class; tile 3 keeps its zero pattern
        std::fill(pixels, pixels + 64, uint8_t(1));
        tiletest::set_tile8(*board, 1, pixels);
        pixels[9] = 0;
        tiletest::set_tile8(*board, 2, pixels);
        tiletest::set_palette(*board, 0, 0x8000);
        tiletest::set_palette(*board, 1, 0x1234);
        for (int r = 0; r < 64; ++r)
            for (int col = 0; col < 64; ++col) tiletest::set_entry(*board, 0, r, col, tiles[3]);
        tiletest::set_entry(*board, 0, 10, 10, tiles[c.centre]);
        const int around[8][2] = {{9, 9}, {9, 10}, {9, 11}, {10, 9}, {10, 11}, {11, 9}, {11, 10}, {11, 11}};
        for (int i = 0; i < 8; ++i) {
            int cls = i < c.opaque ? 1 : i < c.opaque + c.partly ? 2 : 3;
            tiletest::set_entry(*board, 0, around[i][0], around[i][1], tiles[cls]);
        }
        tiletest::set_reg(*board, 0x60, layer_on);
        video::TileGen gen;
        video::TileGen::SelectSetup setup;
        setup.ram = board->tile_ram.data();
        setup.line = 83;
        setup.layers[0] = video::layer_line(setup.ram, board->tile_regs, 0, 83);
        uint8_t solid = 9;
        uint16_t palette = gen.select_pixel(setup, 0, 84, solid);
        EXPECT_EQ(solid, c.solid ? 1 : 0) << c.name;
        EXPECT_EQ(palette, 0x1234) << c.name;
    }
}

// Candidates: the front layers among the two that the mask picks (pair 0's first), then the
// back ones; the wide pixel takes the first opaque one.
TEST(select_screen, front_layers_come_first) {
    const struct {
        const char* name;
        uint32_t control;
        uint32_t mask;
        int layer;
    } cases[] = {
        {"both back: pair 0's layer", 0, 0xFFFFFFFF, 0},
        {"pair 1's layer in front", 0x0400, 0xFFFFFFFF, 2},
        {"both in front: pair 0's layer", 0x0500, 0xFFFFFFFF, 0},
        {"the mask picks layers 1 and 3", 0x0800, 0x00000000, 3},
    };
    for (const auto& c : cases) {
        SelectBoard s;
        s.gen.select_wide = 1;
        tiletest::set_reg(*s.board, 0x20, c.control);
        for (int n = 0; n < 4; ++n) tiletest::set_reg(*s.board, 0x60 + 4 * uint32_t(n), layer_on);
        tiletest::set_all_line_masks(*s.board, c.mask);
        s.frame();
        const uint32_t expected = 64u * uint32_t(c.layer) + 1;  // screen x 8: column 1
        EXPECT_EQ(s.colour(0, 8), 0x80000000u | (c.layer >= 2 ? 0x8000u : 0) | expected) << c.name;
        video::ColourTables tables;
        tables.make_for(0);
        EXPECT_EQ(s.gen.select_wide_buffer[256 + 8], tables.pixel(uint16_t(expected))) << c.name;
    }
}

// Past the screen edges the select wide buffer follows the name table, wrapping every 512
// pixels of map; with the wide flag the margins are drawn every frame.
TEST(select_screen, wide_margins_follow_the_name_tables) {
    SelectBoard s;
    s.gen.select_wide = 1;
    tiletest::set_reg(*s.board, 0x60, layer_on | 16);  // x scroll 16: two columns
    s.frame();
    s.frame();
    std::fill(s.gen.select_wide_buffer.begin(), s.gen.select_wide_buffer.end(), sentinel);
    s.frame();
    video::ColourTables tables;
    tables.make_for(0);
    const struct {
        int x;
        uint32_t column;
    } cases[] = {{-256, (16 - 256 + 512) / 8}, {-1, 1}, {496, (16 + 496) % 512 / 8}, {751, (16 + 751) % 512 / 8}};
    for (auto c : cases) {
        const uint32_t* line = s.gen.select_wide_buffer.data() + 100 * 1008;
        EXPECT_EQ(line[c.x + 256], tables.pixel(uint16_t(c.column))) << "x " << c.x;
    }
    EXPECT_EQ(s.gen.select_wide_buffer[100 * 1008 + 256 + 10], sentinel) << "the screen part waits for a redraw";
}

TEST(select_screen, pictures_rows_382_and_383_come_from_line_383) {
    SelectBoard s;
    s.gen.select_wide = 1;
    s.frame();
    s.gen.colour_lines[383 * 496 + 2] = 0x80000000u | 0x001F;
    s.gen.colour_lines[383 * 496 + 495] = 0x80000000u | 0x03E0;
    s.gen.select_wide_buffer[383 * 1008 + 2] = 0xFF00FF00u;
    std::vector<uint32_t> select, wide;
    s.gen.select_pictures(select, wide);
    ASSERT_EQ(select.size(), 496u * 384);
    ASSERT_EQ(wide.size(), 1008u * 384);
    for (int row : {381, 382, 383}) {
        EXPECT_EQ(select[size_t(row) * 496], 0xFF0000FFu) << row;
        EXPECT_EQ(select[size_t(row) * 496 + 493], 0xFF00FF00u) << row << ": buffer column 495";
        EXPECT_EQ(select[size_t(row) * 496 + 495], 0xFF00FF00u) << row << ": repeats column 493";
        EXPECT_EQ(wide[size_t(row) * 1008], 0xFF00FF00u) << row;
        EXPECT_EQ(wide[size_t(row) * 1008 + 1006], 0u) << row << ": the last two wide columns stay clear";
    }
    s.gen.colour_lines[100 * 496 + 7] = 0x1234;  // not drawn: bit 31 clear
    s.gen.select_pictures(select, wide);
    EXPECT_EQ(select[98 * 496 + 5], 0u);
}

}  // namespace
