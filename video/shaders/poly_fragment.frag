#version 450
// The draw lists' polygons, per fragment as the CPU's row renderer shades a pixel: facing,
// texture (trilinear, with the sheet's formats, wrap modes, contour spreading and a second
// texture blended in), lighting with the spotlight, specular highlights and fog.
//
// Compiled four ways: TRANSLUCENT for the two translucent planes (else the opaque plane with
// its depth), QUAD for the programs that also draw quads with mean-value weights.

layout(location = 0) in vec3 view_position;
layout(location = 1) in vec3 view_normal;
layout(location = 2) in vec4 uv_shade_facing;
layout(location = 3) in float lod;
layout(location = 4) flat in uint draw_index;
layout(location = 5) flat in uint quad_index;

// Translucent programs: the opaque plane's reciprocal depths. Opaque programs only have it bound.
layout(set = 2, binding = 0) uniform sampler2D opaque_depth;

// 2048 x 2048 texels of 16 bits, two to a word, the even texel in the low half.
layout(std430, set = 2, binding = 1) readonly buffer TexRam { uint texels[]; };

struct Draw {
    float red, green, blue, alpha;
    uint flags;
    int format, tex_x, tex_y, tex_w, tex_h, bank, wrap;
    float top_level, shininess, specular_level, fog_weight;
    uint viewport;
    float blend;
    int blend_x, blend_y;
};
layout(std430, set = 2, binding = 2) readonly buffer Draws { Draw draws[]; };

struct ViewportRecord {
    float sun_x, sun_y, sun_z, sun_intensity;
    float ambient, light_clamp, pad0, pad1;
    float spot_x, spot_y, spot_w, spot_h;
    float spot_start, spot_extent, pad2, pad3;
    float spot_r, spot_g, spot_b, pad4;
    float fog_spot_r, fog_spot_g, fog_spot_b, pad5;
    float fog_r, fog_g, fog_b, fog_density;
    float fog_start, fog_spot, fog_ambient, pad6;
};
layout(std430, set = 2, binding = 3) readonly buffer Viewports { ViewportRecord vps[]; };

#ifdef QUAD
struct Quad {
    vec4 corner[4];     // x, y, w; corner 0's w component is 1 for a convex quad
    float values[48];   // 12 per corner: the 11 stored attributes, then 0
};
layout(std430, set = 2, binding = 4) readonly buffer Quads { Quad quads[]; };
#endif

layout(std140, set = 3, binding = 0) uniform type_Frame {
    float gx, xscale, yscale, frame_pad;
};

#ifdef TRANSLUCENT
layout(location = 0) out vec4 layer;
#else
layout(location = 0) out vec4 base;
layout(location = 1) out vec4 translucent1;
layout(location = 2) out vec4 translucent2;
layout(location = 3) out vec4 depth_plane;
#endif

const uint flag_textured = 1u, flag_contour = 2u, flag_texture_alpha = 4u, flag_lit = 8u;
const uint flag_vertex_shade = 16u, flag_smooth = 32u, flag_specular = 64u, flag_invert = 128u;

float by(uint v, float n) { return float(v) / n; }

vec4 decode_texel(int format, uint t) {
    switch (format) {
    case 0: return vec4(by((t >> 10) & 31u, 31.0), by((t >> 5) & 31u, 31.0), by(t & 31u, 31.0), float(1u - ((t >> 15) & 1u)));
    case 1: return vec4(vec3(by(t & 15u, 15.0)), by((t >> 4) & 15u, 15.0));
    case 2: return vec4(vec3(by((t >> 4) & 15u, 15.0)), by(t & 15u, 15.0));
    case 3: return vec4(vec3(by((t >> 8) & 15u, 15.0)), by((t >> 12) & 15u, 15.0));
    case 4: return vec4(vec3(by((t >> 12) & 15u, 15.0)), by((t >> 8) & 15u, 15.0));
    case 5:
    case 6: {
        const uint b = (t >> (format == 5 ? 0u : 8u)) & 255u;
        return vec4(vec3(by(b, 255.0)), b == 255u ? 0.0 : 1.0);
    }
    case 7: return vec4(by((t >> 12) & 15u, 15.0), by((t >> 8) & 15u, 15.0), by((t >> 4) & 15u, 15.0), by(t & 15u, 15.0));
    case 8:
    case 9:
    case 10:
    case 11: {
        const uint v = (t >> uint(4 * (format - 8))) & 15u;
        return vec4(vec3(by(v, 15.0)), v == 15u ? 0.0 : 1.0);
    }
    default: return vec4(0.0);
    }
}

