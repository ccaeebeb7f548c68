#include "tests/ui/png_writer.h"

#include "platform/png_writer.h"

namespace uitest {

bool write_png(const std::string& path, const uint8_t* rgba, int width, int height, int pitch, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "no picture to write";
        return false;
    }
    // Bytes red, green, blue, alpha in memory are the program's pixel words on this machine.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgba + size_t(y) * pitch + size_t(x) * 4;
            pixels[size_t(y) * width + x] =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    if (!::write_png(path, pixels.data(), width, height)) {
        error = path + " cannot be written";
        return false;
    }
    return true;
}

}  // namespace uitest
