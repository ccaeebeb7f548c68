// The backdrop's diagnostic and test switches, set for this whole process: QZ3_NO_TILE_SKIP
// (failed searches are never skipped), QZ3_BD_WHY=5 (why frame 5's searches failed) and
// QZ3_BD_HIST (every row check written to a file).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/video/scrolling_world.h"
#include "tests/video/stage_report_fixture.h"
#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"

namespace {

using worldtest::ScrollingWorld;

void unmatched_rows(tk::Tarsus& board, int first, int end, uint32_t seed) {
    for (int r = first; r < end; ++r)
        for (int c = 0; c < 64; ++c)
            tiletest::set_entry(board, 3, r, c, uint16_t(0x2000 + (seed * 977 + uint32_t(r * 64 + c) * 131) % 0x1000));
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Without the skips the same failing row searches the whole map again in every frame.
TEST(BackdropSwitches, no_tile_skip_searches_a_failing_row_every_frame) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(40, 0);
    world.draw_frame(gen);
    ASSERT_TRUE(gen.backdrop.map_placed);
    unmatched_rows(world.board(), 33, 34, 1);
    for (int frame = 0; frame < 4; ++frame) {
        world.scroll_to(40);
        testing::internal::CaptureStderr();
        world.draw_frame(gen);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(gen.backdrop.map_placed);
        EXPECT_EQ(gen.map_margins.searches_frame, world.board().frame_count);
        EXPECT_EQ(gen.map_margins.full_searches, 1) << frame;
    }
}

// Frame 5's failing rows are written out, at most 60 lines in the process's life, and no other
// frame's; a line-0 search that fails says why with the sampled rows.
TEST(BackdropSwitches, bd_why_writes_the_named_frames_failed_rows_only) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(40, 0);
    world.set_position(-900000, 900000);
    unmatched_rows(world.board(), 0, 64, 3);
    std::vector<int> badrows;
    std::string frame_5;
    for (int frame = 1; frame <= 7; ++frame) {
        world.scroll_to(40);  // the frame counter becomes `frame`
        testing::internal::CaptureStderr();
        world.draw_frame(gen);
        const std::string text = testing::internal::GetCapturedStderr();
        badrows.push_back(count_of(text, "badrow f"));
        if (frame == 5) frame_5 = text;
        // Line 0's search and the margins' first recheck, both with the full search: without the
        // skips the second does not stop at the failed screen hash.
        EXPECT_EQ(count_of(text, "bd miss f"), 2) << frame;
    }
    EXPECT_EQ(badrows, (std::vector<int>{0, 0, 0, 0, 60, 0, 0}));
    EXPECT_NE(frame_5.find("badrow f5 y 0 row 0 sy 0 x0 0 y0 0 h 64 ok 0: c0 "), std::string::npos) << frame_5;
    EXPECT_NE(frame_5.find("bd miss f5 sy 0 s 5 x0 0 y0 0: row "), std::string::npos) << frame_5;
    world.board().frame_count = 4;  // frame 5 again: the 60 lines are spent
    world.scroll_to(40);
    testing::internal::CaptureStderr();
    world.draw_frame(gen);
    EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "badrow f"), 0);
}

TEST(BackdropSwitches, bd_hist_writes_a_line_per_row_check) {
    ScrollingWorld world;
    video::TileGen gen;
    world.start(0, 0);
    worldtest::check_line_0(gen, world.board());
    ASSERT_TRUE(gen.backdrop.map_placed);
    for (int i = 0; i < 3; ++i) tiletest::set_entry(world.board(), 3, 20, 10 + i, 0x3000);
    world.board().frame_count = 77;
    EXPECT_TRUE(gen.note_backdrop(world.board(), 7, 10, 20, 20, 10, 163));
    EXPECT_FALSE(gen.note_backdrop(world.board(), 7, 30, 21, 21, 30, 170));
    // Other tests of this binary, run at the same time, append to the same file: take the lines
    // of this frame only.
    std::ifstream in(QZ3_BD_HIST_FILE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        if (field == "77") lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "3 20 64 20 77 163");
    EXPECT_EQ(lines[lines.size() - 1], "0 21 64 21 77 170");
}

}  // namespace
