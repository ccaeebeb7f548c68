#version 450
// The triangle corners of the draw lists: the clip position as the record has it, the plain
// attributes for the GPU's perspective-correct interpolation, the two indices as they are.

layout(location = 0) in vec4 position;
layout(location = 1) in vec3 values012;  // view-space position
layout(location = 2) in vec3 values345;  // view-space normal
layout(location = 3) in vec4 values6789; // u, v, shade, facing
layout(location = 4) in float value10;   // level-of-detail term
layout(location = 5) in uint span;
layout(location = 6) in uint quad;

layout(location = 0) out vec3 view_position;
layout(location = 1) out vec3 view_normal;
layout(location = 2) out vec4 uv_shade_facing;
layout(location = 3) out float lod;
layout(location = 4) flat out uint draw_index;
layout(location = 5) flat out uint quad_index;

void main() {
    gl_Position = position;
    view_position = values012;
    view_normal = values345;
    uv_shade_facing = values6789;
    lod = value10;
    draw_index = span;
    quad_index = quad;
}
