#version 450
// A rectangle as a strip of four vertices: bit 0 of the vertex number picks x1, bit 1 y1.

layout(std140, set = 1, binding = 0) uniform type_Quad {
    vec4 rect;  // x0, y0, x1, y1 in clip coordinates
};

void main() {
    const int i = gl_VertexIndex;
    gl_Position = vec4((i & 1) != 0 ? rect.z : rect.x, (i & 2) != 0 ? rect.w : rect.y, 0.0, 1.0);
}
