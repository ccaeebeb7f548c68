// Run with QZ3_LAYERS_PER_LINE set: each line takes its own layer control.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/video/tile_scenes.h"

namespace {

TEST(tile_worker_per_line, layer_control_changes_on_its_line) {
    ASSERT_NE(std::getenv("QZ3_LAYERS_PER_LINE"), nullptr);
    video::TileGen gen;
    auto board = tiletest::layer_moving_to_the_front(gen);
    EXPECT_EQ(gen.back_buffer[300 * 496], 0u);
    EXPECT_EQ(gen.front_buffer[300 * 496], 0xFF000000u);
    EXPECT_EQ(gen.records[300].layer_control, 0x0100u);
    EXPECT_EQ(gen.back_buffer[100 * 496], 0xFF000000u);
}

}  // namespace
