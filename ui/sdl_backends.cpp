#include "ui/sdl_backends.h"

#include <algorithm>
#include <cstdio>

#include "platform/file_read.h"
#include "ui/png_decoder.h"

namespace {

// From premultiplied to straight alpha.
uint8_t unpremultiply(uint8_t value, uint8_t alpha) {
    return alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255, (value * 255 + alpha / 2) / alpha));
}

}  // namespace

SystemInterface_SDL::SystemInterface_SDL(SDL_Window* window)
    : window_(window), cursors_(SDL_SYSTEM_CURSOR_COUNT, nullptr) {}

SystemInterface_SDL::~SystemInterface_SDL() {
    for (SDL_Cursor* c : cursors_)
        if (c) SDL_DestroyCursor(c);
}

double SystemInterface_SDL::GetElapsedTime() {
    static const Uint64 frequency = SDL_GetPerformanceFrequency();
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(frequency);
}

void SystemInterface_SDL::LogMessage(Rml::Log::Type, const std::string& message) {
    std::fprintf(stderr, "ui: %s\n", message.c_str());
}

void SystemInterface_SDL::SetMouseCursor(const std::string& name) {
    struct Named {
        const char* name;
        SDL_SystemCursor cursor;
    };
    static constexpr Named names[] = {
        {"arrow", SDL_SYSTEM_CURSOR_DEFAULT},
        {"pointer", SDL_SYSTEM_CURSOR_POINTER},
        {"text", SDL_SYSTEM_CURSOR_TEXT},
        {"move", SDL_SYSTEM_CURSOR_MOVE},
        {"cross", SDL_SYSTEM_CURSOR_CROSSHAIR},
        {"wait", SDL_SYSTEM_CURSOR_WAIT},
        {"unavailable", SDL_SYSTEM_CURSOR_NOT_ALLOWED},
        {"resize", SDL_SYSTEM_CURSOR_NWSE_RESIZE},
        {"ew-resize", SDL_SYSTEM_CURSOR_EW_RESIZE},
        {"ns-resize", SDL_SYSTEM_CURSOR_NS_RESIZE},
    };
    SDL_SystemCursor wanted = SDL_SYSTEM_CURSOR_DEFAULT;
    for (const Named& n : names)
        if (name == n.name) wanted = n.cursor;
    SDL_Cursor*& cursor = cursors_[wanted];
    if (!cursor) cursor = SDL_CreateSystemCursor(wanted);
    if (cursor) SDL_SetCursor(cursor);
}

void SystemInterface_SDL::SetClipboardText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string SystemInterface_SDL::GetClipboardText() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SystemInterface_SDL::ActivateKeyboard(SDL_Rect caret) {
    if (!window_) return;
    SDL_SetTextInputArea(window_, &caret, 0);
    SDL_StartTextInput(window_);
}

void SystemInterface_SDL::DeactivateKeyboard() {
    if (window_) SDL_StopTextInput(window_);
}

RenderInterface_SDL::RenderInterface_SDL(SDL_Renderer* renderer) : renderer_(renderer) {
    const char* name = renderer ? SDL_GetRendererName(renderer) : nullptr;
    straight_alpha_ = name && SDL_strcmp(name, SDL_SOFTWARE_RENDERER) == 0;
}

RenderInterface_SDL::~RenderInterface_SDL() = default;

void RenderInterface_SDL::BeginFrame() {
    SDL_SetRenderViewport(renderer_, nullptr);
    SDL_SetRenderClipRect(renderer_, nullptr);
    scissor_on_ = false;
    SDL_SetRenderDrawBlendMode(renderer_, straight_alpha_ ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_BLEND_PREMULTIPLIED);
}

void RenderInterface_SDL::EndFrame() {
    SDL_SetRenderClipRect(renderer_, nullptr);
    scissor_on_ = false;
}

void RenderInterface_SDL::RenderGeometry(const Rml::Vertex* vertices, int num_vertices, const int* indices,
                                         int num_indices, Rml::TextureHandle texture, Rml::Vector2f translation) {
    vertices_.resize(num_vertices);
    for (int i = 0; i < num_vertices; ++i) {
        const Rml::Vertex& v = vertices[i];
        Rml::Colourb c = v.colour;
        if (straight_alpha_) {
            c = {unpremultiply(c.red, c.alpha), unpremultiply(c.green, c.alpha), unpremultiply(c.blue, c.alpha),
                 c.alpha};
        }
        vertices_[i].position = {v.position.x + translation.x, v.position.y + translation.y};
        vertices_[i].color = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
        vertices_[i].tex_coord = {v.tex_coord.x, v.tex_coord.y};
    }
    SDL_RenderGeometry(renderer_, reinterpret_cast<SDL_Texture*>(texture), vertices_.data(), num_vertices, indices,
                       num_indices);
}

