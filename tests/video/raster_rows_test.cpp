// The row renderer: coverage, depth and stencil, priorities, the texture-alpha split, the
// contour cut, levels of detail, the spotlight, the fog background, and bands that do not
// depend on how the rows are cut.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/video/raster_fixture.h"

namespace rastertest {
namespace {

constexpr uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000;

TEST(RasterRows, a_blank_scene_is_white) {
    video::Scene scene = scene_of({instance({rect_shape(red, 0, 0, 496, 384).mesh})});
    scene.blank = true;
    const Drawn drawn(scene);
    for (int y = 0; y < 384; y += 7) {
        for (int x = 0; x < 496; x += 5) {
            const video::Rgba& p = drawn.opaque(x, y);
            ASSERT_TRUE(p.r == 1 && p.g == 1 && p.b == 1 && p.a == 1) << x << ", " << y;
            ASSERT_EQ(drawn.layer1(x, y).a, 0);
        }
    }
}

TEST(RasterRows, a_rectangle_cut_into_many_triangles_covers_each_pixel_once) {
    // A 12 x 9 grid of quads whose inner corners are moved off the grid, cut along one or the
    // other diagonal, with the rectangle's edges between pixel centres.
    const float x0 = 40.3f, y0 = 30.7f, x1 = 420.6f, y1 = 330.2f;
    constexpr int nx = 12, ny = 9;
    const auto corner = [&](int i, int j) {
        float x = x0 + (x1 - x0) * float(i) / nx, y = y0 + (y1 - y0) * float(j) / ny;
        if (i > 0 && i < nx) x += 9.7f * std::sin(float(i * 7 + j * 3));
        if (j > 0 && j < ny) y += 8.3f * std::cos(float(i * 5 + j * 11));
        return at_pixel(x, y, 1.0f + 0.05f * float(i + j));
    };
    Shape shape(green);
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            const video::Vertex a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            if ((i + j) % 2 == 0) {
                shape.triangle(a, b, c).triangle(a, c, d);
            } else {
                shape.triangle(a, b, d).triangle(b, c, d);
            }
        }
    }
    shape.mesh.stencil = true;
    const Drawn drawn(scene_of({instance({shape.mesh})}));
    int covered = 0;
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 496; ++x) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            const bool inside = cx > x0 && cx < x1 && cy > y0 && cy < y1;
            ASSERT_EQ(drawn.stencil(x, y), inside ? 1 : 0) << "pixel " << x << ", " << y;
            covered += inside;
        }
    }
    EXPECT_GT(covered, 100000);
}

TEST(RasterRows, depth_decides_within_a_list_and_equal_depths_go_to_the_later_only_when_opaque) {
    struct Case {
        const char* name;
        bool translucent;
        float first_distance, second_distance;
        bool second_wins;
    };
    const Case cases[] = {
        {"opaque, the second nearer", false, 3, 2, true},
        {"opaque, the second farther", false, 2, 3, false},
        {"opaque, equal", false, 2, 2, true},
        {"translucent, the second nearer", true, 3, 2, true},
        {"translucent, the second farther", true, 2, 3, false},
        {"translucent, equal", true, 2, 2, false},
    };
    for (const Case& c : cases) {
        // The same rectangle twice, so that equal distances give exactly equal depths.
        const uint32_t alpha = c.translucent ? 0x80000000u : 0xFF000000u;
        Shape first = rect_shape(alpha | 0x0000FF, 100, 100, 300, 300, c.first_distance);
        Shape second = rect_shape(alpha | 0x00FF00, 100, 100, 300, 300, c.second_distance);
        first.mesh.translucent = second.mesh.translucent = c.translucent;
        const Drawn drawn(scene_of({instance({first.mesh}), instance({second.mesh})}));
        SCOPED_TRACE(c.name);
        for (const auto& [x, y] : {std::pair{150, 150}, std::pair{250, 120}, std::pair{299, 299}}) {
            const video::Rgba& p = c.translucent ? drawn.layer1(x, y) : drawn.opaque(x, y);
            EXPECT_EQ(p.g, c.second_wins ? 1 : 0) << x << ", " << y;
            EXPECT_EQ(p.r, c.second_wins ? 0 : 1) << x << ", " << y;
            if (c.translucent) {
                EXPECT_FLOAT_EQ(p.a, 128 / 255.0f);
                EXPECT_EQ(drawn.opaque(x, y).a, 0) << "nothing opaque there";
            }
        }
    }
}

