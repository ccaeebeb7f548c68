// Drawing one frame on the GPU: the records and changed texture rows go up through one mapped
// transfer buffer, then a background pass, per priority and pass an opaque pass and the
// translucent passes that have polygons, and the resolve into the output texture.
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstring>

#include "board/tarsus.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

namespace video {

namespace {

constexpr uint32_t row_bytes = tk::texture_sheet_size * 2;

// Buffer sizes go up to a multiple of 256 bytes. Mesa's software Vulkan was seen to crash in its
// vertex fetch after the vertex buffer had grown to a size that was not one (546,822 bytes).
uint32_t buffer_size(uint64_t floor, uint64_t need) {
    return uint32_t((std::max<uint64_t>(floor, need + need / 2) + 255) & ~uint64_t(255));
}
constexpr float whole_rect[4] = {-1, -1, 1, 1};

SDL_GPUColorTargetInfo colour_target(SDL_GPUTexture* texture, bool clear) {
    SDL_GPUColorTargetInfo t{};
    t.texture = texture;
    t.load_op = clear ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
    t.store_op = SDL_GPU_STOREOP_STORE;
    return t;  // clear colour (0, 0, 0, 0)
}

// Cleared to depth 0 and stencil 0, and not kept after the pass.
SDL_GPUDepthStencilTargetInfo depth_target(SDL_GPUTexture* texture) {
    SDL_GPUDepthStencilTargetInfo t{};
    t.texture = texture;
    t.clear_depth = 0;
    t.load_op = SDL_GPU_LOADOP_CLEAR;
    t.store_op = SDL_GPU_STOREOP_DONT_CARE;
    t.stencil_load_op = SDL_GPU_LOADOP_CLEAR;
    t.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    t.clear_stencil = 0;
    return t;
}

uint64_t list_polygons(const Raster& raster, int list) {
    return raster.lists[list / 6][(list / 3) % 2][list % 3].size();
}

}  // namespace

bool GpuRaster::upload_buffer(int buffer, uint32_t need, SDL_GPUBufferUsageFlags usage) {
    if (buffers[buffer] != nullptr && capacities[buffer] >= need) return true;
    if (buffers[buffer] != nullptr) SDL_ReleaseGPUBuffer(device, buffers[buffer]);
    SDL_GPUBufferCreateInfo info{};
    info.usage = usage;
    info.size = buffer_size(65536, need);
    buffers[buffer] = SDL_CreateGPUBuffer(device, &info);
    if (buffers[buffer] == nullptr) {
        capacities[buffer] = 0;
        error = std::string("a buffer: ") + SDL_GetError();
        return false;
    }
    capacities[buffer] = info.size;
    return true;
}

bool GpuRaster::render(const Scene& scene, const Raster& raster, const std::vector<uint16_t>& texture_ram,
                       std::vector<tk::TextureUpload>& uploads) {
    const uint64_t start = SDL_GetTicksNS();
    last_frame = FrameRecord{};
    missing_pipeline = false;
    if (!make_targets(raster.width, raster.height, factor)) {
        uploads.clear();
        full_upload = true;
        return false;
    }

    // The records.
    std::vector<GpuDraw> draws;
    draws.reserve(raster.spans.size());
    for (const Span& span : raster.spans) draws.push_back(gpu_draw(span, scene));
    std::vector<GpuViewport> viewports;
    viewports.reserve(std::max<size_t>(scene.viewports.size(), 1));
    for (const Viewport& v : scene.viewports) viewports.push_back(gpu_viewport(v));
    if (viewports.empty()) viewports.push_back(GpuViewport{});
    build_batches(raster, vertices, quad_records, batches, list_batches);

    // The texture rows; the list is consumed whatever happens next, and a frame that does not
    // reach the GPU leaves the next one a whole upload.
    const std::vector<RowRange> ranges = upload_ranges(uploads, full_upload || uploads.size() > gpu_max_upload_rects);
    uploads.clear();
    full_upload = true;
    if (texture_ram.size() * sizeof(uint16_t) < texram_bytes) {
        error = "no texture memory yet";
        return false;
    }

    const size_t vertex_bytes = vertices.size() * sizeof(GpuVertex), draw_bytes = draws.size() * sizeof(GpuDraw);
    const size_t viewport_bytes = viewports.size() * sizeof(GpuViewport),
                 quad_bytes = quad_records.size() * sizeof(GpuQuad);
    uint64_t rows = 0;
    for (const RowRange& r : ranges) rows += r.count;
    const uint64_t vertices_size = std::max<uint64_t>(sizeof(GpuVertex), vertex_bytes);
    const uint64_t draws_size = std::max<uint64_t>(sizeof(GpuDraw), draw_bytes);
    const uint64_t total = vertices_size + draws_size + viewport_bytes + quad_bytes + rows * row_bytes;
    // Buffer sizes are 32-bit; a frame past them (hundreds of thousands of polygons and more)
    // is refused rather than wrapped.
    if (total + total / 2 + 256 > 0xFFFFFFFFull) {
        error = "a buffer: the frame is too large";
        return false;
    }
    if (!upload_buffer(buffer_vertices, uint32_t(vertices_size), SDL_GPU_BUFFERUSAGE_VERTEX) ||
        !upload_buffer(buffer_draws, uint32_t(draws_size), SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ) ||
        !upload_buffer(buffer_vps, uint32_t(viewport_bytes), SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ) ||
        (quad_bytes > 0 &&
         !upload_buffer(buffer_quads, uint32_t(quad_bytes), SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ))) {
        return false;
    }

    if (transfer == nullptr || transfer_capacity < total) {
        if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device, transfer);
        SDL_GPUTransferBufferCreateInfo info{};
        info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
        info.size = buffer_size(1048576, total);
        transfer = SDL_CreateGPUTransferBuffer(device, &info);
        if (transfer == nullptr) {
            transfer_capacity = 0;
            error = std::string("a transfer buffer: ") + SDL_GetError();
            return false;
        }
        transfer_capacity = info.size;
    }
    auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, transfer, true));
    if (mapped == nullptr) {
        error = std::string("mapping: ") + SDL_GetError();
        return false;
    }
    const uint32_t draws_at = uint32_t(vertices_size), viewports_at = uint32_t(draws_at + draws_size);
    const uint32_t quads_at = uint32_t(viewports_at + viewport_bytes), rows_at = uint32_t(quads_at + quad_bytes);
    // The padding of an empty frame's regions is zeros, never what the buffer held before.
    std::memset(mapped, 0, rows_at);
    if (vertex_bytes > 0) std::memcpy(mapped, vertices.data(), vertex_bytes);
    if (draw_bytes > 0) std::memcpy(mapped + draws_at, draws.data(), draw_bytes);
    std::memcpy(mapped + viewports_at, viewports.data(), viewport_bytes);
    if (quad_bytes > 0) std::memcpy(mapped + quads_at, quad_records.data(), quad_bytes);
    {
        uint64_t at = rows_at;
        const auto* sheet = reinterpret_cast<const uint8_t*>(texture_ram.data());
        for (const RowRange& r : ranges) {
            std::memcpy(mapped + at, sheet + uint64_t(r.first) * row_bytes, uint64_t(r.count) * row_bytes);
            at += uint64_t(r.count) * row_bytes;
        }
    }
    SDL_UnmapGPUTransferBuffer(device, transfer);

    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    if (commands == nullptr) {
        error = std::string("a command buffer: ") + SDL_GetError();
        return false;
    }

    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    const auto upload = [&](uint32_t from, int buffer, uint32_t at, uint64_t size) {
        const SDL_GPUTransferBufferLocation source{transfer, from};
        const SDL_GPUBufferRegion destination{buffers[buffer], at, uint32_t(size)};
        SDL_UploadToGPUBuffer(copy, &source, &destination, false);
    };
    upload(0, buffer_vertices, 0, vertices_size);
    upload(draws_at, buffer_draws, 0, draws_size);
    upload(viewports_at, buffer_vps, 0, viewport_bytes);
    if (quad_bytes > 0) upload(quads_at, buffer_quads, 0, quad_bytes);
    {
        uint64_t at = rows_at;
        for (const RowRange& r : ranges) {
            if (r.count == 0) continue;
            upload(uint32_t(at), buffer_texram, r.first * row_bytes, uint64_t(r.count) * row_bytes);
            at += uint64_t(r.count) * row_bytes;
            last_frame.uploaded_rows += r.count;
        }
    }
    SDL_EndGPUCopyPass(copy);
    last_frame.ranges = ranges;
    last_frame.viewport_records = uint32_t(viewports.size());
    last_frame.batches = batches.size();
    for (const GpuBatch& b : batches) last_frame.quad_batches += b.quad;

    const GpuFrameBlock frame{float(raster.x_offset), raster.scale_x, raster.scale_y, 0};

    // The background.
    {
        const SDL_GPUColorTargetInfo planes[3] = {colour_target(targets[target_base], true),
                                                  colour_target(targets[target_translucent1], true),
                                                  colour_target(targets[target_translucent2], true)};
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, planes, 3, nullptr);
        if (scene.blank) {
            GpuFogBlock white{{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}, {frame.gx, frame.xscale, frame.yscale, 0}};
            const SDL_GPUViewport all{0, 0, float(width), float(height), 0, 1};
            SDL_SetGPUViewport(pass, &all);
            if (bind(pass, pipelines[pipeline_fog])) {
                SDL_PushGPUVertexUniformData(commands, 0, whole_rect, sizeof whole_rect);
                SDL_PushGPUFragmentUniformData(commands, 0, &white, sizeof white);
                SDL_DrawGPUPrimitives(pass, 4, 1, 0, 0);
                ++last_frame.background_quads;
            }
        } else {
            const BackgroundQuad fade = fade_quad(scene, frame);
            if (fade.viewport != nullptr) draw_fog(commands, pass, raster, *fade.viewport, fade.block);
            const BackgroundQuad fog = fog_quad(scene, frame);
            if (fog.viewport != nullptr) draw_fog(commands, pass, raster, *fog.viewport, fog.block);
        }
        SDL_EndGPURenderPass(pass);
    }

    // The polygons: each priority and pass from an empty depth buffer.
    if (!scene.blank) {
        static constexpr Pipeline opaque[4] = {pipeline_opaque, pipeline_opaque_stencil, pipeline_opaque_quad,
                                               pipeline_opaque_quad_stencil};
        static constexpr Pipeline translucent[4] = {pipeline_translucent, pipeline_translucent_stencil,
                                                    pipeline_translucent_quad, pipeline_translucent_quad_stencil};
        for (int p = 0; p < draw_priorities; ++p) {
            if (!raster.has_models[p]) continue;
            for (int s = 0; s < (raster.has_second_pass[p] ? 2 : 1); ++s) {
                const int list = 6 * p + 3 * s;
                {
                    SDL_GPUColorTargetInfo planes[4] = {colour_target(targets[target_base], false),
                                                        colour_target(targets[target_translucent1], false),
                                                        colour_target(targets[target_translucent2], false),
                                                        colour_target(targets[target_opaque_depth], true)};
                    const SDL_GPUDepthStencilTargetInfo depth = depth_target(targets[target_depth_stencil]);
                    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, planes, 4, &depth);
                    draw_pass(commands, pass, raster, list, opaque, targets[target_output], frame);
                    SDL_EndGPURenderPass(pass);
                    ++last_frame.polygon_passes;
                }
                for (int layer = 1; layer <= 2; ++layer) {
                    if (list_polygons(raster, list + layer) == 0) continue;
                    const SDL_GPUColorTargetInfo plane =
                        colour_target(targets[layer == 1 ? target_translucent1 : target_translucent2], false);
                    const SDL_GPUDepthStencilTargetInfo depth = depth_target(targets[target_depth_stencil]);
                    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &plane, 1, &depth);
                    draw_pass(commands, pass, raster, list + layer, translucent, targets[target_opaque_depth], frame);
                    SDL_EndGPURenderPass(pass);
                    ++last_frame.translucent_passes;
                }
            }
        }
    }

    // The resolve.
    {
        const SDL_GPUColorTargetInfo out = colour_target(targets[target_output], true);
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &out, 1, nullptr);
        if (bind(pass, pipelines[pipeline_output])) {
            const SDL_GPUTextureSamplerBinding planes[3] = {{targets[target_base], sampler},
                                                            {targets[target_translucent1], sampler},
                                                            {targets[target_translucent2], sampler}};
            SDL_BindGPUFragmentSamplers(pass, 0, planes, 3);
            const SDL_GPUViewport all{0, 0, float(width / factor), float(height / factor), 0, 1};
            SDL_SetGPUViewport(pass, &all);
            const GpuOutBlock ss{{factor, 0, 0, 0}};
            SDL_PushGPUVertexUniformData(commands, 0, whole_rect, sizeof whole_rect);
            SDL_PushGPUFragmentUniformData(commands, 0, &ss, sizeof ss);
            SDL_DrawGPUPrimitives(pass, 4, 1, 0, 0);
        }
        SDL_EndGPURenderPass(pass);
    }

    gpu_ms = double(SDL_GetTicksNS() - start) / 1e6;
    if (missing_pipeline) {
        SDL_CancelGPUCommandBuffer(commands);
        error = "a pipeline this renderer was made without";
        return false;
    }
    if (!SDL_SubmitGPUCommandBuffer(commands)) {
        error = std::string("submitting: ") + SDL_GetError();
        return false;
    }
    full_upload = false;
    return true;
}

