// The scene model: matrix products in the row-vector convention, build serials, and mesh lists
// shared between instances, scene copies and the caches.
#include <gtest/gtest.h>

#include "tests/video/display_list_writer.h"
#include "video/scene_builder.h"

namespace videotest {
namespace {

TEST(Mat4, multiply_applies_b_first_then_a) {
    video::Mat4 translate;  // by (1, 2, 3)
    translate.m[3][0] = 1, translate.m[3][1] = 2, translate.m[3][2] = 3;
    video::Mat4 scale;  // x by 2
    scale.m[0][0] = 2;

    // A point p becomes p x b x a: scaled first, then moved.
    video::Mat4 out;
    video::Mat4::multiply(out, translate, scale);
    EXPECT_EQ(out.m[0][0], 2);
    EXPECT_EQ(out.m[3][0], 1) << "the translation is not scaled";

    video::Mat4::multiply(out, scale, translate);
    EXPECT_EQ(out.m[3][0], 2) << "moved first, then scaled";

    video::Mat4 same = translate;
    video::Mat4::multiply(same, same, scale);
    EXPECT_EQ(same.m[3][0], 1) << "out may be a";
    EXPECT_EQ(same.m[0][0], 2);

    video::Mat4::identity(same);
    EXPECT_EQ(same, video::Mat4{});
}

// Two models of one triangle each, the first met twice.
struct TwoModels {
    BoardPtr board = make_board();
    DisplayList list{*board};

    TwoModels() {
        list.standard(0x100);
        Node first;
        first.child = model_pointer(0x1000);
        first.sibling = 0x108;
        list.node(0x100, first);
        Node second;
        second.child = model_pointer(0x1000);
        second.sibling = 0x110;
        list.node(0x108, second);
        Node third;
        third.child = model_pointer(0x2000);
        list.node(0x110, third);
        place(board->polygon_ram, 0x1000, model_words({Polygon().corner(0, 0, 0).corner(1, 0, 0).corner(0, 1, 0)}));
        place(board->polygon_ram, 0x2000,
              model_words({Polygon().colour(0xFF0000).corner(0, 0, 0).corner(1, 0, 0).corner(0, 1, 0)}));
    }
};

TEST(SceneModel, serials_rise_by_one_across_builders) {
    TwoModels frame;
    video::SceneBuilder first, second;
    video::Scene a, b, c;
    first.build(*frame.board, a);
    second.build(*frame.board, b);
    first.build(*frame.board, c);
    EXPECT_NE(a.serial, 0u);
    EXPECT_EQ(b.serial, a.serial + 1);
    EXPECT_EQ(c.serial, a.serial + 2);
    EXPECT_FALSE(a.blank);
    EXPECT_EQ(video::Scene{}.serial, 0u) << "a scene never built";

    first.build(*frame.board, a);
    EXPECT_EQ(a.serial, c.serial + 1) << "rebuilt in place with a new serial";
    ASSERT_EQ(a.viewports.size(), 1u) << "the old viewports are gone";
}

TEST(SceneModel, mesh_lists_are_shared_and_outlive_the_scenes_that_drop_them) {
    TwoModels frame;
    auto builder = std::make_unique<video::SceneBuilder>();
    video::Scene scene;
    builder->build(*frame.board, scene);
    ASSERT_EQ(scene.viewports.size(), 1u);
    const auto& instances = scene.viewports[0].instances;
    ASSERT_EQ(instances.size(), 3u);
    // Siblings are walked last first: 0x2000, then 0x1000 twice.
    EXPECT_EQ(instances[0].model, 0x2000u);
    EXPECT_EQ(instances[1].meshes, instances[2].meshes) << "one list for one model";
    EXPECT_NE(instances[0].meshes, instances[1].meshes);

    video::Scene copy = scene;
    EXPECT_EQ(copy.viewports[0].instances[1].meshes, instances[1].meshes) << "a copy shares, never copies";
    const std::weak_ptr<const video::MeshList> watched = instances[1].meshes;

    scene = video::Scene{};
    builder.reset();  // the caches go too
    ASSERT_FALSE(watched.expired()) << "the copy still holds the list";
    EXPECT_EQ(copy.viewports[0].instances[1].meshes->front().vertices.size(), 3u);
    copy = video::Scene{};
    EXPECT_TRUE(watched.expired()) << "nothing else held it";
}

TEST(SceneModel, the_host_can_empty_the_caches_between_builds) {
    TwoModels frame;
    video::SceneBuilder builder;
    video::Scene scene;
    builder.build(*frame.board, scene);
    const auto before = scene.viewports[0].instances[1].meshes;
    ASSERT_EQ(builder.watched_models.size(), 2u);
    builder.watched_models.clear();
    builder.fixed_models.clear();
    builder.build(*frame.board, scene);
    EXPECT_NE(scene.viewports[0].instances[1].meshes, before) << "decoded again";
    EXPECT_EQ(before->front().vertices.size(), 3u) << "the old list is intact";
}

}  // namespace
}  // namespace videotest
