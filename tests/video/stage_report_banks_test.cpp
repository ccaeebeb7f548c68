// The stage report with QZ3_TEST_BANKS set: the current map's banks and their bases, and the
// bank of every fourth cell of each row, once the map is placed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/video/scrolling_world.h"
#include "tests/video/stage_report_fixture.h"
#include "tests/video/tile_scenes.h"

namespace {

using worldtest::ScrollingWorld;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(StageReportBanks, an_unplaced_map_reports_only_the_stages) {
    ScrollingWorld world;
    video::TileGen gen;
    tiletest::set_reg(world.board(), 0x6C, 0);  // layer 3 off: nothing placed
    worldtest::check_line_0(gen, world.board());
    ASSERT_FALSE(gen.backdrop.map_placed);
    EXPECT_EQ(gen.stage_report(world.board()), "  stage 5: desc ff900000, 2048 x 64 tiles (16384 x 512 pixels)\n");
}

// A map of 65 x 3 cells: every row line has the banks of columns 0, 4, ..., 64.
TEST(StageReportBanks, a_placed_map_reports_its_banks_and_the_banks_of_every_fourth_cell) {
    ScrollingWorld world(65, 3);
    video::TileGen gen;
    worldtest::check_line_0(gen, world.board());
    ASSERT_TRUE(gen.backdrop.map_placed);
    const std::vector<std::string> lines = lines_of(gen.stage_report(world.board()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "  stage 5: desc ff900000, 65 x 3 tiles (520 x 24 pixels) <- on now");
    int cells[128] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 65; ++c) ++cells[(world.cell(c, r) >> 7) & 127];
    std::vector<std::string> banks;
    for (int b = 0; b < 128; ++b) {
        if (cells[b] == 0) continue;
        const int base = 0x400 + 0x80 * b;
        char line[128];
        std::snprintf(line, sizeof line, "  bank %d: table %d (%04x), screen %d, %d tiles", b, base, base & 0xFFFF,
                      gen.backdrop.learned_banks[b], cells[b]);
        banks.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1 + banks.size() + 3);
    for (size_t i = 0; i < banks.size(); ++i) EXPECT_EQ(lines[1 + i], banks[i]);
    for (int r = 0; r < 3; ++r) {
        const std::string& row = lines[1 + banks.size() + size_t(r)];
        ASSERT_EQ(row.size(), 17u * 3) << row;
        char first[4];
        std::snprintf(first, sizeof first, "%02x ", (world.cell(0, r) >> 7) & 127);
        EXPECT_EQ(row.substr(0, 3), first);
        std::snprintf(first, sizeof first, "%02x ", (world.cell(64, r) >> 7) & 127);
        EXPECT_EQ(row.substr(48, 3), first);
    }
}

}  // namespace
