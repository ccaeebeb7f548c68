// gpu-check: draws the rasterisers' golden scenes with the GPU renderer and with the CPU
// rasteriser at factors 1, 2 and 3, writes each pair side by side (the CPU's picture on the
// left) as a PNG, and prints how far they differ, by the limits of the program's own check with
// the renderer setting Auto. Runs on the GPU device of SDL's "gpu" 2D renderer, with SDL's GPU
// debugging (and so the Vulkan validation layer where installed) on.
//
//   gpu-check --out FOLDER [--width N] [--height N]
//
// Exit status: 0 when every pair is within the limits and the GPU said nothing, 1 when not,
// 2 for a bad command line or no GPU.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/video/gpu_device_fixture.h"
#include "tests/video/raster_scenes.h"
#include "tools/command_line.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

namespace {

constexpr const char* usage_text = "usage: gpu-check --out FOLDER [--width N] [--height N]\n";

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("gpu-check", usage_text, argc, argv);
    std::string out;
    int width = 496, height = 384;
    while (line.next()) {
        if (line.help()) {
            line.print_usage();
            return 0;
        }
        const std::string_view option = line.option();
        if (option != "--out" && option != "--width" && option != "--height") return line.unknown_option();
        if (!line.values(1)) return line.error("option " + std::string(option) + " needs a value");
        if (option == "--out") {
            out = line.value(0);
        } else if (!tooloptions::read_int(line.value(0), 16, 2048, option == "--width" ? width : height)) {
            return line.error("bad " + std::string(option.substr(2)));
        }
    }
    if (out.empty()) return line.error("no --out folder");
    std::error_code made;
    std::filesystem::create_directories(out, made);

    gputest::GpuDevice& device = gputest::gpu_device();
    if (device.device == nullptr) {
        std::fprintf(stderr, "gpu-check: no GPU: %s\n", device.why.c_str());
        return 2;
    }
    video::GpuRaster gpu;
    if (!gpu.init(device.device)) {
        std::fprintf(stderr, "gpu-check: the renderer: %s\n", gpu.error.c_str());
        return 2;
    }

    struct Scene {
        const char* name;
        rastertest::SceneWithTextures scene;
    };
    const Scene scenes[] = {{"golden", rastertest::golden_scene()}, {"field", rastertest::triangle_field(20000)}};
    bool all_within = true;
    video::Raster raster;
    for (const Scene& s : scenes) {
        gpu.full_upload = true;  // each scene has its own texture sheet
        for (int factor = 1; factor <= 3; ++factor) {
            const std::string name = std::string(s.name) + "_factor" + std::to_string(factor);
            raster.set_size(width * factor, height * factor, 0);
            raster.prepare(s.scene.scene);
            std::vector<tk::TextureUpload> none;
            std::vector<uint32_t> from_gpu;
            if (gpu.target(width * factor, height * factor, factor) == nullptr ||
                !gpu.render(s.scene.scene, raster, s.scene.textures->texels, none) || !gpu.read_back(from_gpu)) {
                std::printf("%s: the GPU failed: %s\n", name.c_str(), gpu.error.c_str());
                all_within = false;
                continue;
            }
            const std::vector<uint32_t> from_cpu =
                gputest::cpu_picture(s.scene.scene, s.scene.texture_ram(), width, height, factor);
            const gputest::PictureDifference d = gputest::compare_pictures(from_cpu, from_gpu);
            const std::string path = out + "/" + name + ".png";
            const bool written = gputest::write_side_by_side(path, from_cpu, from_gpu, width, height);
            std::printf(
                "%s (%d x %d, %zu draw polygons): %lld pixels of 3D, %lld differ (%lld drawn on one only, %lld by "
                "more than 8, colours by %d at most; up to %lld and %lld kept): %s%s\n",
                name.c_str(), width, height, raster.polys.size(), (long long)d.pixels_3d, (long long)d.differ,
                (long long)d.one_only, (long long)d.beyond_8, d.largest, (long long)d.one_only_limit,
                (long long)d.beyond_8_limit, d.within() ? "within" : "OUTSIDE",
                written ? "" : " (the picture could not be written)");
            all_within = all_within && d.within() && written;
        }
    }
    gpu.release();
    for (const std::string& m : device.take_messages()) {
        std::printf("the GPU said: %s\n", m.c_str());
        all_within = false;
    }
    std::printf("gpu-check: %s\n", all_within ? "every picture within the limits" : "some pictures differ");
    return all_within ? 0 : 1;
}
