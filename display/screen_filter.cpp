// The screen filter's rows, its gain and its texture.
#include "display/screen_filter.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

#include "video/row_pool.h"

std::vector<float> screen_filter_profile(int height, int kind) {
    std::vector<float> profile(size_t(std::max(height, 0)));
    const float rows = float(height) / 384.0f;
    const long n = std::lroundf(rows);
    const long m = std::max(n, 1L);
    const float depth = std::clamp((rows - 1.5f) / 1.5f, 0.0f, 1.0f) * (kind == 2 ? 0.45f : 0.6f);
    for (int j = 0; j < height; ++j) {
        const float phase = n == 2 ? float(j & 1) * 0.5f : (float(j % m) + 0.5f) / float(m);
        profile[size_t(j)] = 1.0f - (1.0f - std::sin(phase * float(M_PI))) * depth;
    }
    return profile;
}

void screen_filter_value(int kind, float profile, int i, int width, float y, float rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = profile;
    if (kind != 2) return;
    for (int c = 0; c < 3; ++c)
        if (c != i % 3) rgb[c] *= 0.78f;
    const float x = (float(i) + 0.5f) / float(width);
    const float dx = 2 * x - 1, dy = 2 * y - 1;
    const float d = std::min(1.0f, (dx * dx + dy * dy) / 2);
    const float vignette = 1 - 0.22f * d * d;
    for (int c = 0; c < 3; ++c) rgb[c] *= vignette;
}

float screen_filter_gain(const std::vector<float>& profile, int width, int kind, bool doubling_blend) {
    if (!doubling_blend) return 255.0f;
    const int height = int(profile.size());
    double sum = 0;
    long count = 0;
    for (int j = 0; j < height; j += 3) {
        const float y = (float(j) + 0.5f) / float(height);
        for (int i = 0; i < width; i += 7) {
            float rgb[3];
            screen_filter_value(kind, profile[size_t(j)], i, width, y, rgb);
            sum += double(rgb[0]) + rgb[1] + rgb[2];
            count += 3;
        }
    }
    const double mean = count ? sum / double(count) : 1.0;
    return float(255.0 * std::min(1.0 / mean, 1.4) * 0.5);
}

void fill_screen_filter(std::vector<uint32_t>& pixels, int width, int height, int kind, bool doubling_blend,
                        row_pool& pool) {
    pixels.resize(size_t(width) * size_t(height));
    const std::vector<float> profile = screen_filter_profile(height, kind);
    const float gain = screen_filter_gain(profile, width, kind, doubling_blend);
    auto byte = [gain](float v) { return uint32_t(std::min(v * gain + 0.5f, 255.0f)); };
    pool.run(height, [&](int first, int end) {
        for (int j = first; j < end; ++j) {
            const float y = (float(j) + 0.5f) / float(height);
            uint32_t* row = pixels.data() + size_t(j) * size_t(width);
            for (int i = 0; i < width; ++i) {
                float rgb[3];
                screen_filter_value(kind, profile[size_t(j)], i, width, y, rgb);
                row[i] = 0xFF000000u | byte(rgb[0]) << 16 | byte(rgb[1]) << 8 | byte(rgb[2]);
            }
        }
    });
}

ScreenFilter::~ScreenFilter() {
    if (texture) SDL_DestroyTexture(texture);
}

void ScreenFilter::drop() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    width = height = kind = 0;
}

void ScreenFilter::draw(SDL_Renderer* renderer, const SDL_FRect& picture, int wanted_kind, row_pool& pool) {
    const int x = int(std::lround(picture.x)), y = int(std::lround(picture.y));
    const int w = int(std::lround(picture.x + picture.w)) - x, h = int(std::lround(picture.y + picture.h)) - y;
    if (w <= 0 || h <= 0) return;
    if (!texture || w != width || h != height || wanted_kind != kind) {
        drop();
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!texture) return;  // no filter for this picture
        // colour = source x destination + destination x source; alpha = destination alpha.
        const SDL_BlendMode doubling =
            SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_SRC_COLOR, SDL_BLENDOPERATION_ADD,
                                       SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
        doubling_blend = SDL_SetTextureBlendMode(texture, doubling);
        if (!doubling_blend) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_MOD);
        fill_screen_filter(pixels, w, h, wanted_kind, doubling_blend, pool);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
        width = w;
        height = h;
        kind = wanted_kind;
    }
    const SDL_FRect to = {float(x), float(y), float(w), float(h)};
    SDL_RenderTexture(renderer, texture, nullptr, &to);
}
