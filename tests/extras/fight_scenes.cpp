#include "tests/extras/fight_scenes.h"

#include <cmath>

#include "tests/video/raster_scenes.h"

namespace fightscene {

using freecam::Vec3;

namespace {

Vec3 unit(Vec3 v) { return v * (1.0f / freecam::length(v)); }

// A viewport over the board's screen, seeing 45 degrees either way, with the camera given.
video::Viewport full_viewport(const video::Mat4& camera, uint32_t priority) {
    video::Viewport v = rastertest::screen_viewport(priority);
    v.full_screen = true;
    v.camera = camera;
    v.camera_matrix = 0;
    v.ambient = 0.35f;
    v.sun_intensity = 0.8f;
    return v;
}

// An instance at a world place, its matrix taking the model into the camera's view.
video::Instance placed(const std::vector<video::Mesh>& meshes, Vec3 at, const video::Mat4& camera) {
    video::Instance out = rastertest::instance(meshes, at.x, at.y, at.z);
    video::Mat4::multiply(out.matrix, camera, out.matrix);
    return out;
}

}  // namespace

video::Mat4 look_at(Vec3 eye, Vec3 look, float roll) {
    const Vec3 f = unit(look);
    Vec3 s = unit(freecam::cross(f, {0, 1, 0}));
    Vec3 u = freecam::cross(s, f);
    if (roll != 0) {
        const float c = std::cos(roll), n = std::sin(roll);
        const Vec3 s2 = s * c + u * n;
        u = u * c - s * n;
        s = s2;
    }
    video::Mat4 m;
    const Vec3 columns[3] = {s, u, f * -1.0f};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = columns[c].x;
        m.m[1][c] = columns[c].y;
        m.m[2][c] = columns[c].z;
        m.m[3][c] = -freecam::dot(columns[c], eye);
    }
    return m;
}

video::Mat4 looking_toward(Vec3 eye, Vec3 target, float roll) { return look_at(eye, target - eye, roll); }

video::Scene fight(const video::Mat4& camera, const std::vector<Vec3>& fighters) {
    video::Scene scene;
    scene.serial = video::next_scene_serial();

    video::Viewport floor = full_viewport(camera, 0);
    for (int i = 0; i < 40; ++i) {
        rastertest::Shape tile((i + i / 8) % 2 ? 0xFF5A6E3Cu : 0xFF3C4A28u);
        tile.mesh.lit = true;
        tile.box(1200, 10, 1200);
        const Vec3 at{float(i % 8 - 4) * 2500 + 1250, -10, float(i / 8 - 2) * 2500};
        floor.instances.push_back(placed({tile.mesh}, at, camera));
    }
    scene.viewports.push_back(std::move(floor));

    const uint32_t colours[2] = {0xFF3030E0u, 0xFFE07020u};
    for (size_t f = 0; f < fighters.size(); ++f) {
        video::Viewport body = full_viewport(camera, 1);
        for (int i = 0; i < 24; ++i) {
            rastertest::Shape ball(colours[f % 2]);
            ball.mesh.lit = true;
            ball.mesh.smooth = true;
            ball.sphere(i % 6 == 5 ? 110.0f : 80.0f, 6, 8);
            const float lean = float(i % 3 - 1) * 60;
            const Vec3 at = fighters[f] + Vec3{lean, 80 + float(i) * 70, 0};
            body.instances.push_back(placed({ball.mesh}, at, camera));
        }
        scene.viewports.push_back(std::move(body));
    }
    return scene;
}

}  // namespace fightscene
