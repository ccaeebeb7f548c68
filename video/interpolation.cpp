// The in-between scene: each current instance followed back to the previous frame, classed,
// and placed t of the way between its two placements; the plan that records those decisions is
// built for the first picture of a pair of frames and replayed for the others.
#include "video/interpolation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "video/scene_measures.h"
#include "video/viewport_pairing.h"

namespace video {

InterpPlan kept_plan;
std::unordered_map<uint32_t, int32_t> crowded_models(1);

namespace {

// Fresh plan builds a crowded model stays marked for (present for the next 114).
constexpr int32_t crowded_countdown = 115;

bool no_plan_reuse() {
    static const bool on = std::getenv("QZ3_NO_INTERP_PLAN") != nullptr;
    return on;
}
bool no_crowded() {
    static const bool on = std::getenv("QZ3_NO_CROWDED") != nullptr;
    return on;
}
bool no_still() {
    static const bool on = std::getenv("QZ3_NO_STILL") != nullptr;
    return on;
}

struct Counters {
    int64_t total = 0, big = 0, crowded = 0, interpolated = 0, big_interpolated = 0;
};

void lerp_placement(const Instance& from, Instance& to, float t) {
    to.matrix = lerp(from.matrix, to.matrix, t);
    to.fade = lerp(from.fade, to.fade, t);
}

// A number as "%f" reads it: leading blanks, an optional sign; false when none is there.
bool read_float(const char*& at, const char* end, float& value) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    if (at < end && *at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc{}) return false;
    at = next;
    return true;
}

// The instances of both frames that lie near the screen point of QZ3_PAIR_NEAR ("x,y,radius").
void log_near(const char* setting, size_t v, const Viewport& view, const ViewportPairing& pairing) {
    float point[3] = {0, 0, 0};
    const char *at = setting, *end = setting + std::strlen(setting);
    for (int field = 0; field < 3; ++field) {
        if (field > 0) {
            if (at >= end || *at != ',') break;
            ++at;
        }
        if (!read_float(at, end, point[field])) break;
    }
    const float x = point[0], y = point[1], radius = point[2];
    const auto project = [&](const Instance& instance, float& sx, float& sy) {
        const Vec3 p = position(instance);
        if (!(p.z < 0)) return false;
        sx = (-p.x / p.z - view.left) * view.width / (view.right - view.left) + view.x;
        sy = (view.top + p.y / p.z) * view.height / (view.top - view.bottom) + view.y;
        return true;
    };
    const auto near = [&](float sx, float sy) { return std::fabs(sx - x) <= radius && std::fabs(sy - y) <= radius; };
    const bool matrices = std::getenv("QZ3_PAIR_MAT") != nullptr;
    char text[256];
    for (size_t i = 0; i < pairing.current_instances.size(); ++i) {
        const Instance& now = pairing.current_instances[i];
        float sx, sy;
        if (!project(now, sx, sy) || !near(sx, sy)) continue;
        std::string line;
        std::snprintf(text, sizeof text, "near vp %zu now %zu %08x at %.0f,%.0f", v, i, now.model, sx, sy);
        line += text;
        const int32_t w = pairing.partner[i];
        if (w >= 0) {
            const Instance& was = pairing.previous_instances[size_t(w)];
            float wx, wy;
            if (project(was, wx, wy)) {
                std::snprintf(text, sizeof text, " <- %d %08x at %.0f,%.0f crowded %d", w, was.model, wx, wy,
                              pairing.crowded[i]);
            } else {
                std::snprintf(text, sizeof text, " <- %d %08x behind crowded %d", w, was.model, pairing.crowded[i]);
            }
            line += text;
        }
        line += "\n";
        if (w >= 0 && matrices) {
            const Instance& was = pairing.previous_instances[size_t(w)];
            for (int k = 0; k < 16; ++k) {
                std::snprintf(text, sizeof text, " %.2f/%.2f", was.matrix.m[k / 4][k % 4], now.matrix.m[k / 4][k % 4]);
                line += text;
            }
            std::snprintf(text, sizeof text, " meshes %zu/%zu same %d\n", was.meshes ? was.meshes->size() : 0,
                          now.meshes ? now.meshes->size() : 0, was.meshes == now.meshes ? 1 : 0);
            line += text;
        }
        std::fputs(line.c_str(), stderr);
    }
    for (size_t j = 0; j < pairing.previous_instances.size(); ++j) {
        const Instance& was = pairing.previous_instances[j];
        float sx, sy;
        if (!project(was, sx, sy) || !near(sx, sy)) continue;
        std::fprintf(stderr, "near vp %zu was %zu %08x at %.0f,%.0f taken %d\n", v, j, was.model, sx, sy,
                     pairing.taken[j]);
    }
}

// The still case: a big instance that could not be followed is given the motion of its
// interpolated look-alikes (or of the camera). When that motion explains its partner, the pair
// is restored; otherwise, when it explains some previous instance of its model, a fix-up places
// it where that motion says it was.
void still_case(size_t v, const std::vector<Instance>& was, const ModelMatch& models, const ViewportPairing& pairing,
                const std::vector<PairKind>& kinds, const std::vector<size_t>& vertices, float t, InterpPlan& plan,
                std::vector<Instance>& out) {
    const std::span<const Instance> now = pairing.current_instances;
    std::vector<int32_t>& pairs = plan.pairs[v];
    const std::vector<int32_t>& partners = plan.pairing[v];
    bool grouped = false;
    std::vector<std::pair<uint32_t, int32_t>> movers;  // (model, index) of the interpolated big ones
    for (size_t n = 0; n < now.size(); ++n) {
        const PairKind kind = kinds[n];
        if (pairs[n] != -1 || !(partners[n] < 0 || kind == PairKind::moved || kind == PairKind::unsure)) continue;
        const float d2 = length2(position(now[n]));
        if (vertices[n] < big_model_vertices || !(Instance::radius2(now[n]) >= 0.01f * d2)) continue;
        if (!grouped) {
            for (size_t c = 0; c < now.size(); ++c) {
                if (pairs[c] != -1 && pairs[c] == partners[c] && vertices[c] >= big_model_vertices) {
                    movers.push_back({now[c].model, int32_t(c)});
                }
            }
            std::sort(movers.begin(), movers.end());
            grouped = true;
        }
        const std::span<const int32_t> olds = models.previous_with_model_of(n);
        if (olds.empty()) continue;

        Mat4 motion;
        bool have_motion = false;
        float nearest = 0;
        const auto first =
            std::lower_bound(movers.begin(), movers.end(), std::pair<uint32_t, int32_t>{now[n].model, 0});
        for (auto it = first; it != movers.end() && it->first == now[n].model; ++it) {
            const Instance& mover = now[size_t(it->second)];
            const float d = distance2(position(mover), position(now[n]));
            if (have_motion && !less_nan_last(d, nearest)) continue;
            Mat4 inverse;
            if (!Mat4::invert_affine(was[size_t(partners[size_t(it->second)])].matrix, inverse)) continue;
            motion = then(inverse, mover.matrix);
            nearest = d;
            have_motion = true;
        }
        if (!have_motion) {
            if (!pairing.camera_found) continue;
            motion = pairing.camera;
        }

        const int32_t w = partners[n];
        if (w >= 0) {
            const Vec3 from = position(was[size_t(w)]);
            if (Mat4::moved_distance2(motion, from.x, from.y, from.z, now[n]) <= 0.0001f * d2 + 0.01f &&
                rotation_distance2(&motion, was[size_t(w)], now[n]) < 0.001f) {
                pairs[n] = w;
                lerp_placement(was[size_t(w)], out[n], t);
                continue;
            }
        }
        Mat4 back;
        if (!Mat4::invert_affine(motion, back)) continue;
        for (const int32_t old : olds) {
            if (rotation_distance2(&motion, was[size_t(old)], now[n]) < 0.001f) {
                plan.fixups.push_back({v, n, back});
                out[n].matrix = lerp(then(now[n].matrix, back), now[n].matrix, t);
                break;
            }
        }
    }
}

// One current viewport with its matched previous viewport: pairing, classification, the
// crowded memory, the placements of the interpolated instances, the still case.
void plan_viewport(size_t v, const Viewport& was_view, const Viewport& now_view, const InterpPlan& kept,
                   bool follows_kept, int32_t p, float t, InterpPlan& plan, std::vector<Instance>& out,
                   Counters& counters, std::vector<float>& motion_samples) {
    const std::vector<Instance>& was = was_view.instances;
    const std::vector<Instance>& now = now_view.instances;
    const size_t count = now.size();

    const ModelMatch models(was, now);
    add_motion_samples(was, now, models, motion_samples);  // for the cut decision
    Mat4 camera;
    const bool camera_found = camera_motion_of(was, now, models, camera);
    ViewportPairing pairing(was, now, camera_found, camera);
    pairing.pair_by_model();
    pairing.pair_by_key(pairing.current_hashes, pairing.previous_hashes);
    pairing.pair_by_key(pairing.current_shape_keys, pairing.previous_shape_keys);
    pairing.pair_by_position();
    if (const char* near = std::getenv("QZ3_PAIR_NEAR")) log_near(near, v, now_view, pairing);

    std::vector<PairKind> kinds(count, PairKind::interpolate);  // read only for paired instances
    std::vector<uint8_t> small(count, 0), jumped(count, 0);
    std::vector<size_t> vertices(count);
    for (size_t n = 0; n < count; ++n) vertices[n] = vertex_total(now[n]);

    for (size_t n = 0; n < count; ++n) {
        const int32_t w = pairing.partner[n];
        if (w < 0) continue;
        const Instance &a = was[size_t(w)], &b = now[n];
        float turn = 0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) turn = std::max(turn, std::fabs(a.matrix.m[i][j] - b.matrix.m[i][j]));
        }
        const float d2 = length2(position(b));
        const float moved2 = pairing.compensated_distance2(w, int32_t(n));
        const uint32_t was_count = models.previous_count(size_t(w)), now_count = models.current_count(n);
        const bool ambiguous = was_count > 1 || now_count > 1 || pairing.crowded[n];
        const bool far = ambiguous && moved2 > 0.0225f * d2 + 1;
        const bool one_object = a.model == b.model && was_count == 1 && now_count == 1;
        small[n] = vertices[n] < big_model_vertices && !one_object;
        if (small[n]) jumped[n] = moved2 > std::max(0.0004f * d2, 4 * Instance::radius2(b));
        if (turn > 0.75f) {
            kinds[n] = PairKind::turned;
        } else if (distance2(position(a), position(b)) > 0.25f * d2 + 1) {
            kinds[n] = PairKind::moved;
        } else if (far || (no_crowded() && pairing.crowded[n])) {
            kinds[n] = PairKind::unsure;
        } else {
            kinds[n] = PairKind::interpolate;
        }
    }

    // Models whose small instances mostly jumped are remembered as crowds.
    std::vector<std::pair<uint32_t, uint8_t>> small_pairs;
    for (size_t n = 0; n < count; ++n) {
        if (pairing.partner[n] >= 0 && small[n]) small_pairs.push_back({now[n].model, jumped[n]});
    }
    std::sort(small_pairs.begin(), small_pairs.end());
    for (size_t i = 0; i < small_pairs.size();) {
        size_t end = i, jumps = 0;
        for (; end < small_pairs.size() && small_pairs[end].first == small_pairs[i].first; ++end)
            jumps += small_pairs[end].second;
        const size_t pairs = end - i;
        if (pairs >= 2 && pairs < 2 * jumps) crowded_models[small_pairs[i].first] = crowded_countdown;
        i = end;
    }

    const bool remembered = follows_kept && size_t(p) < kept.crowded.size();
    for (size_t n = 0; n < count; ++n) {
        const int32_t w = pairing.partner[n];
        if (w < 0 || !small[n] || !(kinds[n] == PairKind::interpolate || kinds[n] == PairKind::unsure)) continue;
        const bool was_crowded =
            remembered && size_t(w) < kept.crowded[size_t(p)].size() && kept.crowded[size_t(p)][size_t(w)];
        if (jumped[n] || was_crowded || crowded_models.contains(now[n].model)) {
            kinds[n] = PairKind::crowded;
            plan.crowded[v][n] = 1;
        }
    }

    for (size_t n = 0; n < count; ++n) {
        const int32_t w = pairing.partner[n];
        plan.pairing[v][n] = w;
        const bool big = vertices[n] >= big_model_vertices;
        ++counters.total;
        counters.big += big;
        if (w < 0) continue;
        counters.crowded += kinds[n] == PairKind::crowded;
        if (kinds[n] != PairKind::interpolate) continue;
        ++counters.interpolated;
        counters.big_interpolated += big;
        int32_t from = w;
        if (now[n].meshes != was[size_t(w)].meshes) {
            const int32_t source =
                choose_morph_source(was, w, now[n], pairing.shape_group(pairing.current_shape_keys[n]));
            if (source >= 0) {
                from = source;
                plan.morph_sources[v][n] = source + 1;
                Instance::lerp_meshes(was[size_t(source)], out[n], t);
            }
        }
        plan.pairs[v][n] = from;
        lerp_placement(was[size_t(from)], out[n], t);
    }

    if (!no_still()) still_case(v, was, models, pairing, kinds, vertices, t, plan, out);
}

