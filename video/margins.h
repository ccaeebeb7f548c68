// The widescreen margins' records: the tiles predicted past a screen edge (the margin list and
// how each of its tiles was chosen), the geometry of a layer's margin on one line, the tile
// successor model the prediction runs on, and the seen memory of what each layer really showed.
//
// Implemented, by group, in:
//   margins.cpp       the layer per side, the edge tile, the prediction and its drawing
//   run_learning.cpp  the tile successor model taught from the name tables at line 0
//   seen_memory.cpp   recording shown pixels, the consistency check and the margin fill
//   registration.cpp  keeping each seen memory registered to its layer at line 0
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace video {

// Tiles past one screen edge on one tile row: record k covers the tile column u + (k + 1) x step.
inline constexpr int margin_tiles = 34;

// How a margin tile was chosen; kinds 2 to 7 have a mark colour with QZ3_EXT_MARK.
enum MarginKind : uint8_t {
    margin_model = 1,      // the successor model's candidate, or the stage map
    margin_next_code = 2,  // the next code in order
    margin_successor = 3,  // a learned right successor or left predecessor
    margin_wrap = 4,       // the wrap back by the row stride
    margin_best = 5,       // the best candidate within three times the threshold
    margin_mirrored = 6,   // the tiles before it, mirrored back
    margin_common = 7,     // the row's most common entry repeated
};

struct MarginTile {
    uint16_t entry = 0;    // tile code with its colour bank
    uint8_t mirrored = 0;  // drawn left-right mirrored
};

struct MarginList {
    std::array<MarginTile, margin_tiles> tiles = {};
    std::array<uint8_t, margin_tiles> kinds = {};  // MarginKind of each record
};

// One layer's margin on one side of one scan line. Columns are counted from the name table column
// shown at screen x 0: column c is name table column (first_column + c) AND 63 of map_row.
struct MarginGeometry {
    int layer = 0;
    int side = 0;  // 0 left, 1 right
    uint32_t line = 0;
    uint16_t x_scroll = 0;  // as the line draws the layer (16 bits)
    uint16_t y_scroll = 0;
    bool four_bit = false;
    int fine = 0;          // x scroll AND 7
    int first_column = 0;  // (x scroll / 8) AND 63
    int last = 0;          // the last visible column: 62, or 61 when fine is 0
    int map_row = 0;
    int pixel_row = 0;
    int u = 0;         // the edge column: 0 on the left, last on the right
    int step = 0;      // -1 on the left, +1 on the right
    uint64_t key = 0;  // margin_key of the row, layer, side and x scroll

    bool visible(int column) const { return column >= 0 && column <= last; }
    int name_column(int column) const { return (first_column + column) & 63; }
};

// The per-frame caches' key of a tile row's margin.
inline uint64_t margin_key(int map_row, int layer, int side, uint32_t x_scroll) {
    return uint64_t(uint32_t(map_row)) << 32 | uint64_t(uint32_t(layer)) << 40 | uint64_t(uint32_t(side)) << 31 |
           (x_scroll & 0x7FFFFFFFu);
}

// What the margins know of how a layer's tile codes follow each other (codes are the low 14 bits
// of name table entries).
struct TileModel {
    std::map<int32_t, int32_t> runs;   // first code -> length: first .. first + length - 1, then first again
    std::map<int32_t, int32_t> right;  // code -> the code that follows it to the right
    std::map<int32_t, int32_t> left;   // code -> the code before it
    int32_t row_stride = 0;            // code difference from a name table row to the next one down; 0 unknown
};

// The seen memory of one layer: the pixels it has shown, by their point in the layer's own map.
// Map point (X, Y) lives in cell (Y AND 511) x 2048 + (X AND 2047), and the cell holds that point
// only when seen_x and seen_y equal X and Y. The arrays are made on first use (10 MB a layer).
inline constexpr int seen_width = 2048;
inline constexpr int seen_height = 512;
inline constexpr int32_t seen_empty = INT32_MIN;

struct SeenLayer {
    std::vector<int32_t> seen_x;        // map x of the cell's pixel; seen_empty = none
    std::vector<int32_t> seen_y;        // map y of the cell's pixel
    std::vector<uint16_t> seen_colour;  // palette entry: 15-bit colour, bit 15 transparent
    int32_t base_x = 0;                 // map point of screen pixel (0, 0) at the last registration
    int32_t base_y = 0;
    int32_t last_scroll_x = -1;  // x scroll (AND 511) at the last registration; below 0: start over
    int32_t last_scroll_y = 0;
    int32_t shift_x = 0;  // the correction in tiles found at the last registration
    int32_t shift_y = 0;
    uint8_t lost = 1;       // the record is to start over
    uint8_t ambiguous = 0;  // another offset matched nearly as well: nothing is recorded
    int32_t compares = 0;   // pixels compared with the record this frame
    int32_t misses = 0;     // of those, the ones that differed

    bool has_storage() const { return !seen_x.empty(); }
    static uint32_t cell(int32_t x, int32_t y) {
        return (uint32_t(y) & (seen_height - 1)) * seen_width + (uint32_t(x) & (seen_width - 1));
    }
    bool holds(uint32_t at, int32_t x, int32_t y) const { return seen_x[at] == x && seen_y[at] == y; }
};

// A whole-tile offset of a seen memory against the predicted registration, and how many of the
// remembered pixels sampled under it match the layer's pixels now.
struct SeenCandidate {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t matches = -1;  // -1: none
    int32_t samples = 0;
};

// The registration of one layer at line 0: the predicted origin, the layer's pixels now on the
// sampling grid (every 6th column from 2, every 6th row from 1) and the search's results.
inline constexpr int registration_columns = 83;
inline constexpr int registration_rows = 64;

struct Registration {
    const SeenLayer* layer = nullptr;
    int32_t px = 0;  // map point of screen pixel (0, 0) predicted from the scroll change
    int32_t py = 0;
    std::array<uint16_t, registration_columns* registration_rows> grid = {};  // palette entries
    SeenCandidate best;
    std::vector<SeenCandidate> candidates;
    // While `rows_known`: per seen row, the least and the greatest map x that any of its cells
    // holds (first > last: none). A point outside them cannot be in the memory, so the searches
    // after the previous shift failed sample only the grid points inside them, with the same
    // results. A row is scanned when a search first samples it (`unscanned` until then): the
    // near search, which often settles it, reads only some of the rows.
    struct RowXs {
        int32_t first, last;
    };
    static constexpr RowXs unscanned = {INT32_MIN, INT32_MAX};  // no cell holds the x INT32_MIN
    mutable std::vector<RowXs> row_xs;
    bool rows_known = false;
};

// Marks every row of `row_xs` unscanned, and sets `rows_known`.
void note_row_xs(Registration& registration);
// The least and the greatest map x that the cells of one seen row hold.
Registration::RowXs row_xs_of(const SeenLayer& layer, int row);

// The palette entries of a layer's pixels at screen x0 to x1 - 1 on the map row map_y (AND 511).
void layer_palette_row(const uint8_t* ram, int layer, bool four_bit, uint32_t x_scroll, uint32_t map_y, int x0, int x1,
                       uint16_t* out);

// Of values[0] to values[count - 1] (count 1 to 16), the one met most often, the smallest of those
// met as often, as its count x 65536 + 65535 - value.
uint32_t most_common(const uint16_t* values, int count);

// A 9-bit scroll difference taken as signed: 510 to 2 is +4.
inline int32_t scroll_difference(int32_t v) { return ((v + 256) & 511) - 256; }

}  // namespace video
