// The measures of the motion between frames: inverses, distances and keys of instances, the
// camera's motion, the median motion and the matching of viewports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/video/motion_fixture.h"
#include "video/scene_measures.h"

namespace motiontest {
namespace {

Mat4 scaled(float sx, float sy, float sz) {
    Mat4 m;
    m.m[0][0] = sx, m.m[1][1] = sy, m.m[2][2] = sz;
    return m;
}

TEST(MotionMeasures, invert_affine_inverts_or_refuses_near_singular_matrices) {
    Mat4 skewed = placed(3, -4, -20, 0.7f);
    skewed.m[0][1] = 0.3f, skewed.m[1][0] = 2, skewed.m[2][2] *= 0.5f;
    struct Case {
        const char* name;
        Mat4 matrix;
        bool invertible;
    } cases[] = {
        {"turned, skewed, scaled and moved", skewed, true},
        {"a zero scale axis", scaled(1, 0, 1), false},
        {"determinant 1e-21", scaled(1e-7f, 1e-7f, 1e-7f), false},
        {"determinant 1e-18", scaled(1e-6f, 1e-6f, 1e-6f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 out;
        out.m[1][3] = 42;  // a mark that a refusal leaves alone
        const Mat4 before = out;
        ASSERT_EQ(Mat4::invert_affine(c.matrix, out), c.invertible);
        if (!c.invertible) {
            EXPECT_EQ(out, before);
            continue;
        }
        Mat4 product;  // the matrix, then its inverse
        Mat4::multiply(product, out, c.matrix);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1 : 0, 1e-4) << i << "," << j;
        }
        EXPECT_EQ(out.m[0][3], 0);
        EXPECT_EQ(out.m[3][3], 1);
    }
}

TEST(MotionMeasures, distances_sizes_and_keys_of_instances) {
    const Instance ahead = at(1, share(ring()), 1, 2, 5);
    Mat4 move;
    move.m[3][0] = 1, move.m[3][1] = 2, move.m[3][2] = 3;
    EXPECT_EQ(Mat4::moved_distance2(move, 0, 0, 0, ahead), 4);

    const Instance turned = at(1, share(ring()), 0, 0, 0, 1.5707964f);
    const Mat4 back = placed(0, 0, 0, -1.5707964f);
    EXPECT_NEAR(video::rotation_distance2(&back, turned, ahead), 0, 1e-10) << "the turn, then its undoing";
    EXPECT_NEAR(video::rotation_distance2(nullptr, turned, ahead), 4, 1e-6) << "four elements differ by 1";

    Instance wide = at(1, share(ring(48, 2)), 0, 0, -10);
    wide.matrix.m[0][0] = 3;
    EXPECT_FLOAT_EQ(Instance::radius2(wide), 45) << "(2² + 1²) x row 0's length² 9";
    Instance empty = wide;
    empty.meshes = nullptr;
    EXPECT_EQ(Instance::radius2(empty), 0);

    MeshList two = ring(48);
    two.push_back(ring(12)[0]);
    const Instance both = at(1, share(two), 0, 0, 0);
    EXPECT_EQ(Instance::shape_key(both), (2ull << 32) ^ 60);
    EXPECT_EQ(Instance::shape_key(empty), 0u);

    // The mesh hash of the plan (seeded with the shape key), pinned: bank, width, height and
    // format of textured meshes; negative values widen with their sign; untextured meshes
    // count only as a step.
    const uint64_t seed = (1ull << 32) ^ 48;
    MeshList textured = ring();
    textured[0].textured = true, textured[0].bank = 1, textured[0].tex_w = 64, textured[0].tex_h = 128;
    textured[0].format = 5;
    EXPECT_EQ(Instance::mesh_hash(at(1, share(textured), 0, 0, 0), seed), 0xd78cb05009c00410ull);
    Instance flipped = at(1, share(textured), 0, 0, 0);
    std::const_pointer_cast<MeshList>(flipped.meshes)->at(0).bank = 0;
    flipped.bank_flip = 1;
    EXPECT_EQ(Instance::mesh_hash(flipped, seed), 0xd78cb05009c00410ull) << "bank XOR bank_flip";
    MeshList negative = textured;
    negative[0].bank = 0, negative[0].tex_w = -32, negative[0].tex_h = 64, negative[0].format = 3;
    negative.push_back(ring()[0]);
    EXPECT_EQ(Instance::mesh_hash(at(1, share(negative), 0, 0, 0), seed), 0x2b1129dfaa484e90ull);
    EXPECT_EQ(Instance::mesh_hash(empty, 7), 7 * 0x9e3779b97f4a7c15ull);
}

// Unique big models at distance 10, the i-th moved by 0.1 x i: relative motions 0.01 x i.
std::vector<Instance> spread(int count, float scale = 1) {
    std::vector<Instance> out;
    for (int i = 0; i < count; ++i)
        out.push_back(at(0x5000 + uint32_t(i), share(ring()), 0.1f * float(i) * scale, 0, -10));
    return out;
}
std::vector<Instance> still(int count) { return spread(count, 0); }

TEST(MotionMeasures, median_motion_of_the_big_models_unique_in_both_frames) {
    const std::vector<Instance> extras = {at(0x9000, share(ring(12)), 0, 0, -10), at(0x9001, share(ring()), 0, 0, -10),
                                          at(0x9001, share(ring()), 5, 0, -10)};
    const float sample4 = 0.4f / std::sqrt(100.16f);  // moved 0.4 at (0.4, 0, -10)
    struct Case {
        const char* name;
        std::vector<Instance> was, now;
        float median;
    } cases[] = {
        {"seven samples are too few", still(7), spread(7), -1},
        {"eight give the median, the sample at index 4", still(8), spread(8), sample4},
        {"small models and models met twice are no samples", still(7) + extras, spread(7) + extras, -1},
        {"with them, the same median", still(8) + extras, spread(8) + extras, sample4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Scene::median_motion(scene_of({c.was}), scene_of({c.now}), {0}), c.median, 1e-6);
    }
    EXPECT_EQ(Scene::median_motion(scene_of({still(8)}), scene_of({spread(8)}), {}), -1) << "an empty map";
    EXPECT_EQ(Scene::median_motion(scene_of({still(8)}), scene_of({spread(8)}), {-1}), -1) << "nothing matched";
}

// Each instance of the field carried by the camera's motion.
std::vector<Instance> seen_after(const std::vector<Instance>& instances, const Mat4& camera) {
    std::vector<Instance> out = instances;
    for (Instance& i : out) i.matrix = video::then(i.matrix, camera);
    return out;
}

TEST(MotionMeasures, camera_motion_is_the_rigid_motion_most_far_models_agree_on) {
    const Mat4 turn = placed(0.5f, 0, 1, 0.05f);
    std::vector<Instance> scattered = field(40);
    for (size_t i = 0; i < scattered.size(); ++i) scattered[i].matrix.m[3][i % 3] += float(i % 7) * 3;
    struct Case {
        const char* name;
        std::vector<Instance> was, now;
        bool found;
    } cases[] = {
        {"forty models turning with the camera", field(40), seen_after(field(40), turn), true},
        {"two hundred: every second candidate tried", field(200), seen_after(field(200), turn), true},
        {"three unique models: the farther half keeps two", field(3), seen_after(field(3), turn), false},
        {"forty models moving each its own way", field(40), scattered, false},
        {"models met twice are no witnesses", field(40) + field(40), seen_after(field(40) + field(40), turn), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport was, now;
        was.instances = c.was, now.instances = c.now;
        Mat4 motion;
        ASSERT_EQ(Viewport::camera_motion(was, now, motion), c.found);
        if (!c.found) continue;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(motion.m[i][j], turn.m[i][j], 1e-3) << i << "," << j;
        }
    }
}

TEST(MotionMeasures, viewports_are_matched_by_their_share_of_models) {
    // Eight big unique models per viewport, moving a little: continuous wherever matched.
    const auto group = [](uint32_t base, float dx) {
        std::vector<Instance> out;
        for (uint32_t i = 0; i < 8; ++i) out.push_back(at(base + i, share(ring()), float(i) + dx, 0, -20));
        return out;
    };
    const auto news = [](int count) {
        std::vector<Instance> out;
        for (int i = 0; i < count; ++i) out.push_back(at(0xE000 + uint32_t(i), share(ring()), 0, 0, -30));
        return out;
    };
    const Scene three = scene_of({group(0xA000, 0), group(0xB000, 0), group(0xC000, 0)});
    std::vector<Instance> two_of_a = group(0xA000, 0);
    two_of_a.resize(2);
    struct Case {
        const char* name;
        Scene previous, current;
        std::vector<int32_t> map;
        bool continuous;
    } cases[] = {
        {"equal counts go index by index, whatever they hold",
         three,
         scene_of({news(3), group(0xC000, 0.1f), group(0xA000, 0.1f)}),
         {0, 1, 2},
         true},
        {"3 to 2: both kept viewports found",
         three,
         scene_of({group(0xB000, 0.1f), group(0xC000, 0.1f) + news(4)}),
         {1, 2},
         true},
        {"2 of 8 models shared is too few", three, scene_of({group(0xB000, 0.1f), two_of_a + news(6)}), {1, -1}, true},
        {"matched viewports that jumped are not continuous",
         three,
         scene_of({group(0xB000, 4), group(0xC000, 4)}),
         {1, 2},
         false},
        {"no previous viewports", scene_of({}), scene_of({group(0xB000, 0)}), {-1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> map;
        EXPECT_EQ(Scene::match_viewports(c.previous, c.current, map), c.continuous);
        EXPECT_EQ(map, c.map);
    }
}

}  // namespace
}  // namespace motiontest
