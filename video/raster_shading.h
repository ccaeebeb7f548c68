// What the row renderer's pixel paths share: the edge functions, the spotlight's ellipse, a
// polygon's constants while it is shaded, and its fan triangles. `Surface::shade`
// (raster_rows.cpp) shades one pixel; the vector paths (raster_lanes_kernel.h) shade four or
// eight side by side with the same arithmetic and are the ones the renderer takes; the
// one-pixel path is their reference.
#pragma once

#include "video/raster.h"
#include "video/raster_math.h"

namespace video::shading {

using raster_math::greater;
using raster_math::lesser;

// An edge function evaluated the same way for both triangles that share the edge: from the
// endpoint that comes first by (y, x), the sign put back afterwards. The two triangles then
// see exactly opposite values, so no pixel centre near a shared edge falls between them.
struct Edge {
    float ax = 0, ay = 0, dx = 0, dy = 0, sign = 1;

    Edge() = default;
    Edge(float x0, float y0, float x1, float y1) {
        if (y0 < y1 || (y0 == y1 && x0 < x1)) {
            ax = x0, ay = y0, dx = x1 - x0, dy = y1 - y0;
        } else {
            ax = x1, ay = y1, dx = x0 - x1, dy = y0 - y1, sign = -1;
        }
    }
    // Twice the signed area of (start, end, p).
    float at(float px, float py) const { return sign * (dx * (py - ay) - dy * (px - ax)); }

    // Narrows [lo, hi] (pixel columns) on row centre py to the columns whose centres can be on
    // the side of the edge that has `side`'s sign, with a column to spare: a pixel is still
    // tested exactly, so this only saves testing the ones that cannot be covered.
    void narrow(float py, float side, float& lo, float& hi) const {
        const float k = side * sign * dy;
        if (k == 0) return;
        const float crossing = ax + dx * (py - ay) / dy - 0.5f;  // pixel x whose centre is on the edge
        if (k > 0) {
            hi = lesser(hi, raster_math::floor(crossing) + 1);
        } else {
            lo = greater(lo, raster_math::ceil(crossing) - 1);
        }
    }
};

inline float cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// The spotlight's ellipse at a pixel centre: 1 at its centre, 0 at its edge and beyond.
struct SpotEllipse {
    float x_offset, scale_x, scale_y, spot_x, spot_y, spot_w, spot_h;

    SpotEllipse(const Raster& r, const Viewport& v)
        : x_offset(float(r.x_offset)),
          scale_x(r.scale_x),
          scale_y(r.scale_y),
          spot_x(v.spot_x),
          spot_y(v.spot_y),
          spot_w(v.spot_w),
          spot_h(v.spot_h) {}

    // The horizontal and vertical distances, in half extents, of a pixel centre from the centre.
    float dx(int x) const { return ((float(x) + 0.5f - x_offset) / scale_x - spot_x) / spot_w; }
    float dy(int y) const { return ((float(y) + 0.5f) / scale_y - spot_y) / spot_h; }

    float at(int x, int y) const {
        const float ex = dx(x), ey = dy(y);
        const float e = 1 - ex * ex - ey * ey;
        return e > 0 ? e : 0.0f;  // also for NaN, from a spot of no size
    }
};

// A polygon's constants while its pixels are shaded.
struct Surface {
    Raster& raster;
    const DrawPoly& poly;
    const Mesh& mesh;
    const Viewport& viewport;
    int list;
    float red, green, blue, alpha;  // the polygon colour, and its alpha with the instance's fade
    TextureContext texture, second;
    bool textured;
    int top_level;
    int shininess;
    float spot_extent;  // its absolute value
    SpotEllipse ellipse;
    bool needs_z;  // lighting or fog read the view depth
    // An opaque pixel clears both translucent layers under it, unless they are known to be
    // zero there.
    bool clears_layers;

    Surface(Raster& r, const DrawPoly& p, const Span& span, int l);

    // One pixel covered by the polygon, its attributes weighted over `corners` corners.
    template <int corners>
    void shade(const int* corner, const float* weight, int x, int y, float px, float py);
};

// One fan triangle of a polygon (corners 0, i - 1 and i) with its pixel box, already clipped to
// the span's rectangle and the band.
struct FanTriangle {
    Edge e01, e12, e20;
    bool positive = true;  // its screen area's sign
    float inv_area = 0;    // 1 / twice its area, as the edge functions give it
    int corner[3] = {};
    float lo_x = 0, hi_x = 0;  // the box's columns, whole numbers
    int y_first = 0, y_last = -1;

    // The columns of row y whose pixel centres may be inside, with one to spare on either side;
    // false when there are none.
    bool row(int y, int& x_first, int& x_last) const {
        const float py = float(y) + 0.5f, side = positive ? 1.0f : -1.0f;
        float lo = lo_x, hi = hi_x;
        e01.narrow(py, side, lo, hi);
        e12.narrow(py, side, lo, hi);
        e20.narrow(py, side, lo, hi);
        if (!(lo <= hi)) return false;
        x_first = int(lo), x_last = int(hi);
        return true;
    }
};

// The vector paths: a polygon's fan triangles, four or eight pixels at a time, in rows. The
// eight-lane path may only run where eight_lanes_supported().
void shade_four_lanes(Surface& surface, bool mean_value, const FanTriangle* triangles, int count);
#if defined(__SSE2__)
inline constexpr bool four_lanes_built = true;
#else
inline constexpr bool four_lanes_built = false;
#endif
void shade_eight_lanes(Surface& surface, bool mean_value, const FanTriangle* triangles, int count);
bool eight_lanes_supported();

}  // namespace video::shading