void RenderInterface_SDL::EnableScissorRegion(bool enable) {
    scissor_on_ = enable;
    SDL_SetRenderClipRect(renderer_, enable ? &scissor_ : nullptr);
}

void RenderInterface_SDL::SetScissorRegion(Rml::Rectanglei region) {
    scissor_ = {region.left, region.top, std::max(0, region.right - region.left),
                std::max(0, region.bottom - region.top)};
    if (scissor_on_) SDL_SetRenderClipRect(renderer_, &scissor_);
}

bool RenderInterface_SDL::make_texture(Rml::TextureHandle& handle, const uint8_t* rgba, Rml::Vector2i size,
                                       bool premultiplied) {
    if (size.x <= 0 || size.y <= 0) return false;
    std::vector<uint8_t> converted;
    const size_t count = static_cast<size_t>(size.x) * size.y;
    if (premultiplied && straight_alpha_) {
        converted.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t a = rgba[i * 4 + 3];
            for (int c = 0; c < 3; ++c) converted[i * 4 + c] = unpremultiply(rgba[i * 4 + c], a);
            converted[i * 4 + 3] = a;
        }
        rgba = converted.data();
    } else if (!premultiplied && !straight_alpha_) {
        converted.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t a = rgba[i * 4 + 3];
            for (int c = 0; c < 3; ++c) converted[i * 4 + c] = static_cast<uint8_t>((rgba[i * 4 + c] * a + 127) / 255);
            converted[i * 4 + 3] = a;
        }
        rgba = converted.data();
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, size.x, size.y);
    if (!texture) {
        std::fprintf(stderr, "ui: a texture of %d x %d pixels cannot be made: %s\n", size.x, size.y, SDL_GetError());
        return false;
    }
    SDL_UpdateTexture(texture, nullptr, rgba, size.x * 4);
    SDL_SetTextureBlendMode(texture, straight_alpha_ ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_BLEND_PREMULTIPLIED);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    handle = reinterpret_cast<Rml::TextureHandle>(texture);
    return true;
}

bool RenderInterface_SDL::LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dimensions,
                                      const std::string& source) {
    std::vector<uint8_t> file;
    std::string error;
    if (!read_whole_file(source, file, error)) {
        std::fprintf(stderr, "ui: %s\n", error.c_str());
        return false;
    }
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (file.size() >= 8 && file[0] == 0x89 && file[1] == 'P') {
        if (!ui::decode_png(file, rgba, w, h, error)) {
            std::fprintf(stderr, "ui: %s: %s\n", source.c_str(), error.c_str());
            return false;
        }
    } else {
        SDL_IOStream* io = SDL_IOFromConstMem(file.data(), file.size());
        SDL_Surface* loaded = io ? SDL_LoadBMP_IO(io, true) : nullptr;
        SDL_Surface* surface = loaded ? SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32) : nullptr;
        if (loaded) SDL_DestroySurface(loaded);
        if (!surface) {
            std::fprintf(stderr, "ui: %s is neither a PNG nor a BMP picture SDL can read\n", source.c_str());
            return false;
        }
        w = surface->w;
        h = surface->h;
        rgba.resize(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            SDL_memcpy(&rgba[static_cast<size_t>(y) * w * 4],
                       static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, w * 4);
        SDL_DestroySurface(surface);
    }
    if (!make_texture(handle, rgba.data(), {w, h}, false)) return false;
    dimensions = {w, h};
    return true;
}

bool RenderInterface_SDL::GenerateTexture(Rml::TextureHandle& handle, const uint8_t* rgba, Rml::Vector2i dimensions) {
    return make_texture(handle, rgba, dimensions, true);
}

void RenderInterface_SDL::ReleaseTexture(Rml::TextureHandle handle) {
    if (handle) SDL_DestroyTexture(reinterpret_cast<SDL_Texture*>(handle));
}
