// The stage report: one line per stage map the game describes, the current one marked.
#include <gtest/gtest.h>

#include "tests/video/scrolling_world.h"
#include "tests/video/stage_report_fixture.h"

namespace {

using worldtest::ScrollingWorld;

TEST(StageReport, lists_every_valid_stage_map_and_marks_the_current_one) {
    ScrollingWorld world;
    video::TileGen gen;
    worldtest::add_stage(world, 9, 0xFFA00000, 65, 3);
    worldtest::add_stage(world, 200, 0xFFA10000, 63, 3);    // too narrow
    worldtest::add_stage(world, 201, 0xFFA20000, 64, 257);  // too tall
    worldtest::add_stage(world, 255, 0xFFA30000, 64, 256);
    const std::string stages_unmarked =
        "  stage 5: desc ff900000, 2048 x 64 tiles (16384 x 512 pixels)\n"
        "  stage 9: desc ffa00000, 65 x 3 tiles (520 x 24 pixels)\n"
        "  stage 255: desc ffa30000, 64 x 256 tiles (512 x 2048 pixels)\n";
    EXPECT_EQ(gen.stage_report(world.board()), stages_unmarked);
    worldtest::check_line_0(gen, world.board());
    ASSERT_TRUE(gen.backdrop.map_placed);
    EXPECT_EQ(gen.stage_report(world.board()),
              "  stage 5: desc ff900000, 2048 x 64 tiles (16384 x 512 pixels) <- on now\n"
              "  stage 9: desc ffa00000, 65 x 3 tiles (520 x 24 pixels)\n"
              "  stage 255: desc ffa30000, 64 x 256 tiles (512 x 2048 pixels)\n");
}

TEST(StageReport, is_empty_without_a_stage_table_or_with_no_descriptor_in_rom) {
    ScrollingWorld world;
    video::TileGen gen;
    worldtest::add_stage(world, 5, 0x00100000, 64, 3);  // the only entry now points into RAM
    EXPECT_EQ(gen.stage_report(world.board()), "");
    world.board().desc = nullptr;
    EXPECT_EQ(gen.stage_report(world.board()), "");
}

}  // namespace
