// What the GPU renderer hands its shader programs: the byte layouts the programs read by offset
// (video/shaders/*.frag read the same offsets), and how the prepared draw lists of a Raster
// become them. Nothing here touches the GPU, so the records and the frame's plan (batches,
// texture rows to upload, the background quads) can be checked on their own.
//
// Every record is little-endian with 32-bit fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/texture_upload.h"
#include "video/draw_lists.h"
#include "video/scene.h"

namespace video {

class Raster;

// The pixel rectangle [x0, x1) x [y0, y1); empty when x0 >= x1 or y0 >= y1.
struct PixelRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// One triangle corner. The position is in clip space with the reciprocal depth's inverse as
// clip w, so that the GPU's perspective-correct interpolation gives each attribute exactly as
// the CPU's row renderer interpolates it; the values are the plain attributes (the draw
// polygon's pre-multiplied ones times 1 / w).
struct GpuVertex {
    float position[4];  // (X / w, Y / w, 0.001, 1 / w); X, Y in the clip square of gpu_span_viewport
    float values012[3];
    float values345[3];
    float values6789[4];
    float value10;
    uint32_t span;  // the draw record
    uint32_t quad;  // the quad record, or no_quad
};
inline constexpr uint32_t no_quad = 0xFFFFFFFFu;

// One per span, in span order.
struct GpuDraw {
    float colour[4];  // rgb x 16 for `bright`; alpha x the instance's fade
    uint32_t flags;   // draw_flag_* below
    int32_t format;
    int32_t tex_x, tex_y, tex_w, tex_h;
    int32_t bank;     // the mesh's XOR the instance's bank_flip
    int32_t wrap;     // wrap_v x 4 + wrap_u
    float top_level;  // the highest mip level; 0 untextured
    float shininess;
    float specular_level;
    float fog_weight;
    uint32_t viewport;  // index into the scene's viewports
    float blend;
    int32_t blend_x, blend_y;
};
inline constexpr uint32_t draw_flag_textured = 1u << 0, draw_flag_contour = 1u << 1, draw_flag_texture_alpha = 1u << 2,
                          draw_flag_lit = 1u << 3, draw_flag_vertex_shade = 1u << 4, draw_flag_smooth = 1u << 5,
                          draw_flag_specular = 1u << 6, draw_flag_invert = 1u << 7;

// One per viewport of the scene, in scene order (one of zeros for a scene without any).
struct GpuViewport {
    float sun[3];
    float sun_intensity;
    float ambient;
    float light_clamp;  // above 0: the light intensity is kept at 0 or more
    float pad0[2];
    float spot[4];  // x, y, w, h
    float spot_start, spot_extent;
    float pad1[2];
    float spot_colour[3];
    float pad2;
    float fog_spot_colour[3];
    float pad3;
    float fog_colour[3];
    float fog_density, fog_start, fog_spot, fog_ambient;
    float pad4;
};

// One per draw polygon drawn with mean-value weights.
struct GpuQuad {
    float corner[4][4];   // x, y, w in target pixels; corner 0's fourth is 1 for a convex quad
    float values[4][12];  // each corner's stored (pre-multiplied) attributes, then 0
};

// The uniform blocks.
struct GpuFrameBlock {
    float gx, xscale, yscale, frame_pad;  // target pixel (px, py) shows screen point ((px - gx) / xscale, py / yscale)
};
struct GpuQuadBlock {
    float rect[4];  // x0, y0, x1, y1 in clip coordinates
};
struct GpuFogBlock {
    float colour[4];
    float spot[4];     // rgb; w > 0 adds the spot's ellipse
    float ellipse[4];  // spot x, y, w, h in screen pixels
    float map[4];      // gx, xscale, yscale, 0
};
struct GpuOutBlock {
    int32_t ss[4];  // the supersampling factor, 0, 0, 0
};

static_assert(sizeof(GpuVertex) == 68 && offsetof(GpuVertex, values012) == 16 && offsetof(GpuVertex, values345) == 28 &&
              offsetof(GpuVertex, values6789) == 40 && offsetof(GpuVertex, value10) == 56 &&
              offsetof(GpuVertex, span) == 60 && offsetof(GpuVertex, quad) == 64);
static_assert(sizeof(GpuDraw) == 80 && offsetof(GpuDraw, flags) == 16 && offsetof(GpuDraw, format) == 20 &&
              offsetof(GpuDraw, tex_x) == 24 && offsetof(GpuDraw, tex_h) == 36 && offsetof(GpuDraw, bank) == 40 &&
              offsetof(GpuDraw, wrap) == 44 && offsetof(GpuDraw, top_level) == 48 &&
              offsetof(GpuDraw, shininess) == 52 && offsetof(GpuDraw, specular_level) == 56 &&
              offsetof(GpuDraw, fog_weight) == 60 && offsetof(GpuDraw, viewport) == 64 &&
              offsetof(GpuDraw, blend) == 68 && offsetof(GpuDraw, blend_x) == 72 && offsetof(GpuDraw, blend_y) == 76);
static_assert(sizeof(GpuViewport) == 128 && offsetof(GpuViewport, ambient) == 16 &&
              offsetof(GpuViewport, light_clamp) == 20 && offsetof(GpuViewport, spot) == 32 &&
              offsetof(GpuViewport, spot_start) == 48 && offsetof(GpuViewport, spot_colour) == 64 &&
              offsetof(GpuViewport, fog_spot_colour) == 80 && offsetof(GpuViewport, fog_colour) == 96 &&
              offsetof(GpuViewport, fog_density) == 108 && offsetof(GpuViewport, fog_ambient) == 120);
static_assert(sizeof(GpuQuad) == 256 && offsetof(GpuQuad, values) == 64);
static_assert(sizeof(GpuFrameBlock) == 16 && sizeof(GpuQuadBlock) == 16 && sizeof(GpuFogBlock) == 64 &&
              sizeof(GpuOutBlock) == 16);

// --- the records of a prepared raster --------------------------------------------------------------
GpuDraw gpu_draw(const Span& span, const Scene& scene);
GpuViewport gpu_viewport(const Viewport& viewport);
// The GPU viewport a span is drawn with: its pixel rectangle (the viewport's placement clipped to
// the planes), so that a viewport placed far outside the planes (the board's numbers are the
// game's) never asks the GPU for a viewport beyond its limits. Its clip square is where the
// vertex records' X and Y are measured.
PixelRect gpu_span_viewport(const Span& span);
// Corner i of a draw polygon of `span`: lands on its pixel (x, y) in the span's GPU viewport.
GpuVertex gpu_vertex(const DrawPoly& poly, int i, const Span& span, uint32_t quad);
GpuQuad gpu_quad(const DrawPoly& poly);

// --- the frame's plan ---------------------------------------------------------------------------------
// One draw call: consecutive draw polygons of one list with one span.
struct GpuBatch {
    uint64_t first = 0;  // first vertex
    uint64_t count = 0;  // vertices
    uint32_t span = 0;
    bool quad = false;  // some polygon of it is drawn with mean-value weights
};
// A list's batches [first, end).
struct GpuBatchRange {
    size_t first = 0, end = 0;
};
inline constexpr int gpu_draw_lists =
    draw_priorities * draw_passes * draw_list_kinds;  // 6 x priority + 3 x pass + list

// Fan triangles of every listed polygon as vertices, the quad records, and the batches of each
// of the 24 lists. The vectors are emptied first.
void build_batches(const Raster& raster, std::vector<GpuVertex>& vertices, std::vector<GpuQuad>& quads,
                   std::vector<GpuBatch>& batches, GpuBatchRange (&lists)[gpu_draw_lists]);

// Texture-RAM rows to upload: {first row, row count}, sorted and merged.
struct RowRange {
    uint32_t first = 0, count = 0;
};
inline constexpr size_t gpu_max_upload_rects = 256;  // more go up as one whole upload
std::vector<RowRange> upload_ranges(const std::vector<tk::TextureUpload>& uploads, bool full);

// The background quads: the darkening under the fog and the fog layer, each over a viewport.
struct BackgroundQuad {
    const Viewport* viewport = nullptr;  // null: none
    GpuFogBlock block{};
};
BackgroundQuad fade_quad(const Scene& scene, const GpuFrameBlock& frame);
BackgroundQuad fog_quad(const Scene& scene, const GpuFrameBlock& frame);

// The pixel rectangle of a background quad over a viewport.
PixelRect background_rect(const Viewport& viewport, const Raster& raster);

}  // namespace video
