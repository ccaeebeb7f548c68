// The picture drawer's 3D on the GPU: the GPU renderer draws the chosen scene into its target,
// an SDL texture over that target shows it, and the GPU's pictures are checked against the
// CPU's before they are trusted. Every failure hands the picture back to the CPU, for the rest
// of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/texture_upload.h"
#include "display/display_settings.h"
#include "display/picture_targets.h"
#include "display/renderer_state.h"

struct SDL_Renderer;
class RendererChooser;

namespace video {
class GpuRaster;
class Raster;
struct Scene;
}  // namespace video

// One picture's inputs and the timings the path adds to (milliseconds).
struct GpuPathFrame {
    SDL_Renderer* renderer = nullptr;
    const video::Scene* scene = nullptr;
    video::Raster* cpu = nullptr;  // the CPU rasteriser, already sized for the picture
    float aspect = 4.0f / 3.0f;
    const std::vector<uint8_t>* texture_copy = nullptr;  // the board's texture RAM as shown
    std::vector<tk::TextureUpload>* uploads = nullptr;   // its changes since the last drawing
    uint64_t frame = 0;
    double prepare_ms = 0;
    double gpu_draw_ms = 0;
    double gpu_record_ms = 0;
    double interp_prepare_ms = 0;  // in: the interpolation's time; out: with the prepare added
};

// The check's switches, read once per process: the forced-miss count (QZ3_GPU_CHECK_MISS) and
// the folder the check writes its two pictures to (QZ3_GPU_CHECK_DIR; empty: none written).
struct GpuCheckSwitches {
    int forced_misses = 0;
    std::string picture_folder;

    static const GpuCheckSwitches& from_environment();
};

class GpuPath {
public:
    GpuPath(RendererState& state, RendererChooser& chooser, video::GpuRaster& gpu, RenderScale& scale,
            const DisplaySettings& settings, const GpuCheckSwitches& switches = GpuCheckSwitches::from_environment());
    ~GpuPath();
    GpuPath(const GpuPath&) = delete;
    GpuPath& operator=(const GpuPath&) = delete;

    // True when the GPU's picture stands for this pass; false: draw it on the CPU. The picture
    // may still be on its way back from the GPU: `finish` brings it to the window's texture.
    bool draw(GpuPathFrame& frame);
    // The picture that `draw` left on its way reaches the GPU picture texture; false when it
    // could not be read back (the 3D then goes to the CPU for the run and this pass's picture
    // is to be drawn there). True when nothing was on its way.
    bool finish();
    // The front layer covers the screen and no 3D is drawn: the next drawing uploads texture
    // RAM whole.
    void skip(std::vector<tk::TextureUpload>& uploads);
    // The picture of this pass went to the CPU while the 3D is still on the GPU.
    void drawn_on_cpu();

private:
    RendererState& state;
    RendererChooser& chooser;
    video::GpuRaster& gpu;
    RenderScale& scale;
    DisplaySettings settings;
    int forced_misses;
    std::string picture_folder;
    bool cut_note = false;  // a fall-back cut the render scale or the antialiasing

    // The texture RAM as the GPU renderer takes it, kept in step with the shown copy through the
    // upload list (whole when the renderer uploads whole).
    std::vector<uint16_t> texels;
    std::vector<uint32_t> gpu_pixels;  // the GPU's picture, read back for the window
    std::vector<uint32_t> cpu_pixels;  // the CPU's picture of a check
    bool on_its_way = false;           // `draw` sent the picture's download; `finish` takes it

    bool make_texture(SDL_Renderer* renderer, int width, int height, int factor);
    void follow_texture_copy(const std::vector<uint8_t>& copy, const std::vector<tk::TextureUpload>& uploads);
    // The check; true when the GPU's picture stands, false: this picture goes to the CPU.
    bool check(GpuPathFrame& frame, int factor);
    void fall_back(const std::string& reason, bool record);
    void drop_texture();
    // The read-back picture into the GPU picture texture: the part where it or the last shows.
    void show(const std::vector<uint32_t>& pixels);
};
