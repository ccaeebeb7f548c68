// The layer pictures and the wide picture made from the tile generator's buffers.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/video/tile_scenes.h"
#include "video/layer_pictures.h"
#include "video/tile_gen.h"

namespace {

// Buffer pixels marked by their own position, so every picture pixel tells where it came from.
uint32_t mark(int row, int column) { return 0xFF000000u | uint32_t(row) << 12 | uint32_t(column); }

void mark_buffers(video::TileGen& gen) {
    for (int r = 0; r < 384; ++r)
        for (int c = 0; c < 496; ++c) {
            gen.back_buffer[size_t(r) * 496 + size_t(c)] = mark(r, c);
            gen.front_buffer[size_t(r) * 496 + size_t(c)] = mark(r, c) ^ 0x00800000u;
        }
    for (int r = 0; r < 384; ++r)
        for (int c = 0; c < 1008; ++c) gen.wide_buffer[size_t(r) * 1008 + size_t(c)] = mark(r, c);
}

TEST(layer_pictures, an_empty_frame_gives_transparent_pictures) {
    video::TileGen gen;
    gen.begin_frame();
    video::LayerPictures pictures;
    // Memory of earlier frames, of the pictures' own sizes and of others.
    pictures.back.assign(10, 0xFFFFFFFF);
    pictures.front.assign(496u * 384, 0xFFFFFFFF);
    pictures.wide.assign(1008u * 512, 0xFFFFFFFF);
    gen.copy_layers(pictures.back, pictures.front);
    gen.wide_picture(pictures.wide);
    ASSERT_EQ(pictures.back.size(), 496u * 384);
    ASSERT_EQ(pictures.front.size(), 496u * 384);
    ASSERT_EQ(pictures.wide.size(), 1008u * 512);
    for (const auto* p : {&pictures.back, &pictures.front, &pictures.wide})
        EXPECT_TRUE(std::all_of(p->begin(), p->end(), [](uint32_t v) { return v == 0; }));
}

TEST(layer_pictures, where_each_pixel_comes_from) {
    video::TileGen gen;
    mark_buffers(gen);
    video::LayerPictures pictures;
    gen.copy_layers(pictures.back, pictures.front);
    gen.wide_picture(pictures.wide);
    auto back = [&](int r, int c) { return pictures.back[size_t(r) * 496 + size_t(c)]; };
    auto front = [&](int r, int c) { return pictures.front[size_t(r) * 496 + size_t(c)]; };
    auto wide = [&](int r, int c) { return pictures.wide[size_t(r) * 1008 + size_t(c)]; };
    const struct {
        const char* name;
        uint32_t got;
        uint32_t expected;
    } cases[] = {
        {"picture (0, 0) is buffer (2, 2)", back(0, 0), mark(2, 2)},
        {"the front picture likewise", front(0, 0), mark(2, 2) ^ 0x00800000u},
        {"column 493 is buffer column 495", back(100, 493), mark(102, 495)},
        {"columns 494 and 495 repeat column 493", back(100, 494), mark(102, 495)},
        {"", back(100, 495), mark(102, 495)},
        {"row 381 is buffer row 383", back(381, 7), mark(383, 9)},
        {"rows 382 and 383 repeat row 381", back(382, 7), mark(383, 9)},
        {"", back(383, 495), mark(383, 495)},
        {"wide row 64 is buffer row 2", wide(64, 254), mark(2, 256)},
        {"screen pixel 2 lands on column 256", wide(100, 256), mark(38, 258)},
        {"wide columns 1006 and 1007 repeat 1005", wide(200, 1007), mark(138, 1007)},
        {"wide row 445 is buffer row 383", wide(445, 0), mark(383, 2)},
        {"wide rows 446 and 447 repeat 445", wide(446, 0), mark(383, 2)},
        {"", wide(447, 10), mark(383, 12)},
        {"wide row 0 mirrors row 127", wide(0, 5), wide(127, 5)},
        {"wide row 63 mirrors row 64", wide(63, 5), wide(64, 5)},
        {"wide row 511 mirrors row 384", wide(511, 5), wide(384, 5)},
        {"wide row 448 mirrors row 447", wide(448, 5), wide(447, 5)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

// Buffer rows 0 and 1 and columns 0 and 1 are off the board's visible picture.
TEST(layer_pictures, the_first_two_rows_and_columns_never_show) {
    const struct {
        const char* name;
        int row, column;
    } cases[] = {{"row 0", 0, 100}, {"row 1", 1, 100}, {"column 0", 100, 0}, {"column 1", 100, 1}};
    for (const auto& c : cases) {
        video::TileGen gen;
        gen.begin_frame();
        gen.back_buffer[size_t(c.row) * 496 + size_t(c.column)] = 0xFFFFFFFF;
        gen.wide_buffer[size_t(c.row) * 1008 + 256 + size_t(c.column)] = 0xFFFFFFFF;
        video::LayerPictures pictures;
        gen.copy_layers(pictures.back, pictures.front);
        gen.wide_picture(pictures.wide);
        EXPECT_EQ(std::count(pictures.back.begin(), pictures.back.end(), 0xFFFFFFFFu), 0) << c.name;
        // In the wide picture screen pixels 0 and 1 are columns 254 and 255; rows 0 and 1 are
        // covered by the mirrored rows.
        int shown = int(std::count(pictures.wide.begin(), pictures.wide.end(), 0xFFFFFFFFu));
        EXPECT_EQ(shown, c.row < 2 ? 0 : 1) << c.name;
    }
}

}  // namespace
