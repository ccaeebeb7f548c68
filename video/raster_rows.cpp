// The row renderer: each band of rows is cleared, gets its fog background, then every listed
// polygon is rasterised into it with perspective-correct attributes, depth and stencil tests,
// trilinear texturing, lighting, specular highlights and fog.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "video/raster.h"
#include "video/raster_math.h"
#include "video/raster_shading.h"

namespace video {

using shading::cross;
using shading::greater;
using shading::lesser;

namespace {

[[gnu::always_inline]] inline Rgba mix(const Rgba& a, const Rgba& b, float f) {
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

bool has_fog_spot_colour(const Viewport& v) {
    return v.fog_spot_colour[0] > 0 || v.fog_spot_colour[1] > 0 || v.fog_spot_colour[2] > 0;
}

void fill(Plane<Rgba>& plane, size_t begin, size_t end, const Rgba& value) {
    std::fill(plane.begin() + std::ptrdiff_t(begin), plane.begin() + std::ptrdiff_t(end), value);
}

// Zero bits are the zero of every plane (floats of 0 and counts of 0).
template <typename T>
void clear(Plane<T>& plane, size_t begin, size_t end) {
    std::memset(static_cast<void*>(plane.data() + begin), 0, (end - begin) * sizeof(T));
}

}  // namespace

float quad_depth(const DrawPoly& q, int corner, float x, float y) {
    const int k = corner & 3, k1 = (corner + 1) & 3, k2 = (corner + 2) & 3, k3 = (corner + 3) & 3;
    const float diag_x = q.x[k2] - q.x[k], diag_y = q.y[k2] - q.y[k];
    const float point_side = cross(diag_x, diag_y, x - q.x[k], y - q.y[k]);
    const float first_side = cross(diag_x, diag_y, q.x[k1] - q.x[k], q.y[k1] - q.y[k]);
    const int other = point_side * first_side >= 0 ? k1 : k3;
    // The triangle (k, other, k + 2).
    const float e1x = q.x[other] - q.x[k], e1y = q.y[other] - q.y[k];
    const float det = cross(e1x, e1y, diag_x, diag_y);
    if (std::fabs(det) <= 1e-12f) return 0;
    const float px = x - q.x[k], py = y - q.y[k];
    const float b = cross(px, py, diag_x, diag_y) / det;  // towards `other`
    const float c = cross(e1x, e1y, px, py) / det;        // towards k + 2
    return q.w[k] + (q.w[other] - q.w[k]) * b + (q.w[k2] - q.w[k]) * c;
}

bool Raster::render_rows(const Scene& scene, int first_row, int end_row) {
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, height);
    if (first_row >= end_row || opaque.size() < size_t(width) * size_t(height)) return false;
    const size_t begin = size_t(first_row) * size_t(width), end = size_t(end_row) * size_t(width);
    const bool rows_tracked = zero_rows.size() == size_t(height) && zero_layer_rows.size() == size_t(height);
    // Whether the translucent planes may hold something once the rows are cleared: only after
    // a draw of list 1 or 2 into them.
    bool layers_written = false;
    const auto mark_rows = [&](bool zero) {
        if (!rows_tracked) return;
        std::fill(zero_rows.begin() + first_row, zero_rows.begin() + end_row, uint8_t(zero));
        std::fill(zero_layer_rows.begin() + first_row, zero_layer_rows.begin() + end_row, uint8_t(!layers_written));
    };
    const auto all_rows = [&](const std::vector<uint8_t>& flags) {
        return rows_tracked && std::all_of(flags.begin() + first_row, flags.begin() + end_row,
                                           [](uint8_t z) { return z != 0; });
    };
    if (!all_rows(zero_rows)) {
        clear(opaque, begin, end);
        if (!all_rows(zero_layer_rows)) {
            clear(layer1, begin, end);
            clear(layer2, begin, end);
        }
    }
    if (scene.blank) {
        fill(opaque, begin, end, Rgba{1, 1, 1, 1});
        mark_rows(false);
        return false;
    }
    bool drawn = fog_background(scene, first_row, end_row);
    const float band_top = float(first_row), band_end = float(end_row);
    const bool rows_known = poly_rows.size() == polys.size();
    const auto in_band = [&](uint64_t i) {
        return !rows_known || (poly_rows[i].bottom >= band_top && poly_rows[i].top < band_end);
    };
    const auto end_of = [&](const DrawRange& range) { return std::min<uint64_t>(range.end, polys.size()); };
    // The first polygon of a range that can reach the band's rows; the range's end when none can.
    const auto first_in_band = [&](const DrawRange& range) {
        uint64_t i = range.first;
        while (i < end_of(range) && !in_band(i)) ++i;
        return i;
    };
    const auto draw = [&](uint64_t from, const DrawRange& range, int list) {
        if (list != 0) layers_written = true;
        for (uint64_t i = from; i < end_of(range); ++i) {
            if (in_band(i)) shade_poly(polys[i], list, first_row, end_row, !layers_written);
        }
    };
    for (int p = 0; p < draw_priorities; ++p) {
        if (!has_models[p]) continue;
        for (int pass = 0; pass < (has_second_pass[p] ? 2 : 1); ++pass) {
            // A pass that no polygon of the band's rows takes part in would only clear their
            // depth and stencil, which nothing reads before the next pass clears them again.
            const DrawRange(&range)[draw_list_kinds] = lists[p][pass];
            uint64_t from[draw_list_kinds];
            bool in_list[draw_list_kinds];
            for (int k = 0; k < draw_list_kinds; ++k) {
                from[k] = first_in_band(range[k]);
                in_list[k] = from[k] < end_of(range[k]);
            }
            if (!in_list[0] && !in_list[1] && !in_list[2]) continue;
            drawn = true;
            clear(depth, begin, end);
            clear(stencil, begin, end);
            if (in_list[0]) draw(from[0], range[0], 0);
            if (in_list[1]) {
                // The first layer's depth and stencil writes do not reach the second layer.
                std::copy(depth.begin() + std::ptrdiff_t(begin), depth.begin() + std::ptrdiff_t(end),
                          depth_saved.begin() + std::ptrdiff_t(begin));
                std::copy(stencil.begin() + std::ptrdiff_t(begin), stencil.begin() + std::ptrdiff_t(end),
                          stencil_saved.begin() + std::ptrdiff_t(begin));
                draw(from[1], range[1], 1);
                std::copy(depth_saved.begin() + std::ptrdiff_t(begin), depth_saved.begin() + std::ptrdiff_t(end),
                          depth.begin() + std::ptrdiff_t(begin));
                std::copy(stencil_saved.begin() + std::ptrdiff_t(begin), stencil_saved.begin() + std::ptrdiff_t(end),
                          stencil.begin() + std::ptrdiff_t(begin));
            }
            if (in_list[2]) draw(from[2], range[2], 2);
        }
    }
    mark_rows(!drawn);
    return !drawn;
}

bool Raster::fog_background(const Scene& scene, int first_row, int end_row) {
    bool filled = false;
    const auto fill_rect = [&](const Viewport& v, auto&& colour_at) {
        const Span rect = viewport_span(v);
        const int y0 = std::max(rect.y0, first_row), y1 = std::min(rect.y1, end_row);
        if (y0 < y1 && rect.x0 < rect.x1) filled = true;
        for (int y = y0; y < y1; ++y) {
            Rgba* row = &opaque[size_t(y) * size_t(width)];
            for (int x = rect.x0; x < rect.x1; ++x) row[x] = colour_at(x, y);
        }
    };
    const auto first_priority_with = [&](auto&& wanted) {
        for (uint32_t p = 0; p < uint32_t(draw_priorities); ++p) {
            for (const Viewport& v : scene.viewports) {
                if (v.priority == p && wanted(v)) return int(p);
            }
        }
        return -1;
    };

    // The darkening under the fog.
    const int dark_priority = first_priority_with([](const Viewport&) { return true; });
    if (dark_priority >= 0) {
        const Viewport* darkest = nullptr;
        for (const Viewport& v : scene.viewports) {
            if (v.priority != uint32_t(dark_priority) || !(v.fog_level <= 0)) continue;
            if (!(v.fog_density > 0 || v.fog_start > 0)) continue;
            if (darkest == nullptr || v.fog_ambient < darkest->fog_ambient) darkest = &v;
        }
        if (darkest != nullptr && darkest->fog_ambient < 1) {
            const Rgba dark{0, 0, 0, 1 - darkest->fog_ambient};
            fill_rect(*darkest, [&](int, int) { return dark; });
        }
    }

    // The fog layer, tinted by the first viewport of the scene with the same fog colour.
    const int fog_priority = first_priority_with([](const Viewport& v) { return v.fog_level > 0; });
    if (fog_priority < 0) return filled;
    const Viewport* layer = nullptr;
    for (const Viewport& v : scene.viewports) {
        if (v.priority != uint32_t(fog_priority) || !(v.fog_level > 0)) continue;
        if (layer == nullptr || v.fog_level > layer->fog_level) layer = &v;
    }
    const Viewport* tint = nullptr;
    for (const Viewport& v : scene.viewports) {
        const bool same_colour = v.fog_colour[0] == layer->fog_colour[0] && v.fog_colour[1] == layer->fog_colour[1] &&
                                 v.fog_colour[2] == layer->fog_colour[2];
        if (!same_colour) continue;
        if (v.fog_density > 0 || v.fog_start > 0 || v.word36_level > 0 || (has_fog_spot_colour(v) && v.fog_spot > 0)) {
            tint = &v;
            break;
        }
    }
    if (tint == nullptr) return filled;
    const bool spot_only =
        !has_fog_spot_colour(*tint) || (tint->fog_density <= 0 && tint->fog_start <= 0 && tint->word36_level <= 0);
    const float k = spot_only ? tint->fog_spot : 0.0f;
    const shading::SpotEllipse ellipse(*this, *tint);
    const float spot[3] = {tint->fog_spot_colour[0] * k, tint->fog_spot_colour[1] * k, tint->fog_spot_colour[2] * k};
    const auto colour_at = [&](float e) {
        Rgba c;
        c.r = layer->fog_colour[0] * (spot[0] * e + tint->fog_ambient);
        c.g = layer->fog_colour[1] * (spot[1] * e + tint->fog_ambient);
        c.b = layer->fog_colour[2] * (spot[2] * e + tint->fog_ambient);
        c.a = layer->fog_level;
        return c;
    };
    if (spot[0] == 0 && spot[1] == 0 && spot[2] == 0) {
        // No spot in the tint: the ellipse (0 to 1) only ever multiplies a zero, so every pixel
        // gets the colour of e = 0.
        const Rgba c = colour_at(0.0f);
        fill_rect(*layer, [&](int, int) { return c; });
        return filled;
    }
    fill_rect(*layer, [&](int x, int y) { return colour_at(ellipse.at(x, y)); });
    return filled;
}

namespace shading {

Surface::Surface(Raster& r, const DrawPoly& p, const Span& span, int l)
    : raster(r),
      poly(p),
      mesh(*span.mesh),
      viewport(*span.viewport),
      list(l),
      ellipse(r, *span.viewport),
      clears_layers(l == 0) {
    const Instance& instance = *span.instance;
    const uint32_t colour = colour_bits(mesh.vertices.front());
    const float brightness = mesh.bright ? 16.0f : 1.0f;
    red = float(colour & 0xFF) / 255.0f * brightness;
    green = float((colour >> 8) & 0xFF) / 255.0f * brightness;
    blue = float((colour >> 16) & 0xFF) / 255.0f * brightness;
    alpha = float(colour >> 24) / 255.0f * instance.fade;
    texture.texels = r.texture_ram;
    texture.format = mesh.format;
    texture.width = mesh.tex_w;
    texture.height = mesh.tex_h;
    texture.wrap_u = mesh.wrap_u;
    texture.wrap_v = mesh.wrap_v;
    texture.x = mesh.tex_x;
    texture.y = mesh.tex_y;
    texture.bank = int((uint32_t(mesh.bank) ^ instance.bank_flip) & 1);
    texture.contour = mesh.contour;
    second = texture;
    second.x = mesh.blend_x;
    second.y = mesh.blend_y;
    textured = mesh.textured && r.texture_ram != nullptr;
    top_level = 0;
    if (textured) {
        const int smaller = std::max(1, std::min(mesh.tex_w, mesh.tex_h));
        top_level = std::clamp(int(std::bit_width(unsigned(smaller))) - 2, 0, texture_max_level);
    }
    shininess = mesh.shininess >= 3 ? 3 : (mesh.shininess >= 2 ? 2 : (mesh.shininess >= 1 ? 1 : 0));
    spot_extent = std::fabs(viewport.spot_extent);
    needs_z = mesh.lit || mesh.fog_weight > 0;
}

template <int corners>
[[gnu::always_inline]] inline void Surface::shade(const int* corner, const float* weight, int x, int y, float px,
                                                  float py) {
    const DrawPoly& p = poly;
    float w_sum = 0;
    for (int j = 0; j < corners; ++j) w_sum += weight[j] * p.w[corner[j]];
    if (!(w_sum > 0)) return;
    const float inv_w = 1.0f / w_sum;
    const auto attribute = [&](int k) {
        float sum = 0;
        for (int j = 0; j < corners; ++j) sum += weight[j] * p.attributes[corner[j]][k];
        return sum * inv_w;
    };
    float z_value = w_sum;
    if constexpr (corners == 4) {
        z_value = greater(z_value, quad_depth(p, 0, px, py));
        if (p.convex) z_value = greater(z_value, quad_depth(p, 1, px, py));
    }
    if (!(attribute(attr_facing) <= 0)) return;

    const size_t pixel = size_t(y) * size_t(raster.width) + size_t(x);
    uint8_t& count = raster.stencil[pixel];
    if (mesh.stencil && (count & 0x7F) != 0) {
        ++count;
        return;
    }
    const float d = raster.depth[pixel];
    if (list == 0 ? z_value < d : z_value <= d) {
        if (mesh.stencil) ++count;
        return;
    }

    float r = red, g = green, b = blue, a = alpha;
    if (textured) {
        const float u = attribute(attr_u), v = attribute(attr_v);
        const float detail = std::log2(attribute(attr_lod) * w_sum * w_sum);
        const float level = lesser(detail <= 0 ? -detail : 0.0f, float(top_level));
        const int level0 = int(level);
        const float fraction = level - float(level0);
        const auto sample_levels = [&](const TextureContext& context) {
            Rgba t = Raster::sample(context, level0, u, v);
            if (fraction > 0) t = mix(t, Raster::sample(context, level0 + 1, u, v), fraction);
            return t;
        };
        Rgba t = sample_levels(texture);
        if (mesh.blend > 0) t = mix(t, sample_levels(second), mesh.blend);
        if (mesh.invert) t.r = 1 - t.r, t.g = 1 - t.g, t.b = 1 - t.b;
        r *= t.r, g *= t.g, b *= t.b;
        if (mesh.contour || mesh.texture_alpha) {
            if (mesh.contour && t.a < 32.0f / 255.0f) return;
            if (mesh.texture_alpha && (list == 0 ? !(t.a >= 1) : !(t.a * alpha < 1))) return;
            a = t.a * alpha;
        }
    }
    if (a < 0.03125f) return;

    const Viewport& vp = viewport;
    const float z = needs_z ? attribute(attr_z) : 0.0f;
    const bool spot_active = -z >= vp.spot_start;
    const float e = needs_z ? ellipse.at(x, y) : 0.0f;
    if (mesh.lit) {
        float s = 0;
        if (vp.spot_extent != 0) {
            const float fall = lesser(0.0f, vp.spot_start + spot_extent + z) / (spot_extent + 1) - 1;
            s = (spot_active ? 1.0f : 0.0f) / (fall * fall) * e;
        }
        const float nx = attribute(attr_nx), ny = attribute(attr_ny), nz = attribute(attr_nz);
        const float sun_dot = vp.sun[0] * nx + vp.sun[1] * ny + vp.sun[2] * nz;
        float intensity = mesh.vertex_shade ? attribute(attr_shade) : sun_dot;
        intensity = intensity > 0 ? (intensity < 1 ? intensity : 1.0f) : 0.0f;
        const float light = lesser(1.0f, vp.sun_intensity * intensity + vp.ambient);
        r *= lesser(1.0f, light + s * vp.spot_colour[0]);
        g *= lesser(1.0f, light + s * vp.spot_colour[1]);
        b *= lesser(1.0f, light + s * vp.spot_colour[2]);
        if (mesh.specular) {
            static constexpr float exponent[4] = {8, 16, 32, 64};
            static constexpr float factor[4] = {1.6f, 1.6f, 2.4f, 3.2f};
            float h = mesh.smooth ? std::pow(intensity, exponent[shininess]) * factor[shininess]
                                  : greater(0.0f, 2 * sun_dot * nz - vp.sun[2]);
            h *= vp.sun_intensity * mesh.specular_level;
            r += h, g += h, b += h;
            if (alpha < 1) a = greater(a, h);
        }
    }

    r = lesser(r, 1.0f), g = lesser(g, 1.0f), b = lesser(b, 1.0f);
    const float fog = std::clamp(-z * vp.fog_density + vp.fog_start, 0.0f, 1.0f) * mesh.fog_weight;
    if (fog > 0) {
        const float ev = spot_active ? e : 0.0f;
        r += (vp.fog_colour[0] * (vp.fog_spot * vp.fog_spot_colour[0] * ev + vp.fog_ambient) - r) * fog;
        g += (vp.fog_colour[1] * (vp.fog_spot * vp.fog_spot_colour[1] * ev + vp.fog_ambient) - g) * fog;
        b += (vp.fog_colour[2] * (vp.fog_spot * vp.fog_spot_colour[2] * ev + vp.fog_ambient) - b) * fog;
    }

    raster.depth[pixel] = z_value;
    if (mesh.stencil) ++count;
    switch (list) {
    case 0:
        raster.opaque[pixel] = {r, g, b, 1};
        if (clears_layers) {
            raster.layer1[pixel] = Rgba{};
            raster.layer2[pixel] = Rgba{};
        }
        break;
    case 1: raster.layer1[pixel] = {r, g, b, lesser(a, 1.0f)}; break;
    default: raster.layer2[pixel] = {r, g, b, lesser(a, 1.0f)}; break;
    }
}

}  // namespace shading

namespace {

// The mean-value weights of a quad's corners at a point.
void mean_value_weights(const DrawPoly& poly, float px, float py, float* weight) {
    float dx[4], dy[4], r[4];
    for (int j = 0; j < 4; ++j) {
        dx[j] = poly.x[j] - px, dy[j] = poly.y[j] - py;
        r[j] = std::sqrt(dx[j] * dx[j] + dy[j] * dy[j]);
    }
    for (int j = 0; j < 4; ++j) {
        if (r[j] < 1e-5f) {
            for (int k = 0; k < 4; ++k) weight[k] = k == j ? 1.0f : 0.0f;
            return;
        }
    }
    float denominator[4];
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) & 3;
        const float rr = r[j] * r[k];
        denominator[j] = rr + dx[j] * dx[k] + dy[j] * dy[k];
    }
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) & 3;
        if (denominator[j] <= 1e-6f * r[j] * r[k]) {  // on the edge from corner j to corner k
            const float t = r[j] / (r[j] + r[k]);
            for (int i = 0; i < 4; ++i) weight[i] = 0;
            weight[j] = 1 - t;
            weight[k] = t;
            return;
        }
    }
    float tangent[4];
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) & 3;
        tangent[j] = cross(dx[j], dy[j], dx[k], dy[k]) / denominator[j];
    }
    float sum = 0;
    for (int j = 0; j < 4; ++j) {
        weight[j] = (tangent[(j + 3) & 3] + tangent[j]) / r[j];
        sum += weight[j];
    }
    if (std::fabs(sum) <= 1e-20f) {
        for (int j = 0; j < 4; ++j) weight[j] = 0.25f;
    } else {
        for (int j = 0; j < 4; ++j) weight[j] /= sum;
    }
}

}  // namespace

