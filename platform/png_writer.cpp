#include "platform/png_writer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <SDL3/SDL.h>
#include <zlib.h>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Length, type, data and the CRC-32 of type and data.
void chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    put32(out, static_cast<uint32_t>(length));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    out.insert(out.end(), type, type + 4);
    if (length > 0) {
        crc = crc32(crc, data, static_cast<uInt>(length));
        out.insert(out.end(), data, data + length);
    }
    put32(out, static_cast<uint32_t>(crc));
}

// The file with 3 bytes a pixel (truecolour) or 4 (truecolour with alpha).
bool write_png_bytes(const std::string& path, const uint32_t* pixels, int width, int height, int channels) {
    // PNG sizes are 31-bit; zlib's one-call compression takes at most 4 GB.
    if (!pixels || width <= 0 || height <= 0) return false;
    const uint64_t row_bytes = uint64_t(channels) * uint64_t(width) + 1;
    const uint64_t raw_bytes = row_bytes * uint64_t(height);
    if (raw_bytes > 0xC0000000u) return false;

    std::vector<uint8_t> raw(static_cast<size_t>(raw_bytes));
    uint8_t* at = raw.data();
    for (int y = 0; y < height; ++y) {
        *at++ = 0;  // filter type: none
        const uint32_t* row = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            *at++ = static_cast<uint8_t>(p);
            *at++ = static_cast<uint8_t>(p >> 8);
            *at++ = static_cast<uint8_t>(p >> 16);
            if (channels == 4) *at++ = static_cast<uint8_t>(p >> 24);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    // 8 bits, truecolour (with alpha: 6), deflate, no filter set, no interlace
    header.insert(header.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
    chunk(file, "IHDR", header.data(), header.size());
    chunk(file, "IDAT", packed.data(), packed_size);
    chunk(file, "IEND", nullptr, 0);

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // A full disk may only show at the close, when the last buffer goes out.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height) {
    return write_png_bytes(path, pixels, width, height, 3);
}

bool write_png_alpha(const std::string& path, const uint32_t* pixels, int width, int height) {
    return write_png_bytes(path, pixels, width, height, 4);
}

bool save_render_png(SDL_Renderer* renderer, const std::string& path, const SDL_Rect* rect) {
    SDL_Surface* read = SDL_RenderReadPixels(renderer, rect);
    if (!read) return false;
    SDL_Surface* abgr = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(read);
    if (!abgr) return false;
    const int w = abgr->w, h = abgr->h;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(w)], static_cast<const uint8_t*>(abgr->pixels) + size_t(y) * abgr->pitch,
                    size_t(w) * 4);
    SDL_DestroySurface(abgr);
    return write_png(path, pixels.data(), w, h);
}
