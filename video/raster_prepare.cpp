// prepare: the scene's meshes as spans, and their triangles transformed into view space,
// clipped, projected and grouped into the 24 draw ranges.
#include <algorithm>
#include <cmath>

#include "video/raster.h"
#include "video/row_pool.h"

namespace video {

std::atomic<bool> arcade_texture_detail{false};

namespace {

// A view-space vertex: its 11 attributes, position first.
struct ViewVertex {
    float a[attribute_count];
};

// Display lists can hold any float: a pixel value is brought into a range that converts to int
// (NaN counts as 0) before it is truncated.
int32_t to_pixel(float value) {
    constexpr float limit = 1 << 30;
    if (!(value > -limit)) return value < 0 ? -(1 << 30) : 0;
    if (value > limit) return 1 << 30;
    return int32_t(value);
}

bool all_finite(const DrawPoly& poly) {
    for (int i = 0; i < poly.count; ++i) {
        if (!std::isfinite(poly.x[i]) || !std::isfinite(poly.y[i]) || !std::isfinite(poly.w[i])) return false;
    }
    return true;
}

// Everything a span's set-up needs, worked out once per span.
struct SpanSetup {
    const Span& span;
    const Mesh& mesh;
    float matrix[4][4];
    float normal[3][3];  // the matrix's upper 3 x 3 over the instance's scale
    float mip_term;      // -mip_scale x the level-of-detail size factor
    float guard_w, guard_h;

