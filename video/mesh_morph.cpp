#include "video/mesh_morph.h"

#include <algorithm>
#include <cstdlib>

#include "video/interpolation.h"
#include "video/scene_measures.h"

namespace video {
namespace {

// Shape groups larger than this are crowds, not variants of one object.
constexpr size_t morph_group_limit = 8;
// A flip record is carried while its age is at most this; a morph spans at most one more frame.
constexpr int32_t flip_memory = 7;

bool no_flips() {
    static const bool on = std::getenv("QZ3_NO_FLIPS") != nullptr;
    return on;
}

Vec3 position_of(const Vertex& v) { return {v.x, v.y, v.z}; }
Vec3 normal_of(const Vertex& v) { return {v.nx, v.ny, v.nz}; }
Vec3 polygon_normal_of(const Vertex& v) { return {v.pnx, v.pny, v.pnz}; }
void set_position(Vertex& v, Vec3 p) { v.x = p.x, v.y = p.y, v.z = p.z; }
void set_normal(Vertex& v, Vec3 p) { v.nx = p.x, v.ny = p.y, v.nz = p.z; }
void set_polygon_normal(Vertex& v, Vec3 p) { v.pnx = p.x, v.pny = p.y, v.pnz = p.z; }
Vec3 minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Two variants whose vertices differ by little more than a common offset are one shape moved.
bool rigid(const Instance& s, const Instance& n, const VertexDrift& drift) {
    if (drift.drift2 < drift.box2 / 16) return true;
    double mean[3] = {0, 0, 0};
    size_t count = 0;
    const auto each_displacement = [&](auto&& use) {
        for (size_t i = 0; i < n.meshes->size() && i < s.meshes->size(); ++i) {
            const std::vector<Vertex>& to = (*n.meshes)[i].vertices;
            const std::vector<Vertex>& from = (*s.meshes)[i].vertices;
            for (size_t j = 0; j < to.size() && j < from.size(); ++j) {
                use(minus(carry_point(n.matrix, position_of(to[j])), carry_point(s.matrix, position_of(from[j]))));
            }
        }
    };
    each_displacement([&](Vec3 d) {
        mean[0] += d.x, mean[1] += d.y, mean[2] += d.z;
        ++count;
    });
    if (count > 0) {
        for (double& m : mean) m /= double(count);
    }
    double largest = 0;
    each_displacement([&](Vec3 d) {
        const double x = d.x - mean[0], y = d.y - mean[1], z = d.z - mean[2];
        largest = std::max(largest, x * x + y * y + z * z);
    });
    return largest < double(drift.box2) / 16;
}

}  // namespace

bool compatible_meshes(const Instance& a, const Instance& b) {
    if (!a.meshes || !b.meshes || a.meshes->size() != b.meshes->size()) return false;
    for (size_t i = 0; i < a.meshes->size(); ++i) {
        const Mesh &x = (*a.meshes)[i], &y = (*b.meshes)[i];
        if (x.vertices.size() != y.vertices.size() || x.format != y.format || x.tex_x != y.tex_x ||
            x.tex_y != y.tex_y || x.tex_w != y.tex_w || x.tex_h != y.tex_h || x.bank != y.bank || x.key != y.key)
            return false;
    }
    return true;
}

VertexDrift Instance::vertex_drift(const Instance& a, const Instance& b) {
    VertexDrift drift;
    Vec3 low = {1e30f, 1e30f, 1e30f}, high = {-1e30f, -1e30f, -1e30f};
    if (a.meshes && b.meshes) {
        for (size_t i = 0; i < a.meshes->size() && i < b.meshes->size(); ++i) {
            const std::vector<Vertex>& mine = (*a.meshes)[i].vertices;
            const std::vector<Vertex>& theirs = (*b.meshes)[i].vertices;
            for (size_t j = 0; j < mine.size() && j < theirs.size(); ++j) {
                const Vec3 pa = carry_point(a.matrix, position_of(mine[j]));
                const Vec3 pb = carry_point(b.matrix, position_of(theirs[j]));
                drift.drift2 = std::max(drift.drift2, distance2(pa, pb));
                low = {std::min(low.x, pa.x), std::min(low.y, pa.y), std::min(low.z, pa.z)};
                high = {std::max(high.x, pa.x), std::max(high.y, pa.y), std::max(high.z, pa.z)};
                drift.same_uv = drift.same_uv && mine[j].u == theirs[j].u && mine[j].v == theirs[j].v;
            }
        }
    }
    drift.box2 = distance2(high, low);
    return drift;
}

void Instance::lerp_meshes(const Instance& source, Instance& target, float t) {
    if (!target.meshes || !source.meshes) return;
    const Mat4 between = lerp(source.matrix, target.matrix, t);
    Rotation inverse;
    const bool through_inverse = invert_rotation(between, 1e-12f, inverse);
    const Vec3 origin = {between.m[3][0], between.m[3][1], between.m[3][2]};

    auto list = std::make_shared<MeshList>(*target.meshes);
    for (size_t i = 0; i < list->size() && i < source.meshes->size(); ++i) {
        std::vector<Vertex>& to = (*list)[i].vertices;
        const std::vector<Vertex>& from = (*source.meshes)[i].vertices;
        for (size_t j = 0; j < to.size() && j < from.size(); ++j) {
            Vertex& v = to[j];
            const Vertex& s = from[j];
            if (through_inverse) {
                // Lerped in view space, then carried back into the space of the lerped matrix.
                const Vec3 at =
                    lerp(carry_point(source.matrix, position_of(s)), carry_point(target.matrix, position_of(v)), t);
                set_position(v, carry_direction(inverse, minus(at, origin)));
                set_normal(v, carry_direction(inverse, lerp(carry_direction(source.matrix, normal_of(s)),
                                                            carry_direction(target.matrix, normal_of(v)), t)));
                set_polygon_normal(
                    v, carry_direction(inverse, lerp(carry_direction(source.matrix, polygon_normal_of(s)),
                                                     carry_direction(target.matrix, polygon_normal_of(v)), t)));
            } else {
                set_position(v, lerp(position_of(s), position_of(v), t));
                set_normal(v, lerp(normal_of(s), normal_of(v), t));
                set_polygon_normal(v, lerp(polygon_normal_of(s), polygon_normal_of(v), t));
            }
        }
    }
    target.meshes = std::move(list);
}

int32_t choose_morph_source(const std::vector<Instance>& previous, int32_t w, const Instance& n,
                            std::span<const std::pair<uint64_t, int32_t>> shape_group) {
    if (w < 0 || size_t(w) >= previous.size()) return -1;
    const Instance& partner = previous[size_t(w)];
    if (!partner.meshes || partner.meshes == n.meshes) return -1;
    const bool usable = !shape_group.empty() && shape_group.size() <= morph_group_limit;
    const auto candidate = [&](int32_t c) {
        if (c == w || c < 0 || size_t(c) >= previous.size()) return false;
        const Instance& other = previous[size_t(c)];
        return other.meshes && other.meshes != n.meshes && compatible_meshes(other, n);
    };

    int32_t best = -1;
    VertexDrift drift;
    if (compatible_meshes(partner, n)) {
        best = w;
        drift = Instance::vertex_drift(n, partner);
        if (usable && !(drift.box2 > 16 * drift.drift2)) {
            // The partner's vertices lie far off: a look-alike more than four times closer wins.
            for (const auto& member : shape_group) {
                if (!candidate(member.second)) continue;
                const VertexDrift other = Instance::vertex_drift(n, previous[size_t(member.second)]);
                if (drift.drift2 > 16 * other.drift2) {
                    best = member.second;
                    drift.drift2 = other.drift2;
                    drift.same_uv = other.same_uv;
                }
            }
        }
        if (drift.same_uv) return best;
    } else {
        if (!usable) return -1;
        for (const auto& member : shape_group) {
            if (!candidate(member.second)) continue;
            const VertexDrift other = Instance::vertex_drift(n, previous[size_t(member.second)]);
            if (best < 0 || other.drift2 < drift.drift2) {
                best = member.second;
                drift = other;
            }
        }
        if (best < 0) return -1;
    }
    return rigid(previous[size_t(best)], n, drift) ? best : -1;
}

namespace {

// Two variants of one model whose only change is the picture some textured mesh shows.
bool flipped(const Instance& was, const Instance& now) {
    if (!was.meshes || !now.meshes || was.meshes == now.meshes) return false;
    if (was.meshes->empty() || was.meshes->size() != now.meshes->size()) return false;
    bool moved_picture = false;
    for (size_t i = 0; i < was.meshes->size(); ++i) {
        const Mesh &a = (*was.meshes)[i], &b = (*now.meshes)[i];
        if (a.vertices.size() != b.vertices.size() || a.textured != b.textured) return false;
        if (a.textured && a.tex_w == b.tex_w && a.tex_h == b.tex_h && a.bank == b.bank && a.format == b.format &&
            (a.tex_x != b.tex_x || a.tex_y != b.tex_y))
            moved_picture = true;
    }
    return moved_picture;
}

}  // namespace

void make_flip_records(const Scene& previous, const Scene& current, const InterpPlan& kept, InterpPlan& plan) {
    plan.flips.resize(current.viewports.size());
    for (size_t v = 0; v < current.viewports.size(); ++v) {
        plan.flips[v].assign(current.viewports[v].instances.size(), FlipRecord{});
    }
    const bool carried = kept.current_serial != 0 && kept.current_serial == previous.serial &&
                         kept.flips.size() == previous.viewports.size();
    for (size_t v = 0; v < current.viewports.size() && v < plan.viewport_map.size(); ++v) {
        const int32_t p = plan.viewport_map[v];
        if (p < 0 || size_t(p) >= previous.viewports.size() || v >= plan.pairs.size() || v >= plan.pairing.size())
            continue;
        const std::vector<Instance>& was = previous.viewports[size_t(p)].instances;
        const std::vector<Instance>& now = current.viewports[v].instances;
        for (size_t n = 0; n < now.size() && n < plan.pairs[v].size() && n < plan.pairing[v].size(); ++n) {
            const int32_t w = plan.pairing[v][n];
            if (w < 0 || size_t(w) >= was.size() || plan.pairs[v][n] < 0) continue;
            const FlipRecord* before = nullptr;
            if (carried && size_t(w) < kept.flips[size_t(p)].size() && kept.flips[size_t(p)][size_t(w)].age >= 0) {
                before = &kept.flips[size_t(p)][size_t(w)];
            }
            FlipRecord& record = plan.flips[v][n];
            if (flipped(was[size_t(w)], now[n])) {
                const bool steady = before && before->age >= 1 && before->age <= flip_memory;
                record = {was[size_t(w)].meshes, 0, steady ? before->age + 1 : 0};
            } else if (before && before->age <= flip_memory) {
                record = {before->old_meshes, before->age + 1, before->length};
            }
        }
    }
}

void Scene::morph_flips(const Scene& current, float t, Scene& out) {
    if (no_flips()) return;
    const InterpPlan& plan = kept_plan;
    for (size_t i = 0; i < out.viewports.size() && i < plan.flips.size() && i < current.viewports.size(); ++i) {
        std::vector<Instance>& instances = out.viewports[i].instances;
        const std::vector<Instance>& now = current.viewports[i].instances;
        const std::vector<FlipRecord>& records = plan.flips[i];
        for (size_t j = 0; j < instances.size() && j < records.size() && j < now.size(); ++j) {
            const FlipRecord& r = records[j];
            if (r.age < 0 || r.length <= 0) continue;
            const float d = (float(r.age) + t) / float(r.length);
            if (!(d < 1)) continue;
            if (!now[j].meshes || !r.old_meshes || now[j].meshes->size() != r.old_meshes->size()) continue;
            auto list = std::make_shared<MeshList>(*now[j].meshes);
            for (size_t k = 0; k < list->size(); ++k) {
                Mesh& mesh = (*list)[k];
                const Mesh& old = (*r.old_meshes)[k];
                if (mesh.vertices.size() != old.vertices.size()) continue;
                for (size_t v = 0; v < mesh.vertices.size(); ++v) {
                    Vertex& x = mesh.vertices[v];
                    const Vertex& o = old.vertices[v];
                    set_position(x, lerp(position_of(o), position_of(x), d));
                    set_normal(x, lerp(normal_of(o), normal_of(x), d));
                    set_polygon_normal(x, lerp(polygon_normal_of(o), polygon_normal_of(x), d));
                }
                if (mesh.textured && (mesh.tex_x != old.tex_x || mesh.tex_y != old.tex_y) && mesh.tex_w == old.tex_w &&
                    mesh.tex_h == old.tex_h && mesh.bank == old.bank) {
                    mesh.blend = 1 - d;
                    mesh.blend_x = old.tex_x;
                    mesh.blend_y = old.tex_y;
                }
            }
            instances[j].meshes = std::move(list);
        }
    }
}

}  // namespace video
