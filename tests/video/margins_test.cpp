// The widescreen margins on name tables and tiles made here: which layer continues past each
// edge, the edge tile, the predicted lists and their kinds, the seams, the opaque backdrop, the
// runs a wrap teaches, the run learning at line 0 and the seen memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <tuple>

#include "tests/video/tile_scenes.h"
#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace {

using tiletest::layer_on;
using tiletest::rgb555;

// An 8-bit tile whose pixel column x has colour index column(x) (the palette bank of codes
// below 256 is 0).
void column_tile(tk::Tarsus& board, uint32_t code, const std::function<uint8_t(int, int)>& colour) {
    uint8_t pixels[64];
    for (int i = 0; i < 64; ++i) pixels[i] = colour(i % 8, i / 8);
    tiletest::set_tile8(board, code, pixels);
}

// Only layer 2 on (8-bit, back), chosen at both edges by every line's mask.
std::unique_ptr<tk::Tarsus> layer2_board(uint32_t x_scroll = 0) {
    auto board = tiletest::make_tile_board();
    tiletest::set_reg(*board, 0x20, 0);
    tiletest::set_reg(*board, 0x68, layer_on | (x_scroll & 0x3FF));
    tiletest::set_all_line_masks(*board, 0xFFFFFFFF);
    return board;
}

void fill_rows(tk::Tarsus& board, int layer, const std::function<uint16_t(int, int)>& entry) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) tiletest::set_entry(board, layer, r, c, entry(r, c));
}

uint32_t pixel_of(uint16_t palette) {
    return 0xFF000000u | video::offset_channel(palette & 31, 0) |
           uint32_t(video::offset_channel((palette >> 5) & 31, 0)) << 8 |
           uint32_t(video::offset_channel((palette >> 10) & 31, 0)) << 16;
}

// The wide buffer's pixel at screen x (-256 to 751) of a line.
uint32_t wide_at(const video::TileGen& gen, int line, int x) {
    return gen.wide_buffer[size_t(line) * video::wide_width + size_t(x + video::margin_width)];
}

const video::MarginList& list_of(const video::TileGen& gen, int map_row, int layer, int side, uint32_t x_scroll) {
    static const video::MarginList none;
    auto it = gen.margin_lists.find(video::margin_key(map_row, layer, side, x_scroll));
    return it != gen.margin_lists.end() ? it->second : none;
}

// --- the successor model ------------------------------------------------------------------------

TEST(margins, next_tile_follows_runs_and_successors) {
    video::TileGen gen;
    gen.record_run(1, 40, 63);  // 40 .. 102, then 40 again
    gen.tile_models[1].right[200] = 300;
    gen.tile_models[1].left[300] = 200;
    gen.tile_models[2].right[500] = 600;  // a successor to the right only
    const struct {
        int layer;
        int32_t code;
        int direction;
        int32_t next;
    } cases[] = {
        {0, 17, 1, 18},   {0, 17, -1, 16},    // nothing known: the next code in order
        {1, 102, 1, 40},  {1, 40, -1, 102},   // the run wraps at its ends
        {1, 60, 1, 61},   {1, 60, -1, 59},    // inside the run
        {1, 103, 1, 104}, {1, 39, -1, 38},    // just past it
        {1, 200, 1, 300}, {1, 300, -1, 200},  // learned successors
        {1, 300, 1, 301}, {2, 500, 1, 600},  {2, 600, -1, 599}, {2, 501, 1, 502},  // no run, no predecessor
    };
    for (const auto& c : cases)
        EXPECT_EQ(gen.next_tile(c.layer, c.code, c.direction), c.next)
            << "layer " << c.layer << " code " << c.code << " direction " << c.direction;
}

TEST(margins, record_run_replaces_the_runs_it_overlaps) {
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> before;
        int32_t first, length;
        std::vector<std::pair<int32_t, int32_t>> after;
    } cases[] = {
        {"into an empty model", {}, 10, 5, {{10, 5}}},
        {"the run that contains the first code goes", {{5, 10}}, 10, 5, {{10, 5}}},
        {"runs starting inside it go", {{12, 3}, {14, 100}, {20, 4}}, 10, 5, {{10, 5}, {20, 4}}},
        {"a run before it stays", {{0, 10}}, 10, 5, {{0, 10}, {10, 5}}},
        {"the same first code is replaced", {{10, 50}}, 10, 5, {{10, 5}}},
    };
    for (const auto& c : cases) {
        video::TileGen gen;
        for (auto [first, length] : c.before) gen.tile_models[0].runs[first] = length;
        gen.record_run(0, c.first, c.length);
        std::vector<std::pair<int32_t, int32_t>> runs(gen.tile_models[0].runs.begin(), gen.tile_models[0].runs.end());
        EXPECT_EQ(runs, c.after) << c.name;
    }
}

// --- seams and opaque tiles ----------------------------------------------------------------------

TEST(margins, seam_cost_compares_the_shown_edge_columns) {
    auto board = tiletest::make_tile_board();
    tiletest::set_palette(*board, 1, rgb555(10, 10, 10));
    tiletest::set_palette(*board, 2, rgb555(11, 12, 13));  // 6 from colour 1
    tiletest::set_palette(*board, 3, 0x8000);              // transparent
    tiletest::set_palette(*board, 4, 0);                   // black: not compared
    tiletest::set_palette(*board, 5, rgb555(10, 10, 20));  // 10 from colour 1
    // Tile 1: column 7 colour 1, column 0 colour 5. Tile 2: column 0 colour 2 on rows below
    // `rows`, colour `other` on the others; column 7 colour 5.
    column_tile(*board, 1, [](int x, int) { return uint8_t(x == 0 ? 5 : 1); });
    const struct {
        const char* name;
        int rows;
        uint8_t other;
        bool left_mirrored, right_mirrored;
        float cost;
    } cases[] = {
        {"eight rows", 8, 2, false, false, 6},
        {"four comparable rows", 4, 3, false, false, 6},
        {"three comparable rows (transparent)", 3, 3, false, false, -1},
        {"three comparable rows (black)", 3, 4, false, false, -1},
        {"the left tile mirrored shows its column 0", 8, 2, true, false, 10},
        {"the right tile mirrored shows its column 7", 8, 2, false, true, 10},
    };
    for (const auto& c : cases) {
        column_tile(*board, 2, [&](int x, int y) { return uint8_t(x == 0 ? (y < c.rows ? 2 : c.other) : 5); });
        video::TileGen gen;
        EXPECT_FLOAT_EQ(gen.seam_cost(*board, 1, c.left_mirrored, 2, c.right_mirrored, false), c.cost) << c.name;
    }
}

