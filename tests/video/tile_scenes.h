// Synthetic tile generator memory for the 2D side's tests, tool and benchmarks: a board that holds
// only what the tile generator reads, writers in the game's own form, and a few scenes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/tarsus.h"
#include "video/tile_gen.h"

namespace tiletest {

// Tile RAM, registers and main RAM sized as a loaded board has them, all zero; the tracked
// regions set up so that the bus's tile RAM stores work.
std::unique_ptr<tk::Tarsus> make_tile_board();

// Tile RAM as the game writes it: word `index` is byte offset 4 x index, big-endian.
void set_word(tk::Tarsus& board, uint32_t index, uint32_t value);
uint32_t word(const tk::Tarsus& board, uint32_t index);
void set_entry(tk::Tarsus& board, int layer, int row, int column, uint16_t entry);
uint16_t entry(const tk::Tarsus& board, int layer, int row, int column);
void set_palette(tk::Tarsus& board, uint32_t colour, uint16_t value);
void set_line_scroll(tk::Tarsus& board, int layer, int line, uint16_t x);
void set_line_mask(tk::Tarsus& board, int line, uint32_t mask);
void set_all_line_masks(tk::Tarsus& board, uint32_t mask);
// An 8 x 8 tile of colour indices (row after row): 4-bit by pattern number, 8-bit by tile number.
void set_tile4(tk::Tarsus& board, uint32_t pattern, const uint8_t pixels[64]);
void set_tile8(tk::Tarsus& board, uint32_t tile, const uint8_t pixels[64]);
// Registers by byte offset, in the board's form.
void set_reg(tk::Tarsus& board, uint32_t byte_offset, uint32_t value);
uint32_t reg(const tk::Tarsus& board, uint32_t byte_offset);

inline uint16_t rgb555(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r & 31) | (g & 31) << 5 | (b & 31) << 10);
}
inline constexpr uint32_t layer_on = 0x80000000u;
inline constexpr uint32_t line_scroll_on = 0x8000u;

// Every tile RAM byte random, then a quarter of the palette transparent.
void fill_random(tk::Tarsus& board, uint32_t seed);

// Small scenes with a name each: a few layers of shapes, stripes and text-like tiles.
std::vector<std::string> scene_names();
bool build_scene(tk::Tarsus& board, const std::string& name);
// A stage as a fighting game shows it: a sky with parallax bands (layer 3, 8-bit, line scroll),
// hills (layer 2), a framed panel (layer 1, front) and a score bar (layer 0, front).
void stage_scene(tk::Tarsus& board);

// One frame drawn directly: begin_frame, then lines 0 to 383, each with the board's registers
// after `before_line` (may be empty) has run for it.
void draw_frame(video::TileGen& gen, tk::Tarsus& board, const std::function<void(int)>& before_line = {});

// A frame queued through a line worker in which layer 0 (opaque black everywhere) moves from
// the back to the front layers at line 192.
std::unique_ptr<tk::Tarsus> layer_moving_to_the_front(video::TileGen& gen);

// A picture written as a PNG for looking at: transparent pixels show `background`.
bool write_picture(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
                   uint32_t background = 0xFF503050);

}  // namespace tiletest
