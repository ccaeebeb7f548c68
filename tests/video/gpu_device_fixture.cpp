#include "tests/video/gpu_device_fixture.h"

#include <SDL3/SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/png_writer.h"

namespace gputest {

namespace {

std::mutex log_mutex;
std::vector<std::string> log_lines;

// The validation layer writes its messages itself, not through SDL: into a file of this
// process, named in a settings file that the layer reads when the instance is made.
std::string validation_log;
long validation_read = 0;

void route_validation_messages() {
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("qz3_gpu_validation_" + std::to_string(getpid()))).string();
    validation_log = stem + ".log";
    const std::string settings = stem + ".txt";
    std::FILE* f = std::fopen(settings.c_str(), "w");
    if (f == nullptr) return;
    std::fprintf(f, "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n");
    std::fprintf(f, "khronos_validation.report_flags = error,warn,perf\n");
    std::fprintf(f, "khronos_validation.log_filename = %s\n", validation_log.c_str());
    std::fclose(f);
    std::remove(validation_log.c_str());
    setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
    static const std::string kept_settings = settings;
    std::atexit([] {
        std::remove(kept_settings.c_str());
        std::remove(validation_log.c_str());
    });
}

// What the layer wrote since the last call, a message a line.
void read_validation_messages(std::vector<std::string>& out) {
    std::FILE* f = std::fopen(validation_log.c_str(), "r");
    if (f == nullptr) return;
    std::fseek(f, validation_read, SEEK_SET);
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty()) out.push_back("validation: " + text);
    }
    validation_read = std::ftell(f);
    std::fclose(f);
}

void keep_log_line(void*, int category, SDL_LogPriority priority, const char* message) {
    // Every GPU line, and any line from the validation layer whatever category SDL gave it.
    const std::string text = message != nullptr ? message : "";
    const bool validation = text.find("alidation") != std::string::npos || text.find("VUID") != std::string::npos;
    if (category == SDL_LOG_CATEGORY_GPU || validation || priority >= SDL_LOG_PRIORITY_ERROR) {
        std::lock_guard<std::mutex> lock(log_mutex);
        log_lines.push_back(text);
    }
}

}  // namespace

std::vector<std::string> GpuDevice::take_messages() {
    std::lock_guard<std::mutex> lock(log_mutex);
    std::vector<std::string> out;
    out.swap(log_lines);
    read_validation_messages(out);
    return out;
}

GpuDevice& gpu_device(bool debugging) {
    static GpuDevice shared = [debugging] {
        GpuDevice d;
        SDL_SetLogOutputFunction(keep_log_line, nullptr);
        if (debugging) route_validation_messages();
        SDL_SetHint(SDL_HINT_RENDER_GPU_DEBUG, debugging ? "1" : "0");
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            d.why = std::string("SDL_Init: ") + SDL_GetError();
            return d;
        }
        SDL_Window* window = SDL_CreateWindow("gpu tests", 64, 64, SDL_WINDOW_HIDDEN);
        SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, "gpu") : nullptr;
        if (renderer == nullptr) {
            d.why = std::string("the gpu renderer: ") + SDL_GetError();
            return d;
        }
        d.device = static_cast<SDL_GPUDevice*>(
            SDL_GetPointerProperty(SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr));
        if (d.device == nullptr) d.why = "the gpu renderer has no device";
        // The window and renderer live as long as the process: the device is theirs.
        return d;
    }();
    return shared;
}

PictureDifference compare_pictures(const std::vector<uint32_t>& cpu, const std::vector<uint32_t>& gpu) {
    PictureDifference d;
    const size_t n = std::min(cpu.size(), gpu.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = cpu[i], g = gpu[i];
        d.pixels_3d += (c >> 24) != 0;
        if (c == g) continue;
        ++d.differ;
        if (((c >> 24) == 0) != ((g >> 24) == 0)) {
            ++d.one_only;
            continue;
        }
        int worst = 0;
        for (int k = 0; k < 4; ++k)
            worst = std::max(worst, std::abs(int((c >> (8 * k)) & 0xFF) - int((g >> (8 * k)) & 0xFF)));
        d.beyond_8 += worst > 8;
        d.largest = std::max(d.largest, worst);
    }
    d.one_only += int64_t(std::max(cpu.size(), gpu.size()) - n);
    const int64_t pixels = int64_t(cpu.size());
    d.one_only_limit = std::max<int64_t>(64, int64_t(double(pixels) * 0.05));
    d.beyond_8_limit = std::max<int64_t>(64, int64_t(double(pixels) * 0.01));
    return d;
}

bool write_side_by_side(const std::string& path, const std::vector<uint32_t>& cpu, const std::vector<uint32_t>& gpu,
                        int width, int height) {
    // A column of grey between the two.
    const int gap = 4, total = width * 2 + gap;
    std::vector<uint32_t> both(size_t(total) * size_t(height), 0xFF808080u);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (at < cpu.size()) both[size_t(y) * size_t(total) + size_t(x)] = cpu[at];
            if (at < gpu.size()) both[size_t(y) * size_t(total) + size_t(width + gap + x)] = gpu[at];
        }
    }
    return write_png(path, both.data(), total, height);
}

std::vector<uint32_t> cpu_picture(const video::Scene& scene, const uint16_t* texture_ram, int width, int height,
                                  int factor) {
    video::Raster raster;
    raster.set_size(width * factor, height * factor, 0);
    raster.render(scene, texture_ram);
    std::vector<uint32_t> picture(size_t(width) * size_t(height));
    raster.to_premultiplied(picture.data(), size_t(width) * 4, factor);
    return picture;
}

}  // namespace gputest