TEST(RasterRows, a_later_priority_covers_an_earlier_one_whatever_the_depth) {
    const Shape near = rect_shape(red, 100, 100, 300, 300, 1);
    const Shape far = rect_shape(blue, 200, 200, 400, 350, 50);
    video::Viewport first = screen_viewport(0), second = screen_viewport(1);
    first.instances.push_back(instance({near.mesh}));
    second.instances.push_back(instance({far.mesh}));
    // Listed in the scene with the later priority first: the order of drawing is by priority.
    const Drawn drawn(scene_of(std::vector<video::Viewport>{second, first}));
    EXPECT_EQ(drawn.opaque(250, 250).b, 1);
    EXPECT_EQ(drawn.opaque(250, 250).r, 0);
    EXPECT_EQ(drawn.opaque(150, 150).r, 1);
}

TEST(RasterRows, a_stencil_mesh_draws_each_pixel_once_per_priority_and_pass) {
    Shape first = rect_shape(red, 100, 100, 300, 300, 2);
    Shape second = rect_shape(green, 200, 200, 400, 350, 1);
    first.mesh.stencil = second.mesh.stencil = true;
    const Drawn drawn(scene_of({instance({first.mesh}), instance({second.mesh})}));
    // (A pixel off both quads' diagonals, which their two triangles share.)
    EXPECT_EQ(drawn.opaque(260, 240).r, 1) << "the nearer second is held off by the first's count";
    EXPECT_EQ(drawn.stencil(260, 240), 2) << "a refused pixel still counts";
    EXPECT_EQ(drawn.opaque(350, 320).g, 1);
    EXPECT_EQ(drawn.stencil(350, 320), 1);

    // Without the stencil, the nearer one wins.
    first.mesh.stencil = second.mesh.stencil = false;
    const Drawn plain(scene_of({instance({first.mesh}), instance({second.mesh})}));
    EXPECT_EQ(plain.opaque(260, 240).g, 1);
}

// Texture memory with a 64 x 64 format-7 texture at (0, 0): white, opaque in its left half and
// of alpha 6/15 in its right half.
struct HalfOpaque {
    TextureSheet sheet;
    HalfOpaque() {
        sheet.put(0, 0, 0, 64, 64, 7, [](float u, float) { return video::Rgba{1, 1, 1, u < 0.5f ? 1.0f : 0.4f}; });
    }
};

TEST(RasterRows, a_texture_alpha_mesh_draws_its_opaque_texels_opaque_and_the_rest_translucent) {
    HalfOpaque texture;
    Shape shape = rect_shape(0xFF00FFFF, 100, 100, 356, 228, 1);
    shape.textured(0, 0, 64, 64, 7, 1);
    shape.mesh.texture_alpha = true;
    const Drawn drawn(scene_of({instance({shape.mesh})}), texture.sheet.texels.data());
    // Left: opaque, yellow; right: the first translucent layer, yellow at alpha 6/15.
    EXPECT_EQ(drawn.opaque(150, 160).a, 1);
    EXPECT_EQ(drawn.opaque(150, 160).r, 1);
    EXPECT_EQ(drawn.opaque(150, 160).b, 0);
    EXPECT_EQ(drawn.layer1(150, 160).a, 0);
    EXPECT_EQ(drawn.opaque(300, 160).a, 0);
    EXPECT_FLOAT_EQ(drawn.layer1(300, 160).a, 6 / 15.0f);
    EXPECT_EQ(drawn.layer1(300, 160).g, 1);
    // The filtered texels at the border are not wholly opaque: translucent.
    EXPECT_EQ(drawn.opaque(228, 160).a, 0);
    EXPECT_GT(drawn.layer1(228, 160).a, 0.4f);
}

