// The golden scenes drawn by the GPU renderer and by the CPU rasteriser at factors 1, 2 and 3,
// compared as the program's own check compares them at its Auto limits. A failing case writes
// both pictures side by side as <name>.gpu_vs_cpu.png in the test's working folder.
#include <cstdio>

#include "tests/video/gpu_test_base.h"
#include "tests/video/raster_scenes.h"

namespace gputest {
namespace {

using GpuGolden = GpuTest;

TEST_F(GpuGolden, every_golden_scene_matches_the_cpu_picture_at_factors_1_2_and_3) {
    struct Scene {
        const char* name;
        rastertest::SceneWithTextures (*make)();
    };
    const Scene scenes[] = {
        {"golden", rastertest::golden_scene},
        {"field", [] { return rastertest::triangle_field(3000); }},
    };
    constexpr int width = 256, height = 192;
    for (const Scene& s : scenes) {
        const rastertest::SceneWithTextures scene = s.make();
        gpu.full_upload = true;  // another texture sheet
        for (int factor = 1; factor <= 3; ++factor) {
            const std::string name = std::string(s.name) + "_factor" + std::to_string(factor);
            SCOPED_TRACE(name);
            ASSERT_TRUE(draw(scene.scene, scene.textures->texels, width * factor, height * factor, factor))
                << gpu.error;
            std::vector<uint32_t> from_gpu;
            ASSERT_TRUE(gpu.read_back(from_gpu));
            const std::vector<uint32_t> from_cpu = cpu_picture(scene.scene, scene.texture_ram(), width, height, factor);
            ASSERT_EQ(from_gpu.size(), from_cpu.size());
            const PictureDifference d = compare_pictures(from_cpu, from_gpu);
            std::printf("%s: %lld pixels of 3D, %lld differ, %lld drawn on one only, %lld by more than 8, largest %d\n",
                        name.c_str(), (long long)d.pixels_3d, (long long)d.differ, (long long)d.one_only,
                        (long long)d.beyond_8, d.largest);
            EXPECT_GT(d.pixels_3d, int64_t(width) * height / 2);
            EXPECT_LE(d.one_only, d.one_only_limit);
            EXPECT_LE(d.beyond_8, d.beyond_8_limit) << "largest difference " << d.largest;
            if (!d.within()) write_side_by_side(name + ".gpu_vs_cpu.png", from_cpu, from_gpu, width, height);
        }
    }
}

}  // namespace
}  // namespace gputest
