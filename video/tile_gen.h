// The board's 2D tile generator drawn one scan line at a time: four scroll layers in two pairs
// (pair 1 first, pair 0 over it) into the back and front layer buffers and the wide buffer, the
// per-line records the sky and the layer shift read, and the select screen's persistent layers.
//
// Layout of tile RAM and the registers as read: video/tile_ram.h. Output pixels are 32-bit,
// red in bits 0-7, green 8-15, blue 16-23, alpha 24-31: 0xFF where drawn, the whole pixel 0
// where nothing was drawn.
//
// A generator is used by one thread at a time (the line worker's while a frame is drawn, the
// host's after the worker has synchronised); it reads the board and never writes it.
//
// The operations are implemented, by group, in:
//   tile_gen.cpp        construction, the frame start, scan lines and the frame's line-0 steps
//   layer_pictures.cpp  the layer pictures and the wide picture made at frame end
//   select_screen.cpp   the select screen's change tracking, line fill and pictures
//   backdrop_map.cpp    the stage's backdrop map found and placed under layer 3
//   stage_report.cpp    the text about the stage maps
//   map_margins.cpp     layer 3's margins read from the stage map
//   margins.cpp, run_learning.cpp, seen_memory.cpp, registration.cpp  the widescreen margins
//   sky.cpp, sky_past.cpp  the stage's sky picture and the sky rows past the screen
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/tarsus.h"
#include "video/backdrop_map.h"
#include "video/margins.h"

namespace video {

struct SkyPicture;  // video/sky.h
struct TileRow;     // video/tile_rows.h
class TileRowCache;

inline constexpr int screen_width = 496;
inline constexpr int screen_lines = 384;
inline constexpr int margin_width = 256;
inline constexpr int wide_width = screen_width + 2 * margin_width;  // 1008
inline constexpr int wide_picture_height = 512;

// One scan line's copy of the 64 tile generator registers, in the board's form (each word in
// guest byte order; read them with video::reg).
struct LineRegs {
    uint32_t words[tk::tile_register_count];

    static LineRegs of(const tk::Tarsus& board);
};
static_assert(sizeof(LineRegs) == 256);

// Per frame, what the layer shift compares between two frames: every layer's x and y scroll on
// every line, and how many 32-pixel blocks each layer drew into the back layer buffer. The host
// keeps the previous frame's copy.
struct LayerScrolls {
    uint16_t x[4][screen_lines];  // the x scroll in force (16 bits, line scroll table or register)
    uint16_t y[4][screen_lines];  // bits 16-24 of the layer's scroll register
    uint32_t back_blocks[4];      // at most 384 x 16
};
static_assert(sizeof(LayerScrolls) == 6160);

// The 5-bit palette channels made 8-bit with a pair's colour offset (register 0x40 or 0x44:
// three signed bytes, red first, each applied doubled), kept for the offsets last made.
struct ColourTables {
    int32_t offsets[3] = {INT_MIN, INT_MIN, INT_MIN};
    uint32_t red[32] = {};    // bits 0-7, with the alpha byte 0xFF
    uint32_t green[32] = {};  // shifted to bits 8-15
    uint32_t blue[32] = {};   // shifted to bits 16-23

