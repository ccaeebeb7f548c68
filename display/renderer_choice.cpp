#include "display/renderer_choice.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/file_read.h"
#include "video/gpu_raster.h"

namespace {

constexpr const char* marker_name = "/gpu-start.crashed";
constexpr uint64_t marker_keep_ms = 15000;

bool contains(const std::vector<std::string>& names, const char* part) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return name.find(part) != std::string::npos; });
}

constexpr uint64_t marker_read_limit = 4096;  // far more than a build id

// The marker's text; empty when it cannot be read, or is not a plain file or too long to be a
// build id.
std::string read_marker(const std::string& path) {
    std::string text, error;
    read_whole_file(path, text, error, marker_read_limit);
    return text;
}

bool file_exists(const std::string& path) {
    struct stat about {};
    return ::lstat(path.c_str(), &about) == 0;
}

SDL_GPUDevice* gpu_device_of(SDL_Renderer* renderer) {
    if (renderer == nullptr) return nullptr;
    return static_cast<SDL_GPUDevice*>(
        SDL_GetPointerProperty(SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr));
}

bool is_gpu_renderer(SDL_Renderer* renderer) {
    const char* name = renderer != nullptr ? SDL_GetRendererName(renderer) : nullptr;
    return name != nullptr && std::string(name) == "gpu";
}

// SDL's Vulkan back end takes a hardware device before a software one; the name of the device it
// will have taken, or "?" when the machine lists none.
std::string device_name(const std::vector<VulkanDevice>& devices) {
    for (const VulkanDevice& d : devices)
        if (!d.cpu) return d.name;
    return devices.empty() ? "?" : devices.front().name;
}

bool software_device(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"llvmpipe", "lavapipe", "softpipe", "swiftshader", "software"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

const char* other_driver(const std::string& driver) { return driver == "vulkan" ? "direct3d12" : "vulkan"; }

}  // namespace

const RendererSwitches& RendererSwitches::from_environment() {
    static const RendererSwitches switches = [] {
        RendererSwitches s;
        if (const char* v = std::getenv("QZ3_3D")) {
            s.has_3d_override = true;
            s.override_3d = v;
        }
        s.render_driver = std::getenv("SDL_RENDER_DRIVER") != nullptr;
        s.gpu_driver = std::getenv("SDL_GPU_DRIVER") != nullptr;
        s.no_probe = std::getenv("QZ3_GPU3D_NO_PROBE") != nullptr;
        s.probe_any = std::getenv("QZ3_GPU3D_PROBE_ANY") != nullptr;
        return s;
    }();
    return switches;
}

