// The path played along on synthetic fights: the fighters found, the centre kept, keys fitted
// (angles unwrapped, looks eased, the target held), orbits with their fixed start, and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "extras/freecam_playback.h"
#include "tests/extras/fight_scenes.h"

namespace freecam_playback_test {

using freecam::Cam;
using freecam::Path;
using freecam::Vec3;

constexpr float deg = freecam::degree;

// The fighters' median ball in the world: x of their feet, the 13th ball's height.
constexpr Vec3 fighter_a{-300, 0, 0}, fighter_b{300, 0, 0};
constexpr Vec3 middle{0, 920, 0};

// A game camera 3000 units in front of the fighters, turned `yaw` degrees from looking at them.
video::Mat4 game_camera(float yaw = 0, Vec3 eye = {0, 920, 3000}) {
    return fightscene::look_at(eye, {std::sin(yaw * deg), 0, -std::cos(yaw * deg)});
}

Path::Key key(double time, int place, Vec3 values, int look, float yaw = 0, float pitch = 0) {
    Path::Key k;
    k.time = time;
    k.place = place;
    k.values[0] = values.x, k.values[1] = values.y * (place == 1 ? deg : 1), k.values[2] = values.z;
    k.look = look;
    k.yaw = yaw * deg;
    k.pitch = pitch * deg;
    return k;
}

Path::Orbit orbit(double start, double end, float sweep) {
    Path::Orbit o;
    o.start = start;
    o.end = end;
    o.sweep = sweep * deg;
    return o;
}

// A camera captured from the game camera that has not moved since: G is the identity.
struct Fight {
    video::Mat4 camera;
    video::Scene scene;
    Cam cam;
    Path path;
    video::Mat4 g;

