#include "video/viewport_pairing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace video {
namespace {

// Groups whose combinations are all weighed and walked cheapest first; above this, a nearest search.
constexpr size_t sorted_group_combinations = 1024;
// Shape groups larger than this are crowds: the doubt test gives up on them.
constexpr size_t doubt_group_limit = 32;

bool pair_log() {
    static const bool on = std::getenv("QZ3_PAIR_LOG") != nullptr;
    return on;
}

}  // namespace

ViewportPairing::ViewportPairing(const std::vector<Instance>& previous, const std::vector<Instance>& current,
                                 bool found, const Mat4& motion)
    : previous_instances(previous),
      taken(previous.size(), 0),
      current_instances(current),
      partner(current.size(), -1),
      crowded(current.size(), 0),
      camera_found(found),
      camera(motion) {
    previous_shape_keys.reserve(previous.size());
    previous_hashes.reserve(previous.size());
    previous_plain_.reserve(previous.size());
    previous_at_.reserve(previous.size());
    previous_turn_.reserve(previous.size());
    shape_groups.reserve(previous.size());
    model_keys_[1].reserve(previous.size());
    for (size_t w = 0; w < previous.size(); ++w) {
        const Instance& instance = previous[w];
        const uint64_t key = Instance::shape_key(instance);
        previous_shape_keys.push_back(key);
        previous_hashes.push_back(Instance::mesh_hash(instance, key));
        shape_groups.push_back({key, int32_t(w)});
        const Vec3 at = position(instance);
        previous_plain_.push_back(at);
        previous_at_.push_back(found ? carry_point(camera, at) : at);
        previous_turn_.push_back(found ? rotation_then(instance.matrix, camera) : rotation_of(instance.matrix));
        model_keys_[1].push_back(instance.model);
    }
    std::sort(shape_groups.begin(), shape_groups.end());

    current_shape_keys.reserve(current.size());
    current_hashes.reserve(current.size());
    current_at_.reserve(current.size());
    current_d2_.reserve(current.size());
    model_keys_[0].reserve(current.size());
    for (const Instance& instance : current) {
        const uint64_t key = Instance::shape_key(instance);
        current_shape_keys.push_back(key);
        current_hashes.push_back(Instance::mesh_hash(instance, key));
        const Vec3 at = position(instance);
        current_at_.push_back(at);
        current_d2_.push_back(length2(at));
        model_keys_[0].push_back(instance.model);
    }
}