// A fresh plan for the two scenes, placing out's instances as it goes; false for a cut.
bool build_plan(const Scene& previous, const Scene& current, float t, InterpPlan& plan, Scene& out) {
    for (auto it = crowded_models.begin(); it != crowded_models.end();) {
        if (--it->second <= 0) {
            it = crowded_models.erase(it);
        } else {
            ++it;
        }
    }
    const InterpPlan& kept = kept_plan;
    const bool follows_kept = kept.current_serial != 0 && kept.current_serial == previous.serial;

    const size_t views = current.viewports.size();
    plan.pairs.resize(views);
    plan.morph_sources.resize(views);
    plan.pairing.resize(views);
    plan.crowded.resize(views);
    Counters counters;
    std::vector<float> motion_samples;
    for (size_t v = 0; v < views; ++v) {
        const std::vector<Instance>& now = current.viewports[v].instances;
        plan.pairs[v].assign(now.size(), -1);
        plan.morph_sources[v].assign(now.size(), 0);
        plan.pairing[v].assign(now.size(), -1);
        plan.crowded[v].assign(now.size(), 0);
        const int32_t p = v < plan.viewport_map.size() ? plan.viewport_map[v] : -1;
        if (p < 0 || size_t(p) >= previous.viewports.size()) {
            counters.total += int64_t(now.size());
            for (const Instance& instance : now) counters.big += vertex_total(instance) >= big_model_vertices;
            continue;
        }
        plan_viewport(v, previous.viewports[size_t(p)], current.viewports[v], kept, follows_kept, p, t, plan,
                      out.viewports[v].instances, counters, motion_samples);
    }

    bool cut = 2 * counters.interpolated < counters.total - counters.crowded &&
               (counters.big < 32 || 10 * counters.big_interpolated < 7 * counters.big);
    // The median motion of the matched viewports' unique big models (Scene::median_motion).
    if (!cut) cut = median_of_samples(motion_samples) > 0.25f;

    make_flip_records(previous, current, kept, plan);
    return !cut;
}

