// What the GPU renderer owns on the device: the programs (only while pipelines are made), the
// ten pipelines, the sampler, the texture-RAM buffer and the six targets.
#include <SDL3/SDL_error.h>

#include <algorithm>

#include "video/gpu_programs.h"
#include "video/gpu_raster.h"

namespace video {

namespace {

struct ProgramShape {
    SDL_GPUShaderStage stage;
    uint32_t samplers, storage_buffers, uniform_buffers;
};

constexpr ProgramShape program_shapes[gpu_program_count] = {
    {SDL_GPU_SHADERSTAGE_VERTEX, 0, 0, 0},    // poly vertex
    {SDL_GPU_SHADERSTAGE_FRAGMENT, 1, 3, 1},  // poly opaque: texram, draws, vps; type_Frame
    {SDL_GPU_SHADERSTAGE_FRAGMENT, 1, 3, 1},  // poly translucent
    {SDL_GPU_SHADERSTAGE_FRAGMENT, 1, 4, 1},  // poly opaque quad: and quads
    {SDL_GPU_SHADERSTAGE_FRAGMENT, 1, 4, 1},  // poly translucent quad
    {SDL_GPU_SHADERSTAGE_VERTEX, 0, 0, 1},    // quad vertex: type_Quad
    {SDL_GPU_SHADERSTAGE_FRAGMENT, 0, 0, 1},  // fog: type_Fog
    {SDL_GPU_SHADERSTAGE_FRAGMENT, 3, 0, 1},  // output: type_Out
};

constexpr SDL_GPUTextureFormat colour_format = SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT;
constexpr SDL_GPUTextureFormat depth_plane_format = SDL_GPU_TEXTUREFORMAT_R32_FLOAT;
constexpr SDL_GPUTextureFormat output_format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;

}  // namespace

GpuRaster::~GpuRaster() { release(); }

SDL_GPUShader* GpuRaster::make_shader(int program) {
    const ProgramShape& shape = program_shapes[program];
    SDL_GPUShaderCreateInfo info{};
    info.code = gpu_program_code[program].spirv;
    info.code_size = gpu_program_code[program].spirv_size;
    info.entrypoint = "main";
    info.format = SDL_GPU_SHADERFORMAT_SPIRV;
    info.stage = shape.stage;
    info.num_samplers = shape.samplers;
    info.num_storage_textures = 0;
    info.num_storage_buffers = shape.storage_buffers;
    info.num_uniform_buffers = shape.uniform_buffers;
    SDL_GPUShader* shader = SDL_CreateGPUShader(device, &info);
    if (shader == nullptr) error = std::string("a shader: ") + SDL_GetError();
    return shader;
}

SDL_GPUGraphicsPipeline* GpuRaster::make_pipeline(SDL_GPUShader* vertex, SDL_GPUShader* fragment,
                                                  const std::vector<SDL_GPUTextureFormat>& colour_formats,
                                                  bool vertex_input, bool depth, SDL_GPUCompareOp compare, bool stencil,
                                                  SDL_GPUPrimitiveType primitives) {
    std::vector<SDL_GPUColorTargetDescription> colours(colour_formats.size());
    for (size_t i = 0; i < colours.size(); ++i) colours[i].format = colour_formats[i];  // no blending, every channel

    // The 68-byte vertex record, seven attributes.
    const SDL_GPUVertexBufferDescription buffer{0, sizeof(GpuVertex), SDL_GPU_VERTEXINPUTRATE_VERTEX, 0};
    const SDL_GPUVertexAttribute attributes[7] = {
        {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 0},  {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 16},
        {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 28}, {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 40},
        {4, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT, 56},  {5, 0, SDL_GPU_VERTEXELEMENTFORMAT_UINT, 60},
        {6, 0, SDL_GPU_VERTEXELEMENTFORMAT_UINT, 64},
    };

    SDL_GPUGraphicsPipelineCreateInfo info{};
    info.vertex_shader = vertex;
    info.fragment_shader = fragment;
    if (vertex_input) {
        info.vertex_input_state.vertex_buffer_descriptions = &buffer;
        info.vertex_input_state.num_vertex_buffers = 1;
        info.vertex_input_state.vertex_attributes = attributes;
        info.vertex_input_state.num_vertex_attributes = 7;
    }
    info.primitive_type = primitives;
    info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
    info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
    info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
    info.rasterizer_state.enable_depth_clip = true;
    info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
    if (depth) {
        info.depth_stencil_state.compare_op = compare;
        info.depth_stencil_state.enable_depth_test = true;
        info.depth_stencil_state.enable_depth_write = true;
        if (stencil) {
            // Only the first polygon of a stencil mesh drawn at a pixel in the pass passes,
            // whether or not it passed the depth test.
            const SDL_GPUStencilOpState face{SDL_GPU_STENCILOP_KEEP, SDL_GPU_STENCILOP_INCREMENT_AND_CLAMP,
                                             SDL_GPU_STENCILOP_INCREMENT_AND_CLAMP, SDL_GPU_COMPAREOP_EQUAL};
            info.depth_stencil_state.front_stencil_state = face;
            info.depth_stencil_state.back_stencil_state = face;
            info.depth_stencil_state.compare_mask = 0x7F;
            info.depth_stencil_state.write_mask = 0x7F;
            info.depth_stencil_state.enable_stencil_test = true;
        }
    }
    info.target_info.color_target_descriptions = colours.data();
    info.target_info.num_color_targets = uint32_t(colours.size());
    info.target_info.has_depth_stencil_target = depth;
    if (depth) info.target_info.depth_stencil_format = depth_format;
    SDL_GPUGraphicsPipeline* pipeline = SDL_CreateGPUGraphicsPipeline(device, &info);
    if (pipeline == nullptr) error = std::string("a pipeline: ") + SDL_GetError();
    return pipeline;
}

bool GpuRaster::init(SDL_GPUDevice* new_device, uint32_t made) {
    device = new_device;
    if (device == nullptr || (SDL_GetGPUShaderFormats(device) & SDL_GPU_SHADERFORMAT_SPIRV) == 0) {
        // The DXIL and Metal forms are not built.
        error = "no shader format this build has";
        return false;
    }

    SDL_GPUShader* programs[gpu_program_count] = {};
    const auto release_programs = [&] {
        for (SDL_GPUShader*& p : programs) {
            if (p != nullptr) SDL_ReleaseGPUShader(device, p);
            p = nullptr;
        }
    };
    for (int i = 0; i < gpu_program_count; ++i) {
        programs[i] = make_shader(i);
        if (programs[i] == nullptr) {
            release_programs();
            return false;
        }
    }

    const auto supported = [&](int bit, SDL_GPUTextureFormat format) {
        if (depth_format_mask >= 0) return (depth_format_mask & bit) != 0;
        return SDL_GPUTextureSupportsFormat(device, format, SDL_GPU_TEXTURETYPE_2D,
                                            SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET);
    };
    if (supported(1, SDL_GPU_TEXTUREFORMAT_D32_FLOAT_S8_UINT)) {
        depth_format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT_S8_UINT;
    } else if (supported(2, SDL_GPU_TEXTUREFORMAT_D24_UNORM_S8_UINT)) {
        depth_format = SDL_GPU_TEXTUREFORMAT_D24_UNORM_S8_UINT;
    } else {
        release_programs();
        error = "no depth and stencil format";
        return false;
    }

    const std::vector<SDL_GPUTextureFormat> opaque_targets{colour_format, colour_format, colour_format,
                                                           depth_plane_format};
    const std::vector<SDL_GPUTextureFormat> layer_target{colour_format};
    const std::vector<SDL_GPUTextureFormat> fog_targets{colour_format, colour_format, colour_format};
    const std::vector<SDL_GPUTextureFormat> output_target{output_format};
    constexpr SDL_GPUCompareOp ge = SDL_GPU_COMPAREOP_GREATER_OR_EQUAL, gt = SDL_GPU_COMPAREOP_GREATER,
                               always = SDL_GPU_COMPAREOP_ALWAYS;
    constexpr SDL_GPUPrimitiveType list = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST,
                                   strip = SDL_GPU_PRIMITIVETYPE_TRIANGLESTRIP;
    SDL_GPUShader* const poly = programs[program_poly_vertex];
    SDL_GPUShader* const quad = programs[program_quad_vertex];
    struct Made {
        Pipeline slot;
        SDL_GPUShader *vertex, *fragment;
        const std::vector<SDL_GPUTextureFormat>& targets;
        bool vertex_input, depth;
        SDL_GPUCompareOp compare;
        bool stencil;
        SDL_GPUPrimitiveType primitives;
    };
    const Made order[pipeline_count] = {
        {pipeline_opaque, poly, programs[program_poly_opaque], opaque_targets, true, true, ge, false, list},
        {pipeline_opaque_stencil, poly, programs[program_poly_opaque], opaque_targets, true, true, ge, true, list},
        {pipeline_translucent, poly, programs[program_poly_translucent], layer_target, true, true, gt, false, list},
        {pipeline_translucent_stencil, poly, programs[program_poly_translucent], layer_target, true, true, gt, true,
         list},
        {pipeline_opaque_quad, poly, programs[program_poly_opaque_quad], opaque_targets, true, true, ge, false, list},
        {pipeline_opaque_quad_stencil, poly, programs[program_poly_opaque_quad], opaque_targets, true, true, ge, true,
         list},
        {pipeline_translucent_quad, poly, programs[program_poly_translucent_quad], layer_target, true, true, gt, false,
         list},
        {pipeline_translucent_quad_stencil, poly, programs[program_poly_translucent_quad], layer_target, true, true, gt,
         true, list},
        {pipeline_fog, quad, programs[program_fog_fragment], fog_targets, false, false, always, false, strip},
        {pipeline_output, quad, programs[program_out_fragment], output_target, false, false, always, false, strip},
    };
    bool all = true;
    for (const Made& m : order) {
        if ((made & (1u << m.slot)) == 0) continue;
        pipelines[m.slot] =
            make_pipeline(m.vertex, m.fragment, m.targets, m.vertex_input, m.depth, m.compare, m.stencil, m.primitives);
        all = all && pipelines[m.slot] != nullptr;
    }
    release_programs();
    if (!all) return false;

    SDL_GPUSamplerCreateInfo nearest{};
    nearest.min_filter = SDL_GPU_FILTER_NEAREST;
    nearest.mag_filter = SDL_GPU_FILTER_NEAREST;
    nearest.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
    nearest.address_mode_u = nearest.address_mode_v = nearest.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler = SDL_CreateGPUSampler(device, &nearest);
    SDL_GPUBufferCreateInfo texram{};
    texram.usage = SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ;
    texram.size = texram_bytes;
    buffers[buffer_texram] = SDL_CreateGPUBuffer(device, &texram);
    if (sampler == nullptr || buffers[buffer_texram] == nullptr) {
        error = std::string("its buffers: ") + SDL_GetError();
        return false;
    }
    full_upload = true;
    return true;
}

void GpuRaster::release_targets() {
    for (SDL_GPUTexture*& t : targets) {
        if (t != nullptr) SDL_ReleaseGPUTexture(device, t);
        t = nullptr;
    }
    width = height = 0;
}

void GpuRaster::release() {
    if (device == nullptr) return;
    SDL_WaitForGPUIdle(device);
    if (pending != nullptr) SDL_ReleaseGPUFence(device, pending);
    pending = nullptr;
    release_targets();
    for (SDL_GPUGraphicsPipeline*& p : pipelines) {
        if (p != nullptr) SDL_ReleaseGPUGraphicsPipeline(device, p);
        p = nullptr;
    }
    for (SDL_GPUBuffer*& b : buffers) {
        if (b != nullptr) SDL_ReleaseGPUBuffer(device, b);
        b = nullptr;
    }
    for (uint32_t& c : capacities) c = 0;
    if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device, transfer);
    transfer = nullptr;
    transfer_capacity = 0;
    if (download != nullptr) SDL_ReleaseGPUTransferBuffer(device, download);
    download = nullptr;
    download_capacity = 0;
    if (sampler != nullptr) SDL_ReleaseGPUSampler(device, sampler);
    sampler = nullptr;
    device = nullptr;
}

