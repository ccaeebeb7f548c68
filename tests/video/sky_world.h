// A stage map placed under layer 3 for the sky's tests and benchmark: the map's cells and bank
// bases set in the generator as the backdrop check leaves them, 8-bit tiles and palettes for its
// banks in tile RAM, and layer 3's name table showing the map at a chosen origin, so that a drawn
// frame's back layer agrees with the map. Optionally the stage's picture in the game ROM.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board/game_desc.h"
#include "board/tarsus.h"
#include "video/sky.h"
#include "video/tile_gen.h"

namespace skytest {

inline constexpr uint32_t map_desc = 0xFF400000;
inline constexpr uint32_t stage_table = 0xFF500000;
inline constexpr uint32_t archive = 0xFF300000;
inline constexpr int first_bank = 1;  // banks 1, 2 and 3; bank b's tile codes start at 256 b
inline constexpr int bank_count = 3;

struct Shape {
    int width = 64;  // tiles
    int height = 8;
    int origin_col = 5;
    int origin_row = 0;
    int y_scroll = 0;
    int stage = 4;
    // The map cell at (row, column): bank in bits 7-13, tile in bits 0-6.
    std::function<uint16_t(int row, int column)> cell;
    // Colour index (0 to 255) of pixel (x, y) of a bank's tile, and the bank's palette.
    std::function<uint8_t(int bank, int tile, int x, int y)> pixel;
    std::function<uint16_t(int bank, int index)> colour;
    // Layer 3's x scroll on a line (line scroll); 0 everywhere when empty.
    std::function<uint16_t(int line)> x_scroll;
};

// The default cells: bank 1 + (row / 2) % 3, tile (row x 16 + column) % 128.
Shape default_shape(int width = 64, int height = 8);

class World {
public:
    explicit World(const Shape& shape);

    // The program ROMs and the game's stage table and extras, with the stage's picture written
    // in ROM bank `bank` as the sets of the map's banks (set b = bank b), its palettes and tiles
    // as tile RAM has them. `change` may alter the sets' colour lists before they are written.
    void add_rom_picture(int bank, int preferred = 1,
                         const std::function<void(int bank, std::vector<uint16_t>& palette)>& change = {});

    // Bank bases as the backdrop check could have left them.
    void trust(int bank, int32_t learned, int32_t confirmed, uint16_t game);

    // Fills layer 3's name table from the map at the origin and draws a frame; the map's state is
    // then set in the generator again as the shape has it.
    void draw();
    void make_sky(video::SkyPicture& sky) { gen.make_sky(*board, sky); }
    // The 64 pixels of a cell of `map` as tile RAM draws them with the shape's bases (offsets 0).
    void cell_pixels(int row, int column, uint32_t out[64]) const;

    std::unique_ptr<tk::Tarsus> board;
    video::TileGen gen;
    video::StageMap map;
    Shape shape;

private:
    tk::PatchTable extras_{};
    tk::GameDesc desc_{};
};

}  // namespace skytest
