// Pairing the instances of two viewports: the passes by model, mesh hash, shape and position,
// the sorted walk and the nearest search of groups, and the doubt test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/video/motion_fixture.h"
#include "video/viewport_pairing.h"

namespace motiontest {
namespace {

// The passes as the plan runs them.
video::ViewportPairing pair(const std::vector<Instance>& was, const std::vector<Instance>& now) {
    Viewport previous, current;
    previous.instances = was, current.instances = now;
    Mat4 camera;
    const bool found = Viewport::camera_motion(previous, current, camera);
    video::ViewportPairing pairing(was, now, found, camera);
    pairing.pair_by_model();
    pairing.pair_by_key(pairing.current_hashes, pairing.previous_hashes);
    pairing.pair_by_key(pairing.current_shape_keys, pairing.previous_shape_keys);
    pairing.pair_by_position();
    return pairing;
}

// A group of one model: two near the viewer's axis whose best pairs depend on the walk, and
// `far` more that sit still, one on each previous place.
struct LineGroup {
    std::vector<Instance> was, now;
    std::vector<int32_t> nearest, sorted;  // the partners each walk gives
};
LineGroup line_group(int previous_count, int current_count) {
    static const auto look = share(ring());
    LineGroup g;
    g.was = {at(7, look, 0, 0, -10), at(7, look, 1, 0, -10)};
    g.now = {at(7, look, 0.4f, 0, -10), at(7, look, 0.1f, 0, -10)};
    for (int k = 2; k < previous_count; ++k) g.was.push_back(at(7, look, 10 + 3 * float(k), 0, -10));
    for (int k = 2; k < current_count; ++k) g.now.push_back(at(7, look, 10 + 3 * float(k), 0, -10));
    g.nearest = {0, 1}, g.sorted = {1, 0};
    for (int k = 2; k < current_count; ++k) g.nearest.push_back(k), g.sorted.push_back(k);
    return g;
}

TEST(ViewportPairing, passes_pair_each_current_instance_with_at_most_one_previous) {
    const auto look = share(ring());
    const auto same_shape_other_picture = share(picture_ring(0));
    MeshList wider = picture_ring(0);
    wider[0].tex_w = 128;
    const LineGroup over = line_group(33, 32), within = line_group(32, 32);
    const std::vector<uint8_t> all_crowded(32, 1);
    struct Case {
        const char* name;
        std::vector<Instance> was, now;
        std::vector<int32_t> partner;
        std::vector<uint8_t> crowded;
    } cases[] = {
        {"swapped look-alikes pair by cost, not list order",
         {at(1, look, -2, 0, -10), at(1, look, 2, 0, -10)},
         {at(1, look, 2.1f, 0, -10), at(1, look, -2.1f, 0, -10)},
         {1, 0},
         {1, 1}},
        {"a variant with another picture size pairs by shape",
         {at(1, same_shape_other_picture, 0, 0, -10)},
         {at(2, share(wider), 1, 0, -10)},
         {0},
         {0}},
        {"a model of another shape stays unpaired",
         {at(1, look, 0, 0, -10)},
         {at(2, share(ring(36)), 1, 0, -10)},
         {-1},
         {0}},
        {"an unrelated model within 0.1 % of the distance pairs by position",
         {at(1, look, 0, 0, -10)},
         {at(2, share(ring(12)), 0.005f, 0, -10)},
         {0},
         {0}},
        {"beyond it, not", {at(1, look, 0, 0, -10)}, {at(2, share(ring(12)), 0.02f, 0, -10)}, {-1}, {0}},
        {"doubt: a look-alike more than four times closer refuses the model's pair; the hash pass takes it",
         {at(1, look, 3, 0, -10), at(3, look, 0, 0, -10)},
         {at(1, look, 0.05f, 0, -10)},
         {1},
         {1}},
        {"a look-alike only three times closer does not refuse it",
         {at(1, look, 0.35f, 0, -10), at(3, look, -0.05f, 0, -10)},
         {at(1, look, 0.05f, 0, -10)},
         {0},
         {0}},
        {"33 x 32 look-alikes: the nearest search, current by current", over.was, over.now, over.nearest, all_crowded},
        {"32 x 32: every combination, cheapest first", within.was, within.now, within.sorted, all_crowded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const video::ViewportPairing pairing = pair(c.was, c.now);
        EXPECT_EQ(pairing.partner, c.partner);
        EXPECT_EQ(pairing.crowded, c.crowded);
        std::vector<uint8_t> taken(c.was.size(), 0);
        for (int32_t w : c.partner) {
            if (w >= 0) taken[size_t(w)] = 1;
        }
        EXPECT_EQ(pairing.taken, taken);
    }
}

TEST(ViewportPairing, non_finite_positions_keep_the_sorts_whole) {
    // NaN and infinite costs sort last: the finite pairs are still made by cost.
    const auto look = share(ring());
    const float nan = std::nanf(""), inf = INFINITY;
    std::vector<Instance> was = {at(1, look, nan, 0, -10), at(1, look, 0, 0, -10), at(1, look, inf, 0, -10),
                                 at(1, look, 5, 0, -10)};
    std::vector<Instance> now = {at(1, look, 5.1f, 0, -10), at(1, look, nan, nan, nan), at(1, look, 0.1f, 0, -10)};
    const video::ViewportPairing pairing = pair(was, now);
    EXPECT_EQ(pairing.partner[0], 3);
    EXPECT_EQ(pairing.partner[2], 1);
    EXPECT_TRUE(pairing.partner[1] == 0 || pairing.partner[1] == 2) << "paired last, with what is left";

    // A crowd past 1024 combinations, through the nearest search: previous places that are NaN
    // among the finite ones, and current ones at infinity after them.
    std::vector<Instance> many_was, many_now;
    std::vector<int32_t> finite, unknown;
    for (int i = 0; i < 40; ++i) {
        many_was.push_back(at(1, look, i % 3 ? float(i) : nan, 0, -10));
        (i % 3 ? finite : unknown).push_back(i);
    }
    for (int32_t w : finite) many_now.push_back(at(1, look, float(w) + 0.1f, 0, -10));
    while (many_now.size() < 40) many_now.push_back(at(1, look, inf, 0, -10));
    const video::ViewportPairing crowd = pair(many_was, many_now);
    for (size_t n = 0; n < 40; ++n) {
        // At infinity every distance left is NaN: a tie, which goes to the lowest index.
        EXPECT_EQ(crowd.partner[n], n < finite.size() ? finite[n] : unknown[n - finite.size()]) << n;
    }
}

}  // namespace
}  // namespace motiontest
