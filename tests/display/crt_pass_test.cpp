// The CRT colour pass: the presets, the parameters the settings give, the tables against the
// double-precision function, and the pass over composed windows on each renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "display/crt_pass.h"
#include "tests/display/compose_canvas.h"
#include "video/row_pool.h"

using namespace composetest;

namespace {

TEST(CrtPresets, white_points_of_the_rows) {
    struct Case {
        int preset;
        double sums[3];
    };
    for (const Case& k :
         {Case{0, {1, 1, 1}}, Case{1, {0.846641, 1.011002, 1.342724}}, Case{2, {0.846641, 1.011002, 1.342724}},
          Case{3, {0.846641, 1.011002, 1.342724}}, Case{4, {1, 1, 1}}, Case{5, {1, 1, 1}}}) {
        for (int row = 0; row < 3; ++row) {
            const double* m = crt_presets[k.preset].matrix[row];
            EXPECT_NEAR(m[0] + m[1] + m[2], k.sums[row], 6e-7) << crt_presets[k.preset].label << " row " << row;
        }
    }
    EXPECT_STREQ(crt_presets[1].label, "Orvex arcade (ARI, 9300 K)");
    EXPECT_STREQ(crt_presets[5].label, "BT.601 PAL (6500 K, Europe, Australia)");
}

TEST(CrtPresets, parameters_from_the_settings) {
    struct Case {
        int crt, brightness, gamma;
        bool wanted;
        double exponent, scale;  // the curve and the factor on the preset's matrix
    };
    for (const Case& k : {Case{0, 100, 100, false, 0, 1}, Case{0, 101, 100, true, 0, std::pow(1.01, 2.2)},
                          Case{0, 100, 99, true, 2.2 / 0.99, 1}, Case{1, 100, 100, true, 2.5, 1},
                          Case{2, 100, 100, true, 2.25, 1}, Case{3, 100, 200, true, 1.1, 1},
                          Case{1, 100, 200, true, 1.25, 1}, Case{5, 150, 50, true, 4.4, std::pow(1.5, 2.2)}}) {
        SCOPED_TRACE(testing::Message() << k.crt << " " << k.brightness << " " << k.gamma);
        EXPECT_EQ(crt_pass_wanted(k.crt, k.brightness, k.gamma), k.wanted);
        const CrtUniforms u = crt_uniforms(k.crt, k.brightness, k.gamma);
        EXPECT_NEAR(u.m[0][3], k.exponent, 1e-5);
        EXPECT_EQ(u.m[1][3], 0);
        EXPECT_EQ(u.m[2][3], 0);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(u.m[row][col], k.scale * crt_presets[k.crt].matrix[row][col], 1e-6);
    }
}

// Every preset, brightness and gamma step of the settings' ends, over every grey and a spread
// of colours.
TEST(CrtTables, within_one_of_the_double_precision_function) {
    std::vector<uint32_t> colours;
    for (uint32_t v = 0; v < 256; ++v) colours.push_back(0xFF000000u | v * 0x010101u);
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        colours.push_back((seed >> 8) | 0x80000000u);
    }
    for (int crt = 0; crt < crt_preset_count; ++crt) {
        for (int brightness : {50, 100, 101, 150}) {
            for (int gamma : {50, 100, 150, 200}) {
                if (!crt_pass_wanted(crt, brightness, gamma)) continue;
                CrtTables tables;
                tables.build(crt_uniforms(crt, brightness, gamma));
                int worst = 0;
                for (uint32_t c : colours) {
                    const uint32_t got = tables.apply(c), want = crt_pixel_exact(crt, brightness, gamma, c);
                    EXPECT_EQ(got >> 24, c >> 24) << "alpha passes through";
                    for (int ch = 0; ch < 3; ++ch)
                        worst =
                            std::max(worst, std::abs(int((got >> (8 * ch)) & 0xFF) - int((want >> (8 * ch)) & 0xFF)));
                }
                EXPECT_LE(worst, 1) << crt << " " << brightness << " " << gamma;
            }
        }
    }
    // The identity: the sRGB curve there and back gives each byte back.
    CrtTables identity;
    identity.build(crt_uniforms(0, 100, 100));
    for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(identity.apply(0xFF000000u | v), 0xFF000000u | v);
}

TEST(CrtPass, a_failed_pass_stays_failed_for_its_renderer_only) {
    CrtPass pass;
    auto* a = reinterpret_cast<SDL_Renderer*>(0x1000);
    auto* b = reinterpret_cast<SDL_Renderer*>(0x2000);
    EXPECT_TRUE(pass.ensure(a));
    pass.failed = true;
    EXPECT_FALSE(pass.ensure(a));
    EXPECT_TRUE(pass.ensure(b)) << "another renderer starts afresh";
    EXPECT_EQ(pass.uploaded_crt_colours, -1);
    setenv("QZ3_TEST_CRT_FAILED", "1", 1);
    EXPECT_FALSE(pass.ensure(a));
    unsetenv("QZ3_TEST_CRT_FAILED");
    EXPECT_FALSE(pass.ensure(a));
}

