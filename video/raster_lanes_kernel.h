// The row renderer's vector path, written once for a vector width and built twice:
// raster_lanes.cpp builds it for four lanes (SSE2, which every x86-64 processor has) and
// raster_lanes_avx2.cpp for eight (AVX2, taken when the processor has it). A lane is a pixel: a
// row of one fan triangle is shaded four or eight pixels at a time, each lane doing for its
// pixel what Surface::shade (raster_rows.cpp) and Raster::sample (texels.cpp) do, step for step
// and in the same order of operations, so that every path gives the same bits. Steps that only
// some lanes take are worked out in all of them and their results dropped by a mask; nothing
// is written for a lane whose pixel the one-pixel path would leave alone. Library functions
// (log2, pow, fmod) are called lane by lane.
//
// Not a header of its own: the including file includes every header first (raster_shading.h,
// <immintrin.h>, <cmath>, <cstring>, <algorithm>), then defines QZ3_LANES (4 or 8) and
// QZ3_LANES_ENTRY (the name of the entry point declared in raster_shading.h) and includes this
// inside namespace video::shading. Everything but the entry point has internal linkage, so that
// the two builds never share a definition.

namespace {

constexpr int lanes = QZ3_LANES;
constexpr int all_lanes = (1 << lanes) - 1;

#if QZ3_LANES == 4
typedef float F __attribute__((vector_size(16)));
typedef int32_t I __attribute__((vector_size(16)));
typedef uint32_t U __attribute__((vector_size(16)));

inline F splat(float v) { return F{v, v, v, v}; }
inline I splat(int32_t v) { return I{v, v, v, v}; }
const I lane_index = {0, 1, 2, 3};
inline F sqrt_of(F v) { return F(_mm_sqrt_ps(__m128(v))); }
// As int(v) where that is defined; INT32_MIN where it is not.
inline I truncate(F v) { return I(_mm_cvttps_epi32(__m128(v))); }
inline F to_float(I v) { return F(_mm_cvtepi32_ps(__m128i(v))); }
inline int bits(I mask) { return _mm_movemask_ps(__m128(mask)); }
inline F select(I mask, F a, F b) { return F((I(a) & mask) | (I(b) & ~mask)); }
inline I select(I mask, I a, I b) { return (a & mask) | (b & ~mask); }
#elif QZ3_LANES == 8
typedef float F __attribute__((vector_size(32)));
typedef int32_t I __attribute__((vector_size(32)));
typedef uint32_t U __attribute__((vector_size(32)));

inline F splat(float v) { return F{v, v, v, v, v, v, v, v}; }
inline I splat(int32_t v) { return I{v, v, v, v, v, v, v, v}; }
const I lane_index = {0, 1, 2, 3, 4, 5, 6, 7};
inline F sqrt_of(F v) { return F(_mm256_sqrt_ps(__m256(v))); }
inline I truncate(F v) { return I(_mm256_cvttps_epi32(__m256(v))); }
inline F to_float(I v) { return F(_mm256_cvtepi32_ps(__m256i(v))); }
inline int bits(I mask) { return _mm256_movemask_ps(__m256(mask)); }
inline F select(I mask, F a, F b) { return F(_mm256_blendv_ps(__m256(b), __m256(a), __m256(mask))); }
inline I select(I mask, I a, I b) { return I(_mm256_blendv_epi8(__m256i(b), __m256i(a), __m256i(mask))); }
#else
#error "QZ3_LANES is 4 or 8"
#endif

// raster_math's lesser and greater: the other lane where the comparison is false (NaN too).
inline F lesser(F a, F b) { return select(b < a, b, a); }
inline F greater(F a, F b) { return select(b > a, b, a); }
inline I lesser(I a, I b) { return select(b < a, b, a); }
inline I greater(I a, I b) { return select(b > a, b, a); }
inline F abs_of(F v) { return F(I(v) & splat(0x7FFFFFFF)); }

// raster_math::floor: beyond 2^23 floats are whole, NaN and infinities stay as they are.
inline F floor_of(F x) {
    const I in_range = (x > -8388608.0f) & (x < 8388608.0f);
    const F t = to_float(truncate(x));
    return select(in_range, select(t > x, t - 1.0f, t), x);
}

// Colours of all lanes, a channel per vector.
struct Colour {
    F r, g, b, a;
};

inline Colour mix(const Colour& a, const Colour& b, F f) {
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}
inline Colour select(I mask, const Colour& a, const Colour& b) {
    return {select(mask, a.r, b.r), select(mask, a.g, b.g), select(mask, a.b, b.b), select(mask, a.a, b.a)};
}

// --- the texture sample -----------------------------------------------------------------------

// Where one axis of one mip level sits in the sheet, as sample_as in texels.cpp finds it:
// `size` texels of the texture at `offset` inside the level's rectangle, texel numbers masked
// by `mask`, the rectangle starting at `base`.
struct LevelAxis {
    int32_t size, offset, mask, base;
};

struct Axis {
    I size, offset, mask, base;
};

struct Texture {
    const uint16_t* texels = nullptr;
    int format = 0;
    int wrap_u = 0, wrap_v = 0;
    bool contour = false;
    int width = 0, height = 0, x = 0, y = 0, bank = 0;
    LevelAxis across[texture_max_level + 1] = {};
    LevelAxis down[texture_max_level + 1] = {};