TEST(margins, tile_opaque_by_bank_and_by_pixel) {
    auto board = tiletest::make_tile_board();
    for (uint32_t i = 0; i < 16; ++i) tiletest::set_palette(*board, 0x110 + i, rgb555(i, 3, 3));
    tiletest::set_palette(*board, 0x125, 0x8000);  // bank 0x120 has one transparent colour
    for (uint32_t i = 0; i < 16; ++i)
        if (i != 5) tiletest::set_palette(*board, 0x120 + i, rgb555(3, i, 3));
    // A 4-bit entry's pattern number is twice its low 14 bits: tiles x7 use colour 1 only, tiles
    // x9 one pixel of colour 5.
    uint8_t pixels[64];
    for (uint32_t tile : {0x117u, 0x127u, 0x119u, 0x129u}) {
        std::fill(pixels, pixels + 64, 1);
        if ((tile & 15) == 9) pixels[63] = 5;
        tiletest::set_tile4(*board, 2 * tile, pixels);
    }
    const struct {
        uint16_t entry;
        bool opaque;
    } cases[] = {
        {0x0119, true},   // a bank without transparent colours
        {0x0127, true},   // colour 5 of the bank is transparent, but the tile does not use it
        {0x0129, false},  // it does
    };
    video::TileGen gen;
    for (const auto& c : cases)
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(gen.tile_opaque(*board, c.entry, true), c.opaque) << std::hex << c.entry << " " << again;
}

// --- the lists -----------------------------------------------------------------------------------

// Codes 50 to 240: opaque tiles with one edge colour (1) and an inner colour of their own (code).
void chain_tiles(tk::Tarsus& board) {
    tiletest::set_palette(board, 1, rgb555(10, 10, 10));
    tiletest::set_palette(board, 3, rgb555(31, 31, 0));
    for (uint32_t code = 50; code <= 240; ++code) {
        tiletest::set_palette(board, code, rgb555(code & 31, (code >> 5) & 31, 20));
        column_tile(board, code, [&](int x, int) { return uint8_t(x == 0 || x == 7 ? 1 : code); });
    }
}

// The chain is followed in the order the screen shows the name table's columns, also when the
// row wraps from column 63 to 0 in the middle of the screen.
TEST(margins, a_chain_of_codes_continues_past_both_edges) {
    const struct {
        const char* name;
        uint32_t x_scroll;
        std::function<uint16_t(int, int)> entry;
        int right_first, left_first;  // the codes of the lists' first records
        std::vector<int> drawn;       // records whose drawn pixels are checked
    } cases[] = {
        {"unscrolled", 0, [](int, int c) { return uint16_t(100 + c); }, 162, 99, {0, 5, 31}},
        // Column 60 first, 3 pixels in: the screen shows columns 60 to 63 and 0 to 58, codes
        // 100 to 162; column 59, which would break the chain, is never seen.
        {"the row wrapping mid-screen",
         8 * 60 + 3,
         [](int, int c) { return uint16_t(100 + ((c - 60) & 63)); },
         163,
         99,
         {0, 5, 30}},
    };
    for (const auto& c : cases) {
        auto board = layer2_board(c.x_scroll);
        chain_tiles(*board);
        fill_rows(*board, 2, c.entry);
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        const video::MarginList& right = list_of(gen, 0, 2, 1, c.x_scroll);
        const video::MarginList& left = list_of(gen, 0, 2, 0, c.x_scroll);
        for (int k = 0; k < video::margin_tiles; ++k) {
            EXPECT_EQ(right.tiles[size_t(k)].entry, c.right_first + k) << c.name << " " << k;
            EXPECT_EQ(left.tiles[size_t(k)].entry, c.left_first - k) << c.name << " " << k;
            EXPECT_EQ(right.kinds[size_t(k)], video::margin_model) << c.name << " " << k;
            EXPECT_EQ(left.kinds[size_t(k)], video::margin_model) << c.name << " " << k;
        }
        // Drawn: the inner pixel 3 of record k, whose tile starts 8 (k + 1) pixels past the
        // screen's last or before its first column, less the fine scroll.
        const int fine = int(c.x_scroll & 7), last = (fine + 495) / 8;
        for (int line : {0, 100, 383})
            for (int k : c.drawn) {
                const int right_code = c.right_first + k, left_code = c.left_first - k;
                EXPECT_EQ(wide_at(gen, line, (last + 1 + k) * 8 - fine + 3),
                          pixel_of(rgb555(right_code & 31, right_code >> 5, 20)))
                    << c.name << " line " << line << " record " << k;
                EXPECT_EQ(wide_at(gen, line, -8 * (k + 1) - fine + 3),
                          pixel_of(rgb555(left_code & 31, left_code >> 5, 20)))
                    << c.name << " line " << line << " record " << k;
            }
    }
}

TEST(margins, lists_without_a_chain_or_a_fitting_candidate) {
    const struct {
        const char* name;
        std::function<uint16_t(int, int)> entry;
        std::vector<video::MarginTile> first;  // the right list's first records
        video::MarginKind kind;
        video::MarginTile at_33;
    } cases[] = {
        {"no chain: the most common entry near the edge",
         [](int, int c) { return uint16_t(c % 2 ? 130 + 3 * (c % 11) : 200); },
         {{200, 0}, {200, 0}},
         video::margin_common,
         {200, 0}},
        // Codes from 162 up have edges of another colour: nothing fits within three times the
        // threshold, so the seven tiles before the edge are mirrored back outward.
        {"no fitting candidate: the tiles before the edge mirrored",
         [](int, int c) { return uint16_t(100 + c); },
         {{161, 1}, {160, 1}, {155, 1}},
         video::margin_mirrored,
         {155, 1}},
    };
    for (const auto& c : cases) {
        auto board = layer2_board();
        chain_tiles(*board);
        for (uint32_t code = 162; code <= 240; ++code)
            column_tile(*board, code, [&](int x, int) { return uint8_t(x == 0 || x == 7 ? 3 : code); });
        fill_rows(*board, 2, c.entry);
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        const video::MarginList& right = list_of(gen, 3, 2, 1, 0);
        const std::vector<size_t> at = c.first.size() == 3 ? std::vector<size_t>{0, 1, 6} : std::vector<size_t>{0, 1};
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_EQ(right.tiles[at[i]].entry, c.first[i].entry) << c.name << " record " << at[i];
            EXPECT_EQ(right.tiles[at[i]].mirrored, c.first[i].mirrored) << c.name << " record " << at[i];
        }
        EXPECT_EQ(right.tiles[33].entry, c.at_33.entry) << c.name;
        EXPECT_EQ(right.tiles[33].mirrored, c.at_33.mirrored) << c.name;
        for (int k = 0; k < video::margin_tiles; ++k) EXPECT_EQ(right.kinds[size_t(k)], c.kind) << c.name << " " << k;
    }
}

// The row's most common entry near the edge is the one met most often, the smallest of those met
// as often: counted eight lanes at a time, it is what sorting the entries and counting runs gives.
TEST(margins, the_most_common_of_up_to_16_entries) {
    const auto by_sorting = [](std::vector<uint16_t> values) {
        std::sort(values.begin(), values.end());
        uint32_t best = 0;
        for (size_t i = 0; i < values.size();) {
            size_t j = i + 1;
            while (j < values.size() && values[j] == values[i]) ++j;
            if (uint32_t(j - i) > best >> 16) best = uint32_t(j - i) << 16 | (0xFFFFu - values[i]);
            i = j;
        }
        return best;
    };
    const struct {
        const char* name;
        std::vector<uint16_t> values;
        uint32_t met;
        uint16_t value;
    } cases[] = {
        {"one value", {0x1234}, 1, 0x1234},
        {"all different: the smallest", {9, 3, 0xFFFF, 0x8000, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16}, 1, 3},
        {"four times among others", {7, 200, 7, 9, 7, 1, 7, 2, 3}, 4, 7},
        {"a tie: the smaller", {0xC001, 5, 0xC001, 5, 0xC001, 5, 8}, 3, 5},
        {"sixteen the same", std::vector<uint16_t>(16, 0xFFFF), 16, 0xFFFF},
        {"the last of fifteen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14}, 2, 14},
        {"zero among fewer than sixteen", {3, 0, 3, 0, 9}, 2, 0},
    };
    for (const auto& c : cases) {
        const uint32_t best = video::most_common(c.values.data(), int(c.values.size()));
        EXPECT_EQ(best >> 16, c.met) << c.name;
        EXPECT_EQ(0xFFFFu - (best & 0xFFFF), c.value) << c.name;
    }
    std::mt19937 random(12);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<uint16_t> values(1 + random() % 16);
        const uint32_t spread = 1 + random() % 8;
        for (uint16_t& v : values) v = uint16_t(random() % 4 == 0 ? random() : 0xFFF8 + random() % spread);
        ASSERT_EQ(video::most_common(values.data(), int(values.size())), by_sorting(values)) << "trial " << trial;
    }
}

