// Draws check.bmp, the tick of a finished connection step on the online screens: a thick white
// tick with round ends and a soft shadow below it, on a transparent field of 64 x 64 pixels, so
// that the screens can show it from 18 dp at 720p to 60 pixels at 4K without blurring it up.
//
//   menu-check <folder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

namespace {

constexpr int size = 64;

// Distance from a point to the segment a-b.
float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// How much of the pixel (x, y) the tick covers, offset by (ox, oy), with a stroke half-width w.
float tick_cover(int x, int y, float ox, float oy, float w) {
    float cover = 0;
    // 4 x 4 samples a pixel.
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const float px = x + (sx + 0.5f) / 4 - ox, py = y + (sy + 0.5f) / 4 - oy;
            const float d =
                std::min(segment_distance(px, py, 12, 33, 26, 47), segment_distance(px, py, 26, 47, 52, 17));
            if (d < w) cover += 1.0f / 16;
        }
    return cover;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: menu-check <folder>\n", stderr);
        return 2;
    }
    std::vector<uint8_t> rgba(size * size * 4, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float tick = tick_cover(x, y, 0, 0, 5.5f);
            const float shadow = 0.45f * tick_cover(x, y, 0, 2.5f, 6.5f);
            // The white tick over its dark shadow.
            const float alpha = tick + shadow * (1 - tick);
            const float white = alpha > 0 ? tick / alpha : 0;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = static_cast<uint8_t>(std::lround(10 + white * 245));
            p[1] = static_cast<uint8_t>(std::lround(15 + white * 240));
            p[2] = static_cast<uint8_t>(std::lround(38 + white * 217));
            p[3] = static_cast<uint8_t>(std::lround(alpha * 255));
        }
    SDL_Surface* surface = SDL_CreateSurfaceFrom(size, size, SDL_PIXELFORMAT_RGBA32, rgba.data(), size * 4);
    const std::string path = std::string(argv[1]) + "/check.bmp";
    if (!surface || !SDL_SaveBMP(surface, path.c_str())) {
        std::fprintf(stderr, "menu-check: %s cannot be written: %s\n", path.c_str(), SDL_GetError());
        return 1;
    }
    SDL_DestroySurface(surface);
    return 0;
}
