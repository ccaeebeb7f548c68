#include "tests/video/tile_scenes.h"

#include <cmath>
#include <cstring>
#include <random>

#include "board/byte_order.h"
#include "platform/png_writer.h"
#include "video/tile_ram.h"
#include "video/tile_worker.h"

namespace tiletest {
namespace {

// Tiles of the scenes: 4-bit tile numbers from 0x100 (patterns 0x200 up, colours 0x100 up) and
// 8-bit tile numbers from 0x200 (colours 0x200 up), so the two never share pattern memory.
constexpr uint16_t shapes4 = 0x100;  // + 16 x bank + shape
constexpr uint16_t stripes8 = 0x200;

// Shape s (0 to 3) of a 4-bit tile; index 0 is transparent in every bank.
uint8_t shape_pixel(int s, int x, int y) {
    switch (s & 3) {
    case 0: return (x == 0 || y == 0 || x == 7 || y == 7) ? 1 : uint8_t(2 + ((x + y) & 3));
    case 1: {
        int dx = 2 * x - 7, dy = 2 * y - 7;
        int d = dx * dx + dy * dy;
        return d <= 20 ? 6 : d <= 40 ? 7 : 0;
    }
    case 2: return (x + y) % 4 < 2 ? 8 : 0;
    default: return ((x / 2 + y / 2) & 1) ? 9 : 10;
    }
}

void shape_tiles(tk::Tarsus& board) {
    uint8_t pixels[64];
    for (int bank = 0; bank < 4; ++bank) {
        for (int s = 0; s < 4; ++s) {
            for (int i = 0; i < 64; ++i) pixels[i] = shape_pixel(s, i % 8, i / 8);
            set_tile4(board, 2u * (shapes4 + 16 * bank + s), pixels);
        }
        const uint32_t base = shapes4 + 16 * bank;
        set_palette(board, base + 0, 0x8000);
        const uint16_t bank_colours[4][3] = {{31, 8, 4}, {4, 24, 8}, {6, 10, 31}, {28, 26, 6}};
        const uint16_t* c = bank_colours[bank];
        set_palette(board, base + 1, rgb555(31, 31, 31));
        for (int k = 0; k < 4; ++k)
            set_palette(board, base + 2 + k, rgb555(c[0] - 4 * k / 2, c[1] - k, c[2] - 2 * k / 3));
        set_palette(board, base + 6, rgb555(c[2], c[0], c[1]));
        set_palette(board, base + 7, rgb555(c[2] / 2, c[0] / 2, c[1] / 2));
        set_palette(board, base + 8, rgb555(c[1], c[2], c[0]));
        set_palette(board, base + 9, rgb555(c[0] / 3, c[1] / 3, c[2] / 3));
        set_palette(board, base + 10, rgb555(c[0] / 2 + 8, c[1] / 2 + 8, c[2] / 2 + 8));
    }
}

// 8-bit tiles 0x200 + k: each a band of a vertical gradient, with a lighter diagonal.
void stripe_tiles(tk::Tarsus& board) {
    uint8_t pixels[64];
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 64; ++i) {
            int x = i % 8, y = i / 8;
            pixels[i] = uint8_t(k * 8 + y + ((x == y) ? 64 : 0));
        }
        set_tile8(board, stripes8 + k, pixels);
    }
    for (int v = 0; v < 64; ++v) {
        set_palette(board, stripes8 + v, rgb555(v / 4, 8 + v / 3, 31 - v / 4));
        set_palette(board, stripes8 + 64 + v, rgb555(12 + v / 4, 20 + v / 6, 31));
    }
}

void fill_layer(tk::Tarsus& board, int layer, const std::function<uint16_t(int, int)>& entry_of) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) set_entry(board, layer, r, c, entry_of(r, c));
}

void scene_shapes(tk::Tarsus& board) {
    shape_tiles(board);
    fill_layer(board, 0, [](int r, int c) { return uint16_t(shapes4 + 16 * ((r / 4 + c / 4) % 4) + (r + c) % 4); });
    set_reg(board, 0x20, 0x1000);  // layer 0 4-bit, back
    set_reg(board, 0x60, layer_on | (3u << 16) | 5);
    set_all_line_masks(board, 0xFFFFFFFF);
}

