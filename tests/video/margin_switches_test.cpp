// The margins' diagnostic and test switches, each read once per process: this file runs in two
// processes, one with QZ3_NO_SEEN and QZ3_NO_GLOBAL set, one with QZ3_EXT_MARK and QZ3_MEM_MARK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace {

using tiletest::layer_on;
using tiletest::rgb555;

// Each process's cases carry a suite name of their own.
#ifndef QZ3_SWITCH_SUITE
#define QZ3_SWITCH_SUITE margin_switches
#endif

bool set(const char* name) { return std::getenv(name) != nullptr; }

uint32_t pixel_of(uint16_t palette) {
    return 0xFF000000u | video::offset_channel(palette & 31, 0) |
           uint32_t(video::offset_channel((palette >> 5) & 31, 0)) << 8 |
           uint32_t(video::offset_channel((palette >> 10) & 31, 0)) << 16;
}

uint32_t halfway(uint32_t pixel, uint32_t mark) {
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((pixel >> shift) & 0xFF) + ((mark >> shift) & 0xFF)) / 2) << shift;
    return out;
}

uint32_t wide_at(const video::TileGen& gen, int line, int x) {
    return gen.wide_buffer[size_t(line) * video::wide_width + size_t(x + video::margin_width)];
}

// Layer 2 alone, 8-bit, every tile 10 of one colour: its margins are the row's entry repeated.
std::unique_ptr<tk::Tarsus> uniform_layer(uint16_t colour) {
    auto board = tiletest::make_tile_board();
    tiletest::set_reg(*board, 0x68, layer_on);
    tiletest::set_all_line_masks(*board, 0xFFFFFFFF);
    tiletest::set_palette(*board, 1, colour);
    uint8_t pixels[64];
    std::fill(pixels, pixels + 64, 1);
    tiletest::set_tile8(*board, 10, pixels);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) tiletest::set_entry(*board, 2, r, c, 10);
    return board;
}

TEST(QZ3_SWITCH_SUITE, ext_mark_tints_the_repeated_entry_blue) {
    const uint16_t colour = rgb555(20, 10, 4);
    auto board = uniform_layer(colour);
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    const uint32_t expected = set("QZ3_EXT_MARK") ? halfway(pixel_of(colour), 0xFF0000) : pixel_of(colour);
    EXPECT_EQ(wide_at(gen, 30, 500), expected);
    EXPECT_EQ(wide_at(gen, 30, -200), expected);
    EXPECT_EQ(wide_at(gen, 30, 100), pixel_of(colour));  // the screen is never marked
}

TEST(QZ3_SWITCH_SUITE, remembered_pixels_unless_no_seen_marked_with_mem_mark) {
    const uint16_t drawn = rgb555(0, 10, 10), remembered = rgb555(20, 10, 30);
    auto board = uniform_layer(drawn);
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    video::TileGen::SeenLayer& seen = gen.seen[2];
    const int32_t mx = seen.base_x + 496, my = seen.base_y + 8;
    const uint32_t at = video::SeenLayer::cell(mx, my);
    seen.seen_x[at] = mx;
    seen.seen_y[at] = my;
    seen.seen_colour[at] = remembered;
    tiletest::draw_frame(gen, *board);
    uint32_t expected = pixel_of(remembered);
    if (set("QZ3_MEM_MARK"))
        expected =
            0xFF000000u | (expected & 0xFF) / 2 | (expected & 0xFF00) | 0xC000 | ((expected >> 16 & 0xFF) / 2) << 16;
    if (set("QZ3_NO_SEEN")) expected = pixel_of(drawn);
    EXPECT_EQ(wide_at(gen, 8, 496), expected);
}

TEST(QZ3_SWITCH_SUITE, a_failed_registration_forgets_the_record_without_the_global_search) {
    // A new picture where the old one was: the near and wide searches find nothing above 90 %.
    // The global search finds nothing at all, which keeps the record; without it the layer is
    // lost and its record emptied.
    auto board = tiletest::make_tile_board();
    tiletest::set_reg(*board, 0x68, layer_on | 100);
    tiletest::set_all_line_masks(*board, 0xFFFFFFFF);
    std::mt19937 random(21);
    for (uint32_t i = 1; i <= 200; ++i)
        tiletest::set_palette(*board, i, rgb555(random() & 31, random() & 31, random() & 31));
    for (uint32_t code = 0; code < 64; ++code) {
        uint8_t pixels[64];
        for (uint8_t& p : pixels) p = uint8_t(1 + random() % 200);
        tiletest::set_tile8(*board, code, pixels);
    }
    auto shuffle = [&] {
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) tiletest::set_entry(*board, 2, r, c, uint16_t(random() & 63));
    };
    shuffle();
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    const video::TileGen::SeenLayer& seen = gen.seen[2];
    const int32_t mx = seen.base_x + 20, my = seen.base_y + 30;  // not on the screen again below
    shuffle();
    tiletest::set_reg(*board, 0x68, layer_on | 150);
    tiletest::draw_frame(gen, *board);
    EXPECT_EQ(seen.holds(video::SeenLayer::cell(mx, my), mx, my), !set("QZ3_NO_GLOBAL"));
    EXPECT_EQ(seen.shift_x, 0);
}

}  // namespace
