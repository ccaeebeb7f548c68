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

class GpuPath {
public:
    GpuPath(RendererState& state, RendererChooser& chooser, video::GpuRaster& gpu, RenderScale& scale,
            const DisplaySettings& settings);

    // True when the GPU's picture stands for this pass; false: draw it on the CPU.
    bool draw(GpuPathFrame& frame);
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
};
