// Pictures from the game ROM: archives written by the encoder here round-trip through the
// decoder; bad archives are refused whole; the box on a synthetic panel with its slot patch and
// the part beyond the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "tests/video/rom_archive.h"
#include "tests/video/tile_scenes.h"
#include "video/layer_pictures.h"
#include "video/rom_pictures.h"
#include "video/tile_gen.h"

namespace {

using romtest::Archive;
using romtest::Placement;
using romtest::Set;
using tiletest::layer_on;

bool empty(const video::RomPictureData& d) {
    return d.sets == 0 && d.columns == 0 && d.rows == 0 && d.header == 0 && d.palettes.empty() && d.tiles.empty();
}

Set random_set(std::mt19937& random, bool compressed) {
    Set s;
    s.palette.resize(random() % 257);
    for (uint16_t& c : s.palette) c = uint16_t(random());
    s.tiles.resize(64 * (random() % 129));
    // Runs and repeats, so both kinds of code and both kinds of symbol occur.
    for (size_t i = 0; i < s.tiles.size();) {
        uint8_t v = uint8_t(random() % 4 == 0 ? random() : random() % 6);
        size_t run = random() % 3 == 0 ? 1 + random() % 12 : 1;
        for (size_t k = 0; k < run && i < s.tiles.size(); ++k) s.tiles[i++] = v;
    }
    s.compressed = compressed;
    s.run_past_end = compressed && random() % 2;
    return s;
}

TEST(rom_pictures, random_archives_round_trip) {
    auto board = tiletest::make_tile_board();
    romtest::size_roms(*board, 2);
    std::mt19937 random(17);
    for (int trial = 0; trial < 40; ++trial) {
        Archive a;
        a.columns = uint16_t(1 + random() % 2048);
        a.rows = uint16_t(1 + random() % (trial % 4 == 0 ? 256 : 8));
        a.cells.resize(size_t(a.columns) * a.rows);
        for (uint16_t& c : a.cells) c = uint16_t(random());
        const int sets = 1 + int(random() % (trial % 5 == 0 ? 128 : 6));
        for (int s = 0; s < sets; ++s) a.sets.push_back(random_set(random, random() % 2));
        Placement at;
        at.bank = 1;
        at.entry = int(random() % 100);
        romtest::write_archive(*board, a, at);
        video::RomPictureData d;
        ASSERT_TRUE(video::decode_rom_picture(*board, 1, at.header_table, at.data_table, at.entry, d)) << trial;
        EXPECT_EQ(d.sets, sets);
        EXPECT_EQ(d.columns, a.columns);
        EXPECT_EQ(d.rows, a.rows);
        EXPECT_EQ(d.header, at.header);
        ASSERT_EQ(d.tiles.size(), size_t(sets));
        for (int s = 0; s < sets; ++s) {
            std::vector<uint16_t> palette = a.sets[size_t(s)].palette;
            if (palette.size() % 2) palette.push_back(0);
            EXPECT_EQ(d.palettes[size_t(s)], palette) << trial << ", set " << s;
            EXPECT_EQ(d.tiles[size_t(s)], a.sets[size_t(s)].tiles) << trial << ", set " << s;
        }
    }
}

// The decoder reads the bank it is given, not the board's bank register; the fixed half is the
// same in every bank.
TEST(rom_pictures, the_caller_names_the_bank) {
    auto board = tiletest::make_tile_board();
    romtest::size_roms(*board, 3);
    for (int bank : {1, 2}) {
        Archive a;
        a.columns = uint16_t(bank * 10);
        a.cells.assign(a.columns, 0);
        a.sets = {Set{{0x1234}, std::vector<uint8_t>(64, uint8_t(bank)), bank == 2}};
        Placement at;
        at.bank = bank;
        at.header_table = 0xFFB30004;  // in the fixed ROM: written once, the last bank's wins
        romtest::write_archive(*board, a, at);
    }
    board->set_rom_bank(0xFF);  // bank 0 in the board's window
    for (int bank : {1, 2}) {
        video::RomPictureData d;
        ASSERT_TRUE(video::decode_rom_picture(*board, bank, 0xFFB30004, 0xFF100400, 0, d));
        EXPECT_EQ(d.columns, bank * 10);
        EXPECT_EQ(d.tiles[0], std::vector<uint8_t>(64, uint8_t(bank)));
    }
    video::RomPictureData d;
    EXPECT_FALSE(video::decode_rom_picture(*board, 3, 0xFFB30004, 0xFF100400, 0, d)) << "a bank past the ROM";
    EXPECT_FALSE(video::decode_rom_picture(*board, -1, 0xFFB30004, 0xFF100400, 0, d));
    EXPECT_TRUE(empty(d));
}

TEST(rom_pictures, bad_archives_are_refused_whole) {
    struct Case {
        const char* name;
        std::function<void(Archive&, Placement&)> shape;           // before writing
        std::function<void(tk::Tarsus&, const Placement&)> patch;  // after
    };
    auto field = [](uint32_t offset, uint16_t value) {
        return [=](tk::Tarsus& b, const Placement& at) { romtest::put16(b, at.bank, at.header + offset, value); };
    };
    const Case cases[] = {
        {"N 0", {}, field(2, 0)},
        {"N 129", {}, field(2, 129)},
        {"A 0", {}, field(4, 0)},
        {"A 2049", {}, field(4, 2049)},
        {"B 257", {}, field(6, 257)},
        {"header below 0xFF000000",
         {},
         [](tk::Tarsus& b, const Placement& at) { romtest::put32(b, at.bank, at.header_table, 0x00100000); }},
        {"data below 0xFF000000",
         {},
         [](tk::Tarsus& b, const Placement& at) { romtest::put32(b, at.bank, at.data_table, 0xFE000000); }},
        {"header table outside the ROM", [](Archive&, Placement& at) { at.header_table = 0x00001000; }, {}},
        {"map past the ROM",
         [](Archive& a, Placement& at) {
             a.cells.clear();
             at.header = 0xFFFFFF00;  // the map needs 2 x 4 x 64 bytes
         },
         [](tk::Tarsus& b, const Placement& at) {
             romtest::put16(b, at.bank, at.header + 4, 4);
             romtest::put16(b, at.bank, at.header + 6, 64);
         }},
        {"palette length h 257",
         {},
         [](tk::Tarsus& b, const Placement& at) { romtest::put16(b, at.bank, at.data, 257); }},
        {"tile count T 129", [](Archive& a, Placement&) { a.sets[0].palette.assign(2, 0); },
         [](tk::Tarsus& b, const Placement& at) { romtest::put16(b, at.bank, at.data + 6, 129); }},
        {"compressed T 129", [](Archive& a, Placement&) { a.sets[0].palette.assign(2, 0); },
         [](tk::Tarsus& b, const Placement& at) { romtest::put16(b, at.bank, at.data + 6, 0x8000 | 129); }},
        {"raw tiles past the ROM",
         [](Archive& a, Placement& at) {
             a.sets[0].palette.assign(2, 0);
             a.sets[0].tiles.clear();
             at.data = 0xFFFFFFF0;
         },
         [](tk::Tarsus& b, const Placement& at) { romtest::put16(b, at.bank, at.data + 6, 1); }},
        {"stream past the ROM",
         [](Archive& a, Placement& at) {
             a.sets[0].palette.assign(2, 0);
             a.sets[0].tiles.clear();
             a.sets[0].compressed = true;
             at.data = 0xFFFFFFE0;
         },
         [](tk::Tarsus& b, const Placement& at) {
             romtest::put16(b, at.bank, at.data + 6, 0x8000 | 2);  // 128 bytes from a stream of 16
             for (uint32_t k = 0; k < 16; ++k) romtest::put8(b, at.bank, at.data + 12 + k, 0x0F);
         }},
        {"second set past the ROM",
         [](Archive& a, Placement& at) {
             a.sets[0].palette.assign(2, 0);
             a.sets[0].tiles.clear();
             a.sets.push_back(a.sets[0]);
             at.data = 0xFFFFFFF8;
         },
         {}},
    };
    for (const Case& c : cases) {
        auto board = tiletest::make_tile_board();
        romtest::size_roms(*board, 1);
        Archive a;
        a.columns = 4;
        a.rows = 3;
        a.cells.assign(12, 0);
        a.sets = {Set{{1, 2, 3}, std::vector<uint8_t>(128, 1), false}};
        Placement at;
        if (c.shape) c.shape(a, at);
        romtest::write_archive(*board, a, at);
        if (c.patch) c.patch(*board, at);
        video::RomPictureData d;
        d.sets = 5;
        d.tiles.resize(2);
        EXPECT_FALSE(video::decode_rom_picture(*board, 0, at.header_table, at.data_table, 0, d)) << c.name;
        EXPECT_TRUE(empty(d)) << c.name;
    }
}

std::vector<uint8_t> ending_in_a_short_run() {
    std::vector<uint8_t> bytes(64 * 3, 9);
    std::fill(bytes.end() - 3, bytes.end(), 5);  // the encoder writes this run 8 long
    return bytes;
}

std::vector<uint8_t> literals() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 128; ++i) bytes.push_back(uint8_t(200 + i % 50));
    return bytes;
}

