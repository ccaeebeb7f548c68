// The GPU's records from a prepared raster, and the frame's plan: batches, upload rows and the
// background quads.
#include "video/gpu_records.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "video/raster.h"

namespace video {

namespace {

bool same_fog_colour(const Viewport& a, const Viewport& b) {
    return a.fog_colour[0] == b.fog_colour[0] && a.fog_colour[1] == b.fog_colour[1] &&
           a.fog_colour[2] == b.fog_colour[2];
}

// The first priority 0 to 3 that has a viewport `wanted` takes; -1 for none.
template <typename Wanted>
int first_priority_with(const Scene& scene, Wanted&& wanted) {
    for (uint32_t p = 0; p < uint32_t(draw_priorities); ++p) {
        for (const Viewport& v : scene.viewports) {
            if (v.priority == p && wanted(v)) return int(p);
        }
    }
    return -1;
}

void set4(float (&to)[4], float a, float b, float c, float d) { to[0] = a, to[1] = b, to[2] = c, to[3] = d; }

}  // namespace

GpuDraw gpu_draw(const Span& span, const Scene& scene) {
    GpuDraw d{};
    const Mesh& mesh = *span.mesh;
    const Instance& instance = *span.instance;
    const uint32_t colour = mesh.vertices.empty() ? 0 : colour_bits(mesh.vertices.front());
    const float brightness = mesh.bright ? 16.0f : 1.0f;
    d.colour[0] = float(colour & 0xFF) / 255.0f * brightness;
    d.colour[1] = float((colour >> 8) & 0xFF) / 255.0f * brightness;
    d.colour[2] = float((colour >> 16) & 0xFF) / 255.0f * brightness;
    d.colour[3] = float(colour >> 24) / 255.0f * instance.fade;
    d.flags = (mesh.textured ? draw_flag_textured : 0) | (mesh.contour ? draw_flag_contour : 0) |
              (mesh.texture_alpha ? draw_flag_texture_alpha : 0) | (mesh.lit ? draw_flag_lit : 0) |
              (mesh.vertex_shade ? draw_flag_vertex_shade : 0) | (mesh.smooth ? draw_flag_smooth : 0) |
              (mesh.specular ? draw_flag_specular : 0) | (mesh.invert ? draw_flag_invert : 0);
    d.format = mesh.format;
    d.tex_x = mesh.tex_x, d.tex_y = mesh.tex_y, d.tex_w = mesh.tex_w, d.tex_h = mesh.tex_h;
    d.bank = int32_t(uint32_t(mesh.bank) ^ instance.bank_flip);
    d.wrap = mesh.wrap_v * 4 + mesh.wrap_u;
    if (mesh.textured) {
        // floor(log2(the shorter side)) - 1, kept to the levels the sheet has.
        const int shorter = std::max(1, std::min(mesh.tex_w, mesh.tex_h));
        d.top_level = float(std::clamp(int(std::bit_width(unsigned(shorter))) - 2, 0, texture_max_level));
    }
    d.shininess = mesh.shininess;
    d.specular_level = mesh.specular_level;
    d.fog_weight = mesh.fog_weight;
    d.viewport = uint32_t(span.viewport - scene.viewports.data());
    d.blend = mesh.blend;
    d.blend_x = mesh.blend_x, d.blend_y = mesh.blend_y;
    return d;
}

GpuViewport gpu_viewport(const Viewport& v) {
    GpuViewport r{};
    std::copy(v.sun, v.sun + 3, r.sun);
    r.sun_intensity = v.sun_intensity;
    r.ambient = v.ambient;
    r.light_clamp = 1.0f;
    set4(r.spot, v.spot_x, v.spot_y, v.spot_w, v.spot_h);
    r.spot_start = v.spot_start;
    r.spot_extent = v.spot_extent;
    std::copy(v.spot_colour, v.spot_colour + 3, r.spot_colour);
    std::copy(v.fog_spot_colour, v.fog_spot_colour + 3, r.fog_spot_colour);
    std::copy(v.fog_colour, v.fog_colour + 3, r.fog_colour);
    r.fog_density = v.fog_density;
    r.fog_start = v.fog_start;
    r.fog_spot = v.fog_spot;
    r.fog_ambient = v.fog_ambient;
    return r;
}

GpuVertex gpu_vertex(const DrawPoly& poly, int i, const Span& span, uint32_t quad) {
    GpuVertex out{};
    const float W = 1.0f / poly.w[i];
    const PixelRect area = gpu_span_viewport(span);
    const float X = (poly.x[i] - float(area.x0)) / float(area.x1 - area.x0) * 2 - 1;
    const float Y = 1 - (poly.y[i] - float(area.y0)) / float(area.y1 - area.y0) * 2;
    out.position[0] = X * W;
    out.position[1] = Y * W;
    out.position[2] = 0.001f;
    out.position[3] = W;
    const float* a = poly.attributes[i];
    for (int k = 0; k < 3; ++k) out.values012[k] = a[k] * W;
    for (int k = 0; k < 3; ++k) out.values345[k] = a[3 + k] * W;
    for (int k = 0; k < 4; ++k) out.values6789[k] = a[6 + k] * W;
    out.value10 = a[10] * W;
    out.span = uint32_t(poly.span);
    out.quad = quad;
    return out;
}

PixelRect gpu_span_viewport(const Span& span) {
    // Never empty: a span is made only for a rectangle with pixels.
    return {span.x0, span.y0, std::max(span.x1, span.x0 + 1), std::max(span.y1, span.y0 + 1)};
}

GpuQuad gpu_quad(const DrawPoly& poly) {
    GpuQuad q{};
    for (int j = 0; j < 4; ++j) {
        set4(q.corner[j], poly.x[j], poly.y[j], poly.w[j], 0.0f);
        std::copy(poly.attributes[j], poly.attributes[j] + attribute_count, q.values[j]);
    }
    q.corner[0][3] = poly.convex ? 1.0f : 0.0f;
    return q;
}

void build_batches(const Raster& raster, std::vector<GpuVertex>& vertices, std::vector<GpuQuad>& quads,
                   std::vector<GpuBatch>& batches, GpuBatchRange (&lists)[gpu_draw_lists]) {
    vertices.clear();
    quads.clear();
    batches.clear();
    GpuVertex corner[max_poly_vertices];
    for (int n = 0; n < gpu_draw_lists; ++n) {
        const DrawRange& range = raster.lists[n / 6][(n / 3) % 2][n % 3];
        lists[n].first = batches.size();
        for (uint64_t i = range.first; i < range.end && i < raster.polys.size(); ++i) {
            const DrawPoly& poly = raster.polys[i];
            if (poly.span < 0 || size_t(poly.span) >= raster.spans.size()) continue;
            const Span& span = raster.spans[size_t(poly.span)];
            const int count = std::clamp(int(poly.count), 0, max_poly_vertices);
            const bool mean_value = poly.mean_value != 0 && count == 4;
            uint32_t quad = no_quad;
            if (mean_value) {
                quad = uint32_t(quads.size());
                quads.push_back(gpu_quad(poly));
            }
            for (int k = 0; k < count; ++k) corner[k] = gpu_vertex(poly, k, span, quad);
            if (batches.size() == lists[n].first || batches.back().span != uint32_t(poly.span)) {
                batches.push_back({vertices.size(), 0, uint32_t(poly.span), false});
            }
            GpuBatch& batch = batches.back();
            if (mean_value) batch.quad = true;
            for (int k = 2; k < count; ++k) {
                vertices.push_back(corner[0]);
                vertices.push_back(corner[k - 1]);
                vertices.push_back(corner[k]);
                batch.count += 3;
            }
        }
        lists[n].end = batches.size();
    }
}

std::vector<RowRange> upload_ranges(const std::vector<tk::TextureUpload>& uploads, bool full) {
    constexpr uint32_t rows = tk::texture_sheet_size;
    if (full || uploads.size() > gpu_max_upload_rects) return {{0, rows}};
    std::vector<RowRange> ranges;
    ranges.reserve(uploads.size());
    for (const tk::TextureUpload& u : uploads) {
        const uint32_t first = u.y & (rows - 1);
        ranges.push_back({first, std::min(u.height, rows - first)});
    }
    std::sort(ranges.begin(), ranges.end(), [](const RowRange& a, const RowRange& b) {
        return a.first != b.first ? a.first < b.first : a.count < b.count;
    });
    std::vector<RowRange> merged;
    for (const RowRange& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().first + merged.back().count) {
            RowRange& kept = merged.back();
            kept.count = std::max(kept.first + kept.count, r.first + r.count) - kept.first;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

BackgroundQuad fade_quad(const Scene& scene, const GpuFrameBlock& frame) {
    BackgroundQuad out;
    const int p = first_priority_with(scene, [](const Viewport&) { return true; });
    if (p < 0) return out;
    const Viewport* darkest = nullptr;
    for (const Viewport& v : scene.viewports) {
        if (v.priority != uint32_t(p) || !(v.fog_level <= 0) || !(v.fog_density > 0 || v.fog_start > 0)) continue;
        if (!(v.fog_ambient < 1.0f)) continue;
        if (darkest == nullptr || v.fog_ambient < darkest->fog_ambient) darkest = &v;
    }
    if (darkest == nullptr) return out;
    out.viewport = darkest;
    set4(out.block.colour, 0, 0, 0, 1 - darkest->fog_ambient);
    set4(out.block.ellipse, 0, 0, 1, 1);
    set4(out.block.map, frame.gx, frame.xscale, frame.yscale, 0);
    return out;
}

BackgroundQuad fog_quad(const Scene& scene, const GpuFrameBlock& frame) {
    BackgroundQuad out;
    const int p = first_priority_with(scene, [](const Viewport& v) { return v.fog_level > 0; });
    if (p < 0) return out;
    const Viewport* fogged = nullptr;
    for (const Viewport& v : scene.viewports) {
        if (v.priority != uint32_t(p) || !(v.fog_level > 0)) continue;
        if (fogged == nullptr || v.fog_level > fogged->fog_level) fogged = &v;
    }
    const Viewport* light = nullptr;
    float spot_weight = 0;
    for (const Viewport& v : scene.viewports) {
        if (!same_fog_colour(v, *fogged)) continue;
        const bool spot =
            v.fog_spot > 0 && (v.fog_spot_colour[0] > 0 || v.fog_spot_colour[1] > 0 || v.fog_spot_colour[2] > 0);
        const bool lit = v.fog_density > 0 || v.fog_start > 0 || v.word36_level > 0;
        if (lit || spot) {
            light = &v;
            spot_weight = lit ? 0.0f : v.fog_spot;
            break;
        }
    }
    if (light == nullptr) return out;
    const Viewport& F = *fogged;
    const Viewport& L = *light;
    out.viewport = fogged;
    set4(out.block.colour, F.fog_colour[0] * L.fog_ambient, F.fog_colour[1] * L.fog_ambient,
         F.fog_colour[2] * L.fog_ambient, F.fog_level);
    set4(out.block.spot, L.fog_spot_colour[0] * spot_weight * F.fog_colour[0],
         L.fog_spot_colour[1] * spot_weight * F.fog_colour[1], L.fog_spot_colour[2] * spot_weight * F.fog_colour[2], 1);
    set4(out.block.ellipse, L.spot_x, L.spot_y, L.spot_w, L.spot_h);
    set4(out.block.map, frame.gx, frame.xscale, frame.yscale, 0);
    return out;
}

PixelRect background_rect(const Viewport& v, const Raster& raster) {
    // The same rectangle as a span of the viewport gets, so that both back ends fill alike.
    const Span rect = raster.viewport_span(v);
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

}  // namespace video
