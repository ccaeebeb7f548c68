// Small helpers shared by the measures of the motion between frames, the pairing and the
// interpolation plan: positions and distances in view space, lerps, vertex counts, a float order
// that stays strict when guest matrices give NaN, and instances looked up by model address.
//
// The measures themselves are members of the scene records (video/scene.h, video/mat4.h) and are
// implemented in scene_measures.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "video/mat4.h"
#include "video/scene.h"

namespace video {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// An instance's position: the translation row of its matrix, in view space.
inline Vec3 position(const Instance& instance) {
    return {instance.matrix.m[3][0], instance.matrix.m[3][1], instance.matrix.m[3][2]};
}
inline float length2(Vec3 p) { return p.x * p.x + p.y * p.y + p.z * p.z; }
inline float distance2(Vec3 a, Vec3 b) { return length2({a.x - b.x, a.y - b.y, a.z - b.z}); }

// The point p carried by the matrix (p x M with w = 1).
inline Vec3 carry_point(const Mat4& m, Vec3 p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
// The direction d carried by the matrix's 3 x 3 part.
inline Vec3 carry_direction(const Mat4& m, Vec3 d) {
    return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0], d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
            d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

// The 3 x 3 part of `a` followed by `b`'s.
struct Rotation {
    float m[3][3];
};
inline Rotation rotation_of(const Mat4& a) {
    Rotation r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j];
    }
    return r;
}
inline Rotation rotation_then(const Mat4& a, const Mat4& b) {
    Rotation r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
    return r;
}
inline float rotation_distance2(const Rotation& a, const Mat4& b) {
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float d = a.m[i][j] - b.m[i][j];
            sum += d * d;
        }
    }
    return sum;
}

// The direction d carried by a 3 x 3 part (as a row vector).
inline Vec3 carry_direction(const Rotation& r, Vec3 d) {
    return {d.x * r.m[0][0] + d.y * r.m[1][0] + d.z * r.m[2][0], d.x * r.m[0][1] + d.y * r.m[1][1] + d.z * r.m[2][1],
            d.x * r.m[0][2] + d.y * r.m[1][2] + d.z * r.m[2][2]};
}
// The inverse of the matrix's 3 x 3 part (the adjugate over the determinant); false and `out`
// untouched when |det| is at most `limit`.
bool invert_rotation(const Mat4& in, float limit, Rotation& out);

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
// Element by element, without orthonormalising.
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)}; }
inline Mat4 lerp(const Mat4& a, const Mat4& b, float t) {
    Mat4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out.m[i][j] = lerp(a.m[i][j], b.m[i][j], t);
    }
    return out;
}
// "a then b": carries a point by a first, then by b.
inline Mat4 then(const Mat4& a, const Mat4& b) {
    Mat4 out;
    Mat4::multiply(out, b, a);
    return out;
}

// The vertices of all an instance's meshes; 0 without a mesh list.
inline size_t vertex_total(const Instance& instance) {
    size_t total = 0;
    if (instance.meshes) {
        for (const Mesh& mesh : *instance.meshes) total += mesh.vertices.size();
    }
    return total;
}
// Models this big take part in the continuity and cut judgements.
constexpr size_t big_model_vertices = 40;

// a < b with every NaN after every number: a strict weak order even over NaN, so sorts of costs
// and distances from guest matrices stay well defined.
inline bool less_nan_last(float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// The instances of two viewports by model address, sorted once: how often each instance's model
// occurs on either side, and the previous instances that have a current instance's model.
class ModelMatch {
public:
    ModelMatch(const std::vector<Instance>& previous, const std::vector<Instance>& current);

    // How often current instance n's model occurs among the current and the previous instances.
    uint32_t current_count(size_t n) const { return current_count_[n]; }
    uint32_t previous_count_of_current(size_t n) const { return uint32_t(previous_with_model_of(n).size()); }
    // How often previous instance w's model occurs among the previous instances.
    uint32_t previous_count(size_t w) const { return previous_count_[w]; }
    // The previous instances with current instance n's model, in increasing order.
    std::span<const int32_t> previous_with_model_of(size_t n) const {
        return std::span<const int32_t>(previous_sorted_).subspan(previous_first_[n], previous_run_[n]);
    }

private:
    std::vector<int32_t> previous_sorted_;  // previous indices by model, then index
    std::vector<uint32_t> previous_count_;
    std::vector<uint32_t> current_count_, previous_first_, previous_run_;
};

// The relative motion sqrt(|w - n|² / max(1, |n|²)) of every current instance with at least
// `big_model_vertices` vertices whose model occurs once in both lists, appended to `samples`.
void add_motion_samples(const std::vector<Instance>& previous, const std::vector<Instance>& current,
                        const ModelMatch& match, std::vector<float>& samples);
// The sample at index floor(count / 2) in ascending order; -1 with fewer than 8. Reorders `samples`.
float median_of_samples(std::vector<float>& samples);

// Viewport::camera_motion over models already matched.
bool camera_motion_of(const std::vector<Instance>& previous, const std::vector<Instance>& current,
                      const ModelMatch& match, Mat4& motion);

}  // namespace video
