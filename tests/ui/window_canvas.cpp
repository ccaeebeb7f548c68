#include "tests/ui/window_canvas.h"

#include "tests/ui/png_writer.h"

namespace uitest {

WindowCanvas::WindowCanvas(int width, int height, const std::string& renderer) : width_(width), height_(height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        error_ = std::string("SDL video does not start: ") + SDL_GetError();
        return;
    }
    window_ = SDL_CreateWindow("ui", width, height, 0);
    if (!window_) {
        error_ = std::string("no window: ") + SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateRenderer(window_, renderer.empty() ? nullptr : renderer.c_str());
    if (!renderer_) error_ = "no " + renderer + " renderer: " + SDL_GetError();
}

WindowCanvas::~WindowCanvas() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

void WindowCanvas::clear(SDL_Color c) {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

void WindowCanvas::backdrop() {
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    const SDL_FColor top{0.16f, 0.21f, 0.36f, 1}, bottom{0.05f, 0.06f, 0.10f, 1};
    const SDL_Vertex v[4] = {
        {{0, 0}, top, {0, 0}}, {{w, 0}, top, {0, 0}}, {{w, h}, bottom, {0, 0}}, {{0, h}, bottom, {0, 0}}};
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(renderer_, nullptr, v, 4, indices, 6);
}

bool WindowCanvas::read() {
    SDL_Surface* shot = SDL_RenderReadPixels(renderer_, nullptr);
    if (!shot) return false;
    SDL_Surface* rgba = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(shot);
    if (!rgba) return false;
    pixels_.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        SDL_memcpy(&pixels_[static_cast<size_t>(y) * rgba->w * 4],
                   static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch, rgba->w * 4);
    width_ = rgba->w;
    height_ = rgba->h;
    SDL_DestroySurface(rgba);
    return true;
}

SDL_Color WindowCanvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return {0, 0, 0, 0};
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool WindowCanvas::save(const std::string& path, std::string& error) const {
    if (pixels_.empty()) {
        error = "nothing was read";
        return false;
    }
    return write_png(path, pixels_.data(), width_, height_, width_ * 4, error);
}

}  // namespace uitest
