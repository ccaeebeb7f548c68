// The window's renderer and the 3D's back end, chosen once at start: the GPU's 3D on SDL's "gpu"
// renderer, or the CPU's 3D in a texture of SDL's usual renderer. The choice survives drivers
// that crash the process while the GPU starts (a marker file that outlives such a crash), drivers
// that start but draw nothing or draw wrongly (a probe, a list of failed drivers in the
// settings), software devices slower than the CPU's own 3D, and raises one notice a run for the
// host to show.
//
// Implemented in:
//   renderer_choice.cpp  the start-up ladder, the marker, the notice, the Display rows
//   gpu_probe.cpp        probe: does the GPU renderer really draw on the renderer's device
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/texture_upload.h"
#include "display/display_settings.h"
#include "display/renderer_state.h"
#include "localisation/line.h"
#include "platform/vulkan_devices.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_GPUDevice;

namespace video {
class GpuRaster;
class Raster;
struct Scene;
}  // namespace video

// The environment switches of the choice, read once per process by `from_environment`.
struct RendererSwitches {
    bool has_3d_override = false;  // QZ3_3D
    std::string override_3d;
    bool render_driver = false;  // SDL_RENDER_DRIVER: the user chose SDL's renderer
    bool gpu_driver = false;     // SDL_GPU_DRIVER: the user chose the GPU driver
    bool no_probe = false;       // QZ3_GPU3D_NO_PROBE
    bool probe_any = false;      // QZ3_GPU3D_PROBE_ANY

    static const RendererSwitches& from_environment();
};

// What the choice needs of the host.
struct RendererHost {
    std::string data_folder;
    std::string build_id;                       // this build's 33-byte identity
    std::function<void()> save_settings;        // writes settings.ini at once
    std::function<void(const tr::line&)> fail;  // the start's failure message box
    std::function<void(const std::string&, double)> toast;
    // The board's texture RAM and its upload list, for the probe (before the first frame).
    const std::vector<uint16_t>* texture_ram = nullptr;
    std::vector<tk::TextureUpload>* uploads = nullptr;
};

// The probe's GPU picture: `render` and `read_back` of a GPU renderer (the default), replaced in
// tests by a GPU that draws something else.
using ProbeDraw = std::function<bool(video::GpuRaster& gpu, const video::Scene& scene, const video::Raster& raster,
                                     const std::vector<uint16_t>& texture_ram, std::vector<tk::TextureUpload>& uploads,
                                     std::vector<uint32_t>& picture)>;

// What the choice asks of SDL and the machine, replaceable so that every step of the ladder can
// be walked without a driver that crashes or a second GPU API.
struct RendererCalls {
    std::function<SDL_Renderer*(SDL_Window*, const char*)> create_renderer;  // SDL_CreateRenderer
    std::function<std::string(SDL_GPUDevice*)> driver_name;                  // the device's GPU driver
    std::function<int(SDL_Renderer*)> probe;                                 // RendererChooser::probe
    std::function<std::vector<VulkanDevice>()> devices;                      // vulkan_devices
    std::function<uint64_t()> now_ms;                                        // SDL_GetTicks
    ProbeDraw probe_draw;
};

// Writes this build's id into the GPU start marker and commits it to disk before the renderer
// is made, so that the marker survives a crash inside the driver. A file that cannot be opened
// is not written; false then, or when not every byte reached the disk. The marker is locked
// while it is written; with `held` it stays open and locked there (-1 when it was not written)
// for as long as the start it guards runs, so that another copy can tell it from a marker that
// a crash left: a marker another copy holds is not written.
bool write_gpu_start_marker(const std::string& path, const std::string& build_id, int* held = nullptr);

// Whether a copy that runs holds the marker at `path` (it is locked); false for a marker no copy
// holds and for no marker.
bool gpu_start_marker_held(const std::string& path);

