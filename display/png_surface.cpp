#include "display/png_surface.h"

#include <SDL3/SDL_surface.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/file_read.h"
#include "ui/png_decoder.h"

SDL_Surface* load_png_surface(const std::string& path) {
    std::vector<uint8_t> file, rgba;
    std::string error;
    int width = 0, height = 0;
    if (!read_whole_file(path, file, error) || !ui::decode_png(file, rgba, width, height, error)) return nullptr;
    SDL_Surface* surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch),
                    rgba.data() + size_t(y) * row, row);
    return surface;
}
