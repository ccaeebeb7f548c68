// Drawing a frame on the GPU: the background, the passes begun, the texture rows uploaded, the
// batches, and the read-back's size.
#include "tests/video/gpu_test_base.h"
#include "tests/video/raster_fixture.h"

namespace gputest {
namespace {

using rastertest::rect_shape;
using rastertest::scene_of;

std::vector<uint16_t> blank_sheet() { return std::vector<uint16_t>(size_t(2048) * 2048, 0); }

using GpuFrame = GpuTest;

TEST_F(GpuFrame, a_blank_scene_is_one_white_picture_without_polygon_passes) {
    video::Scene scene;
    scene.blank = true;
    ASSERT_TRUE(draw(scene, blank_sheet(), 64, 48, 1)) << gpu.error;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(gpu.read_back(pixels));
    ASSERT_EQ(pixels.size(), size_t(64 * 48));
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFFFFFFFFu);
    EXPECT_EQ(gpu.last_frame.polygon_passes, 0);
    EXPECT_EQ(gpu.last_frame.background_quads, 1);
}

}  // namespace
}  // namespace gputest