TEST(rom_pictures, stream_edges) {
    const struct {
        const char* name;
        Set set;
    } cases[] = {
        {"a run crossing the end is cut", Set{{7}, ending_in_a_short_run(), true, true}},
        {"h odd holds h + 1 colours; no tiles", Set{{1, 2, 3}, {}, true}},
        {"h 0", Set{{}, std::vector<uint8_t>(64, 0), true}},
        {"literals beyond the list", Set{{}, literals(), true}},
    };
    for (auto c : cases) {
        auto board = tiletest::make_tile_board();
        romtest::size_roms(*board, 1);
        Archive a;
        a.cells = {0};
        a.sets = {c.set, Set{{0x7FFF, 0x8000}, std::vector<uint8_t>(64, 1), false}};
        Placement at;
        romtest::write_archive(*board, a, at);
        video::RomPictureData d;
        ASSERT_TRUE(video::decode_rom_picture(*board, 0, at.header_table, at.data_table, 0, d)) << c.name;
        EXPECT_EQ(d.tiles[0], c.set.tiles) << c.name;
        EXPECT_EQ(d.palettes[0].size(), (c.set.palette.size() + 1) & ~size_t(1)) << c.name;
        EXPECT_EQ(d.palettes[1], (std::vector<uint16_t>{0x7FFF, 0x8000}))
            << c.name << ": the next set starts at +6 + L";
    }
}