bool write_gpu_start_marker(const std::string& path, const std::string& build_id, int* held) {
    if (held) *held = -1;
    // Not truncated before the lock is had: a marker another copy holds keeps its text.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    struct stat about {};
    if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    size_t written = 0;
    while (written < build_id.size()) {
        const ssize_t n = ::write(fd, build_id.data() + written, build_id.size() - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    const bool whole = written == build_id.size() && ::fsync(fd) == 0;
    if (whole && held)
        *held = fd;
    else
        ::close(fd);
    return whole;
}

bool gpu_start_marker_held(const std::string& path) {
    struct stat about {};
    if (::lstat(path.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

int next_renderer_3d(int value, int delta) {
    static constexpr int order[3] = {2, 0, 1};  // Auto, CPU, GPU
    int at = 0;
    for (int i = 0; i < 3; ++i)
        if (order[i] == value) at = i;
    at = ((at + delta) % 3 + 3) % 3;
    return order[at];
}

RendererChooser::RendererChooser(const DisplaySettings& settings, RendererHost host, const RendererSwitches& switches)
    : RendererChooser(settings, std::move(host), switches, RendererCalls{}) {}

RendererChooser::RendererChooser(const DisplaySettings& settings, RendererHost host, const RendererSwitches& switches,
                                 RendererCalls calls)
    : settings_(settings), host_(std::move(host)), switches_(switches), calls_(std::move(calls)) {
    if (!calls_.create_renderer)
        calls_.create_renderer = [](SDL_Window* window, const char* name) { return SDL_CreateRenderer(window, name); };
    if (!calls_.driver_name)
        calls_.driver_name = [](SDL_GPUDevice* device) {
            const char* name = device != nullptr ? SDL_GetGPUDeviceDriver(device) : nullptr;
            return std::string(name != nullptr ? name : "");
        };
    if (!calls_.probe) calls_.probe = [this](SDL_Renderer* renderer) { return probe(renderer); };
    if (!calls_.devices) calls_.devices = vulkan_devices;
    if (!calls_.now_ms) calls_.now_ms = [] { return uint64_t(SDL_GetTicks()); };
}

bool RendererChooser::failed_before(const std::string& name) const {
    const std::string list = " " + *settings_.gpu_3d_failed + " ";
    return list.find(" " + name + " ") != std::string::npos;
}

void RendererChooser::list_failed(const std::string& driver) {
    if (failed_before(driver)) return;
    std::string& list = *settings_.gpu_3d_failed;
    if (!list.empty()) list += ' ';
    list += driver;
    *settings_.changed = 1;
}

void RendererChooser::notice(tr::text why, tr::text todo) {
    if (!notice_text_.empty() || switches_.render_driver) return;
    why_ = tr::line(why);
    todo_ = tr::line(todo);
    notice_text_ = why_.english();
    notice_pending_ = true;
}

tr::line RendererChooser::notice_line() const {
    return tr::line(notice_cut_ ? tr::CPU_NOTICE_CUT : tr::CPU_NOTICE, {{"why", why_}, {"todo", todo_}});
}

RendererChooser::~RendererChooser() {
    if (marker_fd_ >= 0) ::close(marker_fd_);
}

SDL_Renderer* RendererChooser::start_gpu_renderer(SDL_Window* window, const std::vector<std::string>& names) {
    if (!write_gpu_start_marker(marker_path_, host_.build_id, &marker_fd_)) marker_path_.clear();

    const bool vulkan_wanted = !names.empty() && !contains(names, "Microsoft Basic Render") &&
                               *settings_.graphics == 0 && !failed_before("vulkan") && !switches_.gpu_driver;
    const bool vulkan_forced =
        (vulkan_wanted || failed_before("direct3d12")) && !failed_before("vulkan") && !switches_.gpu_driver;
    if (vulkan_forced) {
        std::fprintf(stderr, "SDL's gpu renderer: Vulkan (%s)\n",
                     failed_before("direct3d12") ? "the 3D failed on Direct3D 12 here before" : "Windows, first");
        SDL_SetHint(SDL_HINT_GPU_DRIVER, "vulkan");
    }
    SDL_Renderer* renderer = calls_.create_renderer(window, "gpu");
    if (renderer == nullptr && vulkan_forced) {
        std::fprintf(stderr, "SDL's gpu renderer: Vulkan won't start (%s): Direct3D 12\n", SDL_GetError());
        list_failed("vulkan");
        SDL_ResetHint(SDL_HINT_GPU_DRIVER);
        renderer = calls_.create_renderer(window, "gpu");
    }

    if (renderer != nullptr && !switches_.gpu_driver && !switches_.no_probe &&
        !(failed_before("vulkan") && failed_before("direct3d12"))) {
        const std::string driver = calls_.driver_name(gpu_device_of(renderer));
        if (driver == "vulkan" && vulkan_wanted && !failed_before("direct3d12")) {
            if (calls_.probe(renderer) == 0) {
                std::fprintf(stderr, "SDL's gpu renderer: Vulkan draws no 3D here: Direct3D 12 instead\n");
                list_failed("vulkan");
                SDL_DestroyRenderer(renderer);
                SDL_ResetHint(SDL_HINT_GPU_DRIVER);
                renderer = calls_.create_renderer(window, "gpu");
            }
        } else if (driver == "direct3d12" || switches_.probe_any) {
            if (calls_.probe(renderer) == 0 && driver == "direct3d12") {
                std::fprintf(stderr, "SDL's gpu renderer: Direct3D 12 draws no 3D here: Vulkan instead\n");
                list_failed("direct3d12");
                SDL_DestroyRenderer(renderer);
                SDL_SetHint(SDL_HINT_GPU_DRIVER, "vulkan");
                renderer = calls_.create_renderer(window, "gpu");
                if (renderer != nullptr && calls_.probe(renderer) != 0) {
                    std::fprintf(stderr, "SDL's gpu renderer: Vulkan draws the 3D here\n");
                } else {
                    std::fprintf(stderr, "SDL's gpu renderer: Vulkan %s: Direct3D 12, the 3D on the CPU\n",
                                 renderer != nullptr ? "draws no 3D either" : "won't start");
                    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
                    list_failed("vulkan");
                    SDL_ResetHint(SDL_HINT_GPU_DRIVER);
                    renderer = calls_.create_renderer(window, "gpu");
                }
            }
        }
    }

    marker_removal_ms_ = calls_.now_ms() + marker_keep_ms;
    if (renderer == nullptr) {
        std::fprintf(stderr, "SDL's gpu renderer: %s (SDL's usual renderer, the CPU's 3D)\n", SDL_GetError());
        notice(tr::CPU_WHY_RENDERER, tr::CPU_TODO_UPDATE);
    }
    return renderer;
}

void RendererChooser::start_3d(SDL_Renderer* renderer, RendererState& state, video::GpuRaster& gpu) {
    SDL_GPUDevice* device = gpu_device_of(renderer);
    if (!is_gpu_renderer(renderer) || device == nullptr) {
        state.cpu_for_run = true;
        std::fprintf(stderr, "the 3D on the GPU: no GPU renderer here (the CPU's 3D)\n");
        notice(tr::CPU_WHY_NO_RENDERER, tr::CPU_TODO_UPDATE);
        return;
    }
    const std::string driver = calls_.driver_name(device);
    if (failed_before(driver))
        std::fprintf(stderr, "the 3D on the GPU: failed on %s here before: checked again\n", driver.c_str());
    const std::string name = device_name(calls_.devices());
    std::fprintf(stderr, "SDL_GPU: %s, %s\n", driver.c_str(), name.c_str());
    if (software_device(name) && renderer_3d_ == 2) {
        std::fprintf(stderr, "the 3D on the GPU: %s draws on the CPU, so Auto uses the CPU's 3D (faster here)\n",
                     name.c_str());
        notice(tr::CPU_WHY_NO_DRIVER, tr::CPU_TODO_INSTALL);
        return;
    }
    const uint64_t start = SDL_GetTicksNS();
    if (gpu.init(device)) {
        state.gpu_3d = true;
        std::fprintf(stderr,
                     "the 3D on the GPU: started in %.0f ms (checked against the CPU's picture before it's trusted)\n",
                     double(SDL_GetTicksNS() - start) / 1e6);
    } else {
        state.cpu_for_run = true;
        std::fprintf(stderr, "the 3D on the GPU: %s (the CPU's 3D)\n", gpu.error.c_str());
        notice(tr::CPU_WHY_3D_START, tr::CPU_TODO_UPDATE);
    }
}

SDL_Renderer* RendererChooser::choose(SDL_Window* window, RendererState& state, video::GpuRaster& gpu) {
    state_ = &state;
    renderer_3d_ = *settings_.renderer_3d;
    if (switches_.has_3d_override)
        renderer_3d_ = switches_.override_3d == "gpu" ? 1 : switches_.override_3d == "auto" ? 2 : 0;

    SDL_Renderer* renderer = nullptr;
    if (renderer_3d_ == 0 || switches_.render_driver) {
        renderer = calls_.create_renderer(window, nullptr);
    } else {
        const std::string path = host_.data_folder + marker_name;
        std::vector<std::string> names;
        for (const VulkanDevice& d : calls_.devices())
            if (!d.name.empty()) names.push_back(d.name);
        bool try_gpu = true;
        const bool held_elsewhere = !contains(names, "CRT Emudriver") && gpu_start_marker_held(path);
        if (contains(names, "CRT Emudriver")) {
            std::fprintf(stderr,
                         "SDL's gpu renderer: not tried with CRT Emudriver (its start crashes there): SDL's "
                         "usual renderer, the CPU's 3D\n");
            notice(tr::CPU_WHY_EMUDRIVER, tr::CPU_TODO_CHOOSE_CPU);
            try_gpu = false;
        } else if (held_elsewhere) {
            // Another copy is starting the GPU now: its marker is no sign of a crash, and stays
            // its own. This start goes unguarded.
            std::fprintf(stderr, "SDL's gpu renderer: another copy of the game is starting it (%s left alone)\n",
                         path.c_str());
        } else if (file_exists(path)) {
            const std::string text = read_marker(path);
            if (text == host_.build_id) {
                const bool vulkan_first =
                    failed_before("direct3d12") ||
                    (!names.empty() && !contains(names, "Microsoft Basic Render") && *settings_.graphics == 0);
                const std::string crashed = vulkan_first && !failed_before("vulkan") ? "vulkan" : "direct3d12";
                const std::string other = other_driver(crashed);
                if (switches_.gpu_driver || failed_before(other)) {
                    std::fprintf(stderr,
                                 "SDL's gpu renderer: the last start closed while starting it (%s): SDL's usual "
                                 "renderer, the CPU's 3D (a new build tries it again)\n",
                                 path.c_str());
                    notice(tr::CPU_WHY_CLOSED, tr::CPU_TODO_RETRY);
                    crashed_ = true;
                    try_gpu = false;
                } else {
                    std::fprintf(stderr,
                                 "SDL's gpu renderer: the last start closed while starting it on %s: %s this start\n",
                                 crashed.c_str(), other.c_str());
                    list_failed(crashed);
                    if (host_.save_settings) host_.save_settings();
                }
            } else {
                std::fprintf(stderr, "SDL's gpu renderer: %s closed while starting it: this build tries it again\n",
                             text.empty() ? "an older build" : text.c_str());
            }
        }
        if (try_gpu) {
            marker_path_ = held_elsewhere ? "" : path;
            renderer = start_gpu_renderer(window, names);
        }
    }

    if (renderer == nullptr) {
        renderer = calls_.create_renderer(window, nullptr);
        if (renderer == nullptr) {
            if (host_.fail) host_.fail(tr::line(tr::FAIL_GRAPHICS, {{"why", tr::line::from_text(SDL_GetError())}}));
            return nullptr;
        }
    }
    renderer_ = renderer;

    const bool vsync = *settings_.vsync != 0;
    if (!SDL_SetRenderVSync(renderer, vsync ? 1 : 0))
        std::fprintf(stderr, "vsync %s: not taken (%s)\n", vsync ? "on" : "off", SDL_GetError());
    const char* name = SDL_GetRendererName(renderer);
    std::fprintf(stderr, "renderer: %s\n", name != nullptr ? name : "?");

    if (renderer_3d_ == 1 || renderer_3d_ == 2) start_3d(renderer, state, gpu);
    std::fprintf(stderr, "the 3D: %s%s\n",
                 renderer_3d_ == 1   ? "GPU"
                 : renderer_3d_ == 2 ? "Auto"
                                     : "CPU",
                 switches_.has_3d_override ? " (QZ3_3D)" : "");
    return renderer;
}

void RendererChooser::gpu_3d_failed(const std::string& reason, bool record) {
    std::fprintf(stderr, "the 3D on the GPU: %s: on the CPU from now on%s\n", reason.c_str(),
                 record ? "" : " (this run)");
    if (state_ != nullptr) {
        state_->gpu_3d = false;
        state_->cpu_for_run = true;
    }
    if (!record) {
        notice(tr::CPU_WHY_STOPPED, tr::CPU_TODO_NEXT_START);
        return;
    }
    tr::text todo = tr::CPU_TODO_UPDATE;
    SDL_GPUDevice* device = is_gpu_renderer(renderer_) ? gpu_device_of(renderer_) : nullptr;
    if (device != nullptr) {
        const std::string driver = calls_.driver_name(device);
        if (!driver.empty()) {
            list_failed(driver);
            if (driver == "direct3d12" && !failed_before("vulkan"))
                std::fprintf(stderr, "the 3D on the GPU: the next start tries Vulkan\n");
            if (!failed_before(other_driver(driver)) && !switches_.gpu_driver) todo = tr::CPU_TODO_OTHER_DRIVER;
        }
    }
    const bool wrong = reason.find("aren't the CPU's") != std::string::npos;
    notice(wrong ? tr::CPU_WHY_WRONG : tr::CPU_WHY_FAILED, todo);
}

void RendererChooser::row_changed() {
    *settings_.changed = 1;
    retry_ = retry_ || crashed_;
    crashed_ = false;
    settings_.gpu_3d_failed->clear();
    if (marker_fd_ >= 0) ::close(marker_fd_);
    marker_fd_ = -1;
    const std::string marker = host_.data_folder + marker_name;
    if (!gpu_start_marker_held(marker)) ::unlink(marker.c_str());
    marker_path_.clear();
    if (host_.toast) host_.toast("", 4);
    if (host_.save_settings) host_.save_settings();
}

void RendererChooser::step_renderer_3d(int delta) {
    if (!crashed_) *settings_.renderer_3d = next_renderer_3d(*settings_.renderer_3d, delta);
    row_changed();
}

void RendererChooser::toggle_graphics_driver() {
    *settings_.graphics = *settings_.graphics == 0 ? 1 : 0;
    row_changed();
}

void RendererChooser::remove_marker() {
    if (marker_path_.empty()) return;
    // Removed while it is still locked, so that no other copy finds it unheld in between.
    ::unlink(marker_path_.c_str());
    if (marker_fd_ >= 0) ::close(marker_fd_);
    marker_fd_ = -1;
    marker_path_.clear();
}

void RendererChooser::tick() {
    if (marker_path_.empty() || calls_.now_ms() < marker_removal_ms_) return;
    remove_marker();
}

void RendererChooser::first_picture_presented() { remove_marker(); }

void RendererChooser::at_quit() {
    remove_marker();
    // The GPU was given up for a crash that this run, ended in order, did not repeat: the next
    // start tries it again, guarded by a marker of its own.
    if (crashed_) {
        const std::string path = host_.data_folder + marker_name;
        if (!gpu_start_marker_held(path) && ::unlink(path.c_str()) == 0)
            std::fprintf(stderr, "SDL's gpu renderer: the run after its crash ended well: the next start tries it\n");
    }
}
