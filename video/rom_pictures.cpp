// The picture archive decoder, the box's picture and the box on the game's panel.
#include <algorithm>
#include <cstring>
#include <span>

#include "video/layer_pictures.h"
#include "video/rom_pictures.h"
#include "video/tile_ram.h"

namespace video {
namespace {

constexpr uint32_t banked_start = 0xFF000000;
constexpr uint32_t fixed_start = 0xFF800000;
constexpr uint32_t rom_window = 0x800000;
constexpr uint64_t address_end = 0x100000000ull;

// A byte of a ROM image kept as host-order words: the guest byte at `offset` lies at offset XOR
// 3, and it is there only when its whole word is (images are whole words).
bool rom_byte(std::span<const uint8_t> image, uint64_t offset, uint8_t& value) {
    if ((offset | 3) >= image.size()) return false;
    value = image[offset ^ 3];
    return true;
}

// base + offset as a guest address; false past the top of the address space.
bool advance(uint64_t base, uint64_t offset, uint32_t& address) {
    if (base + offset >= address_end) return false;
    address = uint32_t(base + offset);
    return true;
}

uint32_t channel8(uint32_t v5) { return v5 * 255 / 31; }

uint32_t opaque_colour(uint16_t colour) {
    return 0xFF000000u | channel8(colour & 31) | channel8((colour >> 5) & 31) << 8 |
           channel8((colour >> 10) & 31) << 16;
}

// The tile block's compressed stream: 4-bit codes of single symbols or runs of one symbol; a
// symbol is an index into a move-to-front list of 8 byte values, or a literal put at its front.
bool decode_stream(RomBits& bits, size_t length, std::vector<uint8_t>& out) {
    uint8_t list[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    auto symbol = [&](uint8_t& value) {
        uint32_t literal = 0, v = 0;
        if (!bits.read(1, literal)) return false;
        if (!bits.read(literal ? 8 : 3, v)) return false;
        const int moved = literal ? 7 : int(v);
        value = literal ? uint8_t(v) : list[v];
        std::memmove(list + 1, list, size_t(moved));
        list[0] = value;
        return true;
    };
    out.clear();
    out.reserve(length + 8);
    while (out.size() < length) {
        uint32_t code = 0;
        if (!bits.read(4, code)) return false;
        uint8_t value = 0;
        if (code < 8) {
            for (uint32_t i = 0; i <= code; ++i) {
                if (!symbol(value)) return false;
                out.push_back(value);
            }
        } else {
            if (!symbol(value)) return false;
            out.insert(out.end(), (code & 7) + 1, value);
        }
    }
    out.resize(length);
    return true;
}

}  // namespace

bool RomReader::read8(uint32_t address, uint8_t& value) const {
    if (address >= fixed_start) return rom_byte(board_.fixed_rom, address & (rom_window - 1), value);
    if (address < banked_start || bank_ < 0) return false;
    return rom_byte(board_.banked_rom, uint64_t(bank_) * rom_window + (address & (rom_window - 1)), value);
}

bool RomReader::read16(uint32_t address, uint16_t& value) const {
    uint8_t high, low;
    if (address == 0xFFFFFFFF || !read8(address, high) || !read8(address + 1, low)) return false;
    value = uint16_t(high << 8 | low);
    return true;
}

bool RomReader::read32(uint32_t address, uint32_t& value) const {
    uint16_t high, low;
    if (address > 0xFFFFFFFC || !read16(address, high) || !read16(address + 2, low)) return false;
    value = uint32_t(high) << 16 | low;
    return true;
}

bool RomReader::span(uint32_t address, uint64_t length) const {
    if (length == 0) return true;
    const uint64_t last = uint64_t(address) + length - 1;
    uint8_t byte;
    if (last >= address_end || !read8(address, byte) || !read8(uint32_t(last), byte)) return false;
    // Each half's bytes are a prefix of its image; a span across both needs the ends of both.
    if (address < fixed_start && last >= fixed_start) return read8(fixed_start - 1, byte) && read8(fixed_start, byte);
    return true;
}

bool RomBits::read(int n, uint32_t& value) {
    value = 0;
    if (n <= 0) return true;
    if (n > 32) return false;
    uint64_t v = 0;
    while (n > left) {
        if (left > 0) {
            v = (v << left) | (word & ((1ull << left) - 1));
            n -= left;
        }
        if (rom == nullptr || !rom->read32(next, word)) return false;
        next += 4;
        left = 32;
    }
    v = (v << n) | ((word >> (left - n)) & ((1ull << n) - 1));
    left -= n;
    value = uint32_t(v);
    return true;
}

bool decode_rom_picture(const tk::Tarsus& board, int32_t bank, uint32_t header_table, uint32_t data_table,
                        int32_t entry, RomPictureData& out) {
    out = {};
    if (entry < 0) return false;
    const RomReader rom(board, bank);
    uint32_t header_at, data_at, header, data;
    if (!advance(header_table, 4 * uint64_t(entry), header_at) || !advance(data_table, 4 * uint64_t(entry), data_at) ||
        !rom.read32(header_at, header) || !rom.read32(data_at, data))
        return false;

    uint16_t sets, columns, rows;
    uint32_t cells;
    if (!advance(header, 8, cells) || !rom.read16(header + 2, sets) || !rom.read16(header + 4, columns) ||
        !rom.read16(header + 6, rows))
        return false;
    if (sets < 1 || sets > 128 || columns < 1 || columns > 2048 || rows < 1 || rows > 256) return false;
    if (!rom.span(cells, 2 * uint64_t(columns) * rows)) return false;

    RomPictureData picture;
    picture.sets = sets;
    picture.columns = columns;
    picture.rows = rows;
    picture.header = header;
    picture.palettes.resize(sets);
    picture.tiles.resize(sets);
    uint64_t at = data;
    for (int s = 0; s < sets; ++s) {
        uint32_t p;
        uint16_t count;
        if (!advance(at, 0, p) || !rom.read16(p, count) || count > 256) return false;
        const uint32_t colours = (count + 1u) & ~1u;
        std::vector<uint16_t>& palette = picture.palettes[size_t(s)];
        palette.resize(colours);
        for (uint32_t i = 0; i < colours; ++i) {
            uint32_t a;
            if (!advance(p, 2 + 2 * uint64_t(i), a) || !rom.read16(a, palette[i])) return false;
        }
        at = uint64_t(p) + 2 + 2 * uint64_t(colours);

        uint16_t block;
        if (!advance(at, 0, p) || !rom.read16(p, block)) return false;
        const uint32_t tiles = block & 0x7FFFu;
        if (tiles > 128) return false;
        const size_t length = 64 * size_t(tiles);
        std::vector<uint8_t>& bytes = picture.tiles[size_t(s)];
        if (!(block & 0x8000)) {
            uint32_t first;
            if (!advance(p, 2, first) || !rom.span(first, length)) return false;
            bytes.resize(length);
            for (size_t i = 0; i < length; ++i) rom.read8(uint32_t(first + i), bytes[i]);
            at = uint64_t(p) + 2 + length;
        } else {
            uint16_t stream_length;
            uint32_t stream;
            if (!advance(p, 6, stream) || !rom.read16(p + 2, stream_length)) return false;
            RomBits bits{&rom, stream, 0, 0};
            if (!decode_stream(bits, length, bytes)) return false;
            at = uint64_t(p) + 6 + stream_length;
        }
    }
    out = std::move(picture);
    return true;
}

bool load_rom_picture(const tk::Tarsus& board, RomBoxCache& cache) {
    if (cache.state != 0) return cache.state > 0;
    cache.state = -1;
    const tk::PatchTable* extras = board.desc != nullptr ? board.desc->patch_table : nullptr;
    if (extras == nullptr) return false;
    const int32_t bank = int32_t(extras->picture_index);
    RomPictureData d;
    if (!decode_rom_picture(board, bank, extras->box_picture_table, extras->picture_archive,
                            int32_t(extras->box_picture_entry), d))
        return false;
    if (d.sets > 64 || d.columns > 64 || d.rows > 64) return false;

    const int w = d.columns * 8, h = d.rows * 8;
    cache.pixels.assign(size_t(w) * size_t(h), 0);
    const RomReader rom(board, bank);
    for (int y = 0; y < d.rows; ++y)
        for (int x = 0; x < d.columns; ++x) {
            uint16_t cell = 0;
            if (!rom.read16(d.header + 8 + 2 * uint32_t(y * d.columns + x), cell)) return false;
            const uint32_t set = (cell >> 7) & 0x7F, tile = cell & 0x7F;
            if (set >= uint32_t(d.sets) || d.tiles[set].size() < 64 * size_t(tile + 1)) continue;
            const std::vector<uint16_t>& palette = d.palettes[set];
            const uint8_t* indices = d.tiles[set].data() + 64 * size_t(tile);
            for (int i = 0; i < 64; ++i) {
                const uint8_t index = indices[i];
                if (index >= palette.size() || (palette[index] & 0x8000)) continue;
                cache.pixels[size_t(8 * y + i / 8) * size_t(w) + size_t(8 * x + i % 8)] = opaque_colour(palette[index]);
            }
        }
    cache.state = w;
    cache.height = h;

    // The thumbnail shows the picture's 191 x 257 pixels from (166, 50), averaged; pixels
    // outside the picture are not counted, transparent ones count as black.
    cache.thumbnail.fill(0xFF000000u);
    for (int q = 0; q < thumbnail_height; ++q) {
        const int y0 = 50 + 257 * q / 90, y1 = std::max(50 + 257 * (q + 1) / 90, y0 + 1);
        for (int l = 0; l < thumbnail_width; ++l) {
            const int x0 = 166 + 191 * l / 67, x1 = std::max(166 + 191 * (l + 1) / 67, x0 + 1);
            uint32_t red = 0, green = 0, blue = 0, count = 0;
            for (int y = y0; y < std::min(y1, h); ++y)
                for (int x = x0; x < std::min(x1, w); ++x) {
                    const uint32_t p = cache.pixels[size_t(y) * size_t(w) + size_t(x)];
                    red += p & 0xFF;
                    green += (p >> 8) & 0xFF;
                    blue += (p >> 16) & 0xFF;
                    ++count;
                }
            if (count > 0)
                cache.thumbnail[size_t(q * thumbnail_width + l)] =
                    0xFF000000u | (red / count) | (green / count) << 8 | (blue / count) << 16;
        }
    }
    return true;
}

bool layer_pixel_drawn(const TileGen& gen, const tk::Tarsus& board, int column, int row) {
    const int line = row + 2;
    if (row < 0 || line >= screen_lines || column < 0 || board.tile_ram.size() < tile_ram_bytes) return false;
    const TileGen::LineRecord& record = gen.records[size_t(line)];
    const uint32_t scroll = record.scroll[0];
    if (!record.valid || !(scroll >> 31) || (scroll & 0x1FF03FF)) return false;
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t x = uint32_t(column) + 2, y = uint32_t(line);
    const uint16_t entry = name_entry(ram, 0, y / 8, x / 8);
    const bool four_bit = (record.layer_control >> 12) & 1;
    return !transparent(tile_pixel(ram, entry, four_bit, x & 7, y & 7));
}

namespace {

constexpr int box_top = 270, box_bottom = 365;  // picture rows
constexpr int box_left = 461, box_right = 533;  // picture columns; 496 and beyond lie off the screen
constexpr uint16_t panel_blank = 32;            // the entry that surrounds the game's panel in layer 2

bool panel_shown(const uint8_t* ram) {
    for (uint32_t c = 0; c < 64; ++c)
        if (name_entry(ram, 2, 33, c) != panel_blank || name_entry(ram, 2, 48, c) != panel_blank) return false;
    for (uint32_t r = 34; r <= 47; ++r) {
        for (uint32_t c = 0; c < 62; ++c)
            if (name_entry(ram, 2, r, c) == panel_blank) return false;
        if (name_entry(ram, 2, r, 62) != panel_blank || name_entry(ram, 2, r, 63) != panel_blank) return false;
    }
    return true;
}

// A game RAM byte by guest address; false outside RAM.
bool ram_byte(const tk::Tarsus& board, uint64_t address, uint8_t& value) {
    if (address >= tk::ram_size || (address ^ 3) >= board.ram.size()) return false;
    value = board.ram[address ^ 3];
    return true;
}

}  // namespace

bool draw_rom_picture_box(const tk::Tarsus& board, const TileGen& gen, std::vector<uint32_t>& front, RomBoxCache& cache,
                          RomBoxOverhang* overhang) {
    constexpr int w = layer_picture_width;
    if (overhang != nullptr) overhang->shown = 0;
    if (board.tile_ram.size() < tile_ram_bytes || front.size() < size_t(w) * layer_picture_height) return false;
    const uint8_t* ram = board.tile_ram.data();
    auto record = [&](int r) -> const TileGen::LineRecord& { return gen.records[size_t(r + 2)]; };
    // The row shows layer 2 on and unscrolled.
    auto passes = [&](int r) {
        const TileGen::LineRecord& rec = record(r);
        return rec.valid && (rec.scroll[2] >> 31) && !(rec.scroll[2] & 0x1FF03FF);
    };
    auto mask = [&](int r) { return tile_word(ram, line_mask_words + uint32_t(r + 2)); };
    auto drawn = [&](int c, int r) { return layer_pixel_drawn(gen, board, c, r); };
    auto pixel = [&](int c, int r) -> uint32_t& { return front[size_t(r) * w + size_t(c)]; };

    bool shown = false;
    for (int r = box_top; r <= box_bottom && !shown; ++r) shown = passes(r);
    if (!shown || !panel_shown(ram)) return false;
    if (!load_rom_picture(board, cache)) return false;

    // The thumbnail in a one-pixel grey frame inside a black border, through the line's colour
    // offset of layers 2 and 3.
    auto box_colour = [&](int c, int r) {
        const uint32_t k = uint32_t(r - 272);
        uint32_t p = 0xFF000000u;
        if (c >= 464 && c <= 530 && k >= 1 && k <= 90)
            p = cache.thumbnail[size_t(k - 1) * thumbnail_width + size_t(c - 464)];
        else if (c >= 463 && c <= 531 && k < 92)
            p = 0xFFE6E6E6u;
        const uint32_t offsets = record(r).offsets_23;
        uint32_t out = 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
            int32_t v = int32_t((p >> (8 * ch)) & 0xFF) + 2 * int32_t(int8_t(offsets >> (8 * ch)));
            out |= uint32_t(std::clamp(v, 0, 255)) << (8 * ch);
        }
        return out;
    };

