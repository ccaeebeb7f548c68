// The base of the GPU tests: a renderer initialised on the shared device, and a check after each
// test that SDL and the validation layer said nothing about the GPU.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/video/gpu_device_fixture.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

namespace gputest {

class GpuTest : public testing::Test {
protected:
    void SetUp() override {
        GpuDevice& d = gpu_device();
        ASSERT_NE(d.device, nullptr) << d.why;
        d.take_messages();
        device = d.device;
        ASSERT_TRUE(gpu.init(device)) << gpu.error;
    }
    void TearDown() override {
        gpu.release();
        for (const std::string& m : gpu_device().take_messages()) ADD_FAILURE() << "the GPU said: " << m;
    }

    // `prepare` at width x height samples, the targets for `factor`, then `render`.
    bool draw(const video::Scene& scene, const std::vector<uint16_t>& texture_ram, int width, int height, int factor,
              std::vector<tk::TextureUpload>& uploads) {
        raster.set_size(width, height, 0);
        raster.prepare(scene);
        if (gpu.target(width, height, factor) == nullptr) return false;
        return gpu.render(scene, raster, texture_ram, uploads);
    }
    bool draw(const video::Scene& scene, const std::vector<uint16_t>& texture_ram, int width, int height, int factor) {
        std::vector<tk::TextureUpload> none;
        return draw(scene, texture_ram, width, height, factor, none);
    }

    SDL_GPUDevice* device = nullptr;
    video::GpuRaster gpu;
    video::Raster raster;
};

}  // namespace gputest