bool GpuRaster::make_targets(int new_width, int new_height, int new_factor) {
    if (new_width == width && new_height == height && std::max(new_factor, 1) == factor &&
        targets[target_output] != nullptr)
        return true;
    if (device == nullptr) {
        error = "its targets: no device";
        return false;
    }
    SDL_WaitForGPUIdle(device);
    release_targets();
    struct Made {
        SDL_GPUTextureFormat format;
        SDL_GPUTextureUsageFlags usage;
        bool output;
    };
    constexpr SDL_GPUTextureUsageFlags sampled_target =
        SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    const Made made[target_count] = {
        {colour_format, sampled_target, false},
        {colour_format, sampled_target, false},
        {colour_format, sampled_target, false},
        {depth_plane_format, sampled_target, false},
        {depth_format, SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, false},
        {output_format, sampled_target, true},
    };
    const int divisor = new_factor > 0 ? new_factor : 1;
    bool all = new_width > 0 && new_height > 0 && new_width / divisor > 0 && new_height / divisor > 0;
    for (int i = 0; i < target_count && all; ++i) {
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = made[i].format;
        info.usage = made[i].usage;
        info.width = uint32_t(made[i].output ? new_width / divisor : new_width);
        info.height = uint32_t(made[i].output ? new_height / divisor : new_height);
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        info.sample_count = SDL_GPU_SAMPLECOUNT_1;
        targets[i] = SDL_CreateGPUTexture(device, &info);
        all = targets[i] != nullptr;
    }
    if (!all) {
        error = std::string("its targets: ") + (new_width > 0 && new_height > 0 ? SDL_GetError() : "no size");
        release_targets();
        return false;
    }
    width = new_width;
    height = new_height;
    factor = divisor;
    return true;
}

SDL_GPUTexture* GpuRaster::target(int new_width, int new_height, int new_factor) {
    if (!make_targets(new_width, new_height, new_factor < 1 ? 1 : new_factor)) return nullptr;
    return targets[target_output];
}

}  // namespace video
