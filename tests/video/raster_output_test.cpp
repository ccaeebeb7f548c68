// The planes as pixels: the premultiplied resolve over factor x factor samples and the opaque
// composite over a 2D picture, both with the layer rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/video/raster_fixture.h"
#include "tests/video/raster_scenes.h"
#include "video/raster.h"

namespace {

using video::Rgba;

uint32_t pixel(int r, int g, int b, int a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// One sample of the three planes.
struct Sample {
    Rgba opaque, layer1, layer2;
};

bool same_plane(const video::Plane<Rgba>& a, const video::Plane<Rgba>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Rgba)) == 0;
}

void fill(video::Raster& raster, int x, int y, const Sample& s) {
    const size_t i = size_t(y) * size_t(raster.width) + size_t(x);
    raster.opaque[i] = s.opaque;
    raster.layer1[i] = s.layer1;
    raster.layer2[i] = s.layer2;
}

TEST(RasterOutput, one_sample_resolves_by_the_layer_rule_premultiplied) {
    struct Case {
        const char* name;
        Sample sample;
        uint32_t expected;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"opaque", {{0.2f, 0.4f, 0.6f, 1}, {}, {}}, pixel(51, 102, 153, 255)},
        {"opaque plane at alpha 0.5", {{1, 1, 1, 0.5f}, {}, {}}, pixel(128, 128, 128, 128)},
        {"first layer at 0.5 over opaque blue", {{0, 0, 1, 1}, {1, 0, 0, 0.5f}, {}}, pixel(128, 0, 128, 255)},
        {"second layer alone at 0.25", {{}, {}, {0, 1, 0, 0.25f}}, pixel(0, 64, 0, 64)},
        // Both layers: t1 + (t2 - t1) x (a2 + 1 - a1) / 2, opaque whatever the plane below holds.
        {"both layers, 1 and 0.5", {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 0.5f}}, pixel(191, 64, 0, 255)},
        {"both layers, 0.5 and 1", {{}, {1, 0, 0, 0.5f}, {0, 1, 0, 1}}, pixel(64, 191, 0, 255)},
        {"out of range", {{2, -1, 0.5f, 1}, {}, {}}, pixel(255, 0, 128, 255)},
    };
    for (const Case& c : cases) {
        video::Raster raster;
        raster.set_size(1, 1, 0);
        fill(raster, 0, 0, c.sample);
        uint32_t out = 0x12345678;
        raster.to_premultiplied(&out, 4, 1);
        EXPECT_EQ(out, c.expected) << c.name << std::hex << ": 0x" << out;
    }
}

TEST(RasterOutput, a_factor_averages_its_samples_and_drops_what_is_left_over) {
    // 5 x 4 planes at factor 2: 2 x 2 pixels, the fifth column unread.
    video::Raster raster;
    raster.set_size(5, 4, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) fill(raster, x, y, {{float(x) / 4, float(y) / 4, 1, 1}, {}, {}});
    }
    for (int y = 0; y < 4; ++y) fill(raster, 4, y, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    fill(raster, 1, 1, {{0, 0, 0, 0}, {}, {}});  // one empty sample of four

    constexpr uint32_t untouched = 0xDEADBEEF;
    std::vector<uint32_t> out(3 * 2, untouched);  // rows of 3 pixels: a stride of 12 bytes
    raster.to_premultiplied(out.data(), 12, 2);
    // Pixel (0, 0): red (0 + 0.25 + 0 + 0) / 4, green (0 + 0 + 0.25 + 0) / 4, blue and alpha 3 / 4.
    EXPECT_EQ(out[0], pixel(int(0.0625f * 255 + 0.5f), int(0.0625f * 255 + 0.5f), 191, 191));
    EXPECT_EQ(out[1], pixel(int(0.625f * 255 + 0.5f), int(0.125f * 255 + 0.5f), 255, 255));
    EXPECT_EQ(out[3], pixel(int(0.125f * 255 + 0.5f), int(0.625f * 255 + 0.5f), 255, 255));
    EXPECT_EQ(out[2], untouched) << "the stride's padding";
    EXPECT_EQ(out[5], untouched);

    // Below 1 counts as 1.
    std::vector<uint32_t> whole(5 * 4, untouched);
    raster.to_premultiplied(whole.data(), 20, 0);
    EXPECT_EQ(whole[4], pixel(255, 255, 255, 255));
    EXPECT_EQ(whole[6], 0u);
}

