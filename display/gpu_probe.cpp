// The probe: one white square that covers the whole picture, drawn by a temporary GPU renderer
// on the window renderer's device and by the CPU rasteriser. A driver that starts but draws
// nothing shows up as a GPU picture without drawn pixels.
#include <SDL3/SDL.h>

#include <bit>
#include <cstdio>
#include <memory>

#include "display/renderer_choice.h"
#include "video/gpu_raster.h"
#include "video/mat4.h"
#include "video/raster.h"
#include "video/scene.h"

namespace {

constexpr int probe_width = 496, probe_height = 384;

video::Scene probe_scene() {
    video::Mesh mesh;
    const float corners[6][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, -20}, {20, 20}, {-20, 20}};
    for (const auto& c : corners) {
        video::Vertex v;
        v.x = c[0];
        v.y = c[1];
        v.z = -10;
        v.nz = 1;
        v.pnz = 1;
        v.colour = std::bit_cast<float>(0xFFFFFFFFu);
        mesh.vertices.push_back(v);
    }
    video::Instance instance;
    instance.meshes = std::make_shared<const video::MeshList>(video::MeshList{mesh});
    video::Mat4::identity(instance.matrix);

    video::Viewport viewport;
    viewport.width = probe_width;
    viewport.height = probe_height;
    viewport.left = -1;
    viewport.right = 1;
    viewport.bottom = -0.75f;
    viewport.top = 0.75f;
    viewport.mip_scale = 1.0f;
    viewport.full_screen = true;
    video::Mat4::identity(viewport.camera);
    viewport.instances.push_back(std::move(instance));

    video::Scene scene;
    scene.viewports.push_back(std::move(viewport));
    scene.serial = 1;
    return scene;
}

int64_t drawn_pixels(const std::vector<uint32_t>& picture) {
    int64_t n = 0;
    for (uint32_t p : picture) n += (p & 0x00FFFFFFu) != 0;
    return n;
}

}  // namespace

int probe_answer(const std::vector<uint32_t>& cpu, const std::vector<uint32_t>& gpu, ProbeCounts* counts) {
    ProbeCounts c;
    c.pixels = int64_t(cpu.size());
    c.cpu = drawn_pixels(cpu);
    c.gpu = drawn_pixels(gpu);
    if (counts != nullptr) *counts = c;
    return c.cpu <= c.pixels / 2 || c.gpu >= (c.pixels / 4) / 25 ? 1 : 0;
}

int RendererChooser::probe(SDL_Renderer* renderer) {
    if (renderer == nullptr) return -1;
    auto* device = static_cast<SDL_GPUDevice*>(
        SDL_GetPointerProperty(SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr));
    if (device == nullptr) return -1;

    // The test scene is one opaque, untextured mesh: of the pipelines only the plain opaque one
    // and the resolve are made, which spares a driver that compiles on the CPU most of its start.
    video::GpuRaster gpu;
    constexpr uint32_t drawn_with = 1u << video::GpuRaster::pipeline_opaque | 1u << video::GpuRaster::pipeline_output;
    if (!gpu.init(device, drawn_with)) {
        std::fprintf(stderr, "SDL's gpu renderer: the probe: %s\n", gpu.error.c_str());
        gpu.release();
        return -1;
    }
    const video::Scene scene = probe_scene();
    video::Raster cpu;
    cpu.set_size(probe_width, probe_height, 0);
    cpu.prepare(scene);

    static const std::vector<uint16_t> no_texture_ram;
    std::vector<tk::TextureUpload> no_uploads;
    const std::vector<uint16_t>& texture_ram = host_.texture_ram != nullptr ? *host_.texture_ram : no_texture_ram;
    std::vector<tk::TextureUpload>& uploads = host_.uploads != nullptr ? *host_.uploads : no_uploads;

    int answer = -1;
    std::vector<uint32_t> from_gpu;
    bool drawn = false;
    if (calls_.probe_draw) {
        drawn = calls_.probe_draw(gpu, scene, cpu, texture_ram, uploads, from_gpu);
    } else if (gpu.target(probe_width, probe_height, 1) == nullptr) {
        std::fprintf(stderr, "SDL's gpu renderer: the probe: %s\n", gpu.error.c_str());
        gpu.release();
        return -1;  // no picture to draw into: nothing learned about the driver
    } else {
        drawn = gpu.render(scene, cpu, texture_ram, uploads);
        if (drawn && !gpu.read_back(from_gpu)) from_gpu.clear();
    }
    if (!drawn) {
        std::fprintf(stderr, "SDL's gpu renderer: the probe: %s\n", gpu.error.c_str());
        answer = 0;
    } else if (!from_gpu.empty()) {
        std::vector<uint32_t> from_cpu(size_t(probe_width) * probe_height, 0);
        cpu.render(scene, texture_ram.size() * 2 >= video::GpuRaster::texram_bytes ? texture_ram.data() : nullptr,
                   {from_cpu.data(), size_t(probe_width) * 4, 1});
        if (from_cpu.size() == from_gpu.size()) {
            ProbeCounts counts;
            answer = probe_answer(from_cpu, from_gpu, &counts);
            if (switches_.probe_any)
                std::fprintf(stderr,
                             "SDL's gpu renderer: the probe: %lld of %lld pixels drawn on the CPU, %lld on the GPU\n",
                             (long long)counts.cpu, (long long)counts.pixels, (long long)counts.gpu);
        }
    }
    gpu.release();
    return answer;
}