// The margins of a first frame (nothing remembered yet) are the edge tile's rest and the lists'
// tiles, each pixel as its tile shows it there (mirrored where the record says), over random
// tiles of both depths at every fine scroll, with rows of consecutive codes and rows of tiles
// that share the line's tile-row cache slots.
TEST(margins, the_margins_show_each_listed_tile_pixel_by_pixel) {
    for (uint32_t case_number = 0; case_number < 8; ++case_number) {
        auto board = tiletest::make_tile_board();
        tiletest::fill_random(*board, 60 + case_number);
        std::mt19937 random(case_number);
        tiletest::set_reg(*board, 0x20, 0x0300 | (case_number & 1 ? 0xC000 : 0) | (case_number & 2 ? 0x4000 : 0));
        tiletest::set_reg(*board, 0x68, layer_on | (case_number * 9 + 1) | (random() & 0x1FF) << 16);
        tiletest::set_reg(*board, 0x6C, layer_on | (case_number * 5) | (random() & 0x1FF) << 16);
        tiletest::set_reg(*board, 0x44, random() & 0xFFFFFF);
        for (int layer : {2, 3})
            fill_rows(*board, layer, [&](int r, int c) {
                if (r % 3 == 0) return uint16_t(0x100 * (r % 16) + c);  // consecutive codes
                const uint16_t byte = uint16_t(random() % 6);
                return r % 3 == 1 ? uint16_t(byte << 8 | byte) : uint16_t(random());  // shared slots
            });
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        const uint8_t* ram = board->tile_ram.data();
        video::ColourTables tables;
        tables.make_for(tiletest::reg(*board, 0x44));
        const video::LineRegs regs = video::LineRegs::of(*board);
        int mirrored = 0;
        for (uint32_t line = 0; line < 384; ++line) {
            std::vector<uint32_t> expected(video::wide_width, 0);
            uint32_t* at_x0 = expected.data() + video::margin_width;
            const uint32_t half = tiletest::word(*board, video::line_mask_words + line) & 0xFFFF;
            for (int side : {0, 1}) {
                const int n = ((side == 0 ? half >> 15 : half) & 1) ? 2 : 3;
                const video::LayerLine layer = video::layer_line(ram, regs.words, n, line);
                const video::MarginGeometry g = gen.margin_geometry(layer, n, line, side);
                // Pixel i of the entry's tile row (mirrored: counted from the right) at screen x.
                auto put = [&](uint16_t entry, int i, bool mirror, int x) {
                    const uint16_t p =
                        video::tile_pixel(ram, entry, g.four_bit, uint32_t(mirror ? 7 - i : i), uint32_t(g.pixel_row));
                    if (!video::transparent(p)) at_x0[x] = tables.pixel(p);
                };
                const uint16_t edge = video::name_entry(ram, n, uint32_t(g.map_row), uint32_t(g.name_column(g.u)));
                const int e = g.u * 8 - g.fine;
                for (int i = 0; i < 8; ++i)
                    if ((side == 1 && e + i >= 496) || (side == 0 && e + i < 0)) put(edge, i, false, e + i);
                const video::MarginList& list = list_of(gen, g.map_row, n, side, g.x_scroll);
                for (int k = 0; k < video::margin_tiles; ++k) {
                    const int x = (g.u + (k + 1) * g.step) * 8 - g.fine;
                    mirrored += list.tiles[size_t(k)].mirrored;
                    for (int i = 0; i < 8; ++i)
                        if (x + i >= -256 && x + i < 752)
                            put(list.tiles[size_t(k)].entry, i, list.tiles[size_t(k)].mirrored != 0, x + i);
                }
            }
            const uint32_t* back = gen.back_buffer.data() + size_t(line) * video::screen_width;
            if (std::all_of(back, back + video::screen_width, [](uint32_t p) { return p == 0; }))
                std::fill(expected.begin(), expected.end(), 0u);
            const uint32_t* wide = gen.wide_buffer.data() + size_t(line) * video::wide_width;
            ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + video::margin_width, wide))
                << "left margin, case " << case_number << ", line " << line;
            ASSERT_TRUE(std::equal(expected.end() - video::margin_width, expected.end(),
                                   wide + video::wide_width - video::margin_width))
                << "right margin, case " << case_number << ", line " << line;
        }
        EXPECT_GT(mirrored, 0) << "case " << case_number << " has no mirrored record";
    }
}

TEST(margins, the_layer_at_each_edge) {
    // Layer 2 is one colour, layer 3 another; the pair's mask bit of block 0 picks the left
    // edge's layer, bit 0 of block 15 the right one's. A front or an off layer gets no margin.
    const uint32_t colour2 = pixel_of(rgb555(31, 0, 0)), colour3 = pixel_of(rgb555(0, 0, 31));
    const struct {
        const char* name;
        uint32_t half;
        bool layer2_front, layer3_on;
        uint32_t left, right;
    } cases[] = {
        {"layer 2 left, layer 3 right", 0x8000, false, true, colour2, colour3},
        {"layer 3 left, layer 2 right", 0x0001, false, true, colour3, colour2},
        {"layer 2 in front", 0x8000, true, true, 0, colour3},
        {"layer 3 off", 0x8000, false, false, colour2, 0},
    };
    for (const auto& c : cases) {
        auto board = tiletest::make_tile_board();
        tiletest::set_palette(*board, 1, rgb555(31, 0, 0));
        tiletest::set_palette(*board, 2, rgb555(0, 0, 31));
        column_tile(*board, 10, [](int, int) { return uint8_t(1); });
        column_tile(*board, 20, [](int, int) { return uint8_t(2); });
        fill_rows(*board, 2, [](int, int) { return uint16_t(10); });
        fill_rows(*board, 3, [](int, int) { return uint16_t(20); });
        tiletest::set_reg(*board, 0x20, c.layer2_front ? 0x0400 : 0);
        tiletest::set_reg(*board, 0x68, layer_on);
        tiletest::set_reg(*board, 0x6C, c.layer3_on ? layer_on : 0);
        tiletest::set_all_line_masks(*board, c.half);
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        for (int line : {0, 200}) {
            EXPECT_EQ(wide_at(gen, line, -1), c.left) << c.name;
            EXPECT_EQ(wide_at(gen, line, -256), c.left) << c.name;
            EXPECT_EQ(wide_at(gen, line, 496), c.right) << c.name;
            EXPECT_EQ(wide_at(gen, line, 751), c.right) << c.name;
        }
    }
}

