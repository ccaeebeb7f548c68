// A synthetic scrolling stage as the game keeps one: a large backdrop map of tile cells in the
// program ROM behind the stage table, the banks' tile-code bases and the game position in RAM,
// the current stage at r13 - stage_var_offset, and layer 3's 64 x 64 name table refilled at the
// scroll edge frame by frame as the camera moves, so that the columns past the screen hold what
// they held 64 columns earlier. The map itself is the ground truth of what lies past the edges.
//
// The map (width x height cells, 2048 x 64 by default): the top rows are sky (the map's first
// cell), then hills and towers of varied tiles, then ground whose last row is one cell. Eight
// banks of 128 tiles; bank b's tiles are codes 0x400 + 0x80 x b on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/tarsus.h"
#include "video/tile_gen.h"

namespace worldtest {

inline constexpr uint32_t world_r13 = 0x00300000;
inline constexpr uint32_t world_descriptor = 0xFF900000;  // in the fixed program ROM
inline constexpr int world_stage = 5;
inline constexpr int world_banks = 8;
inline constexpr uint16_t world_base = 0x400;  // bank b's base is world_base + 0x80 x b

class ScrollingWorld {
public:
    explicit ScrollingWorld(int width = 2048, int height = 64);

    tk::Tarsus& board() { return *board_; }
    const tk::Tarsus& board() const { return *board_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The map's cell (row-major, bank in bits 7-13) and the tile code it shows with the game's bases,
    // with the map's edges: above it the first cell, below it the last row's first cell, columns wrapping.
    uint16_t cell(int column, int row) const;
    uint16_t code(int column, int row) const;
    // Replaces a cell in the ROM (and in the truth).
    void set_cell(int column, int row, uint16_t cell);
    // The map's size words in its descriptor (the cells stay).
    void set_size_words(int width, int height);
    void set_bank_base(int bank, uint16_t base);
    void set_stage(int16_t stage);
    // The game position record, in pixels.
    void set_position(int32_t x, int32_t y);

    // A stage start: the camera at (x, y) pixels, the whole name table written around it, the
    // game position set to the name table's origin.
    void start(int x, int y);
    // One frame later with the camera at x: the columns that come into view (and the one past
    // each edge) are written, as a game refills its name table; the frame counter advances.
    void scroll_to(int x);
    int camera_x() const { return camera_x_; }
    int camera_y() const { return camera_y_; }
    // Where the name table lies in the map (the backdrop's origin) for the current camera.
    int origin_col() const;
    int origin_row() const { return 0; }

    // One frame drawn with the board's registers on every line (begin_frame and lines 0 to 383).
    void draw_frame(video::TileGen& gen) const;
    // The layer's true pixel at wide buffer column wx (0 to 1007) of scan line `line`: the map's
    // tile there as the tile generator would draw it.
    uint32_t truth(int wx, int line) const;
    // The map's pixel at map pixel (x, y), with the map's edges.
    uint32_t map_pixel(int x, int y) const;

    // The wide buffer with its margins as a PNG, the true margins below it (for looking at).
    bool write_picture(const std::string& path, const video::TileGen& gen) const;

private:
    void write_column(int map_column);
    void poke16(uint32_t address, uint16_t value);
    void poke32(uint32_t address, uint32_t value);

    std::unique_ptr<tk::Tarsus> board_;
    int width_;
    int height_;
    std::vector<uint16_t> cells_;
    int camera_x_ = 0;
    int camera_y_ = 0;
    int written_left_ = 0;  // map columns written into the name table: left to right inclusive
    int written_right_ = -1;
};

// The tile code of a world cell with the world's bases, and the name table entry the game writes
// for it: the code with bit 7 of its sum (index + base) in bit 14.
inline uint16_t world_code(uint16_t cell) { return uint16_t((cell & 127) + world_base + 0x80 * ((cell >> 7) & 127)); }
inline uint16_t world_entry(uint16_t code) { return uint16_t(code | ((code >> 7) & 1) << 14); }
inline uint16_t world_cell(int bank, int index) { return uint16_t(bank << 7 | index); }

}  // namespace worldtest
