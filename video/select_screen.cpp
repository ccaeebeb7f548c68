// The select screen's layers: which parts of tile RAM changed this frame, the colour line buffer
// and the select wide buffer redrawn only where they did, and the pictures made from them.
//
// The colour line buffer keeps, per visible pixel, the 15-bit colour of the topmost opaque layer
// pixel in a solid region of tiles (a fully opaque tile among mostly opaque neighbours), so that
// the widescreen fill can tell the backdrop from the text and the portraits over it. Colour
// offsets are applied only when the picture is made, from each line's own registers.
#include <algorithm>

#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {
namespace {

constexpr uint64_t fnv_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 0x100000001b3ull;

uint64_t hash_words(const uint8_t* ram, uint32_t first_word, uint32_t count, uint64_t h = fnv_basis) {
    for (uint32_t i = 0; i < count; ++i) h = (h ^ tile_word(ram, first_word + i)) * fnv_prime;
    return h;
}

uint64_t neighbour_rows(uint32_t r) { return (1ull << r) | (1ull << ((r + 63) & 63)) | (1ull << ((r + 1) & 63)); }

}  // namespace

void TileGen::track_changes(const tk::Tarsus& board) {
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t* regs = current_regs(board);
    uint64_t h = hash_words(ram, line_scroll_words, 2048);
    const uint64_t p = hash_words(ram, palette_words, palette_colours);
    h ^= p * 31;
    for (uint32_t word = 0; word < tk::tile_register_count; ++word) {
        if (word == 16 || word == 17) continue;  // the colour offsets are applied at picture time
        h = (h ^ reg(regs, 4 * word)) * fnv_prime;
    }
    everything_changed = h != frame_hash || frames_since_full_change > 0xFFFFF;
    frame_hash = h;

    for (int n = 0; n < 4; ++n) {
        changed_rows[n] = 0;
        for (uint32_t r = 0; r < 64; ++r) {
            uint64_t row = hash_words(ram, name_table_words + uint32_t(n) * 0x800 + r * 32, 32);
            if (row == row_hashes[n][r]) continue;
            row_hashes[n][r] = row;
            changed_rows[n] |= neighbour_rows(r);
        }
    }

    if (everything_changed) {
        frames_since_full_change = 0;
        refresh_band = 0;
        std::fill(tile_classes.begin(), tile_classes.end(), 0);
        std::fill(region_classes.begin(), region_classes.end(), 0);
        return;
    }
    ++frames_since_full_change;
    refresh_band = frames_since_full_change & 15;
    if (refresh_band == 0) {
        std::fill(tile_classes.begin(), tile_classes.end(), 0);
        std::fill(region_classes.begin(), region_classes.end(), 0);
        return;
    }
    for (int n = 0; n < 4; ++n)
        for (uint32_t r = 0; r < 64; ++r)
            if ((changed_rows[n] >> r) & 1) std::fill_n(region_classes.begin() + (n * 64 + r) * 64, 64, 0);
}

uint8_t TileGen::tile_class(const uint8_t* ram, uint16_t entry, bool four_bit) {
    uint8_t& cls = tile_classes[size_t(entry) * 2 + (four_bit ? 1 : 0)];
    if (cls == 0) {
        int clear = 0;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) clear += transparent(tile_pixel(ram, entry, four_bit, x, y));
        cls = clear == 0 ? 1 : clear == 64 ? 3 : 2;
    }
    return cls;
}

uint8_t TileGen::region_class(const SelectSetup& setup, int layer, uint32_t row, uint32_t column) {
    uint8_t& cls = region_classes[(size_t(layer) * 64 + row) * 64 + column];
    if (cls != 0) return cls;
    const bool four_bit = setup.layers[layer].four_bit;
    cls = 2;
    if (tile_class(setup.ram, name_entry(setup.ram, layer, row, column), four_bit) != 1) return cls;
    int opaque = 0, partly = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            uint16_t e = name_entry(setup.ram, layer, (row + 64 + dr) & 63, (column + 64 + dc) & 63);
            uint8_t c = tile_class(setup.ram, e, four_bit);
            opaque += c == 1;
            partly += c == 2;
        }
    if (opaque >= 1 && opaque >= 2 * partly) cls = 1;
    return cls;
}

uint16_t TileGen::select_pixel(SelectSetup& setup, int layer, uint16_t x, uint8_t& solid) {
    const LayerLine& l = setup.layers[layer];
    const uint16_t map_x = uint16_t(l.x_scroll + x);
    const uint32_t column = (map_x >> 3) & 63;
    const uint32_t map_y = l.y_scroll + setup.line;
    const uint32_t row = (map_y >> 3) & 63;
    if (setup.column[layer] != int32_t(column)) {
        setup.column[layer] = int32_t(column);
        setup.entry[layer] = table_entry(setup.ram, l.name_table + row * 32, column);
        setup.solid[layer] = region_class(setup, layer, row, column) == 1;
    }
    solid = setup.solid[layer];
    return tile_pixel(setup.ram, setup.entry[layer], l.four_bit, map_x & 7, map_y & 7);
}

