// The GPU renderer's eight shader programs as the build compiled them (SPIR-V), in the order
// they are made: the two vertex programs and six fragment programs of video/shaders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace video {

enum GpuProgram : int {
    program_poly_vertex,
    program_poly_opaque,
    program_poly_translucent,
    program_poly_opaque_quad,
    program_poly_translucent_quad,
    program_quad_vertex,
    program_fog_fragment,
    program_out_fragment,
    gpu_program_count
};

struct GpuProgramCode {
    const char* name;
    const uint8_t* spirv;
    size_t spirv_size;
};

extern const GpuProgramCode gpu_program_code[gpu_program_count];

}  // namespace video
