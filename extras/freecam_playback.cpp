#include "extras/freecam_playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace freecam {

namespace {

constexpr size_t fewest_instances = 20;  // a viewport with fewer holds no fighters
constexpr float widest_spread = 2500;    // the median distance from the median origin
constexpr size_t smallest_size = 2000;   // summed mesh elements of a viewport's models
constexpr double centre_frames = 14;     // the centre's time constant
constexpr double log_every = 30;         // frames between log lines

float smootherstep(double u) {
    const double v = std::clamp(u, 0.0, 1.0);
    return float(v * v * v * (v * (6 * v - 15) + 10));
}

// The look at `point` from `from`; the camera's own when they coincide.
void look_at(const Cam& cam, Vec3 point, Vec3 from, float& yaw, float& pitch) {
    const Vec3 d = point - from;
    const float l = length(d);
    if (l <= near_zero) {
        yaw = cam.yaw;
        pitch = cam.pitch;
        return;
    }
    const Vec3 n = d * (1.0f / l);
    pitch = std::asin(std::clamp(dot(n, cam.up), -1.0f, 1.0f));
    yaw = std::atan2(dot(n, cam.right), dot(n, cam.forward));
}

float median_of(std::vector<float>& values) {
    const size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(half), values.end());
    return values[half];
}

Rel rel_of(const float v[3]) { return {v[0], v[1], v[2]}; }

// The look a key asks for at the place `place`.
void key_look(const PathView& view, const Path::Key& key, const Rel& place, float& yaw, float& pitch) {
    if (key.look == 0) {
        yaw = view.game_yaw;
        pitch = view.game_pitch;
    } else if (key.look == 2) {
        yaw = key.yaw;
        pitch = key.pitch;
    } else {
        look_at(view.cam, view.target, point_of(view.cam, place, view.centre), yaw, pitch);
    }
}

Placed placed_at(const PathView& view, const Path::Key& key, const Rel& place) {
    Placed out;
    out.place = place;
    key_look(view, key, place, out.yaw, out.pitch);
    return out;
}

float hermite(float p0, float m0, float p1, float m1, float u) {
    const float u2 = u * u, u3 = u2 * u;
    return p0 * (2 * u3 - 3 * u2 + 1) + m0 * (u3 - 2 * u2 + u) + p1 * (3 * u2 - 2 * u3) + m1 * (u3 - u2);
}

}  // namespace

Rel to_rel(const Cam& cam, Vec3 point, Vec3 centre) {
    const Vec3 v = point - centre;
    Rel rel;
    rel.height = dot(v, cam.up);
    const Vec3 w = v - cam.up * rel.height;
    rel.distance = length(w);
    rel.angle = std::atan2(dot(w, cam.right), -dot(w, cam.forward));
    return rel;
}

Vec3 point_of(const Cam& cam, const Rel& place, Vec3 centre) {
    return centre + (cam.right * std::sin(place.angle) - cam.forward * std::cos(place.angle)) * place.distance +
           cam.up * place.height;
}

bool find_fighters(const video::Scene& scene, const video::Mat4& to_captured, Vec3& centre_out, int& count_out) {
    struct Candidate {
        Vec3 median;
        size_t size;
    };
    std::vector<Candidate> candidates;
    std::vector<Vec3> origins;
    std::vector<float> xs, ys, zs, distances;
    for (const video::Viewport& viewport : scene.viewports) {
        if (!viewport.full_screen || viewport.instances.size() < fewest_instances) continue;
        origins.clear();
        size_t size = 0;
        for (const video::Instance& instance : viewport.instances) {
            origins.push_back(apply(to_captured, row(instance.matrix, 3)));
            if (instance.meshes)
                for (const video::Mesh& mesh : *instance.meshes) size += mesh.vertices.size();
        }
        xs.clear(), ys.clear(), zs.clear(), distances.clear();
        for (const Vec3& o : origins) xs.push_back(o.x), ys.push_back(o.y), zs.push_back(o.z);
        const Vec3 m{median_of(xs), median_of(ys), median_of(zs)};
        for (const Vec3& o : origins) distances.push_back(length(o - m));
        const float r = median_of(distances);
        if (r <= widest_spread && size >= smallest_size) candidates.push_back({m, size});
    }
    count_out = int(candidates.size());
    if (candidates.empty()) return false;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.size > b.size; });
    centre_out = candidates.size() == 1 ? candidates[0].median : (candidates[0].median + candidates[1].median) * 0.5f;
    return true;
}