uint texel_at(int column, int row) {
    const uint e = uint(row) * 2048u + uint(column);
    const uint word = texels[e >> 1];
    return (e & 1u) != 0u ? word >> 16 : word & 0xFFFFu;
}

// The two texels that a coordinate reads along one axis of a level (`size` texels of the texture
// at `offset` in the level's rectangle starting at `base`, numbers masked by `mask`), and the
// weight of the second.
void axis_taps(float u, int mode, int n, int offset, int mask, int base, out int first, out int second,
               out float fraction) {
    const float size = float(n);
    if (mode != 0) {
        if (mode >= 2) {
            float m = u - 2.0 * trunc(u / 2.0);
            if (u < 0.0) m += 2.0;
            u = u - floor(u);
            if (floor(m) > 0.0) u = 1.0 - u;
        } else {
            u = u - floor(u);
        }
    }
    const float t = u * size - 0.5;
    const float i = floor(t);
    fraction = t - i;
    if ((n & (n - 1)) == 0 && t > -4194304.0 && t < 4194304.0) {
        const int k = int(i);
        const int a = mode == 0 ? (k & (n - 1)) : max(0, k);
        const int b = mode == 0 ? ((k + 1) & (n - 1)) : min(k + 1, n - 1);
        first = ((a + offset) & mask) + base;
        second = ((b + offset) & mask) + base;
        return;
    }
    float f1, f2;
    if (mode == 0) {
        const float a = (i + 0.5) / size, b = (i + 1.5) / size;
        f1 = a - floor(a);
        f2 = b - floor(b);
    } else {
        f1 = max(0.0, (i + 0.5) / size);
        f2 = (i + 0.5) / size + 1.0 / size;
        if (f2 >= 1.0) f2 = 1.0 - 0.5 / size;
    }
    if (!(f1 >= 0.0 && f1 <= 1.0)) f1 = 0.0;
    if (!(f2 >= 0.0 && f2 <= 1.0)) f2 = 0.0;
    if (!(fraction >= 0.0 && fraction <= 1.0)) fraction = 0.0;
    first = (int(size * f1 + float(offset)) & mask) + base;
    second = (int(size * f2 + float(offset)) & mask) + base;
}

// The darker tap takes the colour of a more opaque one.
void spread(inout vec4 to, vec4 from) {
    if (from.a > to.a) to.rgb = from.rgb;
}

vec4 sample_level(Draw d, int x, int y, int level, float u, float v) {
    level = clamp(level, 0, 10);
    const int column_mask = 2047 >> level, row_mask = 1023 >> level;
    int c0, c1, r0, r1;
    float fu, fv;
    axis_taps(u, d.wrap & 3, max(1, d.tex_w >> level), (x >> level) & column_mask, column_mask, 2048 - (2048 >> level),
              c0, c1, fu);
    axis_taps(v, (d.wrap >> 2) & 3, max(1, d.tex_h >> level), (y >> level) & row_mask, row_mask,
              1024 * (d.bank & 1) + 1024 - (1024 >> level), r0, r1, fv);
    vec4 tl = decode_texel(d.format, texel_at(c0, r0)), tr = decode_texel(d.format, texel_at(c1, r0));
    vec4 bl = decode_texel(d.format, texel_at(c0, r1)), br = decode_texel(d.format, texel_at(c1, r1));
    if ((d.flags & flag_contour) != 0u) {
        spread(tr, tl);
        spread(bl, tl);
        spread(tl, tr);
        spread(tl, bl);
        spread(br, tr);
        spread(br, bl);
        spread(tr, br);
        spread(bl, br);
    }
    const vec4 top = tl + (tr - tl) * fu;
    const vec4 bottom = bl + (br - bl) * fu;
    return top + (bottom - top) * fv;
}

vec4 sample_levels(Draw d, int x, int y, int level, float fraction, float u, float v) {
    vec4 t = sample_level(d, x, y, level, u, v);
    if (fraction > 0.0) t = t + (sample_level(d, x, y, level + 1, u, v) - t) * fraction;
    return t;
}

#ifdef QUAD
float cross2(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }

vec2 corner_xy(uint q, int j) { return quads[q].corner[j].xy; }
float corner_w(uint q, int j) { return quads[q].corner[j].z; }

