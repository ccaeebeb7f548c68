// The CPU rasteriser: draws a Scene into floating-point planes at any output size, the board's
// 496 x 384 screen being a centred part of the planes of the same proportions (square pixels)
// and full-screen viewports widened to the whole width.
//
// A frame is drawn in three steps: `prepare` turns the scene into draw lists (draw_lists.h),
// which the GPU renderer draws as well; the row renderer draws them in bands of rows on
// row_pool; `to_premultiplied` or `composite` turns the planes into 32-bit pixels. A render given
// a `Resolve` writes the premultiplied picture itself: each band resolves its own rows as soon
// as they are drawn, while they are still in the cache, and no second pass reads the planes.
//
// Implemented in:
//   raster.cpp          sizes, planes, render and release
//   raster_prepare.cpp  prepare: spans, the triangle and quad set-up, clipping and projection
//   raster_rows.cpp     render_rows, fog_background, shade_poly, quad_depth, one pixel at a time
//   raster_lanes.cpp    the same shading four pixels at a time (raster_lanes_kernel.h)
//   raster_lanes_avx2.cpp  and eight at a time (raster_shading.h: what the paths share)
//   texels.cpp          decode_texel, the mip levels, sample
//   raster_output.cpp   to_premultiplied, composite
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/draw_lists.h"
#include "video/scene.h"
#include "video/texels.h"
#include "video/zero_planes.h"

namespace video {

// Set: textures pick their level of detail as for the arcade's own 384-line picture, whatever
// the planes' height; clear: as for the planes' height over 384 (at least 1), so that a taller
// picture keeps sharper textures. Read when triangles are set up; the host keeps it the inverse
// of the `sharp_textures` setting.
extern std::atomic<bool> arcade_texture_detail;

// The reciprocal depth of a quad at the point (x, y) in screen pixels, from its split along
// the diagonal from `corner` to `corner` + 2: w interpolated linearly over the half on the
// point's side of it; 0 when that half is degenerate.
float quad_depth(const DrawPoly& quad, int corner, float x, float y);

// Where a render puts its picture: (width / factor) x (height / factor) premultiplied pixels
// (ABGR8888), each the mean of factor x factor samples, row r at pixels + r x stride bytes. A
// factor below 1 counts as 1; no pixels, no picture.
struct Resolve {
    uint32_t* pixels = nullptr;
    size_t stride = 0;
    int factor = 1;
};

class Raster {
public:
    // Set-up work of one list is cut into at most this many items.
    static constexpr int max_setup_items = 64;
    // Memory of one sample: three colour planes, two depth planes and two stencil planes.
    static constexpr size_t bytes_per_sample = 3 * sizeof(Rgba) + 2 * sizeof(float) + 2 * sizeof(uint8_t);

    // --- the planes: width x height pixels, row by row -----------------------------------------
    // Between two renders they hold the last render's picture, and only the renderer writes
    // them: a render leaves alone the rows that it knows it left at zero, and the depth and
    // stencil of a row that no polygon of the last draw pass reached hold what an earlier pass
    // left there.
    Plane<Rgba> opaque;  // the opaque picture
    Plane<Rgba> layer1;  // the first translucent layer
    Plane<Rgba> layer2;  // the second translucent layer
    Plane<float> depth;  // reciprocal depth of the nearest surface drawn; 0: nothing
    Plane<float> depth_saved;
    Plane<uint8_t> stencil;  // stencil counts
    Plane<uint8_t> stencil_saved;

    int32_t width = 0;  // 0 until set
    int32_t height = 0;
    int32_t x_offset = 0;    // left edge of the centred part
    int32_t part_width = 0;  // width of the centred part
    float scale_y = 1;       // height / 384
    float scale_x = 1;       // part_width / 496

    // --- the draw lists of the last `prepare` (pointers into the scene it was given) -----------
    std::vector<Span> spans;
    std::vector<DrawPoly> polys;
    DrawRange lists[draw_priorities][draw_passes][draw_list_kinds];
    bool has_models[draw_priorities] = {};       // some viewport of the priority has instances
    bool has_second_pass[draw_priorities] = {};  // and some of their meshes are `second_pass`
    // Per polygon the least and the greatest screen y of its vertices: a band skips the
    // polygons that cannot reach it without looking at them.
    struct PolyRows {
        float top, bottom;
    };
    std::vector<PolyRows> poly_rows;

    const uint16_t* texture_ram = nullptr;  // 2048 x 2048 texels, set by `render`

