#include "tests/display/compose_canvas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/png_writer.h"

namespace composetest {

Canvas::Canvas(const char* renderer_name, int w, int h, std::string assets_folder, int pool_workers)
    : width(w), height(h), shown(std::make_unique<FramePictures>()) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        error = std::string("SDL video does not start: ") + SDL_GetError();
        return;
    }
    window = SDL_CreateWindow("compose", w, h, 0);
    if (!window) {
        error = std::string("no window: ") + SDL_GetError();
        return;
    }
    renderer = SDL_CreateRenderer(window, renderer_name);
    if (!renderer) {
        error = std::string("no ") + renderer_name + " renderer: " + SDL_GetError();
        return;
    }
    window_state.window = window;
    window_state.renderer = renderer;
    composer = std::make_unique<PictuduDodioser>(window_state, values.view(), textures, renderer_state, inputs,
                                                 std::move(assets_folder), pool_workers);
    composer->shown = shown.get();
}

Canvas::~Canvas() {
    composer.reset();
    if (textures.picture) SDL_DestroyTexture(textures.picture);
    if (textures.wide) SDL_DestroyTexture(textures.wide);
    if (textures.front) SDL_DestroyTexture(textures.front);
    if (inputs.sky_texture) SDL_DestroyTexture(inputs.sky_texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

namespace {

void fill_texture(SDL_Renderer* renderer, SDL_Texture*& texture, const std::vector<uint32_t>& pixels, int w, int h) {
    if (texture) {
        float tw = 0, th = 0;
        SDL_GetTextureSize(texture, &tw, &th);
        if (int(tw) != w || int(th) != h) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
    }
    if (!texture) texture = make_picture_texture(renderer, w, h);
    upload_picture(texture, pixels.data(), w, h);
}

}  // namespace

void Canvas::set_picture(const std::vector<uint32_t>& p, int w, int h) {
    fill_texture(renderer, textures.picture, p, w, h);
    textures.picture_w = w;
    textures.picture_h = h;
}
void Canvas::set_wide(const std::vector<uint32_t>& p) { fill_texture(renderer, textures.wide, p, 1008, 512); }
void Canvas::set_front(const std::vector<uint32_t>& p) { fill_texture(renderer, textures.front, p, 496, 384); }
void Canvas::set_sky(const std::vector<uint32_t>& p, int w, int h) {
    fill_texture(renderer, inputs.sky_texture, p, w, h);
    SDL_SetTextureScaleMode(inputs.sky_texture, SDL_SCALEMODE_NEAREST);
    inputs.sky_w = w;
    inputs.sky_h = h;
}

bool Canvas::compose(bool with_filter) {
    composer->compose(with_filter);
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    SDL_Surface* abgr = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888) : nullptr;
    if (read) SDL_DestroySurface(read);
    if (!abgr) {
        error = std::string("no read-back: ") + SDL_GetError();
        return false;
    }
    width = abgr->w;
    height = abgr->h;
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(width)],
                    static_cast<const uint8_t*>(abgr->pixels) + size_t(y) * abgr->pitch, size_t(width) * 4);
    SDL_DestroySurface(abgr);
    SDL_RenderPresent(renderer);
    return true;
}

uint32_t Canvas::at_board(float column, float row) const {
    SDL_FRect P, Q;
    picture_rects(window_state, P, Q);
    const int x = int(Q.x + column * Q.w / 496), y = int(Q.y + row * Q.h / 384);
    return at(x, y);
}

void Canvas::save(const std::string& name) const {
    const std::string folder = QZ3_DISPLAY_OUTPUT;
    std::filesystem::create_directories(folder);
    write_png(folder + "/" + name + ".png", pixels.data(), width, height);
}

std::vector<uint32_t> solid(int w, int h, uint32_t colour) {
    return std::vector<uint32_t>(size_t(w) * size_t(h), colour);
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int ch = 0; ch < 3; ++ch) {
        const int x = int((a >> (8 * ch)) & 0xFF), y = int((b >> (8 * ch)) & 0xFF);
        if (std::abs(x - y) > tolerance) return false;
    }
    return true;
}

std::string hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFF);
    return text;
}

}  // namespace composetest