// Mean-value weights of the four corners at point p.
void mean_value_weights(uint q, vec2 p, out float weight[4]) {
    vec2 d[4];
    float r[4];
    for (int j = 0; j < 4; ++j) {
        d[j] = corner_xy(q, j) - p;
        r[j] = sqrt(d[j].x * d[j].x + d[j].y * d[j].y);
    }
    for (int j = 0; j < 4; ++j) {
        if (r[j] < 1e-5) {
            for (int k = 0; k < 4; ++k) weight[k] = k == j ? 1.0 : 0.0;
            return;
        }
    }
    float denominator[4];
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) & 3;
        denominator[j] = r[j] * r[k] + d[j].x * d[k].x + d[j].y * d[k].y;
    }
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) & 3;
        if (denominator[j] <= 1e-6 * r[j] * r[k]) {  // on the edge from corner j to corner k
            const float t = r[j] / (r[j] + r[k]);
            for (int i = 0; i < 4; ++i) weight[i] = 0.0;
            weight[j] = 1.0 - t;
            weight[k] = t;
            return;
        }
    }
    float tangent[4];
    for (int j = 0; j < 4; ++j) tangent[j] = cross2(d[j], d[(j + 1) & 3]) / denominator[j];
    float sum = 0.0;
    for (int j = 0; j < 4; ++j) {
        weight[j] = (tangent[(j + 3) & 3] + tangent[j]) / r[j];
        sum += weight[j];
    }
    for (int j = 0; j < 4; ++j) weight[j] = abs(sum) <= 1e-20 ? 0.25 : weight[j] / sum;
}

// w over the half of the quad, split along the diagonal from `k` to k + 2, that holds p.
float quad_depth(uint q, int k, vec2 p) {
    const int k1 = (k + 1) & 3, k2 = (k + 2) & 3, k3 = (k + 3) & 3;
    const vec2 a = corner_xy(q, k);
    const vec2 diag = corner_xy(q, k2) - a;
    const float point_side = cross2(diag, p - a);
    const float first_side = cross2(diag, corner_xy(q, k1) - a);
    const int other = point_side * first_side >= 0.0 ? k1 : k3;
    const vec2 e1 = corner_xy(q, other) - a;
    const float det = cross2(e1, diag);
    if (abs(det) <= 1e-12) return 0.0;
    const vec2 rel = p - a;
    const float b = cross2(rel, diag) / det;
    const float c = cross2(e1, rel) / det;
    return corner_w(q, k) + (corner_w(q, other) - corner_w(q, k)) * b + (corner_w(q, k2) - corner_w(q, k)) * c;
}
#endif