    SpanSetup(const Span& s, float detail) : span(s), mesh(*s.mesh) {
        const Instance& instance = *s.instance;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) matrix[i][j] = instance.matrix.m[i][j];
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) normal[i][j] = instance.matrix.m[i][j] / instance.scale;
        }
        mip_term = -s.viewport->mip_scale * detail;
        guard_w = (s.right - s.left) / 2;
        guard_h = (s.top - s.bottom) / 2;
    }

    ViewVertex transform(const Vertex& v) const {
        ViewVertex out;
        const float(&m)[4][4] = matrix;
        const float px = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0];
        const float py = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1];
        const float pz = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2];
        out.a[attr_x] = px;
        out.a[attr_y] = py;
        out.a[attr_z] = pz;
        out.a[attr_nx] = v.nx * normal[0][0] + v.ny * normal[1][0] + v.nz * normal[2][0];
        out.a[attr_ny] = v.nx * normal[0][1] + v.ny * normal[1][1] + v.nz * normal[2][1];
        out.a[attr_nz] = v.nx * normal[0][2] + v.ny * normal[1][2] + v.nz * normal[2][2];
        out.a[attr_u] = v.u;
        out.a[attr_v] = v.v;
        out.a[attr_shade] = v.shade;
        const float qx = v.pnx * m[0][0] + v.pny * m[1][0] + v.pnz * m[2][0];
        const float qy = v.pnx * m[0][1] + v.pny * m[1][1] + v.pnz * m[2][1];
        const float qz = v.pnx * m[0][2] + v.pny * m[1][2] + v.pnz * m[2][2];
        const float facing = qx * px + qy * py + qz * pz;
        out.a[attr_facing] = facing;
        out.a[attr_lod] = mip_term * facing * v.mip;
        return out;
    }

    // The clip planes, each a function that is >= 0 on the kept side: the near plane, then the
    // frustum widened by half its size on every side (left, right, bottom, top).
    float plane(int which, const ViewVertex& v) const {
        const float x = v.a[attr_x], y = v.a[attr_y], z = v.a[attr_z];
        switch (which) {
        case 0: return -z - 0.001f;
        case 1: return z * (span.left - guard_w) + x;
        case 2: return -z * (span.right + guard_w) - x;
        case 3: return z * (span.bottom - guard_h) + y;
        default: return -z * (span.top + guard_h) - y;
        }
    }

    bool inside_all(const ViewVertex& v) const {
        for (int p = 0; p < 5; ++p) {
            if (!(plane(p, v) >= 0)) return false;
        }
        return true;
    }

    // Clips a polygon against one plane into `out` (at most 8 vertices); the vertex count.
    int clip(int which, const ViewVertex* in, int n, ViewVertex* out) const {
        int count = 0;
        for (int i = 0; i < n && count < max_poly_vertices; ++i) {
            const ViewVertex& a = in[i];
            const ViewVertex& b = in[(i + 1) % n];
            const float fa = plane(which, a), fb = plane(which, b);
            const bool a_in = fa >= 0, b_in = fb >= 0;
            if (a_in) out[count++] = a;
            if (a_in != b_in && count < max_poly_vertices) {
                const float t = fa / (fa - fb);
                ViewVertex& c = out[count++];
                for (int k = 0; k < attribute_count; ++k) c.a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
            }
        }
        return count;
    }

    void project(const ViewVertex& v, DrawPoly& poly, int i) const {
        const Span& s = span;
        const float w = -1.0f / v.a[attr_z];
        poly.x[i] =
            ((2 * v.a[attr_x] * w - (s.left + s.right)) / (s.right - s.left) + 1) * 0.5f * s.span_w + s.origin_x;
        poly.y[i] =
            (1 - (2 * v.a[attr_y] * w - (s.bottom + s.top)) / (s.top - s.bottom)) * 0.5f * s.span_h + s.origin_y;
        poly.w[i] = w;
        for (int k = 0; k < attribute_count; ++k) poly.attributes[i][k] = v.a[k] * w;
    }

    // The screen bounding box meets the span's rectangle.
    bool meets_span(const DrawPoly& poly) const {
        float min_x = poly.x[0], max_x = poly.x[0], min_y = poly.y[0], max_y = poly.y[0];
        for (int i = 1; i < poly.count; ++i) {
            min_x = std::min(min_x, poly.x[i]);
            max_x = std::max(max_x, poly.x[i]);
            min_y = std::min(min_y, poly.y[i]);
            max_y = std::max(max_y, poly.y[i]);
        }
        return max_x >= float(span.x0) && min_x < float(span.x1) && max_y >= float(span.y0) && min_y < float(span.y1);
    }

    void triangle(const Vertex* corners, int span_index, std::vector<DrawPoly>& out) const {
        ViewVertex a[max_poly_vertices], b[max_poly_vertices];
        for (int i = 0; i < 3; ++i) a[i] = transform(corners[i]);
        if (a[0].a[attr_facing] > 0 && a[1].a[attr_facing] > 0 && a[2].a[attr_facing] > 0) return;
        int n = 3;
        ViewVertex* in = a;
        ViewVertex* next = b;
        for (int p = 0; p < 5; ++p) {
            n = clip(p, in, n, next);
            if (n < 3) return;
            std::swap(in, next);
        }
        DrawPoly poly;
        poly.span = span_index;
        poly.count = n;
        for (int i = 0; i < n; ++i) project(in[i], poly, i);
        if (!all_finite(poly) || !meets_span(poly)) return;
        out.push_back(poly);
    }

    // Whether corner 3 of the quad lies on the plane of corners 0 to 2 in w and in every
    // attribute the mesh's shading reads.
    bool planar(const DrawPoly& q) const {
        const double ex1 = double(q.x[1]) - q.x[0], ey1 = double(q.y[1]) - q.y[0];
        const double ex2 = double(q.x[2]) - q.x[0], ey2 = double(q.y[2]) - q.y[0];
        const double area = ex1 * ey2 - ey1 * ex2;
        if (!(std::fabs(area) > 1e-6)) return false;
        const double ex3 = double(q.x[3]) - q.x[0], ey3 = double(q.y[3]) - q.y[0];
        const double s = (ex3 * ey2 - ey3 * ex2) / area;
        const double t = (ex1 * ey3 - ey1 * ex3) / area;
        auto on_plane = [&](double a, double b, double c, double d) {
            const double largest = std::max(std::max(std::fabs(a), std::fabs(b)), std::max(std::fabs(c), std::fabs(d)));
            return std::fabs(a + (b - a) * s + (c - a) * t - d) <= 1e-4 * largest + 1e-12;
        };
        if (!on_plane(q.w[0], q.w[1], q.w[2], q.w[3])) return false;
        const bool normals = mesh.lit && !mesh.vertex_shade;
        const bool shade = mesh.lit && mesh.vertex_shade;
        for (int k = 0; k < attribute_count; ++k) {
            if ((k == attr_nx || k == attr_ny || k == attr_nz) && !normals) continue;
            if (k == attr_shade && !shade) continue;
            if (!on_plane(q.attributes[0][k], q.attributes[1][k], q.attributes[2][k], q.attributes[3][k])) return false;
        }
        return true;
    }

    // A quad made of two triangles. False when its first triangle must go down the triangle
    // path and its second be handled on its own; true when both are dealt with.
    bool quad(const Vertex* first, const Vertex& fourth, int span_index, std::vector<DrawPoly>& out) const {
        ViewVertex c[4];
        for (int i = 0; i < 3; ++i) c[i] = transform(first[i]);
        c[3] = transform(fourth);
        bool away = true;
        for (const ViewVertex& v : c) away = away && v.a[attr_facing] > 0;
        if (away) return true;
        for (const ViewVertex& v : c) {
            if (!inside_all(v)) return false;
        }
        DrawPoly q;
        q.span = span_index;
        q.count = 4;
        q.mean_value = 1;
        q.convex = 1;
        for (int i = 0; i < 4; ++i) project(c[i], q, i);
        if (!all_finite(q)) return true;
        const bool shown = meets_span(q);

        int positive = 0, negative = 0, last_positive = 0, last_negative = 0;
        for (int j = 0; j < 4; ++j) {
            const int next = (j + 1) % 4, prev = (j + 3) % 4;
            const float e = (q.y[next] - q.y[j]) * (q.x[j] - q.x[prev]) - (q.x[next] - q.x[j]) * (q.y[j] - q.y[prev]);
            if (e > 0) ++positive, last_positive = j;
            if (e < 0) ++negative, last_negative = j;
        }
        if (planar(q)) q.mean_value = 0;
        if (positive > 0 && negative > 0) {
            if (positive == 2 && negative == 2) return false;  // crossed: two triangles
            q.convex = 0;
            const int first_corner = positive < negative ? last_positive : last_negative;
            if (first_corner != 0) {
                const DrawPoly original = q;
                for (int j = 0; j < 4; ++j) {
                    const int from = (j + first_corner) % 4;
                    q.x[j] = original.x[from];
                    q.y[j] = original.y[from];
                    q.w[j] = original.w[from];
                    std::copy(std::begin(original.attributes[from]), std::end(original.attributes[from]),
                              q.attributes[j]);
                }
            }
        }
        if (shown) out.push_back(q);
        return true;
    }
};

}  // namespace