    void set(const TextureContext& c) {
        texels = c.texels;
        format = c.format;
        wrap_u = c.wrap_u, wrap_v = c.wrap_v;
        contour = c.contour;
        width = c.width, height = c.height, x = c.x, y = c.y, bank = c.bank;
        if (lanes == 8) return;  // eight lanes shift instead of looking up
        for (int level = 0; level <= texture_max_level; ++level) {
            const int column_mask = (texture_sheet_texels - 1) >> level, row_mask = (texture_bank_rows - 1) >> level;
            across[level] = {std::max(1, c.width >> level), (c.x >> level) & column_mask, column_mask,
                             texture_sheet_texels - (texture_sheet_texels >> level)};
            down[level] = {std::max(1, c.height >> level), (c.y >> level) & row_mask, row_mask,
                           texture_bank_rows * (c.bank & 1) + texture_bank_rows - (texture_bank_rows >> level)};
        }
    }
};

// The axes of each lane's level (0 to 10). Eight lanes shift by each lane's level; four look
// them up, once when the lanes share a level.
#if QZ3_LANES == 8
inline I shift_right(int32_t v, I by) { return I(_mm256_srav_epi32(__m256i(splat(v)), __m256i(by))); }

inline Axis across_at(const Texture& t, I level) {
    const I mask = shift_right(texture_sheet_texels - 1, level);
    return {greater(shift_right(t.width, level), splat(1)), shift_right(t.x, level) & mask, mask,
            texture_sheet_texels - shift_right(texture_sheet_texels, level)};
}
inline Axis down_at(const Texture& t, I level) {
    const I mask = shift_right(texture_bank_rows - 1, level);
    return {greater(shift_right(t.height, level), splat(1)), shift_right(t.y, level) & mask, mask,
            texture_bank_rows * (t.bank & 1) + texture_bank_rows - shift_right(texture_bank_rows, level)};
}
#else
inline Axis axis_at(const LevelAxis* axes, I level) {
    if (bits(level == level[0]) == all_lanes) {
        const LevelAxis& a = axes[level[0]];
        return {splat(a.size), splat(a.offset), splat(a.mask), splat(a.base)};
    }
    Axis out;
    for (int i = 0; i < lanes; ++i) {
        const LevelAxis& a = axes[level[i]];
        out.size[i] = a.size, out.offset[i] = a.offset, out.mask[i] = a.mask, out.base[i] = a.base;
    }
    return out;
}
inline Axis across_at(const Texture& t, I level) { return axis_at(t.across, level); }
inline Axis down_at(const Texture& t, I level) { return axis_at(t.down, level); }
#endif

struct Taps {
    I first, second;  // texel numbers in the sheet
    F fraction;       // the weight of the second
};

// Unsigned arithmetic for texel numbers: a lane may hold anything before the masks.
inline I wrapping_add(I a, I b) { return I(U(a) + U(b)); }

// axis_taps in texels.cpp, in every lane.
inline Taps axis_taps(F u, int mode, const Axis& axis) {
    const I n = axis.size;
    const F size = to_float(n);
    if (mode != 0) {
        if (mode >= 2) {
            F m;
            for (int i = 0; i < lanes; ++i) m[i] = std::fmod(u[i], 2.0f);
            m = select(u < 0.0f, m + 2.0f, m);
            u = u - floor_of(u);
            u = select(floor_of(m) > 0.0f, 1.0f - u, u);
        } else {
            u = u - floor_of(u);
        }
    }
    const F t = u * size - 0.5f;
    const F i = floor_of(t);
    const F fraction = t - i;
    // Lanes with a power-of-two size and a coordinate in range find their texels in integers.
    const I whole = ((n & (n - 1)) == 0) & (t > -4194304.0f) & (t < 4194304.0f);
    const int whole_bits = bits(whole);
    Taps out{};
    if (whole_bits != 0) {
        const I k = truncate(i), next = wrapping_add(k, splat(1));
        const I a = mode == 0 ? (k & (n - 1)) : greater(k, splat(0));
        const I b = mode == 0 ? (next & (n - 1)) : lesser(next, n - 1);
        out.first = wrapping_add(wrapping_add(a, axis.offset) & axis.mask, axis.base);
        out.second = wrapping_add(wrapping_add(b, axis.offset) & axis.mask, axis.base);
        out.fraction = fraction;
    }
    if (whole_bits != all_lanes) {
        F first, second;
        if (mode == 0) {
            const F a = (i + 0.5f) / size, b = (i + 1.5f) / size;
            first = a - floor_of(a);
            second = b - floor_of(b);
        } else {
            const F a = (i + 0.5f) / size;
            first = select(0.0f < a, a, splat(0.0f));
            second = a + 1.0f / size;
            second = select(second >= 1.0f, 1.0f - 0.5f / size, second);
        }
        first = select((first >= 0.0f) & (first <= 1.0f), first, splat(0.0f));
        second = select((second >= 0.0f) & (second <= 1.0f), second, splat(0.0f));
        const F offset = to_float(axis.offset);
        const auto texel = [&](F tap) { return wrapping_add(truncate(size * tap + offset) & axis.mask, axis.base); };
        out.first = select(whole, out.first, texel(first));
        out.second = select(whole, out.second, texel(second));
        out.fraction =
            select(whole, out.fraction, select((fraction >= 0.0f) & (fraction <= 1.0f), fraction, splat(0.0f)));
    }
    return out;
}

// The four texels of every lane's sample: top-left, top-right, bottom-left, bottom-right.
struct Texels {
    U tl, tr, bl, br;
};

inline Texels fetch(const uint16_t* sheet, const Taps& across, const Taps& down) {
    static_assert(texture_sheet_texels == 1 << 11);
    const I row0 = down.first << 11, row1 = down.second << 11;
    const I taps[4] = {row0 + across.first, row0 + across.second, row1 + across.first, row1 + across.second};
    alignas(32) int32_t at[4 * lanes];
    std::memcpy(at, taps, sizeof at);
    // Texels are gathered sixteen bits at a time into the halves of a vector of eight.
    const auto gather8 = [&](const int32_t* k) {
        __m128i v = _mm_setzero_si128();
        v = _mm_insert_epi16(v, sheet[k[0]], 0);
        v = _mm_insert_epi16(v, sheet[k[1]], 1);
        v = _mm_insert_epi16(v, sheet[k[2]], 2);
        v = _mm_insert_epi16(v, sheet[k[3]], 3);
        v = _mm_insert_epi16(v, sheet[k[4]], 4);
        v = _mm_insert_epi16(v, sheet[k[5]], 5);
        v = _mm_insert_epi16(v, sheet[k[6]], 6);
        v = _mm_insert_epi16(v, sheet[k[7]], 7);
        return v;
    };
#if QZ3_LANES == 4
    const __m128i top = gather8(at), bottom = gather8(at + 8), zero = _mm_setzero_si128();
    return {U(_mm_unpacklo_epi16(top, zero)), U(_mm_unpackhi_epi16(top, zero)), U(_mm_unpacklo_epi16(bottom, zero)),
            U(_mm_unpackhi_epi16(bottom, zero))};
#else
    return {U(_mm256_cvtepu16_epi32(gather8(at))), U(_mm256_cvtepu16_epi32(gather8(at + 8))),
            U(_mm256_cvtepu16_epi32(gather8(at + 16))), U(_mm256_cvtepu16_epi32(gather8(at + 24)))};
#endif
}

// decode<format> in texels.cpp, in every lane: k / n as a division, as its tables are made.
template <int format>
inline Colour decode(U t) {
    const auto field = [&](int at, uint32_t mask) { return to_float(I((t >> at) & mask)); };
    if constexpr (format == 0) {
        return {field(10, 31) / 31.0f, field(5, 31) / 31.0f, field(0, 31) / 31.0f, 1.0f - field(15, 1)};
    } else if constexpr (format >= 1 && format <= 4) {
        constexpr int grey_at = format == 1 ? 0 : format == 2 ? 4 : format == 3 ? 8 : 12;
        constexpr int alpha_at = format == 1 ? 4 : format == 2 ? 0 : format == 3 ? 12 : 8;
        const F v = field(grey_at, 15) / 15.0f;
        return {v, v, v, field(alpha_at, 15) / 15.0f};
    } else if constexpr (format == 5 || format == 6) {
        const U byte = (t >> (format == 5 ? 0 : 8)) & 0xFF;
        const F v = to_float(I(byte)) / 255.0f;
        return {v, v, v, select(I(byte == 0xFF), splat(0.0f), splat(1.0f))};
    } else if constexpr (format == 7) {
        return {field(12, 15) / 15.0f, field(8, 15) / 15.0f, field(4, 15) / 15.0f, field(0, 15) / 15.0f};
    } else if constexpr (format >= 8 && format <= 11) {
        const U nibble = (t >> (4 * (format - 8))) & 15;
        const F v = to_float(I(nibble)) / 15.0f;
        return {v, v, v, select(I(nibble == 15), splat(0.0f), splat(1.0f))};
    } else {
        return {splat(0.0f), splat(0.0f), splat(0.0f), splat(0.0f)};
    }
}

// Where a tap takes the colour of a more opaque one.
inline void spread(Colour& to, const Colour& from) {
    const I more = from.a > to.a;
    to.r = select(more, from.r, to.r);
    to.g = select(more, from.g, to.g);
    to.b = select(more, from.b, to.b);
}

template <int format>
Colour sample_as(const Texture& c, I level, F u, F v) {
    level = lesser(greater(level, splat(0)), splat(texture_max_level));
    const Taps tu = axis_taps(u, c.wrap_u, across_at(c, level));
    const Taps tv = axis_taps(v, c.wrap_v, down_at(c, level));
    const Texels texels = fetch(c.texels, tu, tv);
    Colour tl = decode<format>(texels.tl), tr = decode<format>(texels.tr);
    Colour bl = decode<format>(texels.bl), br = decode<format>(texels.br);
    if (c.contour) {
        spread(tr, tl);
        spread(bl, tl);
        spread(tl, tr);
        spread(tl, bl);
        spread(br, tr);
        spread(br, bl);
        spread(tr, br);
        spread(bl, br);
    }
    return mix(mix(tl, tr, tu.fraction), mix(bl, br, tu.fraction), tv.fraction);
}

// Raster::sample in every lane, each at its own level and (u, v).
Colour sample(const Texture& c, I level, F u, F v) {
    switch (c.format) {
    case 0: return sample_as<0>(c, level, u, v);
    case 1: return sample_as<1>(c, level, u, v);
    case 2: return sample_as<2>(c, level, u, v);
    case 3: return sample_as<3>(c, level, u, v);
    case 4: return sample_as<4>(c, level, u, v);
    case 5: return sample_as<5>(c, level, u, v);
    case 6: return sample_as<6>(c, level, u, v);
    case 7: return sample_as<7>(c, level, u, v);
    case 8: return sample_as<8>(c, level, u, v);
    case 9: return sample_as<9>(c, level, u, v);
    case 10: return sample_as<10>(c, level, u, v);
    case 11: return sample_as<11>(c, level, u, v);
    default: return {splat(0.0f), splat(0.0f), splat(0.0f), splat(0.0f)};
    }
}

// --- a polygon's pixels ------------------------------------------------------------------------

// quad_depth's constants for the split from one corner: the diagonal, the side of it the next
// corner lies on, and for the triangle on either side (towards k + 1, then towards k + 3) its
// first edge, determinant and far corner's reciprocal depth.
struct QuadSplit {
    struct Half {
        float e1x, e1y, det, w_other;
    };
    float x_k, y_k, diag_x, diag_y, first_side, w_k, w_k2;
    Half half[2];

