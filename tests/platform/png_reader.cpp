#include "tests/platform/png_reader.h"

#include <zlib.h>
#include <cstring>

#include "tests/support/files.h"

namespace qz3test {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

bool read_png(const std::string& path, PngPicture& out, std::string& error) {
    std::vector<uint8_t> file;
    if (!read_file(path, file, error)) return false;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
        error = "no PNG signature";
        return false;
    }
    std::vector<uint8_t> packed;
    size_t at = 8;
    bool ended = false;
    while (!ended) {
        if (file.size() - at < 12) {
            error = "a chunk is cut off";
            return false;
        }
        const uint32_t length = be32(&file[at]);
        if (file.size() - at - 12 < length) {
            error = "a chunk's data is cut off";
            return false;
        }
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* data = &file[at + 8];
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], length + 4));
        if (crc != be32(data + length)) {
            error = type + ": bad CRC";
            return false;
        }
        out.chunk_types.push_back(type);
        if (type == "IHDR") {
            if (length != 13) {
                error = "IHDR of " + std::to_string(length) + " bytes";
                return false;
            }
            out.width = be32(data);
            out.height = be32(data + 4);
            out.bit_depth = data[8];
            out.colour_type = data[9];
            if (data[10] || data[11] || data[12]) {
                error = "unexpected compression, filter or interlace";
                return false;
            }
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (at != file.size()) {
        error = "bytes after IEND";
        return false;
    }
    if (out.bit_depth != 8 || out.colour_type != 2) {
        error = "not 8-bit truecolour";
        return false;
    }
    const uint64_t row = 3 * uint64_t(out.width) + 1;
    uLongf size = static_cast<uLongf>(row * out.height);
    out.raw.assign(size + 1, 0);  // one byte more shows an overlong stream
    uLongf got = size + 1;
    if (uncompress(out.raw.data(), &got, packed.data(), static_cast<uLong>(packed.size())) != Z_OK || got != size) {
        error = "the image data does not inflate to its size";
        return false;
    }
    out.raw.resize(size);
    out.pixels.resize(size_t(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t* r = &out.raw[y * row];
        if (r[0] != 0) {
            error = "a row with filter " + std::to_string(r[0]);
            return false;
        }
        for (uint32_t x = 0; x < out.width; ++x)
            out.pixels[size_t(y) * out.width + x] =
                0xFF000000u | uint32_t(r[1 + 3 * x]) | uint32_t(r[2 + 3 * x]) << 8 | uint32_t(r[3 + 3 * x]) << 16;
    }
    return true;
}

}  // namespace qz3test