// A window of every colour pair in steps, composed plain and then with the pass.
class CrtWindowTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        canvas = std::make_unique<Canvas>(GetParam(), 640, 480);
        ASSERT_EQ(canvas->error, "");
        // One texel to a window pixel, so that no renderer's sampling rule moves a colour.
        std::vector<uint32_t> picture(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                picture[size_t(y) * 640 + size_t(x)] = 0xFF000000u | uint32_t(x & 0xFF) | uint32_t(y * 255 / 479) << 8 |
                                                       uint32_t((x * 3 + y * 5) & 0xFF) << 16;
        canvas->set_picture(picture, 640, 480);
        canvas->window_state.shape = 1;  // 4:3: the picture fills the window
        ASSERT_TRUE(canvas->compose()) << canvas->error;
        plain = canvas->pixels;
    }

    std::unique_ptr<Canvas> canvas;
    std::vector<uint32_t> plain;
};

TEST_P(CrtWindowTest, each_preset_brightness_and_gamma_within_one) {
    Canvas& c = *canvas;
    EXPECT_EQ(c.composer->crt_target, nullptr) << "neutral settings make no target";
    c.save(std::string("crt-off-") + GetParam());
    struct Case {
        int crt, brightness, gamma;
    };
    for (const Case& k : {Case{1, 100, 100}, Case{2, 100, 100}, Case{3, 100, 100}, Case{4, 100, 100}, Case{5, 100, 100},
                          Case{0, 101, 100}, Case{0, 50, 100}, Case{0, 150, 100}, Case{0, 100, 50}, Case{0, 100, 200},
                          Case{3, 100, 200}, Case{1, 130, 80}}) {
        SCOPED_TRACE(testing::Message() << k.crt << " " << k.brightness << " " << k.gamma);
        c.values.crt_colours = k.crt;
        c.values.brightness = k.brightness;
        c.values.gamma = k.gamma;
        ASSERT_TRUE(c.compose()) << c.error;
        ASSERT_NE(c.composer->crt_target, nullptr);
        EXPECT_FALSE(c.composer->crt.failed);
        c.save("crt-" + std::to_string(k.crt) + "-" + std::to_string(k.brightness) + "-" + std::to_string(k.gamma) +
               "-" + GetParam());
        int wrong = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            const uint32_t want = crt_pixel_exact(k.crt, k.brightness, k.gamma, plain[i]);
            if (!near(c.pixels[i], want, 1) && ++wrong < 4)
                ADD_FAILURE() << "pixel " << i << ": " << hex(c.pixels[i]) << " for " << hex(want) << " from "
                              << hex(plain[i]);
        }
        EXPECT_EQ(wrong, 0);
    }
    c.values.crt_colours = 0;
    c.values.brightness = 100;
    c.values.gamma = 100;
    ASSERT_TRUE(c.compose()) << c.error;
    EXPECT_EQ(c.pixels, plain) << "back to neutral: straight into the window";
}

TEST_P(CrtWindowTest, forced_failure_draws_without_the_pass_and_makes_no_target) {
    Canvas c(GetParam(), 640, 480);
    ASSERT_EQ(c.error, "");
    c.set_picture(canvas->pixels, 640, 480);
    c.window_state.shape = 1;
    c.values.crt_colours = 2;
    testing::internal::CaptureStderr();
    setenv("QZ3_TEST_CRT_FAILED", "1", 1);
    ASSERT_TRUE(c.compose()) << c.error;
    ASSERT_TRUE(c.compose()) << c.error;
    unsetenv("QZ3_TEST_CRT_FAILED");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "CRT colours, brightness and gamma: not on this renderer (QZ3_TEST_CRT_FAILED)\n") << "written once";
    EXPECT_TRUE(c.composer->crt.failed);
    EXPECT_EQ(c.composer->crt_target, nullptr);
    EXPECT_EQ(c.pixels, plain);
}

TEST_P(CrtWindowTest, a_device_reset_forgets_the_pass_and_its_target) {
    Canvas& c = *canvas;
    c.values.brightness = 120;
    ASSERT_TRUE(c.compose()) << c.error;
    const std::vector<uint32_t> before = c.pixels;
    c.composer->on_render_reset(true);
    EXPECT_EQ(c.composer->crt_target, nullptr);
    EXPECT_EQ(c.composer->crt.uploaded_crt_colours, -1);
    ASSERT_TRUE(c.compose()) << c.error;
    EXPECT_EQ(c.pixels, before) << "made again on the next composition";
}

INSTANTIATE_TEST_SUITE_P(Renderers, CrtWindowTest, ::testing::ValuesIn(renderer_names),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