TEST(rom_pictures, bit_reader) {
    auto board = tiletest::make_tile_board();
    romtest::size_roms(*board, 1);
    romtest::put32(*board, 0, 0xFF000100, 0x12345678);
    romtest::put32(*board, 0, 0xFF000104, 0x9ABCDEF0);
    video::RomReader rom(*board, 0);
    video::RomBits bits{&rom, 0xFF000100, 0, 0};
    const struct {
        int n;
        uint32_t value;
    } reads[] = {{0, 0}, {-3, 0}, {4, 0x1}, {8, 0x23}, {24, 0x456789}, {1, 1}, {3, 2}, {28, 0xBCDEF00}};
    for (auto r : reads) {
        uint32_t v = 0xFFFF;
        ASSERT_TRUE(bits.read(r.n, v)) << r.n;
        EXPECT_EQ(v, r.value) << r.n;
    }
    uint32_t v;
    EXPECT_TRUE(bits.read(0, v));
    bits = {&rom, 0xFF000100, 0, 0};
    EXPECT_TRUE(bits.read(32, v));
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_TRUE(bits.read(32, v));
    EXPECT_EQ(v, 0x9ABCDEF0u);
    bits = {&rom, 0xFFFFFFFC, 0, 0};
    EXPECT_TRUE(bits.read(20, v));
    EXPECT_FALSE(bits.read(20, v)) << "no word past the top of the address space";
    bits = {&rom, 0xFF000100, 0, 0};
    EXPECT_FALSE(bits.read(33, v));
}

// --- the box on the game's panel --------------------------------------------------------------

constexpr uint32_t archive_at = 0xFF300000, table_at = 0xFFB30004;
constexpr int picture_bank = 1, box_entry = 3;

const tk::PatchTable box_extras = [] {
    tk::PatchTable t{};
    t.box_picture_entry = box_entry;
    t.box_picture_table = table_at;
    t.picture_archive = archive_at;
    t.picture_index = picture_bank;
    return t;
}();
const tk::GameDesc box_desc = [] {
    tk::GameDesc d{};
    d.id = "qz3";
    d.player_block_at = 0x108045;
    d.patch_table = &box_extras;
    return d;
}();