Placed fit_keys(const PathView& view, const std::vector<Path::Key>& keys, double t) {
    const Cam& cam = view.cam;
    if (keys.empty()) return {to_rel(cam, cam.position, view.centre), cam.yaw, cam.pitch};

    // Each key's rel point, its angle unwrapped against the one before.
    std::vector<Rel> p(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const Path::Key& key = keys[i];
        if (key.place == 1) {
            p[i] = rel_of(key.values);
            if (i > 0) {
                // Written angles between two rel keys are followed literally: 360 is a whole turn.
                p[i].angle = keys[i - 1].place == 1 ? p[i - 1].angle + (key.values[1] - keys[i - 1].values[1])
                                                    : p[i - 1].angle + wrap_angle(key.values[1] - p[i - 1].angle);
            }
            continue;
        }
        const Vec3 at =
            key.place == 0 ? view.game_position : apply(cam.game_view, {key.values[0], key.values[1], key.values[2]});
        p[i] = to_rel(cam, at, view.centre);
        if (i > 0) p[i].angle = p[i - 1].angle + wrap_angle(p[i].angle - p[i - 1].angle);
    }

    const size_t last = keys.size() - 1;
    if (t <= keys[0].time) return placed_at(view, keys[0], p[0]);
    if (t >= keys[last].time || last == 0) return placed_at(view, keys[last], p[last]);

    size_t j = 0;
    while (j + 1 < last && !(keys[j].time <= t && t < keys[j + 1].time)) ++j;
    const double span = keys[j + 1].time - keys[j].time;
    const float u = float((t - keys[j].time) / span);
    auto tangent = [&](size_t before, size_t after, float Rel::*part) {
        return float((p[after].*part - p[before].*part) / (keys[after].time - keys[before].time) * span);
    };
    Placed out;
    for (float Rel::*part : {&Rel::distance, &Rel::angle, &Rel::height}) {
        const float m0 = j == 0 ? 0.0f : tangent(j - 1, j + 1, part);
        const float m1 = j + 1 == last ? 0.0f : tangent(j, j + 2, part);
        out.place.*part = hermite(p[j].*part, m0, p[j + 1].*part, m1, u);
    }
    out.place.distance = std::max(out.place.distance, 0.0f);

    float yaw_a, pitch_a, yaw_b, pitch_b;
    key_look(view, keys[j], out.place, yaw_a, pitch_a);
    key_look(view, keys[j + 1], out.place, yaw_b, pitch_b);
    const float s = smootherstep(u);
    out.yaw = yaw_a + wrap_angle(yaw_b - yaw_a) * s;
    out.pitch = pitch_a + (pitch_b - pitch_a) * s;
    return out;
}

