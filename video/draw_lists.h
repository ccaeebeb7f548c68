// The draw lists that Raster::prepare makes from a scene, and that both 3D back ends draw: the
// CPU's row renderer and the GPU renderer, which builds its own vertex data from them.
//
// A scene becomes a list of spans (one mesh of one instance in one viewport, with the pixel
// rectangle it may draw in and the frustum it was projected with) and a list of polygons in
// screen space, each naming its span. The polygons are grouped into 24 ranges: for each
// priority 0 to 3, pass 0 and 1, and list 0 to 2 (opaque, first translucent layer, second
// translucent layer). A back end draws, for each priority and each of its passes, list 0, then
// list 1, then list 2, each range's polygons in order.
//
// Polygons are already clipped to a guard band half a frustum wider than the view on every
// side and to the near plane; their pixels still have to be clipped to the span's rectangle.
// Every polygon here has finite screen coordinates and reciprocal depths.
#pragma once

#include <cstdint>

#include "video/scene.h"

namespace video {

inline constexpr int draw_priorities = 4;
inline constexpr int draw_passes = 2;
inline constexpr int draw_list_kinds = 3;  // opaque, first translucent layer, second translucent layer
inline constexpr int max_poly_vertices = 8;

// The attributes of a projected vertex, in their order in DrawPoly::attributes.
enum Attribute : int {
    attr_x,  // view-space position
    attr_y,
    attr_z,   // negative in front of the viewer
    attr_nx,  // view-space normal: the vertex normal through the normal matrix (not normalised)
    attr_ny,
    attr_nz,
    attr_u,  // texture coordinates, fractions of the texture's size
    attr_v,
    attr_shade,   // the vertex's light intensity
    attr_facing,  // polygon normal . position: negative where the polygon faces the viewer
    attr_lod,     // texture level-of-detail term
    attribute_count
};

// One model's mesh in one viewport: one unit of drawing.
struct Span {
    const Viewport* viewport = nullptr;  // pointers into the scene that was prepared
    const Instance* instance = nullptr;
    const Mesh* mesh = nullptr;
    // The pixels [x0, x1) x [y0, y1) it may draw: the viewport rectangle clipped to the planes.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The viewport's placement in pixels before clipping.
    float origin_x = 0, origin_y = 0, span_w = 0, span_h = 0;
    // The frustum edges at z = -1 it was projected with (left and right widened for a
    // full-screen viewport).
    float left = 0, right = 0, bottom = 0, top = 0;
};

// One projected polygon: a triangle, a quad, or a clipped polygon of up to eight vertices.
struct DrawPoly {
    int32_t span = 0;                 // index into Raster::spans
    int32_t count = 0;                // vertices, 3 to 8 (4 for a quad)
    uint8_t mean_value = 0;           // 1: a quad whose attributes are not planar, drawn with mean-value weights
    uint8_t convex = 0;               // 1: a convex quad; 0 for a concave quad (its reflex corner first) and the rest
    float x[max_poly_vertices] = {};  // screen pixels: x grows right, y grows down
    float y[max_poly_vertices] = {};
    float w[max_poly_vertices] = {};  // -1 / view z: the reciprocal depth
    // Per vertex the attributes above, each multiplied by the vertex's w, so that they
    // interpolate linearly in screen space; divide by the interpolated w to get them back.
    float attributes[max_poly_vertices][attribute_count] = {};
};

// A range [first, end) of indices into Raster::polys.
struct DrawRange {
    uint64_t first = 0;
    uint64_t end = 0;

    uint64_t size() const { return end - first; }
};

}  // namespace video