// A 48 x 40-tile picture: a sunset gradient with a ring, and the stray cells the decoder skips.
Archive box_archive(int columns = 48, int rows = 40) {
    Archive a;
    a.columns = uint16_t(columns);
    a.rows = uint16_t(rows);
    Set gradient, ring;
    for (int v = 0; v < 32; ++v) gradient.palette.push_back(tiletest::rgb555(31 - v / 2, 8 + v / 2, v));
    for (int t = 0; t < 16; ++t)
        for (int i = 0; i < 64; ++i) gradient.tiles.push_back(uint8_t(2 * t + (i / 8) / 4));
    gradient.compressed = true;
    ring.palette = {0x8000, tiletest::rgb555(31, 31, 10), tiletest::rgb555(31, 14, 4)};
    for (int i = 0; i < 64; ++i) {
        int x = i % 8, y = i / 8;
        int d = (2 * x - 7) * (2 * x - 7) + (2 * y - 7) * (2 * y - 7);
        ring.tiles.push_back(uint8_t(d < 20 ? 1 : d < 50 ? 2 : 0));
    }
    a.sets = {gradient, ring};
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            int dx = x - 32, dy = y - 20;
            uint16_t cell = dx * dx + dy * dy < 40 ? uint16_t(1 << 7) : uint16_t(std::min(y * 16 / rows, 15));
            if (x == 2 && y == 2) cell = 5 << 7;      // a set past N
            if (x == 3 && y == 2) cell = 1 << 7 | 9;  // a tile past the set's
            a.cells.push_back(cell);
        }
    return a;
}

struct PanelScreen {
    std::unique_ptr<tk::Tarsus> board = tiletest::make_tile_board();
    video::TileGen gen;
    video::RomBoxCache cache;
    video::RomBoxOverhang overhang;
    std::vector<uint32_t> front, back;

    explicit PanelScreen(const Archive& archive = box_archive()) {
        tk::Tarsus& b = *board;
        b.desc = &box_desc;
        romtest::size_roms(b, 2);
        Placement at;
        at.bank = picture_bank;
        at.header_table = table_at;
        at.data_table = archive_at;
        at.entry = box_entry;
        at.data = archive_at + 0x10000;
        romtest::write_archive(b, archive, at);

        // Layer 2 (back, 8-bit): the panel, entry 32 around it. Tile 32 is a dark colour,
        // tile 33 the panel's face.
        uint8_t pixels[64];
        std::fill(pixels, pixels + 64, uint8_t(40));
        tiletest::set_tile8(b, 32, pixels);
        std::fill(pixels, pixels + 64, uint8_t(41));
        tiletest::set_tile8(b, 33, pixels);
        tiletest::set_palette(b, 40, tiletest::rgb555(2, 2, 6));
        tiletest::set_palette(b, 41, tiletest::rgb555(8, 10, 16));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) tiletest::set_entry(b, 2, r, c, r >= 34 && r <= 47 && c < 62 ? 33 : 32);
        // Layer 0 (front, 4-bit): clear, but for a few opaque tiles: the slot frame marks and a
        // portrait to capture, and a blue mark at (462, 280).
        tiletest::set_palette(b, 0, 0x8000);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) tiletest::set_entry(b, 0, r, c, 0);
        std::fill(pixels, pixels + 64, uint8_t(1));
        tiletest::set_tile4(b, 2 * 0x110, pixels);
        tiletest::set_palette(b, 0x111, tiletest::rgb555(30, 24, 4));
        tiletest::set_tile4(b, 2 * 0x120, pixels);
        tiletest::set_palette(b, 0x121, tiletest::rgb555(4, 6, 30));
        tiletest::set_entry(b, 0, 35, 22, 0x110);  // columns 180 and 181 of row 280: slot 2
        for (int r = 37; r <= 39; ++r)
            for (int c = 28; c <= 31; ++c) tiletest::set_entry(b, 0, r, c, (r + c) % 2 ? 0x110 : 0x120);
        tiletest::set_entry(b, 0, 35, 58, 0x120);  // (462, 280)
        tiletest::set_reg(b, 0x20, 0x1100);        // layer 0 in front, 4-bit; layer 2 8-bit
        tiletest::set_reg(b, 0x60, layer_on);
        tiletest::set_reg(b, 0x68, layer_on);
        // Layer 2 drawn in blocks 14 and 15 (and so bit 0) on every line, layer 0 everywhere.
        tiletest::set_all_line_masks(b, 0xFFFF0003);
        set_slot(0, 7);
    }
    void set_slot(uint8_t row, uint8_t slot) {
        board->ram[(0x108045 + 127) ^ 3] = row;
        board->ram[(0x108045 + 128) ^ 3] = slot;
    }
    bool frame() {
        tiletest::draw_frame(gen, *board);
        gen.copy_layers(back, front);
        return video::draw_rom_picture_box(*board, gen, front, cache, &overhang);
    }
    uint32_t at(int c, int r) const { return c < 496 ? front[size_t(r) * 496 + size_t(c)] : over(c, r); }
    uint32_t over(int c, int r) const { return overhang.pixels[size_t(r - 270) * 73 + size_t(c - 461)]; }
};

