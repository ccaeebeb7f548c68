// Construction, the frame start, scan-line rendering and line 0's frame steps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {
namespace {

bool wide_select_log() {
    static const bool on = std::getenv("QZ3_WIDE_SELECT_LOG") != nullptr;
    return on;
}

constexpr int select_log_lines = 120 * screen_lines;

}  // namespace

LineRegs LineRegs::of(const tk::Tarsus& board) {
    LineRegs regs;
    std::memcpy(regs.words, board.tile_regs, sizeof regs.words);
    return regs;
}

void ColourTables::make_for(uint32_t offset_register) {
    int32_t wanted[3];
    for (int c = 0; c < 3; ++c) wanted[c] = 2 * int32_t(int8_t(offset_register >> (8 * c)));
    if (std::equal(wanted, wanted + 3, offsets)) return;
    std::copy(wanted, wanted + 3, offsets);
    for (uint32_t v = 0; v < 32; ++v) {
        red[v] = 0xFF000000u | offset_channel(v, offsets[0]);
        green[v] = uint32_t(offset_channel(v, offsets[1])) << 8;
        blue[v] = uint32_t(offset_channel(v, offsets[2])) << 16;
    }
}

LayerLine layer_line(const uint8_t* ram, const uint32_t* regs, int layer, uint32_t line) {
    LayerLine l;
    uint32_t scroll = reg(regs, 0x60 + 4 * uint32_t(layer));
    uint32_t control = reg(regs, 0x20);
    l.on = (scroll >> 31) != 0;
    l.front = ((control >> (8 + layer)) & 1) != 0;
    l.four_bit = ((control >> (12 + layer)) & 1) != 0;
    if (scroll & 0x8000)
        l.x_scroll = uint16_t(table_entry(ram, line_scroll_words + uint32_t(layer) * 0x100, line));
    else
        l.x_scroll = uint16_t(scroll & 0x3FF);
    l.y_scroll = uint16_t((scroll >> 16) & 0x1FF);
    l.name_table = name_table_words + uint32_t(layer) * 0x800;
    return l;
}

TileGen::TileGen()
    : back_buffer(screen_width * screen_lines),
      front_buffer(screen_width * screen_lines),
      wide_buffer(wide_width * screen_lines),
      colour_lines(screen_width * screen_lines),
      select_wide_buffer(wide_width * screen_lines),
      tile_classes(65536 * 2),
      region_classes(4 * 64 * 64) {}

TileGen::~TileGen() = default;

void TileGen::begin_frame() {
    std::fill(back_buffer.begin(), back_buffer.end(), 0);
    std::fill(front_buffer.begin(), front_buffer.end(), 0);
    std::fill(wide_buffer.begin(), wide_buffer.end(), 0);
    for (LineRecord& record : records) record.valid = 0;
    std::fill(std::begin(scrolls.back_blocks), std::end(scrolls.back_blocks), 0);
}

const uint32_t* TileGen::current_regs(const tk::Tarsus& board) const {
    return current_ != nullptr ? current_ : board.tile_regs;
}

void TileGen::render_line(const tk::Tarsus& board, uint32_t line, const LineRegs* regs) {
    if (line >= uint32_t(screen_lines) || regs == nullptr) return;
    // A board without its memories (not loaded) has nothing to draw.
    if (board.tile_ram.size() < tile_ram_bytes) return;
    const uint8_t* ram = board.tile_ram.data();
    current_ = regs->words;
    struct ClearCurrent {
        const uint32_t*& current;
        ~ClearCurrent() { current = nullptr; }
    } clear_current{current_};

    if (line == 0) frame_steps(board);
    if (select_screen) {
        if (wide_select_log()) {
            auto start = std::chrono::steady_clock::now();
            wide_line(board, line);
            wide_select_us_ +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (++wide_select_lines_ == select_log_lines) {
                std::fprintf(stderr, "(wide select) the background's lines %.3f ms a frame\n",
                             wide_select_us_ / 1000 / 120);
                wide_select_us_ = 0;
                wide_select_lines_ = 0;
            }
        } else {
            wide_line(board, line);
        }
    }

    const uint32_t* r = regs->words;
    LineRecord& record = records[line];
    record.layer_control = reg(r, 0x20);
    record.offsets_23 = reg(r, 0x44);
    for (int n = 0; n < 4; ++n) record.scroll[n] = reg(r, 0x60 + 4 * uint32_t(n));
    record.valid = 1;

    const uint32_t mask = tile_word(ram, line_mask_words + line);
    uint32_t* back = back_buffer.data() + line * screen_width;
    uint32_t* front = front_buffer.data() + line * screen_width;
    for (int pair = 1; pair >= 0; --pair) {
        LayerLine layers[2];
        for (int i = 0; i < 2; ++i) layers[i] = layer_line(ram, r, 2 * pair + i, line);
        if (!layers[0].on && !layers[1].on) continue;
        for (int i = 0; i < 2; ++i) {
            scrolls.x[2 * pair + i][line] = layers[i].x_scroll;
            scrolls.y[2 * pair + i][line] = layers[i].y_scroll;
        }
        ColourTables& tables = pair_tables_[pair];
        tables.make_for(reg(r, 0x40 + 4 * uint32_t(pair)));
        const uint32_t half = pair == 0 ? mask >> 16 : mask & 0xFFFF;
        for (int block = 0; block < 16; ++block) {
            const int i = (half >> (15 - block)) & 1 ? 0 : 1;
            const LayerLine& layer = layers[i];
            if (!layer.on) continue;
            const int x0 = 32 * block;
            const int x1 = std::min(x0 + 32, screen_width);
            draw_span(ram, layer, line, x0, x1, layer.front ? front : back, tables);
            if (!layer.front) ++scrolls.back_blocks[2 * pair + i];
        }
        draw_margins(board, line, pair);
    }

    uint32_t* wide = wide_buffer.data() + line * wide_width;
    std::copy(back, back + screen_width, wide + margin_width);
    if (std::all_of(back, back + screen_width, [](uint32_t p) { return p == 0; })) {
        std::fill(wide, wide + margin_width, 0);
        std::fill(wide + margin_width + screen_width, wide + wide_width, 0);
    }
}