    for (int r = box_top; r <= box_bottom; ++r) {
        if (!passes(r)) continue;
        const uint32_t m = mask(r);
        for (int c = box_left; c < w; ++c)
            if (((m >> (15 - (c + 2) / 32)) & 1) && !drawn(c, r)) pixel(c, r) = box_colour(c, r);
    }

    // The game's slot frames: a patch of the frame the cursor is in, carried to the slot that
    // lies partly beyond the screen.
    const tk::GameDesc* desc = board.desc;
    bool slot_known = false;
    uint8_t row_byte = 0, slot = 0;
    if (desc != nullptr && desc->player_block_at != 0)
        slot_known = ram_byte(board, uint64_t(desc->player_block_at) + 127, row_byte) &&
                     ram_byte(board, uint64_t(desc->player_block_at) + 128, slot);
    const int slot_row = row_byte & 1 ? 317 : 270;
    if (slot_known && slot <= 5 && drawn(40 + 70 * slot, slot_row + 10) && drawn(41 + 70 * slot, slot_row + 10)) {
        cache.slot_patch.assign(slot_patch_width * slot_patch_height, 0);
        for (int r = 0; r < slot_patch_height; ++r)
            for (int c = 0; c < slot_patch_width; ++c) {
                const int pc = 84 + 70 * slot + c, pr = slot_row + 26 + r;
                if (drawn(pc, pr)) cache.slot_patch[size_t(r * slot_patch_width + c)] = pixel(pc, pr);
            }
    }

