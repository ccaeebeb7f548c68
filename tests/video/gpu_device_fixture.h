// The GPU device of SDL's "gpu" 2D renderer on a hidden window, made once per process with
// SDL's GPU debugging on (the Vulkan validation layer where it is installed), and every log
// line SDL writes about the GPU kept, so that a test can fail on any of them.
//
// Also the comparison of a GPU picture with the CPU rasteriser's, pixel by pixel.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "video/gpu_raster.h"
#include "video/raster.h"
#include "video/scene.h"

namespace gputest {

struct GpuDevice {
    SDL_GPUDevice* device = nullptr;  // null when none could be made
    std::string why;                  // why not

    // The GPU's log lines since the last call, emptied.
    std::vector<std::string> take_messages();
};

// The process's device, made on the first call: with SDL's GPU debugging when `debugging` (the
// tests), without it for measuring.
GpuDevice& gpu_device(bool debugging = true);

// Two pictures of the same size compared as the GPU check compares them: pixels of 3D (the
// CPU's alpha not 0), those drawn on one only, those differing by more than 8 in some byte.
struct PictureDifference {
    int64_t pixels_3d = 0;
    int64_t differ = 0;
    int64_t one_only = 0;
    int64_t beyond_8 = 0;
    int largest = 0;
    int64_t one_only_limit = 0;
    int64_t beyond_8_limit = 0;

    bool within() const { return one_only <= one_only_limit && beyond_8 <= beyond_8_limit; }
};
// With the limits of the renderer setting Auto: max(64, 5 %) and max(64, 1 %) of the pixels.
PictureDifference compare_pictures(const std::vector<uint32_t>& cpu, const std::vector<uint32_t>& gpu);

// Both pictures side by side, the CPU's on the left, as one PNG.
bool write_side_by_side(const std::string& path, const std::vector<uint32_t>& cpu, const std::vector<uint32_t>& gpu,
                        int width, int height);

// The CPU rasteriser's picture of a scene at an output size and a supersampling factor.
std::vector<uint32_t> cpu_picture(const video::Scene& scene, const uint16_t* texture_ram, int width, int height,
                                  int factor);

}  // namespace gputest
