// Texels: the sixteen-bit formats, the mip levels' places in the sheet, and the bilinear sample
// with its wrap modes and the contour textures' colour spreading.
#include <algorithm>
#include <cmath>

#include "video/raster.h"
#include "video/raster_math.h"
#include "video/texels.h"

namespace video {

namespace {

// k / n for every k of a field, as the division gives them.
template <int n>
struct Fractions {
    float of[n + 1];
    constexpr Fractions() : of() {
        for (int k = 0; k <= n; ++k) of[k] = float(k) / float(n);
    }
};
constexpr Fractions<15> by15;
constexpr Fractions<31> by31;
constexpr Fractions<255> by255;

// The format is a template argument so that a sample's four taps decode without a switch each.
template <int format>
[[gnu::always_inline]] inline Rgba decode(uint32_t t) {
    if constexpr (format == 0) {
        return {by31.of[(t >> 10) & 31], by31.of[(t >> 5) & 31], by31.of[t & 31], float(1 - ((t >> 15) & 1))};
    } else if constexpr (format >= 1 && format <= 4) {
        // Grey and alpha in two of the four nibbles.
        constexpr int grey_at = format == 1 ? 0 : format == 2 ? 4 : format == 3 ? 8 : 12;
        constexpr int alpha_at = format == 1 ? 4 : format == 2 ? 0 : format == 3 ? 12 : 8;
        const float v = by15.of[(t >> grey_at) & 15];
        return {v, v, v, by15.of[(t >> alpha_at) & 15]};
    } else if constexpr (format == 5 || format == 6) {
        const uint32_t byte = (t >> (format == 5 ? 0 : 8)) & 0xFF;
        const float v = by255.of[byte];
        return {v, v, v, byte == 0xFF ? 0.0f : 1.0f};
    } else if constexpr (format == 7) {
        return {by15.of[(t >> 12) & 15], by15.of[(t >> 8) & 15], by15.of[(t >> 4) & 15], by15.of[t & 15]};
    } else if constexpr (format >= 8 && format <= 11) {
        const uint32_t nibble = (t >> (4 * (format - 8))) & 15;
        const float v = by15.of[nibble];
        return {v, v, v, nibble == 15 ? 0.0f : 1.0f};
    } else {
        return {};
    }
}

// Where one axis of a level sits in the sheet: `size` texels of the texture at `offset` inside
// the level's rectangle (offset and texel numbers masked by `mask`), which starts at `base`.
struct Axis {
    int size, offset, mask, base;
};

// The two texels along one axis that a coordinate reads, as numbers in the sheet, and the
// weight of the second.
struct Taps {
    int first, second;
    float fraction;
};

// The taps as fractions of the texture's size, then as texels: t = u x size - 0.5 between the
// texel centres i + 0.5 and i + 1.5; wrapping reduces the taps to the texture, mode 1 keeps them
// inside it, modes 2 and 3 mirror every other turn.
[[gnu::always_inline]] inline Taps axis_taps(float u, int mode, const Axis& axis) {
    const int n = axis.size;
    const float size = float(n);
    if (mode != 0) {
        if (mode >= 2) {
            float m = std::fmod(u, 2.0f);
            if (u < 0) m += 2;
            u = u - raster_math::floor(u);
            if (raster_math::floor(m) > 0) u = 1 - u;
        } else {
            u = u - raster_math::floor(u);
        }
    }
    const float t = u * size - 0.5f;
    const float i = raster_math::floor(t);
    const float fraction = t - i;
    if ((n & (n - 1)) == 0 && t > -4194304.0f && t < 4194304.0f) {
        // A texture of a power of two: the fractions times the size are exactly the texel
        // centres, so the texel numbers follow in integers.
        const int k = int(i);
        const int a = mode == 0 ? (k & (n - 1)) : std::max(0, k);
        const int b = mode == 0 ? ((k + 1) & (n - 1)) : std::min(k + 1, n - 1);
        return {((a + axis.offset) & axis.mask) + axis.base, ((b + axis.offset) & axis.mask) + axis.base, fraction};
    }
    float first, second;
    if (mode == 0) {
        const float a = (i + 0.5f) / size, b = (i + 1.5f) / size;
        first = a - raster_math::floor(a);
        second = b - raster_math::floor(b);
    } else {
        first = std::max(0.0f, (i + 0.5f) / size);
        second = (i + 0.5f) / size + 1.0f / size;
        if (second >= 1) second = 1 - 0.5f / size;
    }
    // Non-finite coordinates read the texture's first texel, unfiltered: the taps must convert
    // to texel numbers.
    if (!(first >= 0 && first <= 1)) first = 0;
    if (!(second >= 0 && second <= 1)) second = 0;
    const float offset = float(axis.offset);
    const auto texel = [&](float tap) { return (int(size * tap + offset) & axis.mask) + axis.base; };
    return {texel(first), texel(second), fraction >= 0 && fraction <= 1 ? fraction : 0.0f};
}

// Where the darker tap takes the colour of a more opaque one.
[[gnu::always_inline]] inline void spread(Rgba& to, const Rgba& from) {
    if (from.a > to.a) to.r = from.r, to.g = from.g, to.b = from.b;
}

template <int format>
Rgba sample_as(const TextureContext& c, int level, float u, float v) {
    level = std::clamp(level, 0, texture_max_level);
    // Texel numbers stay inside the level's rectangle, whatever the texture's position.
    const int column_mask = (texture_sheet_texels - 1) >> level, row_mask = (texture_bank_rows - 1) >> level;
    const Axis across{std::max(1, c.width >> level), (c.x >> level) & column_mask, column_mask,
                      texture_sheet_texels - (texture_sheet_texels >> level)};
    const Axis down{std::max(1, c.height >> level), (c.y >> level) & row_mask, row_mask,
                    texture_bank_rows * (c.bank & 1) + texture_bank_rows - (texture_bank_rows >> level)};
    const Taps tu = axis_taps(u, c.wrap_u, across), tv = axis_taps(v, c.wrap_v, down);
    const int c0 = tu.first, c1 = tu.second;
    const uint16_t* r0 = c.texels + size_t(tv.first) * texture_sheet_texels;
    const uint16_t* r1 = c.texels + size_t(tv.second) * texture_sheet_texels;

    Rgba tl = decode<format>(r0[c0]), tr = decode<format>(r0[c1]);
    Rgba bl = decode<format>(r1[c0]), br = decode<format>(r1[c1]);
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
    // The four channels side by side: each lane computes what the scalar formula would.
    typedef float Lanes __attribute__((vector_size(16)));
    const auto lanes = [](const Rgba& c) { return Lanes{c.r, c.g, c.b, c.a}; };
    const Lanes vtl = lanes(tl), vtr = lanes(tr), vbl = lanes(bl), vbr = lanes(br);
    const Lanes top = vtl + (vtr - vtl) * tu.fraction;
    const Lanes bottom = vbl + (vbr - vbl) * tu.fraction;
    const Lanes out = top + (bottom - top) * tv.fraction;
    return {out[0], out[1], out[2], out[3]};
}

}  // namespace

TexelRect mip_level_rect(int bank, int level) {
    level = std::clamp(level, 0, texture_max_level);
    const int w = texture_sheet_texels >> level, h = texture_bank_rows >> level;
    return {texture_sheet_texels - w, texture_bank_rows * (bank & 1) + texture_bank_rows - h, w, h};
}

TexelRect mip_image_rect(int bank, int x, int y, int width, int height, int level) {
    const TexelRect area = mip_level_rect(bank, level);
    level = std::clamp(level, 0, texture_max_level);
    return {area.x + (x >> level), area.y + (y >> level), width >> level, height >> level};
}

Rgba decode_texel(int format, uint16_t texel) {
    switch (format) {
    case 0: return decode<0>(texel);
    case 1: return decode<1>(texel);
    case 2: return decode<2>(texel);
    case 3: return decode<3>(texel);
    case 4: return decode<4>(texel);
    case 5: return decode<5>(texel);
    case 6: return decode<6>(texel);
    case 7: return decode<7>(texel);
    case 8: return decode<8>(texel);
    case 9: return decode<9>(texel);
    case 10: return decode<10>(texel);
    case 11: return decode<11>(texel);
    default: return {};
    }
}

Rgba Raster::sample(const TextureContext& c, int level, float u, float v) {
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
    default: return {};
    }
}

}  // namespace video
