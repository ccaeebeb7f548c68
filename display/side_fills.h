// The frame's 2D pictures for the window's composer: whether the screen is letterboxed and how
// its sides are filled, row by row; the wide buffer, the back layer widened to 1008 x 512 with
// its edges repeated and its top and bottom mirrored; and on the character-select screen the
// widescreen fill beside the board's 496 columns. The decisions are plain functions over
// pictures; `SideFills::step` runs them for a picture and uploads the textures.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "display/composition.h"
#include "display/drawer_hooks.h"
#include "display/frame_pictures.h"

struct PictureTextures;

// The host's values of one drawing pass.
struct DrawPass {
    uint64_t frame = 0;
    int wide_select = 2;   // the select screen's fill option, 0 (none) to 6
    bool wide_sky = true;  // the letterbox sides may be filled from the wide picture or the sky
    int online_mode = 0;   // 3 in an online match, 4 watching one
};

// The front layer's rows that are not wholly drawn: how many, their drawn pixels, and how many
// of them are drawn at the screen's left or right edge.
struct FrontRows {
    int32_t partial = 0;
    int64_t opaque = 0;
    int32_t edge = 0;
};
FrontRows count_front_rows(const Picture& front);

// The letterbox run and the countdown that keeps the sides on after it ends.
struct SideFillState {
    int32_t run = 0;
    int32_t hold = 0;
};
// Whether the letterbox sides are on for this picture. During online play the first pictures
// of a run stay without sides and the hold starts late, so that a flicker of letterbox in a
// match does not flash the sides.
bool decide_sides(SideFillState& state, bool full, bool side_off, const FrontRows& rows, int online_mode);

// The side colours and bands of the left (column 0) and the right (column 495) side. Sides off:
// one band of the whole height, in the column's colour when all its rows share one, else black.
// Sides on: a band per run of wholly drawn rows of one edge colour.
void describe_sides(const Picture& front, const Picture& back, bool sides_on, uint32_t colours[2],
                    std::vector<SideBand> bands[2]);

// The mean colour of the drawn pixels of the wide picture's first screen row (row 64), opaque;
// `previous` when that row has none.
uint32_t wide_row_colour(const Picture& wide, uint32_t previous);

// The sum of the colour bytes of the screen's edge columns 0, 2, 4, 491, 493 and 495 in every
// fourth row (front layer, else back layer); below `select_fill_darkest` the select fill is left out.
int64_t select_edge_sum(const Picture& front, const Picture& back);
inline constexpr int64_t select_fill_darkest = 10368;

// The columns the picture shows beyond the 496 on each side at a width-to-height ratio.
int select_side(float aspect);
// Ratios above this show something beside the board's screen.
inline constexpr float widescreen_aspect = 1.3433333f;

// Fills the wide buffer (1008 x 512): the back layer in rows 64 to 447 at columns 256 to 751
// with its edge pixels repeated for 8 columns, the select wide picture (1008 x 384) beside it
// when given, and the top and bottom 64 rows mirrored from the rows next to them.
void make_wide_buffer(Picture& buffer, const Picture& back, const Picture* select_wide);

// Lays the select wide picture's drawn edge pixels over the select front picture's outer 8 and
// 10 columns; with `band` only the left ones in rows 266 to 369.
void lay_select_edges(Picture& select_front, const Picture& select_wide, bool band);

// What the 2D step reads and writes besides the shown frame.
struct SideFillLinks {
    PictureTextures& textures;
    CompositionInputs& out;
    WideSelectHooks& wide_select;
    std::atomic<bool>* wide_fill_wanted = nullptr;  // read by the game thread's frame end
    bool front_hidden = false;                      // the composer leaves the front layer out (no HUD)
};

class SideFills {
public:
    // The 2D step of one picture: the decisions above, the textures uploaded. `select_wide` is
    // the side picture (1008 x 384) that the select fill paints.
    void step(const FramePictures& shown, Picture& select_wide, const DrawPass& pass, bool free_camera, float aspect,
              SideFillLinks links);

    SideFillState state;
    const Picture& wide_buffer() const { return wide; }
    const Picture& select_front() const { return select_front_picture; }

private:
    void select_fill(const FramePictures& shown, Picture& select_wide, const Picture& front, const Picture& back,
                     const DrawPass& pass, float aspect, SideFillLinks& links);

    Picture wide;
    Picture select_front_picture;
    int64_t logged_pictures = 0;
    double logged_ms = 0;
};