TEST(margins, the_edge_tile_is_completed_past_the_screen) {
    // Every tile shows colour 10 + x in its pixel column x: a pixel's colour says which pixel
    // of its tile it is.
    const struct {
        int fine;
        int x;
        int tile_pixel;
    } cases[] = {
        {0, -1, 7},  {0, -3, 5},  {0, 496, 0},                            // no completion needed
        {3, -3, 0},  {3, -1, 2},  {3, -4, 7},                             // the edge tile's first three pixels
        {3, 496, 3}, {3, 500, 7}, {3, 501, 0}, {5, 496, 5}, {5, 498, 7},  // its last ones on the right
    };
    for (const auto& c : cases) {
        auto board = layer2_board(uint32_t(40 + c.fine));
        for (int x = 0; x < 8; ++x) tiletest::set_palette(*board, 10 + uint32_t(x), rgb555(uint32_t(3 * x), 5, 5));
        for (uint32_t code = 50; code <= 200; ++code)
            column_tile(*board, code, [](int x, int) { return uint8_t(10 + x); });
        fill_rows(*board, 2, [](int, int col) { return uint16_t(100 + col); });
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        EXPECT_EQ(wide_at(gen, 20, c.x), pixel_of(rgb555(uint32_t(3 * c.tile_pixel), 5, 5)))
            << "fine " << c.fine << " at " << c.x;
    }
}

TEST(margins, an_opaque_backdrop_fills_gaps_with_its_last_opaque_tile) {
    auto board = tiletest::make_tile_board();
    chain_tiles(*board);
    tiletest::set_palette(*board, 2, 0x8000);
    // Codes 162 and 163 have one transparent pixel inside; 164 is opaque again.
    for (uint32_t code : {162u, 163u})
        column_tile(*board, code, [&](int x, int y) {
            return uint8_t(x == 3 && y == 3 ? 2 : x == 0 || x == 7 ? 1 : code);
        });
    fill_rows(*board, 3, [](int, int c) { return uint16_t(100 + c); });
    tiletest::set_reg(*board, 0x6C, layer_on);
    tiletest::set_all_line_masks(*board, 0);
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    const video::MarginList& right = list_of(gen, 0, 3, 1, 0);
    const video::MarginTile expected[] = {{161, 1}, {161, 0}, {164, 0}, {165, 0}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(right.tiles[k].entry, expected[k].entry) << k;
        EXPECT_EQ(right.tiles[k].mirrored, expected[k].mirrored) << k;
    }
}

TEST(margins, two_wrap_votes_at_one_position_learn_runs_for_every_row) {
    // Row r holds codes 64r to 64r + 63. A tile's left edge shows (code AND 63, row parity)
    // and its right edge the code after it in the row, so a row's codes join seamlessly and its
    // last code joins its first, while the next row's first code does not fit.
    auto board = layer2_board();
    for (uint32_t bank = 0; bank < 128; ++bank)
        for (uint32_t position = 0; position < 64; ++position)
            for (uint32_t parity = 0; parity < 2; ++parity)
                tiletest::set_palette(*board, bank << 8 | (position + 64 * parity),
                                      rgb555(position / 2, 31 * parity, 10));
    for (uint32_t code = 0; code < 4096; ++code) {
        const uint8_t parity = uint8_t(64 * ((code / 64) & 1));
        column_tile(*board, code,
                    [&](int x, int) { return uint8_t(x == 7 ? ((code + 1) & 63) + parity : (code & 63) + parity); });
    }
    fill_rows(*board, 2, [](int r, int c) { return uint16_t(64 * r + c); });
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);

    EXPECT_EQ(gen.tile_models[2].row_stride, 64);
    // Rows 0 and 1 chose the wrap at list position 2 and voted; the second vote learned a run
    // in every row.
    const video::MarginList& row0 = list_of(gen, 0, 2, 1, 0);
    EXPECT_EQ(row0.kinds[2], video::margin_wrap);
    EXPECT_EQ(row0.tiles[2].entry, 0);
    ASSERT_EQ(gen.tile_models[2].runs.size(), 64u);
    for (int32_t r = 0; r < 64; ++r) EXPECT_EQ(gen.tile_models[2].runs.at(64 * r), 64) << r;
    // Later rows have the wrap from the runs.
    const video::MarginList& row5 = list_of(gen, 5, 2, 1, 0);
    EXPECT_EQ(row5.kinds[2], video::margin_model);
    EXPECT_EQ(row5.tiles[2].entry, 320);
}

// --- run learning at line 0 ----------------------------------------------------------------------

TEST(run_learning, what_the_name_table_teaches) {
    using Runs = std::vector<std::pair<int32_t, int32_t>>;
    const struct {
        const char* name;
        uint32_t x_scroll;
        std::function<uint16_t(int, int)> entry;
        Runs runs;
        int32_t stride;
    } cases[] = {
        {"0 to 63 in every row, seen from column 0", 0, [](int, int c) { return uint16_t(c); }, {}, 0},
        {"0 to 63 in every row, seen wrapping", 80, [](int, int c) { return uint16_t(c); }, {{0, 64}}, 0},
        {"100, 101, 102, 40, 41, 42",
         0,
         [](int, int c) { return uint16_t(c < 20 ? 83 + c : 40 + c - 20); },
         {{40, 63}},
         0},
        {"a step back of 30 codes", 0, [](int, int c) { return uint16_t(c < 20 ? 51 + c : 40 + c - 20); }, {}, 0},
        {"rows 512 codes apart",
         0,
         [](int r, int c) { return uint16_t(r < 2 ? 512 * r + c : (r * 977 + c * 131) & 0x3FFF); },
         {},
         512},
        {"rows 512 apart in 31 columns only",
         0,
         [](int r, int c) {
             return uint16_t(r == 0   ? 1000 + c
                             : r == 1 ? (c < 31 ? 1512 + c : 1005 + c)
                                      : (r * 977 + c * 131) & 0x3FFF);
         },
         {{1036, 507}},
         0},
    };
    for (const auto& c : cases) {
        auto board = layer2_board(c.x_scroll);
        fill_rows(*board, 2, c.entry);
        video::TileGen gen;
        gen.learn_runs(*board);
        EXPECT_EQ(Runs(gen.tile_models[2].runs.begin(), gen.tile_models[2].runs.end()), c.runs) << c.name;
        EXPECT_EQ(gen.tile_models[2].row_stride, c.stride) << c.name;
    }
}

TEST(run_learning, a_step_that_is_no_wrap_becomes_a_successor_pair) {
    auto board = layer2_board();
    fill_rows(*board, 2, [](int, int c) { return uint16_t(c < 20 ? 51 + c : 40 + c - 20); });
    video::TileGen gen;
    gen.learn_runs(*board);
    EXPECT_EQ(gen.tile_models[2].right.at(70), 40);
    EXPECT_EQ(gen.tile_models[2].left.at(40), 70);
}

