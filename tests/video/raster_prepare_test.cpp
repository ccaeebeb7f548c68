// The rasteriser's sizes and its draw lists: the centred part of the planes, the spans of
// viewports (full-screen ones widened), which meshes go to which list and pass, the set-up of
// triangles and quads (facing, clipping, planarity, concave and crossed quads), the split of
// set-up work, and the level-of-detail term.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/video/raster_fixture.h"

namespace rastertest {
namespace {

using video::Span;

TEST(RasterSize, the_screen_is_a_centred_part_of_the_planes) {
    struct Case {
        int width, height, part;
        int expected_part, expected_offset;
        float scale_x, scale_y;
    };
    const Case cases[] = {
        {1920, 1080, 0, 1395, 262, 2.8125f, 2.8125f},
        {800, 1080, 0, 800, 0, 800.0f / 496, 2.8125f},
        {496, 384, 0, 496, 0, 1, 1},
        {1024, 768, 1024, 1024, 0, 1024.0f / 496, 2},
        {3000, 768, 1024, 1024, 988, 1024.0f / 496, 2},
        {600, 384, -5, 496, 52, 1, 1},
    };
    for (const Case& c : cases) {
        video::Raster raster;
        raster.set_size(c.width, c.height, c.part);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " part " << c.part);
        EXPECT_EQ(raster.part_width, c.expected_part);
        EXPECT_EQ(raster.x_offset, c.expected_offset);
        EXPECT_FLOAT_EQ(raster.scale_x, c.scale_x);
        EXPECT_FLOAT_EQ(raster.scale_y, c.scale_y);
        const size_t samples = size_t(c.width) * size_t(c.height);
        EXPECT_EQ(raster.opaque.size(), samples);
        EXPECT_EQ(raster.layer2.size(), samples);
        EXPECT_EQ(raster.depth_saved.size(), samples);
        EXPECT_EQ(raster.stencil_saved.size(), samples);
    }
    EXPECT_EQ(video::Raster::bytes_per_sample, 58u);
}

TEST(RasterSize, planes_are_made_again_only_for_a_new_size_and_after_a_release) {
    video::Raster raster;
    raster.set_size(64, 48, 0);
    raster.opaque[5].r = 0.5f;
    const video::Rgba* planes = raster.opaque.data();
    raster.set_size(64, 48, 0);
    EXPECT_EQ(raster.opaque.data(), planes);
    EXPECT_EQ(raster.opaque[5].r, 0.5f) << "an unchanged size keeps the planes";
    for (auto* plane : {&raster.opaque, &raster.layer1, &raster.layer2}) (*plane)[7].a = 1;
    for (auto* plane : {&raster.depth, &raster.depth_saved}) (*plane)[9] = 0.25f;
    for (auto* plane : {&raster.stencil, &raster.stencil_saved}) (*plane)[11] = 3;
    raster.set_size(64, 48, 40);
    EXPECT_EQ(raster.opaque[5].r, 0.0f) << "a new part width makes them again, zeroed";
    const auto zero = [](const auto& plane) {
        return std::all_of(reinterpret_cast<const uint8_t*>(plane.data()),
                           reinterpret_cast<const uint8_t*>(plane.data() + plane.size()),
                           [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(zero(raster.opaque) && zero(raster.layer1) && zero(raster.layer2) && zero(raster.depth) &&
                zero(raster.depth_saved) && zero(raster.stencil) && zero(raster.stencil_saved))
        << "every plane made again holds zeros only";

    raster.release();
    EXPECT_TRUE(raster.opaque.empty());
    EXPECT_TRUE(raster.stencil.empty());
    EXPECT_EQ(raster.width, 64) << "the sizes stay";
    raster.render(scene_of(std::vector<video::Instance>{}), nullptr);
    EXPECT_EQ(raster.opaque.size(), 64u * 48u);
    EXPECT_EQ(raster.depth.size(), 64u * 48u);
}

TEST(RasterPrepare, spans_cover_their_viewport_and_full_screen_ones_the_whole_width) {
    video::Raster raster;
    raster.set_size(1920, 1080, 0);
    video::Viewport inset = screen_viewport();
    inset.x = 100, inset.y = 50, inset.width = 200, inset.height = 100;
    const Span span = raster.viewport_span(inset);
    EXPECT_EQ(span.origin_x, 281 + 262);
    EXPECT_EQ(span.span_w, 562);
    EXPECT_EQ(span.origin_y, 140);
    EXPECT_EQ(span.span_h, 281);
    EXPECT_EQ(span.x0, 543);
    EXPECT_EQ(span.x1, 543 + 562);
    EXPECT_EQ(span.y0, 140);
    EXPECT_EQ(span.y1, 140 + 281);
    EXPECT_EQ(span.left, -1);

    video::Viewport full = screen_viewport();
    full.full_screen = true;
    full.left = -0.5f, full.right = 0.75f;
    const Span wide = raster.viewport_span(full);
    EXPECT_EQ(wide.origin_x, 0);
    EXPECT_EQ(wide.span_w, 1920);
    EXPECT_EQ(wide.x0, 0);
    EXPECT_EQ(wide.x1, 1920);
    EXPECT_FLOAT_EQ(wide.left, -0.5f * 1920 / 1395);
    EXPECT_FLOAT_EQ(wide.right, 0.75f * 1920 / 1395);
    EXPECT_EQ(wide.bottom, -1);

    // A viewport hanging over the planes' edges is clipped to them.
    video::Viewport over = screen_viewport();
    over.x = 400, over.y = 300, over.width = 200, over.height = 200;
    const Span clipped = raster.viewport_span(over);
    EXPECT_EQ(clipped.x1, 1920);
    EXPECT_EQ(clipped.y1, 1080);
    EXPECT_EQ(clipped.span_w, 562);
}

// One triangle's mesh with the flags a case sets.
video::Mesh flagged(bool translucent, bool texture_alpha, bool second_layer, bool second_pass) {
    Shape shape(0xFFFFFFFF);
    pixel_rect(shape, 10, 10, 20, 20);
    shape.mesh.translucent = translucent;
    shape.mesh.texture_alpha = texture_alpha;
    shape.mesh.second_layer = second_layer;
    shape.mesh.second_pass = second_pass;
    return shape.mesh;
}

TEST(RasterPrepare, meshes_go_to_the_lists_of_their_kind_and_pass) {
    struct Case {
        const char* name;
        bool translucent, texture_alpha, second_layer, second_pass;
        float fade;
        bool in_list[3];
        int pass;
    };
    const Case cases[] = {
        {"opaque", false, false, false, false, 1, {true, false, false}, 0},
        {"translucent", true, false, false, false, 1, {false, true, false}, 0},
        {"second layer", true, false, true, false, 1, {false, false, true}, 0},
        {"opaque texture alpha", false, true, false, false, 1, {true, true, false}, 0},
        {"texture alpha, second layer", false, true, true, false, 1, {true, false, true}, 0},
        {"translucent texture alpha", true, true, false, false, 1, {false, true, false}, 0},
        {"fading in", false, false, false, false, 0.5f, {false, true, false}, 0},
        {"second pass", false, false, false, true, 1, {true, false, false}, 1},
        {"second pass, translucent", true, false, true, true, 1, {false, false, true}, 1},
    };
    for (const Case& c : cases) {
        video::Instance one = instance({flagged(c.translucent, c.texture_alpha, c.second_layer, c.second_pass)});
        one.fade = c.fade;
        const video::Scene scene = scene_of({one}, 2);
        video::Raster raster;
        raster.set_size(496, 384, 0);
        raster.prepare(scene);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(raster.has_models[2]);
        EXPECT_FALSE(raster.has_models[0]);
        EXPECT_EQ(raster.has_second_pass[2], c.pass == 1);
        for (int list = 0; list < 3; ++list) {
            EXPECT_EQ(raster.lists[2][c.pass][list].size(), c.in_list[list] ? 1u : 0u) << "list " << list;
            EXPECT_EQ(raster.lists[2][1 - c.pass][list].size(), 0u) << "the other pass, list " << list;
            for (int p : {0, 1, 3}) EXPECT_EQ(raster.lists[p][0][list].size(), 0u) << "priority " << p;
        }
        size_t listed = 0;
        for (const auto& priority : raster.lists) {
            for (const auto& pass : priority) {
                for (const video::DrawRange& range : pass) {
                    EXPECT_LE(range.first, range.end);
                    EXPECT_LE(range.end, raster.polys.size());
                    listed += range.size();
                }
            }
        }
        EXPECT_EQ(listed, raster.polys.size());
    }
}

// The polygons a scene of one mesh prepares into, on 496 x 384 planes.
std::vector<video::DrawPoly> prepared(const video::Mesh& mesh, float fade = 1) {
    video::Instance one = instance({mesh});
    one.fade = fade;
    video::Raster raster;
    raster.set_size(496, 384, 0);
    raster.prepare(scene_of({one}));
    return raster.polys;
}

TEST(RasterPrepare, triangles_are_dropped_facing_away_and_clipped_at_the_near_plane) {
    {
        Shape away;
        video::Vertex a = at_pixel(100, 100), b = at_pixel(200, 100), c = at_pixel(100, 200);
        for (video::Vertex* v : {&a, &b, &c}) v->pnz = -1;  // its normal points away from the viewer
        away.triangle(a, b, c);
        EXPECT_TRUE(prepared(away.mesh).empty());
        // The flipped copy of a double-sided polygon faces the viewer.
        for (video::Vertex* v : {&a, &b, &c}) v->pnz = 1;
        away.triangle(a, b, c);
        EXPECT_EQ(prepared(away.mesh).size(), 1u);
    }
    {
        // One corner behind the viewer: a quadrilateral is left in front of the near plane (close
        // to the line of sight, so that the guard band cuts nothing more).
        Shape across;
        across.triangle(vertex(-0.001f, 0.001f, -1), vertex(0.001f, 0.001f, -1), vertex(0, -0.001f, 1));
        const std::vector<video::DrawPoly> polys = prepared(across.mesh);
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].count, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_GT(polys[0].w[i], 0);
            EXPECT_LE(polys[0].w[i], 1000.0f * 1.0001f) << "no nearer than the near plane";
        }
    }
    {
        Shape behind;
        behind.triangle(vertex(0, 0, 1), vertex(1, 0, 1), vertex(0, 1, 1));
        EXPECT_TRUE(prepared(behind.mesh).empty());
    }
    {
        // Far to the side: cut at the guard band half a frustum beyond the view, and kept only
        // when its box still meets the span.
        Shape wide;
        wide.triangle(at_pixel(248, 100), vertex(40, 0, -1), at_pixel(248, 200));
        const std::vector<video::DrawPoly> polys = prepared(wide.mesh);
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].count, 4);
        float right = 0;
        for (int i = 0; i < polys[0].count; ++i) right = std::max(right, polys[0].x[i]);
        EXPECT_NEAR(right, 496 * 1.5f, 0.01f) << "x = right + W / 2 at z = -1";
        Shape outside;
        outside.triangle(vertex(1.2f, 0, -1), vertex(1.4f, 0, -1), vertex(1.2f, 0.2f, -1));
        EXPECT_TRUE(prepared(outside.mesh).empty()) << "inside the guard band, outside the span";
    }
}

