// The stage's sky picture: the reference line that places the screen in the map, the key that
// spares an unchanged sky its rebuild, the ROM picture sought once per map, and the rebuild.
#include "video/sky.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "video/tile_ram.h"

namespace video {
namespace {

constexpr uint64_t fnv_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

void fold(uint64_t& hash, uint64_t value) {
    hash ^= value;
    hash *= fnv_prime;
}

bool no_sky_rom() {
    static const bool set = std::getenv("QZ3_NO_SKY_ROM") != nullptr;
    return set;
}

constexpr int reference_lines[] = {0, 48, 96, 144, 192};
constexpr int fade_rows = 56;
constexpr uint32_t default_picture_index = 7;
constexpr uint32_t default_picture_archive = 0xFF300000;

// The bank of a map cell (bits 7-13); rows above the map read cell 0, rows below it the first
// cell of the last row, columns wrap.
uint32_t cell_at(const StageMap& map, int32_t column, int32_t row) {
    if (row < 0) row = 0, column = 0;
    if (row >= map.map_height) row = map.map_height - 1, column = 0;
    column %= map.map_width;
    if (column < 0) column += map.map_width;
    return map.map_cells[size_t(row) * size_t(map.map_width) + size_t(column)];
}

bool trusted(const StageMap& map, uint32_t bank) {
    if (map.learned_banks[bank] >= 0) return true;
    return map.confirmed_banks[bank] >= 0 && map.confirmed_banks[bank] == int32_t(map.game_banks[bank] & 0x3FFF);
}

// The colour a ROM picture's palette gives on stages whose pictures the game corrects.
uint16_t corrected(uint16_t colour, int32_t stage) {
    if (stage == 162 && colour == 29596) return 0x7FFF;
    if (stage == 13 && colour != 0) return colour | 0x7C00;
    return colour;
}

// The 64 pixels of a map cell's tile in the ROM picture; false when the picture lacks the tile or
// a pixel is transparent or beyond its set's palette.
bool rom_tile(const TileGen::RomPicture& rom, uint32_t cell, const ColourTables& tables, uint32_t out[64]) {
    const uint32_t set = (cell >> 7) & 127;
    const uint32_t tile = cell & 127;
    const RomPictureData& picture = rom.picture;
    if (set >= picture.tiles.size() || picture.tiles[set].size() < 64 * size_t(tile + 1)) return false;
    const uint8_t* indices = picture.tiles[set].data() + 64 * size_t(tile);
    const std::vector<uint16_t>& palette = picture.palettes[set];
    for (int i = 0; i < 64; ++i) {
        if (indices[i] >= palette.size()) return false;
        const uint16_t colour = corrected(palette[indices[i]], rom.stage);
        if (transparent(colour)) return false;
        out[i] = tables.pixel(colour);
    }
    return true;
}

uint32_t average(const uint32_t* pixels, int count) {
    uint32_t sum[3] = {};
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += (pixels[i] >> (8 * c)) & 0xFF;
    return 0xFF000000u | (sum[2] / uint32_t(count)) << 16 | (sum[1] / uint32_t(count)) << 8 | sum[0] / uint32_t(count);
}

// Per channel, the median of the colours (the upper middle one of an even count), opaque.
uint32_t median_colour(std::vector<uint32_t>& colours) {
    uint32_t result = 0xFF000000u;
    std::vector<uint8_t> channel(colours.size());
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < colours.size(); ++i) channel[i] = uint8_t(colours[i] >> (8 * c));
        auto middle = channel.begin() + ptrdiff_t(channel.size() / 2);
        std::nth_element(channel.begin(), middle, channel.end());
        result |= uint32_t(*middle) << (8 * c);
    }
    return result;
}

