// Until the GPU path is built the picture stays on the CPU.
#include "display/gpu_path.h"

GpuPath::GpuPath(RendererState& state, RendererChooser& chooser, video::GpuRaster& gpu, RenderScale& scale,
                 const DisplaySettings& settings)
    : state(state), chooser(chooser), gpu(gpu), scale(scale), settings(settings) {}

bool GpuPath::draw(GpuPathFrame&) { return false; }

void GpuPath::skip(std::vector<tk::TextureUpload>&) {}

void GpuPath::drawn_on_cpu() {}
