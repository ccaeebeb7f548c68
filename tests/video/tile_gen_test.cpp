// The scan-line renderer against a plain per-pixel renderer written here from the tile
// generator's rules, on seeded random tile RAM and registers, and a table of single pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"
#include "video/tile_ram.h"
#include "video/tile_rows.h"

namespace {

using tiletest::layer_on;
using tiletest::line_scroll_on;

// --- the reference: one pixel at a time, straight from the bytes -------------------------------

struct Reference {
    std::vector<uint32_t> back = std::vector<uint32_t>(496 * 384);
    std::vector<uint32_t> front = std::vector<uint32_t>(496 * 384);
    uint32_t back_blocks[4] = {};
};

uint32_t be16(const tk::Tarsus& b, size_t at) { return uint32_t(b.tile_ram[at]) << 8 | b.tile_ram[at + 1]; }
uint32_t be32(const tk::Tarsus& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

uint32_t channel(uint32_t v5, uint8_t offset_byte) {
    int v = 2 * int(int8_t(offset_byte)) + int(v5 * 255 / 31);
    return uint32_t(std::clamp(v, 0, 255));
}

// Layer n's pixel at (x, line), or 0 when it draws none there.
uint32_t layer_pixel(const tk::Tarsus& b, const uint32_t* regs, int n, int line, int x) {
    auto r = [&](uint32_t offset) { return video::reg(regs, offset); };
    uint32_t scroll = r(0x60 + 4 * n);
    uint32_t xs = (scroll & 0x8000) ? be16(b, 0xF6000 + size_t(n) * 0x400 + size_t(line) * 2) : scroll & 0x3FF;
    uint32_t ys = (scroll >> 16) & 0x1FF;
    uint32_t mx = uint32_t(x) + xs, my = uint32_t(line) + ys;
    uint32_t entry = be16(b, 0xF8000 + size_t(n) * 0x2000 + ((my / 8) % 64) * 128 + ((mx / 8) % 64) * 2);
    uint32_t px = mx % 8, py = my % 8, colour;
    if ((r(0x20) >> (12 + n)) & 1) {
        uint32_t pattern = (entry & 0x3FFF) * 2 + (entry >> 15);
        colour = ((be32(b, (pattern * 8 + py) * 4) >> (28 - 4 * px)) & 15) | (entry & 0x7FF0);
    } else {
        colour = b.tile_ram[(entry & 0x3FFF) * 64 + py * 8 + px] | (entry & 0x7F00);
    }
    uint32_t palette = be16(b, 0x100000 + colour * 4 + 2);
    if (palette & 0x8000) return 0;
    uint32_t offsets = r(0x40 + 4 * (n / 2));
    return 0xFF000000u | channel(palette & 31, uint8_t(offsets)) |
           channel((palette >> 5) & 31, uint8_t(offsets >> 8)) << 8 |
           channel((palette >> 10) & 31, uint8_t(offsets >> 16)) << 16;
}

void reference_line(const tk::Tarsus& b, const uint32_t* regs, int line, Reference& out) {
    auto r = [&](uint32_t offset) { return video::reg(regs, offset); };
    uint32_t mask = be32(b, 0xF7000 + size_t(line) * 4);
    for (int pair : {1, 0}) {
        int first = 2 * pair;
        bool on[2] = {(r(0x60 + 4 * first) >> 31) != 0, (r(0x64 + 4 * first) >> 31) != 0};
        uint32_t half = pair == 0 ? mask >> 16 : mask & 0xFFFF;
        for (int x = 0; x < 496; ++x) {
            int block = x / 32;
            int which = (half >> (15 - block)) & 1 ? 0 : 1;
            if (!on[which]) continue;
            int n = first + which;
            bool in_front = (r(0x20) >> (8 + n)) & 1;
            if (x % 32 == 0 && !in_front) ++out.back_blocks[n];
            uint32_t p = layer_pixel(b, regs, n, line, x);
            if (p) (in_front ? out.front : out.back)[size_t(line) * 496 + size_t(x)] = p;
        }
    }
}

// --- set-ups ------------------------------------------------------------------------------------

struct SetUp {
    const char* name;
    // Registers of each line (and tile RAM tables) from a random source.
    std::function<void(tk::Tarsus&, std::mt19937&, int line)> line_registers;
};

uint32_t random_scroll(std::mt19937& random, bool on, bool line_scroll) {
    uint32_t v = (random() & 0x01FF03FF) | (on ? layer_on : 0);
    return line_scroll ? v | line_scroll_on : v;
}

void random_layers(tk::Tarsus& b, std::mt19937& random, uint32_t control, bool line_scroll, uint32_t on = 0xF) {
    tiletest::set_reg(b, 0x20, control);
    for (int n = 0; n < 4; ++n) tiletest::set_reg(b, 0x60 + 4 * n, random_scroll(random, (on >> n) & 1, line_scroll));
    tiletest::set_reg(b, 0x40, random() & 0xFFFFFF);
    tiletest::set_reg(b, 0x44, random() & 0xFFFFFF);
}

const SetUp set_ups[] = {
    {"four_bit", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, 0xF000 | (r() & 0xF00), false); }},
    {"eight_bit", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, r() & 0xF00, false); }},
    {"mixed_depths", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, r() & 0xFF00, false); }},
    {"line_scroll", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, r() & 0xFF00, true); }},
    {"masks_all_first",
     [](tk::Tarsus& b, std::mt19937& r, int line) {
         random_layers(b, r, r() & 0xFF00, false);
         tiletest::set_line_mask(b, line, 0xFFFFFFFF);
     }},
    {"masks_all_second",
     [](tk::Tarsus& b, std::mt19937& r, int line) {
         random_layers(b, r, r() & 0xFF00, false);
         tiletest::set_line_mask(b, line, 0);
     }},
    {"offsets_minus_128",
     [](tk::Tarsus& b, std::mt19937& r, int) {
         random_layers(b, r, r() & 0xFF00, false);
         tiletest::set_reg(b, 0x40, 0x808080);
         tiletest::set_reg(b, 0x44, 0x800080);
     }},
    {"offsets_plus_127",
     [](tk::Tarsus& b, std::mt19937& r, int) {
         random_layers(b, r, r() & 0xFF00, false);
         tiletest::set_reg(b, 0x40, 0x7F7F7F);
         tiletest::set_reg(b, 0x44, 0x7F007F);
     }},
    {"all_in_front", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, 0x0F00 | (r() & 0xF000), true); }},
    {"pair_1_off", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, r() & 0xFF00, false, 0x3); }},
    {"pair_0_off", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, r() & 0xFF00, false, 0xC); }},
    {"one_layer_a_pair", [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, r() & 0xFF00, true, 0x6); }},
    {"layers_on_by_line",
     [](tk::Tarsus& b, std::mt19937& r, int) { random_layers(b, r, r() & 0xFF00, r() & 1, r() & 0xF); }},
    // Three tiles repeated over every layer, so that a line meets each tile row many times, in
    // both pairs with their own offsets, and those tiles' colours written anew before each line:
    // each line and each pair shows the colours it was drawn with.
    {"three_tiles_recoloured_by_line",
     [](tk::Tarsus& b, std::mt19937& r, int line) {
         if (line == 0) {
             const uint16_t tiles[3] = {uint16_t(r()), uint16_t(r()), uint16_t(r())};
             for (int n = 0; n < 4; ++n)
                 for (int row = 0; row < 64; ++row)
                     for (int column = 0; column < 64; ++column)
                         tiletest::set_entry(b, n, row, column, tiles[(row + column + n) % 3]);
         }
         for (int column = 0; column < 3; ++column) {
             const uint16_t tile = tiletest::entry(b, 0, 0, column);
             for (uint32_t c = 0; c < 16; ++c) tiletest::set_palette(b, (tile & 0x7FF0u) | c, uint16_t(r()));
             for (uint32_t c = 0; c < 256; ++c) tiletest::set_palette(b, (tile & 0x7F00u) | c, uint16_t(r()));
         }
         random_layers(b, r, r() & 0xFF00, r() & 1);
     }},
    // Entries whose two bytes are equal share one slot of the line's tile-row cache: a row of
    // them, in random order with repeats, keeps evicting rows that the line still draws.
    {"tiles_sharing_cache_slots",
     [](tk::Tarsus& b, std::mt19937& r, int line) {
         if (line == 0)
             for (int n = 0; n < 4; ++n)
                 for (int row = 0; row < 64; ++row)
                     for (int column = 0; column < 64; ++column) {
                         const uint16_t byte = uint16_t(r() % 12);
                         tiletest::set_entry(b, n, row, column, uint16_t(byte << 8 | byte | (r() & 0x8080)));
                     }
         random_layers(b, r, r() & 0xFF00, r() & 1);
     }},
};

