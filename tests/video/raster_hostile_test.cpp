// Display lists can hold any float: infinite and NaN frustums, vertices far beyond the clip
// planes, huge texture coordinates, broken matrices and viewport rectangles. The rasteriser
// draws them without undefined behaviour (this file also runs in a build that traps every
// float-to-int conversion out of range) and without spoiling the scene's other meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/video/raster_fixture.h"

namespace rastertest {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A textured, lit, specular, fogged, translucent-by-texture quad with every kind of shading on.
Shape everything(uint32_t colour) {
    Shape shape(colour);
    pixel_rect(shape, 20, 20, 300, 200, 2);
    shape.textured(0, 0, 64, 64, 0);
    shape.mesh.lit = true;
    shape.mesh.smooth = true;
    shape.mesh.specular = true;
    shape.mesh.specular_level = 1;
    shape.mesh.fog_weight = 1;
    shape.mesh.texture_alpha = true;
    shape.mesh.contour = true;
    shape.mesh.blend = 0.5f;
    return shape;
}

template <typename T>
bool same_bits(const video::Plane<T>& a, const video::Plane<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// A sane red rectangle beside whatever a case breaks: it must still be drawn.
constexpr int witness_x = 440, witness_y = 340;

void draw_and_check(const char* name, const video::Scene& scene, const uint16_t* textures) {
    SCOPED_TRACE(name);
    for (const auto& [width, height] : {std::pair{496, 384}, std::pair{700, 384}, std::pair{99, 77}}) {
        video::Raster raster;
        raster.set_size(width, height, 0);
        raster.render(scene, textures);
        // Every pixel path draws the same planes to the bit.
        for (video::Raster::PixelPath path : {video::Raster::PixelPath::one_pixel, video::Raster::PixelPath::four_lanes,
                                              video::Raster::PixelPath::eight_lanes}) {
            video::Raster other;
            other.pixel_path = path;
            other.set_size(width, height, 0);
            other.render(scene, textures);
            EXPECT_TRUE(same_bits(other.opaque, raster.opaque) && same_bits(other.layer1, raster.layer1) &&
                        same_bits(other.layer2, raster.layer2) && same_bits(other.depth, raster.depth) &&
                        same_bits(other.stencil, raster.stencil))
                << "path " << int(path) << " at " << width << " x " << height;
        }
        for (const video::DrawPoly& p : raster.polys) {
            for (int i = 0; i < p.count; ++i) {
                ASSERT_TRUE(std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.w[i]));
            }
        }
        std::vector<uint32_t> picture(size_t(width) * size_t(height)), out(picture.size());
        raster.to_premultiplied(out.data(), size_t(width) * 4, 1);
        raster.to_premultiplied(out.data(), size_t(width) * 4, 2);
        raster.composite(picture.data(), out.data());
        if (width == 496) {
            const video::Rgba& witness = at(raster, raster.opaque, witness_x, witness_y);
            EXPECT_EQ(witness.r, 1);
            EXPECT_EQ(witness.g, 0);
        }
    }
}

video::Instance witness() { return instance({rect_shape(0xFF0000FF, 420, 320, 480, 370, 1).mesh}); }

TEST(RasterHostile, broken_frustums_draw_nothing_wrong) {
    TextureSheet sheet;
    struct Case {
        const char* name;
        float left, right, bottom, top;
        bool full_screen;
    };
    const Case cases[] = {
        {"NaN frustum", nan, nan, nan, nan, false},
        {"infinite frustum", -inf, inf, -inf, inf, true},
        {"one infinite edge", -1, inf, -1, 1, false},
        {"no width (a frustum word of 0)", 1, 1, -1, 1, true},
        {"huge frustum", -1e30f, 1e30f, -1e30f, 1e30f, false},
        {"tiny frustum", -1e-30f, 1e-30f, -1e-30f, 1e-30f, false},
    };
    for (const Case& c : cases) {
        video::Viewport broken = screen_viewport();
        broken.left = c.left, broken.right = c.right, broken.bottom = c.bottom, broken.top = c.top;
        broken.full_screen = c.full_screen;
        broken.instances.push_back(instance({everything(0xFFFFFFFF).mesh}));
        video::Viewport sane = screen_viewport(1);
        sane.instances.push_back(witness());
        draw_and_check(c.name, scene_of(std::vector<video::Viewport>{broken, sane}), sheet.texels.data());
    }
}

TEST(RasterHostile, far_and_broken_vertices_draw_nothing_wrong) {
    TextureSheet sheet;
    sheet.put(0, 0, 0, 64, 64, 0, [](float u, float v) { return video::Rgba{u, v, 1, u < 0.8f ? 1.0f : 0.0f}; });
    struct Case {
        const char* name;
        video::Vertex a, b, c;
    };
    const Case cases[] = {
        {"coordinates of 1e30", vertex(1e30f, 0, -1), vertex(-1e30f, 1e30f, -1), vertex(0, -1e30f, -1e30f)},
        {"far in front", vertex(-1e30f, -1, -1e30f), vertex(1e30f, -1, -1e30f), vertex(0, 1, -1e20f)},
        {"across the near plane at 1e30", vertex(0, 0, 1e30f), vertex(1, 0, -1), vertex(0, 1, -1)},
        {"infinite", vertex(inf, 0, -1), vertex(0, inf, -inf), vertex(0, 0, -1)},
        {"NaN", vertex(nan, 0, -1), vertex(0.5f, 0, -1), vertex(0, 0.5f, -1)},
        {"NaN depth", vertex(0, 0, nan), vertex(0.5f, 0, -1), vertex(0, 0.5f, -1)},
        {"on the near plane", vertex(0, 0, -0.001f), vertex(0.5f, 0, -0.001f), vertex(0, 0.5f, -0.001f)},
        {"NaN normals", vertex(0, 0, -1, nan, nan, nan), vertex(0.5f, 0, -1), vertex(0, 0.5f, -1)},
    };
    for (const Case& c : cases) {
        for (bool quad : {false, true}) {
            Shape shape = everything(0xFFFFFFFF);
            shape.mesh.vertices.clear();
            shape.mesh.quad_marks.clear();
            if (quad) {
                shape.quad(c.a, c.b, c.c, vertex(0.3f, 0.3f, -1));
            } else {
                shape.triangle(c.a, c.b, c.c);
            }
            shape.mesh.texture_alpha = false;
            draw_and_check(c.name, scene_of({instance({shape.mesh}), witness()}), sheet.texels.data());
        }
    }
}

TEST(RasterHostile, huge_texture_coordinates_and_broken_textures_read_inside_texture_memory) {
    TextureSheet sheet;
    sheet.put(1, 1984, 992, 64, 32, 7, [](float u, float v) { return video::Rgba{u, v, 0.5f, 0.5f}; });
    struct Case {
        const char* name;
        float u, v;
        int wrap;
    };
    const Case cases[] = {
        {"1e9, wrapping", 1e9f, -1e9f, 0},    {"1e9, not filtered across", 1e9f, 1e9f, 1},
        {"1e9, mirrored", -1e9f, 1e9f, 2},    {"1e30, mirrored", 1e30f, -1e30f, 3},
        {"infinite, wrapping", inf, -inf, 0}, {"infinite, mirrored", -inf, inf, 3},
        {"NaN, wrapping", nan, nan, 0},       {"NaN, not filtered across", nan, 0.5f, 1},
        {"NaN, mirrored", 0.5f, nan, 2},      {"unknown wrap mode", 3.5f, -2.5f, 9},
    };
    for (const Case& c : cases) {
        for (int size : {64, 0, -32, 4096}) {
            Shape shape = everything(0xFFFFFFFF);
            for (video::Vertex& v : shape.mesh.vertices) v.u *= c.u, v.v *= c.v;
            shape.textured(1984, 992, size == 64 ? 64 : size, size == 64 ? 32 : size, 7, c.wrap, 1);
            shape.mesh.wrap_v = c.wrap;
            draw_and_check(c.name, scene_of({instance({shape.mesh}), witness()}), sheet.texels.data());
        }
    }

    // Texture positions, banks and formats out of range, and a flipped bank.
    Shape odd = everything(0xFFFFFFFF);
    odd.textured(-4096, 1 << 30, 1024, 1024, 99, 0, 7);
    odd.mesh.blend_x = -1, odd.mesh.blend_y = 1 << 30;
    video::Instance flipped = instance({odd.mesh});
    flipped.bank_flip = 0xFFFFFFFF;
    draw_and_check("positions out of range", scene_of({flipped, witness()}), sheet.texels.data());
}

TEST(RasterHostile, broken_matrices_viewports_and_lighting_draw_nothing_wrong) {
    TextureSheet sheet;
    video::Instance infinite = instance({everything(0xFFFFFFFF).mesh});
    infinite.matrix.m[3][0] = inf;
    video::Instance huge = instance({everything(0xFFFFFFFF).mesh});
    huge.matrix.m[0][0] = huge.matrix.m[1][1] = huge.matrix.m[2][2] = 1e30f;
    video::Instance no_scale = instance({everything(0xFFFFFFFF).mesh});
    no_scale.scale = 0;
    no_scale.fade = nan;
    video::Instance nan_matrix = instance({everything(0xFFFFFFFF).mesh});
    nan_matrix.matrix.m[2][1] = nan;
    draw_and_check("matrices", scene_of({infinite, huge, no_scale, nan_matrix, witness()}), sheet.texels.data());

    struct Case {
        const char* name;
        float x, y, width, height;
    };
    const Case rectangles[] = {
        {"rectangle at 1e30", 1e30f, -1e30f, 1e30f, 1e30f},
        {"infinite rectangle", -inf, -inf, inf, inf},
        {"NaN rectangle", nan, nan, nan, nan},
        {"negative rectangle", 400, 300, -500, -400},
    };
    for (const Case& c : rectangles) {
        video::Viewport broken = screen_viewport();
        broken.x = c.x, broken.y = c.y, broken.width = c.width, broken.height = c.height;
        broken.fog_level = 0.5f;
        broken.fog_density = 1;
        broken.instances.push_back(instance({everything(0xFFFFFFFF).mesh}));
        video::Viewport sane = screen_viewport(1);
        sane.instances.push_back(witness());
        draw_and_check(c.name, scene_of(std::vector<video::Viewport>{broken, sane}), sheet.texels.data());
    }

    video::Viewport lighting = screen_viewport();
    lighting.spot_w = lighting.spot_h = 0;  // a spot of no size
    lighting.spot_start = nan;
    lighting.spot_extent = inf;
    lighting.mip_scale = inf;
    lighting.sun[0] = nan;
    lighting.sun_intensity = inf;
    lighting.fog_density = inf;
    lighting.fog_start = nan;
    lighting.fog_level = nan;
    lighting.fog_spot = 1;
    lighting.fog_spot_colour[0] = 1;
    Shape shiny = everything(0xFFFFFFFF);
    shiny.mesh.shininess = nan;
    shiny.mesh.specular_level = inf;
    shiny.mesh.fog_weight = nan;
    for (video::Vertex& v : shiny.mesh.vertices) v.mip = nan;
    Shape bright = everything(0x80FFFFFF);
    bright.mesh.bright = true;
    bright.mesh.shininess = 1e30f;
    lighting.instances.push_back(instance({shiny.mesh, bright.mesh}));
    video::Viewport sane = screen_viewport(1);
    sane.instances.push_back(witness());
    draw_and_check("lighting", scene_of(std::vector<video::Viewport>{lighting, sane}), sheet.texels.data());
}

}  // namespace
}  // namespace rastertest
