// The measures of the motion between two frames: viewport matching and continuity, the median
// motion of the big unique models, the camera's motion, and the keys and sizes of instances.
// Pure functions of the scenes; nothing here keeps state.
#include "video/scene_measures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace video {

bool invert_rotation(const Mat4& in, float limit, Rotation& out) {
    const float(&a)[4][4] = in.m;
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (std::fabs(det) <= limit) return false;
    const float adjugate[3][3] = {
        {c00, a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1]},
        {c01, a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2]},
        {c02, a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = adjugate[i][j] / det;
    }
    return true;
}

bool Mat4::invert_affine(const Mat4& in, Mat4& out) {
    Rotation inverse;
    if (!invert_rotation(in, 1e-20f, inverse)) return false;
    Mat4 result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) result.m[i][j] = inverse.m[i][j];
    }
    const Vec3 back = carry_direction(inverse, {in.m[3][0], in.m[3][1], in.m[3][2]});
    result.m[3][0] = -back.x, result.m[3][1] = -back.y, result.m[3][2] = -back.z;
    out = result;
    return true;
}

float Mat4::moved_distance2(const Mat4& matrix, float x, float y, float z, const Instance& instance) {
    return distance2(carry_point(matrix, {x, y, z}), position(instance));
}

float rotation_distance2(const Mat4* motion, const Instance& a, const Instance& b) {
    return rotation_distance2(motion ? rotation_then(a.matrix, *motion) : rotation_of(a.matrix), b.matrix);
}

