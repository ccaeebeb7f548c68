#include "ui/png_decoder.h"

#include <cstring>

#include <zlib.h>

namespace ui {
namespace {

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int max_side = 16384;

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

bool decode_png(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgba, int& width, int& height,
                std::string& error) {
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    uint32_t w = 0, h = 0;
    int depth = 0, colour = -1, interlace = 0;
    std::vector<uint8_t> palette, alpha_palette, compressed;
    bool seen_header = false, seen_end = false;
    size_t pos = 8;
    while (pos + 12 <= file.size() && !seen_end) {
        const uint32_t length = be32(&file[pos]);
        if (length > file.size() - pos - 12) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* type = &file[pos + 4];
        const uint8_t* data = &file[pos + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            w = be32(data);
            h = be32(data + 4);
            depth = data[8];
            colour = data[9];
            interlace = data[12];
            seen_header = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette.assign(data, data + length);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            alpha_palette.assign(data, data + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.insert(compressed.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            seen_end = true;
        }
        pos += 12 + length;
    }
    if (!seen_header) {
        error = "no IHDR chunk";
        return false;
    }
    if (w == 0 || h == 0 || w > max_side || h > max_side) {
        error = "a size of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
        return false;
    }
    if (interlace != 0) {
        error = "interlaced PNG pictures are not read";
        return false;
    }
    int channels;
    switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: error = "colour type " + std::to_string(colour); return false;
    }
    const bool depth_ok =
        depth == 8 || depth == 16 || ((colour == 0 || colour == 3) && (depth == 1 || depth == 2 || depth == 4));
    if (!depth_ok) {
        error = "bit depth " + std::to_string(depth) + " with colour type " + std::to_string(colour);
        return false;
    }
    if (colour == 3 && palette.size() < 3) {
        error = "a palette picture without a palette";
        return false;
    }
    const size_t bits_per_pixel = static_cast<size_t>(channels) * depth;
    const size_t stride = (static_cast<size_t>(w) * bits_per_pixel + 7) / 8;
    const size_t bpp = std::max<size_t>(1, bits_per_pixel / 8);
    std::vector<uint8_t> raw((stride + 1) * h);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "zlib did not start";
        return false;
    }
    z.next_in = compressed.data();
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = raw.data();
    z.avail_out = static_cast<uInt>(raw.size());
    const int result = inflate(&z, Z_FINISH);
    const size_t produced = raw.size() - z.avail_out;
    inflateEnd(&z);
    if ((result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) || produced != raw.size()) {
        error = "the picture data is cut short or damaged";
        return false;
    }

    std::vector<uint8_t> previous(stride, 0), line(stride);
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= bpp ? line[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
            int v = in[i];
            switch (filter) {
            case 0: break;
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: v += paeth(a, b, c); break;
            default: error = "filter type " + std::to_string(filter); return false;
            }
            line[i] = static_cast<uint8_t>(v);
        }
        uint8_t* out = &rgba[static_cast<size_t>(y) * w * 4];
        for (uint32_t x = 0; x < w; ++x) {
            // One sample of a channel, scaled to 8 bits.
            auto sample = [&](int ch) -> int {
                if (depth == 8) return line[x * channels + ch];
                if (depth == 16) return line[(x * channels + ch) * 2];
                const size_t bit = static_cast<size_t>(x) * depth;
                const int v = (line[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
                return colour == 3 ? v : v * 255 / ((1 << depth) - 1);
            };
            uint8_t* px = out + x * 4;
            switch (colour) {
            case 0: px[0] = px[1] = px[2] = static_cast<uint8_t>(sample(0)), px[3] = 255; break;
            case 2:
                px[0] = static_cast<uint8_t>(sample(0)), px[1] = static_cast<uint8_t>(sample(1)),
                px[2] = static_cast<uint8_t>(sample(2)), px[3] = 255;
                break;
            case 3: {
                const int index = depth == 8 ? line[x] : sample(0);
                if (static_cast<size_t>(index) * 3 + 2 < palette.size()) {
                    px[0] = palette[index * 3], px[1] = palette[index * 3 + 1], px[2] = palette[index * 3 + 2];
                }
                px[3] = static_cast<size_t>(index) < alpha_palette.size() ? alpha_palette[index] : 255;
                break;
            }
            case 4:
                px[0] = px[1] = px[2] = static_cast<uint8_t>(sample(0)), px[3] = static_cast<uint8_t>(sample(1));
                break;
            case 6:
                for (int ch = 0; ch < 4; ++ch) px[ch] = static_cast<uint8_t>(sample(ch));
                break;
            }
        }
        std::swap(previous, line);
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace ui
