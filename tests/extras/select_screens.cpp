#include "tests/extras/select_screens.h"

#include <cmath>

namespace fixtures {

namespace {

uint32_t hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

}  // namespace

Picture select_screen(int screen) {
    Picture p(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 494; ++x) {
            const double g = y / 383.0;
            const double t =
                16 * std::sin((x + y) * 0.35) + 10 * std::sin((x - 2 * y) * 0.21) + double(hash(x, y) % 13) - 6;
            const int d = std::min(x, 493 - x);
            const double dark = 0.55 + 0.45 * std::min(d / 120.0, 1.0);
            int c[3] = {int((70 + 90 * g + t) * dark), int((50 + 40 * (1 - g) + t) * dark),
                        int((130 + 60 * g + t) * dark)};
            // The faces' box: bright tiles with hard borders.
            if (x >= 150 && x < 344 && y >= 40 && y < 340) {
                const bool border = (x - 150) % 32 < 3 || (y - 40) % 40 < 3;
                const int v = border ? 250 : int(hash(x / 32, y / 40) % 180);
                c[0] = v, c[1] = 255 - v, c[2] = v / 2;
            }
            if (portrait_row(screen, y) && (x < 150 || x >= 344)) {
                const double cx = x < 150 ? 70 : 420, cy = 165;
                const double r = std::hypot(x - cx, (y - cy) * 0.8);
                c[0] = int(230 - r * 1.2), c[1] = int(150 + 60 * std::sin(r * 0.15)), c[2] = int(90 + (y % 23) * 4);
            }
            p[size_t(y) * width + x] = pixel(c[0], c[1], c[2]);
        }
    for (int y = 0; y < height; ++y) {
        uint32_t* row = p.data() + size_t(y) * width;
        row[494] = row[495] = row[493];
    }
    // Small undrawn gaps near the edges.
    for (int y = 300; y < 304; ++y)
        for (int x = 30; x < 34; ++x) p[size_t(y) * width + x] = 0;
    for (int x = 460; x < 463; ++x) p[size_t(150) * width + x] = 0;
    return p;
}

Picture front_text() {
    Picture p(size_t(width) * height, 0);
    auto text = [&](int top, int left, int right) {
        for (int y = top; y < top + 8; ++y)
            for (int x = left; x < right; ++x)
                if ((x % 7 < 4 && y % 8 < 6) || y == top + 3) p[size_t(y) * width + x] = pixel(240, 240, 220);
    };
    text(12, 0, 90);
    text(350, 400, 496);
    return p;
}

Picture undrawn() { return Picture(size_t(width) * height, 0); }

Picture uniform(uint32_t colour) { return Picture(size_t(width) * height, colour); }

}  // namespace fixtures