void blend_rows(SkyPicture& sky, uint32_t colour, bool top) {
    const int rows = std::min(sky.height / 3, fade_rows);
    for (int i = 0; i < rows; ++i) {
        const double x = 1 - (i + 0.5) / fade_rows;
        const uint32_t w = uint32_t(std::lround(x * x * (3 - 2 * x) * 256));
        const int y = top ? i : sky.height - 1 - i;
        uint32_t* row = sky.pixels.data() + size_t(y) * size_t(sky.width);
        for (int px = 0; px < sky.width; ++px) {
            const uint32_t pixel = row[px] == 0 ? colour : row[px];
            uint32_t blended = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const uint32_t p = (pixel >> (8 * c)) & 0xFF, f = (colour >> (8 * c)) & 0xFF;
                blended |= ((p * (256 - w) + f * w) >> 8) << (8 * c);
            }
            row[px] = blended;
        }
    }
}

}  // namespace

bool sky_line_usable(const TileGen::LineRecord& record) {
    return record.valid && (record.scroll[3] >> 31) != 0 && (record.layer_control & 0x800) == 0;
}

int sky_agreement(const TileGen& gen, const tk::Tarsus& board, int line, const ColourTables& tables, bool four_bit) {
    const TileGen::LineRecord& record = gen.records[size_t(line)];
    const int32_t x = gen.scrolls.x[3][line] & 511;
    const int32_t h = line + int32_t((record.scroll[3] >> 16) & 0x1FF);
    const int32_t map_row = gen.backdrop.origin_row + ((h >> 3) & 63);
    const uint32_t* buffer = gen.back_buffer.data() + size_t(line) * screen_width;
    const uint8_t* ram = board.tile_ram.data();
    int agreeing = 0;
    for (int column = 0; column < screen_width; column += 2) {
        const uint32_t pixel = buffer[column];
        if (pixel == 0) continue;
        const int32_t lx = x + column;
        const uint32_t code = gen.map_tile(board, gen.backdrop.origin_col + (lx >> 3), map_row, false);
        const uint16_t palette = tile_pixel(ram, uint16_t(code & 0x7FFF), four_bit, uint32_t(lx & 7), uint32_t(h & 7));
        if (!transparent(palette) && tables.pixel(palette) == pixel) ++agreeing;
    }
    return agreeing;
}

bool TileGen::tile_argb(const tk::Tarsus& board, uint32_t code, uint32_t pixels[64]) const {
    // A whole tile at a time: each pattern row is read once, then its pixels looked up.
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t tile = code & 0x3FFF;
    for (uint32_t y = 0; y < 8; ++y) {
        uint64_t row;
        uint32_t bank;
        int bits;
        if (sky_four_bit) {
            row = uint64_t(tile_word(ram, (tile << 1) * 8 + y)) << 32;
            bank = code & 0x7FF0u;
            bits = 4;
        } else {
            row = uint64_t(tile_word(ram, tile * 16 + y * 2)) << 32 | tile_word(ram, tile * 16 + y * 2 + 1);
            bank = code & 0x7F00u;
            bits = 8;
        }
        const uint32_t mask = (1u << bits) - 1;
        for (uint32_t x = 0; x < 8; ++x) {
            const uint16_t palette = palette_entry(ram, (uint32_t(row >> (64 - bits * int(x + 1))) & mask) | bank);
            if (transparent(palette)) return false;
            pixels[y * 8 + x] = sky_tables.pixel(palette);
        }
    }
    return true;
}

uint32_t TileGen::fill_colour(const tk::Tarsus& board, const SkyPicture& sky, int32_t row) const {
    const StageMap& map = backdrop;
    const bool top = row < 0;
    const uint32_t cell = cell_at(map, 0, top ? -1 : map.map_height);
    uint32_t tile[64];
    if (trusted(map, (cell >> 7) & 127) && tile_argb(board, map_tile(board, 0, top ? -1 : map.map_height, false), tile))
        return average(tile, 64);
    if (sky_rom_pass && rom_picture && rom_tile(*rom_picture, cell, sky_tables, tile)) return average(tile, 64);
    if (sky.height <= 0) return 0;
    const uint32_t* line = sky.pixels.data() + size_t(top ? 0 : sky.height - 1) * size_t(sky.width);
    uint32_t sum[3] = {};
    uint32_t count = 0;
    for (int px = 0; px < sky.width; ++px) {
        if (line[px] == 0) continue;
        ++count;
        for (int c = 0; c < 3; ++c) sum[c] += (line[px] >> (8 * c)) & 0xFF;
    }
    if (count == 0) return 0;
    return 0xFF000000u | (sum[2] / count) << 16 | (sum[1] / count) << 8 | sum[0] / count;
}

