// Scenes and texture sheets made directly as video::Scene records, for the rasterisers' tests,
// benchmarks and tools: small builders (meshes, quads, boxes, spheres, viewports), a texture
// sheet that places textures with all their mip levels, and whole scenes: the golden scene
// (textured, lit, fogged, with both translucent layers, a contour sprite, a spotlight, a
// twisted quad and an inset viewport of priority 1) and the benchmark's field of triangles.
//
// View space looks down -z; a viewport from `screen_viewport` maps the board's 496 x 384
// screen onto the frustum [-1, 1] x [-1, 1] at z = -1, so `at_pixel` places points by pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "video/raster.h"
#include "video/scene.h"

namespace rastertest {

// --- texels -------------------------------------------------------------------------------------

// A colour in 0..1 encoded as a texel of format 0 (alpha below 0.5 transparent), 1, 5, 7 or 8.
uint16_t encode_texel(int format, const video::Rgba& colour);

// The board's texture memory with textures placed at every level.
struct TextureSheet {
    std::vector<uint16_t> texels = std::vector<uint16_t>(size_t(2048) * 2048, 0);

    // A texture of width x height texels at (x, y) of a bank: level 0 from colour(u, v) at each
    // texel's centre (fractions of the size), each further level the mean of four texels of the
    // level above, down to 2 texels on the shorter side.
    void put(int bank, int x, int y, int width, int height, int format,
             const std::function<video::Rgba(float u, float v)>& colour);
    // One texel of a texture's level-`level` image, at texel (s, t) of that image.
    void put_texel(int bank, int x, int y, int level, int s, int t, uint16_t texel);
};

// --- meshes ----------------------------------------------------------------------------------------

// A vertex at a view-space position with a normal (also the polygon normal) and texture
// coordinates.
video::Vertex vertex(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1, float u = 0, float v = 0);

// A mesh being built: every vertex added gets the shape's colour (0xAABBGGRR) and mip factor.
// Flags are set on `mesh` directly.
struct Shape {
    video::Mesh mesh;
    uint32_t colour;
    float mip;

    explicit Shape(uint32_t colour = 0xFFFFFFFF, float mip = 1) : colour(colour), mip(mip) {}

    Shape& triangle(video::Vertex a, video::Vertex b, video::Vertex c);
    // Corners in order around the quad: triangles (a, b, c) and (a, c, d), with a quad mark.
    Shape& quad(video::Vertex a, video::Vertex b, video::Vertex c, video::Vertex d);
    // A box centred at the origin of half size (hx, hy, hz): six quads with outward normals,
    // each face's texture coordinates 0..1 times `repeat`.
    Shape& box(float hx, float hy, float hz, float repeat = 1);
    // A sphere with smooth normals: `rings` x `segments` quads, triangles at the poles.
    Shape& sphere(float radius, int rings, int segments, float repeat = 1);
    // Its texture: place, size, format, wrap mode of both axes and bank.
    Shape& textured(int x, int y, int width, int height, int format, int wrap = 0, int bank = 0);
};

// A point at board-screen pixel (px, py) of a `screen_viewport`, `distance` in front of the viewer.
video::Vertex at_pixel(float px, float py, float distance = 1);

// --- scenes ---------------------------------------------------------------------------------------

// A 496 x 384 viewport of a priority with the frustum [-1, 1] x [-1, 1], lit straight from the
// viewer at full intensity with no ambient light, no fog and no spotlight.
video::Viewport screen_viewport(uint32_t priority = 0);
// An instance of meshes moved by a translation (and a turn about the y axis, in radians).
video::Instance instance(std::vector<video::Mesh> meshes, float x = 0, float y = 0, float z = 0, float turn = 0);

// A scene with its texture memory.
struct SceneWithTextures {
    video::Scene scene;
    std::unique_ptr<TextureSheet> textures = std::make_unique<TextureSheet>();

    const uint16_t* texture_ram() const { return textures->texels.data(); }
    size_t triangles() const;
};

// The textured, lit and fogged scene of the golden pictures and of raster-run.
SceneWithTextures golden_scene();
// About `triangles` triangles, textured, lit and fogged, opaque and translucent: a floor of
// quads and a field of spheres and boxes in front of it.
SceneWithTextures triangle_field(int triangles);
// A scene that uses every drawing feature at random, from a seed: a texture sheet of random
// texels; viewports of several priorities, inset and full-screen, with spotlights, fog, the fog
// layer and the darkening; and meshes with every combination of texture format, size, wrap mode
// and flag, of every lighting mode and list, made of triangles and quads from a pixel's size to
// far past the screen, planar, twisted, concave and crossed, some with huge texture coordinates.
// For comparing two ways of drawing the same pictures.
SceneWithTextures feature_field(uint32_t seed);

}  // namespace rastertest
