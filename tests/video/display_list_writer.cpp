#include "tests/video/display_list_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace videotest {

namespace {

// The boards kept for reuse. Never destroyed: boards held by other statics come back during exit.
struct Spares {
    std::mutex mutex;
    std::vector<std::unique_ptr<tk::Tarsus>> boards;
};
Spares& spares() {
    static Spares* kept = new Spares;
    return *kept;
}

template <typename T>
void zeroed(std::vector<T>& memory, size_t bytes) {
    memory.assign(bytes / sizeof(T), T{});
}

// A large memory is made anew: its pages come zero from the system and are faulted in only where
// a test writes, where clearing the 64 MB video ROM in place would fault in every page.
template <typename T>
void zeroed(tk::LargeMemory<T>& memory, size_t bytes) {
    memory = tk::LargeMemory<T>(bytes / sizeof(T));
}

}  // namespace

void BoardRecycler::operator()(tk::Tarsus* board) const {
    std::lock_guard<std::mutex> lock(spares().mutex);
    spares().boards.emplace_back(board);
}

BoardPtr make_board() {
    std::unique_ptr<tk::Tarsus> board;
    {
        std::lock_guard<std::mutex> lock(spares().mutex);
        if (!spares().boards.empty()) {
            board = std::move(spares().boards.back());
            spares().boards.pop_back();
        }
    }
    if (board == nullptr) board = std::make_unique<tk::Tarsus>();
    board->desc = nullptr;
    zeroed(board->ram, tk::ram_size);
    zeroed(board->culling_ram, tk::culling_ram_size);
    zeroed(board->culling_ram_high, tk::culling_ram_high_size);
    zeroed(board->polygon_ram, tk::polygon_ram_size);
    zeroed(board->vrom, tk::video_rom_size);
    return BoardPtr(board.release());
}

uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

uint16_t small_float(float value) {
    int exponent = std::clamp(int(std::floor(std::log2(value))), -32, 31);
    const float mantissa = value / std::ldexp(1.0f, exponent) - 1;
    const uint32_t m = uint32_t(std::clamp(int(std::floor(mantissa * 1024)), 0, 1023));
    return uint16_t((uint32_t(exponent) & 0x3F) << 10 | m);
}

ViewportWords::ViewportWords() {
    w[1] = end_of_viewports;
    w[3] = bits(1);
    for (int i = 8; i <= 11; ++i) w[i] = bits(0.5f);  // left -1, right 1, bottom -1, top 1
    w[20] = (384 * 4) << 16 | 496 * 4;
    w[22] = matrix_table;
    w[23] = lod_table;
    w[33] = bits(1);
}

ViewportWords& ViewportWords::planes(std::array<float, 8> planes) {
    for (int i = 0; i < 8; ++i) w[12 + i] = bits(planes[i]);
    return *this;
}

ViewportWords& ViewportWords::rectangle(uint32_t x16, uint32_t y16, uint32_t width4, uint32_t height4) {
    w[26] = y16 << 16 | x16;
    w[20] = height4 << 16 | width4;
    return *this;
}

std::array<uint32_t, 8> Node::words() const {
    std::array<uint32_t, 8> n{};
    n[0] = flags;
    n[1] = (matrix & 0xFFF) | (lod_row & 0x7F) << 12 | (chain_entries ? 1u << 29 : 0);
    n[2] = bits(translation[0]);
    n[3] = bits(translation[1]);
    n[4] = bits(translation[2]);
    n[5] = child;
    n[6] = sibling;
    if (flags & 0x04) {
        n[1] |= (colour_base & 0x1FFF) << 19;
        n[5] |= ((colour_base >> 13) & 0xF) << 28;
        n[6] |= ((colour_base >> 17) & 7) << 25;
    }
    n[7] = uint32_t(small_float(size)) << 16 | small_float(radius);
    return n;
}

uint32_t& DisplayList::at(uint32_t address) {
    address &= 0xFFFFFF;
    if (address >= 0x800000) return board.culling_ram_high.at(address & 0x3FFFF);
    return board.culling_ram.at(address);
}

