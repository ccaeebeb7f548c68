// Texels: every format's decoding at its edge values, the mip levels' places in the sheet, the
// taps of a sample at the texture's edges in each wrap mode, and the order in which contour
// textures spread colour between taps.
#include <gtest/gtest.h>

#include "tests/video/raster_scenes.h"
#include "video/raster.h"

namespace rastertest {
namespace {

constexpr float q(int k) { return float(k) / 15.0f; }

TEST(Texels, every_format_decodes_its_edge_texels) {
    struct Case {
        int format;
        uint16_t texel;
        video::Rgba expected;
    };
    const Case cases[] = {
        {0, 0x7FFF, {1, 1, 1, 1}},
        {0, 0x8000, {0, 0, 0, 0}},
        {0, 0x7C00, {1, 0, 0, 1}},
        {0, 0x83E0, {0, 1, 0, 0}},
        {0, 0x001F, {0, 0, 1, 1}},
        {0, 0x0421, {1 / 31.0f, 1 / 31.0f, 1 / 31.0f, 1}},
        {1, 0x00F0, {0, 0, 0, 1}},
        {1, 0x000F, {1, 1, 1, 0}},
        {1, 0xFF00, {0, 0, 0, 0}},
        {2, 0x00F0, {1, 1, 1, 0}},
        {2, 0x0007, {0, 0, 0, q(7)}},
        {3, 0xF000, {0, 0, 0, 1}},
        {3, 0x0F00, {1, 1, 1, 0}},
        {4, 0xF000, {1, 1, 1, 0}},
        {4, 0x0F00, {0, 0, 0, 1}},
        {5, 0x00FF, {1, 1, 1, 0}},
        {5, 0x00FE, {254 / 255.0f, 254 / 255.0f, 254 / 255.0f, 1}},
        {5, 0xFF00, {0, 0, 0, 1}},
        {6, 0xFF00, {1, 1, 1, 0}},
        {6, 0xFEFF, {254 / 255.0f, 254 / 255.0f, 254 / 255.0f, 1}},
        {7, 0xF000, {1, 0, 0, 0}},
        {7, 0x000F, {0, 0, 0, 1}},
        {7, 0x1234, {q(1), q(2), q(3), q(4)}},
        {8, 0x000F, {1, 1, 1, 0}},
        {8, 0xFFFE, {q(14), q(14), q(14), 1}},
        {9, 0x00F0, {1, 1, 1, 0}},
        {9, 0xFF0F, {0, 0, 0, 1}},
        {10, 0x0F00, {1, 1, 1, 0}},
        {10, 0x0100, {q(1), q(1), q(1), 1}},
        {11, 0xF000, {1, 1, 1, 0}},
        {11, 0x7FFF, {q(7), q(7), q(7), 1}},
        {12, 0xFFFF, {0, 0, 0, 0}},
        {-1, 0x1234, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const video::Rgba got = video::decode_texel(c.format, c.texel);
        SCOPED_TRACE(testing::Message() << "format " << c.format << " texel 0x" << std::hex << c.texel);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.a, c.expected.a);
    }
}

TEST(Texels, mip_levels_sit_in_the_bottom_right_of_their_bank) {
    struct Case {
        int bank, level;
        video::TexelRect expected;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 2048, 1024}},      {1, 0, {0, 1024, 2048, 1024}},  {0, 1, {1024, 512, 1024, 512}},
        {1, 1, {1024, 1536, 1024, 512}}, {1, 3, {1792, 1920, 256, 128}}, {0, 10, {2046, 1023, 2, 1}},
    };
    for (const Case& c : cases) {
        const video::TexelRect r = video::mip_level_rect(c.bank, c.level);
        SCOPED_TRACE(testing::Message() << "bank " << c.bank << " level " << c.level);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
    const video::TexelRect image = video::mip_image_rect(0, 64, 32, 128, 64, 2);
    EXPECT_EQ(image.x, 1536 + 16);
    EXPECT_EQ(image.y, 768 + 8);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 16);
}

TEST(Texels, a_sample_reads_the_level_image_of_its_texture) {
    TextureSheet sheet;
    video::TextureContext texture;
    texture.texels = sheet.texels.data();
    texture.format = 5;
    texture.width = 128, texture.height = 64;
    texture.x = 64, texture.y = 32;
    texture.bank = 1;
    texture.wrap_u = texture.wrap_v = 1;
    for (int level = 0; level <= 4; ++level) {
        const video::TexelRect image = video::mip_image_rect(1, 64, 32, 128, 64, level);
        for (int t = 0; t < image.height; ++t) {
            for (int s = 0; s < image.width; ++s) sheet.put_texel(1, 64, 32, level, s, t, uint16_t(10 * level + 3));
        }
    }
    for (int level = 0; level <= 4; ++level) {
        const video::Rgba got = video::Raster::sample(texture, level, 0.3f, 0.6f);
        EXPECT_EQ(got.r, float(10 * level + 3) / 255.0f) << "level " << level;
        EXPECT_EQ(got.a, 1.0f);
    }
}

// A 32 x 32 texture of grey columns, column k being k x 8 / 255, read on its top row's centre.
struct Columns {
    TextureSheet sheet;
    video::TextureContext texture;