void GpuRaster::draw_fog(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const Raster& raster,
                         const Viewport& viewport, const GpuFogBlock& block) {
    const PixelRect r = background_rect(viewport, raster);
    if (r.empty()) return;
    const SDL_GPUViewport area{float(r.x0), float(r.y0), float(r.x1 - r.x0), float(r.y1 - r.y0), 0, 1};
    const SDL_Rect scissor{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    SDL_SetGPUViewport(pass, &area);
    SDL_SetGPUScissor(pass, &scissor);
    if (!bind(pass, pipelines[pipeline_fog])) return;
    SDL_PushGPUVertexUniformData(commands, 0, whole_rect, sizeof whole_rect);
    SDL_PushGPUFragmentUniformData(commands, 0, &block, sizeof block);
    SDL_DrawGPUPrimitives(pass, 4, 1, 0, 0);
    ++last_frame.background_quads;
}

bool GpuRaster::bind(SDL_GPURenderPass* pass, SDL_GPUGraphicsPipeline* pipeline) {
    if (pipeline == nullptr) {
        missing_pipeline = true;
        return false;
    }
    SDL_BindGPUGraphicsPipeline(pass, pipeline);
    return true;
}

void GpuRaster::draw_pass(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const Raster& raster, int list,
                          const Pipeline (&four)[4], SDL_GPUTexture* texture, const GpuFrameBlock& frame) {
    const SDL_GPUBufferBinding vertex_buffer{buffers[buffer_vertices], 0};
    SDL_BindGPUVertexBuffers(pass, 0, &vertex_buffer, 1);
    SDL_GPUGraphicsPipeline* bound = nullptr;
    const Viewport* placed = nullptr;
    for (size_t b = list_batches[list].first; b < list_batches[list].end; ++b) {
        const GpuBatch& batch = batches[b];
        const Span& span = raster.spans[batch.span];
        const bool stencil = span.mesh->stencil;
        const int choice = (batch.quad ? 2 : 0) + (stencil ? 1 : 0);
        SDL_GPUGraphicsPipeline* pipeline = pipelines[four[choice]];
        if (pipeline == nullptr || pipeline != bound) {
            if (!bind(pass, pipeline)) continue;
            const SDL_GPUTextureSamplerBinding slot0{texture, sampler};
            SDL_BindGPUFragmentSamplers(pass, 0, &slot0, 1);
            SDL_GPUBuffer* storage[4] = {buffers[buffer_texram], buffers[buffer_draws], buffers[buffer_vps],
                                         buffers[buffer_quads]};
            SDL_BindGPUFragmentStorageBuffers(pass, 0, storage, batch.quad ? 4 : 3);
            SDL_PushGPUFragmentUniformData(commands, 0, &frame, sizeof frame);
            SDL_SetGPUStencilReference(pass, 0);
            bound = pipeline;
        }
        if (span.viewport != placed) {
            const PixelRect r = gpu_span_viewport(span);
            const SDL_GPUViewport area{float(r.x0), float(r.y0), float(r.x1 - r.x0), float(r.y1 - r.y0), 0, 1};
            const SDL_Rect scissor{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
            SDL_SetGPUViewport(pass, &area);
            SDL_SetGPUScissor(pass, &scissor);
            placed = span.viewport;
        }
        if (batch.count > 0) SDL_DrawGPUPrimitives(pass, uint32_t(batch.count), 1, uint32_t(batch.first), 0);
    }
}

bool GpuRaster::render_board(const Scene& scene, const Raster& raster, tk::Tarsus& board) {
    return render(scene, raster, board.texture_ram, board.uploads);
}

bool GpuRaster::read_back(std::vector<uint32_t>& pixels) { return start_read_back() && finish_read_back(pixels); }

bool GpuRaster::start_read_back() {
    if (pending != nullptr) {
        SDL_WaitForGPUFences(device, true, &pending, 1);
        SDL_ReleaseGPUFence(device, pending);
        pending = nullptr;
    }
    if (device == nullptr || targets[target_output] == nullptr) return false;
    const uint32_t out_w = uint32_t(width / factor), out_h = uint32_t(height / factor);
    const uint64_t bytes = uint64_t(out_w) * out_h * 4;
    if (download == nullptr || download_capacity < bytes) {
        if (download != nullptr) SDL_ReleaseGPUTransferBuffer(device, download);
        SDL_GPUTransferBufferCreateInfo info{};
        info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
        info.size = uint32_t(bytes);
        download = SDL_CreateGPUTransferBuffer(device, &info);
        download_capacity = download != nullptr ? info.size : 0;
        if (download == nullptr) return false;
    }
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    if (commands == nullptr) return false;
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    SDL_GPUTextureRegion region{};
    region.texture = targets[target_output];
    region.w = out_w;
    region.h = out_h;
    region.d = 1;
    SDL_GPUTextureTransferInfo destination{};
    destination.transfer_buffer = download;
    destination.pixels_per_row = out_w;
    destination.rows_per_layer = out_h;
    SDL_DownloadFromGPUTexture(copy, &region, &destination);
    SDL_EndGPUCopyPass(copy);
    pending = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    pending_w = out_w;
    pending_h = out_h;
    return pending != nullptr;
}

bool GpuRaster::finish_read_back(std::vector<uint32_t>& pixels) {
    if (device == nullptr || pending == nullptr) return false;
    const bool reached = SDL_WaitForGPUFences(device, true, &pending, 1);
    SDL_ReleaseGPUFence(device, pending);
    pending = nullptr;
    if (!reached) return false;
    const void* mapped = SDL_MapGPUTransferBuffer(device, download, false);
    if (mapped == nullptr) return false;
    // Sized from the output, the picture that was downloaded, never from the sample targets.
    pixels.resize(size_t(pending_w) * pending_h);
    std::memcpy(pixels.data(), mapped, pixels.size() * 4);
    SDL_UnmapGPUTransferBuffer(device, download);
    return true;
}

}  // namespace video
