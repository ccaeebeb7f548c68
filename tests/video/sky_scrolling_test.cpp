// The sky over a stage the backdrop check finds by itself: a scrolling world whose map lies in
// the program ROM and whose name table is refilled at the scroll edge frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/video/scrolling_world.h"
#include "tests/video/tile_scenes.h"
#include "video/sky.h"
#include "video/tile_gen.h"

namespace {

TEST(sky_scrolling, the_sky_lies_under_the_screen_frame_by_frame) {
    worldtest::ScrollingWorld world(2048, 64);
    video::TileGen gen;
    video::SkyPicture sky;
    world.start(300 * 8, 40);
    std::vector<uint32_t> back, front, wide;
    uint64_t last_generation = 0;
    int rebuilds = 0;
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        world.scroll_to(300 * 8 + 5 * frame);
        world.draw_frame(gen);
        ASSERT_TRUE(gen.backdrop.map_placed);
        gen.make_sky(world.board(), sky);
        ASSERT_TRUE(sky.valid);
        ASSERT_EQ(sky.width, 2048 * 8);
        ASSERT_EQ(sky.height, 64 * 8);
        if (sky.generation != last_generation) ++rebuilds, last_generation = sky.generation;

        // Every screen pixel is the sky's pixel at the placement, and the sky's is the map's
        // (outside the 56-row fades).
        gen.copy_layers(back, front);
        int wrong = 0;
        for (int r = 0; r < 382; r += 3)
            for (int c = 0; c < 494; c += 3) {
                if (sky.y0 + r < 56 || sky.y0 + r >= sky.height - 56) continue;
                const uint32_t pixel = sky.pixels[size_t(sky.y0 + r) * size_t(sky.width) + size_t(sky.x0 + c)];
                if (pixel != back[size_t(r) * 496 + size_t(c)] ||
                    pixel != world.map_pixel(world.camera_x() + c + 2, world.camera_y() + r + 2))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);

        // The rows past the screen continue the map.
        gen.wide_picture(wide);
        gen.sky_past(world.board(), 30, 30, wide);
        int wrong_past = 0;
        for (const int row : {34, 50, 61, 446, 460, 475})
            for (int c = 0; c < 1006; c += 7) {
                const int y = world.camera_y() + row - 62;
                if (wide[size_t(row) * 1008 + size_t(c)] != world.map_pixel(world.camera_x() + c - 254, y))
                    ++wrong_past;
            }
        EXPECT_EQ(wrong_past, 0);
    }
    // The pixels are made again when the banks learned from the screen change, never for a frame
    // that shows the same screen again.
    std::printf("(test) the sky was made %d times in 40 scrolled frames\n", rebuilds);
    world.scroll_to(world.camera_x());
    world.draw_frame(gen);
    gen.make_sky(world.board(), sky);
    EXPECT_TRUE(sky.valid);
    EXPECT_EQ(sky.generation, last_generation);
    std::filesystem::create_directories(QZ3_VIDEO_OUT_DIR);
    const int x = sky.x0 - 400;
    std::vector<uint32_t> part;
    for (int r = 0; r < sky.height; ++r)
        part.insert(part.end(), sky.pixels.begin() + r * sky.width + x, sky.pixels.begin() + r * sky.width + x + 1400);
    EXPECT_TRUE(
        tiletest::write_picture(std::string(QZ3_VIDEO_OUT_DIR) + "/sky_scrolling_world.png", part, 1400, sky.height));
    EXPECT_TRUE(tiletest::write_picture(std::string(QZ3_VIDEO_OUT_DIR) + "/sky_scrolling_wide.png", wide, 1008, 512));
}

}  // namespace
