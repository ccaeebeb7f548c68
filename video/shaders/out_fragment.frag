#version 450
// The resolve: per output pixel the mean of ss x ss samples, each the two translucent planes
// laid over the opaque one, premultiplied by alpha.

layout(set = 2, binding = 0) uniform sampler2D base_plane;
layout(set = 2, binding = 1) uniform sampler2D translucent1_plane;
layout(set = 2, binding = 2) uniform sampler2D translucent2_plane;

layout(std140, set = 3, binding = 0) uniform type_Out {
    ivec4 ss;  // the supersampling factor, 0, 0, 0
};

layout(location = 0) out vec4 picture;

void main() {
    const int s = max(ss.x, 1);
    const ivec2 first = ivec2(gl_FragCoord.xy) * s;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < s; ++j) {
        for (int i = 0; i < s; ++i) {
            const ivec2 at = first + ivec2(i, j);
            const vec4 b = texelFetch(base_plane, at, 0);
            const vec4 t1 = texelFetch(translucent1_plane, at, 0);
            const vec4 t2 = texelFetch(translucent2_plane, at, 0);
            vec4 t;
            if (t1.a * t2.a > 0.0) {
                t = vec4(mix(t1.rgb, t2.rgb, (t2.a + 1.0 - t1.a) * 0.5), 1.0);
            } else if (t1.a > 0.0) {
                t = t1;
            } else {
                t = t2;
            }
            vec4 c;
            if (t.a > 0.0) {
                c = vec4(t.rgb * t.a + b.rgb * b.a * (1.0 - t.a), t.a + b.a * (1.0 - t.a));
            } else {
                c = vec4(b.rgb * b.a, b.a);
            }
            sum += clamp(c, 0.0, 1.0);
        }
    }
    picture = clamp(sum / float(s * s), 0.0, 1.0);
}