    // How the row renderer shades its pixels: one at a time, or four or eight side by side in
    // the lanes of the processor's vector registers (eight where it has AVX2). Every path
    // draws the same pictures to the bit; `widest` takes the fastest one the processor runs,
    // and the others are there for the tests that hold the vector paths to the one-pixel one.
    enum class PixelPath : uint8_t { widest, one_pixel, four_lanes, eight_lanes };
    PixelPath pixel_path = PixelPath::widest;
    // The path that `widest` takes here.
    static PixelPath widest_pixel_path();

    // --- raster.cpp ----------------------------------------------------------------------------
    // Planes of width x height with the board's screen in a centred part `part_width` wide
    // (below 1: as wide as the height makes a 496 x 384 screen). An unchanged size keeps the
    // planes; a new one makes them again, zero-filled.
    void set_size(int width, int height, int part_width);
    // Draws the scene into the planes. A null texture memory reads as texels of 0.
    void render(const Scene& scene, const uint16_t* texture_memory);
    // The same, and the picture resolved into `out` as `to_premultiplied` would resolve it.
    void render(const Scene& scene, const uint16_t* texture_memory, const Resolve& out);
    // Frees the planes' memory; the sizes stay and the next `render` makes them again.
    void release();
    // The plane rows of one band of a render whose picture is resolved at `factor` (1 when it
    // makes none): a multiple of the factor, about `band_bytes` of planes.
    int band_rows(int factor) const;
    static constexpr size_t band_bytes = size_t(512) << 10;

    // --- raster_prepare.cpp --------------------------------------------------------------------
    // Builds spans, polys, lists, has_models and has_second_pass for the planes' size.
    void prepare(const Scene& scene);
    // The pixel rectangle and frustum that a span of this viewport gets (no mesh, no instance).
    Span viewport_span(const Viewport& viewport) const;

    // --- raster_rows.cpp -----------------------------------------------------------------------
    // Renders rows [first_row, end_row) from the draw lists: the job that `render` runs. True
    // when nothing was drawn into them, so that their colour planes are all zero.
    bool render_rows(const Scene& scene, int first_row, int end_row);
    // The rows' background: the darkening and the fog layer. True when it filled any pixel.
    bool fog_background(const Scene& scene, int first_row, int end_row);
    // Rasterises one polygon of list 0, 1 or 2 into rows [first_row, end_row). `layers_zero`
    // says that both translucent planes are all zero in those rows, so that an opaque pixel
    // need not clear them.
    void shade_poly(const DrawPoly& poly, int list, int first_row, int end_row, bool layers_zero = false);

    // --- texels.cpp ----------------------------------------------------------------------------
    // One bilinear sample of a texture's level at (u, v), fractions of the texture's size.
    static Rgba sample(const TextureContext& texture, int level, float u, float v);

    // --- raster_output.cpp ---------------------------------------------------------------------
    // Resolves the planes into (width / factor) x (height / factor) premultiplied pixels
    // (ABGR8888), each the mean of factor x factor samples; row r at out + r x stride bytes.
    void to_premultiplied(uint32_t* out, size_t stride, int factor) const;
    // Output rows [first_row, end_row) of that picture from the planes as they are.
    void resolve_rows(const Resolve& out, int first_row, int end_row) const;
    // Lays the 3D over a 2D picture of width x height pixels into an opaque one.
    void composite(const uint32_t* picture, uint32_t* destination) const;

private:
    void make_planes();
    void collect_spans(const Viewport& viewport, int list, int pass);
    void set_up_spans(float detail);
    void set_up_span(int span, float detail, std::vector<DrawPoly>& out) const;

    std::vector<DrawPoly> item_polys[max_setup_items];  // each set-up item's own output
    std::vector<uint32_t> span_polys;                   // the polygons each span set up
    std::vector<uint64_t> span_first_poly;              // and the number of its first
    // Output rows [first_row, end_row) of the picture of one band of a render; `with_layers`
    // false when the band's translucent planes are all zero and need not be read.
    void resolve_band(const Resolve& out, int first_row, int end_row, bool with_layers) const;

    // Per plane row: 1 while its colour planes are all zero as the renderer left them. Most of
    // a frame's bands are often empty (a sky above, a floor below the models), and such rows
    // need neither clearing again nor resolving.
    std::vector<uint8_t> zero_rows;
    // Per plane row: 1 while both translucent planes are all zero as the renderer left them.
    // Many scenes draw nothing translucent over most rows, whose two thirds of the colour
    // planes then need neither clearing nor reading.
    std::vector<uint8_t> zero_layer_rows;
};

}  // namespace video