TEST(RasterPrepare, quads_stay_whole_unless_crossed_or_clipped) {
    struct Case {
        const char* name;
        float corners[4][2];  // board-screen pixels
        float u3, v3;         // corner 3's texture coordinates (a rectangle's are 0, 1)
        int records;
        int count;       // of the first record
        int mean_value;  // of the first record
        int convex;
        float first_x;  // the first record's corner 0
    };
    const Case cases[] = {
        {"planar", {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 0, 1, 1, 4, 0, 1, 100},
        {"twisted texture", {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 0.3f, 1, 1, 4, 1, 1, 100},
        {"trapezoid", {{100, 100}, {200, 120}, {200, 180}, {100, 200}}, 0, 1, 1, 4, 1, 1, 100},
        {"concave", {{100, 100}, {200, 150}, {100, 200}, {130, 150}}, 0, 1, 1, 4, 1, 0, 130},
        {"crossed", {{100, 100}, {200, 200}, {200, 100}, {100, 200}}, 0, 1, 2, 3, 0, 0, 100},
        // Cut at x = 744 by the guard band: the first triangle loses a corner, the second does not.
        {"clipped", {{100, 100}, {900, 100}, {900, 200}, {100, 200}}, 0, 1, 2, 3, 0, 0, 100},
    };
    for (const Case& c : cases) {
        Shape shape;
        video::Vertex v[4];
        static constexpr float u[4] = {0, 1, 1, 0}, t[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            v[i] = at_pixel(c.corners[i][0], c.corners[i][1], 2);
            v[i].u = u[i], v[i].v = t[i];
        }
        v[3].u = c.u3;
        v[3].v = c.v3;
        shape.quad(v[0], v[1], v[2], v[3]);
        shape.textured(0, 0, 64, 64, 0);
        const std::vector<video::DrawPoly> polys = prepared(shape.mesh);
        SCOPED_TRACE(c.name);
        ASSERT_EQ(polys.size(), size_t(c.records));
        EXPECT_EQ(polys[0].count, c.count);
        EXPECT_EQ(polys[0].mean_value, c.mean_value);
        EXPECT_EQ(polys[0].convex, c.convex);
        EXPECT_NEAR(polys[0].x[0], c.first_x, 0.01f);
    }
}

TEST(RasterPrepare, quads_test_the_normals_and_shades_that_their_lighting_reads) {
    // A rectangle whose corner 3 has another normal and another shade value.
    struct Case {
        const char* name;
        bool lit, vertex_shade;
        int mean_value;
    };
    const Case cases[] = {
        {"unlit", false, false, 0},
        {"lit by the sun", true, false, 1},
        {"lit by shade values", true, true, 1},
    };
    for (const Case& c : cases) {
        Shape shape;
        video::Vertex v[4] = {at_pixel(100, 100), at_pixel(200, 100), at_pixel(200, 200), at_pixel(100, 200)};
        if (c.vertex_shade) {
            v[3].shade = 0.5f;
        } else {
            v[3].nx = 0.6f, v[3].nz = 0.8f;
        }
        shape.quad(v[0], v[1], v[2], v[3]);
        shape.mesh.lit = c.lit;
        shape.mesh.vertex_shade = c.vertex_shade;
        const std::vector<video::DrawPoly> polys = prepared(shape.mesh);
        ASSERT_EQ(polys.size(), 1u) << c.name;
        EXPECT_EQ(polys[0].mean_value, c.mean_value) << c.name;
    }
}

TEST(RasterPrepare, more_than_64_spans_are_set_up_in_items_and_listed_in_span_order) {
    std::vector<video::Instance> instances;
    for (int i = 0; i < 65; ++i) {
        Shape shape(0xFF000000u | uint32_t(i));
        pixel_rect(shape, float(i * 7 % 480), 10, float(i * 7 % 480) + 6, 20);
        shape.quad(at_pixel(5, 300), at_pixel(9, 300), at_pixel(9, 304), at_pixel(5, 304));
        instances.push_back(instance({shape.mesh}));
    }
    video::Raster raster;
    raster.set_size(496, 384, 0);
    const video::Scene scene = scene_of(instances);
    raster.prepare(scene);
    ASSERT_EQ(raster.spans.size(), 65u);
    ASSERT_EQ(raster.polys.size(), 130u);
    EXPECT_EQ(raster.lists[0][0][0].size(), 130u);
    for (size_t i = 0; i < raster.polys.size(); ++i) {
        ASSERT_EQ(raster.polys[i].span, int(i / 2)) << "polygon " << i;
        EXPECT_EQ(raster.spans[i / 2].instance, &scene.viewports[0].instances[i / 2]);
    }
    EXPECT_NEAR(raster.polys[128].x[0], 64 * 7 % 480, 0.01f) << "each span's polygons in mesh order";
    EXPECT_NEAR(raster.polys[129].x[0], 5, 0.01f);
}

TEST(RasterPrepare, the_level_of_detail_term_follows_the_planes_height_unless_arcade_detail_is_set) {
    struct Case {
        int height;
        bool arcade;
        float size_factor;
    };
    const Case cases[] = {{384, false, 1}, {768, false, 2}, {1152, false, 3}, {1152, true, 1}, {192, false, 1}};
    for (const Case& c : cases) {
        Shape shape(0xFFFFFFFF, 0.75f);
        pixel_rect(shape, 100, 100, 200, 200, 4);
        video::Viewport viewport = screen_viewport();
        viewport.mip_scale = 3;
        viewport.instances.push_back(instance({shape.mesh}));
        video::Raster raster;
        raster.set_size(c.height * 496 / 384, c.height, 0);
        video::arcade_texture_detail = c.arcade;
        raster.prepare(scene_of(std::vector<video::Viewport>{viewport}));
        video::arcade_texture_detail = false;
        ASSERT_EQ(raster.polys.size(), 1u);
        const video::DrawPoly& p = raster.polys[0];
        for (int i = 0; i < 4; ++i) {
            const float facing = p.attributes[i][video::attr_facing] / p.w[i];
            EXPECT_FLOAT_EQ(facing, -4) << "the normal (0, 0, 1) . the position";
            EXPECT_FLOAT_EQ(p.attributes[i][video::attr_lod] / p.w[i], -3 * facing * 0.75f * c.size_factor)
                << "height " << c.height << (c.arcade ? ", arcade detail" : "");
        }
    }
}

}  // namespace
}  // namespace rastertest
