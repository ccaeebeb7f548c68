// The picture's aspect and its rectangles in the window.
#include <SDL3/SDL.h>

#include "display/window.h"

namespace {

// Indexed by the picture_shape setting: fit (the window's own ratio), 4:3, 16:10, 16:9, 21:9.
constexpr float shape_ratios[5] = {0.0f, 4.0f / 3.0f, 1.6f, 16.0f / 9.0f, 64.0f / 27.0f};

}  // namespace

float shape_ratio(int shape) { return shape >= 0 && shape < 5 ? shape_ratios[shape] : 0.0f; }

float picture_aspect(const WindowState& window) {
    float ratio = shape_ratio(window.shape);
    // A fixed shape in a window sized exactly to it follows the window, so that no bar of a
    // pixel or two is left by the rounding of the window's size.
    if (ratio > 0 && !window.fit) return ratio;
    int w = 0, h = 0;
    if (window.window) SDL_GetWindowSizeInPixels(window.window, &w, &h);
    if (h <= 0) return 16.0f / 9.0f;
    return SDL_clamp(float(w) / float(h), 4.0f / 3.0f, 80.0f / 9.0f);
}

void picture_rects(const WindowState& window, SDL_FRect& picture, SDL_FRect& four_three) {
    int out_w = 0, out_h = 0;
    if (window.renderer) SDL_GetRenderOutputSize(window.renderer, &out_w, &out_h);
    float a = picture_aspect(window);
    float W = float(out_w), H = float(out_h);
    float w, h;
    if (H > 0 && W / H > a) {
        w = a * H;
        h = H;
    } else {
        w = W;
        h = W / a;
    }
    picture = {(W - w) / 2, (H - h) / 2, w, h};
    float part = 4 * h / 3;
    four_three = {picture.x + (w - part) / 2, picture.y, part, h};
}