void play_path(Path& path, Cam& cam, const video::Scene& scene, const video::Mat4& to_captured, double t,
               PathLog* log) {
    if (path.keys.empty() && path.orbits.empty()) return;

    // 1. The fighters' centre, smoothed.
    Vec3 found;
    int count = 0;
    if (find_fighters(scene, to_captured, found, count)) {
        const double w = path.have_centre ? 1 - std::exp(-std::max(t - path.last_time, 0.0) / centre_frames) : 1;
        path.centre = path.centre + (found - path.centre) * float(w);
        path.have_centre = true;
    }
    path.last_time = t;
    if (!path.have_centre) return;

    // 2. The game's camera in captured coordinates.
    PathView view{cam, path.centre, path.centre + cam.up * path.aim, row(to_captured, 3), cam.yaw, cam.pitch};
    const Vec3 z_axis = row(to_captured, 2);
    if (length(z_axis) > near_zero) {
        const Vec3 d = z_axis * (-1.0f / length(z_axis));
        view.game_pitch = std::asin(std::clamp(dot(d, cam.up), -1.0f, 1.0f));
        view.game_yaw = std::atan2(dot(d, cam.right), dot(d, cam.forward));
    }

    if (log && log->on && t - log->last >= log_every) {
        log->last = t;
        const Rel game = to_rel(cam, view.game_position, path.centre);
        std::fprintf(stderr,
                     "(path) %.1f: the game's camera rel %.0f %.1f %.0f, looking %.1f %.1f; %d fighters found\n", t,
                     double(game.distance), double(game.angle / degree), double(game.height),
                     double(view.game_yaw / degree), double(view.game_pitch / degree), count);
    }

    // 3. The keys outside every orbit's span, in time order.
    std::vector<Path::Key> usable;
    for (const Path::Key& key : path.keys) {
        const bool inside = std::any_of(path.orbits.begin(), path.orbits.end(),
                                        [&](const Path::Orbit& o) { return o.start < key.time && key.time <= o.end; });
        if (!inside) usable.push_back(key);
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const Path::Key& a, const Path::Key& b) { return a.time < b.time; });
    auto keys_until = [&usable](double limit) {
        std::vector<Path::Key> some;
        for (const Path::Key& key : usable)
            if (key.time <= limit) some.push_back(key);
        return some;
    };

    Placed placed;
    Path::Orbit* current = nullptr;
    for (Path::Orbit& orbit : path.orbits)
        if (orbit.start <= t && (!current || orbit.start > current->start)) current = &orbit;

    if (!current) {
        if (usable.empty() || t < usable[0].time) return;
        double limit = INFINITY;
        for (const Path::Orbit& orbit : path.orbits)
            if (orbit.start > t) limit = std::min(limit, orbit.start);
        placed = fit_keys(view, keys_until(limit), t);
    } else {
        Path::Orbit& orbit = *current;
        if (!orbit.started) {
            const std::vector<Path::Key> before = keys_until(orbit.start);
            const Placed from = before.empty() ? Placed{to_rel(cam, cam.position, path.centre), cam.yaw, cam.pitch}
                                               : fit_keys(view, before, orbit.start);
            orbit.from[0] = from.place.distance, orbit.from[1] = from.place.angle, orbit.from[2] = from.place.height;
            orbit.from_yaw = from.yaw;
            orbit.from_pitch = from.pitch;
            orbit.started = true;
        }
        const Rel from = rel_of(orbit.from);
        const Rel to{orbit.has_radius ? orbit.radius : from.distance, from.angle + orbit.sweep,
                     orbit.has_height ? orbit.height : from.height};
        std::vector<Path::Key> after;
        for (const Path::Key& key : usable)
            if (key.time > orbit.end) after.push_back(key);
        if (t >= orbit.end && !after.empty()) {
            Path::Key end;
            end.time = orbit.end;
            end.place = 1;
            end.values[0] = to.distance, end.values[1] = to.angle, end.values[2] = to.height;
            end.look = 1;
            after.insert(after.begin(), end);
            placed = fit_keys(view, after, t);
        } else {
            const double u = (std::min(t, orbit.end) - orbit.start) / (orbit.end - orbit.start);
            const float s = smootherstep(u);
            placed.place = {from.distance + (to.distance - from.distance) * s, from.angle + (to.angle - from.angle) * s,
                            from.height + (to.height - from.height) * s};
            float yaw1, pitch1;
            look_at(cam, view.target, point_of(cam, placed.place, path.centre), yaw1, pitch1);
            // The camera turns toward the fighters during the first quarter of the orbit.
            const float g = smootherstep(4 * u);
            placed.yaw = orbit.from_yaw + wrap_angle(yaw1 - orbit.from_yaw) * g;
            placed.pitch = orbit.from_pitch + (pitch1 - orbit.from_pitch) * g;
        }
    }

    cam.position = point_of(cam, placed.place, path.centre);
    cam.yaw = placed.yaw;
    cam.pitch = std::clamp(placed.pitch, -pitch_limit, pitch_limit);
}

}  // namespace freecam