TEST(run_learning, a_layer_that_is_off_or_in_front_forgets) {
    const struct {
        const char* name;
        uint32_t control, scroll;
    } cases[] = {{"off", 0, 0}, {"in front", 0x0400, layer_on}, {"no predictable row", 0, layer_on}};
    for (const auto& c : cases) {
        auto board = layer2_board();
        fill_rows(*board, 2, [](int r, int col) { return uint16_t((r * 977 + col * 131) & 0x3FFF); });
        tiletest::set_reg(*board, 0x20, c.control);
        tiletest::set_reg(*board, 0x68, c.scroll);
        video::TileGen gen;
        gen.tile_models[2].runs[5] = 10;
        gen.tile_models[2].row_stride = 64;
        gen.learn_runs(*board);
        EXPECT_TRUE(gen.tile_models[2].runs.empty()) << c.name;
        EXPECT_EQ(gen.tile_models[2].row_stride, 0) << c.name;
    }
}

// --- the seen memory -----------------------------------------------------------------------------

// 8-bit tiles 0 to 63 of random opaque colours 1 to 200, the name table random over them.
void random_layer2(tk::Tarsus& board, uint32_t seed) {
    std::mt19937 random(seed);
    for (uint32_t i = 1; i <= 200; ++i)
        tiletest::set_palette(board, i, rgb555(random() & 31, random() & 31, random() & 31));
    for (uint32_t code = 0; code < 64; ++code) {
        uint8_t pixels[64];
        for (uint8_t& p : pixels) p = uint8_t(1 + random() % 200);
        tiletest::set_tile8(board, code, pixels);
    }
    fill_rows(board, 2, [&](int, int) { return uint16_t(random() & 63); });
}

// Layer 2's true pixel at map point (x, y) of its 512 x 512 name table.
uint32_t truth(const tk::Tarsus& board, int32_t x, int32_t y) {
    const uint8_t* ram = board.tile_ram.data();
    const uint16_t entry = video::name_entry(ram, 2, uint32_t(y & 511) / 8, uint32_t(x & 511) / 8);
    return pixel_of(video::tile_pixel(ram, entry, false, uint32_t(x & 7), uint32_t(y & 7)));
}

TEST(seen_memory, only_columns_16_to_479_are_recorded) {
    auto board = layer2_board(0);
    random_layer2(*board, 3);
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    const video::TileGen::SeenLayer& seen = gen.seen[2];
    ASSERT_TRUE(seen.has_storage());
    for (int line : {0, 100, 383})
        for (auto [x, recorded] :
             {std::pair{0, false}, {15, false}, {16, true}, {479, true}, {480, false}, {495, false}}) {
            const int32_t mx = seen.base_x + x, my = seen.base_y + line;
            EXPECT_EQ(seen.holds(video::SeenLayer::cell(mx, my), mx, my), recorded) << "line " << line << " x " << x;
        }
}

TEST(seen_memory, a_layer_scrolling_right_shows_what_it_showed_in_its_left_margin) {
    auto board = layer2_board(0);
    random_layer2(*board, 5);
    video::TileGen gen;
    const int frames = 12;
    for (int f = 0; f < frames; ++f) {
        tiletest::set_reg(*board, 0x68, layer_on | uint32_t(100 + 8 * f));
        tiletest::draw_frame(gen, *board);
    }
    const int32_t scroll = 100 + 8 * (frames - 1);
    int checked = 0;
    for (int line : {2, 77, 300})
        for (int i = 1; i <= 8 * (frames - 1) - 16; ++i) {
            EXPECT_EQ(wide_at(gen, line, -i), truth(*board, scroll - i, line)) << "line " << line << " x " << -i;
            ++checked;
        }
    EXPECT_GT(checked, 200);
}

TEST(seen_memory, too_many_misses_empty_the_record_at_the_next_line_0) {
    const struct {
        int32_t compares, misses;
        bool emptied;
    } cases[] = {{4500, 1501, true}, {4500, 1500, false}, {4000, 3000, false}, {100, 100, false}};
    for (const auto& c : cases) {
        auto board = layer2_board();
        random_layer2(*board, 7);
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        video::TileGen::SeenLayer& seen = gen.seen[2];
        seen.compares = c.compares;
        seen.misses = c.misses;
        seen.shift_x = 2;
        // Only line 0's steps: the layer is off, so nothing is recorded again.
        tiletest::set_reg(*board, 0x68, 0);
        gen.begin_frame();
        video::LineRegs regs = video::LineRegs::of(*board);
        gen.render_line(*board, 0, &regs);
        const int32_t mx = seen.base_x + 100, my = seen.base_y + 50;
        EXPECT_EQ(seen.holds(video::SeenLayer::cell(mx, my), mx, my), !c.emptied) << c.compares << "/" << c.misses;
        EXPECT_EQ(seen.lost, c.emptied ? 1 : 0);
        EXPECT_EQ(seen.shift_x, c.emptied ? 0 : 2);
        EXPECT_EQ(seen.compares, 0);
        EXPECT_EQ(seen.misses, 0);
    }
}

TEST(seen_memory, remembered_pixels_that_differ_make_the_row_mirror_them) {
    // Layer 2 is one opaque colour (tile 10), so the prediction repeats it. Cells past the
    // right edge of line 8 are remembered with another colour.
    const uint16_t drawn = rgb555(0, 10, 10);
    const struct {
        const char* name;
        int hits;
        uint16_t remembered;
        bool mirrored;
    } cases[] = {
        {"24 hits 32 a pixel apart", 24, rgb555(4, 10, 10), true},
        {"23 hits 32 a pixel apart", 23, rgb555(4, 10, 10), false},
        {"24 hits 24 a pixel apart", 24, rgb555(3, 10, 10), false},
        {"transparent cells are no hits", 30, uint16_t(0x8000 | rgb555(4, 10, 10)), false},
    };
    for (const auto& c : cases) {
        auto board = layer2_board();
        tiletest::set_palette(*board, 1, drawn);
        column_tile(*board, 10, [](int, int) { return uint8_t(1); });
        fill_rows(*board, 2, [](int, int) { return uint16_t(10); });
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        video::TileGen::SeenLayer& seen = gen.seen[2];
        for (int i = 0; i < c.hits; ++i) {
            const int32_t mx = seen.base_x + 496 + i, my = seen.base_y + 8;
            const uint32_t at = video::SeenLayer::cell(mx, my);
            seen.seen_x[at] = mx;
            seen.seen_y[at] = my;
            seen.seen_colour[at] = c.remembered;
        }
        tiletest::draw_frame(gen, *board);
        const bool hit = !video::transparent(c.remembered);
        EXPECT_EQ(wide_at(gen, 8, 496), pixel_of(hit ? c.remembered : drawn)) << c.name;
        EXPECT_EQ(wide_at(gen, 8, 496 + c.hits), pixel_of(c.mirrored ? c.remembered : drawn)) << c.name;
        EXPECT_EQ(wide_at(gen, 8, 751), pixel_of(c.mirrored ? c.remembered : drawn)) << c.name;
        EXPECT_EQ(wide_at(gen, 9, 496), pixel_of(drawn)) << c.name;
    }
}

