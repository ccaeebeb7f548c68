// The sky with its two switches set for the whole process: QZ3_NO_SKY_ROM keeps the stage's ROM
// picture out of the pixels (it is still sought and compared) and QZ3_NO_SKY_PAST leaves the rows
// past the screen as the wide picture has them.
#include <gtest/gtest.h>

#include <vector>

#include "tests/video/sky_world.h"

namespace {

using skytest::World;

TEST(sky_switches, no_sky_rom_finds_and_compares_the_picture_but_never_draws_it) {
    World plain(skytest::default_shape(64, 8));
    plain.trust(2, -1, -1, 512);
    plain.draw();
    video::SkyPicture without;
    plain.make_sky(without);

    World world(skytest::default_shape(64, 8));
    world.add_rom_picture(1);
    world.trust(2, -1, -1, 512);
    world.draw();
    video::SkyPicture sky;
    world.make_sky(sky);
    ASSERT_TRUE(sky.valid);
    EXPECT_EQ(sky.rom_index, 1);
    EXPECT_EQ(sky.rom_compared, 384);
    EXPECT_EQ(sky.rom_equal, 384);
    EXPECT_EQ(sky.rom_tiles, 0);
    EXPECT_EQ(sky.empty_cells, 128);
    // The key is the one of a map without a picture; without the switch it is not (sky_test).
    EXPECT_EQ(sky.key, without.key);
    EXPECT_EQ(sky.pixels, without.pixels);
}

TEST(sky_switches, no_sky_past_leaves_the_wide_picture_alone) {
    skytest::Shape shape = skytest::default_shape(128, 80);
    shape.y_scroll = 100;
    World world(shape);
    world.draw();
    std::vector<uint32_t> wide;
    world.gen.wide_picture(wide);
    const std::vector<uint32_t> before = wide;
    world.gen.sky_past(*world.board, 64, 64, wide);
    EXPECT_EQ(wide, before);
}

}  // namespace
