// How the 2D side reads the board's tile generator memory and registers.
//
// Tile RAM is the board's 0x120000 bytes in guest byte order; the renderer reads it as 32-bit
// words whose lower-address half is bits 16-31. It reads them while the board's thread may store
// into the same words, so every read is a relaxed atomic load of the whole aligned word (the
// board stores whole words the same way), or of its aligned low half where only that is used.
// The register block is 64 words in guest byte order.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/byte_order.h"

namespace video {

inline constexpr uint32_t tile_ram_bytes = 0x120000;
inline constexpr uint32_t line_scroll_words = 0xF6000 / 4;  // + layer x 0x100 + line / 2
inline constexpr uint32_t line_mask_words = 0xF7000 / 4;    // + line
inline constexpr uint32_t name_table_words = 0xF8000 / 4;   // + layer x 0x800 + row x 32 + column / 2
inline constexpr uint32_t palette_words = 0x100000 / 4;     // + colour number
inline constexpr uint32_t palette_colours = 32768;

// Word `index` of tile RAM (byte offset 4 x index), as the game wrote it.
inline uint32_t tile_word(const uint8_t* ram, uint32_t index) {
    auto* word = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(ram) + 4 * size_t(index));
    return tk::swapped32(std::atomic_ref<uint32_t>(*word).load(std::memory_order_relaxed));
}

// The 16-bit entry at column `column` of a row of 64 entries that starts at word `row_word`.
inline uint16_t table_entry(const uint8_t* ram, uint32_t row_word, uint32_t column) {
    uint32_t word = tile_word(ram, row_word + column / 2);
    return uint16_t(column & 1 ? word : word >> 16);
}

// Entry (row, column) of layer n's 64 x 64 name table.
inline uint16_t name_entry(const uint8_t* ram, int layer, uint32_t row, uint32_t column) {
    return table_entry(ram, name_table_words + uint32_t(layer) * 0x800 + (row & 63) * 32, column & 63);
}

// The low 16 bits of the palette word of a colour number (bit 15 set: transparent).
inline uint16_t palette_entry(const uint8_t* ram, uint32_t colour) {
    return uint16_t(tile_word(ram, palette_words + (colour & 0x7FFF)));
}

// The low 16 bits of word `index` counted from the word at `words`, as tile RAM holds them (the
// word's second two bytes, unswapped): a relaxed atomic load of that aligned half alone, which
// sees a store of the whole word entirely or not at all, as a load of the word would.
inline uint16_t stored_low_half(const uint16_t* words, uint32_t index) {
    return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(words[2 * size_t(index) + 1]))
        .load(std::memory_order_relaxed);
}

// The colour number of pixel (x, y) of the tile that a name table entry names.
inline uint32_t tile_colour(const uint8_t* ram, uint16_t entry, bool four_bit, uint32_t x, uint32_t y) {
    if (four_bit) {
        uint32_t pattern = ((entry & 0x3FFFu) << 1) | (entry >> 15);
        uint32_t row = tile_word(ram, pattern * 8 + y);
        return ((row >> (28 - 4 * x)) & 15) | (entry & 0x7FF0u);
    }
    uint32_t row = tile_word(ram, (entry & 0x3FFFu) * 16 + y * 2 + x / 4);
    return ((row >> (24 - 8 * (x & 3))) & 0xFF) | (entry & 0x7F00u);
}

// The palette entry of pixel (x, y) of an entry's tile.
inline uint16_t tile_pixel(const uint8_t* ram, uint16_t entry, bool four_bit, uint32_t x, uint32_t y) {
    return palette_entry(ram, tile_colour(ram, entry, four_bit, x, y));
}

inline bool transparent(uint16_t palette) { return (palette & 0x8000) != 0; }

// The value of the register at `byte_offset` of a block kept in guest byte order.
inline uint32_t reg(const uint32_t* block, uint32_t byte_offset) {
    return tk::swapped32(block[(byte_offset >> 2) & 63]);
}

}  // namespace video