void Raster::shade_poly(const DrawPoly& poly, int list, int first_row, int end_row, bool layers_zero) {
    if (poly.span < 0 || size_t(poly.span) >= spans.size()) return;
    const Span& span = spans[size_t(poly.span)];
    const int row_first = std::max(span.y0, first_row);
    const int row_last = std::min(span.y1, end_row) - 1;
    if (row_first > row_last || span.x0 >= span.x1) return;
    const int n = std::clamp(int(poly.count), 0, max_poly_vertices);
    if (n < 3 || span.mesh->vertices.empty()) return;
    {
        float min_y = poly.y[0], max_y = poly.y[0];
        for (int i = 1; i < n; ++i) min_y = lesser(min_y, poly.y[i]), max_y = greater(max_y, poly.y[i]);
        if (!(max_y >= float(row_first) && min_y < float(row_last + 1))) return;
    }
    shading::Surface surface(*this, poly, span, list);
    if (layers_zero) surface.clears_layers = false;
    const bool mean_value = poly.mean_value != 0 && n == 4;

    shading::FanTriangle triangles[max_poly_vertices - 2];
    int count = 0;
    for (int i = 2; i < n; ++i) {
        const int i0 = 0, i1 = i - 1, i2 = i;
        const float area =
            cross(poly.x[i1] - poly.x[i0], poly.y[i1] - poly.y[i0], poly.x[i2] - poly.x[i0], poly.y[i2] - poly.y[i0]);
        if (area == 0 || !std::isfinite(area)) continue;
        // The pixel box, clipped to the span and the band before any conversion to int.
        float lo_x = lesser(lesser(poly.x[i0], poly.x[i1]), poly.x[i2]);
        float hi_x = greater(greater(poly.x[i0], poly.x[i1]), poly.x[i2]);
        float lo_y = lesser(lesser(poly.y[i0], poly.y[i1]), poly.y[i2]);
        float hi_y = greater(greater(poly.y[i0], poly.y[i1]), poly.y[i2]);
        lo_x = greater(raster_math::floor(lo_x), float(span.x0));
        hi_x = lesser(raster_math::ceil(hi_x), float(span.x1 - 1));
        lo_y = greater(raster_math::floor(lo_y), float(row_first));
        hi_y = lesser(raster_math::ceil(hi_y), float(row_last));
        if (!(lo_x <= hi_x && lo_y <= hi_y)) continue;
        triangles[count++] = {shading::Edge(poly.x[i0], poly.y[i0], poly.x[i1], poly.y[i1]),
                              shading::Edge(poly.x[i1], poly.y[i1], poly.x[i2], poly.y[i2]),
                              shading::Edge(poly.x[i2], poly.y[i2], poly.x[i0], poly.y[i0]),
                              area > 0,
                              1.0f / area,
                              {i0, i1, i2},
                              lo_x,
                              hi_x,
                              int(lo_y),
                              int(hi_y)};
    }
    if (count == 0) return;

    const PixelPath path = pixel_path == PixelPath::widest ? widest_pixel_path()
                           : pixel_path == PixelPath::eight_lanes && !shading::eight_lanes_supported()
                               ? PixelPath::four_lanes
                               : pixel_path;
    if (path == PixelPath::eight_lanes) return shading::shade_eight_lanes(surface, mean_value, triangles, count);
    if (path == PixelPath::four_lanes && shading::four_lanes_built)
        return shading::shade_four_lanes(surface, mean_value, triangles, count);

    static constexpr int quad_corners[4] = {0, 1, 2, 3};
    for (int t = 0; t < count; ++t) {
        const shading::FanTriangle& triangle = triangles[t];
        const shading::Edge &e01 = triangle.e01, &e12 = triangle.e12, &e20 = triangle.e20;
        const bool positive = triangle.positive;
        for (int y = triangle.y_first; y <= triangle.y_last; ++y) {
            const float py = float(y) + 0.5f;
            int x_first, x_last;
            if (!triangle.row(y, x_first, x_last)) continue;
            for (int x = x_first; x <= x_last; ++x) {
                const float px = float(x) + 0.5f;
                const float f12 = e12.at(px, py), f20 = e20.at(px, py), f01 = e01.at(px, py);
                if (positive ? (f12 < 0 || f20 < 0 || f01 < 0) : (f12 > 0 || f20 > 0 || f01 > 0)) continue;
                if (mean_value) {
                    float weight[4];
                    mean_value_weights(poly, px, py, weight);
                    surface.shade<4>(quad_corners, weight, x, y, px, py);
                } else {
                    const float weight[3] = {f12 * triangle.inv_area, f20 * triangle.inv_area, f01 * triangle.inv_area};
                    surface.shade<3>(triangle.corner, weight, x, y, px, py);
                }
            }
        }
    }
}

Raster::PixelPath Raster::widest_pixel_path() {
    if (shading::eight_lanes_supported()) return PixelPath::eight_lanes;
    return shading::four_lanes_built ? PixelPath::four_lanes : PixelPath::one_pixel;
}

}  // namespace video
