// The free camera: a camera the player flies around the fight while the game plays on. The game's
// scene is never changed; each picture's own copy is re-projected to be seen from the free camera,
// and the sky is shifted to match. Everything is held in the coordinates of the game's view at the
// moment of capture, so the camera starts exactly on the game's camera and keeps its place while
// the game's camera moves on. Main thread only.
//
// Uses only video/ types, so the picture drawer can call it.
//
//   freecam_view.cpp      capture, directions, zoom, the re-projection, the test operations
//   freecam_path.cpp      the scripted path file (freecam_path.h)
//   freecam_playback.cpp  the path played along (freecam_playback.h)
#pragma once

#include <functional>

#include "video/mat4.h"
#include "video/scene.h"

namespace freecam {

inline constexpr float pitch_limit = 1.553343f;  // 89 degrees
inline constexpr float full_turn = 6.2831855f;
inline constexpr float degree = 0.017453292f;            // radians
inline constexpr float sky_pixels_a_radian = 631.5268f;  // a full turn moves the sky 3968 pixels
inline constexpr float near_zero = 1e-12f;

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(Vec3 v);
// A matrix row's first three components: g0..g2 the axes' images, g3 the translation.
inline Vec3 row(const video::Mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
// The point p carried by m (p x m).
Vec3 apply(const video::Mat4& m, Vec3 p);
// The IEEE remainder of an angle by a full turn: within half a turn either way.
float wrap_angle(float a);

struct Cam {
    bool on = false;
    bool captured = false;             // game_view and the frame below hold a captured game view
    float distance = 2500;             // world units a second at full input; changed only by zoom
    video::Mat4 game_view;             // the game's view matrix (world to view) at the capture
    Vec3 up{0, 1, 0};                  // the world axis nearest up, in captured view coordinates
    Vec3 forward{0, 0, -1};            // the captured view direction levelled against up
    Vec3 right{1, 0, 0};               // forward x up
    Vec3 position;                     // captured view coordinates
    float yaw = 0;                     // about up, from forward toward right
    float pitch = 0;                   // above the level plane, within pitch_limit
    float game_pitch = 0;              // the captured view's own pitch
    float sky_turn[2] = {0, 0};        // the last picture's yaw and pitch from the game's camera
    float view_scale[2] = {496, 384};  // the last picture's pixels a unit of the projection plane
    // Called once a picture by follow when set, with the picture's scene (not yet moved) and the
    // matrix from the game's current view into the captured one; it may move the camera.
    std::function<void(Cam& cam, const video::Scene& scene, const video::Mat4& to_captured)> path_hook;
    // The scene on show on the display side, for take_game_view; none gives the identity.
    std::function<const video::Scene*()> scene_on_show;

    // Captures the view matrix m.
    void set_from_matrix(const video::Mat4& m);
    // Captures the main viewport's camera of the scene on show (or the identity) unless captured.
    void take_game_view();
    // The free camera's own directions from yaw and pitch; right' stays level.
    void basis(Vec3& forward_out, Vec3& right_out, Vec3& up_out) const;
    // The view matrix from captured view coordinates to the free camera's.
    video::Mat4 view_matrix() const;
    // distance x 1.25^steps, kept within 156.25..40000.
    void zoom(int steps);
    // Re-projects the picture's own `scene` (`previous` the frame before when the picture lies t
    // of the way between them, else null). True when it was moved, with the sky's shift in pixels.
    bool follow(video::Scene& scene, const video::Scene* previous, float t, float& sky_dx, float& sky_dy);

    // The test script's operations, each after take_game_view: an absolute yaw; a pitch relative
    // to the captured view's own; a move "x,y,z" along right', up and forward' (numbers read
    // without regard to the locale; missing ones count 0).
    void set_yaw_degrees(float d);
    void set_pitch_degrees(float d);
    void move_by(const char* text);
};

// The scene's main viewport: the full-screen one with a camera of its own and the most instances
// (the first among equals); -1 when there is none.
int main_viewport(const video::Scene& scene);

}  // namespace freecam
