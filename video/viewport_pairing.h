// Pairing the instances of one previous viewport with those of the current viewport matched to
// it, so that each current instance can be traced back to the one that showed the same object a
// frame earlier. The display lists carry no identity: an object is a model address and a matrix,
// many objects share a model, and a model may change to a variant between frames. Four passes
// run, strictest key first, each pairing only what the earlier ones left: the model address, a
// fingerprint of the mesh list, the mesh list's shape, and the position alone.
//
// Implemented in viewport_pairing.cpp; the measures it uses are in scene_measures.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "video/mat4.h"
#include "video/scene.h"
#include "video/scene_measures.h"

namespace video {

struct ViewportPairing {
    // The camera motion carries the previous viewport's view space into the current one's; it
    // is used only when `camera_found`.
    ViewportPairing(const std::vector<Instance>& previous, const std::vector<Instance>& current, bool camera_found,
                    const Mat4& camera);

    std::span<const Instance> previous_instances;
    std::vector<uint8_t> taken;  // per previous instance: already some current instance's partner
    std::span<const Instance> current_instances;
    std::vector<int32_t> partner;  // per current instance: its previous instance, -1 while unpaired
    std::vector<uint8_t> crowded;  // per current instance: paired inside a group of several candidates
    bool camera_found = false;
    Mat4 camera;
    std::vector<uint64_t> previous_shape_keys, current_shape_keys;
    std::vector<uint64_t> previous_hashes, current_hashes;  // mesh hashes seeded with the shape keys
    // Every previous instance as (shape key, index), sorted: the shape groups.
    std::vector<std::pair<uint64_t, int32_t>> shape_groups;

    // The previous instances with this shape key, in increasing order.
    std::span<const std::pair<uint64_t, int32_t>> shape_group(uint64_t key) const;

    // The passes, in the order the plan runs them (the key pass twice: mesh hashes, then shape keys).
    void pair_by_model();
    void pair_by_key(const std::vector<uint64_t>& current_keys, const std::vector<uint64_t>& previous_keys);
    void pair_by_position();
    // True when the proposed pair should not be made: another free previous instance of n's
    // shape lies more than four times closer.
    bool is_doubtful(int32_t w, int32_t n) const;

    // The squared distance of w's position, carried by the camera motion when found, to n's.
    float compensated_distance2(int32_t w, int32_t n) const {
        return distance2(previous_at_[size_t(w)], current_at_[size_t(n)]);
    }
    // The compensated distance with a share of the turn between the two matrices.
    float cost(int32_t w, int32_t n) const {
        return compensated_distance2(w, n) +
               current_d2_[size_t(n)] * 0.01f *
                   rotation_distance2(previous_turn_[size_t(w)], current_instances[size_t(n)].matrix);
    }

private:
    using Keyed = std::pair<uint64_t, int32_t>;
    struct Combination {
        float cost;
        int32_t w, n;
    };

    void pair_groups(const uint64_t* current_keys, const uint64_t* previous_keys, bool by_model);
    void pair_group(std::span<const Keyed> was, std::span<const Keyed> now, bool by_model);
    void make_pair(int32_t w, int32_t n, bool mark);
    void log_group(std::span<const Keyed> now) const;

    std::vector<Vec3> previous_plain_;     // positions
    std::vector<Vec3> previous_at_;        // positions carried by the camera motion when found
    std::vector<Rotation> previous_turn_;  // 3 x 3 parts, followed by the camera motion when found
    std::vector<Vec3> current_at_;
    std::vector<float> current_d2_;  // squared distances from the viewer
    std::vector<uint64_t> model_keys_[2];
    std::vector<Keyed> was_, now_;
    std::vector<Combination> combinations_;
    struct Free {
        Vec3 at;
        int32_t w;
    };
    std::vector<Free> free_;
};

}  // namespace video