    if (overhang == nullptr) return true;
    overhang->shown = 1;
    overhang->pixels.fill(0);
    for (int r = box_top; r <= box_bottom; ++r) {
        uint32_t* out = overhang->pixels.data() + size_t(r - box_top) * overhang_width;
        const bool box_row = passes(r) && (mask(r) & 1);
        for (int c = box_left; c <= box_right; ++c) {
            uint32_t& o = out[c - box_left];
            if (c < w) {
                o = pixel(c, r);
                continue;
            }
            if (!box_row) continue;
            o = box_colour(c, r);
            if (c > 531) continue;
            // The right edge of the frames mirrors columns 464 to 462; their top and bottom
            // edges repeat column 495.
            for (int frame : {270, 317}) {
                if (r < frame || r > frame + 46) continue;
                int source = -1;
                if (c >= 529)
                    source = 993 - c;
                else if (r <= frame + 2 || r >= frame + 44)
                    source = w - 1;
                if (source >= 0 && drawn(source, r)) o = pixel(source, r);
            }
        }
    }

    if (slot_known && slot == 6 && !cache.slot_patch.empty()) {
        const int r = slot_row + 10;
        const uint32_t here = pixel(462, r);
        if (drawn(462, r) && (here & 0xFF) < ((here >> 16) & 0xFF)) {
            for (int pr = 0; pr < slot_patch_height; ++pr)
                for (int pc = 0; pc < slot_patch_width; ++pc) {
                    const uint32_t p = cache.slot_patch[size_t(pr * slot_patch_width + pc)];
                    if (p >> 24) overhang->pixels[size_t(slot_row - 244 + pr) * overhang_width + size_t(45 + pc)] = p;
                }
        }
    }
    return true;
}

}  // namespace video
