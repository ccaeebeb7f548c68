// The board's texture memory as the rasterisers read it: 2048 x 2048 texels of 16 bits, row by
// row, in two banks of 1,024 rows. Each bank keeps its mipmap levels side by side: level L
// (0 to 10) fills the rectangle of (2048 >> L) x (1024 >> L) texels whose top-left corner is
// at column 2048 - (2048 >> L), row 1024 - (1024 >> L) of the bank, and a texture at (x, y)
// has its level-L image at (x >> L, y >> L) inside it, (w >> L) x (h >> L) texels large.
#pragma once

#include <cstdint>

namespace video {

inline constexpr int texture_sheet_texels = 2048;  // columns and rows of the whole sheet
inline constexpr int texture_bank_rows = 1024;
inline constexpr int texture_max_level = 10;

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// A rectangle of texels in the sheet.
struct TexelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Level `level`'s rectangle in a bank (0 or 1).
TexelRect mip_level_rect(int bank, int level);
// The level-`level` image of a texture at (x, y) of width x height texels in a bank.
TexelRect mip_image_rect(int bank, int x, int y, int width, int height, int level);

// A 16-bit texel of a format (0 to 11) as red, green, blue and alpha in 0..1; an unknown
// format gives all 0.
Rgba decode_texel(int format, uint16_t texel);

// What a sample needs of a mesh's texture.
struct TextureContext {
    const uint16_t* texels = nullptr;  // the whole sheet, 2048 x 2048
    int format = 0;
    int width = 32, height = 32;  // level 0, texels
    int wrap_u = 0, wrap_v = 0;   // 0 wrap, 1 wrap without filtering across the edge, 2 and 3 mirror
    int x = 0, y = 0;             // position in the sheet, level 0
    int bank = 0;                 // 0 or 1
    bool contour = false;         // taps take the colour of a more opaque neighbour before filtering
};

}  // namespace video
