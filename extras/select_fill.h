// The select screens' widescreen fill: the game's 496 x 384 select picture is shown inside a
// 1008 x 384 side picture (game columns at 256..751) and the columns on either side are painted
// here. The left fill runs from column 255 down, the right from column 750 up (over the game
// picture's two repeated columns, so it is two wider). Main thread only, once per drawn picture.
//
//   select_fill.cpp   options, simple fills, the edge rows under the front layer
//   fill_solver.cpp   the quilted fill (fill_solver.h)
//   kept_fills.cpp    fill jobs and the kept-fills file (fill_result.h)
//   fill_painter.cpp  when to solve, taking and painting a fill
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "extras/fill_result.h"

namespace wide_select {

inline constexpr int side_width = 1008;
inline constexpr int strip_width = 494;  // columns 494 and 495 of the select picture repeat 493
inline constexpr int bands = 48;         // of 8 rows

// One side of the select picture turned edge-first: column 0 is the screen's edge (picture column
// c on the left, 493 - c on the right), small gaps closed.
struct SideStrip {
    Picture pixels;                              // 494 x 384
    std::array<uint8_t, picture_height> rows{};  // 1 when the row has a drawn pixel
    uint32_t at(int row, int column) const { return pixels[size_t(row) * strip_width + column]; }
};

struct Segment {
    int32_t start = 0;  // rows start .. end - 1
    int32_t end = 0;
    int32_t period = 0;
};

// What the fill keeps between pictures of one select screen.
// One side's fill rows as the painter last wrote them at full strength, and what they were painted
// from: a row whose inputs are the same again is copied, not worked out anew.
struct PaintedRows {
    std::shared_ptr<const FillResult> result;
    int32_t width = 0;  // fill columns painted
    double level = 0;   // the vignette level
    bool curve = false;
    std::vector<std::array<double, 5>> keys;  // per row: the colour shift, the gain and the lift
    std::vector<uint8_t> valid;               // per row
    std::vector<uint32_t> pixels;             // per row width + 8 columns, 0 where nothing is painted
};

struct FillState {
    // The simple fills.
    bool faded_in = false;  // the painter's fade had reached 1 on the previous picture
    int32_t segment_screen = -1;
    int32_t segment_option = -1;
    std::array<int32_t, bands> runs[2]{};
    std::vector<Segment> segments[2];
    std::vector<int16_t> row_segment[2];  // 384 each once made: segment of each row, -1 for none
    double light[2] = {};
    SideStrip strips[2];
    Picture cached_side;
    uint64_t cached_frame = 0;
    int32_t cached_screen = -1;
    int32_t cached_count = -1;

    // Scheduling and painting.
    int32_t screen = -1;
    int32_t bright_frames = 0;
    int32_t steady_frames = 0;
    double last_mean = -1.0;
    int32_t uneven_frames = 0;
    uint64_t remade_at = 0;
    uint64_t last_frame = ~uint64_t(0);
    uint64_t fade_frame = 0;
    int64_t fade_time = 0;  // steady-clock nanoseconds
    std::shared_ptr<FillJob> job;
    std::shared_ptr<const FillResult> result;
    std::vector<float> gain[2], lift[2];  // 384 each once measured
    std::shared_ptr<const FillResult> vignette_for;
    int32_t vignette_width = 0;
    int32_t vignette_age = 0;
    PaintedRows painted[2];
};

// Process-wide settings: the host sets them once at start-up from the environment.
struct Settings {
    int vignette = 55;     // edge darkening level 0..100; 0 turns the compensation off
    double usek = 4000.0;  // weight of the solver's usage term
    int streak = 6;        // half-width of the solver's streak pass; 0 skips it
    double noise = 1.0;    // strength of the streak pass's noise
    int noise_own = 0;     // nonzero: the noise is taken from the cell's neighbours
    bool sync = false;     // solve on the calling thread, never quick
    bool plate_log = false;
    int64_t (*now)() = nullptr;  // steady-clock nanoseconds; the steady clock when null
};
// Starts with QZ3_WIDE_SELECT_SYNC and QZ3_WIDE_SELECT_PLATE_LOG read once; the rest default.
Settings& settings();
int64_t now_ns();
// QZ3_WIDE_SELECT_LOG, tested at each use.
bool logging();

// The select_fill.cpp group.
// Paints `side` (made 1008 x 384 and cleared) for option 1..6; `count` is the fill width the
// window needs (clamped to 0..256).
void update(int option, int screen, const Picture& select, const Picture& wide, Picture& side, FillState& state,
            int count, const Picture& front, const Picture& back, uint64_t frame);
SideStrip side_strip(const Picture& select, int side);
std::array<int32_t, bands> edge_runs(const SideStrip& strip, const Picture& select, int side);
// Continues each flagged row's edge colour outward, darkened toward the outside by `darkening`.
void smear(const FillState& state, Picture& side, int count, double darkening);
// The median difference composite - select near the side's edge, per channel (lowest byte first).
std::array<int, 3> edge_shift(const Picture& select, const Picture& composite, int side);
// Mends the front layer's rows at the screen's edges; rows first..last - 1 are left alone.
void edge_rows(Picture& front, const Picture& select, Picture& side, int count, int first, int last);
// The front pixel where it is drawn, else the back pixel; cleared when either has a wrong size.
Picture composite(const Picture& front, const Picture& back);
// Mean R + G + B over the drawn pixels among every seventh pixel; 0 when none is drawn.
double mean_light(const Picture& select);

// The fill_painter.cpp group.
void fill(int screen, const Picture& select, const Picture& front, const Picture& back, Picture& side, FillState& state,
          int count, bool keep_masked, uint64_t frame);
// How far the select picture's edge has moved away from a fill's stored edge colours.
double unevenness(const Picture& select, const FillResult& result);

}  // namespace wide_select
