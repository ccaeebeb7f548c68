// A strict reader of the PNG files that the program writes (truecolour, 8 bits, one or more
// IDAT chunks, filter 0), for tests that decode what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz3test {

struct PngPicture {
    uint32_t width = 0, height = 0;
    uint8_t bit_depth = 0, colour_type = 0;
    std::vector<uint8_t> raw;      // the inflated IDAT data
    std::vector<uint32_t> pixels;  // red in the lowest byte, alpha 0xFF
    std::vector<std::string> chunk_types;
};

// False with the reason when the file is not such a PNG (a bad CRC, a short chunk, a wrong
// size of the inflated data, ...).
bool read_png(const std::string& path, PngPicture& out, std::string& error);

}  // namespace qz3test
