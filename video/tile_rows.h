// One pixel row of a tile, looked up once and laid into a line in runs: the eight colour numbers
// from the tile's pattern, their palette entries and their output pixels; and the tile rows a
// pair has looked up on the line being drawn, so that a row that comes back (a game's screen
// repeats its tiles, and the seen memory reads the row the line has just drawn) is laid again
// without its pattern and palette reads.
//
// A row's eight pixels are made and laid together, with SSE2 where the compiler has it (every
// x86-64 compiler does) and one pixel at a time otherwise; both give the same pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QZ3_TILE_ROWS_SSE2 1
#endif

#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {

struct alignas(16) TileRow {
    uint32_t pixel[8];    // leftmost first; 0 where transparent (a drawn pixel is never 0)
    uint16_t palette[8];  // the palette entries (bit 15: transparent)
    uint8_t shows = 0;    // row_hidden, row_partly or row_solid
};
static_assert(sizeof(TileRow) == 64);

enum : uint8_t {
    row_hidden = 0,  // every pixel transparent
    row_partly = 1,
    row_solid = 2,  // no pixel transparent
};

// The pattern bits of row y (0 to 7) of the tile a name table entry names: eight nibbles from
// the top (4-bit) or eight bytes from the top (8-bit).
inline uint64_t tile_row_bits(const uint8_t* ram, uint16_t entry, bool four_bit, uint32_t y) {
    if (four_bit) return tile_word(ram, ((((entry & 0x3FFFu) << 1) | (entry >> 15)) * 8) + y);
    const uint32_t word = (entry & 0x3FFFu) * 16 + y * 2;
    return uint64_t(tile_word(ram, word)) << 32 | tile_word(ram, word + 1);
}

// The first word of the palette bank that an entry's tile draws from, as 16-bit halves. The bank
// and a pixel's index never reach past colour 0x7FFF, so the eight reads of a row index from it.
inline const uint16_t* palette_bank(const uint8_t* ram, uint16_t entry, bool four_bit) {
    return reinterpret_cast<const uint16_t*>(ram) +
           2 * size_t(palette_words + (entry & (four_bit ? 0x7FF0u : 0x7F00u)));
}

// The palette entries of a row's eight pixels from its pattern bits and its bank, each with its
// two bytes as tile RAM holds them, for finish_stored_row to swap eight together: each read is
// one 16-bit load put straight in its place.
inline void tile_row_stored_palettes(const uint16_t* bank, bool four_bit, uint64_t bits, uint16_t stored[8]) {
    if (four_bit) {
        uint32_t nibbles = uint32_t(bits);  // the rightmost pixel in bits 0-3
#pragma GCC unroll 8
        for (int i = 7; i >= 0; --i, nibbles >>= 4) stored[i] = stored_low_half(bank, nibbles & 15);
    } else {
        uint64_t bytes = bits;  // the rightmost pixel in bits 0-7
#pragma GCC unroll 8
        for (int i = 7; i >= 0; --i, bytes >>= 8) stored[i] = stored_low_half(bank, uint32_t(bytes & 0xFF));
    }
}

// A pair's colour offsets ready for finish_tile_row.
struct RowColours {
    const ColourTables* tables;
#ifdef QZ3_TILE_ROWS_SSE2
    __m128i offset[3];  // red, green, blue: eight 16-bit copies each

    explicit RowColours(const ColourTables& t) : tables(&t) {
        for (int c = 0; c < 3; ++c) offset[c] = _mm_set1_epi16(int16_t(t.offsets[c]));
    }
#else
    explicit RowColours(const ColourTables& t) : tables(&t) {}
#endif
};

