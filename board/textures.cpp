// Textures: the FIFO the game fills word by word or from video ROM, the decode of its packets
// into the 2048 x 2048 texture RAM (tiles, 8-bit lanes, mip levels), and the list of changed
// rectangles that the renderers take.
//
// A packet is a length word (3 or less ends the FIFO), a header and texel data read as 16-bit
// values in host order, the low half of each word first. The next packet starts
// (length / 2 + 2) / 4 words after the length. A packet's data runs on to the FIFO's end;
// positions past it read 0.
#include <algorithm>

#include "board/tarsus.h"

namespace tk {
namespace {

// Where each texel of a tile comes from in the tile's data, by tile width.
constexpr uint8_t order2[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
constexpr uint8_t order4[32] = {1,  0,  5,  4,  3,  2,  7,  6,  9,  8,  13, 12, 11, 10, 15, 14,
                                17, 16, 21, 20, 19, 18, 23, 22, 25, 24, 29, 28, 27, 26, 31, 30};
constexpr uint8_t order8[64] = {1,  0,  5,  4,  9,  8,  13, 12, 3,  2,  7,  6,  11, 10, 15, 14, 17, 16, 21, 20, 25, 24,
                                29, 28, 19, 18, 23, 22, 27, 26, 31, 30, 33, 32, 37, 36, 41, 40, 45, 44, 35, 34, 39, 38,
                                43, 42, 47, 46, 49, 48, 53, 52, 57, 56, 61, 60, 51, 50, 55, 54, 59, 58, 63, 62};

constexpr uint32_t highest_header = 0x2FFFFFF;
constexpr int mip_levels = 10;
constexpr uint32_t sheet = texture_sheet_size;

// The 16-bit value at `index` (counted from the FIFO's first word, two a word), 0 past the end.
uint16_t fifo_value(const std::vector<uint32_t>& fifo, uint64_t index, uint64_t end) {
    if (index >= end) return 0;
    uint32_t word = fifo[index >> 1];
    return uint16_t((index & 1) ? word >> 16 : word);
}

uint32_t texel_index(uint64_t row, uint64_t column) { return uint32_t(((row << 11) & 0x3FFFFF) | (column & 0x7FF)); }

// One axis of a rectangle inside the sheet: one span, or two when it wraps past the edge.
struct Span {
    uint32_t start;
    uint32_t length;
};

int wrapped_spans(uint32_t start, uint64_t length, Span (&out)[2]) {
    if (length >= sheet) {
        out[0] = {0, sheet};
        return 1;
    }
    start %= sheet;
    if (start + length <= sheet) {
        out[0] = {start, uint32_t(length)};
        return 1;
    }
    out[0] = {start, sheet - start};
    out[1] = {0, uint32_t(start + length - sheet)};
    return 2;
}

}  // namespace

void Tarsus::fifo_append(uint32_t value) {
    if (texture_fifo.size() < texture_fifo_words) texture_fifo.push_back(value);
}

void Tarsus::vrom_load(uint32_t value) {
    uint32_t start = value & 0xFFFFFF;
    uint64_t words = (uint64_t(vrom[start]) / 2 + 2) / 4;
    uint64_t room = texture_fifo.size() < texture_fifo_words ? texture_fifo_words - texture_fifo.size() : 0;
    uint64_t count = grant_device_work(std::min(words, room));
    for (uint64_t k = 0; k < count; ++k) texture_fifo.push_back(vrom[(start + k) & 0xFFFFFF]);
}

void Tarsus::fifo_flush() {
    ++fifo_flushes;
    fifo_pending = true;
    // After the toggle line the FIFO waits for the next frame start.
    if (!defer_display_lists()) process_fifo();
}

void Tarsus::process_fifo() {
    uint64_t count = texture_fifo.size();
    if (count > 2) {
        uint64_t i = 0;
        for (;;) {
            uint32_t length = texture_fifo[i];
            if (length <= 3) break;
            if (!decode_packet(texture_fifo[i + 1], 2 * (i + 2), 2 * count)) break;
            i += (uint64_t(length) / 2 + 2) / 4;
            if (i >= count - 2) break;
        }
    }
    texture_fifo.clear();
}

bool Tarsus::decode_packet(uint32_t header, uint64_t data, uint64_t data_end) {
    if (header > highest_header) return true;
    uint32_t x0 = (header & 0x3F) * 32;
    uint32_t y_low = (header >> 2) & 0x3E0;
    uint32_t y_high = (header >> 10) & 0x400;
    uint32_t width = 32u << ((header >> 14) & 7);
    uint32_t height = 32u << ((header >> 17) & 7);
    bool mode16 = (header >> 23) & 1;
    bool lane_low = (header >> 21) & 1;
    bool lane_high = (header >> 22) & 1;
    // 8-bit texels replace the low byte, the high byte, or both (the byte doubled).
    uint16_t kept = lane_low && lane_high ? 0x0000 : lane_low ? 0xFF00 : 0x00FF;
    bool writes = mode16 || lane_low || lane_high;
    uint32_t type = header >> 24;

    if (type != 2 && !decode_level(x0, y_low + y_high, width, height, mode16, kept, writes, data, data_end))
        return false;
    if (type == 1) return true;
    // The mip levels fill the sheet's right and lower quarters, each half the size of the last.
    for (int i = 1; i <= mip_levels; ++i) {
        width >>= 1;
        height >>= 1;
        uint32_t x = (x0 >> i) + sheet - (sheet >> i);
        uint32_t y = y_high + 1024 - (1024 >> i) + (y_low >> i);
        if (!decode_level(x, y, width, height, mode16, kept, writes, data, data_end)) return false;
        if (width < 4 || height < 4) break;
    }
    return true;
}

bool Tarsus::decode_level(uint32_t x, uint32_t y, uint32_t width, uint32_t height, bool mode16, uint16_t kept,
                          bool writes, uint64_t& data, uint64_t data_end) {
    if (width < 2) return true;
    uint64_t texels = uint64_t(width) * height;
    if (grant_device_work(texels) < texels) return false;
    const uint8_t* order = width >= 8 ? order8 : width == 4 ? order4 : order2;
    uint32_t tile_width = std::min(width, 8u);
    uint32_t tile_height = std::min(height, 8u);
    uint32_t tile_texels = tile_width * tile_height;
    // 8-bit texels are addressed in bytes: a tile takes half as many 16-bit values.
    uint64_t tile_values = mode16 ? tile_texels : std::max(tile_texels / 2, 1u);
    uint16_t* texture = texture_ram.data();

    for (uint64_t row = y; row < uint64_t(y) + height; row += tile_height) {
        for (uint64_t column = x; column < uint64_t(x) + width; column += tile_width) {
            if (mode16) {
                for (uint32_t i = 0; i < tile_height; ++i)
                    for (uint32_t j = 0; j < tile_width; ++j)
                        texture[texel_index(row + i, column + j)] =
                            fifo_value(texture_fifo, data + order[i * tile_width + j], data_end);
            } else if (writes) {
                for (uint32_t i = 0; i < tile_height; ++i) {
                    for (uint32_t j = 0; j < tile_width; ++j) {
                        uint32_t b = order[(j ^ 1) + tile_width * (i ^ 1) - (tile_width & 1)] & 0xFE;
                        uint16_t pair = fifo_value(texture_fifo, data + b / 2, data_end);
                        uint16_t byte = (j & 1) ? pair & 0xFF : pair >> 8;
                        uint16_t& texel = texture[texel_index(row + i, column + j)];
                        texel = uint16_t((texel & kept) | ((byte * 0x101) & ~kept));
                    }
                }
            }
            data += tile_values;
        }
    }

    // One texture page is one row.
    uint64_t stamped_rows = std::min<uint64_t>(uint64_t(height) + tile_height, sheet);
    for (uint64_t r = 0; r < stamped_rows; ++r) regions[region_texture_ram].stamps[(y + r) % sheet] = change_stamp;
    add_upload(x, y, width, height);
    return true;
}

// Rectangles that run past the sheet's edge are listed as the texels they really changed: the
// part up to the edge and the part wrapped round to row or column 0.
void Tarsus::add_upload(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    Span columns[2], rows[2];
    int column_spans = wrapped_spans(x, width, columns);
    int row_spans = wrapped_spans(y, height, rows);
    for (int r = 0; r < row_spans; ++r)
        for (int c = 0; c < column_spans; ++c)
            uploads.push_back({columns[c].start, rows[r].start, columns[c].length, rows[r].length});
    ++upload_count;
}

void Tarsus::reset_uploads() {
    uploads.assign(1, TextureUpload{0, 0, sheet, sheet});
    ++upload_count;
}

}  // namespace tk
