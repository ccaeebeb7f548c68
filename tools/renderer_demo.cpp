// renderer-demo: opens a window, chooses its renderer and the 3D's back end as the start-up does
// (with the process's QZ3_3D, SDL_RENDER_DRIVER, SDL_GPU_DRIVER, QZ3_GPU3D_*, QZ3_GPU_CHECK_*
// switches, the GPU start marker kept in the output folder), then draws a few synthetic scenes
// through the GPU path when the 3D is on the GPU and on the CPU otherwise (or when the path hands
// a picture back), and writes what the window shows of each as a PNG.
//
//   renderer-demo --out FOLDER [--scale N] [--frames N]
//
// Prints one line per scene: which back end drew its last picture. Exit status: 0 when every
// scene was drawn and written, 1 when not, 2 for a bad command line or no window.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display_settings.h"
#include "display/gpu_path.h"
#include "display/picture_targets.h"
#include "display/renderer_choice.h"
#include "display/renderer_state.h"
#include "net/build_identity.h"
#include "platform/png_writer.h"
#include "tests/video/raster_scenes.h"
#include "tools/command_line.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

namespace {

constexpr const char* usage_text = "usage: renderer-demo --out FOLDER [--scale N] [--frames N]\n";

struct DemoScene {
    const char* name;
    rastertest::SceneWithTextures scene;
};

// What the window shows in its top-left width x height pixels, as ABGR8888 rows.
bool read_window(SDL_Renderer* renderer, int width, int height, std::vector<uint32_t>& pixels) {
    const SDL_Rect area{0, 0, width, height};
    SDL_Surface* read = SDL_RenderReadPixels(renderer, &area);
    if (read == nullptr) return false;
    SDL_Surface* abgr = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(read);
    if (abgr == nullptr) return false;
    pixels.clear();
    for (int y = 0; y < abgr->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(abgr->pixels) + y * abgr->pitch);
        pixels.insert(pixels.end(), row, row + abgr->w);
    }
    SDL_DestroySurface(abgr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("renderer-demo", usage_text, argc, argv);
    std::string out;
    int scale_setting = 1, frames = 3;
    while (line.next()) {
        if (line.help()) {
            line.print_usage();
            return 0;
        }
        const std::string_view option = line.option();
        if (option != "--out" && option != "--scale" && option != "--frames") return line.unknown_option();
        if (!line.values(1)) return line.error("option " + std::string(option) + " needs a value");
        if (option == "--out") {
            out = line.value(0);
        } else if (option == "--scale" ? !tooloptions::read_int(line.value(0), 1, 4, scale_setting)
                                       : !tooloptions::read_int(line.value(0), 1, 1000, frames)) {
            return line.error("bad " + std::string(option.substr(2)));
        }
    }
    if (out.empty()) return line.error("no --out folder");
    std::error_code made;
    std::filesystem::create_directories(out, made);

    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "renderer-demo: no video: %s\n", SDL_GetError());
        return 2;
    }
    const int width = 512 * scale_setting, height = 384 * scale_setting;  // the 4:3 picture
    SDL_Window* window = SDL_CreateWindow("renderer-demo", width, height, 0);
    if (window == nullptr) {
        std::fprintf(stderr, "renderer-demo: no window: %s\n", SDL_GetError());
        return 2;
    }

    DemoScene scenes[] = {{"field", rastertest::triangle_field(3000)}, {"golden", rastertest::golden_scene()}};

    DisplaySettingValues values;
    values.scale = scale_setting;
    const DisplaySettings settings = values.view();
    RendererHost host;
    host.data_folder = out;
    host.build_id = update_check::build_identity();
    host.fail = [](const tr::line& why) { std::fprintf(stderr, "renderer-demo: %s\n", why.english().c_str()); };
    host.texture_ram = &scenes[0].scene.textures->texels;  // the board's texture RAM before the first frame
    RendererChooser chooser(settings, host);
    RendererState state;
    video::GpuRaster gpu;
    SDL_Renderer* renderer = chooser.choose(window, state, gpu);
    if (renderer == nullptr) return 2;

    RenderScale scale;
    scale.automatic = scale.in_force = scale_setting;
    video::Raster cpu;
    PictureTextures textures;
    std::vector<uint32_t> cpu_pixels, shown;
    uint64_t frame = 0;
    int status = 0;
    {
        GpuPath path(state, chooser, gpu, scale, settings);  // gone before the renderer is
        for (DemoScene& s : scenes) {
            std::vector<uint8_t> copy(s.scene.textures->texels.size() * 2);
            std::memcpy(copy.data(), s.scene.textures->texels.data(), copy.size());
            std::vector<tk::TextureUpload> uploads = {{0, 0, 2048, 2048}};
            gpu.full_upload = true;
            bool on_gpu = false;
            size_t polygons = 0;
            for (int i = 0; i < frames; ++i) {
                ++frame;
                chooser.tick();
                const float aspect = 4.0f / 3.0f;
                if (!make_picture_targets(renderer, textures, scale, settings, aspect, cpu)) {
                    std::fprintf(stderr, "renderer-demo: no picture texture: %s\n", SDL_GetError());
                    return 1;
                }
                on_gpu = false;
                if (state.gpu_3d) {
                    GpuPathFrame f;
                    f.renderer = renderer;
                    f.scene = &s.scene.scene;
                    f.cpu = &cpu;
                    f.aspect = aspect;
                    f.texture_copy = &copy;
                    f.uploads = &uploads;
                    f.frame = frame;
                    on_gpu = path.draw(f) && path.finish();
                    polygons = cpu.polys.size();
                }
                if (!on_gpu) {
                    uploads.clear();
                    cpu.render(s.scene.scene, s.scene.texture_ram());
                    polygons = cpu.polys.size();
                    const int f = effective_antialiasing(settings, scale, aspect);
                    cpu_pixels.assign(size_t(cpu.width / f) * size_t(cpu.height / f), 0);
                    cpu.to_premultiplied(cpu_pixels.data(), size_t(cpu.width / f) * 4, f);
                    upload_picture(textures.picture, cpu_pixels.data(), cpu.width / f, cpu.height / f);
                }
                SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                SDL_RenderClear(renderer);
                const SDL_FRect rect{0, 0, float(width), float(height)};
                SDL_RenderTexture(renderer, on_gpu ? state.gpu_texture : textures.picture, nullptr, &rect);
                if (i + 1 == frames && !read_window(renderer, width, height, shown)) {
                    std::fprintf(stderr, "renderer-demo: the window couldn't be read: %s\n", SDL_GetError());
                    status = 1;
                }
                SDL_RenderPresent(renderer);
            }
            const std::string png = out + "/" + s.name + ".png";
            if (shown.size() != size_t(width) * size_t(height) || !write_png(png, shown.data(), width, height)) {
                std::fprintf(stderr, "renderer-demo: %s not written\n", png.c_str());
                status = 1;
                continue;
            }
            std::printf("renderer-demo: %s (%zu draw polygons): the %s's picture, %s\n", s.name, polygons,
                        on_gpu ? "GPU" : "CPU", png.c_str());
        }
    }
    chooser.at_quit();
    gpu.release();
    if (textures.picture != nullptr) SDL_DestroyTexture(textures.picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