// The output pixels of a row whose palette entries are in place: each 5-bit channel v becomes
// offset + floor(v x 255 / 31) clamped to 0..255, as the colour tables have it.
inline void finish_tile_row(TileRow& row, const RowColours& colours) {
#ifdef QZ3_TILE_ROWS_SSE2
    const __m128i palette = _mm_load_si128(reinterpret_cast<const __m128i*>(row.palette));
    // floor(v x 255 / 31) for v = 0 to 31 is the high half of v shifted up by a and multiplied by
    // k, shifted down by s, for (a, k, s) = (11, 1053, 2), (5, 16847, 0) and (10, 1053, 1): each
    // channel is taken where it lies, with no shift down first.
    const __m128i red = _mm_srli_epi16(_mm_mulhi_epu16(_mm_slli_epi16(palette, 11), _mm_set1_epi16(1053)), 2);
    const __m128i green = _mm_mulhi_epu16(_mm_and_si128(palette, _mm_set1_epi16(0x3E0)), _mm_set1_epi16(16847));
    const __m128i blue =
        _mm_srli_epi16(_mm_mulhi_epu16(_mm_and_si128(palette, _mm_set1_epi16(0x7C00)), _mm_set1_epi16(1053)), 1);
    // Saturating packs clamp to 0..255: red in bytes 0-7 and blue in 8-15, green and the alpha;
    // interleaved by bytes they are red-green and blue-alpha pairs.
    const __m128i red_blue =
        _mm_packus_epi16(_mm_add_epi16(red, colours.offset[0]), _mm_add_epi16(blue, colours.offset[2]));
    const __m128i green_alpha = _mm_packus_epi16(_mm_add_epi16(green, colours.offset[1]), _mm_set1_epi16(255));
    const __m128i rg = _mm_unpacklo_epi8(red_blue, green_alpha);
    const __m128i ba = _mm_unpackhi_epi8(red_blue, green_alpha);
    const __m128i clear = _mm_srai_epi16(palette, 15);  // all ones where transparent
    __m128i* pixel = reinterpret_cast<__m128i*>(row.pixel);
    _mm_store_si128(pixel, _mm_andnot_si128(_mm_unpacklo_epi16(clear, clear), _mm_unpacklo_epi16(rg, ba)));
    _mm_store_si128(pixel + 1, _mm_andnot_si128(_mm_unpackhi_epi16(clear, clear), _mm_unpackhi_epi16(rg, ba)));
    const int transparent = _mm_movemask_epi8(clear);
    row.shows = transparent == 0xFFFF ? row_hidden : transparent == 0 ? row_solid : row_partly;
#else
    uint32_t transparent = 0;
    for (int i = 0; i < 8; ++i) {
        const uint16_t palette = row.palette[i];
        row.pixel[i] = palette >> 15 ? 0u : colours.tables->pixel(palette);
        transparent += palette >> 15;
    }
    row.shows = transparent == 8 ? row_hidden : transparent == 0 ? row_solid : row_partly;
#endif
}

// Palette entries as tile_row_stored_palettes left them, put in order.
inline void swap_stored_palettes(uint16_t palette[8]) {
#ifdef QZ3_TILE_ROWS_SSE2
    __m128i* eight = reinterpret_cast<__m128i*>(palette);
    const __m128i stored = _mm_loadu_si128(eight);
    _mm_storeu_si128(eight, _mm_or_si128(_mm_slli_epi16(stored, 8), _mm_srli_epi16(stored, 8)));
#else
    for (int i = 0; i < 8; ++i) palette[i] = uint16_t(palette[i] << 8 | palette[i] >> 8);
#endif
}

// The same for a row whose palette entries are as tile_row_stored_palettes left them.
inline void finish_stored_row(TileRow& row, const RowColours& colours) {
    swap_stored_palettes(row.palette);
    finish_tile_row(row, colours);
}

// Row y (0 to 7) of the tile a name table entry names, with a pair's colours.
inline void make_tile_row(const uint8_t* ram, uint16_t entry, bool four_bit, uint32_t y, const RowColours& colours,
                          TileRow& row) {
    tile_row_stored_palettes(palette_bank(ram, entry, four_bit), four_bit, tile_row_bits(ram, entry, four_bit, y),
                             row.palette);
    finish_stored_row(row, colours);
}

// The whole row into out[0] to out[7], over what is there where it is transparent. Solid rows
// and rows partly drawn are laid alike: in no order (a screen of new tiles) they would cost
// mispredicted branches.
inline void lay_whole_row(const TileRow& row, uint32_t* out) {
    if (row.shows == row_hidden) return;
#ifdef QZ3_TILE_ROWS_SSE2
    const __m128i* pixel = reinterpret_cast<const __m128i*>(row.pixel);
    __m128i* to = reinterpret_cast<__m128i*>(out);
    const __m128i p0 = _mm_load_si128(pixel), p1 = _mm_load_si128(pixel + 1);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to), _mm_cmpeq_epi32(p0, zero)), p0));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to + 1), _mm_cmpeq_epi32(p1, zero)), p1));