// The answer of the probe from the two pictures of its test scene: 1 the GPU drew it (or the
// CPU's picture is too empty to judge), 0 it did not. Pixels count as drawn when a colour byte
// is not 0.
struct ProbeCounts {
    int64_t cpu = 0, gpu = 0, pixels = 0;
};
int probe_answer(const std::vector<uint32_t>& cpu, const std::vector<uint32_t>& gpu, ProbeCounts* counts = nullptr);

// The 3D renderer's order on its Display row: Auto, CPU, GPU.
int next_renderer_3d(int value, int delta);

class RendererChooser {
public:
    RendererChooser(const DisplaySettings& settings, RendererHost host,
                    const RendererSwitches& switches = RendererSwitches::from_environment());
    RendererChooser(const DisplaySettings& settings, RendererHost host, const RendererSwitches& switches,
                    RendererCalls calls);
    RendererChooser(const RendererChooser&) = delete;
    RendererChooser& operator=(const RendererChooser&) = delete;
    // Lets go of a marker still held without removing it, as a process that dies does.
    ~RendererChooser();

    // The start-up choice: the window's renderer (null after the failure message: the run ends
    // with 1) and `state`; the GPU's 3D is started on `gpu` when it is chosen.
    SDL_Renderer* choose(SDL_Window* window, RendererState& state, video::GpuRaster& gpu);

    // Whether the GPU renderer draws the probe's test scene on the renderer's device: 1 it did,
    // 0 it did not, -1 the probe couldn't tell.
    int probe(SDL_Renderer* renderer);

    // True when `name` is one of the words of `gpu_3d_failed`.
    bool failed_before(const std::string& name) const;
    // Records the run's first notice; nothing once one was recorded or with SDL_RENDER_DRIVER.
    void notice(tr::text why, tr::text todo);
    // The GPU's 3D is given up for the run: `record` also lists the device's driver as failed.
    void gpu_3d_failed(const std::string& reason, bool record);

    // The Display rows "3D renderer" and "Graphics driver".
    void step_renderer_3d(int delta);
    void toggle_graphics_driver();

    // At the start of every main-loop pass: removes the marker once its time has come.
    void tick();
    // Once the first picture has been presented: the GPU started, and the marker goes.
    void first_picture_presented();
    // At the normal quit: removes the marker when it is still kept, and the marker of a crash
    // that made this run give up the GPU, so that the next start tries the GPU again.
    void at_quit();

    // The notice for the host's glue: pending until `notice_shown`.
    bool notice_pending() const { return notice_pending_; }
    const std::string& notice_text() const { return notice_text_; }
    // The notice as shown: with its cut sentence when the picture was also cut to 1x.
    tr::line notice_line() const;
    void notice_shown() { notice_pending_ = false; }
    void set_notice_cut() { notice_cut_ = true; }
    bool notice_cut() const { return notice_cut_; }
    const tr::line& why() const { return why_; }
    const tr::line& todo() const { return todo_; }

    bool crashed() const { return crashed_; }
    bool retry() const { return retry_; }
    const std::string& marker_path() const { return marker_path_; }
    // The 3D renderer in force after QZ3_3D: 0 CPU, 1 GPU, 2 Auto.
    int renderer_3d() const { return renderer_3d_; }

private:
    void list_failed(const std::string& driver);
    void row_changed();
    void remove_marker();
    SDL_Renderer* start_gpu_renderer(SDL_Window* window, const std::vector<std::string>& names);
    void start_3d(SDL_Renderer* renderer, RendererState& state, video::GpuRaster& gpu);

    DisplaySettings settings_;
    RendererHost host_;
    RendererSwitches switches_;
    RendererCalls calls_;

    SDL_Renderer* renderer_ = nullptr;
    RendererState* state_ = nullptr;
    int renderer_3d_ = 0;

    std::string notice_text_;
    tr::line why_, todo_;
    bool notice_pending_ = false;
    bool notice_cut_ = false;
    bool crashed_ = false;
    bool retry_ = false;
    std::string marker_path_;  // the marker this run holds, kept until removed
    int marker_fd_ = -1;       // its open, locked file
    uint64_t marker_removal_ms_ = 0;
};
