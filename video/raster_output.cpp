// The planes as 32-bit pixels: the premultiplied resolve for the window and the opaque
// composite over a 2D picture for screenshots. Both lay the translucent layers over the opaque
// plane by one rule.
#include <algorithm>
#include <cmath>

#include "video/raster.h"
#include "video/row_pool.h"

namespace video {

namespace {

// 0..1, NaN counting as 0.
inline float unit(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

inline uint32_t pack_resolved(float r, float g, float b, float a) {
    const auto byte = [](float v) { return uint32_t(int(unit(v) * 255 + 0.5f)); };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

// What the two translucent layers lay over the opaque plane at one sample: a colour and its
// weight (0: no layer).
struct Layers {
    float r = 0, g = 0, b = 0, weight = 0;
};

inline Layers layers_at(const Rgba& t1, const Rgba& t2) {
    if (t1.a * t2.a > 0) {
        const float m = (t2.a + (1 - t1.a)) * 0.5f;
        return {t1.r + (t2.r - t1.r) * m, t1.g + (t2.g - t1.g) * m, t1.b + (t2.b - t1.b) * m, 1.0f};
    }
    if (t1.a > 0) return {t1.r, t1.g, t1.b, t1.a};
    if (t2.a > 0) return {t2.r, t2.g, t2.b, t2.a};
    return {};
}

}  // namespace

namespace {

// One output row of the resolve: `factor` plane rows from `first` on, `columns` pixels out.
// A constant factor (1 and 2, the usual ones) lets the compiler unroll the samples' loops.
// Without layers, the translucent planes are all zero there and are not read.
template <int constant_factor, bool with_layers>
void resolve_row(const Rgba* opaque, const Rgba* layer1, const Rgba* layer2, size_t first, size_t width, int columns,
                 int any_factor, uint32_t* line) {
    const int factor = constant_factor > 0 ? constant_factor : any_factor;
    const float scale = 1.0f / float(factor * factor);
    for (int ox = 0; ox < columns; ++ox) {
        float sr = 0, sg = 0, sb = 0, sa = 0;
        for (int j = 0; j < factor; ++j) {
            const size_t row = first + size_t(j) * width;
            for (int i = 0; i < factor; ++i) {
                const size_t s = row + size_t(ox * factor + i);
                const Rgba& o = opaque[s];
                float r = o.r * o.a, g = o.g * o.a, b = o.b * o.a, a = o.a;
                const Layers l = with_layers ? layers_at(layer1[s], layer2[s]) : Layers{};
                if (l.weight > 0) {
                    const float keep = 1 - l.weight;
                    r = r * keep + l.r * l.weight;
                    g = g * keep + l.g * l.weight;
                    b = b * keep + l.b * l.weight;
                    a = a * keep + l.weight;
                }
                sr += unit(r), sg += unit(g), sb += unit(b), sa += unit(a);
            }
        }
        line[ox] = pack_resolved(sr * scale, sg * scale, sb * scale, sa * scale);
    }
}

}  // namespace

void Raster::resolve_rows(const Resolve& out, int first_row, int end_row) const {
    resolve_band(out, first_row, end_row, true);
}

void Raster::resolve_band(const Resolve& out, int first_row, int end_row, bool with_layers) const {
    const int factor = std::max(out.factor, 1);
    const int out_w = width / factor, out_h = height / factor;
    if (out.pixels == nullptr || out_w <= 0 || out_h <= 0 || opaque.size() < size_t(width) * size_t(height)) return;
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, out_h);
    const size_t w = size_t(width);
    for (int oy = first_row; oy < end_row; ++oy) {
        uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out.pixels) + size_t(oy) * out.stride);
        const size_t first = size_t(oy) * size_t(factor) * w;
        const Rgba *o = opaque.data(), *l1 = layer1.data(), *l2 = layer2.data();
        if (with_layers) {
            switch (factor) {
            case 1: resolve_row<1, true>(o, l1, l2, first, w, out_w, 1, line); break;
            case 2: resolve_row<2, true>(o, l1, l2, first, w, out_w, 2, line); break;
            default: resolve_row<0, true>(o, l1, l2, first, w, out_w, factor, line); break;
            }
        } else {
            switch (factor) {
            case 1: resolve_row<1, false>(o, l1, l2, first, w, out_w, 1, line); break;
            case 2: resolve_row<2, false>(o, l1, l2, first, w, out_w, 2, line); break;
            default: resolve_row<0, false>(o, l1, l2, first, w, out_w, factor, line); break;
            }
        }
    }
}

void Raster::to_premultiplied(uint32_t* out, size_t stride, int factor) const {
    const Resolve picture{out, stride, factor};
    const int out_h = height / std::max(factor, 1);
    if (out_h <= 0) return;
    row_pool::instance().run(
        out_h, [&](int begin, int end) { resolve_rows(picture, begin, end); }, 2);
}

void Raster::composite(const uint32_t* picture, uint32_t* destination) const {
    const size_t samples = size_t(width) * size_t(height);
    if (opaque.size() < samples) return;
    const auto byte = [](float v) { return uint32_t(std::lroundf(unit(v) * 255)); };
    for (size_t s = 0; s < samples; ++s) {
        const uint32_t p = picture[s];
        float r = float(p & 0xFF) / 255.0f, g = float((p >> 8) & 0xFF) / 255.0f, b = float((p >> 16) & 0xFF) / 255.0f;
        const Rgba& o = opaque[s];
        if (o.a > 0) {
            r += (o.r - r) * o.a;
            g += (o.g - g) * o.a;
            b += (o.b - b) * o.a;
        }
        const Layers l = layers_at(layer1[s], layer2[s]);
        if (l.weight > 0) {
            r += (l.r - r) * l.weight;
            g += (l.g - g) * l.weight;
            b += (l.b - b) * l.weight;
        }
        destination[s] = byte(r) | byte(g) << 8 | byte(b) << 16 | 0xFF000000u;
    }
}

}  // namespace video
