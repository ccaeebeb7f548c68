#include "extras/freecam_view.h"

#include <algorithm>
#include <cmath>

#include "extras/freecam_path.h"

namespace freecam {

namespace {

Vec3 normalised(Vec3 v) {
    const float l = length(v);
    return l > 0 ? v * (1.0f / l) : v;
}

const video::Viewport* main_of(const video::Scene& scene) {
    const int index = main_viewport(scene);
    return index < 0 ? nullptr : &scene.viewports[size_t(index)];
}

}  // namespace

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

Vec3 apply(const video::Mat4& m, Vec3 p) {
    const auto& g = m.m;
    return {p.x * g[0][0] + p.y * g[1][0] + p.z * g[2][0] + g[3][0],
            p.x * g[0][1] + p.y * g[1][1] + p.z * g[2][1] + g[3][1],
            p.x * g[0][2] + p.y * g[1][2] + p.z * g[2][2] + g[3][2]};
}

float wrap_angle(float a) { return std::remainder(a, full_turn); }

int main_viewport(const video::Scene& scene) {
    int best = -1;
    size_t most = 0;
    for (size_t i = 0; i < scene.viewports.size(); ++i) {
        const video::Viewport& v = scene.viewports[i];
        if (!v.full_screen || v.camera_matrix < 0 || v.instances.empty()) continue;
        if (best < 0 || v.instances.size() > most) {
            best = int(i);
            most = v.instances.size();
        }
    }
    return best;
}

void Cam::set_from_matrix(const video::Mat4& m) {
    game_view = m;
    // The world axis whose image points most nearly up (or down) is the world's up.
    bool found = false;
    Vec3 best;
    for (int r = 0; r < 3; ++r) {
        const Vec3 axis = row(m, r);
        const float l = length(axis);
        if (l <= near_zero) continue;
        const Vec3 unit = axis * (1.0f / l);
        if (!found || std::fabs(unit.y) > std::fabs(best.y)) {
            best = unit;
            found = true;
        }
    }
    if (!found) best = {0, 1, 0};
    if (best.y < 0) best = best * -1.0f;
    up = best;

    const Vec3 look{0, 0, -1};
    const float d = dot(up, look);
    const Vec3 level = look - up * d;
    const float level_length = length(level);
    forward = level_length <= near_zero ? look : level * (1.0f / level_length);
    right = cross(forward, up);
    const float right_length = length(right);
    if (right_length > near_zero) right = right * (1.0f / right_length);

    position = {};
    yaw = 0;
    game_pitch = std::clamp(std::asin(std::clamp(d, -1.0f, 1.0f)), -pitch_limit, pitch_limit);
    pitch = game_pitch;
    captured = true;
}

void Cam::take_game_view() {
    if (captured) return;
    const video::Scene* scene = scene_on_show ? scene_on_show() : nullptr;
    const video::Viewport* view = scene ? main_of(*scene) : nullptr;
    set_from_matrix(view ? view->camera : video::Mat4{});
}

void Cam::basis(Vec3& forward_out, Vec3& right_out, Vec3& up_out) const {
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    forward_out = (forward * cy + right * sy) * cp + up * sp;
    right_out = right * cy - forward * sy;
    up_out = cross(right_out, forward_out);
}

video::Mat4 Cam::view_matrix() const {
    Vec3 f, r, u;
    basis(f, r, u);
    video::Mat4 v;
    const Vec3 columns[3] = {r, u, f * -1.0f};
    for (int c = 0; c < 3; ++c) {
        v.m[0][c] = columns[c].x;
        v.m[1][c] = columns[c].y;
        v.m[2][c] = columns[c].z;
        v.m[c][3] = 0;
    }
    v.m[3][0] = -dot(r, position);
    v.m[3][1] = -dot(u, position);
    v.m[3][2] = dot(f, position);
    v.m[3][3] = 1;
    return v;
}

void Cam::zoom(int steps) { distance = std::clamp(distance * std::pow(1.25f, float(steps)), 156.25f, 40000.0f); }

bool Cam::follow(video::Scene& scene, const video::Scene* previous, float t, float& sky_dx, float& sky_dy) {
    sky_dx = sky_dy = 0;
    const video::Viewport* main = main_of(scene);
    if (!main) return false;

    // The game's camera of this picture, between the two frames' when it lies between them.
    video::Mat4 m = main->camera;
    if (previous && t < 1) {
        for (const video::Viewport& before : previous->viewports) {
            if (!before.full_screen || before.camera_matrix != main->camera_matrix) continue;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) m.m[i][j] = before.camera.m[i][j] + (m.m[i][j] - before.camera.m[i][j]) * t;
            break;
        }
    }
    if (!captured) set_from_matrix(m);

