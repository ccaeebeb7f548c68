// The GPU renderer: draws the draw lists that Raster::prepare made for a scene through the SDL
// GPU API, into supersampled floating-point targets that it resolves into one RGBA8 output
// texture, the same picture as the CPU rasteriser's `to_premultiplied`.
//
// The device is borrowed (from SDL's "gpu" 2D renderer): the renderer never creates or destroys
// it. Main thread only.
//
// Implemented in:
//   gpu_device.cpp   init, release, the programs, the pipelines, the targets
//   gpu_frame.cpp    render, render_board, read_back: drawing a frame and reading it back
//   gpu_records.cpp  the records the programs read and the frame's plan (video/gpu_records.h)
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/texture_upload.h"
#include "video/gpu_records.h"
#include "video/scene.h"

namespace tk {
class Tarsus;
}

namespace video {

class Raster;

class GpuRaster {
public:
    enum Pipeline : int {
        pipeline_opaque,
        pipeline_opaque_stencil,
        pipeline_translucent,
        pipeline_translucent_stencil,
        pipeline_fog,
        pipeline_output,
        pipeline_opaque_quad,
        pipeline_opaque_quad_stencil,
        pipeline_translucent_quad,
        pipeline_translucent_quad_stencil,
        pipeline_count
    };
    enum Target : int {
        target_base,
        target_translucent1,
        target_translucent2,
        target_opaque_depth,
        target_depth_stencil,
        target_output,
        target_count
    };
    enum Buffer : int { buffer_vertices, buffer_draws, buffer_vps, buffer_quads, buffer_texram, buffer_count };

    static constexpr uint32_t texram_bytes = 2048u * 2048u * 2u;

    double gpu_ms = 0;                // milliseconds spent recording the last frame's GPU work
    SDL_GPUDevice* device = nullptr;  // borrowed; null before `init` and after `release`
    std::string error;                // the last failure, in English
    SDL_GPUGraphicsPipeline* pipelines[pipeline_count] = {};
    SDL_GPUSampler* sampler = nullptr;
    SDL_GPUTextureFormat depth_format = SDL_GPU_TEXTUREFORMAT_INVALID;
    int32_t width = 0, height = 0;  // the sample targets' size; 0 when none
    int32_t factor = 1;             // the supersampling factor the targets were made for
    SDL_GPUTexture* targets[target_count] = {};
    SDL_GPUBuffer* buffers[buffer_count] = {};
    uint32_t capacities[4] = {};                // bytes of the vertices, draws, vps and quads buffers
    SDL_GPUTransferBuffer* transfer = nullptr;  // the upload transfer buffer, reused
    uint32_t transfer_capacity = 0;
    bool full_upload = true;          // the next frame uploads all 2048 rows of texture RAM
    std::vector<GpuVertex> vertices;  // the frame's vertices, kept to reuse their memory
    std::vector<GpuQuad> quad_records;
    // `read_back`'s download transfer buffer, kept between calls (it runs every frame when the
    // picture goes to the window through memory) and grown when the output grows.
    SDL_GPUTransferBuffer* download = nullptr;
    uint32_t download_capacity = 0;
    // The download `start_read_back` sent and `finish_read_back` has not taken yet, and the
    // size of its picture; null when none is under way.
    SDL_GPUFence* pending = nullptr;
    uint32_t pending_w = 0, pending_h = 0;

    // What `render` recorded for the last frame, for tests and diagnosis.
    struct FrameRecord {
        uint32_t uploaded_rows = 0;  // texture-RAM rows copied to the GPU
        std::vector<RowRange> ranges;
        int polygon_passes = 0;      // opaque passes begun
        int translucent_passes = 0;  // translucent passes begun
        int background_quads = 0;    // fade and fog quads drawn (the blank scene's white one too)
        uint32_t viewport_records = 0;
        size_t batches = 0;
        size_t quad_batches = 0;
    };
    FrameRecord last_frame;

    // For tests: a mask of the depth-stencil formats the device is taken to support (bit 0 D32
    // float with stencil, bit 1 D24 with stencil); -1 asks the device.
    int depth_format_mask = -1;

    GpuRaster() = default;
    GpuRaster(const GpuRaster&) = delete;
    GpuRaster& operator=(const GpuRaster&) = delete;
    ~GpuRaster();

    // --- gpu_device.cpp --------------------------------------------------------------------------
    // Makes the programs, pipelines, sampler and texture-RAM buffer on a borrowed device. On
    // false `error` says why, and what was made stays until `release`. `made` (bits of
    // Pipeline) leaves the other pipelines out, for a renderer that draws one known scene: a
    // frame that would need one of them draws nothing and fails.
    static constexpr uint32_t all_pipelines = (1u << pipeline_count) - 1;
    bool init(SDL_GPUDevice* device, uint32_t made = all_pipelines);
    // Frees everything on the device; harmless when nothing was made.
    void release();
    // The six targets for a sample size and a supersampling factor, unless they exist already
    // for exactly these.
    bool make_targets(int width, int height, int factor);
    // `make_targets` with a factor below 1 taken as 1; the output texture, or null.
    SDL_GPUTexture* target(int width, int height, int factor);

    // --- gpu_frame.cpp ---------------------------------------------------------------------------
    // Draws a scene from the draw lists `raster` prepared for it into the output texture.
    // `texture_ram` is the 2048 x 2048 sheet; `uploads` (the rectangles changed since the last
    // frame) is always emptied.
    bool render(const Scene& scene, const Raster& raster, const std::vector<uint16_t>& texture_ram,
                std::vector<tk::TextureUpload>& uploads);
    // `render` with the board's own texture RAM and upload list.
    bool render_board(const Scene& scene, const Raster& raster, tk::Tarsus& board);
    // The output texture's (width / factor) x (height / factor) pixels, row-major, bytes R, G,
    // B, A in memory order.
    bool read_back(std::vector<uint32_t>& pixels);
    // `read_back` in two halves, so that the caller does other work while the GPU draws and
    // copies: the download is recorded and sent, and its pixels are taken later. A start while
    // a download is under way waits for that one first; a finish with none under way fails.
    bool start_read_back();
    bool finish_read_back(std::vector<uint32_t>& pixels);

private:
    SDL_GPUShader* make_shader(int program);
    SDL_GPUGraphicsPipeline* make_pipeline(SDL_GPUShader* vertex, SDL_GPUShader* fragment,
                                           const std::vector<SDL_GPUTextureFormat>& colour_formats, bool vertex_input,
                                           bool depth, SDL_GPUCompareOp compare, bool stencil,
                                           SDL_GPUPrimitiveType primitives);
    void release_targets();
    bool upload_buffer(int buffer, uint32_t need, SDL_GPUBufferUsageFlags usage);
    // `four`: the plain, stencil, quad and quad stencil pipelines.
    void draw_pass(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const Raster& raster, int list,
                   const Pipeline (&four)[4], SDL_GPUTexture* texture, const GpuFrameBlock& frame);
    void draw_fog(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const Raster& raster,
                  const Viewport& viewport, const GpuFogBlock& block);
    // Binds a pipeline; one that `init` left out is noted and the draw is skipped.
    bool bind(SDL_GPURenderPass* pass, SDL_GPUGraphicsPipeline* pipeline);

    bool missing_pipeline = false;  // the frame being recorded wanted a pipeline left out

    std::vector<GpuBatch> batches;
    GpuBatchRange list_batches[gpu_draw_lists];
};

}  // namespace video