    void set(const DrawPoly& q, int corner) {
        const int k = corner & 3, k1 = (corner + 1) & 3, k2 = (corner + 2) & 3, k3 = (corner + 3) & 3;
        x_k = q.x[k], y_k = q.y[k];
        diag_x = q.x[k2] - q.x[k], diag_y = q.y[k2] - q.y[k];
        first_side = cross(diag_x, diag_y, q.x[k1] - q.x[k], q.y[k1] - q.y[k]);
        w_k = q.w[k], w_k2 = q.w[k2];
        const int others[2] = {k1, k3};
        for (int h = 0; h < 2; ++h) {
            half[h].e1x = q.x[others[h]] - q.x[k], half[h].e1y = q.y[others[h]] - q.y[k];
            half[h].det = cross(half[h].e1x, half[h].e1y, diag_x, diag_y);
            half[h].w_other = q.w[others[h]];
        }
    }

    // quad_depth at the lanes' points of one row.
    F depth(F px, float py) const {
        const float pyk = py - y_k;
        const F pxk = px - x_k;
        const F point_side = diag_x * pyk - diag_y * pxk;
        const I near_half = point_side * first_side >= 0.0f;
        const F e1x = select(near_half, splat(half[0].e1x), splat(half[1].e1x));
        const F e1y = select(near_half, splat(half[0].e1y), splat(half[1].e1y));
        const F det = select(near_half, splat(half[0].det), splat(half[1].det));
        const F w_other = select(near_half, splat(half[0].w_other), splat(half[1].w_other));
        const F towards_other = (pxk * diag_y - pyk * diag_x) / det;
        const F towards_k2 = (e1x * pyk - e1y * pxk) / det;
        const F w = w_k + (w_other - w_k) * towards_other + (w_k2 - w_k) * towards_k2;
        return select(abs_of(det) <= 1e-12f, splat(0.0f), w);
    }
};

// The values the shading reads at the corners it weights (a fan triangle's three, a quad's
// four), spread over the lanes.
struct Corners {
    F w[4];
    F attribute[4][attribute_count];
};

// What every pixel of one polygon shares.
struct Polygon {
    Surface& s;
    bool mean_value;  // a quad shaded with mean-value weights
    Texture texture, second;
    QuadSplit split[2];
    Corners quad;  // a mean-value quad's corners