Span Raster::viewport_span(const Viewport& v) const {
    Span s;
    s.viewport = &v;
    s.origin_y = float(to_pixel(scale_y * v.y));
    s.span_h = float(to_pixel(scale_y * v.height));
    s.y0 = std::max(to_pixel(s.origin_y), 0);
    s.y1 = int32_t(std::min(int64_t(to_pixel(s.origin_y)) + to_pixel(s.span_h), int64_t(height)));
    s.left = v.left;
    s.right = v.right;
    s.bottom = v.bottom;
    s.top = v.top;
    if (v.full_screen) {
        s.origin_x = 0;
        s.span_w = float(width);
        s.x0 = 0;
        s.x1 = width;
        const float widen = part_width > 0 ? float(width) / float(part_width) : 1.0f;
        s.left *= widen;
        s.right *= widen;
    } else {
        const int32_t origin =
            int32_t(std::clamp(int64_t(to_pixel(scale_x * v.x)) + x_offset, -int64_t(1) << 30, int64_t(1) << 30));
        s.origin_x = float(origin);
        s.span_w = float(to_pixel(scale_x * v.width));
        s.x0 = std::max(origin, 0);
        s.x1 = int32_t(std::min(int64_t(origin) + to_pixel(s.span_w), int64_t(width)));
    }
    return s;
}

void Raster::collect_spans(const Viewport& viewport, int list, int pass) {
    const Span rect = viewport_span(viewport);
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return;
    for (const Instance& instance : viewport.instances) {
        if (!instance.meshes) continue;
        for (const Mesh& mesh : *instance.meshes) {
            if (mesh.second_pass != (pass == 1)) continue;
            const bool layered = mesh.texture_alpha || mesh.translucent || instance.fade < 1;
            bool qualifies;
            switch (list) {
            case 0: qualifies = !mesh.translucent && instance.fade >= 1; break;
            case 1: qualifies = layered && !mesh.second_layer; break;
            default: qualifies = layered && mesh.second_layer; break;
            }
            if (!qualifies) continue;
            Span span = rect;
            span.instance = &instance;
            span.mesh = &mesh;
            spans.push_back(span);
        }
    }
}

