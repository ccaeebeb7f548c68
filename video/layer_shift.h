// How far the back layer moved on screen between two frames, and whether the 2D sky trails the
// 3D camera: the camera's turn between two scenes in screen pixels, and a tracker that learns from
// the last 11 frames how many pixels the sky still owes the camera.
//
// Both run on the thread that finishes the frame, after the line worker has synchronised.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "video/scene.h"
#include "video/tile_gen.h"

namespace video {

// The shift (dx, dy) in pixels that carries the current back layer picture onto the previous
// one: current pixel (x, y) shows what the previous picture showed at (x + dx, y + dy). False,
// with (0, 0), unless one layer dominates the back layer in both frames with more than 1,535
// blocks now, both pictures are 496 x 384, and some shift matches at least 90% of the sampled
// opaque pixels.
bool layer_shift(const LayerScrolls& previous, const LayerScrolls& current, const std::vector<uint32_t>& previous_back,
                 const std::vector<uint32_t>& current_back, float& dx, float& dy);

// The tracker. Every member is zero after a reset; histories are newest first. The host copies
// the record whole to the display side, so it stays plain.
struct SkyLag {
    static constexpr int history = 11;

    float cam_x[history] = {};  // the camera's screen shift per frame, pixels
    float cam_y[history] = {};
    float layer_x[history] = {};  // the measured layer shift per frame
    float layer_y[history] = {};
    uint8_t layer_ok[history] = {};  // that frame's layer shift was measured
    int32_t frames = 0;              // frames recorded since the last reset
    int32_t strikes = 0;             // frames in a row against the lag, and repeats of a missing camera shift
    float weight = 0;                // 0 to 1
    double acc[2] = {};              // every measured layer shift summed, x and y
    double smooth[2] = {};           // the smoothed camera track
    float out[2] = {};               // this frame's lag offset, x and y
    float prev_out[2] = {};          // the previous frame's

    void reset();
    // The camera's turn from `previous` to `current` in screen pixels; false when the scenes
    // cannot be compared or the turn is 60 pixels or more on an axis.
    static bool camera_shift(const Scene& previous, const Scene& current, float& dx, float& dy);
    // One frame: the camera shift of the two scenes and the layer shift measured for them.
    void step(const Scene& previous, const Scene& current, bool ok, float lx, float ly);
};
static_assert(std::is_trivially_copyable_v<SkyLag> && sizeof(SkyLag) <= 256);

}  // namespace video
