// Writes RGBA pixels as a PNG file (without their alpha, as the program writes pictures), for
// the rendering tests and the demo to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

bool write_png(const std::string& path, const uint8_t* rgba, int width, int height, int pitch, std::string& error);

}  // namespace uitest