    Columns() {
        texture.texels = sheet.texels.data();
        texture.format = 5;
        texture.width = texture.height = 32;
        texture.x = 256, texture.y = 96;
        for (int t = 0; t < 32; ++t) {
            for (int s = 0; s < 32; ++s) sheet.put_texel(0, 256, 96, 0, s, t, uint16_t(s * 8));
        }
    }
    static float column(int k) { return float(k * 8) / 255.0f; }
};

TEST(Texels, taps_at_the_edges_follow_the_wrap_mode) {
    struct Case {
        int mode;
        float u;
        int first, second;  // the columns mixed
        float fraction;     // of the second
    };
    const Case cases[] = {
        {0, 0.0f, 31, 0, 0.5f},            // filtered across the edge
        {0, 1.0f, 31, 0, 0.5f},            //
        {0, 0.5f / 32, 0, 1, 0.0f},        // a texel's centre
        {0, 3.5f / 32 - 2, 3, 4, 0.0f},    // whole turns away
        {1, 0.0f, 0, 0, 0.0f},             // not filtered across the edge
        {1, 0.99999f, 31, 31, 0.0f},       //
        {1, 1.0f, 0, 0, 0.0f},             // the next turn
        {1, 1.25f, 7, 8, 0.5f},            //
        {2, 1.25f, 23, 24, 0.5f},          // mirrored: 0.75
        {2, -0.25f, 7, 8, 0.5f},           // mirrored: 0.25
        {3, 1.0f, 31, 31, 0.0f},           // the mirror's edge keeps the last column
        {2, 0.0f, 0, 0, 0.0f},             //
        {3, 2.0f + 0.5f / 32, 0, 1, 0.0f}  // two turns on: not mirrored
    };
    Columns columns;
    for (const Case& c : cases) {
        columns.texture.wrap_u = c.mode;
        columns.texture.wrap_v = 1;
        const video::Rgba got = video::Raster::sample(columns.texture, 0, c.u, 0.5f / 32);
        const float a = Columns::column(c.first), b = Columns::column(c.second);
        EXPECT_FLOAT_EQ(got.r, a + (b - a) * c.fraction) << "mode " << c.mode << " u " << c.u;
    }

    // The v axis wraps alike: rows of the same greys.
    TextureSheet rows;
    video::TextureContext texture = columns.texture;
    texture.texels = rows.texels.data();
    for (int t = 0; t < 32; ++t) {
        for (int s = 0; s < 32; ++s) rows.put_texel(0, 256, 96, 0, s, t, uint16_t(t * 8));
    }
    texture.wrap_u = 1;
    texture.wrap_v = 0;
    EXPECT_FLOAT_EQ(video::Raster::sample(texture, 0, 0.5f, 0).r, (Columns::column(31) + Columns::column(0)) / 2);
    texture.wrap_v = 1;
    EXPECT_FLOAT_EQ(video::Raster::sample(texture, 0, 0.5f, 0).r, 0);
}

TEST(Texels, contour_taps_take_colours_from_more_opaque_ones_in_order) {
    // Format 1 taps (grey and alpha in fifteenths), top-left, top-right, bottom-left,
    // bottom-right, sampled with a quarter towards the right and three quarters down.
    struct Case {
        const char* name;
        int alpha[4];
        int grey[4];
        int spread[4];  // the greys after spreading
    };
    const Case cases[] = {
        {"rising alphas", {3, 6, 9, 12}, {1, 2, 3, 4}, {3, 4, 4, 4}},
        {"falling alphas", {12, 9, 6, 3}, {1, 2, 3, 4}, {1, 1, 1, 1}},
        {"only the top right", {0, 15, 0, 0}, {1, 2, 3, 4}, {2, 2, 3, 2}},
        {"only the bottom left", {0, 0, 15, 0}, {1, 2, 3, 4}, {3, 2, 3, 3}},
        {"all alike", {7, 7, 7, 7}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (bool contour : {true, false}) {
        for (const Case& c : cases) {
            TextureSheet sheet;
            for (int k = 0; k < 4; ++k) {
                sheet.put_texel(0, 0, 0, 0, k % 2, k / 2, uint16_t(c.alpha[k] << 4 | c.grey[k]));
            }
            video::TextureContext texture;
            texture.texels = sheet.texels.data();
            texture.format = 1;
            texture.wrap_u = texture.wrap_v = 1;
            texture.contour = contour;
            const video::Rgba got = video::Raster::sample(texture, 0, 0.75f / 32, 1.25f / 32);
            const int* grey = contour ? c.spread : c.grey;
            const auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
            const float top = lerp(q(grey[0]), q(grey[1]), 0.25f), bottom = lerp(q(grey[2]), q(grey[3]), 0.25f);
            const float alpha_top = lerp(q(c.alpha[0]), q(c.alpha[1]), 0.25f);
            const float alpha_bottom = lerp(q(c.alpha[2]), q(c.alpha[3]), 0.25f);
            SCOPED_TRACE(testing::Message() << c.name << (contour ? ", contour" : ", plain"));
            EXPECT_FLOAT_EQ(got.r, lerp(top, bottom, 0.75f));
            EXPECT_FLOAT_EQ(got.a, lerp(alpha_top, alpha_bottom, 0.75f)) << "alphas are never spread";
        }
    }
}

}  // namespace
}  // namespace rastertest