TEST(RasterRows, contour_meshes_drop_texels_below_32_of_255) {
    // A texture of transparent black blended into one of opaque white by `blend`: the sample's
    // alpha is the blend weight itself.
    TextureSheet sheet;
    sheet.put(0, 0, 0, 32, 32, 0, [](float, float) { return video::Rgba{0, 0, 0, 0}; });
    sheet.put(0, 32, 0, 32, 32, 0, [](float, float) { return video::Rgba{1, 1, 1, 1}; });
    const float cut = 32.0f / 255.0f;
    struct Case {
        float alpha;
        bool drawn;
    };
    const Case cases[] = {{cut, true}, {std::nextafter(cut, 0.0f), false}, {0.5f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        Shape shape = rect_shape(0xFFFFFFFF, 100, 100, 200, 200, 1);
        shape.textured(0, 0, 32, 32, 0, 1);
        shape.mesh.contour = true;
        shape.mesh.blend = c.alpha;
        shape.mesh.blend_x = 32;
        const Drawn drawn(scene_of({instance({shape.mesh})}), sheet.texels.data());
        EXPECT_EQ(drawn.opaque(150, 150).a, c.drawn ? 1 : 0) << "alpha " << c.alpha;
    }
}

TEST(RasterRows, levels_of_detail_run_from_the_top_level_to_level_0) {
    // A 64 x 64 texture whose levels 0 to 5 are solid greys 0, 10, 20, 30, 40, 50 (top level 5,
    // of 2 x 2 texels).
    TextureSheet sheet;
    for (int level = 0; level <= 5; ++level) {
        for (int t = 0; t < 64 >> level; ++t) {
            for (int s = 0; s < 64 >> level; ++s) sheet.put_texel(0, 0, 0, level, s, t, uint16_t(10 * level));
        }
    }
    struct Case {
        float mip;
        int level;
    };
    // The level-of-detail term is 3 x mip at distance 3 (facing -3, mip_scale 1); with w = 1/3
    // the level is -log2(term / 9).
    const Case cases[] = {{0, 5}, {-1, 0}, {3, 0}, {0.75f, 2}, {0.375f, 3}, {0.001f, 5}, {6, 0}};
    for (const Case& c : cases) {
        Shape shape(0xFFFFFFFF, c.mip);
        pixel_rect(shape, 100, 100, 200, 200, 3);
        shape.textured(0, 0, 64, 64, 5, 1);
        const Drawn drawn(scene_of({instance({shape.mesh})}), sheet.texels.data());
        EXPECT_NEAR(drawn.opaque(150, 150).r, float(10 * c.level) / 255.0f, 1e-5f) << "mip factor " << c.mip;
    }
}

// A lit white rectangle at distance 5 under a spotlight over pixel (248, 192); fogged, it is
// wholly in the fog, whose spot tint is red.
video::Viewport spot_lit(float extent, bool fogged = false) {
    video::Viewport viewport = screen_viewport();
    viewport.sun_intensity = 0.5f;
    viewport.spot_x = 248, viewport.spot_y = 192, viewport.spot_w = 100, viewport.spot_h = 100;
    viewport.spot_start = 1;
    viewport.spot_extent = extent;
    viewport.spot_colour[0] = viewport.spot_colour[1] = viewport.spot_colour[2] = 1;
    Shape shape = rect_shape(0xFFFFFFFF, 0, 0, 496, 384, 5);
    shape.mesh.lit = true;
    if (fogged) {
        shape.mesh.fog_weight = 1;
        viewport.fog_density = 1;
        viewport.fog_colour[0] = viewport.fog_colour[1] = viewport.fog_colour[2] = 1;
        viewport.fog_spot = 0.5f;
        viewport.fog_spot_colour[0] = 1;
        viewport.fog_ambient = 0.25f;
    }
    viewport.instances.push_back(instance({shape.mesh}));
    return viewport;
}

TEST(RasterRows, a_spotlight_of_no_extent_lights_no_surface_but_can_tint_the_fog) {
    const Drawn lit(scene_of(std::vector<video::Viewport>{spot_lit(10)}));
    const Drawn off(scene_of(std::vector<video::Viewport>{spot_lit(0)}));
    EXPECT_FLOAT_EQ(off.opaque(248, 192).r, 0.5f) << "the sun alone";
    EXPECT_GT(lit.opaque(248, 192).r, 0.9f);
    EXPECT_FLOAT_EQ(lit.opaque(10, 10).r, 0.5f) << "outside the ellipse";

    const Drawn fog(scene_of(std::vector<video::Viewport>{spot_lit(0, true)}));
    EXPECT_NEAR(fog.opaque(248, 192).r, 0.75f, 1e-4f) << "the spot's tint at its centre";
    EXPECT_FLOAT_EQ(fog.opaque(248, 192).g, 0.25f);
    EXPECT_FLOAT_EQ(fog.opaque(10, 10).r, 0.25f);
}

TEST(RasterRows, the_background_darkens_then_lays_the_fog_layer) {
    // Left half: a fogged viewport without a fog layer darkens; right half: the fog layer, tinted
    // by the first viewport of its colour, which has only a spot tint.
    video::Viewport dark = screen_viewport(), layer = screen_viewport(), tint = screen_viewport(3);
    dark.width = 248;
    dark.fog_density = 0.1f;
    dark.fog_ambient = 0.25f;
    layer.x = 248, layer.width = 248;
    layer.fog_level = 0.5f;
    layer.fog_colour[0] = 1, layer.fog_colour[1] = 0.5f, layer.fog_colour[2] = 0.25f;
    tint.fog_colour[0] = 1, tint.fog_colour[1] = 0.5f, tint.fog_colour[2] = 0.25f;
    tint.fog_spot = 0.5f;
    tint.fog_spot_colour[2] = 1;
    tint.fog_ambient = 0.8f;
    tint.spot_x = 400, tint.spot_y = 100, tint.spot_w = 40, tint.spot_h = 40;
    const Drawn drawn(scene_of(std::vector<video::Viewport>{dark, layer, tint}));

    const video::Rgba& shade = drawn.opaque(100, 200);
    EXPECT_EQ(shade.r, 0);
    EXPECT_EQ(shade.a, 0.75f);
    const video::Rgba& far = drawn.opaque(300, 300);
    EXPECT_FLOAT_EQ(far.r, 0.8f);
    EXPECT_FLOAT_EQ(far.g, 0.4f);
    EXPECT_FLOAT_EQ(far.b, 0.2f);
    EXPECT_EQ(far.a, 0.5f);
    const video::Rgba& centre = drawn.opaque(400, 100);
    EXPECT_FLOAT_EQ(centre.r, 0.8f) << "no blue in the spot colour's red";
    EXPECT_NEAR(centre.b, 0.25f * (0.5f * (1 - 2 * 0.0125f * 0.0125f) + 0.8f), 1e-6f);
}

TEST(RasterRows, bands_render_the_same_however_the_rows_are_cut) {
    const SceneWithTextures golden = golden_scene();
    Drawn whole(golden.scene, golden.texture_ram(), 256, 192);
    video::Raster& raster = whole.raster;
    const video::Plane<video::Rgba> opaque = raster.opaque, layer1 = raster.layer1, layer2 = raster.layer2;
    raster.prepare(golden.scene);
    for (int row = 0; row < raster.height; row += 3) raster.render_rows(golden.scene, row, row + 3);
    for (size_t i = 0; i < opaque.size(); ++i) {
        ASSERT_TRUE(raster.opaque[i].r == opaque[i].r && raster.opaque[i].a == opaque[i].a) << "sample " << i;
        ASSERT_TRUE(raster.layer1[i].g == layer1[i].g && raster.layer2[i].a == layer2[i].a) << "sample " << i;
    }
}

}  // namespace
}  // namespace rastertest