void scene_line_scroll(tk::Tarsus& board) {
    stripe_tiles(board);
    fill_layer(board, 3, [](int r, int) { return uint16_t(stripes8 + r % 8); });
    set_reg(board, 0x20, 0);  // 8-bit, back
    set_reg(board, 0x6C, layer_on | line_scroll_on | (0x30u << 16));
    for (int line = 0; line < video::screen_lines; ++line)
        set_line_scroll(board, 3, line, uint16_t(int(std::lround(40 * std::sin(line / 20.0))) + 0x4000 * (line & 3)));
    set_all_line_masks(board, 0x00000000);  // pair 1 draws layer 3
}

void scene_mask_blocks(tk::Tarsus& board) {
    shape_tiles(board);
    fill_layer(board, 0, [](int r, int c) { return uint16_t(shapes4 + (r + c) % 4); });
    fill_layer(board, 1, [](int r, int c) { return uint16_t(shapes4 + 32 + (r * 3 + c) % 4); });
    set_reg(board, 0x20, 0x3000);
    set_reg(board, 0x60, layer_on);
    set_reg(board, 0x64, layer_on | (4u << 16) | 4);
    for (int line = 0; line < video::screen_lines; ++line)
        set_line_mask(board, line, ((line / 32) & 1) ? 0xAAAA0000u : 0x55550000u);
}

void scene_colour_offsets(tk::Tarsus& board) {
    shape_tiles(board);
    stripe_tiles(board);
    fill_layer(board, 0, [](int r, int c) { return uint16_t(shapes4 + 16 * ((c / 8) % 4) + 3 * r % 4); });
    fill_layer(board, 2, [](int r, int) { return uint16_t(stripes8 + (r / 2) % 8); });
    set_reg(board, 0x20, 0x1000);
    set_reg(board, 0x60, layer_on);
    set_reg(board, 0x68, layer_on | (2u << 16));
    set_reg(board, 0x40, 0x0000F020);  // red +64, green -32
    set_reg(board, 0x44, 0x00807F00);  // green +254, blue -256
    for (int line = 0; line < video::screen_lines; ++line)
        set_line_mask(board, line, line < 192 ? 0xFF00FFFFu : 0x00FFFFFFu);
}

void scene_front_and_back(tk::Tarsus& board) {
    shape_tiles(board);
    stripe_tiles(board);
    fill_layer(board, 3, [](int r, int) { return uint16_t(stripes8 + r % 8); });
    // Circles and diagonals with gaps: the front layers leave much of the screen clear.
    fill_layer(board, 0, [](int r, int c) { return uint16_t(shapes4 + 16 * ((r + c) % 4) + 1); });
    fill_layer(board, 1, [](int r, int c) { return uint16_t(shapes4 + 48 + (r % 3 == 0 && c % 2 ? 0 : 2)); });
    set_reg(board, 0x20, 0x3300);  // layers 0 and 1 4-bit and in front
    set_reg(board, 0x60, layer_on);
    set_reg(board, 0x64, layer_on | 3);
    set_reg(board, 0x6C, layer_on | (7u << 16) | 0x100);
    for (int line = 0; line < video::screen_lines; ++line)
        set_line_mask(board, line, (line < 128 ? 0xF0F00000u : line < 256 ? 0x0F0F0000u : 0xFFFF0000u));
}

}  // namespace

std::unique_ptr<tk::Tarsus> make_tile_board() {
    auto board = std::make_unique<tk::Tarsus>();
    board->tile_ram.assign(tk::tile_ram_size, 0);
    board->ram.assign(tk::ram_size, 0);
    board->begin_session();
    return board;
}