#else
    for (int i = 0; i < 8; ++i)
        if (row.pixel[i] != 0) out[i] = row.pixel[i];
#endif
}

// Pixels first to first + count - 1 of the row into out[0] onwards (mirrored: counted from the
// right), over what is there where they are transparent.
inline void lay_tile_row(const TileRow& row, int first, int count, bool mirrored, uint32_t* out) {
    if (!mirrored && first == 0 && count == 8) return lay_whole_row(row, out);
    if (row.shows == row_hidden) return;
    for (int i = 0; i < count; ++i) {
        const uint32_t p = row.pixel[mirrored ? 7 - (first + i) : first + i];
        if (p != 0) out[i] = p;
    }
}

// The same unmirrored, for a caller whose out[0] to out[7] all lie in its line: the places from
// out[count] on are stored again with what they hold. With SSE2 the pixels are laid eight
// together under a mask of the first `count`, which costs no branch per pixel.
inline void lay_row_part(const TileRow& row, int first, int count, uint32_t* out) {
    if (row.shows == row_hidden) return;
#ifdef QZ3_TILE_ROWS_SSE2
    // Lanes past pixel 7 read the palette entries that follow the pixels: they are masked.
    alignas(16) static constexpr int32_t taken[16] = {-1, -1, -1, -1, -1, -1, -1, -1};
    const __m128i* pixel = reinterpret_cast<const __m128i*>(row.pixel + first);
    const __m128i* mask = reinterpret_cast<const __m128i*>(taken + 8 - count);
    __m128i* to = reinterpret_cast<__m128i*>(out);
    const __m128i zero = _mm_setzero_si128();
    for (int half = 0; half < 2; ++half) {
        const __m128i p = _mm_and_si128(_mm_loadu_si128(pixel + half), _mm_loadu_si128(mask + half));
        _mm_storeu_si128(to + half,
                         _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to + half), _mm_cmpeq_epi32(p, zero)), p));
    }
#else
    lay_tile_row(row, first, count, false, out);
#endif
}

// Direct-mapped by the entry and the pixel row; emptied before each pair's part of a line, while
// nothing the rows are made of can change under them. Emptying only moves on a stamp that every
// key carries. A slot taken on the line keeps its row for the rest of the line, so that a row
// handed out stays valid: a row whose slot is taken is made apart.
class TileRowCache {
public:
    // The most rows one batch takes: a line's 63 visible tiles and one more. A layer's runs of
    // 32-pixel blocks on a line take no more: every run starts at the same fine scroll.
    static constexpr int batch_most = 64;

    void clear() {
        if (++stamp_ == 0) {
            std::fill(std::begin(keys_), std::end(keys_), 0u);
            stamp_ = 1;
        }
    }

    // The rows of one pixel row and depth, by entry.
    class Rows {
    public:
        Rows(TileRowCache& cache, const uint8_t* ram, bool four_bit, uint32_t y, const ColourTables& tables)
            : cache_(cache),
              ram_(ram),
              colours_(tables),
              key_(uint64_t(cache.stamp_) << 32 | uint32_t(four_bit) << 19 | (y & 7) << 16),
              hash_((y & 7) << 5),
              four_bit_(four_bit),
              y_(y & 7) {}

        // The row, valid until the next call made apart from a batch.
        const TileRow& operator()(uint16_t entry) const {
            TileRow* row = nullptr;
            if (!find(entry, row)) make_tile_row(ram_, entry, four_bit_, y_, colours_, *row);
            return *row;
        }

        // The rows of entries[0] to entries[count - 1] (count at most batch_most) into rows[0]
        // onwards, valid until the next batch. The missing ones are made together, every
        // pattern read issued before any palette read and every palette read before any pixel
        // is made, so that the reads of tiles met for the first time overlap instead of waiting
        // for each other.
        void batch(const uint16_t* entries, int count, const TileRow** rows) const {
            if (four_bit_)
                batch_of<true>(entries, count, rows);
            else
                batch_of<false>(entries, count, rows);
        }