    Polygon(Surface& surface, bool mean_value_quad) : s(surface), mean_value(mean_value_quad) {
        if (s.textured) {
            texture.set(s.texture);
            if (s.mesh.blend > 0) second.set(s.second);
        }
        if (mean_value) {
            split[0].set(s.poly, 0);
            split[1].set(s.poly, 1);
            static constexpr int corners[4] = {0, 1, 2, 3};
            set_corners(quad, corners, 4);
        }
    }

    void set_corners(Corners& out, const int* corner, int count) const {
        for (int j = 0; j < count; ++j) {
            out.w[j] = splat(s.poly.w[corner[j]]);
            for (int k = attr_z; k < attribute_count; ++k) out.attribute[j][k] = splat(s.poly.attributes[corner[j]][k]);
        }
    }
};

// Edge::at for the lanes' pixel centres on one row.
inline F edge_at(const Edge& e, F px, float py) {
    const float along = e.dx * (py - e.ay);
    return e.sign * (along - e.dy * (px - e.ax));
}

// mean_value_weights in raster_rows.cpp for the lanes' points of one row: the general formula
// in every lane, then where a lane's point is on an edge or at a corner, the weights of the
// first such edge or corner, corners first, as the one-point function decides.
void mean_value_weights(const DrawPoly& poly, F px, float py, F* weight) {
    F dx[4], r[4];
    float dy[4];
    for (int j = 0; j < 4; ++j) {
        dx[j] = poly.x[j] - px;
        dy[j] = poly.y[j] - py;
        r[j] = sqrt_of(dx[j] * dx[j] + dy[j] * dy[j]);
    }
    F denominator[4], tangent[4];
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) & 3;
        const F rr = r[j] * r[k];
        denominator[j] = rr + dx[j] * dx[k] + dy[j] * dy[k];
        tangent[j] = (dx[j] * dy[k] - dy[j] * dx[k]) / denominator[j];
    }
    F sum = splat(0.0f);
    for (int j = 0; j < 4; ++j) {
        weight[j] = (tangent[(j + 3) & 3] + tangent[j]) / r[j];
        sum = sum + weight[j];
    }
    const I even = abs_of(sum) <= 1e-20f;
    for (int j = 0; j < 4; ++j) weight[j] = select(even, splat(0.25f), weight[j] / sum);

    I at_corner = splat(0);
    for (int j = 0; j < 4; ++j) at_corner = at_corner | (r[j] < 1e-5f);
    I decided = at_corner;
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) & 3;
        const I on_edge = (denominator[j] <= 1e-6f * r[j] * r[k]) & ~decided;
        if (bits(on_edge) == 0) continue;
        const F t = r[j] / (r[j] + r[k]);
        for (int i = 0; i < 4; ++i)
            weight[i] = select(on_edge, i == j ? 1.0f - t : (i == k ? t : splat(0.0f)), weight[i]);
        decided = decided | on_edge;
    }
    if (bits(at_corner) == 0) return;
    decided = splat(0);
    for (int j = 0; j < 4; ++j) {
        const I here = (r[j] < 1e-5f) & ~decided;
        for (int i = 0; i < 4; ++i) weight[i] = select(here, splat(i == j ? 1.0f : 0.0f), weight[i]);
        decided = decided | here;
    }
}

