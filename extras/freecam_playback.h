// The scripted path played along: once a picture, as the camera's path hook, the fighters are
// found in the scene, a smoothed centre between them is kept, and the camera's position, yaw and
// pitch are set from the path's keys and orbits. Everything is in the captured view's coordinates.
//
// Places around the fighters ("rel" places) are (distance, angle, height) from the centre: angle 0
// lies on the captured camera's side, positive angles turn toward its right.
#pragma once

#include <vector>

#include "extras/freecam_path.h"
#include "extras/freecam_view.h"

namespace freecam {

struct Rel {
    float distance = 0, angle = 0, height = 0;
};

// A place and a way of looking.
struct Placed {
    Rel place;
    float yaw = 0, pitch = 0;
};

// The log of QZ3_TEST_FREECAM_PATH_LOG: whether it is on and the clock of its last line.
struct PathLog {
    bool on = false;
    double last = -1e9;
};

// What the keys are fitted against in one picture: the camera, the fighters' centre and the point
// looked at, and the game's camera (position and look) in captured coordinates.
struct PathView {
    const Cam& cam;
    Vec3 centre;
    Vec3 target;
    Vec3 game_position;
    float game_yaw = 0, game_pitch = 0;
};

Rel to_rel(const Cam& cam, Vec3 point, Vec3 centre);
// The point of a rel place.
Vec3 point_of(const Cam& cam, const Rel& place, Vec3 centre);

// The fighters: every full-screen viewport of at least 20 instances whose origins (mapped by G
// into captured coordinates) lie close around their median and whose models are big enough is a
// candidate; the centre is the largest candidate's median, or the midpoint of the two largest.
bool find_fighters(const video::Scene& scene, const video::Mat4& to_captured, Vec3& centre_out, int& count_out);

// A place and look at clock t from keys in time order.
Placed fit_keys(const PathView& view, const std::vector<Path::Key>& keys, double t);

// One picture of the path: `to_captured` maps the game's current view into the captured one, t
// is the path clock in frames. `log` may be null.
void play_path(Path& path, Cam& cam, const video::Scene& scene, const video::Mat4& to_captured, double t,
               PathLog* log = nullptr);

}  // namespace freecam