void DisplayList::put(uint32_t address, const uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) at(address + uint32_t(i)) = words[i];
}

void DisplayList::node(uint32_t address, const Node& node) {
    const std::array<uint32_t, 8> n = node.words();
    put(address, n.data(), n.size());
}

void DisplayList::matrix(uint32_t table, uint32_t number, std::array<float, 3> translation,
                         std::array<std::array<float, 3>, 3> rows) {
    const uint32_t base = table + 12 * number;
    for (uint32_t i = 0; i < 3; ++i) at(base + i) = bits(translation[i]);
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t column = 0; column < 3; ++column) at(base + 3 + row + 3 * column) = bits(rows[row][column]);
    }
}

void DisplayList::lod_row(uint32_t table, uint32_t row, std::array<float, 8> pairs) {
    for (uint32_t i = 0; i < 8; ++i) at(table + 8 * row + i) = bits(pairs[i]);
}

void DisplayList::words(uint32_t address, std::initializer_list<uint32_t> words) {
    put(address, words.begin(), words.size());
}

void DisplayList::standard(uint32_t first) {
    viewport(first_viewport, ViewportWords().first_node(first));
    matrix(matrix_table, 0, {0, 0, 0});
    lod_row(lod_table, 0, {0, 1e30f, 0, 1e30f, 0, 1e30f, 0, 1e30f});
}

Polygon::Polygon() {
    w[0] = 0;
    w[1] = 0x02;
    w[2] = 0;
    w[3] = 0x40000000;  // normal z 1.0 in bits 8-31, x 2^-22
    w[4] = 0xFFFFFF00;
    w[5] = 0;
    w[6] = 1u << 23;
}

Polygon& Polygon::colour(uint32_t rgb) {
    w[1] |= 0x02;
    w[4] = (w[4] & 0xFF) | rgb << 8;
    return *this;
}

Polygon& Polygon::table_colour(uint32_t offset) {
    w[1] &= ~0x02u;
    w[4] = (w[4] & 0xFF) | (offset & 0xFFF) << 8;
    return *this;
}

Polygon& Polygon::alpha(uint32_t level) {
    w[6] = (w[6] & ~(0x3Fu << 18)) | (level & 0x1F) << 18;
    return *this;
}

Polygon& Polygon::textured(uint32_t format, uint32_t width_code, uint32_t height_code, uint32_t x_page,
                           uint32_t y_page) {
    w[6] |= 1u << 10 | (format & 7) << 7;
    w[3] = (w[3] & ~0x3Fu) | (width_code & 7) << 3 | (height_code & 7);
    w[4] = (w[4] & ~0x1Fu) | ((x_page >> 1) & 0x1F);
    w[5] = (w[5] & ~0x9Fu) | (x_page & 1) << 7 | (y_page & 0x1F);
    return *this;
}

Polygon& Polygon::corner(float x, float y, float z, uint16_t u, uint16_t v, uint8_t low_x, uint8_t low_y,
                         uint8_t low_z) {
    auto coordinate = [](float value, uint8_t low) { return uint32_t(int32_t(std::lround(value * 128))) << 8 | low; };
    corners.push_back({coordinate(x, low_x), coordinate(y, low_y), coordinate(z, low_z), uint32_t(u) << 16 | v});
    return *this;
}

std::vector<uint32_t> model_words(std::vector<Polygon> polygons) {
    std::vector<uint32_t> words;
    if (!polygons.empty()) polygons.back().w[1] |= 0x04;
    for (const Polygon& p : polygons) {
        words.insert(words.end(), p.w, p.w + 7);
        for (const auto& c : p.corners) words.insert(words.end(), c.begin(), c.end());
    }
    return words;
}

void place(std::span<uint32_t> memory, uint32_t at, const std::vector<uint32_t>& words) {
    std::copy(words.begin(), words.end(), memory.begin() + at);
}

}  // namespace videotest