void TileGen::make_sky(const tk::Tarsus& board, SkyPicture& sky) {
    sky.valid = 0;
    const StageMap& map = backdrop;
    if (!map.map_placed || mask_382 || map.map_width < 1 || map.map_height < 1) return;
    if (board.tile_ram.size() < tile_ram_bytes) return;
    const size_t cells = size_t(map.map_width) * size_t(map.map_height);
    if (map.map_cells.size() != cells) return;

    // The reference line: the first of the candidates whose back layer agrees with the map.
    int line = -1;
    for (int candidate : reference_lines) {
        const LineRecord& record = records[size_t(candidate)];
        if (!sky_line_usable(record)) continue;
        sky_tables.make_for(record.offsets_23);
        sky_four_bit = (record.layer_control >> 15) & 1;
        if (sky_agreement(*this, board, candidate, sky_tables, sky_four_bit != 0) >= 236) {
            line = candidate;
            break;
        }
    }
    if (line < 0) return;
    const LineRecord& record = records[size_t(line)];
    const int32_t x = scrolls.x[3][line] & 511;
    const int32_t h = line + int32_t((record.scroll[3] >> 16) & 0x1FF);
    sky.valid = 1;
    sky.x0 = x + 8 * map.origin_col + 2;
    sky.y0 = (h & 7) + 2 + 8 * (((h >> 3) & 63) + map.origin_row) - line;

    const int32_t width = map.map_width * 8;
    const int32_t height = map.map_height * 8;
    uint64_t key = fnv_basis;
    fold(key, map.map_desc);
    fold(key, sky_four_bit);
    fold(key, record.offsets_23);
    fold(key, uint64_t(uint32_t(width)) << 32 | uint32_t(height));
    for (int k = 0; k < map_banks; ++k) fold(key, uint64_t(map.game_banks[k]) << 32 | uint32_t(map.learned_banks[k]));
    for (int k = 0; k < map_banks; ++k) fold(key, uint32_t(map.confirmed_banks[k]));

    // The stage's ROM picture, sought once per map.
    if (!rom_picture) rom_picture = std::make_shared<RomPicture>();
    RomPicture& rom = *rom_picture;
    const bool skip_rom = no_sky_rom();
    if (rom.desc != map.map_desc) {
        rom = RomPicture{};
        rom.desc = map.map_desc;
        rom.stage = map.map_stage;
        if (rom.stage >= 0 && board.desc != nullptr) {
            const tk::PatchTable* extras = board.desc->patch_table;
            const int32_t preferred = int32_t(extras != nullptr ? extras->picture_index : default_picture_index);
            const uint32_t archive = extras != nullptr ? extras->picture_archive : default_picture_archive;
            for (int i = -1; i < 16 && !rom.picture_found; ++i) {
                const int32_t index = i < 0 ? preferred : i;
                if (i >= 0 && index == preferred) continue;
                RomPictureData decoded;
                if (!decode_rom_picture(board, index, board.desc->stage_table_at, archive, rom.stage, decoded))
                    continue;
                if (decoded.header != map.map_desc || decoded.columns != map.map_width ||
                    decoded.rows != map.map_height)
                    continue;
                rom.picture = std::move(decoded);
                rom.index = index;
                rom.picture_found = 1;
            }
        }
    }
    const bool rom_in_use = rom.picture_found != 0;
    fold(key, rom_in_use && !skip_rom ? 1 : 0);
    const uint8_t* ram = board.tile_ram.data();
    for (uint32_t c = 0; c < palette_colours; ++c) fold(key, tile_word(ram, palette_words + c));
    for (uint32_t w = 0; 4 * w < 0x100018; w += 7) fold(key, tile_word(ram, w));

    if (key == sky.key && sky.pixels.size() == cells * 64 && sky.width == width && sky.height == height) return;

    // The rebuild.
    sky.key = key;
    sky.width = width;
    sky.height = height;
    sky.desc = map.map_desc;
    ++sky.generation;
    sky.pixels.assign(cells * 64, 0);
    sky.vram_tiles = sky.rom_compared = sky.rom_equal = sky.rom_tiles = sky.empty_cells = 0;
    sky.rom_index = rom_in_use ? rom.index : -1;
    sky_rom_pass = 0;

    std::vector<uint8_t> done(cells, 0);
    auto paint = [&](int32_t row, int32_t column, const uint32_t* tile) {
        uint32_t* at = sky.pixels.data() + size_t(row) * 8 * size_t(width) + size_t(column) * 8;
        for (int y = 0; y < 8; ++y) std::copy(tile + 8 * y, tile + 8 * y + 8, at + size_t(y) * size_t(width));
    };
    uint32_t tile[64], from_rom[64];
    for (int32_t row = 0; row < map.map_height; ++row)
        for (int32_t column = 0; column < map.map_width; ++column) {
            const uint32_t cell = map.map_cells[size_t(row) * size_t(map.map_width) + size_t(column)];
            if (!trusted(map, (cell >> 7) & 127) || !tile_argb(board, map_tile(board, column, row, false), tile))
                continue;
            done[size_t(row) * size_t(map.map_width) + size_t(column)] = 1;
            ++sky.vram_tiles;
            paint(row, column, tile);
            if (rom_in_use && rom_tile(rom, cell, sky_tables, from_rom)) {
                ++sky.rom_compared;
                if (std::equal(tile, tile + 64, from_rom)) ++sky.rom_equal;
            }
        }

    // The ROM picture fills what tile RAM lacks once it agreed on 98% of at least 64 tiles.
    if (rom_in_use && !skip_rom && sky.rom_compared >= 64 &&
        int64_t(sky.rom_equal) * 50 >= int64_t(sky.rom_compared) * 49) {
        sky_rom_pass = 1;
        for (size_t i = 0; i < cells; ++i) {
            if (done[i] || !rom_tile(rom, map.map_cells[i], sky_tables, from_rom)) continue;
            done[i] = 1;
            ++sky.rom_tiles;
            paint(int32_t(i / size_t(map.map_width)), int32_t(i % size_t(map.map_width)), from_rom);
        }
    }
    sky.empty_cells = int32_t(std::count(done.begin(), done.end(), uint8_t(0)));

    // Colours carried into the empty cells, first upwards from the rows below, then downwards.
    if (sky.empty_cells > 0) {
        std::vector<uint32_t> carried(cells, 0);
        std::vector<uint32_t> gathered;
        const size_t w = size_t(map.map_width);
        auto carry = [&](int32_t row, int32_t from) {
            gathered.clear();
            const int pixel_row = from > row ? 0 : 7;  // the neighbour's pixel row next to this row
            for (size_t column = 0; column < w; ++column) {
                const size_t i = size_t(from) * w + column;
                if (done[i]) {
                    const uint32_t* at =
                        sky.pixels.data() + (size_t(from) * 8 + size_t(pixel_row)) * size_t(width) + column * 8;
                    gathered.push_back(average(at, 8));
                } else if (carried[i] != 0) {
                    gathered.push_back(carried[i]);
                }
            }
            if (gathered.empty()) return;
            const uint32_t colour = median_colour(gathered);
            for (size_t column = 0; column < w; ++column) {
                const size_t i = size_t(row) * w + column;
                if (!done[i] && carried[i] == 0) carried[i] = colour;
            }
        };
        for (int32_t row = map.map_height - 2; row >= 0; --row) carry(row, row + 1);
        for (int32_t row = 1; row < map.map_height; ++row) carry(row, row - 1);
        for (size_t i = 0; i < cells; ++i) {
            if (done[i] || carried[i] == 0) continue;
            std::fill(tile, tile + 64, carried[i]);
            paint(int32_t(i / w), int32_t(i % w), tile);
        }
    }

    sky.top_colour = fill_colour(board, sky, -1);
    sky.bottom_colour = fill_colour(board, sky, map.map_height);
    if (sky.top_colour != 0) blend_rows(sky, sky.top_colour, true);
    if (sky.bottom_colour != 0) blend_rows(sky, sky.bottom_colour, false);
}

}  // namespace video