// The first `count` floats from p, the other lanes 0; and the lanes of v set in `mask` to p.
// Neither touches a float past the group's own pixels, which may be another band's.
#if QZ3_LANES == 4
inline F load_first(const float* p, int count) {
    F v = splat(0.0f);
    if (count == lanes) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int i = 0; i < count; ++i) v[i] = p[i];
    }
    return v;
}
inline void store_where(float* p, I mask, F v) {
    const int set = bits(mask);
    for (int i = 0; i < lanes; ++i) {
        if (set >> i & 1) p[i] = v[i];
    }
}
#else
inline F load_first(const float* p, int count) { return F(_mm256_maskload_ps(p, __m256i(lane_index < count))); }
inline void store_where(float* p, I mask, F v) { _mm256_maskstore_ps(p, __m256i(mask), __m256(v)); }
#endif

// The lanes' colours as pixels, written where `written` has their bit.
inline void store_pixels(Rgba* plane, int written, F r, F g, F b, F a) {
    static_assert(sizeof(Rgba) == sizeof(__m128));
    __m128 pixel[lanes];
#if QZ3_LANES == 4
    __m128 c0 = __m128(r), c1 = __m128(g), c2 = __m128(b), c3 = __m128(a);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    pixel[0] = c0, pixel[1] = c1, pixel[2] = c2, pixel[3] = c3;
#else
    const __m256 rg_low = _mm256_unpacklo_ps(__m256(r), __m256(g)), rg_high = _mm256_unpackhi_ps(__m256(r), __m256(g));
    const __m256 ba_low = _mm256_unpacklo_ps(__m256(b), __m256(a)), ba_high = _mm256_unpackhi_ps(__m256(b), __m256(a));
    const __m256 p0 = _mm256_shuffle_ps(rg_low, ba_low, 0x44), p1 = _mm256_shuffle_ps(rg_low, ba_low, 0xEE);
    const __m256 p2 = _mm256_shuffle_ps(rg_high, ba_high, 0x44), p3 = _mm256_shuffle_ps(rg_high, ba_high, 0xEE);
    pixel[0] = _mm256_castps256_ps128(p0), pixel[1] = _mm256_castps256_ps128(p1);
    pixel[2] = _mm256_castps256_ps128(p2), pixel[3] = _mm256_castps256_ps128(p3);
    pixel[4] = _mm256_extractf128_ps(p0, 1), pixel[5] = _mm256_extractf128_ps(p1, 1);
    pixel[6] = _mm256_extractf128_ps(p2, 1), pixel[7] = _mm256_extractf128_ps(p3, 1);
#endif
    for (int i = 0; i < lanes; ++i) {
        if (written >> i & 1) _mm_storeu_ps(&plane[i].r, pixel[i]);
    }
}

