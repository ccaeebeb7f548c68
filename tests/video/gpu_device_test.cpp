// What the GPU renderer makes on the device: the format choice, the pipelines, the targets for a
// size and factor, and releasing them.
#include "tests/video/gpu_test_base.h"
#include "tests/video/raster_fixture.h"

namespace gputest {
namespace {

// Without the base's init: these tests make their own renderers.
class GpuDeviceObjects : public testing::Test {
protected:
    void SetUp() override {
        GpuDevice& d = gpu_device();
        ASSERT_NE(d.device, nullptr) << d.why;
        d.take_messages();
        device = d.device;
    }
    void TearDown() override {
        for (const std::string& m : gpu_device().take_messages()) ADD_FAILURE() << "the GPU said: " << m;
    }
    SDL_GPUDevice* device = nullptr;
};

TEST_F(GpuDeviceObjects, a_new_renderer_has_nothing_and_asks_for_a_whole_upload) {
    const video::GpuRaster gpu;
    EXPECT_EQ(gpu.device, nullptr);
    EXPECT_EQ(gpu.width, 0);
    EXPECT_EQ(gpu.height, 0);
    EXPECT_EQ(gpu.factor, 1);
    EXPECT_TRUE(gpu.error.empty());
    EXPECT_TRUE(gpu.full_upload);
    for (SDL_GPUGraphicsPipeline* p : gpu.pipelines) EXPECT_EQ(p, nullptr);
}

TEST_F(GpuDeviceObjects, the_depth_format_is_d32_then_d24_and_neither_fails) {
    struct Case {
        const char* what;
        int mask;
        bool made;
        SDL_GPUTextureFormat format;
    };
    const Case cases[] = {
        {"both", 3, true, SDL_GPU_TEXTUREFORMAT_D32_FLOAT_S8_UINT},
        {"D32 only", 1, true, SDL_GPU_TEXTUREFORMAT_D32_FLOAT_S8_UINT},
        {"D24 only", 2, true, SDL_GPU_TEXTUREFORMAT_D24_UNORM_S8_UINT},
        {"neither", 0, false, SDL_GPU_TEXTUREFORMAT_INVALID},
        {"what this device has", -1, true, SDL_GPU_TEXTUREFORMAT_D32_FLOAT_S8_UINT},
    };
    const rastertest::SceneWithTextures golden = rastertest::golden_scene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video::GpuRaster gpu;
        gpu.depth_format_mask = c.mask;
        ASSERT_EQ(gpu.init(device), c.made) << gpu.error;
        EXPECT_EQ(gpu.depth_format, c.format);
        if (!c.made) {
            EXPECT_EQ(gpu.error, "no depth and stencil format");
            for (SDL_GPUGraphicsPipeline* p : gpu.pipelines) EXPECT_EQ(p, nullptr);
            continue;
        }
        for (SDL_GPUGraphicsPipeline* p : gpu.pipelines) EXPECT_NE(p, nullptr);
        EXPECT_NE(gpu.sampler, nullptr);
        EXPECT_NE(gpu.buffers[video::GpuRaster::buffer_texram], nullptr);
        // Either format draws the golden scene as the CPU does.
        video::Raster raster;
        raster.set_size(248, 192, 0);
        raster.prepare(golden.scene);
        ASSERT_NE(gpu.target(248, 192, 1), nullptr) << gpu.error;
        std::vector<tk::TextureUpload> none;
        ASSERT_TRUE(gpu.render(golden.scene, raster, golden.textures->texels, none)) << gpu.error;
        std::vector<uint32_t> picture;
        ASSERT_TRUE(gpu.read_back(picture));
        const PictureDifference d =
            compare_pictures(cpu_picture(golden.scene, golden.texture_ram(), 248, 192, 1), picture);
        EXPECT_TRUE(d.within()) << d.one_only << " on one only, " << d.beyond_8 << " by more than 8";
    }
}

TEST_F(GpuDeviceObjects, init_without_a_device_has_no_shader_format) {
    video::GpuRaster gpu;
    EXPECT_FALSE(gpu.init(nullptr));
    EXPECT_EQ(gpu.error, "no shader format this build has");
    gpu.release();
}

TEST_F(GpuDeviceObjects, targets_follow_the_size_and_factor) {
    video::GpuRaster gpu;
    ASSERT_TRUE(gpu.init(device)) << gpu.error;
    // The pixels an empty scene's picture reads back: the output's size.
    const auto output_pixels = [&] {
        std::vector<uint32_t> pixels;
        video::Raster raster;
        raster.set_size(gpu.width, gpu.height, 0);
        const video::Scene scene;
        raster.prepare(scene);
        std::vector<tk::TextureUpload> none;
        if (!gpu.render(scene, raster, std::vector<uint16_t>(size_t(2048) * 2048), none) || !gpu.read_back(pixels))
            return size_t(0);
        return pixels.size();
    };

    // Factors below 1 count as 1.
    for (int factor : {0, -3}) {
        SCOPED_TRACE(factor);
        SDL_GPUTexture* out = gpu.target(120, 90, factor);
        ASSERT_NE(out, nullptr) << gpu.error;
        EXPECT_EQ(gpu.factor, 1);
        EXPECT_EQ(output_pixels(), size_t(120 * 90));
    }

    // The same size and factor again changes nothing.
    ASSERT_TRUE(gpu.make_targets(240, 180, 2));
    SDL_GPUTexture* kept[video::GpuRaster::target_count];
    std::copy(std::begin(gpu.targets), std::end(gpu.targets), kept);
    ASSERT_TRUE(gpu.make_targets(240, 180, 2));
    for (int i = 0; i < video::GpuRaster::target_count; ++i) EXPECT_EQ(gpu.targets[i], kept[i]) << "target " << i;
    EXPECT_EQ(output_pixels(), size_t(120 * 90));

    // Only the factor changes: all six are made again, the output for the new factor.
    ASSERT_TRUE(gpu.make_targets(240, 180, 3));
    EXPECT_EQ(gpu.factor, 3);
    for (SDL_GPUTexture* t : gpu.targets) EXPECT_NE(t, nullptr);
    EXPECT_EQ(output_pixels(), size_t(80 * 60));

    // A size that cannot be made fails with the targets' text and leaves none.
    EXPECT_EQ(gpu.target(0, 90, 1), nullptr);
    EXPECT_EQ(gpu.error.rfind("its targets: ", 0), 0u) << gpu.error;
    EXPECT_EQ(gpu.width, 0);
    for (SDL_GPUTexture* t : gpu.targets) EXPECT_EQ(t, nullptr);
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(gpu.read_back(pixels)) << "no output texture";
}

TEST_F(GpuDeviceObjects, release_twice_or_before_init_does_nothing_and_init_works_again) {
    video::GpuRaster gpu;
    gpu.release();
    ASSERT_TRUE(gpu.init(device)) << gpu.error;
    ASSERT_NE(gpu.target(64, 64, 1), nullptr);
    gpu.release();
    EXPECT_EQ(gpu.device, nullptr);
    EXPECT_EQ(gpu.width, 0);
    for (SDL_GPUTexture* t : gpu.targets) EXPECT_EQ(t, nullptr);
    for (SDL_GPUBuffer* b : gpu.buffers) EXPECT_EQ(b, nullptr);
    EXPECT_EQ(gpu.transfer, nullptr);
    gpu.release();
    ASSERT_TRUE(gpu.init(device)) << gpu.error;
    EXPECT_NE(gpu.target(64, 64, 1), nullptr);
}

}  // namespace
}  // namespace gputest