        // The palette entries of entries[0] to entries[count - 1] (count at most batch_most)
        // into palettes[0] onwards, for a caller that wants no pixels: copied from the rows
        // kept, read for the others, which are neither made nor kept.
        void palettes(const uint16_t* entries, int count, uint16_t (*palettes)[8]) const {
            int missing[batch_most];
            uint64_t bits[batch_most];
            const uint16_t* banks[batch_most];
            int misses = 0;
            for (int i = 0; i < count; ++i) {
                const uint16_t entry = entries[i];
                const uint32_t slot = slot_of(entry, hash_);
                if (cache_.keys_[slot] == (key_ | entry)) {
                    std::copy_n(cache_.rows_[slot].palette, 8, palettes[i]);
                    continue;
                }
                missing[misses] = i;
                bits[misses] = tile_row_bits(ram_, entry, four_bit_, y_);
                banks[misses++] = palette_bank(ram_, entry, four_bit_);
            }
            for (int m = 0; m < misses; ++m)
                tile_row_stored_palettes(banks[m], four_bit_, bits[m], palettes[missing[m]]);
            for (int m = 0; m < misses; ++m) swap_stored_palettes(palettes[missing[m]]);
        }

    private:
        // The depth a constant, so that the loops carry no test of it.
        template <bool four_bit>
        void batch_of(const uint16_t* entries, int count, const TileRow** rows) const {
            TileRow* made[batch_most];
            uint64_t bits[batch_most];
            const uint16_t* banks[batch_most];
            int makes = 0, spares = 0;
            // Kept apart from the members, which the stores into the cache could alias.
            const uint8_t* const ram = ram_;
            const uint64_t line_key = key_;
            const uint32_t hash = hash_, y = y_;
            for (int i = 0; i < count; ++i) {
                const uint16_t entry = entries[i];
                const uint32_t slot = slot_of(entry, hash);
                const uint64_t key = line_key | entry;
                const uint64_t kept = cache_.keys_[slot];
                TileRow* row = &cache_.rows_[slot];
                if (kept != key) {
                    // A slot keyed on this line keeps its row; else it is the entry's now.
                    if ((kept ^ key) >> 32 == 0)
                        row = &cache_.spares_[spares++];
                    else
                        cache_.keys_[slot] = key;
                    made[makes] = row;
                    bits[makes] = tile_row_bits(ram, entry, four_bit, y);
                    banks[makes++] = palette_bank(ram, entry, four_bit);
                }
                rows[i] = row;
            }
            for (int m = 0; m < makes; ++m) tile_row_stored_palettes(banks[m], four_bit, bits[m], made[m]->palette);
            for (int m = 0; m < makes; ++m) finish_stored_row(*made[m], colours_);
        }

        // The slot of an entry's row; `hash` holds the pixel row's part.
        static uint32_t slot_of(uint16_t entry, uint32_t hash) { return (entry ^ (entry >> 8) ^ hash) & (slots - 1); }

        // True with the entry's row kept; else false with where to make it: its slot, now
        // keyed to it, or apart when another row holds the slot on this line.
        bool find(uint16_t entry, TileRow*& row) const {
            const uint32_t slot = slot_of(entry, hash_);
            const uint64_t kept = cache_.keys_[slot];
            if (kept == (key_ | entry)) {
                row = &cache_.rows_[slot];
                return true;
            }
            if (kept >> 32 == key_ >> 32) {
                row = &cache_.apart_;
            } else {
                cache_.keys_[slot] = key_ | entry;
                row = &cache_.rows_[slot];
            }
            return false;
        }

        TileRowCache& cache_;
        const uint8_t* ram_;
        RowColours colours_;
        uint64_t key_;
        uint32_t hash_;
        bool four_bit_;
        uint32_t y_;
    };

    const TileRow& row(const uint8_t* ram, uint16_t entry, bool four_bit, uint32_t y, const ColourTables& tables) {
        return Rows(*this, ram, four_bit, y, tables)(entry);
    }

private:
    static constexpr uint32_t slots = 256;
    uint32_t stamp_ = 1;
    uint64_t keys_[slots] = {};
    TileRow rows_[slots];
    TileRow spares_[batch_most];  // a batch's rows whose slots other rows of the line hold
    TileRow apart_;               // the same for a row looked up alone
};

}  // namespace video
