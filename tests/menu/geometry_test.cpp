#include <cmath>

#include <gtest/gtest.h>

#include "menu/overlay_geometry.h"

namespace {

float dist(SDL_FPoint a, float x, float y) { return std::hypot(a.x - x, a.y - y); }

TEST(OverlayGeometry, spinner_is_a_feathered_three_quarter_ring) {
    // A 40 x 30 box at dp 1: outer radius 15, inner 10; at dp 2 the inner radius is 5.
    for (float dp : {1.0f, 2.0f}) {
        const overlay_shape s = spinner_shape(100, 50, 40, 30, dp, 0);
        ASSERT_EQ(s.vertices.size(), 388u);
        ASSERT_EQ(s.indices.size(), 1728u);
        const float inner = 15 - 5 * dp;
        const float radii[4] = {inner - 0.75f, inner + 0.75f, 14.25f, 15.75f};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(dist(s.vertices[k].position, 120, 65), radii[k], 1e-3) << k;
        // Phase 0: step 0 points along +x.
        EXPECT_NEAR(s.vertices[3].position.x, 135.75f, 1e-3);
        EXPECT_NEAR(s.vertices[3].position.y, 65, 1e-3);
    }
    const overlay_shape s = spinner_shape(0, 0, 40, 40, 1, 0);
    // The ends fade out; the middle (u = 0.5, step 48) is opaque on the two middle radii.
    EXPECT_EQ(s.vertices[4 * 0 + 1].color.a, 0);
    EXPECT_EQ(s.vertices[4 * 96 + 2].color.a, 0);
    EXPECT_FLOAT_EQ(s.vertices[4 * 48 + 1].color.a, 1);
    EXPECT_FLOAT_EQ(s.vertices[4 * 48 + 2].color.a, 1);
    EXPECT_EQ(s.vertices[4 * 48 + 0].color.a, 0);
    EXPECT_EQ(s.vertices[4 * 48 + 3].color.a, 0);
    EXPECT_NEAR(s.vertices[0].color.r, 242 / 255.0f, 1e-6);
    // The last step is three quarters of a turn on: along -y.
    EXPECT_NEAR(s.vertices[4 * 96 + 3].position.x, 20, 1e-3);
    EXPECT_NEAR(s.vertices[4 * 96 + 3].position.y, 20 - 20.75f, 1e-3);
    // 250 ms later the arc has turned a quarter.
    const overlay_shape later = spinner_shape(0, 0, 40, 40, 1, 1250);
    EXPECT_NEAR(later.vertices[3].position.x, 20, 1e-3);
    EXPECT_NEAR(later.vertices[3].position.y, 40.75f, 1e-3);
    // The first band's two triangles.
    const int first[6] = {0, 4, 5, 0, 5, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.indices[i], first[i]);
    EXPECT_EQ(s.indices.back(), 4 * 95 + 2 + 1);
}

TEST(OverlayGeometry, vs_backdrop_at_720p_and_ultrawide) {
    const struct {
        int w, h;
        float top_end, bottom_end, band, cx, cy, outer, dark;
    } cases[] = {
        {1280, 720, 700, 580, 560, 640, 280, 70.75f, 65},
        {2560, 1080, 1370, 1190, 840, 1280, 420, 105.75f, 97.5f},
    };
    for (const auto& c : cases) {
        const auto shapes = vs_backdrop_shapes(c.w, c.h, 1);
        ASSERT_EQ(shapes.size(), 5u);
        const auto& left = shapes[0].vertices;
        EXPECT_FLOAT_EQ(left[1].position.x, c.top_end);
        EXPECT_FLOAT_EQ(left[2].position.x, c.bottom_end);
        EXPECT_FLOAT_EQ(left[2].position.y, c.band);
        EXPECT_FLOAT_EQ(shapes[1].vertices[0].position.x, c.top_end);
        const auto& band = shapes[2].vertices;
        EXPECT_FLOAT_EQ(band[0].position.y, c.band);
        EXPECT_FLOAT_EQ(band[2].position.x, static_cast<float>(c.w));
        EXPECT_FLOAT_EQ(band[2].position.y, static_cast<float>(c.h));
        const auto& rule = shapes[3].vertices;
        EXPECT_NEAR(rule[2].position.y - rule[1].position.y, 3 * (c.band / 560), 1e-4);
        const overlay_shape& badge = shapes[4];
        ASSERT_EQ(badge.vertices.size(), 641u);
        ASSERT_EQ(badge.indices.size(), 3360u);
        EXPECT_FLOAT_EQ(badge.vertices[0].position.x, c.cx);
        EXPECT_FLOAT_EQ(badge.vertices[0].position.y, c.cy);
        EXPECT_NEAR(dist(badge.vertices[1].position, c.cx, c.cy), c.dark - 0.75f, 1e-3);
        EXPECT_NEAR(dist(badge.vertices[481].position, c.cx, c.cy), c.outer, 1e-3);
        EXPECT_EQ(badge.vertices[481].color.a, 0);
        for (int i : shapes[4].indices) ASSERT_LT(i, 641);
        for (int q = 0; q < 4; ++q) {
            const int expect[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(shapes[q].indices[i], expect[i]);
        }
    }
    // The fade multiplies every alpha.
    const auto faded = vs_backdrop_shapes(1280, 720, 0.4f);
    EXPECT_FLOAT_EQ(faded[0].vertices[0].color.a, 0.4f);
    EXPECT_FLOAT_EQ(faded[4].vertices[200].color.a, 0.4f);
}

}  // namespace
