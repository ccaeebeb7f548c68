// Pictures that the game keeps in its program ROM as tile maps over compressed 8 x 8 tiles: the
// archive decoder, the one picture the framed box of the game's lower-right panel shows, and that
// box drawn into the front layer picture with the part of it that lies beyond the screen.
//
// ROM addressing: guest addresses from 0xFF800000 read the fixed program ROM; 0xFF000000 to
// 0xFF7FFFFF the banked program ROM in the bank the caller names (not the board's bank
// register); lower addresses read nothing. Values are big-endian and every read is checked
// against the ROM image's length: a failed read fails the whole decode.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/tarsus.h"
#include "video/tile_gen.h"

namespace video {

// One decoded archive entry.
struct RomPictureData {
    int32_t sets = 0;                             // N, 1 to 128
    int32_t columns = 0;                          // A, map columns, 1 to 2048
    int32_t rows = 0;                             // B, map rows, 1 to 256
    uint32_t header = 0;                          // guest address; the map's cells start at header + 8
    std::vector<std::vector<uint16_t>> palettes;  // per set, an even number of colours
    std::vector<std::vector<uint8_t>> tiles;      // per set, 64 colour indices per tile, row after row
};

// Reads of the program ROM in one bank.
class RomReader {
public:
    RomReader(const tk::Tarsus& board, int32_t bank) : board_(board), bank_(bank) {}
    bool read8(uint32_t address, uint8_t& value) const;
    bool read16(uint32_t address, uint16_t& value) const;
    bool read32(uint32_t address, uint32_t& value) const;
    // Every byte of [address, address + length) can be read.
    bool span(uint32_t address, uint64_t length) const;
    int32_t bank() const { return bank_; }

private:
    const tk::Tarsus& board_;
    int32_t bank_;
};

// The bit reader of a compressed tile block: big-endian words, most significant bit first.
struct RomBits {
    const RomReader* rom = nullptr;
    uint32_t next = 0;  // guest address of the next word
    uint32_t word = 0;
    int left = 0;  // bits of `word` not read yet; 0 at the start

    // The next n bits (n up to 32; 0 or less gives 0); false when a word lies outside the ROM.
    bool read(int n, uint32_t& value);
};

// Unpacks entry `entry` of the archive whose header table and data table are at the two guest
// addresses. On failure the output is empty.
bool decode_rom_picture(const tk::Tarsus& board, int32_t bank, uint32_t header_table, uint32_t data_table,
                        int32_t entry, RomPictureData& out);

inline constexpr int thumbnail_width = 67;
inline constexpr int thumbnail_height = 90;
inline constexpr int slot_patch_width = 23;
inline constexpr int slot_patch_height = 18;

// The box's picture, decoded once for the run.
struct RomBoxCache {
    int32_t state = 0;  // 0 not tried yet, -1 failed (for good), otherwise the width in pixels
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // width x height
    std::array<uint32_t, thumbnail_width* thumbnail_height> thumbnail = {};
    std::vector<uint32_t> slot_patch;  // 23 x 18 once captured
};

inline constexpr int overhang_width = 73;
inline constexpr int overhang_height = 96;

// The box's pixels at picture columns 461 to 533 and rows 270 to 365, of which the columns from
// 496 lie beyond the screen; published with the frame's pictures.
struct RomBoxOverhang {
    uint8_t shown = 0;
    std::array<uint32_t, overhang_width* overhang_height> pixels = {};
};

// True when the box's picture is ready: decodes and paints it on the first call; a failure is
// never retried.
bool load_rom_picture(const tk::Tarsus& board, RomBoxCache& cache);
// Layer 0 draws an opaque pixel, unscrolled, at front picture column c and row r this frame.
bool layer_pixel_drawn(const TileGen& gen, const tk::Tarsus& board, int column, int row);
// Draws the picture into the game's empty framed box when the screen shows it; true when drawn.
bool draw_rom_picture_box(const tk::Tarsus& board, const TileGen& gen, std::vector<uint32_t>& front, RomBoxCache& cache,
                          RomBoxOverhang* overhang);

}  // namespace video
