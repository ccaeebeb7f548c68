// Pictures as PNG files: truecolour without alpha, the whole picture in one IDAT chunk.
//
// Pixels are 32-bit words, rows top to bottom without padding, red in the lowest byte, then
// green and blue; the top byte (alpha) is left out (SDL's ABGR8888 on a little-endian machine).
#pragma once

#include <cstdint>
#include <string>

struct SDL_Renderer;
struct SDL_Rect;

// Writes the file. A file that cannot be created, or is written short (a full disk), is left
// behind as no file at all. True when the whole file was written.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height);
// The same with the alpha byte kept (truecolour with alpha), for pictures whose undrawn pixels matter.
bool write_png_alpha(const std::string& path, const uint32_t* pixels, int width, int height);

// Reads the renderer's target back (the rectangle, or the whole target for none), as
// ABGR8888, and writes it. Nothing is written when the read or the conversion fails.
bool save_render_png(SDL_Renderer* renderer, const std::string& path, const SDL_Rect* rect);