inline void clear_pixels(Rgba* plane, int written) {
    if (written == all_lanes) {
        std::memset(static_cast<void*>(plane), 0, sizeof(Rgba) * lanes);
        return;
    }
    for (int i = 0; i < lanes; ++i) {
        if (written >> i & 1) plane[i] = Rgba{};
    }
}

// A library function of the live lanes' values, lane by lane; 0 in the others. The values go
// through memory so that the calls need not keep the vectors.
template <typename Function>
inline F each_live(I live, F v, Function function) {
    alignas(32) float in[lanes], out[lanes];
    std::memcpy(in, &v, sizeof in);
    const int live_bits = bits(live);
    for (int i = 0; i < lanes; ++i) out[i] = (live_bits >> i & 1) ? function(in[i]) : 0.0f;
    F result;
    std::memcpy(&result, out, sizeof result);
    return result;
}

// Surface::shade for the covered pixels `live` among the `count` from column x on, their values
// weighted over `corners` corners.
template <int corners>
void shade(Polygon& polygon, const Corners& c, const F* weight, I live, int count, int x, int y, F px) {
    Surface& s = polygon.s;
    const DrawPoly& p = s.poly;
    const Mesh& mesh = s.mesh;
    const float py = float(y) + 0.5f;
    F w_sum = splat(0.0f);
    for (int j = 0; j < corners; ++j) w_sum = w_sum + weight[j] * c.w[j];
    live &= w_sum > 0.0f;
    if (bits(live) == 0) return;
    const F inv_w = 1.0f / w_sum;
    const auto attribute = [&](int k) {
        F sum = splat(0.0f);
        for (int j = 0; j < corners; ++j) sum = sum + weight[j] * c.attribute[j][k];
        return sum * inv_w;
    };
    F z_value = w_sum;
    if constexpr (corners == 4) {
        z_value = greater(z_value, polygon.split[0].depth(px, py));
        if (p.convex) z_value = greater(z_value, polygon.split[1].depth(px, py));
    }
    live &= attribute(attr_facing) <= 0.0f;
    if (bits(live) == 0) return;

    const size_t first_pixel = size_t(y) * size_t(s.raster.width) + size_t(x);
    uint8_t* stencil = s.raster.stencil.data() + first_pixel;
    float* depth = s.raster.depth.data() + first_pixel;
    if (mesh.stencil) {
        for (int i = 0; i < count; ++i) {
            if (live[i] && (stencil[i] & 0x7F) != 0) {
                ++stencil[i];
                live[i] = 0;
            }
        }
    }
    const F d = load_first(depth, count);
    const I behind = s.list == 0 ? z_value < d : z_value <= d;
    if (mesh.stencil) {
        for (int i = 0; i < count; ++i) {
            if (live[i] && behind[i]) ++stencil[i];
        }
    }
    live &= ~behind;
    if (bits(live) == 0) return;

    F r = splat(s.red), g = splat(s.green), b = splat(s.blue), a = splat(s.alpha);
    if (s.textured) {
        const F u = attribute(attr_u), v = attribute(attr_v);
        const F lod = attribute(attr_lod) * w_sum * w_sum;
        const F detail = each_live(live, lod, [](float v) { return std::log2(v); });
        const F level = lesser(select(detail <= 0.0f, -detail, splat(0.0f)), splat(float(s.top_level)));
        const I level0 = truncate(level);
        const F fraction = level - to_float(level0);
        const I two_levels = (fraction > 0.0f) & live;
        const auto sample_levels = [&](const Texture& texture) {
            Colour t = sample(texture, level0, u, v);
            if (bits(two_levels) != 0) t = select(two_levels, mix(t, sample(texture, level0 + 1, u, v), fraction), t);
            return t;
        };
        Colour t = sample_levels(polygon.texture);
        if (mesh.blend > 0) t = mix(t, sample_levels(polygon.second), splat(mesh.blend));
        if (mesh.invert) t.r = 1.0f - t.r, t.g = 1.0f - t.g, t.b = 1.0f - t.b;
        r = r * t.r, g = g * t.g, b = b * t.b;
        if (mesh.contour || mesh.texture_alpha) {
            if (mesh.contour) live &= ~(t.a < 32.0f / 255.0f);
            if (mesh.texture_alpha) live &= s.list == 0 ? t.a >= 1.0f : t.a * s.alpha < 1.0f;
            a = t.a * s.alpha;
        }
    }
    live &= ~(a < 0.03125f);
    if (bits(live) == 0) return;

    const Viewport& vp = s.viewport;
    const F z = s.needs_z ? attribute(attr_z) : splat(0.0f);
    const I spot_active = -z >= vp.spot_start;
    F e = splat(0.0f);
    if (s.needs_z) {
        const SpotEllipse& ellipse = s.ellipse;
        const F ex = ((px - ellipse.x_offset) / ellipse.scale_x - ellipse.spot_x) / ellipse.spot_w;
        const float ey = ellipse.dy(y);
        const F inside = 1.0f - ex * ex - ey * ey;
        e = select(inside > 0.0f, inside, splat(0.0f));
    }
    if (mesh.lit) {
        F spot = splat(0.0f);
        if (vp.spot_extent != 0) {
            const F fall = lesser(splat(0.0f), vp.spot_start + s.spot_extent + z) / (s.spot_extent + 1) - 1.0f;
            spot = select(spot_active, splat(1.0f), splat(0.0f)) / (fall * fall) * e;
        }
        const F nx = attribute(attr_nx), ny = attribute(attr_ny), nz = attribute(attr_nz);
        const F sun_dot = vp.sun[0] * nx + vp.sun[1] * ny + vp.sun[2] * nz;
        F intensity = mesh.vertex_shade ? attribute(attr_shade) : sun_dot;
        intensity = select(intensity > 0.0f, select(intensity < 1.0f, intensity, splat(1.0f)), splat(0.0f));
        const F light = lesser(splat(1.0f), vp.sun_intensity * intensity + vp.ambient);
        r = r * lesser(splat(1.0f), light + spot * vp.spot_colour[0]);
        g = g * lesser(splat(1.0f), light + spot * vp.spot_colour[1]);
        b = b * lesser(splat(1.0f), light + spot * vp.spot_colour[2]);
        if (mesh.specular) {
            static constexpr float exponent[4] = {8, 16, 32, 64};
            static constexpr float factor[4] = {1.6f, 1.6f, 2.4f, 3.2f};
            F h = splat(0.0f);
            if (mesh.smooth) {
                const float e = exponent[s.shininess], f = factor[s.shininess];
                h = each_live(live, intensity, [e, f](float v) { return std::pow(v, e) * f; });
            } else {
                h = greater(splat(0.0f), 2.0f * sun_dot * nz - vp.sun[2]);
            }
            h = h * (vp.sun_intensity * mesh.specular_level);
            r = r + h, g = g + h, b = b + h;
            if (s.alpha < 1) a = greater(a, h);
        }
    }

    r = lesser(r, splat(1.0f)), g = lesser(g, splat(1.0f)), b = lesser(b, splat(1.0f));
    // std::clamp(v, 0, 1): min(max(v, 0), 1).
    const F fog_at = -z * vp.fog_density + vp.fog_start;
    const F at_least_0 = select(fog_at < 0.0f, splat(0.0f), fog_at);
    const F fog = select(1.0f < at_least_0, splat(1.0f), at_least_0) * mesh.fog_weight;
    const I fogged = fog > 0.0f;
    if (bits(fogged & live) != 0) {
        const F ev = select(spot_active, e, splat(0.0f));
        const float spot_r = vp.fog_spot * vp.fog_spot_colour[0], spot_g = vp.fog_spot * vp.fog_spot_colour[1],
                    spot_b = vp.fog_spot * vp.fog_spot_colour[2];
        r = select(fogged, r + (vp.fog_colour[0] * (spot_r * ev + vp.fog_ambient) - r) * fog, r);
        g = select(fogged, g + (vp.fog_colour[1] * (spot_g * ev + vp.fog_ambient) - g) * fog, g);
        b = select(fogged, b + (vp.fog_colour[2] * (spot_b * ev + vp.fog_ambient) - b) * fog, b);
    }

    // The writes: the depth, the stencil count, the colour with the alpha of its list.
    store_where(depth, live, z_value);
    const int written = bits(live);
    if (mesh.stencil) {
        for (int i = 0; i < count; ++i) stencil[i] = uint8_t(stencil[i] + (written >> i & 1));
    }
    const F alpha = s.list == 0 ? splat(1.0f) : lesser(a, splat(1.0f));
    Plane<Rgba>& plane = s.list == 0 ? s.raster.opaque : s.list == 1 ? s.raster.layer1 : s.raster.layer2;
    store_pixels(plane.data() + first_pixel, written, r, g, b, alpha);
    if (s.clears_layers) {
        clear_pixels(s.raster.layer1.data() + first_pixel, written);
        clear_pixels(s.raster.layer2.data() + first_pixel, written);
    }
}

