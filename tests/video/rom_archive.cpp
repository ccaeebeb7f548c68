#include "tests/video/rom_archive.h"

#include <algorithm>

namespace romtest {
namespace {

constexpr uint32_t fixed_start = 0xFF800000;

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t pending = 0;
    int count = 0;

    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            pending = pending << 1 | ((value >> i) & 1);
            if (++count == 8) {
                bytes.push_back(uint8_t(pending));
                pending = 0;
                count = 0;
            }
        }
    }
    // Whole words: the reader loads 32 bits at a time.
    std::vector<uint8_t> finish() {
        while (count != 0 || bytes.size() % 4 != 0) put(0, 1);
        return bytes;
    }
};

struct Symbols {
    uint8_t list[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    void put(BitWriter& out, uint8_t value) {
        uint8_t* found = std::find(list, list + 8, value);
        if (found != list + 8) {
            int i = int(found - list);
            out.put(0, 1);
            out.put(uint32_t(i), 3);
            std::move_backward(list, list + i, list + i + 1);
        } else {
            out.put(1, 1);
            out.put(value, 8);
            std::move_backward(list, list + 7, list + 8);
        }
        list[0] = value;
    }
};

}  // namespace

void size_roms(tk::Tarsus& board, int banks) {
    board.fixed_rom.assign(0x800000, 0);
    board.banked_rom = tk::LargeMemory<uint8_t>(size_t(banks) * 0x800000);
}

void put8(tk::Tarsus& board, int bank, uint32_t address, uint8_t value) {
    if (address >= fixed_start)
        board.fixed_rom[(address & 0x7FFFFF) ^ 3] = value;
    else
        board.banked_rom[(size_t(bank) * 0x800000 + (address & 0x7FFFFF)) ^ 3] = value;
}

void put16(tk::Tarsus& board, int bank, uint32_t address, uint16_t value) {
    put8(board, bank, address, uint8_t(value >> 8));
    put8(board, bank, address + 1, uint8_t(value));
}

void put32(tk::Tarsus& board, int bank, uint32_t address, uint32_t value) {
    put16(board, bank, address, uint16_t(value >> 16));
    put16(board, bank, address + 2, uint16_t(value));
}

std::vector<uint8_t> encode_stream(const std::vector<uint8_t>& bytes, bool run_past_end) {
    BitWriter out;
    Symbols symbols;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = 1;
        while (i + run < bytes.size() && run < 8 && bytes[i + run] == bytes[i]) ++run;
        if (run_past_end && i + run == bytes.size()) run = 8;  // more than is left: cut by the reader
        if (run >= 2) {
            out.put(8 + uint32_t(run - 1), 4);
            symbols.put(out, bytes[i]);
            i += run;
            continue;
        }
        // Single symbols, up to 8 of them, until a run starts.
        size_t n = 1;
        while (n < 8 && i + n < bytes.size() && !(i + n + 1 < bytes.size() && bytes[i + n] == bytes[i + n + 1])) ++n;
        out.put(uint32_t(n - 1), 4);
        for (size_t k = 0; k < n; ++k) symbols.put(out, bytes[i + k]);
        i += n;
    }
    return out.finish();
}

uint32_t write_archive(tk::Tarsus& board, const Archive& archive, const Placement& at) {
    const int bank = at.bank;
    put32(board, bank, at.header_table + 4 * uint32_t(at.entry), at.header);
    put32(board, bank, at.data_table + 4 * uint32_t(at.entry), at.data);
    put16(board, bank, at.header + 2, uint16_t(archive.sets.size()));
    put16(board, bank, at.header + 4, archive.columns);
    put16(board, bank, at.header + 6, archive.rows);
    for (size_t k = 0; k < archive.cells.size(); ++k)
        put16(board, bank, at.header + 8 + 2 * uint32_t(k), archive.cells[k]);
    uint32_t p = at.data;
    for (const Set& set : archive.sets) {
        put16(board, bank, p, uint16_t(set.palette.size()));
        const size_t colours = (set.palette.size() + 1) & ~size_t(1);
        for (size_t k = 0; k < colours; ++k)
            put16(board, bank, p + 2 + 2 * uint32_t(k), k < set.palette.size() ? set.palette[k] : 0);
        p += 2 + 2 * uint32_t(colours);
        const uint16_t tiles = uint16_t(set.tiles.size() / 64);
        put16(board, bank, p, uint16_t(tiles | (set.compressed ? 0x8000 : 0)));
        if (!set.compressed) {
            for (size_t k = 0; k < set.tiles.size(); ++k) put8(board, bank, p + 2 + uint32_t(k), set.tiles[k]);
            p += 2 + uint32_t(set.tiles.size());
        } else {
            std::vector<uint8_t> stream = encode_stream(set.tiles, set.run_past_end);
            put16(board, bank, p + 2, uint16_t(stream.size()));
            put16(board, bank, p + 4, 0xBEEF);  // not read
            for (size_t k = 0; k < stream.size(); ++k) put8(board, bank, p + 6 + uint32_t(k), stream[k]);
            p += 6 + uint32_t(stream.size());
        }
    }
    return p;
}

}  // namespace romtest
