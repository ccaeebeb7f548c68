// The CRT presets, the per-pixel function in double precision and as tables, and the pass over
// the composed target.
#include "display/crt_pass.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "video/row_pool.h"

const CrtPreset crt_presets[crt_preset_count] = {
    {"Off", 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"Orvex arcade (ARI, 9300 K)",
     2.5,
     {{1.327213, -0.3802109, -0.1003608}, {-0.0241849, 0.9544506, 0.0807359}, {-0.0239586, -0.0409736, 1.407656}}},
    {"Sony PVM-20M2U (9300 K)",
     2.25,
     {{0.9241392, -0.0690701, -0.0084279}, {0.0231962, 0.9729222, 0.0148832}, {-0.0054876, 0.0098221, 1.33839}}},
    {"BT.601 NTSC (9300 K, Japan)",
     0,
     {{0.7822491, 0.0506169, 0.0137752}, {0.0147969, 0.9741745, 0.0220302}, {-0.0013501, -0.0044077, 1.348482}}},
    {"BT.601 NTSC (6500 K, US)",
     0,
     {{0.9395421, 0.0501814, 0.0102766}, {0.0177722, 0.9657929, 0.0164349}, {-0.0016216, -0.0043697, 1.005991}}},
    {"BT.601 PAL (6500 K, Europe, Australia)", 0, {{1.044043, -0.0440432, 0}, {0, 1, 0}, {0, 0.0117934, 0.9882066}}},
};

namespace {

const CrtPreset& preset(int crt_colours) { return crt_presets[std::clamp(crt_colours, 0, crt_preset_count - 1)]; }

double curve_exponent(int crt_colours, int gamma) {
    double e = preset(crt_colours).exponent;
    if (gamma != 100) e = (e > 0 ? e : 2.2) / (gamma / 100.0);
    return e;
}

double srgb_decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double srgb_encode(double o) { return o <= 0.0031308 ? 12.92 * o : 1.055 * std::pow(o, 1 / 2.4) - 0.055; }

}  // namespace

bool crt_pass_wanted(int crt_colours, int brightness, int gamma) {
    return crt_colours != 0 || brightness != 100 || gamma != 100;
}

CrtUniforms crt_uniforms(int crt_colours, int brightness, int gamma) {
    const CrtPreset& p = preset(crt_colours);
    const double b = std::pow(brightness / 100.0, 2.2);
    CrtUniforms u;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) u.m[row][col] = float(b * p.matrix[row][col]);
    u.m[0][3] = float(curve_exponent(crt_colours, gamma));
    return u;
}

uint32_t crt_pixel_exact(int crt_colours, int brightness, int gamma, uint32_t pixel) {
    const CrtPreset& p = preset(crt_colours);
    const double b = std::pow(brightness / 100.0, 2.2);
    const double e = curve_exponent(crt_colours, gamma);
    double linear[3];
    for (int ch = 0; ch < 3; ++ch) {
        const double c = ((pixel >> (8 * ch)) & 0xFF) / 255.0;
        linear[ch] = e > 0 ? std::pow(c, e) : srgb_decode(c);
    }
    uint32_t out = pixel & 0xFF000000u;
    for (int row = 0; row < 3; ++row) {
        double o = 0;
        for (int col = 0; col < 3; ++col) o += b * p.matrix[row][col] * linear[col];
        o = std::clamp(o, 0.0, 1.0);
        out |= uint32_t(std::lround(srgb_encode(o) * 255)) << (8 * row);
    }
    return out;
}

void CrtTables::build(const CrtUniforms& uniforms) {
    const double e = uniforms.m[0][3];
    const double scale = double(encode_steps << share_bits);
    for (int v = 0; v < 256; ++v) {
        const double linear = e > 0 ? std::pow(v / 255.0, e) : srgb_decode(v / 255.0);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                shares[row][col][v] = int32_t(std::lround(double(uniforms.m[row][col]) * linear * scale));
    }
    for (int i = 0; i <= encode_steps; ++i)
        encode[i] = uint8_t(std::lround(srgb_encode(double(i) / encode_steps) * 255));
}

uint32_t CrtTables::apply(uint32_t pixel) const {
    const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
    uint32_t out = pixel & 0xFF000000u;
    for (int row = 0; row < 3; ++row) {
        const int32_t sum = shares[row][0][r] + shares[row][1][g] + shares[row][2][b];
        const int32_t step = std::clamp((sum + (1 << (share_bits - 1))) >> share_bits, 0, encode_steps);
        out |= uint32_t(encode[step]) << (8 * row);
    }
    return out;
}

void CrtTables::apply_rows(const void* in, int in_pitch, void* out, int out_pitch, int width, int first,
                           int end) const {
    for (int y = first; y < end; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(in) + size_t(y) * in_pitch);
        uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + size_t(y) * out_pitch);
        for (int x = 0; x < width; ++x) dst[x] = apply(src[x]);
    }
}

CrtPass::~CrtPass() { forget(); }

void CrtPass::forget() {
    if (output) SDL_DestroyTexture(output);
    output = nullptr;
    output_w = output_h = 0;
    uploaded_crt_colours = -1;
}

void CrtPass::fail(const char* reason) {
    std::fprintf(stderr, "CRT colours, brightness and gamma: not on this renderer (%s)\n", reason);
    failed = true;
    forget();
}

bool CrtPass::ensure(SDL_Renderer* for_renderer) {
    if (for_renderer != renderer) {
        // Textures of another renderer are not this one's to destroy; that renderer took them.
        output = nullptr;
        forget();
        renderer = for_renderer;
        failed = false;
        if (std::getenv("QZ3_TEST_CRT_FAILED")) fail("QZ3_TEST_CRT_FAILED");
    }
    return !failed;
}

bool CrtPass::run(SDL_Renderer* on, int crt_colours, int brightness, int gamma, row_pool& pool) {
    if (!ensure(on)) return false;
    SDL_Surface* read = SDL_RenderReadPixels(on, nullptr);
    if (read && read->format != SDL_PIXELFORMAT_ABGR8888) {
        SDL_Surface* converted = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
        SDL_DestroySurface(read);
        read = converted;
    }
    if (!read) {
        fail(SDL_GetError());
        return false;
    }
    const int w = read->w, h = read->h;
    if (!output || output_w != w || output_h != h) {
        if (output) SDL_DestroyTexture(output);
        output = SDL_CreateTexture(on, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        output_w = output ? w : 0;
        output_h = output ? h : 0;
        if (output) {
            SDL_SetTextureBlendMode(output, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(output, SDL_SCALEMODE_NEAREST);
        }
    }
    if (crt_colours != uploaded_crt_colours || brightness != uploaded_brightness || gamma != uploaded_gamma) {
        tables.build(crt_uniforms(crt_colours, brightness, gamma));
        uploaded_crt_colours = crt_colours;
        uploaded_brightness = brightness;
        uploaded_gamma = gamma;
    }
    void* locked = nullptr;
    int pitch = 0;
    if (!output || !SDL_LockTexture(output, nullptr, &locked, &pitch)) {
        // No texture to draw the result from this time: the picture goes out without the pass.
        SDL_DestroySurface(read);
        return false;
    }
    const void* in = read->pixels;
    const int in_pitch = read->pitch;
    pool.run(
        h, [&](int first, int end) { tables.apply_rows(in, in_pitch, locked, pitch, w, first, end); }, 4);
    SDL_UnlockTexture(output);
    SDL_DestroySurface(read);
    SDL_SetRenderTarget(on, nullptr);
    SDL_RenderTexture(on, output, nullptr, nullptr);
    return true;
}