    video::Mat4 inverse;
    if (!video::Mat4::invert_affine(m, inverse)) return false;
    video::Mat4 to_captured;  // the game's current view into the captured view
    video::Mat4::multiply(to_captured, game_view, inverse);
    if (path_hook) path_hook(*this, scene, to_captured);

    video::Mat4 k;
    video::Mat4::multiply(k, view_matrix(), to_captured);
    for (video::Viewport& viewport : scene.viewports) {
        if (!viewport.full_screen) continue;
        for (video::Instance& instance : viewport.instances) video::Mat4::multiply(instance.matrix, k, instance.matrix);
        const Vec3 sun{viewport.sun[0], viewport.sun[1], viewport.sun[2]};
        Vec3 turned{dot(sun, {k.m[0][0], k.m[1][0], k.m[2][0]}), dot(sun, {k.m[0][1], k.m[1][1], k.m[2][1]}),
                    dot(sun, {k.m[0][2], k.m[1][2], k.m[2][2]})};
        const float after = length(turned);
        if (after > near_zero) turned = turned * (length(sun) / after);
        viewport.sun[0] = turned.x, viewport.sun[1] = turned.y, viewport.sun[2] = turned.z;
    }

    // The sky turns by the difference between the free camera's look and the game's.
    const Vec3 z_axis = row(to_captured, 2);
    if (length(z_axis) > near_zero) {
        const Vec3 d = normalised(z_axis * -1.0f);
        const float along_up = dot(d, up);
        const float elevation = std::asin(std::clamp(along_up, -1.0f, 1.0f));
        const float azimuth = std::fabs(along_up) < 0.9999f ? std::atan2(dot(d, right), dot(d, forward)) : yaw;
        sky_turn[0] = wrap_angle(yaw - azimuth);
        sky_turn[1] = pitch - elevation;
    } else {
        sky_turn[0] = sky_turn[1] = 0;
    }
    view_scale[0] = 496 / (main->right - main->left);
    view_scale[1] = 384 / (main->top - main->bottom);
    sky_dx = sky_turn[0] * sky_pixels_a_radian;
    sky_dy = -sky_pixels_a_radian * sky_turn[1];
    if (!std::isfinite(sky_dx) || !std::isfinite(sky_dy)) sky_turn[0] = sky_turn[1] = sky_dx = sky_dy = 0;
    return true;
}

void Cam::set_yaw_degrees(float d) {
    take_game_view();
    yaw = d * degree;
}

void Cam::set_pitch_degrees(float d) {
    take_game_view();
    pitch = std::clamp(game_pitch + d * degree, -pitch_limit, pitch_limit);
}

void Cam::move_by(const char* text) {
    take_game_view();
    // As "%f,%f,%f" reads: each number may follow blanks, the commas must follow at once.
    float d[3] = {0, 0, 0};
    const char* at = text ? text : "";
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*at != ',') break;
            ++at;
        }
        const char* end = at;
        const double value = read_number(at, &end);
        if (end == at) break;
        d[i] = float(value);
        at = end;
    }
    Vec3 f, r, u;
    basis(f, r, u);
    position = position + r * d[0] + up * d[1] + f * d[2];
}

}  // namespace freecam
