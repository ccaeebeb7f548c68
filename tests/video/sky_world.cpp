#include "tests/video/sky_world.h"

#include <algorithm>

#include "tests/video/rom_archive.h"
#include "tests/video/tile_scenes.h"

namespace skytest {

Shape default_shape(int width, int height) {
    Shape s;
    s.width = width;
    s.height = height;
    s.cell = [](int row, int column) {
        const int bank = first_bank + (row / 2) % bank_count;
        return uint16_t(bank << 7 | ((row * 16 + column) % 128));
    };
    s.pixel = [](int bank, int tile, int x, int y) { return uint8_t((tile * 5 + bank * 40 + x / 2 + 3 * y) & 0xFF); };
    s.colour = [](int bank, int index) {
        return tiletest::rgb555(uint32_t(index * 3 + bank * 5) & 31, uint32_t(index / 3 + 7 * bank) & 31,
                                uint32_t(31 - (index / 8 + 11 * bank) % 32));
    };
    return s;
}

World::World(const Shape& s) : board(tiletest::make_tile_board()), shape(s) {
    uint8_t pixels[64];
    for (int bank = first_bank; bank < first_bank + bank_count; ++bank) {
        for (int tile = 0; tile < 128; ++tile) {
            for (int i = 0; i < 64; ++i) pixels[i] = shape.pixel(bank, tile, i % 8, i / 8);
            tiletest::set_tile8(*board, uint32_t(256 * bank + tile), pixels);
        }
        for (int v = 0; v < 256; ++v) tiletest::set_palette(*board, uint32_t(256 * bank + v), shape.colour(bank, v));
    }
    tiletest::set_reg(*board, 0x20, 0);
    tiletest::set_reg(*board, 0x44, 0);
    tiletest::set_reg(
        *board, 0x6C,
        tiletest::layer_on | uint32_t(shape.y_scroll & 0x1FF) << 16 | (shape.x_scroll ? tiletest::line_scroll_on : 0));
    if (shape.x_scroll)
        for (int line = 0; line < 384; ++line) tiletest::set_line_scroll(*board, 3, line, shape.x_scroll(line));
    tiletest::set_all_line_masks(*board, 0);

    map.map_known = 1;
    map.map_placed = 1;
    map.map_desc = map_desc;
    map.map_width = shape.width;
    map.map_height = shape.height;
    map.map_stage = shape.stage;
    map.map_cells.resize(size_t(shape.width) * size_t(shape.height));
    for (int r = 0; r < shape.height; ++r)
        for (int c = 0; c < shape.width; ++c)
            map.map_cells[size_t(r) * size_t(shape.width) + size_t(c)] = shape.cell(r, c);
    map.origin_col = shape.origin_col;
    map.origin_row = shape.origin_row;
    for (int bank = first_bank; bank < first_bank + bank_count; ++bank)
        trust(bank, 256 * bank, -1, uint16_t(256 * bank));
}

void World::trust(int bank, int32_t learned, int32_t confirmed, uint16_t game) {
    map.learned_banks[size_t(bank)] = learned;
    map.confirmed_banks[size_t(bank)] = confirmed;
    map.game_banks[size_t(bank)] = game;
}

void World::add_rom_picture(int bank, int preferred,
                            const std::function<void(int bank, std::vector<uint16_t>& palette)>& change) {
    romtest::size_roms(*board, std::max(bank + 1, 2));
    board->set_rom_bank(0x0F);  // the game's window at 0xFF000000 onto bank 0, inside the image
    extras_.picture_index = uint32_t(preferred);
    extras_.picture_archive = archive;
    desc_.id = "sky";
    desc_.stage_table_at = stage_table;
    desc_.patch_table = &extras_;
    board->desc = &desc_;

    romtest::Archive a;
    a.columns = uint16_t(shape.width);
    a.rows = uint16_t(shape.height);
    a.cells = map.map_cells;
    a.sets.resize(first_bank + bank_count);
    for (int b = first_bank; b < first_bank + bank_count; ++b) {
        romtest::Set& set = a.sets[size_t(b)];
        for (int v = 0; v < 256; ++v) set.palette.push_back(shape.colour(b, v));
        if (change) change(b, set.palette);
        for (int tile = 0; tile < 128; ++tile)
            for (int i = 0; i < 64; ++i) set.tiles.push_back(shape.pixel(b, tile, i % 8, i / 8));
    }
    romtest::Placement at;
    at.bank = bank;
    at.header_table = stage_table;
    at.data_table = archive;
    at.entry = shape.stage;
    at.header = map_desc;
    at.data = 0xFF310000;
    romtest::write_archive(*board, a, at);
}

void World::draw() {
    gen.backdrop = map;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            tiletest::set_entry(*board, 3, r, c,
                                uint16_t(gen.map_tile(*board, map.origin_col + c, map.origin_row + r, false) & 0x7FFF));
    tiletest::draw_frame(gen, *board);
    gen.backdrop = map;
}

void World::cell_pixels(int row, int column, uint32_t out[64]) const {
    const uint16_t cell = map.map_cells[size_t(row) * size_t(shape.width) + size_t(column)];
    const int bank = cell >> 7, tile = cell & 127;
    auto channel = [](uint32_t v) { return v * 255 / 31; };
    for (int i = 0; i < 64; ++i) {
        const uint16_t c = shape.colour(bank, shape.pixel(bank, tile, i % 8, i / 8));
        out[i] = 0xFF000000u | channel((c >> 10) & 31) << 16 | channel((c >> 5) & 31) << 8 | channel(c & 31);
    }
}

}  // namespace skytest
