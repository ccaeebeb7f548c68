// Draws the pictures of the document engine's fixture documents into a folder: flags.png, a
// sprite sheet of eight flags (48 x 32 pixels each: fr de it jp ru kr ua, then xx for an
// unknown country), and check.bmp, the tick of a finished step.
//
//   ui-fixture-pictures <folder>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "tests/ui/png_writer.h"

namespace {

constexpr int flag_w = 48, flag_h = 32, flags = 8;

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgba;
    Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    void put(int x, int y, uint32_t colour, uint8_t alpha = 255) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<uint8_t>(colour >> 16), p[1] = static_cast<uint8_t>(colour >> 8),
        p[2] = static_cast<uint8_t>(colour);
        p[3] = alpha;
    }
    void fill(int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(x, y, colour);
    }
    // A disc with a soft edge.
    void disc(float cx, float cy, float r, uint32_t colour) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                if (d < r - 0.5f)
                    put(x, y, colour);
                else if (d < r + 0.5f) {
                    // Blend into what is there.
                    uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                    const float a = r + 0.5f - d;
                    const uint8_t c[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                          static_cast<uint8_t>(colour)};
                    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(p[i] * (1 - a) + c[i] * a);
                }
            }
    }
};

void draw_flags(Canvas& c) {
    auto flag = [&](int index, auto draw) {
        Canvas f(flag_w, flag_h);
        draw(f);
        for (int y = 0; y < flag_h; ++y)
            for (int x = 0; x < flag_w; ++x) {
                const uint8_t* p = &f.rgba[(static_cast<size_t>(y) * flag_w + x) * 4];
                c.put(index * flag_w + x, y, (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2], p[3]);
            }
    };
    auto vertical = [](uint32_t a, uint32_t b, uint32_t d) {
        return
            [=](Canvas& f) { f.fill(0, 0, 16, flag_h, a), f.fill(16, 0, 32, flag_h, b), f.fill(32, 0, 48, flag_h, d); };
    };
    auto horizontal = [](uint32_t a, uint32_t b, uint32_t d) {
        return [=](Canvas& f) {
            f.fill(0, 0, flag_w, 11, a), f.fill(0, 11, flag_w, 21, b), f.fill(0, 21, flag_w, flag_h, d);
        };
    };
    flag(0, vertical(0x0055A4, 0xFFFFFF, 0xEF4135));
    flag(1, horizontal(0x000000, 0xDD0000, 0xFFCE00));
    flag(2, vertical(0x009246, 0xFFFFFF, 0xCE2B37));
    flag(3, [](Canvas& f) { f.fill(0, 0, flag_w, flag_h, 0xFFFFFF), f.disc(24, 16, 9.6f, 0xBC002D); });
    flag(4, horizontal(0xFFFFFF, 0x0039A6, 0xD52B1E));
    flag(5, [](Canvas& f) {
        f.fill(0, 0, flag_w, flag_h, 0xFFFFFF);
        f.disc(24, 16, 8, 0xCD2E3A);
        for (int y = 16; y < 25; ++y)
            for (int x = 16; x < 33; ++x)
                if (std::hypot(x + 0.5f - 24, y + 0.5f - 16) < 8) f.put(x, y, 0x0047A0);
    });
    flag(6, [](Canvas& f) { f.fill(0, 0, flag_w, 16, 0x0057B7), f.fill(0, 16, flag_w, flag_h, 0xFFD700); });
    flag(7, [](Canvas& f) {
        f.fill(0, 0, flag_w, flag_h, 0x5D6690);
        f.fill(2, 2, flag_w - 2, flag_h - 2, 0x2A3160);
    });
}

void draw_check(Canvas& c) {
    // Two thick strokes of a tick, white on transparent.
    auto stroke = [&](float x0, float y0, float x1, float y1, float w) {
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float dx = x1 - x0, dy = y1 - y0;
                const float t = std::fmax(0, std::fmin(1, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)));
                const float d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
                if (d < w) c.put(x, y, 0xFFFFFF, 255);
            }
    };
    stroke(4, 13, 10, 19, 2.2f);
    stroke(10, 19, 20, 6, 2.2f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ui-fixture-pictures <folder>\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    Canvas sheet(flag_w * flags, flag_h);
    draw_flags(sheet);
    std::string error;
    if (!uitest::write_png(folder + "/flags.png", sheet.rgba.data(), sheet.width, sheet.height, sheet.width * 4,
                           error)) {
        std::fprintf(stderr, "ui-fixture-pictures: %s\n", error.c_str());
        return 1;
    }
    Canvas check(24, 24);
    draw_check(check);
    SDL_Surface* surface =
        SDL_CreateSurfaceFrom(check.width, check.height, SDL_PIXELFORMAT_RGBA32, check.rgba.data(), check.width * 4);
    const std::string bmp = folder + "/check.bmp";
    if (!surface || !SDL_SaveBMP(surface, bmp.c_str())) {
        std::fprintf(stderr, "ui-fixture-pictures: %s cannot be written: %s\n", bmp.c_str(), SDL_GetError());
        return 1;
    }
    SDL_DestroySurface(surface);
    return 0;
}
