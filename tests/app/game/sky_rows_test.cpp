// The rows of sky that finish_frame asks the tile generator to fill above and below the screen:
// from the sky-lag tracker's offsets and the back layer's scroll, or, with the tracker switched
// off (QZ3_SKY_LAG, read once per run, so a second binary runs with it set), from the scroll
// alone. Each row says which of the two runs it belongs to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>

#include "tests/app/host_rig.h"
#include "tests/support/files.h"

namespace {

using apptest::HostRig;

struct Case {
    const char* name;
    bool paired;  // a second frame since the reset
    bool found;   // the layer shift was found
    float y;      // the shift's y
    float lag_now, lag_before;
    int rows_a, rows_b;
};

// With the tracker: low and high are the smaller and larger of -lag_now and s - lag_before,
// s being y when the shift counts (found between paired frames), else 0.
const Case tracker_on[] = {
    {"the first frame after a reset fills nothing", false, true, 12, 3, 3, 0, 0},
    {"a shift with a lag on either side", true, true, 2, 1.5f, 0.5f, 4, 4},
    {"no shift: s is 0", true, false, 2, -3.2f, 0, 6, 0},
    {"within 0.01 of nothing fills nothing", true, false, 0, -0.005f, -0.005f, 0, 0},
    {"exactly the single-precision 0.01 fills nothing", true, false, 0, -0.01f, 0, 0, 0},
    {"just above 0.01 fills three rows", true, false, 0, -0.0101f, 0, 3, 0},
    {"just below -0.01 fills three rows below", true, false, 0, 0.0101f, 0, 0, 3},
    {"at most 64 rows", true, true, 300, -200, 0, 64, 0},
    {"both ways at most 64", true, false, 0, 100, 0.5f, 0, 64},
};

// Without it: low and high are the smaller and larger of -0 and the shift's y, when the shift
// counts; otherwise nothing is filled.
const Case tracker_off[] = {
    {"the first frame after a reset fills nothing", false, true, 12, 3, 3, 0, 0},
    {"a shift down fills above", true, true, 5.3f, 9, 9, 8, 0},
    {"a shift up fills below", true, true, -3.2f, 9, 9, 0, 6},
    {"no shift fills nothing", true, false, 5.3f, 9, 9, 0, 0},
};

TEST(SkyRows, follow_the_lag_and_the_scroll) {
    const bool off = std::getenv("QZ3_SKY_LAG") != nullptr;
    qz3test::TempDir dir;
    HostRig rig;
    std::string error;
    ASSERT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
    for (const Case& c : off ? std::span<const Case>(tracker_off) : std::span<const Case>(tracker_on)) {
        SCOPED_TRACE(c.name);
        rig.reset_board();
        Game& game = *rig.game;
        if (c.paired) {
            game.run_frame_timed();
            game.finish_frame(true, true);
        }
        rig.tiles->setup.shift_found = c.found;
        rig.tiles->setup.shift_y = c.y;
        rig.tiles->setup.lag_now = c.lag_now;
        rig.tiles->setup.lag_before = c.lag_before;
        const uint64_t steps = rig.tiles->seen.lag_steps;
        game.run_frame_timed();
        game.finish_frame(true, true);
        EXPECT_EQ(rig.tiles->seen.rows_a, c.rows_a);
        EXPECT_EQ(rig.tiles->seen.rows_b, c.rows_b);
        const bool stepped = c.paired && !off;
        EXPECT_EQ(rig.tiles->seen.lag_steps, steps + (stepped ? 1 : 0));
        if (stepped) {
            EXPECT_EQ(rig.tiles->seen.step_serials[0], game.scenes[game.scene_slot ^ 1].serial) << "the previous scene";
            EXPECT_EQ(rig.tiles->seen.step_serials[1], game.scenes[game.scene_slot].serial) << "this frame's";
            EXPECT_NE(rig.tiles->seen.step_serials[0], 0u);
            EXPECT_EQ(rig.tiles->seen.step_found, c.found);
        } else {
            EXPECT_EQ(rig.tiles->lag, SkyLagRecord{}) << "the tracker is zeroed";
        }
        game.publish_frame();
        EXPECT_EQ(game.frame_pictures.shift_ok, c.paired && c.found);
        EXPECT_EQ(game.frame_pictures.shift[1], c.y);
        EXPECT_EQ(game.frame_pictures.sky_lag, rig.tiles->lag);
    }
}

}  // namespace