// One row of a fan triangle: columns x_first to x_last, `lanes` at a time.
void shade_row(Polygon& polygon, const Corners& c, const FanTriangle& triangle, int y, int x_first, int x_last) {
    const float py = float(y) + 0.5f;
    for (int x = x_first; x <= x_last; x += lanes) {
        const int count = std::min(lanes, x_last - x + 1);
        const I in_row = lane_index < count;
        const F px = to_float(splat(x) + lane_index) + 0.5f;
        const F f12 = edge_at(triangle.e12, px, py), f20 = edge_at(triangle.e20, px, py),
                f01 = edge_at(triangle.e01, px, py);
        const I outside = triangle.positive ? ((f12 < 0.0f) | (f20 < 0.0f) | (f01 < 0.0f))
                                            : ((f12 > 0.0f) | (f20 > 0.0f) | (f01 > 0.0f));
        const I covered = in_row & ~outside;
        if (bits(covered) == 0) continue;
        if (polygon.mean_value) {
            F weight[4];
            mean_value_weights(polygon.s.poly, px, py, weight);
            shade<4>(polygon, c, weight, covered, count, x, y, px);
        } else {
            const F weight[3] = {f12 * triangle.inv_area, f20 * triangle.inv_area, f01 * triangle.inv_area};
            shade<3>(polygon, c, weight, covered, count, x, y, px);
        }
    }
}

}  // namespace

void QZ3_LANES_ENTRY(Surface& surface, bool mean_value, const FanTriangle* triangles, int count) {
    Polygon polygon(surface, mean_value);
    Corners fan;
    for (int t = 0; t < count; ++t) {
        const FanTriangle& triangle = triangles[t];
        if (!mean_value) polygon.set_corners(fan, triangle.corner, 3);
        const Corners& corners = mean_value ? polygon.quad : fan;
        for (int y = triangle.y_first; y <= triangle.y_last; ++y) {
            int x_first, x_last;
            if (triangle.row(y, x_first, x_last)) shade_row(polygon, corners, triangle, y, x_first, x_last);
        }
    }
}