void TileGen::wide_line(const tk::Tarsus& board, uint32_t line) {
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t* regs = current_regs(board);
    line_offsets[line] = {reg(regs, 0x40), reg(regs, 0x44)};

    bool redraw = everything_changed || int32_t(line / 24) == refresh_band;
    for (int n = 0; n < 4 && !redraw; ++n) {
        uint32_t y = (line + ((reg(regs, 0x60 + 4 * uint32_t(n)) >> 16) & 0x1FF)) & 0x1FF;
        redraw = (changed_rows[n] >> (y / 8)) & 1;
    }
    if (!redraw && !select_wide) return;

    SelectSetup setup;
    setup.ram = ram;
    setup.line = line;
    for (int n = 0; n < 4; ++n) setup.layers[n] = layer_line(ram, regs, n, line);
    const uint32_t mask = tile_word(ram, line_mask_words + line);
    setup.mask_pair0 = uint16_t(mask >> 16);
    setup.mask_pair1 = uint16_t(mask);
    if (select_wide) {
        setup.tables[0].make_for(reg(regs, 0x40));
        setup.tables[1].make_for(reg(regs, 0x44));
    }

    uint32_t* colour = colour_lines.data() + size_t(line) * screen_width;
    uint32_t* wide = select_wide_buffer.data() + size_t(line) * wide_width;
    const int first = select_wide ? -margin_width : 0;
    const int last = select_wide ? screen_width + margin_width - 1 : screen_width - 1;
    for (int x = first; x <= last; ++x) {
        const bool inside = x >= 0 && x < screen_width;
        const bool want_colour = inside && redraw;
        const bool want_wide = select_wide && (!inside || redraw);
        if (!want_colour && !want_wide) continue;

        // One layer per pair from the mask of the block (the margins use the edge blocks),
        // front layers first, the first pair's layer before the second's.
        const int block = std::clamp(x, 0, screen_width - 1) / 32;
        const int a = (setup.mask_pair0 >> (15 - block)) & 1 ? 0 : 1;
        const int b = (setup.mask_pair1 >> (15 - block)) & 1 ? 2 : 3;
        int candidates[4];
        int count = 0;
        for (bool front : {true, false})
            for (int n : {a, b})
                if (setup.layers[n].on && setup.layers[n].front == front) candidates[count++] = n;

        if (want_wide) wide[x + margin_width] = 0;
        if (want_colour) colour[x] = 0;
        bool wide_done = !want_wide, colour_done = !want_colour;
        for (int i = 0; i < count && !(wide_done && colour_done); ++i) {
            const int n = candidates[i];
            uint8_t solid = 0;
            const uint16_t palette = select_pixel(setup, n, uint16_t(x), solid);
            if (transparent(palette)) continue;
            if (!wide_done) {
                wide[x + margin_width] = setup.tables[n / 2].pixel(palette);
                wide_done = true;
            }
            if (!colour_done && solid) {
                colour[x] = 0x80000000u | (n >= 2 ? 0x8000u : 0) | (palette & 0x7FFFu);
                colour_done = true;
            }
        }
    }
}

void TileGen::select_pictures(std::vector<uint32_t>& select, std::vector<uint32_t>& wide_select) const {
    select.assign(size_t(screen_width) * screen_lines, 0);
    if (select_wide)
        wide_select.assign(size_t(wide_width) * screen_lines, 0);
    else
        wide_select.clear();
    for (int i = 0; i < screen_lines; ++i) {
        const int s = std::min(i + 2, screen_lines - 1);
        ColourTables sets[2];
        sets[0].make_for(line_offsets[s][0]);
        sets[1].make_for(line_offsets[s][1]);
        const uint32_t* from = colour_lines.data() + size_t(s) * screen_width;
        uint32_t* to = select.data() + size_t(i) * screen_width;
        for (int j = 0; j < screen_width - 2; ++j) {
            const uint32_t p = from[j + 2];
            if (p & 0x80000000u) to[j] = sets[(p >> 15) & 1].pixel(uint16_t(p & 0x7FFF));
        }
        to[screen_width - 2] = to[screen_width - 1] = to[screen_width - 3];
        if (select_wide) {
            const uint32_t* wfrom = select_wide_buffer.data() + size_t(s) * wide_width + 2;
            std::copy(wfrom, wfrom + wide_width - 2, wide_select.data() + size_t(i) * wide_width);
        }
    }
}

}  // namespace video