TEST(rom_pictures, the_box_on_the_panel) {
    PanelScreen s;
    ASSERT_TRUE(s.frame());
    ASSERT_EQ(s.cache.state, 48 * 8);
    EXPECT_EQ(s.cache.height, 40 * 8);
    EXPECT_TRUE(s.overhang.shown);
    const uint32_t grey = 0xFFE6E6E6, black = 0xFF000000;
    const struct {
        const char* name;
        int c, r;
        uint32_t expected;
    } cases[] = {
        {"rows 270 and 271 are black", 470, 270, black},
        {"", 470, 271, black},
        {"row 272 is the frame", 470, 272, grey},
        {"column 463 is the frame", 463, 300, grey},
        {"columns 461 and 462 are black", 461, 300, black},
        {"", 462, 300, black},
        {"the thumbnail starts at (464, 273)", 464, 273, s.cache.thumbnail[0]},
        {"", 480, 300, s.cache.thumbnail[27 * 67 + 16]},
        {"row 363 is the frame", 470, 363, grey},
        {"rows 364 and 365 are black", 470, 364, black},
        {"past the screen: the thumbnail", 500, 300, s.cache.thumbnail[27 * 67 + 36]},
        {"the frame's right column", 531, 300, grey},
        {"columns 532 and 533 are black", 533, 300, black},
    };
    for (const auto& c : cases) EXPECT_EQ(s.at(c.c, c.r), c.expected) << c.name << " (" << c.c << ", " << c.r << ")";
    EXPECT_EQ(s.at(462, 280), 0xFFF63120u) << "layer 0 drawn: the box leaves it";
    EXPECT_EQ(s.over(531, 280), s.at(462, 280)) << "the slot frame's right edge mirrors column 462";
    EXPECT_EQ(s.over(529, 290), s.at(464, 290)) << "column 464 is the box there";
    EXPECT_EQ(s.over(480, 300), s.at(480, 300)) << "the overhang holds the screen part too";

    // The thumbnail is the average over the source rectangle.
    uint32_t first = s.cache.thumbnail[0];
    EXPECT_EQ(first >> 24, 0xFFu);
    EXPECT_NE(first, black);

    std::filesystem::create_directories(QZ3_VIDEO_OUT_DIR);
    std::vector<uint32_t> shown(534 * 384);
    for (int r = 0; r < 384; ++r)
        for (int c = 0; c < 534; ++c) {
            uint32_t f = c < 496 ? s.front[size_t(r) * 496 + size_t(c)] : r >= 270 && r <= 365 ? s.over(c, r) : 0;
            uint32_t b = c < 496 ? s.back[size_t(r) * 496 + size_t(c)] : 0;
            shown[size_t(r) * 534 + size_t(c)] = f >> 24 ? f : b;
        }
    ASSERT_TRUE(tiletest::write_picture(std::string(QZ3_VIDEO_OUT_DIR) + "/rom_box.png", shown, 534, 384));
    ASSERT_TRUE(tiletest::write_picture(std::string(QZ3_VIDEO_OUT_DIR) + "/rom_picture.png", s.cache.pixels, 384, 320));
}