// Replays a kept plan: every index in it is checked against the scenes, which are those it was
// built for only as far as their serials tell.
void apply_plan(const InterpPlan& plan, const Scene& previous, const Scene& current, float t, Scene& out) {
    for (size_t v = 0; v < out.viewports.size() && v < plan.viewport_map.size() && v < plan.pairs.size(); ++v) {
        const int32_t p = plan.viewport_map[v];
        if (p < 0 || size_t(p) >= previous.viewports.size()) continue;
        const std::vector<Instance>& was = previous.viewports[size_t(p)].instances;
        std::vector<Instance>& mine = out.viewports[v].instances;
        const std::vector<int32_t>& pairs = plan.pairs[v];
        const std::vector<int32_t>* sources = v < plan.morph_sources.size() ? &plan.morph_sources[v] : nullptr;
        for (size_t i = 0; i < mine.size() && i < pairs.size(); ++i) {
            const int32_t w = pairs[i];
            if (w < 0 || size_t(w) >= was.size()) continue;
            const int32_t source = sources && i < sources->size() ? (*sources)[i] : 0;
            if (source > 0 && size_t(source - 1) < was.size())
                Instance::lerp_meshes(was[size_t(source - 1)], mine[i], t);
            lerp_placement(was[size_t(w)], mine[i], t);
        }
    }
    for (const PlanFixup& fixup : plan.fixups) {
        if (fixup.viewport >= out.viewports.size() || fixup.instance >= out.viewports[fixup.viewport].instances.size())
            continue;
        Instance& instance = out.viewports[fixup.viewport].instances[fixup.instance];
        instance.matrix = lerp(then(instance.matrix, fixup.matrix), instance.matrix, t);
    }
    Scene::morph_flips(current, t, out);
}

}  // namespace

bool Scene::interpolate(const Scene& previous, const Scene& current, float t, Scene& out) {
    out = current;
    if (current.blank || previous.blank) return false;
    std::vector<int32_t> map;
    if (!match_viewports(previous, current, map)) return false;

    const bool kept_serials = previous.serial != 0 && current.serial != 0;
    if (!no_plan_reuse() && kept_serials && kept_plan.previous_serial == previous.serial &&
        kept_plan.current_serial == current.serial && kept_plan.pairs.size() == out.viewports.size()) {
        if (!kept_plan.ok) {
            out = current;
            return false;
        }
        apply_plan(kept_plan, previous, current, t, out);
        return true;
    }

    InterpPlan plan;
    plan.previous_serial = previous.serial;
    plan.current_serial = current.serial;
    plan.viewport_map = std::move(map);
    plan.ok = build_plan(previous, current, t, plan, out);
    const bool ok = plan.ok;
    if (kept_serials) kept_plan = std::move(plan);
    if (!ok) {
        out = current;
        return false;
    }
    if (kept_serials) morph_flips(current, t, out);
    return true;
}

}  // namespace video