TEST(seen_memory, an_ambiguous_record_takes_nothing_but_still_fills) {
    auto board = layer2_board();
    random_layer2(*board, 9);
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    video::TileGen::SeenLayer& seen = gen.seen[2];
    const int32_t mx = seen.base_x - 5, my = seen.base_y + 40;  // left of the screen on line 40
    const uint32_t at = video::SeenLayer::cell(mx, my);
    seen.seen_x[at] = mx;
    seen.seen_y[at] = my;
    seen.seen_colour[at] = rgb555(31, 0, 31);
    const std::vector<uint16_t> colours = seen.seen_colour;

    random_layer2(*board, 10);  // a new name table: recording would change the colours
    seen.ambiguous = 1;
    const video::LineRegs regs = video::LineRegs::of(*board);
    const video::LayerLine layer = video::layer_line(board->tile_ram.data(), regs.words, 2, 40);
    const video::MarginGeometry g = gen.margin_geometry(layer, 2, 40, 0);
    gen.record_seen(*board, g);
    EXPECT_TRUE(colours == seen.seen_colour);
    video::ColourTables tables;
    tables.make_for(0);
    gen.fill_from_seen(g, tables);
    EXPECT_EQ(wide_at(gen, 40, -5), pixel_of(rgb555(31, 0, 31)));
}

// The seen memory's rules cell by cell, for the tests below: recording a line of a layer and
// filling a margin from the record.
struct SeenReference {
    static bool differs(uint16_t a, uint16_t b) {
        if (video::transparent(a) != video::transparent(b)) return true;
        if (video::transparent(a)) return false;
        for (int shift = 0; shift < 15; shift += 5)
            if (std::abs(int((a >> shift) & 31) - int((b >> shift) & 31)) > 3) return true;
        return false;
    }

    static void record(video::TileGen::SeenLayer& s, const tk::Tarsus& board, const video::MarginGeometry& g) {
        const int32_t sx = g.x_scroll & 511;
        const int32_t x0 = s.base_x + video::scroll_difference(sx - s.last_scroll_x), y = s.base_y + int32_t(g.line);
        for (int x = 16; x < 480; ++x) {
            const uint32_t mx = uint32_t(x + sx), my = g.line + g.y_scroll;
            const uint16_t entry = video::name_entry(board.tile_ram.data(), g.layer, (my / 8) & 63, (mx / 8) & 63);
            const uint16_t p = video::tile_pixel(board.tile_ram.data(), entry, g.four_bit, mx & 7, my & 7);
            const uint32_t at = video::SeenLayer::cell(x0 + x, y);
            if (s.holds(at, x0 + x, y)) {
                ++s.compares;
                if (differs(p, s.seen_colour[at])) ++s.misses;
            }
            s.seen_x[at] = x0 + x;
            s.seen_y[at] = y;
            s.seen_colour[at] = p;
        }
    }

    // The margin of one side of the line `wide` (screen x 0 at wide[256]); the mirror decision is
    // the one this call makes.
    static void fill(const video::TileGen::SeenLayer& s, const video::MarginGeometry& g,
                     const video::ColourTables& tables, uint32_t* wide) {
        uint32_t* at_x0 = wide + video::margin_width;
        const int32_t x0 = s.base_x + video::scroll_difference((g.x_scroll & 511) - s.last_scroll_x),
                      y = s.base_y + int32_t(g.line);
        bool hit[256] = {};
        int hits = 0, last = -1;
        int64_t difference = 0;
        for (int i = 0; i < 256; ++i) {
            const int x = g.side == 1 ? 496 + i : -1 - i;
            const uint32_t at = video::SeenLayer::cell(x0 + x, y);
            if (!s.holds(at, x0 + x, y) || video::transparent(s.seen_colour[at])) continue;
            const uint32_t pixel = 0xFF000000u | tables.pixel(s.seen_colour[at]);
            for (int shift = 0; shift < 24; shift += 8)
                difference += std::abs(int((at_x0[x] >> shift) & 0xFF) - int((pixel >> shift) & 0xFF));
            at_x0[x] = pixel;
            hit[i] = true;
            ++hits;
            last = i;
        }
        if (!(hits > 23 && 24 * int64_t(hits) < difference) || last < 0 || last == 255) return;
        const int m = last + 1;
        for (int i = m; i < 256; ++i) {
            if (hit[i]) continue;
            const int j = (i - m) % (2 * m);
            const int from = j < m ? last - j : j - m;
            at_x0[g.side == 1 ? 496 + i : -1 - i] = at_x0[g.side == 1 ? 496 + from : -1 - from];
        }
    }
};

// Records whose cells hold the points a line shows with the same, a near, a far or a flipped
// transparent colour, other points, or nothing; map x from 1,800 (wrapping past 2,047 inside
// the recorded columns), from -100 (past 0) and in the middle; every fine scroll.
TEST(seen_memory, recording_and_filling_a_line_follow_the_cell_rules) {
    auto board = layer2_board();
    random_layer2(*board, 31);
    for (uint32_t i = 180; i <= 200; ++i) tiletest::set_palette(*board, i, uint16_t(0x8000 | i));
    std::mt19937 random(32);
    for (int32_t base_x : {1800, -100, 700})
        for (uint32_t x_scroll : {0u, 3u, 509u, 260u}) {
            tiletest::set_reg(*board, 0x68, layer_on | x_scroll | (random() & 0x1FF) << 16);
            video::TileGen gen;
            tiletest::draw_frame(gen, *board);  // makes the record
            video::TileGen::SeenLayer& seen = gen.seen[2];
            seen.base_x = base_x;
            seen.base_y = int32_t(random() % 1000) - 500;
            seen.last_scroll_x = int32_t(random() & 511);
            const video::LineRegs regs = video::LineRegs::of(*board);
            const uint32_t line = random() % 384;
            const video::LayerLine layer = video::layer_line(board->tile_ram.data(), regs.words, 2, line);
            const int32_t x0 = seen.base_x + video::scroll_difference((x_scroll & 511) - seen.last_scroll_x),
                          y = seen.base_y + int32_t(line);
            for (int32_t x = -300; x < 800; ++x) {
                const uint32_t at = video::SeenLayer::cell(x0 + x, y);
                const uint16_t shown = uint16_t(random() & 0xFFFF);
                switch (random() % 8) {
                case 0: seen.seen_x[at] = video::seen_empty; break;
                case 1: seen.seen_x[at] = x0 + x + 2048, seen.seen_y[at] = y; break;
                case 2: seen.seen_x[at] = x0 + x, seen.seen_y[at] = y + 512; break;
                default: seen.seen_x[at] = x0 + x, seen.seen_y[at] = y; break;
                }
                seen.seen_colour[at] = random() % 3 == 0 ? uint16_t(shown ^ (random() % 2 ? 0x8000 : 0x0042)) : shown;
            }
            // In a third of the runs of eight recorded columns every cell already holds what the
            // line shows there, in a third all but one, which holds the colour shown for a point
            // 512 lines or 2,048 columns away; in the others each cell holds what is shown, or it
            // nearly (a miss for none), or with a channel 16 apart or the transparency flipped (a
            // miss), or stays as above.
            video::TileGen::SeenLayer shown_copy = seen;
            SeenReference::record(shown_copy, *board, gen.margin_geometry(layer, 2, line, 0));
            for (int32_t x = 16; x < 480; x += 8) {
                const uint32_t run = random() % 3, odd_one = random() % 8;
                for (int32_t i = x; i < x + 8; ++i) {
                    const uint32_t at = video::SeenLayer::cell(x0 + i, y);
                    uint32_t how = run == 2 ? random() % 5 : 0;
                    if (run == 1 && uint32_t(i - x) == odd_one) how = 5 + random() % 2;
                    if (how == 4) continue;
                    const uint16_t changes[4] = {0, 0x0021, 0x0200, 0x8000};
                    seen.seen_x[at] = x0 + i + (how == 6 ? 2048 : 0);
                    seen.seen_y[at] = y + (how == 5 ? 512 : 0);
                    seen.seen_colour[at] = uint16_t(shown_copy.seen_colour[at] ^ (how < 4 ? changes[how] : 0));
                }
            }
            seen.compares = 10;
            seen.misses = 3;
            video::TileGen::SeenLayer expected = seen;
            for (int side : {0, 1}) {
                const video::MarginGeometry g = gen.margin_geometry(layer, 2, line, side);
                if (side == 0) {
                    gen.record_seen(*board, g);
                    SeenReference::record(expected, *board, g);
                    ASSERT_EQ(seen.compares, expected.compares) << base_x << " " << x_scroll;
                    ASSERT_EQ(seen.misses, expected.misses) << base_x << " " << x_scroll;
                    ASSERT_TRUE(seen.seen_x == expected.seen_x && seen.seen_y == expected.seen_y &&
                                seen.seen_colour == expected.seen_colour)
                        << base_x << " " << x_scroll;
                }
                video::ColourTables tables;
                tables.make_for(0x0A1020);
                uint32_t* wide = gen.wide_buffer.data() + size_t(line) * video::wide_width;
                for (int i = 0; i < video::wide_width; ++i) wide[i] = random() % 5 ? 0xFF000000u | random() : 0;
                std::vector<uint32_t> wanted(wide, wide + video::wide_width);
                gen.mirror_decisions.clear();
                gen.fill_from_seen(g, tables);
                SeenReference::fill(seen, g, tables, wanted.data());
                ASSERT_TRUE(std::equal(wanted.begin(), wanted.end(), wide))
                    << "side " << side << ", map x from " << base_x << ", x scroll " << x_scroll;
            }
        }
}

