// The golden scene (textured, lit, fogged, both translucent layers, a contour sprite, a
// texture-alpha window, a twisted quad, a spotlight and an inset of priority 1) resolved at
// factors 1 and 2 and compared with the pictures kept beside this test. A picture that differs
// is written beside the test's working folder as <name>.actual.png, to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tests/video/raster_scenes.h"
#include "ui/png_decoder.h"

namespace rastertest {
namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RasterGolden, the_golden_scene_matches_its_pictures) {
    struct Case {
        const char* name;
        int factor;
    };
    const Case cases[] = {{"raster_golden_factor1", 1}, {"raster_golden_factor2", 2}};
    const SceneWithTextures golden = golden_scene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int width = 256, height = 192;
        video::Raster raster;
        raster.set_size(width * c.factor, height * c.factor, 0);
        raster.render(golden.scene, golden.texture_ram());
        std::vector<uint32_t> picture(size_t(width) * height);
        raster.to_premultiplied(picture.data(), width * 4, c.factor);

        std::vector<uint8_t> expected;
        int expected_w = 0, expected_h = 0;
        std::string error;
        const std::string path = std::string(QZ3_RASTER_GOLDEN_DIR) + "/" + c.name + ".png";
        const bool decoded = ui::decode_png(read_file(path), expected, expected_w, expected_h, error);
        // Channels may move by a little between compilers; a pixel that moves more is a fault,
        // save a few at edges that a rounding can put on either side.
        int far_off = 0, worst = 0;
        if (decoded && expected_w == width && expected_h == height) {
            for (size_t i = 0; i < picture.size(); ++i) {
                int pixel_worst = 0;
                for (int k = 0; k < 3; ++k) {
                    const int got = int((picture[i] >> (8 * k)) & 0xFF), want = expected[i * 4 + size_t(k)];
                    pixel_worst = std::max(pixel_worst, std::abs(got - want));
                }
                worst = std::max(worst, pixel_worst);
                far_off += pixel_worst > 3;
            }
        }
        const bool same = decoded && expected_w == width && expected_h == height && far_off <= 16;
        if (!same) write_png(std::string(c.name) + ".actual.png", picture.data(), width, height);
        EXPECT_TRUE(decoded) << path << ": " << error;
        EXPECT_EQ(expected_w, width);
        EXPECT_EQ(expected_h, height);
        EXPECT_LE(far_off, 16) << "pixels more than 3 off (the worst by " << worst << ")";
    }
}

}  // namespace
}  // namespace rastertest
