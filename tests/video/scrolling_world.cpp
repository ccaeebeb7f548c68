#include "tests/video/scrolling_world.h"

#include <cmath>

#include "board/games.h"
#include "tests/video/tile_scenes.h"
#include "video/tile_ram.h"

namespace worldtest {
namespace {

using tiletest::layer_on;

uint32_t mix(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

int floor_div(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int floor_mod(int v, int d) { return v - floor_div(v, d) * d; }

// The pixel values of the world's tiles (8-bit): a few colours per tile, its top and left
// edges darker so that tiles show where they meet. The sky and the ground have palettes of
// their own (values 0xF0 up and 0xE0 up).
uint8_t tile_value(uint16_t code, int x, int y) {
    if (code == world_base) return uint8_t(0xF0 + y);                         // sky
    if (code == world_base + 0x80 * 7) return uint8_t(0xE0 + ((x + y) & 3));  // ground
    const uint32_t h = mix(code, uint32_t(x / 3 + 4 * (y / 3)));
    if (x == 0 || y == 0) return uint8_t(0xC0 + (code & 15));
    return uint8_t(h % 0xB0);
}

void make_tiles(tk::Tarsus& board) {
    uint8_t pixels[64];
    for (int code = world_base; code < world_base + 0x80 * world_banks; ++code) {
        for (int i = 0; i < 64; ++i) pixels[i] = tile_value(uint16_t(code), i % 8, i / 8);
        tiletest::set_tile8(board, uint32_t(code), pixels);
    }
    // 8-bit tiles take their colour bank from bits 8-14 of the entry: 0x400 to 0x700 here, and
    // 0x4400 to 0x4700 with bit 14.
    for (uint32_t colour = 0; colour < video::palette_colours; ++colour) {
        const uint32_t v = colour & 0xFF;
        const uint32_t bank = (colour >> 8) & 3;
        tiletest::set_palette(board, colour,
                              tiletest::rgb555((v * 7 + bank * 9) % 28 + 3, (v * 3 + bank * 5) % 26 + 4,
                                               (v * 11 + bank * 3) % 20 + 2));
    }
    for (uint32_t y = 0; y < 8; ++y)
        tiletest::set_palette(board, world_base + 0xF0 + y, tiletest::rgb555(8 + y, 14 + y, 29));
    for (uint32_t k = 0; k < 4; ++k)  // the ground is bank 7: its entries have bit 14
        tiletest::set_palette(board, 0x4000 + world_base + 0x300 + 0xE0 + k, tiletest::rgb555(14 + 2 * k, 9 + k, 4));
}

// Sky on top (clouds here and there), hills and towers of varied tiles, ground below whose last
// row is one cell. Every position of the hills' rows is its own.
uint16_t make_cell(int c, int r, int width, int height) {
    if (r == height - 1) return world_cell(7, 0);
    const int ground = height - std::max(1, height / 8);
    if (r >= ground) return world_cell(7, 1 + int(mix(uint32_t(c), uint32_t(r)) % 24));
    const int hill = int(height * 0.45 + height * 0.12 * std::sin(c / 23.0) + height * 0.08 * std::sin(c / 6.1));
    const int tower = (mix(uint32_t(c / 9), 77) % 3 == 0) ? int(height * 0.2) : 0;
    if (r >= hill - tower && r >= height / 6) {
        const int bank = 1 + int(mix(uint32_t(c / 11), uint32_t(r / 9)) % 6);
        return world_cell(bank, int(mix(uint32_t(c), uint32_t(r + 1000)) % 128));
    }
    if (r > 1 && r < height / 6 + 4 && mix(uint32_t(c / 5), uint32_t(r / 2)) % 9 == 0)
        return world_cell(0, 1 + int(mix(uint32_t(c), uint32_t(r)) % 6));  // clouds
    (void)width;
    return world_cell(0, 0);
}

}  // namespace

ScrollingWorld::ScrollingWorld(int width, int height)
    : board_(tiletest::make_tile_board()), width_(width), height_(height), cells_(size_t(width) * size_t(height)) {
    tk::Tarsus& b = *board_;
    b.fixed_rom.assign(0x800000, 0);
    b.desc = &tk::qz3_game;
    b.cpu.gpr[13] = world_r13;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) cells_[size_t(r) * size_t(width) + size_t(c)] = make_cell(c, r, width, height);
    poke32(b.desc->stage_table_at + 4 * world_stage, world_descriptor);
    set_size_words(width, height);
    for (size_t i = 0; i < cells_.size(); ++i) poke16(world_descriptor + 8 + 2 * uint32_t(i), cells_[i]);
    for (int bank = 0; bank < 128; ++bank) set_bank_base(bank, uint16_t(world_base + 0x80 * bank));
    set_stage(world_stage);
    make_tiles(b);
    tiletest::set_reg(b, 0x20, 0);       // layer 3: 8-bit tiles, in the back layers
    tiletest::set_all_line_masks(b, 0);  // pair 1 draws layer 3 in every block
    start(0, 0);
}

uint16_t ScrollingWorld::cell(int column, int row) const {
    if (row < 0) return cells_[0];
    if (row >= height_) return cells_[size_t(height_ - 1) * size_t(width_)];
    return cells_[size_t(row) * size_t(width_) + size_t(floor_mod(column, width_))];
}

uint16_t ScrollingWorld::code(int column, int row) const { return world_code(cell(column, row)); }

void ScrollingWorld::set_cell(int column, int row, uint16_t value) {
    const size_t index = size_t(row) * size_t(width_) + size_t(column);
    cells_[index] = value;
    poke16(world_descriptor + 8 + 2 * uint32_t(index), value);
}

void ScrollingWorld::set_size_words(int width, int height) {
    poke16(world_descriptor + 4, uint16_t(width));
    poke16(world_descriptor + 6, uint16_t(height));
}

void ScrollingWorld::set_bank_base(int bank, uint16_t base) {
    poke16(board_->desc->bank_table_at + 2 * uint32_t(bank), base);
}

void ScrollingWorld::set_stage(int16_t stage) { poke16(world_r13 - board_->desc->stage_var_offset, uint16_t(stage)); }

void ScrollingWorld::set_position(int32_t x, int32_t y) {
    poke32(board_->desc->view_record_at + 4, uint32_t(x));
    poke32(board_->desc->view_record_at + 8, uint32_t(y));
}

int ScrollingWorld::origin_col() const { return floor_div(camera_x_, 512) * 64; }

void ScrollingWorld::start(int x, int y) {
    camera_x_ = x;
    camera_y_ = y;
    const int left = floor_div(x, 8);
    for (int mc = left; mc < left + 64; ++mc) write_column(mc);
    written_left_ = left;
    written_right_ = left + 63;
    tiletest::set_reg(*board_, 0x6C, layer_on | uint32_t(y & 0x1FF) << 16 | uint32_t(x & 0x1FF));
    set_position(origin_col() * 8, origin_row() * 8);
}

void ScrollingWorld::scroll_to(int x) {
    camera_x_ = x;
    const int left = floor_div(x, 8) - 1;
    const int right = floor_div(x + video::screen_width - 1, 8) + 1;
    for (int mc = left; mc <= right; ++mc)
        if (mc < written_left_ || mc > written_right_) write_column(mc);
    if (right > written_right_) {
        written_right_ = right;
        written_left_ = std::max(written_left_, right - 63);
    }
    if (left < written_left_) {
        written_left_ = left;
        written_right_ = std::min(written_right_, left + 63);
    }
    tiletest::set_reg(*board_, 0x6C, layer_on | uint32_t(camera_y_ & 0x1FF) << 16 | uint32_t(x & 0x1FF));
    set_position(origin_col() * 8, origin_row() * 8);
    ++board_->frame_count;
}

void ScrollingWorld::write_column(int map_column) {
    for (int r = 0; r < 64; ++r) tiletest::set_entry(*board_, 3, r, floor_mod(map_column, 64), world_entry(code(map_column, r)));
}

void ScrollingWorld::draw_frame(video::TileGen& gen) const {
    const video::LineRegs regs = video::LineRegs::of(*board_);
    gen.begin_frame();
    for (uint32_t line = 0; line < uint32_t(video::screen_lines); ++line) gen.render_line(*board_, line, &regs);
}

uint32_t ScrollingWorld::truth(int wx, int line) const {
    return map_pixel(camera_x_ + wx - video::margin_width, camera_y_ + line);
}

uint32_t ScrollingWorld::map_pixel(int x, int y) const {
    static const video::ColourTables tables = [] {
        video::ColourTables t;
        t.make_for(0);
        return t;
    }();
    const uint16_t tile = code(floor_div(x, 8), floor_div(y, 8));
    const uint32_t colour = (world_entry(tile) & 0x7F00u) | tile_value(tile, floor_mod(x, 8), floor_mod(y, 8));
    const uint16_t palette = video::palette_entry(board_->tile_ram.data(), colour);
    return video::transparent(palette) ? 0 : tables.pixel(palette);
}

bool ScrollingWorld::write_picture(const std::string& path, const video::TileGen& gen) const {
    const int w = video::wide_width, h = video::screen_lines;
    std::vector<uint32_t> pixels(size_t(w) * size_t(2 * h + 8), 0xFFFFFFFFu);
    std::copy(gen.wide_buffer.begin(), gen.wide_buffer.end(), pixels.begin());
    for (int line = 0; line < h; ++line)
        for (int x = 0; x < w; ++x) pixels[size_t(h + 8 + line) * size_t(w) + size_t(x)] = truth(x, line);
    return tiletest::write_picture(path, pixels, w, 2 * h + 8);
}

void ScrollingWorld::poke16(uint32_t address, uint16_t value) {
    std::vector<uint8_t>& memory = address >= 0xFF800000u ? board_->fixed_rom : board_->ram;
    const uint32_t offset = address & 0x7FFFFF;
    memory[offset ^ 3] = uint8_t(value >> 8);
    memory[(offset + 1) ^ 3] = uint8_t(value);
}

void ScrollingWorld::poke32(uint32_t address, uint32_t value) {
    poke16(address, uint16_t(value >> 16));
    poke16(address + 2, uint16_t(value));
}

}  // namespace worldtest
