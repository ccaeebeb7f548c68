// A PNG file as an SDL surface, for the window icon: SDL 3.2 loads only BMP files itself.
#pragma once

#include <string>

struct SDL_Surface;

// The picture as an RGBA32 surface that the caller destroys; null when the file cannot be read
// or is not a PNG the decoder takes.
SDL_Surface* load_png_surface(const std::string& path);
