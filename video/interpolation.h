// The interpolation plan: for one pair of consecutive board frames, which current instance is
// followed back to which previous one, which of those pairs may be interpolated, and the memories
// carried from one pair of frames to the next (crowded instances, variant flips).
// `video::Scene::interpolate` (video/scene.h, interpolation.cpp) builds a plan for the first
// in-between picture of a pair and replays the kept plan for the others.
//
// One caller thread only (the picture drawer's): `kept_plan` and `crowded_models` are
// process-wide and unlocked, and every call of `video::Scene::interpolate` reads and replaces them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "video/mat4.h"
#include "video/mesh_morph.h"
#include "video/scene.h"

namespace video {

// What the plan does with a pair of instances.
enum class PairKind : uint8_t {
    interpolate = 0,  // matrix and fade interpolated, meshes possibly morphed
    turned = 1,       // the rotation changed too much: shown as current
    moved = 2,        // moved by more than half its distance: shown as current
    unsure = 3,       // an ambiguous pair that moved far: shown as current
    crowded = 4,      // a small look-alike that jumps about: shown as current
};

// A still instance given the motion of its look-alikes or of the camera.
struct PlanFixup {
    uint64_t viewport = 0;
    uint64_t instance = 0;
    Mat4 matrix;  // the inverse of the motion given to the instance
};

// Tables indexed [current viewport][current instance].
struct InterpPlan {
    uint64_t previous_serial = 0;
    uint64_t current_serial = 0;
    bool ok = false;                    // no cut: the pair of frames may be interpolated
    std::vector<int32_t> viewport_map;  // matched previous viewport, -1 none
    // The previous instance this instance is interpolated from; -1 none (it keeps its current
    // placement unless a fix-up moves it).
    std::vector<std::vector<int32_t>> pairs;
    // 0 none, else 1 + the previous instance whose meshes are morphed into this one's.
    std::vector<std::vector<int32_t>> morph_sources;
    std::vector<std::vector<int32_t>> pairing;  // the pairing's partner whatever its kind; -1 unpaired
    std::vector<std::vector<FlipRecord>> flips;
    std::vector<std::vector<uint8_t>> crowded;  // 1: classed crowded
    std::vector<PlanFixup> fixups;
};

// The last plan built for two scenes with non-zero serials.
extern InterpPlan kept_plan;
// Models whose small instances jump about, with the fresh plan builds they stay marked for.
extern std::unordered_map<uint32_t, int32_t> crowded_models;

}  // namespace video