    // Makes the tables again when the register's offsets differ from the last ones.
    void make_for(uint32_t offset_register);
    uint32_t pixel(uint16_t palette) const {
        return red[palette & 31] | green[(palette >> 5) & 31] | blue[(palette >> 10) & 31];
    }
};

// 8-bit channel value of a 5-bit one with a doubled offset, clamped.
inline uint8_t offset_channel(uint32_t v5, int32_t offset) {
    int32_t v = offset + int32_t(v5 * 255 / 31);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One layer on one scan line, from that line's registers.
struct LayerLine {
    bool on = false;        // bit 31 of its scroll register
    bool front = false;     // bit 8 + n of register 0x20
    bool four_bit = false;  // bit 12 + n of register 0x20
    uint16_t x_scroll = 0;
    uint16_t y_scroll = 0;
    uint32_t name_table = 0;  // word index of its name table
};

class TileGen {
public:
    // The registers the sky reads, as one line had them.
    struct LineRecord {
        uint32_t layer_control = 0;  // register 0x20
        uint32_t offsets_23 = 0;     // register 0x44
        uint32_t scroll[4] = {};     // registers 0x60, 0x64, 0x68, 0x6C
        uint8_t valid = 0;           // the line was drawn this frame
    };

    // A scan line's layer set-up for the select screen's pixel look-up, with the name table
    // entry and region of the column last looked up per layer.
    struct SelectSetup {
        const uint8_t* ram = nullptr;
        uint32_t line = 0;
        LayerLine layers[4];
        uint16_t mask_pair0 = 0;
        uint16_t mask_pair1 = 0;
        ColourTables tables[2];  // per pair, only with the select wide flag
        int32_t column[4] = {-1, -1, -1, -1};
        uint16_t entry[4] = {};
        uint8_t solid[4] = {};
    };

    uint8_t select_screen = 0;  // set by the host before a frame while the select screen's fill is on
    uint8_t select_wide = 0;    // with it, when the wide select picture is wanted too

    std::vector<uint32_t> back_buffer;   // 496 x 384, layers whose front bit is clear
    std::vector<uint32_t> front_buffer;  // 496 x 384, layers whose front bit is set
    std::vector<uint32_t> wide_buffer;   // 1008 x 384: left margin, the back layer line, right margin
    LayerScrolls scrolls = {};           // this frame's; `x` is also what the sky reads
    std::array<LineRecord, screen_lines> records = {};
    bool mask_382 = false;  // more than 192 lines draw layer 2 or 3 in an edge block (line 0's test)

    // The select screen (select_screen.cpp).
    std::vector<uint32_t> colour_lines;        // 496 x 384: bit 31 drawn, bit 15 offsets of layers 2 and 3,
                                               // bits 0-14 the palette colour. Persists from frame to frame
    std::vector<uint32_t> select_wide_buffer;  // 1008 x 384 pixels; persists
    std::array<std::array<uint32_t, 2>, screen_lines> line_offsets = {};  // registers 0x40, 0x44 per line
    uint64_t frame_hash = 0;
    uint64_t row_hashes[4][64] = {};
    uint64_t changed_rows[4] = {};                // per layer, bit r: name table row r or a neighbour changed
    int32_t frames_since_full_change = 0x100000;  // above 0xFFFFF counts as a full change
    int32_t refresh_band = 0;                     // lines band x 24 to band x 24 + 23 are redrawn
    uint8_t everything_changed = 0;
    std::vector<uint8_t> tile_classes;    // [entry x 2 + 4-bit]: 0 unknown, 1 opaque, 2 partly, 3 transparent
    std::vector<uint8_t> region_classes;  // [layer][row][column]: 0 unknown, 1 solid, 2 not solid

    // --- tile_gen.cpp ------------------------------------------------------------------------
    TileGen();
    ~TileGen();
    TileGen(const TileGen&) = delete;
    TileGen& operator=(const TileGen&) = delete;

    // Before line 0 of a frame: the three buffers cleared, every line record invalid, the block
    // counts zero.
    void begin_frame();
    // Draws scan line `line` (0 to 383; others do nothing) with that line's registers.
    void render_line(const tk::Tarsus& board, uint32_t line, const LineRegs* regs);
    // The registers of the line being drawn inside render_line, the board's own otherwise.
    const uint32_t* current_regs(const tk::Tarsus& board) const;

    // --- layer_pictures.cpp ------------------------------------------------------------------
    // The pictures drop the buffers' first two rows and columns and repeat the last ones.
    void copy_layers(std::vector<uint32_t>& back, std::vector<uint32_t>& front) const;
    // 1008 x 512: the screen's lines at rows 64 to 445, mirrored above and below.
    void wide_picture(std::vector<uint32_t>& wide) const;

    // --- select_screen.cpp -------------------------------------------------------------------
    void track_changes(const tk::Tarsus& board);
    void wide_line(const tk::Tarsus& board, uint32_t line);
    // The palette entry of layer `layer` at screen x on the set-up's line; `solid` tells whether
    // the tile there lies in a solid region.
    uint16_t select_pixel(SelectSetup& setup, int layer, uint16_t x, uint8_t& solid);
    void select_pictures(std::vector<uint32_t>& select, std::vector<uint32_t>& wide_select) const;

    // --- backdrop_map.cpp, stage_report.cpp, map_margins.cpp: the stage's backdrop map ------
    StageMap backdrop;
    BackdropSearch backdrop_search;  // the current check's samples and best origin
    // check_backdrop again, unless nothing it reads changed since a check that left it unplaced.
    void recheck_backdrop(const tk::Tarsus& board, bool allow_full);
    uint64_t backdrop_key(const tk::Tarsus& board, bool allow_full) const;
    // The tile code of map cell (column, row): bits 0-13 (index + base) & 0x3FFF, bit 14 bit 7
    // of the sum. Rows above the map read cell 0, rows below it the last row's first cell, and
    // columns wrap. `game_bases` uses the game's bank bases even where learned ones exist.
    uint32_t map_tile(const tk::Tarsus& board, int32_t column, int32_t row, bool game_bases) const;
    // Whether more than a quarter of count + 1 cells of layer 3's name table row `name_row`
    // (columns first_column .. first_column + count) differ from the map at the origin moved by
    // (col_offset, row_offset).
    bool note_backdrop(const tk::Tarsus& board, int32_t count, int32_t col_offset, int32_t row_offset, int32_t name_row,
                       int32_t first_column, uint32_t line);
    void try_origin(const tk::Tarsus& board, int32_t column, int32_t row);
    void refine_origin(const tk::Tarsus& board);
    void learn_bank_bases(const tk::Tarsus& board);
    // Every stage map the game describes; with QZ3_TEST_BANKS the current map's banks too.
    std::string stage_report(const tk::Tarsus& board) const;
    MapMargins map_margins;
    // Whether the screen row `codes` (count visible columns) shows map row y from column x on;
    // on success the position and the bank bases it implies go into map_margins.last.
    bool test_map_position(const uint16_t* codes, int32_t count, int32_t x, int32_t y);
    bool locate_row(const MarginGeometry& g, const uint16_t* codes, int32_t count, int32_t& x, int32_t& y);

    // --- widescreen margins: predicted tiles, run learning, seen memory, registration ------------
    using SeenLayer = video::SeenLayer;
    std::array<TileModel, 4> tile_models;                        // per layer, lives with the generator
    std::unordered_map<uint64_t, MarginList> margin_lists;       // per frame, by margin_key
    std::unordered_map<uint64_t, std::map<int, int>> run_votes;  // per frame: list position -> votes
    std::vector<uint8_t> opaque_done;     // per colour bank and depth: its transparent colours known
    std::vector<uint32_t> opaque_banks;   // per colour bank and depth: 256 bits, colour transparent
    std::vector<uint8_t> opaque_results;  // [entry x 2 + 4-bit]: 0 unknown, 1 opaque, 2 not
    std::array<SeenLayer, 4> seen;
    std::unordered_map<uint64_t, bool> mirror_decisions;  // per frame, by map row, layer and side

    // margins.cpp
    int32_t next_tile(int layer, int32_t code, int direction) const {
        // A model that knows nothing of the way (most rows of most screens) predicts the next
        // code in order.
        const TileModel& model = tile_models[size_t(layer)];
        if (model.runs.empty() && (direction > 0 ? model.right.empty() : model.left.empty()))
            return direction > 0 ? code + 1 : code - 1;
        return next_tile_by_model(layer, code, direction);
    }
    int32_t next_tile_by_model(int layer, int32_t code, int direction) const;
    void record_run(int layer, int32_t first, int32_t length);
    int32_t row_stride(const tk::Tarsus& board, const MarginGeometry& g, int map_row) const;
    int find_chain_start(const tk::Tarsus& board, const MarginGeometry& g) const;
    float seam_cost(const tk::Tarsus& board, uint16_t left, bool left_mirrored, uint16_t right, bool right_mirrored,
                    bool four_bit);
    std::unordered_map<uint32_t, std::array<uint16_t, 16>> edge_columns;  // per frame, by entry and depth
    const std::array<uint16_t, 16>& edge_columns_of(const tk::Tarsus& board, uint16_t entry, bool four_bit);
    bool tile_opaque(const tk::Tarsus& board, uint16_t entry, bool four_bit);
    void draw_tile_span(const tk::Tarsus& board, uint32_t* line_at_x0, int x, uint16_t entry, bool four_bit,
                        int pixel_row, int first, int count, bool mirrored, const ColourTables& tables) const;
    MarginGeometry margin_geometry(const LayerLine& layer, int n, uint32_t line, int side) const;
    void draw_margin_list(const tk::Tarsus& board, const MarginGeometry& g, const MarginList& list,
                          const ColourTables& tables, uint32_t* at_x0);
    void predict_margin(const tk::Tarsus& board, const MarginGeometry& g, MarginList& list);
    void keep_opaque_backdrop(const tk::Tarsus& board, const MarginGeometry& g, uint16_t edge, MarginList& list);
    static int32_t walk_against(const std::map<int32_t, int32_t>& against, int32_t code, int32_t count, int step);
    void learn_wrap(const tk::Tarsus& board, const MarginGeometry& g, int32_t after, int32_t wrap);
    // The stage map's own list for layer 3 (map_margins.cpp): false when the map has none for the
    // row and the prediction is to make it. With a list from the map, the part of the edge tile
    // past the screen is then drawn again from the map (map_edge_correction).
    bool map_margin_list(const tk::Tarsus& board, const MarginGeometry& g, MarginList& list);
    void map_edge_correction(const tk::Tarsus& board, const MarginGeometry& g, const ColourTables& tables);
    // run_learning.cpp
    void learn_runs(const tk::Tarsus& board);
    // seen_memory.cpp
    void record_seen(const tk::Tarsus& board, const MarginGeometry& g);
    void seen_palettes(const uint8_t* ram, const MarginGeometry& g, int x0, int x1, uint16_t* out) const;
    void fill_from_seen(const MarginGeometry& g, const ColourTables& tables);
    // registration.cpp
    Registration registration;  // the layer being registered
    void search_maps(const tk::Tarsus& board);
    void score_position(int x_from, int x_to, int y_from, int y_to, int step);
    SeenCandidate sample_offset(int dx, int dy, int step) const;
    SeenCandidate sample_offset(int dx, int dy, int step, int64_t samples_per_miss) const;

    // --- sky.cpp, sky_past.cpp: the stage's sky (video/sky.h) and the rows past the screen ------
    struct RomPicture;
    std::shared_ptr<RomPicture> rom_picture;  // made on first use
    ColourTables sky_tables;                  // the reference line's colours, for the next three
    uint8_t sky_four_bit = 0;                 // the reference line's layer 3 uses 4-bit tiles
    uint8_t sky_rom_pass = 0;                 // the last rebuild drew cells from the ROM picture
    // Places the sky under the screen this frame and rebuilds its pixels when what they are made
    // of changed; `valid` stays clear when no reference line agrees with the map.
    void make_sky(const tk::Tarsus& board, SkyPicture& sky);
    // The 64 pixels of a map tile code; false at the first transparent one.
    bool tile_argb(const tk::Tarsus& board, uint32_t code, uint32_t pixels[64]) const;
    // The colour of the fill above (row -1) or below (row map_height) the map; 0 = none.
    uint32_t fill_colour(const tk::Tarsus& board, const SkyPicture& sky, int32_t row) const;
    // Picture rows above and below the screen in the 1008 x 512 wide picture drawn from the map.
    void sky_past(const tk::Tarsus& board, int rows_above, int rows_below, std::vector<uint32_t>& wide);

private:
    // Line 0's steps, in order. The widescreen margins fill in the ones that are theirs.
    void frame_steps(const tk::Tarsus& board);
    void check_seen_memory(const tk::Tarsus& board);
    void check_backdrop(const tk::Tarsus& board, bool full_search);
    void register_seen_layers(const tk::Tarsus& board);
    void test_line_masks(const uint8_t* ram);
    void learn_tile_runs(const tk::Tarsus& board);
    void clear_margin_caches();
    // A pair's pixels beyond the screen edges, after the pair's visible line.
    void draw_margins(const tk::Tarsus& board, uint32_t line, int pair);

    void draw_blocks(const uint8_t* ram, const LayerLine& layer, uint32_t line, uint32_t blocks, uint32_t* out,
                     const ColourTables& tables, TileRowCache& cache);
    uint8_t tile_class(const uint8_t* ram, uint16_t entry, bool four_bit);
    uint8_t region_class(const SelectSetup& setup, int layer, uint32_t row, uint32_t column);

    // Row y of an entry's tile with `tables`: through the cache while a pair's part of a line is
    // drawn with that pair's tables, else made into `scratch`.
    const TileRow& tile_row_of(const uint8_t* ram, uint16_t entry, bool four_bit, uint32_t y,
                               const ColourTables& tables, TileRow& scratch) const;

    const uint32_t* current_ = nullptr;
    ColourTables pair_tables_[2];
    int drawing_pair_ = -1;                    // the pair whose part of the line is being drawn
    std::unique_ptr<TileRowCache> row_cache_;  // that pair's tile rows on the line
    double wide_select_us_ = 0;
    int wide_select_lines_ = 0;
};

// Layer n on a line: x scroll from the line scroll table (bit 15 of its scroll register) or bits
// 0-9, y scroll bits 16-24, front and depth from register 0x20.
LayerLine layer_line(const uint8_t* ram, const uint32_t* regs, int layer, uint32_t line);

}  // namespace video