TEST(RasterOutput, the_resolve_of_992_x_768_planes_at_factor_2_fills_496_x_384) {
    video::Raster raster;
    raster.set_size(992, 768, 0);
    for (size_t i = 0; i < raster.opaque.size(); ++i) raster.opaque[i] = {1, 0, 0, (i / 992) % 2 ? 1.0f : 0.0f};
    std::vector<uint32_t> out(496 * 384 + 1, 0xDEADBEEF);
    raster.to_premultiplied(out.data(), 496 * 4, 2);
    for (int i = 0; i < 496 * 384; ++i) ASSERT_EQ(out[size_t(i)], pixel(128, 0, 0, 128)) << "pixel " << i;
    EXPECT_EQ(out.back(), 0xDEADBEEF);
}

TEST(RasterOutput, a_render_that_resolves_its_own_bands_gives_the_resolve_of_the_drawn_planes) {
    // Both translucent layers, a contour sprite, fog and a spotlight (the golden scene), and a
    // field of lit, textured and translucent shapes; sizes that a factor does not divide, and a
    // stride with padding that the render must leave alone.
    struct Case {
        const char* name;
        bool field;
        int width, height, factor;
    };
    const Case cases[] = {
        {"golden, factor 1", false, 256, 192, 1}, {"golden, factor 2, odd sizes", false, 513, 385, 2},
        {"golden, factor 3", false, 770, 577, 3}, {"golden, factor 0 counts as 1", false, 97, 61, 0},
        {"field, factor 1", true, 496, 384, 1},   {"field, factor 2", true, 992, 768, 2},
    };
    const rastertest::SceneWithTextures golden = rastertest::golden_scene();
    const rastertest::SceneWithTextures field = rastertest::triangle_field(3000);
    constexpr uint32_t untouched = 0xDEADBEEF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rastertest::SceneWithTextures& scene = c.field ? field : golden;
        const int f = std::max(c.factor, 1), out_w = c.width / f, out_h = c.height / f, stride_pixels = out_w + 3;
        video::Raster two_pass;
        two_pass.set_size(c.width, c.height, 0);
        two_pass.render(scene.scene, scene.texture_ram());
        std::vector<uint32_t> expected(size_t(stride_pixels) * size_t(out_h) + 1, untouched);
        two_pass.to_premultiplied(expected.data(), size_t(stride_pixels) * 4, c.factor);

        video::Raster direct;
        direct.set_size(c.width, c.height, 0);
        std::vector<uint32_t> got(expected.size(), untouched);
        direct.render(scene.scene, scene.texture_ram(), {got.data(), size_t(stride_pixels) * 4, c.factor});
        int drawn = 0, differ = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            drawn += (expected[i] >> 24) != 0 && expected[i] != untouched;
            differ += got[i] != expected[i];
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(drawn, out_w * out_h / 4) << "a picture with little in it proves little";
        // The planes are whole as well: the composite of a screenshot reads them after the render.
        EXPECT_TRUE(same_plane(direct.opaque, two_pass.opaque) && same_plane(direct.layer1, two_pass.layer1) &&
                    same_plane(direct.layer2, two_pass.layer2));
    }
}

