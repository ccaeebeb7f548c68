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

// A viewport's instances sorted by model address, for counts and look-ups by model.
class ModelIndex {
public:
    using Entry = std::pair<uint32_t, int32_t>;  // model, instance index

    explicit ModelIndex(const std::vector<Instance>& instances) {
        sorted_.reserve(instances.size());
        for (size_t i = 0; i < instances.size(); ++i) sorted_.push_back({instances[i].model, int32_t(i)});
        std::sort(sorted_.begin(), sorted_.end());
    }
    // The instances with this model, in increasing order.
    std::span<const Entry> find(uint32_t model) const {
        const auto range = std::equal_range(sorted_.begin(), sorted_.end(), Entry{model, 0},
                                            [](const Entry& a, const Entry& b) { return a.first < b.first; });
        return {range.first, range.second};
    }
    size_t count(uint32_t model) const { return find(model).size(); }
    const std::vector<Entry>& sorted() const { return sorted_; }

private:
    std::vector<Entry> sorted_;
};

}  // namespace video
