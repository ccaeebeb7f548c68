// Mesh morphs and variant flips: an object drawn from a different variant of its model in each
// frame (same triangles, other vertex positions) is morphed between the two, and a model whose
// texture flips between pictures at a steady pace is blended across the whole interval between
// flips, its old picture cross-faded.
//
// Implemented in mesh_morph.cpp, with `video::Instance::vertex_drift`,
// `video::Instance::lerp_meshes` and `video::Scene::morph_flips` (video/scene.h). The morph
// source's choice and the flip records are steps of the plan build (interpolation.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "video/scene.h"

namespace video {

struct InterpPlan;

// One per current instance in a plan: the last variant flip it went through.
struct FlipRecord {
    std::shared_ptr<const MeshList> old_meshes;  // the list before the flip; empty when none
    int32_t age = -1;                            // plan builds (frames) since the flip; -1 no record
    int32_t length = 0;                          // frames the morph spreads over; 0 no morph
};

// The same number of meshes and, mesh by mesh, vertex counts, texture place, size, format, bank
// and render-state key; false when either list is missing.
bool compatible_meshes(const Instance& a, const Instance& b);

// The previous instance whose vertices are morphed into `n`'s, for a pair (w, n) to be
// interpolated whose mesh lists differ; -1 for none. `shape_group` holds the previous instances
// of n's shape key, in increasing order.
int32_t choose_morph_source(const std::vector<Instance>& previous, int32_t w, const Instance& n,
                            std::span<const std::pair<uint64_t, int32_t>> shape_group);

// The new plan's flip records (one per current instance), carried on from `kept` when `kept`
// ended at `previous`.
void make_flip_records(const Scene& previous, const Scene& current, const InterpPlan& kept, InterpPlan& plan);

}  // namespace video
