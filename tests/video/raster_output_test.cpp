// The planes as pixels: the premultiplied resolve over factor x factor samples and the opaque
// composite over a 2D picture, both with the layer rule.
#include <gtest/gtest.h>

#include <vector>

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