TEST(rom_pictures, the_box_colour_takes_the_line_s_offset) {
    PanelScreen s;
    tiletest::set_reg(*s.board, 0x44, 0x00F010);  // red +32, green -32
    ASSERT_TRUE(s.frame());
    EXPECT_EQ(s.at(470, 272), 0xFFE6C6FFu);
    EXPECT_EQ(s.at(470, 270), 0xFF000020u) << "black: red 32";
}

// Slots 0 to 5 capture the patch from their frame, 6 pastes it beyond the screen, 7 does neither.
TEST(rom_pictures, slot_patch) {
    PanelScreen s;
    s.set_slot(0, 2);
    ASSERT_TRUE(s.frame());
    ASSERT_EQ(s.cache.slot_patch.size(), 23u * 18);
    // Rows 296 to 313, columns 224 to 246: the portrait's tiles where layer 0 draws.
    EXPECT_EQ(s.cache.slot_patch[0], s.at(224, 296));
    EXPECT_NE(s.cache.slot_patch[0] >> 24, 0u);
    const std::vector<uint32_t> patch = s.cache.slot_patch;

    s.set_slot(0, 7);
    const uint32_t box_there = s.over(506, 296);
    ASSERT_TRUE(s.frame());
    EXPECT_EQ(s.cache.slot_patch, patch) << "7 captures nothing";
    EXPECT_EQ(s.over(506, 296), box_there) << "and pastes nothing";

    s.set_slot(0, 6);
    ASSERT_TRUE(s.frame());
    EXPECT_EQ(s.cache.slot_patch, patch);
    EXPECT_EQ(s.over(506, 296), patch[0]) << "6 pastes at overhang rows 26 to 43, columns 45 to 67";
    EXPECT_EQ(s.over(528, 313), patch[17 * 23 + 22]);

    s.set_slot(1, 6);  // the other slot row: the mark at (462, 327) is missing
    ASSERT_TRUE(s.frame());
    EXPECT_NE(s.over(506, 343), patch[0]);
}

TEST(rom_pictures, screens_without_the_box) {
    struct Case {
        const char* name;
        std::function<void(PanelScreen&)> change;
    };
    const Case cases[] = {
        {"a panel entry 32 inside", [](PanelScreen& s) { tiletest::set_entry(*s.board, 2, 40, 10, 32); }},
        {"row 33 not all 32", [](PanelScreen& s) { tiletest::set_entry(*s.board, 2, 33, 63, 33); }},
        {"column 62 not 32", [](PanelScreen& s) { tiletest::set_entry(*s.board, 2, 40, 62, 33); }},
        {"layer 2 scrolled", [](PanelScreen& s) { tiletest::set_reg(*s.board, 0x68, layer_on | 1); }},
        {"layer 2 off", [](PanelScreen& s) { tiletest::set_reg(*s.board, 0x68, 0); }},
    };
    for (const Case& c : cases) {
        PanelScreen s;
        c.change(s);
        s.overhang.shown = 1;
        tiletest::draw_frame(s.gen, *s.board);
        s.gen.copy_layers(s.back, s.front);
        const std::vector<uint32_t> before = s.front;
        EXPECT_FALSE(video::draw_rom_picture_box(*s.board, s.gen, s.front, s.cache, &s.overhang)) << c.name;
        EXPECT_FALSE(s.overhang.shown) << c.name;
        EXPECT_EQ(s.front, before) << c.name;
        EXPECT_EQ(s.cache.state, 0) << c.name << ": the picture is not even decoded";
    }
}

// A picture over 64 tiles a side decodes but is never shown; a failure is never retried.
TEST(rom_pictures, the_box_picture_fails_for_good) {
    PanelScreen big(box_archive(65, 40));
    video::RomPictureData d;
    EXPECT_TRUE(video::decode_rom_picture(*big.board, picture_bank, table_at, archive_at, box_entry, d));
    EXPECT_FALSE(big.frame());
    EXPECT_EQ(big.cache.state, -1);

    PanelScreen later;
    later.board->desc = nullptr;
    EXPECT_FALSE(later.frame()) << "no descriptor: no picture";
    later.board->desc = &box_desc;
    EXPECT_FALSE(later.frame()) << "not tried again";
    EXPECT_EQ(later.cache.state, -1);
}

}  // namespace
