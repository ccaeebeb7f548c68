// Writes synthetic display lists and models into a board's 3D memories, word by word as the
// chipset reads them: viewports, culling nodes, matrix and level-of-detail tables, pointer and
// selection lists, and polygon streams. Tests, the fuzz target's seeds, scene-dump and the
// benchmarks build their frames with it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "board/tarsus.h"

namespace videotest {

// A board with its 3D memories and main RAM at their loaded sizes, zeroed, and no game. Boards
// are kept for the next make_board when dropped: mapping 80 MB afresh costs far more than
// clearing it.
struct BoardRecycler {
    void operator()(tk::Tarsus* board) const;
};
using BoardPtr = std::unique_ptr<tk::Tarsus, BoardRecycler>;
BoardPtr make_board();

uint32_t bits(float value);
// The node size format: 6-bit exponent, 10-bit mantissa, value (1 + m / 1024) x 2^e. Rounds
// down to the nearest value it can hold (positive values only).
uint16_t small_float(float value);

// Pointer words.
constexpr uint32_t chain_pointer(uint32_t address) { return address & 0xFFFFFF; }
constexpr uint32_t model_pointer(uint32_t address) { return (address & 0xFFFFFF) | 1u << 24; }
constexpr uint32_t list_pointer(uint32_t address) { return (address & 0xFFFFFF) | 1u << 26; }
constexpr uint32_t no_sibling = 1u << 24;
constexpr uint32_t end_of_viewports = 0x01000000;
constexpr uint32_t list_end = 1u << 24;   // an entry that ends a pointer list before itself
constexpr uint32_t list_last = 1u << 25;  // marks the last entry of a pointer list
constexpr uint32_t selected = 1u << 24;   // a selection entry that may be taken

// Where the standard frame keeps things (culling addresses).
constexpr uint32_t first_viewport = 0x800000;
constexpr uint32_t matrix_table = 0x810000;
constexpr uint32_t lod_table = 0x820000;
constexpr uint32_t invalid_address = 0x900000;

// A viewport node's 38 words with the defaults of the tests: full screen 496 x 384, frustum
// -1 .. 1, culling planes that keep everything, the standard tables, no nodes, the last one.
struct ViewportWords {
    std::array<uint32_t, 38> w{};
    ViewportWords();
    ViewportWords& next(uint32_t address) { return w[1] = address, *this; }
    ViewportWords& first_node(uint32_t address) { return w[2] = address, *this; }
    ViewportWords& planes(std::array<float, 8> planes);
    ViewportWords& rectangle(uint32_t x16, uint32_t y16, uint32_t width4, uint32_t height4);
};

struct Node {
    uint32_t flags = 0x01;
    uint32_t matrix = 0;   // 0 to 4095
    uint32_t lod_row = 0;  // 0 to 127
    bool chain_entries = false;
    uint32_t colour_base = 0;  // written with flag bit 2 in words 1, 5 and 6
    float translation[3] = {};
    uint32_t child = 0;  // pointer word (bits 0-26), or the selection list's address
    uint32_t sibling = no_sibling;
    float radius = 1;
    float size = 1;
    std::array<uint32_t, 8> words() const;
};

class DisplayList {
public:
    explicit DisplayList(tk::Tarsus& board) : board(board) {}

    // A word of culling memory by its display-list address (0x000000-0x0FFFFF, 0x800000-0x83FFFF).
    uint32_t& at(uint32_t address);
    void put(uint32_t address, const uint32_t* words, size_t count);
    void viewport(uint32_t address, const ViewportWords& words) { put(address, words.w.data(), words.w.size()); }
    void node(uint32_t address, const Node& node);
    // Matrix n of a table: translation, then the 3 x 3 rows (image of x, y and z), which the
    // table holds column by column.
    void matrix(uint32_t table, uint32_t number, std::array<float, 3> translation,
                std::array<std::array<float, 3>, 3> rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    // Level-of-detail row: four (threshold, slope) pairs for the entries 0 to 3.
    void lod_row(uint32_t table, uint32_t row, std::array<float, 8> pairs);
    void words(uint32_t address, std::initializer_list<uint32_t> words);

    // The standard frame's beginning: one viewport at 0x800000 whose nodes start at `first`,
    // with the identity as matrix 0 and level-of-detail row 0 keeping everything at fade 1.
    void standard(uint32_t first);

private:
    tk::Tarsus& board;
};

// One polygon of a model: by default an opaque, lit, untextured triangle with its own colour
// (white) and the polygon normal (0, 0, 1).
struct Polygon {
    uint32_t w[7];
    std::vector<std::array<uint32_t, 4>> corners;  // the new vertices

    Polygon();
    Polygon& quad() { return w[0] |= 0x40, *this; }
    Polygon& reuse(uint32_t mask) { return w[0] |= mask & 0xF, *this; }
    Polygon& colour(uint32_t rgb);           // 0xRRGGBB in word 4
    Polygon& table_colour(uint32_t offset);  // from the colour table at the colour base + offset
    Polygon& alpha(uint32_t level);          // translucent, alpha level 0 to 31
    Polygon& textured(uint32_t format, uint32_t width_code, uint32_t height_code, uint32_t x_page, uint32_t y_page);
    Polygon& double_sided() { return w[1] |= 0x10, *this; }
    // A new vertex: position in model units (multiples of 1/128), texture coordinate words, and
    // the three low bytes (normal or shade).
    Polygon& corner(float x, float y, float z, uint16_t u = 0, uint16_t v = 0, uint8_t low_x = 0, uint8_t low_y = 0,
                    uint8_t low_z = 0);
};

// The words of a model, its polygons in order and the last one marked last.
std::vector<uint32_t> model_words(std::vector<Polygon> polygons);
void place(std::span<uint32_t> memory, uint32_t at, const std::vector<uint32_t>& words);

}  // namespace videotest