// Pixels x0 to x1 (at most 32) of one layer on one line. A run of pixels that share a tile costs
// one name table read and one (4-bit) or two (8-bit) pattern reads; each pixel one palette read.
// The span's tiles are read first, all of them, so that their reads wait on memory together
// rather than one after another; then their pixels are looked up.
void TileGen::draw_span(const uint8_t* ram, const LayerLine& layer, uint32_t line, int x0, int x1, uint32_t* out,
                        const ColourTables& tables) {
    constexpr int most_tiles = 5;  // 32 pixels cover at most five 8-pixel tiles
    const uint32_t map_y = (line + layer.y_scroll) & 511;
    const uint32_t row_word = layer.name_table + (map_y >> 3) * 32;
    const uint32_t y = map_y & 7;
    uint64_t bits[most_tiles];  // the tile's row from the span's first pixel in it, leftmost at the top
    uint32_t banks[most_tiles];
    int runs[most_tiles];
    int tiles = 0;
    for (int x = x0; x < x1; ++tiles) {
        const uint32_t map_x = (uint32_t(x) + layer.x_scroll) & 511;
        const uint32_t first = map_x & 7;
        runs[tiles] = std::min(int(8 - first), x1 - x);
        const uint16_t entry = table_entry(ram, row_word, map_x >> 3);
        if (layer.four_bit) {
            const uint32_t pattern = ((entry & 0x3FFFu) << 1) | (entry >> 15);
            bits[tiles] = uint64_t(tile_word(ram, pattern * 8 + y)) << (32 + 4 * first);
            banks[tiles] = entry & 0x7FF0u;
        } else {
            const uint32_t word = (entry & 0x3FFFu) * 16 + y * 2;
            bits[tiles] = ((uint64_t(tile_word(ram, word)) << 32) | tile_word(ram, word + 1)) << (8 * first);
            banks[tiles] = entry & 0x7F00u;
        }
        x += runs[tiles];
    }
    uint32_t* o = out + x0;
    for (int t = 0; t < tiles; ++t) {
        const uint64_t row = bits[t];
        const uint32_t bank = banks[t];
        const int run = runs[t];
        if (layer.four_bit) {
            for (int i = 0; i < run; ++i) {
                const uint16_t palette = palette_entry(ram, uint32_t((row >> (60 - 4 * i)) & 15) | bank);
                if (!transparent(palette)) o[i] = tables.pixel(palette);
            }
        } else {
            for (int i = 0; i < run; ++i) {
                const uint16_t palette = palette_entry(ram, uint32_t((row >> (56 - 8 * i)) & 0xFF) | bank);
                if (!transparent(palette)) o[i] = tables.pixel(palette);
            }
        }
        o += run;
    }
}

void TileGen::frame_steps(const tk::Tarsus& board) {
    check_seen_memory(board);
    check_backdrop(board, true);
    register_seen_layers(board);
    test_line_masks(board.tile_ram.data());
    learn_tile_runs(board);
    clear_margin_caches();
    if (select_screen) track_changes(board);
}

void TileGen::test_line_masks(const uint8_t* ram) {
    int edge_lines = 0;
    for (uint32_t line = 0; line < uint32_t(screen_lines); ++line)
        if (tile_word(ram, line_mask_words + line) & 0x8001) ++edge_lines;
    mask_382 = 2 * edge_lines > screen_lines;
}

}  // namespace video
