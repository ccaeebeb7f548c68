// The free camera's view: what follow makes of a scene, checked against a look-at built in world
// coordinates; the capture of level, tilted and rolled game cameras; the sky's shift; the blend
// with the frame before; the scenes it leaves alone; zoom and the test operations.
#include <gtest/gtest.h>

#include <cmath>

#include "extras/freecam_view.h"
#include "tests/extras/fight_scenes.h"

namespace freecam_view_test {

using fightscene::look_at;
using freecam::Cam;
using freecam::Vec3;

constexpr float deg = freecam::degree;

// A scene of one full-screen viewport with one model at `world`, seen by `camera`.
video::Scene one_model(const video::Mat4& camera, Vec3 world) {
    video::Scene scene;
    video::Viewport v;
    v.full_screen = true;
    v.camera = camera;
    v.camera_matrix = 3;
    v.sun[0] = 0.0f, v.sun[1] = 0.6f, v.sun[2] = 0.8f;
    video::Instance instance;
    instance.meshes = std::make_shared<const video::MeshList>(1);
    instance.matrix = camera;
    const Vec3 at = freecam::apply(camera, world);
    instance.matrix.m[3][0] = at.x, instance.matrix.m[3][1] = at.y, instance.matrix.m[3][2] = at.z;
    v.instances.push_back(instance);
    scene.viewports.push_back(v);
    return scene;
}

Vec3 origin_of(const video::Instance& instance) { return freecam::row(instance.matrix, 3); }

// The world place of a point given in the coordinates of a rigid view matrix.
Vec3 world_of(const video::Mat4& view, Vec3 p) {
    const Vec3 back = p - freecam::row(view, 3);
    return {freecam::dot(back, freecam::row(view, 0)), freecam::dot(back, freecam::row(view, 1)),
            freecam::dot(back, freecam::row(view, 2))};
}

void expect_near(Vec3 a, Vec3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(FreeCameraView, follow_puts_a_world_point_where_a_world_look_at_of_the_free_camera_does) {
    struct Case {
        const char* name;
        float game_pitch, game_roll;  // degrees, of the game's camera
        float yaw, pitch;             // degrees, of the free camera (pitch relative to the game's)
        const char* move;
    };
    const Case cases[] = {
        {"level, turned", 0, 0, 35, 0, "0,0,0"},
        {"level, moved", 0, 0, -20, 10, "300,-150,800"},
        {"tilted down", -25, 0, 60, -5, "-400,200,500"},
        {"tilted up, past half a turn", 15, 0, 200, 20, "100,100,-300"},
        {"rolled and tilted", -20, 12, -75, 30, "250,0,900"},
    };
    const Vec3 eye{400, 900, 3200};
    const Vec3 world_points[] = {{0, 0, 0}, {500, 1200, -300}, {-2000, 50, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float gp = c.game_pitch * deg;
        const Vec3 game_look{std::sin(0.3f) * std::cos(gp), std::sin(gp), -std::cos(0.3f) * std::cos(gp)};
        const video::Mat4 game = look_at(eye, game_look, c.game_roll * deg);

        Cam cam;
        cam.set_from_matrix(game);
        EXPECT_NEAR(cam.game_pitch, gp, 1e-4f);
        cam.set_yaw_degrees(c.yaw);
        cam.set_pitch_degrees(c.pitch);
        cam.move_by(c.move);

        // The free camera in the world: its place carried back through the game's camera, its
        // look turned from the game's look levelled against the world's up.
        const Vec3 free_eye = world_of(game, cam.position);
        Vec3 level{game_look.x, 0, game_look.z};
        level = level * (1.0f / freecam::length(level));
        const Vec3 level_right = freecam::cross(level, {0, 1, 0});
        const float yaw = c.yaw * deg, pitch = gp + c.pitch * deg;
        const Vec3 free_look =
            (level * std::cos(yaw) + level_right * std::sin(yaw)) * std::cos(pitch) + Vec3{0, std::sin(pitch), 0};
        const video::Mat4 expected_view = look_at(free_eye, free_look);

        for (const Vec3& world : world_points) {
            video::Scene scene = one_model(game, world);
            float dx = 0, dy = 0;
            ASSERT_TRUE(cam.follow(scene, nullptr, 1, dx, dy));
            const Vec3 seen = origin_of(scene.viewports[0].instances[0]);
            const Vec3 expected = freecam::apply(expected_view, world);
            expect_near(seen, expected, 0.05f + 2e-5f * freecam::length(expected));
            // The light turns with the view and keeps its strength.
            const video::Viewport& v = scene.viewports[0];
            EXPECT_NEAR(freecam::length({v.sun[0], v.sun[1], v.sun[2]}), 1.0f, 1e-5f);
        }
    }
}

TEST(FreeCameraView, capture_takes_the_axis_nearest_up_and_levels_the_view) {
    Cam cam;
    const float gp = -30 * deg;
    cam.set_from_matrix(look_at({0, 500, 2000}, {0, std::sin(gp), -std::cos(gp)}));
    EXPECT_TRUE(cam.captured);
    // The world's y seen from a camera pitched 30 degrees down.
    EXPECT_NEAR(cam.up.y, std::cos(gp), 1e-5f);
    EXPECT_NEAR(cam.up.z, std::sin(-gp), 1e-5f);
    EXPECT_NEAR(freecam::dot(cam.forward, cam.up), 0, 1e-6f);
    EXPECT_NEAR(freecam::length(cam.right), 1, 1e-6f);
    EXPECT_NEAR(cam.pitch, gp, 1e-5f);
    EXPECT_EQ(cam.yaw, 0);

    // An upside-down view still takes up pointing up; no usable axis gives the default frame.
    Cam flipped;
    video::Mat4 m;
    m.m[1][1] = -1;
    m.m[2][2] = -1;
    flipped.set_from_matrix(m);
    EXPECT_GT(flipped.up.y, 0.99f);
    Cam none;
    video::Mat4 zero;
    for (auto& r : zero.m)
        for (float& v : r) v = 0;
    none.set_from_matrix(zero);
    expect_near(none.up, {0, 1, 0}, 0);
    expect_near(none.forward, {0, 0, -1}, 0);
}

TEST(FreeCameraView, the_sky_turns_the_short_way_past_half_a_turn) {
    struct Case {
        float yaw, pitch;  // degrees
        float dx, dy;      // pixels
    };
    const Case cases[] = {
        {170, 0, 170 * deg * 631.5268f, 0},
        {200, 0, -160 * deg * 631.5268f, 0},  // not 200 degrees' worth: never a jump of 3968
        {-190, 0, 170 * deg * 631.5268f, 0},
        {540, 10, 180 * deg * 631.5268f, -10 * deg * 631.5268f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        const video::Mat4 game = look_at({0, 300, 1000}, {0, 0, -1});
        Cam cam;
        cam.set_from_matrix(game);
        cam.yaw = c.yaw * deg;
        cam.pitch = c.pitch * deg;
        video::Scene scene = one_model(game, {0, 0, 0});
        float dx = 0, dy = 0;
        ASSERT_TRUE(cam.follow(scene, nullptr, 1, dx, dy));
        EXPECT_NEAR(std::fabs(dx), std::fabs(c.dx), 0.05f);
        if (std::fabs(c.yaw) != 540) {
            EXPECT_NEAR(dx, c.dx, 0.05f);
        }
        EXPECT_NEAR(dy, c.dy, 0.05f);
        EXPECT_LE(std::fabs(cam.sky_turn[0]), 3.1416f);
    }
}

TEST(FreeCameraView, scenes_without_a_usable_game_camera_are_left_as_they_are) {
    Cam cam;
    const video::Mat4 game = look_at({0, 300, 1000}, {0, 0, -1});

    video::Scene singular = one_model(game, {10, 20, 30});
    for (auto& r : singular.viewports[0].camera.m)
        for (float& v : r) v = 0;
    video::Scene no_camera = one_model(game, {10, 20, 30});
    no_camera.viewports[0].camera_matrix = -1;
    video::Scene not_full = one_model(game, {10, 20, 30});
    not_full.viewports[0].full_screen = false;
    video::Scene empty;

    for (video::Scene* scene : {&singular, &no_camera, &not_full, &empty}) {
        const video::Scene before = *scene;
        float dx = 7, dy = 7;
        EXPECT_FALSE(cam.follow(*scene, nullptr, 1, dx, dy));
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        ASSERT_EQ(scene->viewports.size(), before.viewports.size());
        for (size_t i = 0; i < before.viewports.size(); ++i)
            EXPECT_EQ(scene->viewports[i].instances[0].matrix, before.viewports[i].instances[0].matrix);
    }

    // Without a main viewport on show, the capture is the identity.
    Cam shown;
    shown.scene_on_show = [&no_camera] { return &no_camera; };
    shown.take_game_view();
    EXPECT_TRUE(shown.captured);
    EXPECT_EQ(shown.game_view, video::Mat4{});
}

TEST(FreeCameraView, the_main_viewport_has_the_most_instances_and_the_first_wins_ties) {
    const video::Mat4 game;
    auto with = [&](int instances, bool full, int camera) {
        video::Scene s = one_model(game, {0, 0, 0});
        video::Viewport& v = s.viewports[0];
        v.instances.resize(size_t(instances), v.instances[0]);
        v.full_screen = full;
        v.camera_matrix = camera;
        return v;
    };
    video::Scene scene;
    scene.viewports = {with(9, false, 0), with(3, true, 0), with(5, true, -1),
                       with(4, true, 2),  with(4, true, 1), with(0, true, 0)};
    EXPECT_EQ(freecam::main_viewport(scene), 3);
    scene.viewports[1].instances.resize(4, scene.viewports[1].instances[0]);
    EXPECT_EQ(freecam::main_viewport(scene), 1);
}

TEST(FreeCameraView, a_picture_between_frames_blends_the_two_cameras_only_where_it_may) {
    const video::Mat4 before = look_at({0, 300, 1000}, {0, 0, -1});
    const video::Mat4 now = look_at({200, 300, 1000}, {0, 0, -1});
    video::Scene previous = one_model(before, {0, 0, 0});
    previous.viewports[0].camera_matrix = 3;

    struct Case {
        const char* name;
        float t;
        bool previous_full;
        float captured_x;  // the captured view's translation x: -(eye x)
    };
    const Case cases[] = {
        {"half way", 0.5f, true, -100},
        {"at the frame", 1.0f, true, -200},
        {"the previous viewport not full-screen", 0.5f, false, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        previous.viewports[0].full_screen = c.previous_full;
        video::Scene scene = one_model(now, {0, 0, 0});
        Cam cam;
        float dx, dy;
        ASSERT_TRUE(cam.follow(scene, &previous, c.t, dx, dy));
        EXPECT_NEAR(cam.game_view.m[3][0], c.captured_x, 1e-3f);
    }
}

TEST(FreeCameraView, zoom_steps_by_a_quarter_within_its_limits) {
    struct Case {
        int steps;
        float distance;
    };
    const Case cases[] = {{1, 3125}, {-1, 2000}, {2, 3906.25f}, {40, 40000}, {-40, 156.25f}, {0, 2500}};
    for (const Case& c : cases) {
        Cam cam;
        cam.zoom(c.steps);
        EXPECT_NEAR(cam.distance, c.distance, 0.01f) << c.steps;
    }
    Cam cam;
    for (int i = 0; i < 30; ++i) cam.zoom(1);
    EXPECT_EQ(cam.distance, 40000);
    for (int i = 0; i < 60; ++i) cam.zoom(-1);
    EXPECT_EQ(cam.distance, 156.25f);
}

TEST(FreeCameraView, the_test_operations_capture_first_and_read_moves_as_three_numbers) {
    const video::Mat4 game = look_at({0, 300, 1000}, {0, -std::sin(0.2f), -std::cos(0.2f)});
    video::Scene shown = one_model(game, {0, 0, 0});
    struct Case {
        const char* text;
        Vec3 move;  // right', up, forward'
    };
    const Case cases[] = {
        {"1,2,3", {1, 2, 3}},    {"1.5,,3", {1.5f, 0, 0}}, {"-4", {-4, 0, 0}},   {" 1, 2, 3", {1, 2, 3}},
        {"1 ,2,3", {1, 0, 0}},   {"", {0, 0, 0}},          {"x,1,1", {0, 0, 0}}, {"2e2,0x10,.5", {200, 16, 0.5f}},
        {"7,8,9,10", {7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Cam cam;
        cam.scene_on_show = [&shown] { return &shown; };
        cam.move_by(c.text);
        EXPECT_TRUE(cam.captured);
        Vec3 f, r, u;
        cam.basis(f, r, u);
        expect_near(cam.position, r * c.move.x + cam.up * c.move.y + f * c.move.z, 1e-4f);
    }

    Cam cam;
    cam.scene_on_show = [&shown] { return &shown; };
    cam.set_pitch_degrees(10);
    EXPECT_NEAR(cam.pitch, -0.2f + 10 * deg, 1e-5f);
    cam.set_pitch_degrees(120);
    EXPECT_EQ(cam.pitch, freecam::pitch_limit);
    cam.set_yaw_degrees(90);
    EXPECT_NEAR(cam.yaw, 90 * deg, 1e-6f);
    // Already captured: the operations keep the capture.
    cam.game_pitch = 0.5f;
    cam.set_pitch_degrees(0);
    EXPECT_EQ(cam.pitch, 0.5f);
}

}  // namespace freecam_view_test
