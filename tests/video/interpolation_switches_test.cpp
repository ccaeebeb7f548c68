// The interpolation's switches, in a process started with QZ3_NO_INTERP_PLAN, QZ3_NO_CROWDED,
// QZ3_NO_STILL, QZ3_NO_FLIPS and QZ3_PAIR_LOG set (each is read once per process).
#include <gtest/gtest.h>

#include <string>

#include "tests/video/motion_fixture.h"

namespace motiontest {
namespace {

class InterpolationSwitches : public ::testing::Test {
protected:
    void SetUp() override { forget_plans(); }
    void TearDown() override { forget_plans(); }
};

std::vector<Instance> swapped_pair(bool swapped) {
    static const auto look = share(ring());
    const float x = swapped ? 2.1f : -2;
    return {at(1, look, x, 0, -10), at(1, look, -x, 0, -10)};
}

TEST_F(InterpolationSwitches, every_call_builds_a_fresh_plan_and_keeps_it) {
    const Scene previous = scene_of({field(40)}), current = scene_of({field(40, 1)});
    video::crowded_models[0xDEAD] = 50;
    Scene out;
    for (int call = 0; call < 3; ++call) ASSERT_TRUE(Scene::interpolate(previous, current, 0.5f, out));
    EXPECT_EQ(video::crowded_models[0xDEAD], 47) << "the countdown runs per call";
    EXPECT_EQ(video::kept_plan.current_serial, current.serial);
    EXPECT_NEAR(out.viewports[0].instances[3].matrix.m[3][0], current.viewports[0].instances[3].matrix.m[3][0] - 0.5f,
                1e-5);
}

TEST_F(InterpolationSwitches, pairs_with_a_crowded_mark_are_unsure_and_their_groups_are_logged) {
    const Scene previous = scene_of({field(40) + swapped_pair(false)});
    const Scene current = scene_of({field(40) + swapped_pair(true)});
    Scene out;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Scene::interpolate(previous, current, 0.5f, out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pair group cam 1: [now 00000001 (2 0 -10) <- 41 00000001 (2 0 -10) d 0.1]"
              " [now 00000001 (-2 0 -10) <- 40 00000001 (-2 0 -10) d 0.1]\n");
    EXPECT_EQ(video::kept_plan.pairing[0][40], 41) << "paired as usual";
    EXPECT_EQ(video::kept_plan.pairs[0][40], -1) << "but not followed";
    EXPECT_EQ(out.viewports[0].instances[40].matrix, current.viewports[0].instances[40].matrix);
    EXPECT_EQ(out.viewports[0].instances[41].matrix, current.viewports[0].instances[41].matrix);
}

TEST_F(InterpolationSwitches, without_the_still_case_a_jumping_big_object_stays_where_it_is) {
    const auto look = share(ring(48, 1.1f));
    const Scene previous = scene_of({field(40) + std::vector{at(7, look, 0, 0, -30)}});
    const Scene current = scene_of({field(40, 1) + std::vector{at(7, look, 0, 0, -10)}});
    Scene out;
    ASSERT_TRUE(Scene::interpolate(previous, current, 0.5f, out));
    EXPECT_TRUE(video::kept_plan.fixups.empty());
    EXPECT_EQ(out.viewports[0].instances[40].matrix, current.viewports[0].instances[40].matrix);
}

TEST_F(InterpolationSwitches, flip_records_are_kept_but_never_drawn) {
    const auto first = share(picture_ring(0)), second = share(picture_ring(64));
    std::vector<Scene> frames;
    for (int k = 0; k < 6; ++k)
        frames.push_back(scene_of({{at(k / 2 % 2 ? 0x3100 : 0x3000, k / 2 % 2 ? second : first, 0, 0, -20)}}));
    Scene out;
    for (size_t k = 1; k < frames.size(); ++k) {
        ASSERT_TRUE(Scene::interpolate(frames[k - 1], frames[k], 0.5f, out));
        EXPECT_EQ(out.viewports[0].instances[0].meshes, frames[k].viewports[0].instances[0].meshes);
    }
    const video::FlipRecord& record = video::kept_plan.flips.at(0).at(0);
    EXPECT_EQ(record.age, 1);
    EXPECT_EQ(record.length, 2) << "the morph a steady flip asks for, left undrawn";
}

}  // namespace
}  // namespace motiontest