float Instance::radius2(const Instance& instance) {
    if (!instance.meshes) return 0;
    float largest = 0;
    for (const Mesh& mesh : *instance.meshes) {
        for (const Vertex& v : mesh.vertices) largest = std::max(largest, v.x * v.x + v.y * v.y + v.z * v.z);
    }
    const float(&m)[4][4] = instance.matrix.m;
    return largest * (m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
}

uint64_t Instance::shape_key(const Instance& instance) {
    if (!instance.meshes) return 0;
    return uint64_t(instance.meshes->size()) << 32 ^ uint64_t(vertex_total(instance));
}

uint64_t Instance::mesh_hash(const Instance& instance, uint64_t seed) {
    const auto widened = [](int32_t value) { return uint64_t(int64_t(value)); };
    uint64_t h = seed * 0x9e3779b97f4a7c15ull;
    if (!instance.meshes) return h;
    for (const Mesh& mesh : *instance.meshes) {
        if (mesh.textured) {
            const int32_t bank = int32_t(uint32_t(mesh.bank) ^ instance.bank_flip);
            h ^= widened(bank) << 28 | widened(mesh.tex_w) | widened(mesh.tex_h) << 12 | widened(mesh.format) << 24 |
                 0x80000000ull;
        }
        h *= 0x100000001b3ull;
    }
    return h;
}

ModelMatch::ModelMatch(const std::vector<Instance>& previous, const std::vector<Instance>& current)
    : previous_count_(previous.size(), 0),
      current_count_(current.size(), 0),
      previous_first_(current.size(), 0),
      previous_run_(current.size(), 0) {
    // Model and index packed in one number: a plain integer sort groups by model with the
    // indices rising.
    const auto sorted = [](const std::vector<Instance>& instances) {
        std::vector<uint64_t> keys(instances.size());
        for (size_t i = 0; i < instances.size(); ++i) keys[i] = uint64_t(instances[i].model) << 32 | uint64_t(i);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const std::vector<uint64_t> was = sorted(previous), now = sorted(current);
    previous_sorted_.resize(was.size());
    for (size_t i = 0; i < was.size(); ++i) previous_sorted_[i] = int32_t(uint32_t(was[i]));
    const auto run_end = [](const std::vector<uint64_t>& keys, size_t i) {
        size_t end = i;
        while (end < keys.size() && keys[end] >> 32 == keys[i] >> 32) ++end;
        return end;
    };
    for (size_t i = 0; i < was.size();) {
        const size_t end = run_end(was, i);
        for (size_t k = i; k < end; ++k) previous_count_[uint32_t(was[k])] = uint32_t(end - i);
        i = end;
    }
    size_t j = 0;
    for (size_t i = 0; i < now.size();) {
        const size_t end = run_end(now, i);
        const uint64_t model = now[i] >> 32;
        while (j < was.size() && was[j] >> 32 < model) ++j;
        const size_t j_end = j < was.size() && was[j] >> 32 == model ? run_end(was, j) : j;
        for (size_t k = i; k < end; ++k) {
            const uint32_t n = uint32_t(now[k]);
            current_count_[n] = uint32_t(end - i);
            previous_first_[n] = uint32_t(j);
            previous_run_[n] = uint32_t(j_end - j);
        }
        i = end;
        j = j_end;
    }
}

bool camera_motion_of(const std::vector<Instance>& previous, const std::vector<Instance>& current,
                      const ModelMatch& match, Mat4& motion) {
    motion = Mat4{};
    struct Pair {
        int32_t w, n;
        float d2;
    };
    std::vector<Pair> pairs;
    for (size_t n = 0; n < current.size(); ++n) {
        if (match.current_count(n) != 1) continue;
        const auto was = match.previous_with_model_of(n);
        if (was.size() != 1) continue;
        pairs.push_back({was[0], int32_t(n), length2(position(current[n]))});
    }
    if (pairs.size() <= 2) return false;

    // The farther half: far objects judge a turn of the camera best.
    std::vector<float> weights(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) weights[i] = pairs[i].d2;
    const size_t middle = weights.size() / 2;
    std::nth_element(weights.begin(), weights.begin() + middle, weights.end(), less_nan_last);
    const float median = weights[middle];
    std::erase_if(pairs, [median](const Pair& pair) { return !(pair.d2 >= median); });

    double sum = 0;
    for (const Pair& pair : pairs) sum += std::sqrt(double(pair.d2));
    const size_t step = pairs.size() > 95 ? pairs.size() / 48 : 1;

    double best_total = 0;
    int best_count = 0;
    for (size_t i = 0; i < pairs.size(); i += step) {
        Mat4 inverse;
        if (!Mat4::invert_affine(previous[size_t(pairs[i].w)].matrix, inverse)) continue;
        const Mat4 candidate = then(inverse, current[size_t(pairs[i].n)].matrix);
        double total = 0;
        int count = 0;
        for (const Pair& pair : pairs) {
            const Vec3 was_at = position(previous[size_t(pair.w)]);
            if (Mat4::moved_distance2(candidate, was_at.x, was_at.y, was_at.z, current[size_t(pair.n)]) <
                0.0004f * pair.d2 + 0.01f) {
                total += std::sqrt(double(pair.d2));
                ++count;
            }
        }
        if (total > best_total) {
            best_total = total;
            best_count = count;
            motion = candidate;
        }
    }
    return best_count > 2 && sum <= 3 * best_total;
}

bool Viewport::camera_motion(const Viewport& previous, const Viewport& current, Mat4& motion) {
    return camera_motion_of(previous.instances, current.instances, ModelMatch(previous.instances, current.instances),
                            motion);
}

void add_motion_samples(const std::vector<Instance>& previous, const std::vector<Instance>& current,
                        const ModelMatch& match, std::vector<float>& samples) {
    for (size_t n = 0; n < current.size(); ++n) {
        if (match.current_count(n) != 1) continue;
        const auto was = match.previous_with_model_of(n);
        if (was.size() != 1 || vertex_total(current[n]) < big_model_vertices) continue;
        const Vec3 at = position(current[n]);
        samples.push_back(std::sqrt(distance2(position(previous[size_t(was[0])]), at) / std::max(1.0f, length2(at))));
    }
}

float median_of_samples(std::vector<float>& samples) {
    if (samples.size() < 8) return -1;
    const size_t middle = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + middle, samples.end(), less_nan_last);
    return samples[middle];
}

float Scene::median_motion(const Scene& previous, const Scene& current, const std::vector<int32_t>& map) {
    if (map.empty()) return -1;
    std::vector<float> samples;
    for (size_t i = 0; i < map.size() && i < current.viewports.size(); ++i) {
        const int32_t d = map[i];
        if (d < 0 || size_t(d) >= previous.viewports.size()) continue;
        const std::vector<Instance>& was = previous.viewports[size_t(d)].instances;
        const std::vector<Instance>& now = current.viewports[i].instances;
        add_motion_samples(was, now, ModelMatch(was, now), samples);
    }
    return median_of_samples(samples);
}

bool Scene::match_viewports(const Scene& previous, const Scene& current, std::vector<int32_t>& map) {
    map.assign(current.viewports.size(), -1);
    if (previous.viewports.size() == current.viewports.size()) {
        std::iota(map.begin(), map.end(), 0);
        return true;
    }
    const auto sorted_models = [](const Scene& scene) {
        std::vector<std::vector<uint32_t>> out;
        for (const Viewport& viewport : scene.viewports) {
            std::vector<uint32_t>& models = out.emplace_back();
            for (const Instance& instance : viewport.instances) models.push_back(instance.model);
            std::sort(models.begin(), models.end());
        }
        return out;
    };
    const auto was = sorted_models(previous), now = sorted_models(current);

    struct Candidate {
        uint64_t shared, larger;  // the score is -shared / larger
        int32_t d, i;
    };
    std::vector<Candidate> candidates;
    for (size_t d = 0; d < was.size(); ++d) {
        for (size_t i = 0; i < now.size(); ++i) {
            // The size of the two model lists' multiset intersection.
            uint64_t shared = 0;
            for (auto a = was[d].begin(), b = now[i].begin(); a != was[d].end() && b != now[i].end();) {
                if (*a < *b) {
                    ++a;
                } else if (*b < *a) {
                    ++b;
                } else {
                    ++shared, ++a, ++b;
                }
            }
            const uint64_t larger = std::max(was[d].size(), now[i].size());
            if (shared >= 1 && 2 * shared >= larger) candidates.push_back({shared, larger, int32_t(d), int32_t(i)});
        }
    }
    // The highest share first, compared exactly as fractions.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const uint64_t left = a.shared * b.larger, right = b.shared * a.larger;
        if (left != right) return left > right;
        if (a.d != b.d) return a.d < b.d;
        return a.i < b.i;
    });
    std::vector<uint8_t> used(was.size(), 0);
    for (const Candidate& c : candidates) {
        if (used[size_t(c.d)] || map[size_t(c.i)] != -1) continue;
        map[size_t(c.i)] = c.d;
        used[size_t(c.d)] = 1;
    }
    const float m = median_motion(previous, current, map);
    return 0 <= m && m < 0.1f;
}

}  // namespace video