class RenderLineMatchesReference : public testing::TestWithParam<SetUp> {};

TEST_P(RenderLineMatchesReference, on_random_tile_ram) {
    auto board = tiletest::make_tile_board();
    video::TileGen gen;
    for (uint32_t seed : {1u, 2u, 3u}) {
        tiletest::fill_random(*board, seed * 7919);
        std::mt19937 random(seed);
        Reference expected;
        gen.begin_frame();
        for (int line = 0; line < 384; ++line) {
            GetParam().line_registers(*board, random, line);
            video::LineRegs regs = video::LineRegs::of(*board);
            gen.render_line(*board, uint32_t(line), &regs);
            reference_line(*board, regs.words, line, expected);
        }
        for (int line = 0; line < 384; ++line) {
            const size_t at = size_t(line) * 496;
            ASSERT_TRUE(
                std::equal(expected.back.begin() + at, expected.back.begin() + at + 496, gen.back_buffer.begin() + at))
                << "back, seed " << seed << ", line " << line;
            ASSERT_TRUE(std::equal(expected.front.begin() + at, expected.front.begin() + at + 496,
                                   gen.front_buffer.begin() + at))
                << "front, seed " << seed << ", line " << line;
            const uint32_t* wide = gen.wide_buffer.data() + size_t(line) * 1008;
            ASSERT_TRUE(std::equal(wide + 256, wide + 752, expected.back.begin() + at)) << "wide, line " << line;
            ASSERT_TRUE(gen.records[size_t(line)].valid);
        }
        for (int n = 0; n < 4; ++n) EXPECT_EQ(gen.scrolls.back_blocks[n], expected.back_blocks[n]) << "layer " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(set_ups, RenderLineMatchesReference, testing::ValuesIn(set_ups),
                         [](const testing::TestParamInfo<SetUp>& info) { return std::string(info.param.name); });

// --- single pixels ------------------------------------------------------------------------------

// Layer 0 unscrolled, 4-bit, every tile of its name table the pattern of colour index 1, mask
// choosing it everywhere: pixel (0, line 0) is colour 1's palette entry through the offsets.
struct PixelCase {
    const char* name;
    uint16_t palette;
    uint32_t offsets;  // register 0x40
    uint32_t expected;
};

TEST(render_line, single_pixel_colours) {
    const PixelCase cases[] = {
        {"bit 15 is never drawn", 0x8000, 0, 0},
        {"bit 15 with a colour is never drawn", 0xFFFF, 0, 0},
        {"0 with no offset is opaque black", 0x0000, 0, 0xFF000000},
        {"white", 0x7FFF, 0, 0xFFFFFFFF},
        {"red 31 green 16 blue 1", tiletest::rgb555(31, 16, 1), 0, 0xFF0883FF},
        {"offset 0x80 takes every channel to 0", 0x7FFF, 0x808080, 0xFF000000},
        {"offset 0x7F adds 254", 0x0000, 0x7F7F7F, 0xFFFEFEFE},
        {"offsets per channel", tiletest::rgb555(16, 16, 16), 0x10F001, 0xFFA36385},
    };
    for (const PixelCase& c : cases) {
        auto board = tiletest::make_tile_board();
        const uint8_t ones[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        tiletest::set_tile4(*board, 0, ones);
        tiletest::set_palette(*board, 1, c.palette);
        tiletest::set_reg(*board, 0x20, 0x1000);
        tiletest::set_reg(*board, 0x60, layer_on);
        tiletest::set_reg(*board, 0x40, c.offsets);
        tiletest::set_all_line_masks(*board, 0xFFFF0000);
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        EXPECT_EQ(gen.back_buffer[0], c.expected) << c.name;
        EXPECT_EQ(gen.back_buffer[496 * 384 - 1], c.expected) << c.name << ", last pixel";
    }
}

// A line on which nothing reaches the back layer clears the wide margins; one that draws keeps
// what the margins hold.
TEST(render_line, wide_margins_cleared_only_on_an_empty_back_line) {
    struct Case {
        const char* name;
        uint32_t control;
        uint32_t layer0;
        bool margins_kept;
    };
    const Case cases[] = {
        {"both pairs off", 0, 0, false},
        {"only a front layer draws", 0x0100, layer_on, false},
        {"a back layer draws", 0, layer_on, true},
    };
    for (const Case& c : cases) {
        auto board = tiletest::make_tile_board();
        tiletest::set_reg(*board, 0x20, c.control);
        tiletest::set_reg(*board, 0x60, c.layer0);
        tiletest::set_all_line_masks(*board, 0xFFFF0000);  // tile 0 of colour 0: opaque black
        video::TileGen gen;
        gen.begin_frame();
        std::fill(gen.wide_buffer.begin(), gen.wide_buffer.end(), 0x12345678u);
        video::LineRegs regs = video::LineRegs::of(*board);
        gen.render_line(*board, 5, &regs);
        const uint32_t* wide = gen.wide_buffer.data() + 5 * 1008;
        // A back layer that draws is continued into both margins (here its opaque black tile).
        EXPECT_EQ(wide[0], c.margins_kept ? 0xFF000000u : 0u) << c.name;
        EXPECT_EQ(wide[1007], c.margins_kept ? 0xFF000000u : 0u) << c.name;
        EXPECT_EQ(wide[256], c.margins_kept ? 0xFF000000u : 0u) << c.name;
    }
}

TEST(render_line, lines_past_383_and_the_16th_block) {
    auto board = tiletest::make_tile_board();
    tiletest::set_reg(*board, 0x60, layer_on);
    tiletest::set_reg(*board, 0x64, layer_on);
    tiletest::set_palette(*board, 0, 0x001F);
    // Only block 15 chooses layer 0; layer 1's tile 1 is transparent (colour 0 of its pattern
    // is entry 0's palette, so give it another bank).
    tiletest::set_all_line_masks(*board, 0x00010000);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) tiletest::set_entry(*board, 1, r, c, 0x0100);
    tiletest::set_palette(*board, 0x100, 0x8000);
    video::TileGen gen;
    gen.begin_frame();
    video::LineRegs regs = video::LineRegs::of(*board);
    gen.render_line(*board, 384, &regs);
    gen.render_line(*board, 1000, &regs);
    EXPECT_TRUE(std::all_of(gen.back_buffer.begin(), gen.back_buffer.end(), [](uint32_t p) { return p == 0; }));
    gen.render_line(*board, 10, &regs);
    const uint32_t* row = gen.back_buffer.data() + 10 * 496;
    EXPECT_EQ(std::count(row, row + 496, 0xFF0000FFu), 16) << "block 15 shows 16 pixels";
    EXPECT_EQ(row[479], 0u);
    EXPECT_EQ(row[480], 0xFF0000FFu);
    EXPECT_EQ(gen.back_buffer[11 * 496], 0u) << "nothing spills into the next line";
    EXPECT_EQ(gen.scrolls.back_blocks[0], 1u);
}

TEST(render_line, line_scroll_uses_the_whole_16_bit_value) {
    auto board = tiletest::make_tile_board();
    // Tile column c of layer 0 has colour c (8-bit tiles: tile c is all index c).
    for (int c = 0; c < 64; ++c) {
        uint8_t pixels[64];
        std::fill(pixels, pixels + 64, uint8_t(c));
        tiletest::set_tile8(*board, uint32_t(c), pixels);
        for (int r = 0; r < 64; ++r) tiletest::set_entry(*board, 0, r, c, uint16_t(c));
        tiletest::set_palette(*board, uint32_t(c), uint16_t(c));
    }
    tiletest::set_reg(*board, 0x60, layer_on | line_scroll_on | 0x3FF);  // bits 0-9 are not used
    tiletest::set_all_line_masks(*board, 0xFFFF0000);
    const struct {
        uint16_t scroll;
        uint32_t first_column;
    } cases[] = {{0, 0}, {8, 1}, {0xFFF8, 63}, {0x8000 + 16, 2}, {512 + 24, 3}};
    for (auto c : cases) {
        tiletest::set_line_scroll(*board, 0, 0, c.scroll);
        video::TileGen gen;
        gen.begin_frame();
        video::LineRegs regs = video::LineRegs::of(*board);
        gen.render_line(*board, 0, &regs);
        EXPECT_EQ(gen.back_buffer[0] & 0xFF, video::offset_channel(c.first_column & 31, 0)) << c.scroll;
        EXPECT_EQ(gen.scrolls.x[0][0], c.scroll);
    }
}

// The frame's line-mask test: more than 192 lines drawing layer 2 or 3 in an edge block.
TEST(render_line, mask_382_flag) {
    const struct {
        int lines;
        uint32_t mask;
        bool expected;
    } cases[] = {
        {192, 0x0001, false}, {193, 0x0001, true}, {193, 0x8000, true}, {384, 0x7FFE, false}, {384, 0xFFFF0000, false}};
    for (auto c : cases) {
        auto board = tiletest::make_tile_board();
        for (int line = 0; line < c.lines; ++line) tiletest::set_line_mask(*board, line, c.mask);
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        EXPECT_EQ(gen.mask_382, c.expected) << c.lines << " lines of " << std::hex << c.mask;
    }
}

TEST(render_line, current_regs_is_the_line_copy_only_while_drawing) {
    auto board = tiletest::make_tile_board();
    video::TileGen gen;
    EXPECT_EQ(gen.current_regs(*board), board->tile_regs);
    video::LineRegs regs = video::LineRegs::of(*board);
    gen.begin_frame();
    gen.render_line(*board, 7, &regs);
    EXPECT_EQ(gen.current_regs(*board), board->tile_regs);
}

// --- tile rows ----------------------------------------------------------------------------------

// A row's pixels are made eight at a time: each equals the colour tables' pixel of its palette
// entry, or 0 where the entry is transparent, for every palette entry and every offset byte.
TEST(tile_rows, pixels_follow_the_colour_tables_for_every_entry_and_offset) {
    for (uint32_t o = 0; o < 256; ++o) {
        video::ColourTables tables;
        tables.make_for(o | (255 - o) << 8 | (o ^ 0x5A) << 16);  // each channel its own offset
        const video::RowColours colours(tables);
        for (uint32_t first = 0; first < 0x10000; first += 8) {
            video::TileRow row;
            for (uint32_t i = 0; i < 8; ++i) row.palette[i] = uint16_t(first + i * 0x1111);
            video::finish_tile_row(row, colours);
            int transparent = 0;
            for (int i = 0; i < 8; ++i) {
                const uint16_t p = row.palette[i];
                transparent += p >> 15;
                ASSERT_EQ(row.pixel[i], video::transparent(p) ? 0u : tables.pixel(p))
                    << "offsets " << std::hex << o << ", entry " << p;
            }
            ASSERT_EQ(row.shows, transparent == 8   ? video::row_hidden
                                 : transparent == 0 ? video::row_solid
                                                    : video::row_partly);
        }
    }
}

// Laying pixels first to first + count - 1 of a row, plain or mirrored, changes exactly those
// places whose pixel is drawn.
TEST(tile_rows, laying_a_row_keeps_what_is_below_where_it_is_transparent) {
    std::mt19937 random(8);
    video::ColourTables tables;
    tables.make_for(0x102030);
    for (int trial = 0; trial < 300; ++trial) {
        video::TileRow row;
        const uint32_t transparent = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 0xFF : random() & 0xFF;
        for (int i = 0; i < 8; ++i)
            row.palette[i] = uint16_t((random() & 0x7FFF) | ((transparent >> i & 1) ? 0x8000 : 0));
        video::finish_tile_row(row, video::RowColours(tables));
        for (int first = 0; first < 8; ++first)
            for (int count = 1; first + count <= 8; ++count)
                for (bool mirrored : {false, true}) {
                    uint32_t line[12], expected[12];
                    for (int i = 0; i < 12; ++i) line[i] = expected[i] = 0xAB000000u | uint32_t(random() & 0xFFFFFF);
                    for (int i = 0; i < count; ++i) {
                        const uint16_t p = row.palette[mirrored ? 7 - (first + i) : first + i];
                        if (!video::transparent(p)) expected[2 + i] = tables.pixel(p);
                    }
                    video::lay_tile_row(row, first, count, mirrored, line + 2);
                    ASSERT_TRUE(std::equal(line, line + 12, expected))
                        << "first " << first << " count " << count << " mirrored " << mirrored;
                }
    }
}

// Laying part of a row eight pixels at a time under a mask gives what laying it pixel by pixel
// gives, and stores the places past the part again unchanged.
TEST(tile_rows, a_part_laid_under_a_mask_matches_the_part_laid_pixel_by_pixel) {
    std::mt19937 random(9);
    video::ColourTables tables;
    tables.make_for(0x405060);
    for (uint32_t transparent : {0x00u, 0xFFu, 0x81u, 0x3Cu, 0x55u, 0xAAu}) {
        video::TileRow row;
        for (int i = 0; i < 8; ++i)
            row.palette[i] = uint16_t((random() & 0x7FFF) | ((transparent >> i & 1) ? 0x8000 : 0));
        video::finish_tile_row(row, video::RowColours(tables));
        for (int first = 0; first < 8; ++first)
            for (int count = 1; first + count <= 8; ++count) {
                uint32_t line[12], expected[12];
                for (int i = 0; i < 12; ++i) line[i] = expected[i] = 0xAB000000u | uint32_t(random() & 0xFFFFFF);
                video::lay_tile_row(row, first, count, false, expected + 2);
                video::lay_row_part(row, first, count, line + 2);
                ASSERT_TRUE(std::equal(line, line + 12, expected))
                    << "transparent " << std::hex << transparent << std::dec << " first " << first << " count "
                    << count;
            }
    }
}

}  // namespace