    explicit Fight(float yaw = 0) : camera(game_camera(yaw)), scene(fightscene::fight(camera, {fighter_a, fighter_b})) {
        cam.set_from_matrix(camera);
        path.loaded = true;
    }
    void play(double t) { freecam::play_path(path, cam, scene, g, t); }
    Vec3 target() const { return path.centre + cam.up * path.aim; }
    float angle_now() const { return freecam::to_rel(cam, cam.position, path.centre).angle; }
    // How far the camera's look is from the direction of the target, in radians.
    float off_target() const {
        Vec3 f, r, u;
        cam.basis(f, r, u);
        const Vec3 d = target() - cam.position;
        return std::acos(std::min(1.0f, freecam::dot(f, d) / freecam::length(d)));
    }
};

void expect_near(Vec3 a, Vec3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(FreeCameraPlayback, the_fighters_are_the_big_close_knit_viewports) {
    // Looking straight at them: the medians of the view's axes are the world's.
    const video::Mat4 camera = game_camera(0);
    const video::Mat4 g;
    struct Case {
        const char* name;
        std::vector<Vec3> fighters;
        size_t keep;  // instances kept in each fighter's viewport
        int count;
        Vec3 centre;  // world
    };
    const Case cases[] = {
        {"two fighters: the midpoint", {fighter_a, fighter_b}, 24, 2, middle},
        {"one fighter", {fighter_b}, 24, 1, {300, 920, 0}},
        {"three: the first two of the largest", {fighter_a, fighter_b, {5000, 0, 0}}, 24, 3, middle},
        {"fewer than 20 instances each", {fighter_a, fighter_b}, 19, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        video::Scene scene = fightscene::fight(camera, c.fighters);
        for (size_t v = 1; v < scene.viewports.size(); ++v) scene.viewports[v].instances.resize(c.keep);
        Vec3 centre{1, 2, 3};
        int count = -1;
        EXPECT_EQ(freecam::find_fighters(scene, g, centre, count), c.count > 0);
        EXPECT_EQ(count, c.count);
        if (c.count > 0) expect_near(centre, freecam::apply(camera, c.centre), 0.05f);
    }
}

TEST(FreeCameraPlayback, a_key_at_the_game_camera_follows_it_once_the_fighters_were_found) {
    Fight fight(0);
    fight.path.keys = {key(0, 0, {}, 0)};
    fight.cam.position = {5, 6, 7};
    fight.cam.yaw = 0.3f;

    // No fighters yet: the camera is left alone.
    video::Scene empty = fight.scene;
    empty.viewports.resize(1);
    freecam::play_path(fight.path, fight.cam, empty, fight.g, 0);
    expect_near(fight.cam.position, {5, 6, 7}, 0);
    EXPECT_EQ(fight.cam.yaw, 0.3f);

    fight.play(1);
    expect_near(fight.cam.position, {0, 0, 0}, 1e-3f);
    EXPECT_NEAR(fight.cam.yaw, 0, 1e-6f);
    EXPECT_NEAR(fight.cam.pitch, fight.cam.game_pitch, 1e-6f);

    // The game's camera moves on; the free camera goes with it, also in a picture without fighters.
    const Vec3 eye{800, 1200, 2500};
    const video::Mat4 moved = fightscene::look_at(eye, {-0.3f, -0.1f, -1});
    video::Mat4 inverse;
    ASSERT_TRUE(video::Mat4::invert_affine(moved, inverse));
    video::Mat4::multiply(fight.g, fight.cam.game_view, inverse);
    freecam::play_path(fight.path, fight.cam, empty, fight.g, 2);
    expect_near(fight.cam.position, freecam::apply(fight.camera, eye), 0.05f);
    Vec3 f, r, u;
    fight.cam.basis(f, r, u);
    const Vec3 look{-0.3f, -0.1f, -1};
    const Vec3 look_captured = freecam::apply(fight.camera, look) - freecam::apply(fight.camera, {0, 0, 0});
    expect_near(f, look_captured * (1.0f / freecam::length(look_captured)), 1e-4f);
}

TEST(FreeCameraPlayback, angles_between_keys_unwrap_as_written_or_the_short_way) {
    struct Case {
        const char* name;
        Path::Key first;
        float last_angle;    // degrees, of a rel key at 100
        float first_angle;   // degrees, where the path starts
        float middle_angle;  // at 50
        float end_angle;     // at 100, within a turn
    };
    const Case cases[] = {
        {"0 to 360 between rel keys: one full turn", key(0, 1, {900, 0, 0}, 1), 360, 0, 180, 0},
        {"a game key at 10 degrees, then 350: 20 degrees the short way", key(0, 0, {}, 1), 350, 10, 0, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fight fight(10);
        fight.path.keys = {c.first, key(100, 1, {900, c.last_angle, 0}, 1)};
        fight.play(0);
        EXPECT_NEAR(fight.angle_now(), c.first_angle * deg, 2e-3f);
        fight.play(50);
        EXPECT_NEAR(freecam::wrap_angle(fight.angle_now() - c.middle_angle * deg), 0, 2e-3f);
        // A whole turn goes through every side: a quarter of the way it is past 45 degrees.
        fight.play(25);
        if (c.last_angle == 360) {
            EXPECT_NEAR(fight.angle_now(), 0.15625f * 2 * float(M_PI), 2e-3f);
        }
        fight.play(100);
        EXPECT_NEAR(freecam::wrap_angle(fight.angle_now() - c.end_angle * deg), 0, 2e-3f);
    }
}

TEST(FreeCameraPlayback, looks_hold_the_target_or_ease_from_the_game_to_fixed_angles) {
    Fight fight;
    fight.path.aim = 150;
    fight.path.keys = {key(0, 1, {1500, -40, 300}, 1), key(120, 1, {600, 70, -100}, 1)};
    for (double t : {0.0, 13.0, 47.5, 90.0, 120.0}) {
        fight.play(t);
        EXPECT_LT(fight.off_target(), 1e-3f) << t;
    }

    Fight turn;
    turn.path.keys = {key(0, 1, {1500, 0, 0}, 0), key(100, 1, {1500, 0, 0}, 2, 90, 0)};
    struct Step {
        double t;
        float yaw;  // degrees
    };
    const Step steps[] = {{0, 0}, {10, 90 * 0.00856f}, {50, 45}, {90, 90 * (1 - 0.00856f)}, {100, 90}, {130, 90}};
    for (const Step& s : steps) {
        turn.play(s.t);
        EXPECT_NEAR(turn.cam.yaw, s.yaw * deg, 1e-3f) << s.t;
    }
}

TEST(FreeCameraPlayback, orbits_skip_the_keys_inside_them_and_fix_their_start_once) {
    struct Case {
        const char* name;
        std::vector<Path::Key> keys;
        Path::Orbit orbit;
        double t;
        float distance, angle, height;  // the place at t (angle in degrees)
    };
    Path::Orbit wide = orbit(100, 300, 90);
    wide.has_radius = true;
    wide.radius = 400;
    const Case cases[] = {
        {"a key inside is ignored",
         {key(0, 1, {1000, 0, 0}, 1), key(150, 1, {50, 170, 900}, 1)},
         orbit(100, 300, 90),
         200,
         1000,
         45,
         0},
        {"a key at the start places the start",
         {key(0, 1, {1000, 0, 0}, 1), key(100, 1, {700, 30, 50}, 1)},
         orbit(100, 300, 90),
         200,
         700,
         75,
         50},
        {"the radius is reached at the end", {key(0, 1, {1000, 0, 0}, 1)}, wide, 300, 400, 90, 0},
        {"after the end, with no later key, it stays", {key(0, 1, {1000, 0, 0}, 1)}, wide, 900, 400, 90, 0},
        {"before the orbit the keys up to its start",
         {key(0, 1, {1000, 0, 0}, 1), key(100, 1, {500, 20, 0}, 1)},
         orbit(100, 300, 90),
         100,
         500,
         20,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fight fight;
        fight.path.keys = c.keys;
        fight.path.orbits = {c.orbit};
        fight.play(0);
        fight.play(c.t);
        const freecam::Rel at = freecam::to_rel(fight.cam, fight.cam.position, fight.path.centre);
        EXPECT_NEAR(at.distance, c.distance, 0.05f);
        EXPECT_NEAR(freecam::wrap_angle(at.angle - c.angle * deg), 0, 1e-4f);
        EXPECT_NEAR(at.height, c.height, 0.05f);
        // Past the first quarter the camera looks at the fighters.
        if (c.t >= 150) {
            EXPECT_LT(fight.off_target(), 1e-3f);
        }
    }

    // Without keys before it, the orbit starts where the camera is, and keeps that start.
    Fight fight;
    fight.path.orbits = {orbit(0, 100, 180)};
    fight.path.keys = {key(500, 1, {800, 0, 0}, 1)};
    fight.cam.position = freecam::point_of(fight.cam, {1200, 30 * deg, 0}, freecam::apply(fight.camera, middle));
    fight.play(0);
    ASSERT_TRUE(fight.path.orbits[0].started);
    EXPECT_NEAR(fight.path.orbits[0].from[0], 1200, 0.1f);
    EXPECT_NEAR(fight.path.orbits[0].from[1], 30 * deg, 1e-4f);
    fight.play(50);
    fight.play(60);
    EXPECT_NEAR(fight.path.orbits[0].from[1], 30 * deg, 1e-4f);
    EXPECT_NEAR(fight.angle_now(), (30 + 180 * 0.68256f) * deg, 1e-3f);  // smootherstep(0.6)
    // After the end the later key takes over from the end place.
    fight.play(500);
    EXPECT_NEAR(freecam::to_rel(fight.cam, fight.cam.position, fight.path.centre).distance, 800, 0.1f);
}

TEST(FreeCameraPlayback, the_centre_follows_with_a_time_constant_and_stays_without_fighters) {
    Fight fight;
    fight.path.keys = {key(0, 1, {1000, 0, 0}, 1)};
    fight.play(0);
    const Vec3 first = fight.path.centre;
    expect_near(first, freecam::apply(fight.camera, middle), 0.05f);

    // The fighters step 1400 units aside; 14 frames later the centre went 1 - 1/e of the way.
    const Vec3 shift{1400, 0, 0};
    video::Scene moved = fightscene::fight(fight.camera, {fighter_a + shift, fighter_b + shift});
    freecam::play_path(fight.path, fight.cam, moved, fight.g, 14);
    const Vec3 full = freecam::apply(fight.camera, middle + shift) - first;
    expect_near(fight.path.centre - first, full * float(1 - std::exp(-1.0)), 0.05f);

    // A picture without fighters keeps the centre; a clock that runs back moves it not at all.
    const Vec3 kept = fight.path.centre;
    video::Scene few = moved;
    for (size_t v = 1; v < few.viewports.size(); ++v) few.viewports[v].instances.resize(12);
    freecam::play_path(fight.path, fight.cam, few, fight.g, 40);
    expect_near(fight.path.centre, kept, 0);
    freecam::play_path(fight.path, fight.cam, moved, fight.g, 30);
    expect_near(fight.path.centre, kept, 0);
}

TEST(FreeCameraPlayback, the_log_says_where_the_game_camera_is_at_most_every_30_frames) {
    Fight fight;
    fight.path.keys = {key(0, 0, {}, 0)};
    video::Scene few = fight.scene;
    for (size_t v = 1; v < few.viewports.size(); ++v) few.viewports[v].instances.resize(19);
    freecam::PathLog log;
    log.on = true;
    testing::internal::CaptureStderr();
    for (double t : {5.0, 6.0, 34.9, 35.0, 50.0})
        freecam::play_path(fight.path, fight.cam, fight.scene, fight.g, t, &log);
    freecam::play_path(fight.path, fight.cam, few, fight.g, 66, &log);
    freecam::PathLog off;
    freecam::play_path(fight.path, fight.cam, fight.scene, fight.g, 200, &off);
    std::string text = testing::internal::GetCapturedStderr();
    // A yaw of exactly nothing may come out as minus nothing.
    for (size_t at; (at = text.find("looking -0.0 ")) != std::string::npos;) text.erase(at + 8, 1);
    EXPECT_EQ(text,
              "(path) 5.0: the game's camera rel 3000 0.0 0, looking 0.0 0.0; 2 fighters found\n"
              "(path) 35.0: the game's camera rel 3000 0.0 0, looking 0.0 0.0; 2 fighters found\n"
              "(path) 66.0: the game's camera rel 3000 0.0 0, looking 0.0 0.0; 0 fighters found\n");
}

TEST(FreeCameraPlayback, a_path_without_keys_or_orbits_leaves_the_camera_alone) {
    Fight fight;
    fight.cam.position = {1, 2, 3};
    fight.path.events.push_back({10, "on", false});
    fight.play(20);
    expect_near(fight.cam.position, {1, 2, 3}, 0);
    EXPECT_FALSE(fight.path.have_centre);
}

}  // namespace freecam_playback_test