void set_word(tk::Tarsus& board, uint32_t index, uint32_t value) {
    uint8_t* p = board.tile_ram.data() + 4 * size_t(index);
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

uint32_t word(const tk::Tarsus& board, uint32_t index) {
    const uint8_t* p = board.tile_ram.data() + 4 * size_t(index);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void set_entry(tk::Tarsus& board, int layer, int row, int column, uint16_t entry) {
    size_t at = 0xF8000 + size_t(layer) * 0x2000 + size_t(row) * 128 + size_t(column) * 2;
    board.tile_ram[at] = uint8_t(entry >> 8);
    board.tile_ram[at + 1] = uint8_t(entry);
}

uint16_t entry(const tk::Tarsus& board, int layer, int row, int column) {
    size_t at = 0xF8000 + size_t(layer) * 0x2000 + size_t(row) * 128 + size_t(column) * 2;
    return uint16_t(board.tile_ram[at] << 8 | board.tile_ram[at + 1]);
}

void set_palette(tk::Tarsus& board, uint32_t colour, uint16_t value) {
    set_word(board, 0x40000 + (colour & 0x7FFF), value);
}

void set_line_scroll(tk::Tarsus& board, int layer, int line, uint16_t x) {
    size_t at = 0xF6000 + size_t(layer) * 0x400 + size_t(line) * 2;
    board.tile_ram[at] = uint8_t(x >> 8);
    board.tile_ram[at + 1] = uint8_t(x);
}

void set_line_mask(tk::Tarsus& board, int line, uint32_t mask) { set_word(board, 0xF7000 / 4 + uint32_t(line), mask); }

void set_all_line_masks(tk::Tarsus& board, uint32_t mask) {
    for (int line = 0; line < video::screen_lines; ++line) set_line_mask(board, line, mask);
}

void set_tile4(tk::Tarsus& board, uint32_t pattern, const uint8_t pixels[64]) {
    for (uint32_t y = 0; y < 8; ++y) {
        uint32_t row = 0;
        for (uint32_t x = 0; x < 8; ++x) row |= uint32_t(pixels[y * 8 + x] & 15) << (28 - 4 * x);
        set_word(board, pattern * 8 + y, row);
    }
}

void set_tile8(tk::Tarsus& board, uint32_t tile, const uint8_t pixels[64]) {
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t half = 0; half < 2; ++half) {
            const uint8_t* p = pixels + y * 8 + half * 4;
            set_word(board, tile * 16 + y * 2 + half,
                     uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
}

void set_reg(tk::Tarsus& board, uint32_t byte_offset, uint32_t value) {
    board.tile_regs[byte_offset / 4] = tk::swapped32(value);
}

uint32_t reg(const tk::Tarsus& board, uint32_t byte_offset) { return tk::swapped32(board.tile_regs[byte_offset / 4]); }

void fill_random(tk::Tarsus& board, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < board.tile_ram.size(); i += 4) {
        uint32_t v = random();
        std::memcpy(board.tile_ram.data() + i, &v, 4);
    }
    for (uint32_t c = 0; c < video::palette_colours; ++c) {
        uint16_t v = uint16_t(random()) & 0x7FFF;
        if (random() % 4 == 0) v |= 0x8000;
        set_palette(board, c, v);
    }
}

std::vector<std::string> scene_names() {
    return {"shapes", "line_scroll", "mask_blocks", "colour_offsets", "front_and_back"};
}

bool build_scene(tk::Tarsus& board, const std::string& name) {
    if (name == "shapes")
        scene_shapes(board);
    else if (name == "line_scroll")
        scene_line_scroll(board);
    else if (name == "mask_blocks")
        scene_mask_blocks(board);
    else if (name == "colour_offsets")
        scene_colour_offsets(board);
    else if (name == "front_and_back")
        scene_front_and_back(board);
    else if (name == "stage")
        stage_scene(board);
    else
        return false;
    return true;
}

void stage_scene(tk::Tarsus& board) {
    shape_tiles(board);
    uint8_t pixels[64];

    // Sky, 8-bit: tile 0x240 + k is band k of a gradient, with clouds in some tiles.
    for (int k = 0; k < 16; ++k)
        for (int cloud = 0; cloud < 2; ++cloud) {
            for (int i = 0; i < 64; ++i) {
                int x = i % 8, y = i / 8;
                bool puff = cloud && ((x - 3) * (x - 3) + (y - 4) * (y - 4) * 2 < 14);
                pixels[i] = uint8_t(puff ? 200 + y : 4 * k + y / 2);
            }
            set_tile8(board, 0x240 + 16 * cloud + k, pixels);
        }
    for (int v = 0; v < 64; ++v) set_palette(board, 0x200 + v, rgb555(4 + v / 5, 6 + v / 4, 24 + v / 9));
    for (int v = 0; v < 8; ++v) set_palette(board, 0x200 + 200 + v, rgb555(31 - v / 2, 31 - v / 2, 31));
    fill_layer(board, 3, [](int r, int c) {
        bool cloud = (r % 12 == 3 && c % 9 < 3) || (r % 12 == 4 && c % 9 < 2);
        return uint16_t(0x240 + (cloud ? 16 : 0) + std::min(r / 2, 15));
    });
    for (int line = 0; line < video::screen_lines; ++line)
        set_line_scroll(board, 3, line, uint16_t(line < 96 ? 40 : line < 200 ? 90 : 170));

    // Ground, 4-bit: tiles 0x180 + k, a hill line over grass (k 0 to 3), grass (4 to 7) and
    // the sky's colour behind the hills (8).
    for (int k = 0; k < 9; ++k) {
        for (int i = 0; i < 64; ++i) {
            int x = i % 8, y = i / 8;
            int top = k < 4 ? 7 - (k * 2 + x / 4) : k < 8 ? -1 : 8;
            pixels[i] = uint8_t(y < top ? 4 : y == top ? 1 : 2 + ((x * 3 + y + k) % 5 == 0));
        }
        set_tile4(board, 2u * (0x180 + k), pixels);
    }
    set_palette(board, 0x181, rgb555(20, 28, 8));
    set_palette(board, 0x182, rgb555(6, 18, 4));
    set_palette(board, 0x183, rgb555(10, 22, 6));
    set_palette(board, 0x184, rgb555(14, 17, 27));
    fill_layer(board, 2, [](int r, int c) {
        int crest = 34 + (c % 16 < 8 ? c % 8 : 7 - c % 8) / 3;
        return uint16_t(r < crest ? 0x188 : r == crest ? 0x180 + (c % 4) : 0x184 + (c % 4));
    });

    // Panel (layer 1, front): a framed box at the lower right; score bar (layer 0, front). Tile
    // shapes4 + 15 is blank (its pattern is zero and colour 0 of a bank is transparent).
    constexpr uint16_t blank = shapes4 + 15;
    fill_layer(board, 1, [](int r, int c) {
        bool inside = r >= 36 && r <= 44 && c >= 44 && c <= 60;
        bool edge = inside && (r == 36 || r == 44 || c == 44 || c == 60);
        return uint16_t(!inside ? blank : edge ? shapes4 + 48 : shapes4 + 48 + 3);
    });
    fill_layer(board, 0, [](int r, int c) {
        if (r < 2 || r > 4) return blank;
        if (c < 4 || c > 59) return uint16_t(shapes4 + 16);
        return uint16_t(shapes4 + (c < 30 ? 16 : 0) + (c % 2 ? 0 : 3));
    });

    set_reg(board, 0x20, 0x7300);  // layers 0 and 1 in front; 0, 1 and 2 4-bit, 3 8-bit
    set_reg(board, 0x60, layer_on);
    set_reg(board, 0x64, layer_on);
    set_reg(board, 0x68, layer_on | 6);
    set_reg(board, 0x6C, layer_on | line_scroll_on | (0x10u << 16));
    set_reg(board, 0x44, 0x00000000);
    for (int line = 0; line < video::screen_lines; ++line) {
        uint32_t pair0 = line < 48 ? 0xFFFF : line >= 280 ? 0xFFE0 : 0xFFFF;
        uint32_t pair1 = line < 256 ? 0x0000 : 0xFFFF;
        set_line_mask(board, line, pair0 << 16 | pair1);
    }
}

void draw_frame(video::TileGen& gen, tk::Tarsus& board, const std::function<void(int)>& before_line) {
    gen.begin_frame();
    for (int line = 0; line < video::screen_lines; ++line) {
        if (before_line) before_line(line);
        video::LineRegs regs = video::LineRegs::of(board);
        gen.render_line(board, uint32_t(line), &regs);
    }
}

std::unique_ptr<tk::Tarsus> layer_moving_to_the_front(video::TileGen& gen) {
    auto board = make_tile_board();
    set_reg(*board, 0x60, layer_on);
    set_all_line_masks(*board, 0xFFFF0000);
    video::TileWorker worker(&gen, board.get());
    for (int line = 0; line < video::screen_lines; ++line) {
        set_reg(*board, 0x20, line < 192 ? 0x0000 : 0x0100);
        worker.line(uint32_t(line));
    }
    worker.sync();
    return board;
}

bool write_picture(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
                   uint32_t background) {
    if (pixels.size() < size_t(width) * size_t(height)) return false;
    std::vector<uint32_t> shown(pixels.begin(), pixels.begin() + ptrdiff_t(width) * height);
    for (uint32_t& p : shown)
        if ((p >> 24) == 0) p = background;
    return write_png(path, shown.data(), width, height);
}

}  // namespace tiletest
