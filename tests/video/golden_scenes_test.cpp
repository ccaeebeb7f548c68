// Five small scenes drawn through the scan-line renderer and the layer pictures, pixel for pixel
// against their golden PNGs: the back layer picture on the left, the front one on the right,
// transparent pixels grey. With QZ3_UPDATE_GOLDEN set the goldens are written anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/png_writer.h"
#include "tests/video/tile_scenes.h"
#include "ui/png_decoder.h"
#include "video/layer_pictures.h"
#include "video/tile_gen.h"

namespace {

constexpr int width = 2 * 496, height = 384;
constexpr uint32_t grey = 0xFF404040;

std::vector<uint32_t> scene_picture(const std::string& name) {
    auto board = tiletest::make_tile_board();
    EXPECT_TRUE(tiletest::build_scene(*board, name));
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    video::LayerPictures pictures;
    gen.copy_layers(pictures.back, pictures.front);
    std::vector<uint32_t> out(size_t(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < 496; ++c) {
            uint32_t b = pictures.back[size_t(r) * 496 + size_t(c)], f = pictures.front[size_t(r) * 496 + size_t(c)];
            out[size_t(r) * width + size_t(c)] = b >> 24 ? b : grey;
            out[size_t(r) * width + 496 + size_t(c)] = f >> 24 ? f : grey;
        }
    return out;
}

class GoldenScene : public testing::TestWithParam<std::string> {};

TEST_P(GoldenScene, matches_its_png) {
    const std::string name = GetParam();
    const std::vector<uint32_t> picture = scene_picture(name);
    const std::string golden = std::string(QZ3_VIDEO_TEST_DIR) + "/golden/" + name + ".png";
    std::filesystem::create_directories(QZ3_VIDEO_OUT_DIR);
    ASSERT_TRUE(write_png(std::string(QZ3_VIDEO_OUT_DIR) + "/scene_" + name + ".png", picture.data(), width, height));
    if (std::getenv("QZ3_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(write_png(golden, picture.data(), width, height));
    }

    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(ui::decode_png(file, rgba, w, h, error)) << error;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    int differing = 0, first = -1;
    for (size_t i = 0; i < picture.size(); ++i) {
        const uint32_t p = picture[i];
        const uint8_t* g = rgba.data() + 4 * i;
        if (g[0] != (p & 0xFF) || g[1] != ((p >> 8) & 0xFF) || g[2] != ((p >> 16) & 0xFF)) {
            if (first < 0) first = int(i);
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "first at x " << first % width << ", y " << first / width;
}

INSTANTIATE_TEST_SUITE_P(scenes, GoldenScene, testing::ValuesIn(tiletest::scene_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
