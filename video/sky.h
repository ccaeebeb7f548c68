// The stage's sky: the whole backdrop map of the current stage drawn as one picture in map pixels
// (picture pixel (px, py) is pixel (px mod 8, py mod 8) of map cell (py / 8, px / 8)), with the
// place where the screen lies in it. Cells come from tile RAM where the game has loaded their
// bank, else from the stage's picture in the game ROM once that picture has proved to agree with
// tile RAM, else from colours carried over from neighbouring rows; the top and bottom rows fade
// into the fill above and below the map. Made by video::TileGen::make_sky (sky.cpp).
//
// A sky is at most 2048 x 256 cells: 16,384 x 2,048 pixels, 134 MB.
#pragma once

#include <cstdint>
#include <vector>

#include "video/rom_pictures.h"
#include "video/tile_gen.h"

namespace video {

struct SkyPicture {
    uint8_t valid = 0;  // a reference line agreed with the map this frame; the placement is current
    int32_t width = 0;  // map_width x 8
    int32_t height = 0;
    int32_t x0 = 0;  // the picture pixel the layer pictures show at their top-left pixel
    int32_t y0 = 0;
    uint32_t top_colour = 0;  // the fill above and below the map; 0 = none
    uint32_t bottom_colour = 0;
    uint64_t generation = 0;       // one more at every rebuild of the pixels
    uint64_t key = 0;              // fingerprint of everything the pixels were built from
    uint32_t desc = 0;             // the map descriptor the pixels belong to
    std::vector<uint32_t> pixels;  // width x height; 0 = nothing drawn
    int32_t vram_tiles = 0;        // cells drawn from tile RAM at the last rebuild
    int32_t rom_compared = 0;      // cells whose ROM tile was compared with tile RAM
    int32_t rom_equal = 0;         // and found equal
    int32_t rom_tiles = 0;         // cells drawn from the ROM picture
    int32_t empty_cells = 0;       // cells drawn from neither
    int32_t rom_index = -1;        // the ROM picture in use; -1 none
};

// The stage's picture in the game ROM, sought once per map descriptor.
struct TileGen::RomPicture {
    uint32_t desc = 0;   // the map descriptor it was sought for
    int32_t index = -1;  // the picture index (ROM bank) it was found in; -1 none
    uint8_t picture_found = 0;
    int32_t stage = -1;
    RomPictureData picture;
};

// A line whose layer 3 is on and in the back layers: the sky and the rows past the screen can
// be placed by it.
bool sky_line_usable(const TileGen::LineRecord& record);
// How many of the back layer's drawn pixels at columns 0, 2, ..., 494 of the line equal the map
// pixel that layer 3's scroll puts there (with the line's colour offsets and tile depth).
int sky_agreement(const TileGen& gen, const tk::Tarsus& board, int line, const ColourTables& tables, bool four_bit);

}  // namespace video