// A line's record holds the layer's palette entry at every recorded column, wherever the line
// drew that layer or not (the pair's mask gives the middle blocks to the other layer, which is
// off), at every fine scroll, for both depths.
TEST(seen_memory, a_line_records_every_pixel_the_layer_shows_there) {
    for (bool four_bit : {false, true})
        for (uint32_t x_scroll : {0u, 1u, 7u, 12u, 250u, 511u, 0x3FFu}) {
            auto board = tiletest::make_tile_board();
            tiletest::fill_random(*board, 40 + x_scroll);
            tiletest::set_reg(*board, 0x20, four_bit ? 0x4000 : 0);
            tiletest::set_reg(*board, 0x68, layer_on | x_scroll | 37u << 16);
            tiletest::set_reg(*board, 0x6C, 0);
            tiletest::set_all_line_masks(*board, 0x8421);  // layer 2 at both edges and in blocks 5 and 10
            video::TileGen gen;
            tiletest::draw_frame(gen, *board);
            const video::TileGen::SeenLayer& seen = gen.seen[2];
            ASSERT_TRUE(seen.has_storage());
            const uint8_t* ram = board->tile_ram.data();
            for (uint32_t line = 0; line < 384; line += 7)
                for (uint32_t x = 16; x < 480; ++x) {
                    const int32_t mx = seen.base_x + int32_t(x), my = seen.base_y + int32_t(line);
                    const uint32_t at = video::SeenLayer::cell(mx, my);
                    ASSERT_TRUE(seen.holds(at, mx, my));
                    const uint32_t px = (x + x_scroll) & 511, py = (line + 37) & 511;
                    const uint16_t entry = video::name_entry(ram, 2, py / 8, px / 8);
                    ASSERT_EQ(seen.seen_colour[at], video::tile_pixel(ram, entry, four_bit, px & 7, py & 7))
                        << "line " << line << " x " << x << " scroll " << x_scroll << " four_bit " << four_bit;
                }
        }
}

// --- registration at line 0 --------------------------------------------------------------------

// Layer 2's name table moved by whole tiles: entry (r, c) becomes the old entry (r - dy, c - dx),
// so screen pixel (x, y) shows what pixel (x - 8 dx, y - 8 dy) showed.
void move_name_table(tk::Tarsus& board, int dx, int dy) {
    uint16_t old[64][64];
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) old[r][c] = tiletest::entry(board, 2, r, c);
    fill_rows(board, 2, [&](int r, int c) { return old[(r - dy) & 63][(c - dx) & 63]; });
}

TEST(registration, scroll_changes_and_name_tables_redrawn_by_whole_tiles) {
    const struct {
        const char* name;
        uint32_t scroll_before, scroll_after;
        int moved_x, moved_y;  // tiles the name table's content moves by
        int32_t shift_x, shift_y, base_moves_x, base_moves_y;
    } cases[] = {
        {"a scroll of 5", 100, 105, 0, 0, 0, 0, 5, 0},
        {"510 to 2 is +4", 510, 2, 0, 0, 0, 0, 4, 0},
        {"2 to 510 is -4", 2, 510, 0, 0, 0, 0, -4, 0},
        {"redrawn 2 tiles to the left", 100, 100, -2, 0, 2, 0, 16, 0},
        {"redrawn 3 tiles right while scrolling 5", 100, 105, 3, 0, -3, 0, 5 - 24, 0},
        {"redrawn a row down", 100, 100, 0, 1, 0, -1, 0, -8},
        {"redrawn 7 tiles left: the wide search", 100, 100, -7, 0, 7, 0, 56, 0},
    };
    for (const auto& c : cases) {
        auto board = layer2_board(c.scroll_before);
        random_layer2(*board, 11);
        video::TileGen gen;
        tiletest::draw_frame(gen, *board);
        const video::TileGen::SeenLayer& seen = gen.seen[2];
        const int32_t base_x = seen.base_x, base_y = seen.base_y;
        tiletest::set_reg(*board, 0x68, layer_on | c.scroll_after);
        move_name_table(*board, c.moved_x, c.moved_y);
        tiletest::draw_frame(gen, *board);
        EXPECT_EQ(seen.shift_x, c.shift_x) << c.name;
        EXPECT_EQ(seen.shift_y, c.shift_y) << c.name;
        EXPECT_EQ(seen.base_x - base_x, c.base_moves_x) << c.name;
        EXPECT_EQ(seen.base_y - base_y, c.base_moves_y) << c.name;
        EXPECT_EQ(seen.lost, 0) << c.name;
        EXPECT_EQ(seen.ambiguous, 0) << c.name;
        EXPECT_EQ(int(seen.last_scroll_x), int(c.scroll_after & 511)) << c.name;
    }
}

TEST(registration, a_far_redraw_is_found_by_the_global_search) {
    auto board = layer2_board(100);
    random_layer2(*board, 12);
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    move_name_table(*board, 20, 0);
    tiletest::draw_frame(gen, *board);
    const video::TileGen::SeenLayer& seen = gen.seen[2];
    // The name table repeats every 64 tiles, so -20 and 44 both explain the pixels.
    EXPECT_TRUE(seen.shift_x == -20 || seen.shift_x == 44) << seen.shift_x;
    EXPECT_EQ(seen.shift_y, 0);
    EXPECT_EQ(seen.lost, 0);
}