void Raster::set_up_span(int span_index, float detail, std::vector<DrawPoly>& out) const {
    const SpanSetup setup(spans[size_t(span_index)], detail);
    const Mesh& mesh = setup.mesh;
    const size_t triangles = mesh.vertices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        const Vertex* corners = &mesh.vertices[t * 3];
        const bool quad_mark = t < mesh.quad_marks.size() && mesh.quad_marks[t] != 0;
        if (quad_mark && t + 1 < triangles && setup.quad(corners, corners[5], span_index, out)) {
            ++t;  // the pair's second triangle
            continue;
        }
        setup.triangle(corners, span_index, out);
    }
}

void Raster::set_up_spans(float detail) {
    const int count = int(spans.size());
    span_polys.assign(spans.size(), 0);
    if (count == 0) return;
    const int items = std::min(count, max_setup_items);
    const row_pool::Job job = [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            std::vector<DrawPoly>& out = item_polys[k];
            out.clear();
            const int from = int(int64_t(k) * count / items), to = int(int64_t(k + 1) * count / items);
            for (int s = from; s < to; ++s) {
                const size_t before = out.size();
                set_up_span(s, detail, out);
                span_polys[size_t(s)] = uint32_t(out.size() - before);
            }
        }
    };
    row_pool::instance().run(items, job, 1, true);
    for (int k = 0; k < items; ++k) polys.insert(polys.end(), item_polys[k].begin(), item_polys[k].end());
}

void Raster::prepare(const Scene& scene) {
    spans.clear();
    polys.clear();
    for (auto& priority : lists) {
        for (auto& pass : priority) {
            for (DrawRange& range : pass) range = DrawRange{};
        }
    }
    const float detail =
        arcade_texture_detail.load(std::memory_order_relaxed) ? 1.0f : std::max(1.0f, float(height) / 384.0f);
    // Every range's spans first, in drawing order, each range holding its first and end span;
    // then the spans' polygons, all in one run, so that a frame wakes the pool's workers once
    // however many ranges it fills. The polygons come out in span order: a range's polygons
    // are those of its spans.
    for (int p = 0; p < draw_priorities; ++p) {
        has_models[p] = false;
        has_second_pass[p] = false;
        for (const Viewport& viewport : scene.viewports) {
            if (viewport.priority != uint32_t(p) || viewport.instances.empty()) continue;
            has_models[p] = true;
            for (const Instance& instance : viewport.instances) {
                if (!instance.meshes) continue;
                for (const Mesh& mesh : *instance.meshes) has_second_pass[p] = has_second_pass[p] || mesh.second_pass;
            }
        }
        for (int pass = 0; pass < (has_second_pass[p] ? 2 : 1); ++pass) {
            for (int list = 0; list < draw_list_kinds; ++list) {
                DrawRange& range = lists[p][pass][list];
                range.first = spans.size();
                if (has_models[p]) {
                    for (const Viewport& viewport : scene.viewports) {
                        if (viewport.priority == uint32_t(p)) collect_spans(viewport, list, pass);
                    }
                }
                range.end = spans.size();
            }
        }
    }
    set_up_spans(detail);
    // From span numbers to polygon numbers.
    std::vector<uint64_t>& first_poly = span_first_poly;
    first_poly.resize(spans.size() + 1);
    first_poly[0] = 0;
    for (size_t s = 0; s < spans.size(); ++s) first_poly[s + 1] = first_poly[s] + span_polys[s];
    for (auto& priority : lists) {
        for (auto& pass : priority) {
            for (DrawRange& range : pass) range = {first_poly[range.first], first_poly[range.end]};
        }
    }
    poly_rows.resize(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) {
        const DrawPoly& poly = polys[i];
        const int n = std::clamp(int(poly.count), 0, max_poly_vertices);
        float top = n > 0 ? poly.y[0] : 0.0f, bottom = top;
        for (int k = 1; k < n; ++k) top = std::min(top, poly.y[k]), bottom = std::max(bottom, poly.y[k]);
        poly_rows[i] = {top, bottom};
    }
}

}  // namespace video
