// Construction, the frame start, scan-line rendering and line 0's frame steps.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "video/tile_gen.h"
#include "video/tile_ram.h"
#include "video/tile_rows.h"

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
      region_classes(4 * 64 * 64),
      row_cache_(std::make_unique<TileRowCache>()) {}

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
        int& pair;
        ~ClearCurrent() {
            current = nullptr;
            pair = -1;
        }
    } clear_current{current_, drawing_pair_};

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
        TileRowCache& cache = *row_cache_;
        cache.clear();
        drawing_pair_ = pair;
        const uint32_t half = pair == 0 ? mask >> 16 : mask & 0xFFFF;
        // Bit 15 - b of `half` set: block b shows the pair's first layer.
        for (int i = 0; i < 2; ++i) {
            const LayerLine& layer = layers[i];
            const uint32_t blocks = (i == 0 ? half : ~half) & 0xFFFF;
            if (!layer.on || blocks == 0) continue;
            draw_blocks(ram, layer, line, blocks, layer.front ? front : back, tables, cache);
            if (!layer.front) scrolls.back_blocks[2 * pair + i] += uint32_t(std::popcount(blocks));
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

const TileRow& TileGen::tile_row_of(const uint8_t* ram, uint16_t entry, bool four_bit, uint32_t y,
                                    const ColourTables& tables, TileRow& scratch) const {
    if (current_ != nullptr && drawing_pair_ >= 0 && &tables == &pair_tables_[drawing_pair_])
        return row_cache_->row(ram, entry, four_bit, y, tables);
    make_tile_row(ram, entry, four_bit, y & 7, RowColours(tables), scratch);
    return scratch;
}

// The blocks of one layer on one line (bit 15 - b set: block b), each run of neighbouring blocks
// as one span of pixels, tile row by tile row: a tile costs one name table read, and its row the
// pattern and palette reads only the first time the line's pair meets it. The rows of all the
// spans come in one batch, so that the reads of all the tiles met first here overlap.
void TileGen::draw_blocks(const uint8_t* ram, const LayerLine& layer, uint32_t line, uint32_t blocks, uint32_t* out,
                          const ColourTables& tables, TileRowCache& cache) {
    struct Span {
        int x0, x1;  // pixels x0 to x1 - 1
        int first;   // the first tile's first pixel shown
        int tiles;
    };
    Span spans[8];  // runs of set bits among 16
    int span_count = 0, count = 0;
    uint16_t entries[TileRowCache::batch_most];
    const uint32_t map_y = (line + layer.y_scroll) & 511;
    const uint32_t row_word = layer.name_table + (map_y >> 3) * 32;
    for (int block = 0; block < 16;) {
        if (!(blocks >> (15 - block) & 1)) {
            ++block;
            continue;
        }
        const int first_block = block;
        while (block < 16 && (blocks >> (15 - block) & 1)) ++block;
        Span& span = spans[span_count++];
        span.x0 = 32 * first_block;
        span.x1 = std::min(32 * block, screen_width);
        span.first = int((uint32_t(span.x0) + layer.x_scroll) & 7);
        span.tiles = (span.x1 - span.x0 + span.first + 7) / 8;
        const uint32_t column = ((uint32_t(span.x0) + layer.x_scroll) & 511) >> 3;
        for (int t = 0; t < span.tiles; ++t) entries[count++] = table_entry(ram, row_word, (column + uint32_t(t)) & 63);
    }
    const TileRow* rows[TileRowCache::batch_most];
    TileRowCache::Rows(cache, ram, layer.four_bit, map_y & 7, tables).batch(entries, count, rows);
    const TileRow* const* row = rows;
    for (int i = 0; i < span_count; ++i) {
        const Span& span = spans[i];
        // Tile t covers pixels x0 - first + 8 t onwards. A span is at least 16 pixels wide, so
        // the eight pixels from its first one lie in the line; its last tile's eight lie in the
        // line unless it ends the line.
        const int head = std::min(8 - span.first, span.x1 - span.x0);
        lay_row_part(*row[0], span.first, head, out + span.x0);
        int x = span.x0 + head, t = 1;
        for (; x + 8 <= span.x1; x += 8, ++t) lay_whole_row(*row[t], out + x);
        if (x < span.x1) {
            if (x + 8 <= screen_width)
                lay_row_part(*row[t], 0, span.x1 - x, out + x);
            else
                lay_tile_row(*row[t], 0, span.x1 - x, false, out + x);
        }
        row += span.tiles;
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
