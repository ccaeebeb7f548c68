// Synthetic fight scenes for the free camera's tests and freecam-strip: a game camera looking at
// the world from a place, a wide floor of tiles in the main viewport, and each fighter in a
// full-screen viewport of its own, a column of 24 lit balls, as the display-list walk gives them
// (every instance's matrix takes the model into the game's view).
#pragma once

#include <vector>

#include "extras/freecam_view.h"
#include "video/scene.h"

namespace fightscene {

// World to view for a camera at `eye` looking along `look` (not parallel to the world's y axis),
// rolled by `roll` radians about its own view direction: the world's y is up when roll is 0.
video::Mat4 look_at(freecam::Vec3 eye, freecam::Vec3 look, float roll = 0);

// A camera at `eye` looking toward `target`.
video::Mat4 looking_toward(freecam::Vec3 eye, freecam::Vec3 target, float roll = 0);

// The floor (40 tiles over 20,000 units) and a fighter standing at each place of `fighters` (world
// coordinates, the feet), seen through `camera`. The floor's viewport comes first and holds the
// most instances, so it is the main one.
video::Scene fight(const video::Mat4& camera, const std::vector<freecam::Vec3>& fighters);

}  // namespace fightscene