void main() {
    vec3 position = view_position;
    vec3 normal = view_normal;
    vec4 uvsf = uv_shade_facing;
    float detail = lod;
    float w = gl_FragCoord.w;  // the interpolated reciprocal depth
    float depth_w = w;
#ifdef QUAD
    if (quad_index != 0xFFFFFFFFu) {
        const uint q = quad_index;
        float weight[4];
        mean_value_weights(q, gl_FragCoord.xy, weight);
        float wq = 0.0;
        for (int j = 0; j < 4; ++j) wq += weight[j] * corner_w(q, j);
        if (!(wq > 0.0)) discard;
        float a[11];
        for (int k = 0; k < 11; ++k) {
            float sum = 0.0;
            for (int j = 0; j < 4; ++j) sum += weight[j] * quads[q].values[j * 12 + k];
            a[k] = sum / wq;
        }
        position = vec3(a[0], a[1], a[2]);
        normal = vec3(a[3], a[4], a[5]);
        uvsf = vec4(a[6], a[7], a[8], a[9]);
        detail = a[10];
        w = wq;
        depth_w = max(wq, quad_depth(q, 0, gl_FragCoord.xy));
        if (quads[q].corner[0].w > 0.0) depth_w = max(depth_w, quad_depth(q, 1, gl_FragCoord.xy));
        gl_FragDepth = 0.001 * depth_w;
    } else {
        gl_FragDepth = gl_FragCoord.z;
    }
#endif
    if (uvsf.w > 0.0) discard;  // faces away here
#ifdef TRANSLUCENT
    if (depth_w <= texelFetch(opaque_depth, ivec2(gl_FragCoord.xy), 0).r) discard;
#endif

    const Draw d = draws[draw_index];
    const ViewportRecord vp = vps[d.viewport];
    vec4 texel = vec4(1.0);
    if ((d.flags & flag_textured) != 0u) {
        const float x = detail * w * w;
        float level = x > 0.0 ? max(-log2(x), 0.0) : (x == 0.0 ? d.top_level : 0.0);
        level = min(level, d.top_level);
        const int level0 = int(level);
        const float fraction = level - float(level0);
        texel = sample_levels(d, d.tex_x, d.tex_y, level0, fraction, uvsf.x, uvsf.y);
        if (d.blend > 0.0) {
            const vec4 second = sample_levels(d, d.blend_x, d.blend_y, level0, fraction, uvsf.x, uvsf.y);
            texel = texel + (second - texel) * d.blend;
        }
        if ((d.flags & flag_invert) != 0u) texel.rgb = 1.0 - texel.rgb;
        const bool contour = (d.flags & flag_contour) != 0u;
        if (contour && texel.a < 32.0 / 255.0) discard;
        if ((d.flags & flag_texture_alpha) != 0u) {
#ifdef TRANSLUCENT
            if (!(texel.a * d.alpha < 1.0)) discard;  // the opaque programs drew it
#else
            if (!(texel.a >= 1.0)) discard;
#endif
        } else if (!contour) {
            texel.a = 1.0;
        }
    }
    vec4 c = texel * vec4(d.red, d.green, d.blue, d.alpha);
    if (c.a < 0.03125) discard;

    const float z = -position.z;
    const float su = ((gl_FragCoord.x - gx) / xscale - vp.spot_x) / vp.spot_w;
    const float sv = (gl_FragCoord.y / yscale - vp.spot_y) / vp.spot_h;
    const float ellipse = 1.0 - (su * su + sv * sv);
    const float e = ellipse > 0.0 ? ellipse : 0.0;
    const float inside = z >= vp.spot_start ? 1.0 : 0.0;
    vec3 rgb = c.rgb;
    float alpha = c.a;
    if ((d.flags & flag_lit) != 0u) {
        float s = 0.0;
        if (vp.spot_extent != 0.0) {
            const float k = abs(vp.spot_extent);
            const float fall = min(vp.spot_start + k - z, 0.0) / (1.0 + k) - 1.0;
            s = inside / (fall * fall);
        }
        const float sun_dot = vp.sun_x * normal.x + vp.sun_y * normal.y + vp.sun_z * normal.z;
        float n = (d.flags & flag_vertex_shade) != 0u ? uvsf.z : sun_dot;
        n = n > -1.0 ? (n < 1.0 ? n : 1.0) : -1.0;
        if (vp.light_clamp > 0.0 || c.a < 0.999) n = n > 0.0 ? n : 0.0;
        const float light = min(n * vp.sun_intensity + vp.ambient, 1.0);
        rgb *= min(vec3(light) + vec3(vp.spot_r, vp.spot_g, vp.spot_b) * (s * e), vec3(1.0));
        if ((d.flags & flag_specular) != 0u) {
            const float exponents[4] = float[4](8.0, 16.0, 32.0, 64.0);
            const float factors[4] = float[4](1.6, 1.6, 2.4, 3.2);
            const int k = clamp(int(d.shininess), 0, 3);
            float sp;
            if ((d.flags & flag_smooth) != 0u) {
                sp = pow(max(0.0, n), exponents[k]) * factors[k];
            } else {
                sp = max(0.0, 2.0 * sun_dot * normal.z - vp.sun_z);
            }
            const float h = sp * d.specular_level * vp.sun_intensity;
            rgb += h;
            if (d.alpha < 1.0) alpha = max(alpha, h);
        }
    }
    rgb = min(rgb, vec3(1.0));
    const float f = d.fog_weight * clamp(vp.fog_start + z * vp.fog_density, 0.0, 1.0);
    if (f > 0.0) {
        const vec3 fog_colour = vec3(vp.fog_r, vp.fog_g, vp.fog_b);
        const vec3 target = fog_colour * (vp.fog_spot * vec3(vp.fog_spot_r, vp.fog_spot_g, vp.fog_spot_b) *
                                              (inside * e) + vp.fog_ambient);
        rgb = rgb + (target - rgb) * f;
    }
#ifdef TRANSLUCENT
    layer = vec4(rgb, min(alpha, 1.0));
#else
    base = vec4(rgb, 1.0);
    translucent1 = vec4(0.0);
    translucent2 = vec4(0.0);
    depth_plane = vec4(depth_w, 0.0, 0.0, 0.0);
#endif
}
