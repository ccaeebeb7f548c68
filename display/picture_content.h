// Where a picture has something to show: rectangles of its pixels outside which every pixel is
// one that leaves the window as it was when the picture is drawn over it (a premultiplied pixel
// of 0, or a pixel of alpha 0 under plain blending). A texture is then drawn only inside them
// and sent only where it changed; the window comes out the same, and the graphics driver shades
// only the part of the window that the picture can change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class row_pool;

// [x0, x1) x [y0, y1) in the picture's pixels.
struct ContentRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const ContentRect&) const = default;
};

struct PictureContent {
    // False: nothing is known, the whole picture may show (a texture made but not yet filled,
    // or filled by someone else).
    bool known = false;
    std::vector<ContentRect> rects;  // with `known`: empty when nothing shows at all

    // The smallest rectangle holding every rect; empty when there is none.
    ContentRect bounds() const;
};

// The pixel bits that make a pixel show: all of them for a premultiplied picture, the alpha
// byte for one drawn with plain blending.
constexpr uint32_t premultiplied_shows = 0xFFFFFFFFu;
constexpr uint32_t alpha_shows = 0xFF000000u;

// The content of a width x height picture (rows `stride` pixels apart) in blocks of block_w x
// block_h pixels: a block is kept when a pixel in it has a bit of `shows`. Kept blocks of one
// row of blocks become runs (a gap of one block is bridged), and a run continues the rectangle
// above it when both have the same columns. The rows of blocks are shared out over `pool` when
// one is given.
PictureContent find_content(const uint32_t* pixels, int width, int height, size_t stride, uint32_t shows, int block_w,
                            int block_h, row_pool* pool = nullptr);

// The rectangle an upload must send so that a texture holding a picture of content `held`
// holds a new picture of content `now`: the bounds of both; the whole width x height picture
// when either is unknown.
ContentRect upload_rect(const PictureContent& held, const PictureContent& now, int width, int height);