// One raster drawing frame after frame, whose bands go empty and full again as shapes move
// between two priorities, a full frame, a fogged one and an empty one: it must leave the rows
// it knows are zero alone and resolve them without reading them, and still give, frame by
// frame, the planes and the picture of a raster that draws only that frame.
TEST(RasterOutput, a_raster_drawing_frame_after_frame_gives_each_frame_as_drawn_alone) {
    using rastertest::rect_shape;
    using rastertest::screen_viewport;
    const auto rects = [](std::vector<std::pair<float, float>> rows_by_priority) {
        std::vector<video::Viewport> viewports;
        for (size_t p = 0; p < rows_by_priority.size(); ++p) {
            video::Viewport v = screen_viewport(uint32_t(p));
            const auto [top, bottom] = rows_by_priority[p];
            v.instances.push_back(rastertest::instance({rect_shape(0xFF3080C0, 40, top, 300, bottom).mesh}));
            viewports.push_back(std::move(v));
        }
        video::Scene scene;
        scene.viewports = std::move(viewports);
        scene.serial = video::next_scene_serial();
        return scene;
    };
    const rastertest::SceneWithTextures golden = rastertest::golden_scene();
    const rastertest::SceneWithTextures features = rastertest::feature_field(7);
    const video::Scene top = rects({{10, 40}}), bottom = rects({{300, 370}}), both = rects({{10, 40}, {300, 370}});
    const video::Scene middle = rects({{150, 200}, {160, 180}});
    // Glass on either translucent plane, alone and under opaque rectangles of later priorities:
    // rows that held glass in one frame and hold only opaque ones, or nothing, in the next.
    const auto glass = [](float top, float bottom, bool second_layer) {
        video::Mesh mesh = rect_shape(0x8040C0F0, 60, top, 280, bottom).mesh;
        mesh.translucent = true;
        mesh.second_layer = second_layer;
        return rastertest::instance({mesh});
    };
    video::Viewport under = screen_viewport(0), over = screen_viewport(1);
    under.instances = {glass(20, 120, false), glass(250, 330, true),
                       rastertest::instance({rect_shape(0xFF20A040, 40, 80, 120, 140, 2).mesh})};
    over.instances.push_back(rastertest::instance({rect_shape(0xFFC03010, 100, 30, 200, 60, 0.5f).mesh}));
    const video::Scene glass_alone = rastertest::scene_of(std::vector<video::Viewport>{under});
    const video::Scene glass_under_opaque = rastertest::scene_of(std::vector<video::Viewport>{under, over});
    video::Scene nothing;
    nothing.viewports.push_back(screen_viewport(0));
    nothing.serial = video::next_scene_serial();
    struct Frame {
        const char* name;
        const video::Scene& scene;
        const uint16_t* textures;
    };
    const Frame frames[] = {{"the top", top, nullptr},
                            {"the bottom", bottom, nullptr},
                            {"two priorities", both, nullptr},
                            {"nothing", nothing, nullptr},
                            {"the golden scene", golden.scene, golden.texture_ram()},
                            {"the middle", middle, nullptr},
                            {"every feature", features.scene, features.texture_ram()},
                            {"the top again", top, nullptr},
                            {"glass on both layers", glass_alone, nullptr},
                            {"the bottom where the glass was", bottom, nullptr},
                            {"glass under an opaque rectangle", glass_under_opaque, nullptr},
                            {"two priorities over the glass's rows", both, nullptr},
                            {"glass again", glass_alone, nullptr},
                            {"nothing again", nothing, nullptr}};
    for (int factor : {1, 2}) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        const int width = 496 * factor, height = 384 * factor;
        video::Raster kept;
        kept.set_size(width, height, 0);
        ASSERT_LT(kept.band_rows(factor), height / 8) << "frames of a few bands prove little";
        std::vector<uint32_t> got(496 * 384), expected(got.size());
        for (const Frame& f : frames) {
            SCOPED_TRACE(f.name);
            std::fill(got.begin(), got.end(), 0xDEADBEEF);
            kept.render(f.scene, f.textures, {got.data(), 496 * 4, factor});
            video::Raster alone;
            alone.set_size(width, height, 0);
            alone.render(f.scene, f.textures);
            alone.to_premultiplied(expected.data(), 496 * 4, factor);
            EXPECT_TRUE(got == expected);
            EXPECT_TRUE(same_plane(kept.opaque, alone.opaque) && same_plane(kept.layer1, alone.layer1) &&
                        same_plane(kept.layer2, alone.layer2));
            if (&f.scene == &glass_under_opaque) {
                // The later priority's opaque rectangle takes the glass away where it covers it.
                const size_t covered = size_t(45 * factor) * size_t(width) + size_t(150 * factor);
                const size_t open = size_t(90 * factor) * size_t(width) + size_t(250 * factor);
                EXPECT_EQ(kept.layer1[covered].a, 0);
                EXPECT_GT(kept.layer1[open].a, 0);
            }
        }
    }
}

TEST(RasterOutput, the_composite_lays_the_3d_over_the_2d_picture) {
    struct Case {
        const char* name;
        Sample sample;
        uint32_t picture;
        uint32_t expected;
    };
    const Case cases[] = {
        {"no 3D: the 2D colour, opaque", {}, pixel(10, 20, 30, 0), pixel(10, 20, 30, 255)},
        {"opaque 3D", {{1, 0.5f, 0, 1}, {}, {}}, pixel(0, 0, 0, 40), pixel(255, 128, 0, 255)},
        {"half the fog layer", {{1, 1, 1, 0.5f}, {}, {}}, pixel(0, 0, 0, 255), pixel(128, 128, 128, 255)},
        {"a layer over the 2D", {{}, {0, 0, 1, 0.5f}, {}}, pixel(255, 0, 0, 255), pixel(128, 0, 128, 255)},
        {"both layers, 1 and 0.5", {{}, {1, 0, 0, 1}, {0, 1, 0, 0.5f}}, pixel(0, 0, 255, 255), pixel(191, 64, 0, 255)},
    };
    for (const Case& c : cases) {
        video::Raster raster;
        raster.set_size(1, 1, 0);
        fill(raster, 0, 0, c.sample);
        uint32_t out = 0;
        raster.composite(&c.picture, &out);
        EXPECT_EQ(out, c.expected) << c.name << std::hex << ": 0x" << out;
    }
}

}  // namespace