TEST(registration, a_new_picture_keeps_the_shift_at_zero_after_the_global_search_finds_nothing) {
    auto board = layer2_board(100);
    random_layer2(*board, 13);
    video::TileGen gen;
    tiletest::draw_frame(gen, *board);
    move_name_table(*board, 2, 0);
    tiletest::draw_frame(gen, *board);  // shift 2 learned
    random_layer2(*board, 14);
    tiletest::draw_frame(gen, *board);
    EXPECT_EQ(gen.seen[2].shift_x, 0);
    EXPECT_EQ(gen.seen[2].lost, 0);
}

TEST(registration, the_backdrop_waits_while_the_stage_map_serves_it) {
    auto board = tiletest::make_tile_board();
    random_layer2(*board, 15);
    tiletest::set_reg(*board, 0x20, 0);
    tiletest::set_reg(*board, 0x6C, layer_on | 40);
    video::TileGen gen;
    gen.seen[3].seen_x.assign(size_t(video::seen_width) * video::seen_height, video::seen_empty);
    gen.seen[3].seen_y.assign(gen.seen[3].seen_x.size(), 0);
    gen.seen[3].seen_colour.assign(gen.seen[3].seen_x.size(), 0);
    gen.seen[3].lost = 0;
    gen.seen[3].last_scroll_x = 10;
    gen.seen[3].base_x = 500;
    gen.backdrop.map_known = 1;
    gen.search_maps(*board);
    EXPECT_EQ(gen.seen[3].last_scroll_x, -1);
    EXPECT_EQ(gen.seen[3].base_x, 500);
    gen.backdrop.map_known = 0;
    gen.search_maps(*board);
    EXPECT_EQ(gen.seen[3].base_x, 40);
    EXPECT_EQ(gen.seen[3].last_scroll_x, 40);
}

// The search over the whole record samples only the grid points inside each seen row's map x:
// it must give every offset the samples and matches of the whole grid. Records of runs of
// cells, some rows empty, some cells of another row's y or a map x 2048 on, negative map x,
// and memories from nearly empty to full, at every step and early end the searches use.
TEST(registration, the_rows_map_x_leave_every_offsets_samples_and_matches_as_they_were) {
    std::mt19937 random(61);
    for (int memory = 0; memory < 6; ++memory) {
        SCOPED_TRACE("memory " + std::to_string(memory));
        video::TileGen gen;
        video::SeenLayer& s = gen.seen[2];
        s.seen_x.assign(size_t(video::seen_width) * video::seen_height, video::seen_empty);
        s.seen_y.assign(s.seen_x.size(), 0);
        s.seen_colour.assign(s.seen_x.size(), 0);
        const uint16_t colours[] = {rgb555(31, 0, 0), rgb555(0, 31, 0), rgb555(2, 31, 0), uint16_t(0x8000)};
        video::Registration& r = gen.registration;
        r.layer = &s;
        r.px = int32_t(random() % 4000) - 2000;
        r.py = int32_t(random() % 1000) - 500;
        for (uint16_t& g : r.grid) g = colours[random() % 4];
        const int runs = memory == 0 ? 3 : memory * memory * 40;
        for (int run = 0; run < runs; ++run) {
            const int32_t y = r.py + int32_t(random() % 700) - 150;
            const int32_t x0 = r.px + int32_t(random() % 2600) - 1300, length = int32_t(random() % 500) + 1;
            const int32_t alias_x = random() % 8 == 0 ? 2048 : 0, alias_y = random() % 8 == 0 ? 512 : 0;
            for (int32_t x = x0; x < x0 + length; ++x) {
                const uint32_t at = video::SeenLayer::cell(x, y);
                s.seen_x[at] = x + alias_x;
                s.seen_y[at] = y + alias_y;
                s.seen_colour[at] = random() % 3 == 0 ? colours[random() % 4] : r.grid[random() % r.grid.size()];
            }
        }
        video::note_row_xs(r);
        int sampled = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            const int dx = int(random() % 256) - 128, dy = int(random() % 33) - 16;
            const int step = std::array{6, 12, 24}[random() % 3];
            const int64_t per_miss = std::array<int64_t, 5>{0, 10, 20, 50, INT32_MAX}[random() % 5];
            r.rows_known = false;
            const video::SeenCandidate whole = gen.sample_offset(dx, dy, step, per_miss);
            r.rows_known = true;
            const video::SeenCandidate inside = gen.sample_offset(dx, dy, step, per_miss);
            sampled += whole.samples > 0;
            ASSERT_TRUE(whole.dx == inside.dx && whole.dy == inside.dy && whole.samples == inside.samples &&
                        whole.matches == inside.matches)
                << "offset " << dx << ", " << dy << " step " << step << " per miss " << per_miss << ": "
                << whole.samples << "/" << whole.matches << " against " << inside.samples << "/" << inside.matches;
        }
        if (memory > 2) {
            EXPECT_GT(sampled, 300) << "offsets that meet the record prove more";
        }
    }
}

TEST(registration, the_near_search_prefers_the_previous_shift_unless_a_ratio_is_clearly_better) {
    // Two offsets of the near window, A = (3, 2) and B = (-3, -2), whose remembered pixels do
    // not share cells; B is searched first.
    const struct {
        const char* name;
        int32_t shift_x, shift_y;
        int a_wrong_in_1000, b_wrong_in_1000;  // remembered pixels that differ
        int32_t best_dx;
    } cases[] = {
        {"equal ratios: A nearer the previous shift", 2, 1, 0, 0, 3},
        {"equal ratios: B nearer the previous shift", -2, -1, 0, 0, -3},
        {"A 3 points better, B nearer", -2, -1, 0, 30, 3},
        {"A 0.9 points better, B nearer", -2, -1, 0, 8, -3},
    };
    for (const auto& c : cases) {
        video::TileGen gen;
        video::TileGen::SeenLayer& seen = gen.seen[0];
        seen.seen_x.assign(size_t(video::seen_width) * video::seen_height, video::seen_empty);
        seen.seen_y.assign(seen.seen_x.size(), 0);
        seen.seen_colour.assign(seen.seen_x.size(), 0);
        seen.shift_x = c.shift_x;
        seen.shift_y = c.shift_y;
        video::Registration& r = gen.registration;
        r.layer = &seen;
        r.px = 1000;
        r.py = 300;
        std::mt19937 random(17);
        for (uint16_t& p : r.grid) p = uint16_t(random() & 0x7FFF);
        for (auto [dx, dy, wrong] : {std::tuple{3, 2, c.a_wrong_in_1000}, std::tuple{-3, -2, c.b_wrong_in_1000}}) {
            int n = 0;
            for (int gy = 0; gy < video::registration_rows; ++gy)
                for (int gx = 0; gx < video::registration_columns; ++gx, ++n) {
                    const int32_t x = r.px + 8 * dx + 2 + 6 * gx, y = r.py + 8 * dy + 1 + 6 * gy;
                    const uint32_t at = video::SeenLayer::cell(x, y);
                    const uint16_t p = r.grid[size_t(gy * video::registration_columns + gx)];
                    seen.seen_x[at] = x;
                    seen.seen_y[at] = y;
                    seen.seen_colour[at] = n % 1000 < wrong ? uint16_t(p ^ 0x7C00) : p;
                }
        }
        gen.score_position(-3, 3, -2, 2, 6);
        EXPECT_EQ(r.best.dx, c.best_dx) << c.name;
        EXPECT_EQ(r.best.dy, c.best_dx > 0 ? 2 : -2) << c.name;
    }
}

}  // namespace