std::span<const std::pair<uint64_t, int32_t>> ViewportPairing::shape_group(uint64_t key) const {
    const auto range = std::equal_range(shape_groups.begin(), shape_groups.end(), Keyed{key, 0},
                                        [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
    return {range.first, range.second};
}

void ViewportPairing::pair_by_model() { pair_groups(model_keys_[0].data(), model_keys_[1].data(), true); }

void ViewportPairing::pair_by_key(const std::vector<uint64_t>& current_keys,
                                  const std::vector<uint64_t>& previous_keys) {
    if (current_keys.size() < partner.size() || previous_keys.size() < taken.size()) return;
    pair_groups(current_keys.data(), previous_keys.data(), false);
}

void ViewportPairing::make_pair(int32_t w, int32_t n, bool mark) {
    partner[size_t(n)] = w;
    taken[size_t(w)] = 1;
    if (mark) crowded[size_t(n)] = 1;
}

bool ViewportPairing::is_doubtful(int32_t w, int32_t n) const {
    const float b = compensated_distance2(w, n);
    if (b <= 0.000025f * current_d2_[size_t(n)] + 0.01f) return false;
    const auto group = shape_group(current_shape_keys[size_t(n)]);
    if (group.empty() || group.size() > doubt_group_limit) return false;
    for (const Keyed& member : group) {
        const int32_t c = member.second;
        if (c != w && !taken[size_t(c)] && b > 16 * compensated_distance2(c, n)) return true;
    }
    return false;
}

// Groups the free previous and the unpaired current instances by key (sorted, so each group's
// indices rise) and hands every key found on both sides to pair_group, in key order.
void ViewportPairing::pair_groups(const uint64_t* current_keys, const uint64_t* previous_keys, bool by_model) {
    was_.clear();
    now_.clear();
    for (size_t w = 0; w < taken.size(); ++w) {
        if (!taken[w]) was_.push_back({previous_keys[w], int32_t(w)});
    }
    for (size_t n = 0; n < partner.size(); ++n) {
        if (partner[n] < 0) now_.push_back({current_keys[n], int32_t(n)});
    }
    std::sort(was_.begin(), was_.end());
    std::sort(now_.begin(), now_.end());
    size_t j = 0;
    for (size_t i = 0; i < now_.size();) {
        const uint64_t key = now_[i].first;
        size_t i_end = i;
        while (i_end < now_.size() && now_[i_end].first == key) ++i_end;
        while (j < was_.size() && was_[j].first < key) ++j;
        size_t j_end = j;
        while (j_end < was_.size() && was_[j_end].first == key) ++j_end;
        if (j_end > j) {
            pair_group(std::span<const Keyed>(was_).subspan(j, j_end - j),
                       std::span<const Keyed>(now_).subspan(i, i_end - i), by_model);
        }
        i = i_end;
        j = j_end;
    }
}

void ViewportPairing::pair_group(std::span<const Keyed> was, std::span<const Keyed> now, bool by_model) {
    const size_t m = was.size(), k = now.size();
    if (m == 1 && k == 1) {
        const int32_t w = was[0].second, n = now[0].second;
        if (!is_doubtful(w, n)) make_pair(w, n, false);
        return;
    }
    if (m * k <= sorted_group_combinations) {
        combinations_.clear();
        for (const Keyed& current : now) {
            for (const Keyed& previous : was) {
                combinations_.push_back({cost(previous.second, current.second), previous.second, current.second});
            }
        }
        std::sort(combinations_.begin(), combinations_.end(), [](const Combination& a, const Combination& b) {
            if (less_nan_last(a.cost, b.cost)) return true;
            if (less_nan_last(b.cost, a.cost)) return false;
            if (a.w != b.w) return a.w < b.w;
            return a.n < b.n;
        });
        for (const Combination& c : combinations_) {
            if (taken[size_t(c.w)] || partner[size_t(c.n)] >= 0) continue;
            if (by_model && is_doubtful(c.w, c.n)) continue;
            make_pair(c.w, c.n, true);
        }
        if (m <= 6 && pair_log()) log_group(now);
        return;
    }
    // The nearest search: the group's free previous instances in one array, a taken one swapped
    // out, so each search looks only at what is left. Ties go to the lowest index, as in a walk
    // in increasing order.
    std::vector<Free>& free = free_;
    free.clear();
    for (const Keyed& previous : was) {
        if (!taken[size_t(previous.second)]) free.push_back({previous_at_[size_t(previous.second)], previous.second});
    }
    for (const Keyed& current : now) {
        const int32_t n = current.second;
        const Vec3 at = current_at_[size_t(n)];
        size_t best = free.size();
        float best_distance2 = 0;
        for (size_t i = 0; i < free.size(); ++i) {
            const float d2 = distance2(free[i].at, at);
            if (best == free.size() || less_nan_last(d2, best_distance2) ||
                (!less_nan_last(best_distance2, d2) && free[i].w < free[best].w)) {
                best = i;
                best_distance2 = d2;
            }
        }
        if (best == free.size()) break;
        const int32_t w = free[best].w;
        if (by_model && is_doubtful(w, n)) continue;
        make_pair(w, n, true);
        free[best] = free.back();
        free.pop_back();
    }
}

void ViewportPairing::pair_by_position() {
    for (size_t n = 0; n < partner.size(); ++n) {
        if (partner[n] >= 0) continue;
        const float limit = 0.000001f * current_d2_[n] + 0.0001f;
        int32_t best = -1;
        float best_distance2 = 0;
        for (size_t w = 0; w < taken.size(); ++w) {
            if (taken[w]) continue;
            const float d2 = distance2(previous_plain_[w], current_at_[n]);
            if (d2 < limit && (best < 0 || d2 < best_distance2)) {
                best = int32_t(w);
                best_distance2 = d2;
            }
        }
        if (best >= 0) make_pair(best, int32_t(n), false);
    }
}

void ViewportPairing::log_group(std::span<const Keyed> now) const {
    std::string line;
    char text[256];  // room for three 39-digit coordinates
    std::snprintf(text, sizeof text, "pair group cam %d:", camera_found ? 1 : 0);
    line += text;
    for (const Keyed& current : now) {
        const int32_t n = current.second;
        const Instance& instance = current_instances[size_t(n)];
        const Vec3 at = current_at_[size_t(n)];
        const int32_t w = partner[size_t(n)];
        std::snprintf(text, sizeof text, " [now %08x (%.0f %.0f %.0f) <- %d", instance.model, at.x, at.y, at.z, w);
        line += text;
        if (w >= 0) {
            const Vec3 was = previous_plain_[size_t(w)];
            std::snprintf(text, sizeof text, " %08x (%.0f %.0f %.0f) d %.1f", previous_instances[size_t(w)].model,
                          was.x, was.y, was.z, std::sqrt(compensated_distance2(w, n)));
            line += text;
        }
        line += "]";
    }
    line += "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace video
