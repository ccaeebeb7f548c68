// The ROM set loader over synthetic sets: where every file's bytes land, how entries are chosen
// (by name and CRC-32, by CRC-32, from the parent's archive), the messages for damaged archives
// and unusable files, listing the games of an archive, and the parent's path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "board/rom_set_loader.h"
#include "board/tarsus.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/board/rom_sets.h"
#include "tests/support/crc_forge.h"
#include "tests/support/files.h"

namespace boardtest {
namespace {

namespace fs = std::filesystem;
using qz3test::ZipBuilder;
using Method = ZipBuilder::Method;

constexpr uint64_t small = 64;  // bytes a file in the quick sets

std::string incomplete(const tk::GameDesc& game, std::initializer_list<std::string> names) {
    std::string message = "This isn't a complete " + std::string(game.title) + " set, \"" + game.id + "\". Not usable:";
    for (const std::string& name : names) message += " " + name;
    return message;
}

std::string unreadable(const fs::path& zip) { return "Couldn't read " + zip.string() + " as a zip file."; }

void write(ZipBuilder& zip, const fs::path& path) {
    std::string error;
    ASSERT_TRUE(zip.write(path, error)) << error;
}

void write_bytes(const std::vector<uint8_t>& bytes, const fs::path& path) {
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, bytes, error)) << error;
}

// A whole qz3 set of files of `size` bytes and the files as written.
std::vector<std::vector<uint8_t>> write_qz3(const fs::path& path, const qz3test::SetPacking& packing = {},
                                            uint64_t size = small) {
    ZipBuilder zip;
    qz3test::add_roms(zip, tk::qz3_game, 0, 39, size, packing);
    write(zip, path);
    std::vector<std::vector<uint8_t>> files;
    for (const ZipBuilder::Entry& e : zip.entries()) files.push_back(e.data);
    return files;
}

// Three files in the sound regions, so that loads stay small and quick to check.
constexpr tk::RomFile tiny_roms[] = {
    {"a.rom", 0x1111AAAA, 3, 0, 2, 2, false},
    {"b.rom", 0x2222BBBB, 3, 0x100, 2, 2, false},
    {"c.rom", 0x3333CCCC, 4, 0, 2, 2, false},
};

tk::GameDesc make_tiny() {
    tk::GameDesc game = qz3test::mini_game;
    game.id = "tiny";
    game.title = "Tiny Game";
    game.roms = tiny_roms;
    game.rom_count = std::size(tiny_roms);
    return game;
}
const tk::GameDesc tiny = make_tiny();

std::vector<uint8_t> tiny_file(uint64_t record) { return qz3test::synthetic_rom(tiny, record, small); }

// Little-endian field of a central directory record, counted from the directory's start.
uint64_t directory_record(const ZipBuilder& zip, size_t entry) {
    uint64_t at = zip.central_directory_offset();
    for (size_t i = 0; i < entry; ++i) at += 46 + zip.entries()[i].name.size();
    return at;
}

void poke32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

void poke16(std::vector<uint8_t>& bytes, uint64_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

TEST(RomSetLoader, every_file_lands_where_the_board_reads_it) {
    qz3test::TempDir dir;
    auto files = write_qz3(dir / "qz3.zip");
    tk::Tarsus board;
    board.desc = &tk::qz3_game;
    std::string message;
    ASSERT_TRUE(board.load((dir / "qz3.zip").string(), message)) << message;

    struct Row {
        const char* what;
        uint8_t bank;  // ROM bank register while reading
        uint32_t address;
        uint8_t expected;
    };
    const Row rows[] = {
        // Region 0 is the fixed ROM's last 2 MB: two bytes of every eight per file, reversed.
        {"record 0, chunk 0", 0xFF, 0xFFE00000, files[0][1]},
        {"record 0, chunk 0, second byte", 0xFF, 0xFFE00001, files[0][0]},
        {"record 1 beside it", 0xFF, 0xFFE00002, files[1][1]},
        {"record 3", 0xFF, 0xFFE00007, files[3][0]},
        {"record 0, chunk 1", 0xFF, 0xFFE00008, files[0][3]},
        {"past the files", 0xFF, 0xFFE00100, 0},
        // Region 1 is the banked ROM twice over and the fixed ROM's first 6 MB.
        {"record 4 at the fixed ROM's start", 0xFF, 0xFF800000, files[4][1]},
        {"record 4 in bank 0", 0xFF, 0xFF000000, files[4][1]},
        {"record 5 in bank 0", 0xFF, 0xFF000002, files[5][1]},
        {"record 8 opens group 1, bank 2", 0xFD, 0xFF000000, files[8][1]},
        {"record 8 in the mirror, bank 10", 0xF5, 0xFF000000, files[8][1]},
        {"record 19 in group 3, bank 6", 0xF9, 0xFF000007, files[19][0]},
    };
    for (const Row& row : rows) {
        board.set_rom_bank(row.bank);
        EXPECT_EQ(board.read8(row.address), row.expected) << row.what;
    }

    // Video ROM: two bytes of every 32 per file, as they stand; read as little-endian words.
    auto video_word = [&](uint64_t byte) {
        return uint32_t(files[20][byte]) | uint32_t(files[20][byte + 1]) << 8 | uint32_t(files[21][byte]) << 16 |
               uint32_t(files[21][byte + 1]) << 24;
    };
    EXPECT_EQ(board.vrom[0], video_word(0));
    EXPECT_EQ(board.vrom[8], video_word(2)) << "the next chunk, 32 bytes on";
    EXPECT_EQ(board.vrom[0x800000], video_word(0)) << "the second copy";
    EXPECT_EQ(board.vrom[7],
              uint32_t(files[35][1]) << 24 | uint32_t(files[35][0]) << 16 | uint32_t(files[34][1]) << 8 | files[34][0]);
    EXPECT_TRUE(std::equal(files[36].begin(), files[36].end(), board.sound_program.begin()));
    EXPECT_EQ(board.samples[0], files[37][0]);
    EXPECT_EQ(board.samples[0x400001], files[38][1]);
    EXPECT_EQ(board.samples[0x800000], files[37][0]) << "the second copy";
    EXPECT_EQ(board.samples[0xC00001], files[38][1]);
}

TEST(RomSetLoader, files_over_many_pages_land_whole_in_both_copies) {
    // 8 KB files, two bytes in every eight of the program ROM or in every 32 of the video ROM,
    // reach 32 and 128 KB of their regions: their last chunks too are in the board's order and
    // in the second copy, and the copies agree wherever no file reached.
    qz3test::TempDir dir;
    constexpr uint64_t size = 8192, last = size / 2 - 1;  // the last two-byte chunk
    const auto files = write_qz3(dir / "qz3.zip", {}, size);
    tk::Tarsus board;
    board.desc = &tk::qz3_game;
    std::string message;
    ASSERT_TRUE(board.load((dir / "qz3.zip").string(), message)) << message;

    for (uint8_t bank : {uint8_t(0xFF), uint8_t(0xF7)}) {  // bank 0 and its copy, bank 8
        board.set_rom_bank(bank);
        EXPECT_EQ(board.read8(uint32_t(0xFF000000 + last * 8)), files[4][size - 1]) << int(bank);
        EXPECT_EQ(board.read8(uint32_t(0xFF000000 + last * 8 + 1)), files[4][size - 2]) << int(bank);
        EXPECT_EQ(board.read8(uint32_t(0xFF000000 + last * 8 + 2)), files[5][size - 1]) << int(bank);
    }
    const uint32_t word = uint32_t(files[20][size - 2]) | uint32_t(files[20][size - 1]) << 8 |
                          uint32_t(files[21][size - 2]) << 16 | uint32_t(files[21][size - 1]) << 24;
    EXPECT_EQ(board.vrom[last * 8], word);
    EXPECT_EQ(board.vrom[0x800000 + last * 8], word) << "the second copy";

    const size_t banked_half = board.banked_rom.size() / 2, video_half = board.vrom.size() / 2;
    EXPECT_EQ(std::memcmp(board.banked_rom.data(), board.banked_rom.data() + banked_half, banked_half), 0);
    EXPECT_EQ(std::memcmp(board.vrom.data(), board.vrom.data() + video_half, video_half * 4), 0);

    // The board has the load's map of the pages that hold data, over both copies: every page the
    // files reached is in it, and every page left out holds only zeros.
    struct Rom {
        const char* name;
        const uint8_t* bytes;
        size_t size;
        const tk::WrittenPages& pages;
        uint64_t last_byte;  // of the files' last chunk in the first copy
    };
    const Rom roms[] = {
        {"banked", board.banked_rom.data(), board.banked_rom.size(), board.banked_rom_pages, last * 8 + 3},
        {"video", reinterpret_cast<const uint8_t*>(board.vrom.data()), board.vrom.size() * 4, board.vrom_pages,
         last * 32 + 3},
    };
    for (const Rom& rom : roms) {
        ASSERT_TRUE(rom.pages.known()) << rom.name;
        EXPECT_EQ(rom.pages.size(), rom.size) << rom.name;
        const uint64_t page = tk::WrittenPages::page;
        for (uint64_t at : {uint64_t(0), rom.last_byte, rom.size / 2, rom.size / 2 + rom.last_byte})
            EXPECT_TRUE(rom.pages.may_hold_data(at / page)) << rom.name << " byte " << at;
        uint64_t left_out = 0;
        for (uint64_t p = 0; p < rom.size / page; ++p) {
            if (rom.pages.may_hold_data(p)) continue;
            ++left_out;
            const uint8_t* bytes = rom.bytes + p * page;
            if (std::any_of(bytes, bytes + page, [](uint8_t b) { return b != 0; })) {
                ADD_FAILURE() << rom.name << " page " << p << " holds data but is left out of the map";
                break;
            }
        }
        EXPECT_GT(left_out, rom.size / page / 2) << rom.name << ": the files reach only a few pages";
    }
}

TEST(RomSetLoader, stored_deflated_and_foldered_sets_give_the_same_memories) {
    qz3test::TempDir dir;
    write_qz3(dir / "qz3.zip");
    const tk::RomSet plain = tk::RomSetLoader::load((dir / "qz3.zip").string(), tk::qz3_game);
    ASSERT_TRUE(plain.ok) << plain.message;
    EXPECT_EQ(plain.message, "");
    EXPECT_EQ(plain.fixed_rom.size(), tk::fixed_rom_size);
    EXPECT_EQ(plain.banked_rom.size(), tk::banked_rom_size);
    EXPECT_EQ(plain.video_rom.size(), tk::video_rom_size);
    EXPECT_EQ(plain.sound_program.size(), tk::sound_program_size);
    EXPECT_EQ(plain.samples.size(), tk::samples_size);

    const qz3test::SetPacking packings[] = {
        {Method::deflated, ""}, {Method::stored, "roms/"}, {Method::deflated, "qz3/roms/"}};
    for (const qz3test::SetPacking& packing : packings) {
        write_qz3(dir / "other.zip", packing);
        const tk::RomSet set = tk::RomSetLoader::load((dir / "other.zip").string(), tk::qz3_game);
        ASSERT_TRUE(set.ok) << set.message << " " << packing.folder;
        EXPECT_TRUE(set.fixed_rom == plain.fixed_rom && set.banked_rom == plain.banked_rom &&
                    set.video_rom == plain.video_rom && set.sound_program == plain.sound_program &&
                    set.samples == plain.samples)
            << "method " << int(packing.method) << ", folder '" << packing.folder << "'";
    }
}

TEST(RomSetLoader, a_child_set_takes_its_shared_files_from_the_parent_archive) {
    qz3test::TempDir dir;
    auto parent_files = write_qz3(dir / "qz3.zip");
    ZipBuilder child;
    qz3test::add_roms(child, tk::qz3tm_game, 0, 8, small);
    write(child, dir / "qz3tm.zip");

    const tk::RomSet parent = tk::RomSetLoader::load((dir / "qz3.zip").string(), tk::qz3_game);
    const tk::RomSet set = tk::RomSetLoader::load((dir / "qz3tm.zip").string(), tk::qz3tm_game);
    ASSERT_TRUE(set.ok) << set.message;
    EXPECT_NE(set.fixed_rom, parent.fixed_rom) << "its own program files";
    EXPECT_EQ(set.video_rom, parent.video_rom) << "the parent's video files";
    EXPECT_EQ(set.samples, parent.samples);

    std::initializer_list<std::string> shared = {
        "qz3-bank-4.rom",   "qz3-bank-5.rom",   "qz3-bank-6.rom",   "qz3-bank-7.rom",   "qz3-bank-8.rom",
        "qz3-bank-9.rom",   "qz3-bank-10.rom",  "qz3-bank-11.rom",  "qz3-bank-12.rom",  "qz3-bank-13.rom",
        "qz3-bank-14.rom",  "qz3-bank-15.rom",  "qz3-video-0.rom",  "qz3-video-1.rom",  "qz3-video-2.rom",
        "qz3-video-3.rom",  "qz3-video-4.rom",  "qz3-video-5.rom",  "qz3-video-6.rom",  "qz3-video-7.rom",
        "qz3-video-8.rom",  "qz3-video-9.rom",  "qz3-video-10.rom", "qz3-video-11.rom", "qz3-video-12.rom",
        "qz3-video-13.rom", "qz3-video-14.rom", "qz3-video-15.rom", "qz3-sound.rom",    "qz3-samples-0.rom",
        "qz3-samples-1.rom"};
    // An unreadable parent is not reported as such: its files are.
    write_bytes({'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'}, dir / "qz3.zip");
    EXPECT_EQ(tk::RomSetLoader::load((dir / "qz3tm.zip").string(), tk::qz3tm_game).message,
              incomplete(tk::qz3tm_game, shared));
    fs::remove(dir / "qz3.zip");
    const tk::RomSet lone = tk::RomSetLoader::load((dir / "qz3tm.zip").string(), tk::qz3tm_game);
    EXPECT_FALSE(lone.ok);
    EXPECT_EQ(lone.message, incomplete(tk::qz3tm_game, shared));
    EXPECT_TRUE(lone.fixed_rom.empty() && lone.banked_rom.empty() && lone.video_rom.empty() &&
                lone.sound_program.empty() && lone.samples.empty());
}

TEST(RomSetLoader, entries_are_chosen_by_name_and_crc_then_by_crc_alone) {
    qz3test::TempDir dir;
    const auto a = tiny_file(0), b = tiny_file(1), c = tiny_file(2);
    std::vector<uint8_t> c_decoy = qz3test::synthetic_rom(tiny, 0, small);  // c's CRC, other bytes
    c_decoy.resize(small - 4);
    qz3test::force_crc32(c_decoy, tiny_roms[2].crc);
    std::vector<uint8_t> b_wrong = b;  // b's name, another CRC
    b_wrong.resize(small - 4);
    qz3test::force_crc32(b_wrong, 0x0BADF00D);

    ZipBuilder zip;
    zip.add("renamed.bin", a);         // a: right CRC under another name
    zip.add("b.rom", b_wrong);         // b: right name, wrong CRC: never used
    zip.add("somewhere/else.bin", b);  // b: found by its CRC
    zip.add("first.bin", c_decoy);     // c: the first with its CRC, but another name
    zip.add("c.rom", c);               // c: name and CRC win
    write(zip, dir / "tiny.zip");
    const tk::RomSet set = tk::RomSetLoader::load((dir / "tiny.zip").string(), tiny);
    ASSERT_TRUE(set.ok) << set.message;
    EXPECT_TRUE(std::equal(a.begin(), a.end(), set.sound_program.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), set.sound_program.begin() + 0x100));
    EXPECT_TRUE(std::equal(c.begin(), c.end(), set.samples.begin()));

    ZipBuilder named_only;
    named_only.add("a.rom", a);
    named_only.add("b.rom", b_wrong);
    named_only.add("c.rom", c);
    write(named_only, dir / "tiny.zip");
    EXPECT_EQ(tk::RomSetLoader::load((dir / "tiny.zip").string(), tiny).message, incomplete(tiny, {"b.rom"}));
}

TEST(RomSetLoader, damaged_entries_are_reported_by_name) {
    struct Row {
        const char* what;
        void (*add_b)(ZipBuilder&);                          // how b.rom goes in
        void (*damage)(ZipBuilder&, std::vector<uint8_t>&);  // then the bytes, if at all
    };
    auto none = [](ZipBuilder&, std::vector<uint8_t>&) {};
    const Row rows[] = {
        {"stored, its two sizes differ", [](ZipBuilder& z) { z.add("b.rom", tiny_file(1)).stated_size = small + 2; },
         none},
        {"deflated, inflating to fewer bytes than stated",
         [](ZipBuilder& z) { z.add("b.rom", tiny_file(1), Method::deflated).stated_size = small + 2; }, none},
        {"deflated, inflating to more bytes than stated",
         [](ZipBuilder& z) { z.add("b.rom", tiny_file(1), Method::deflated).stated_size = small - 2; }, none},
        {"method 12", [](ZipBuilder& z) { z.add("b.rom", tiny_file(1), Method(12)); }, none},
        {"over 64 MiB", [](ZipBuilder& z) { z.add("b.rom", tiny_file(1), Method::deflated).stated_size = 0x4000001; },
         none},
        {"bytes that fail the CRC", [](ZipBuilder& z) { z.add("b.rom", tiny_file(0)).stated_crc = tiny_roms[1].crc; },
         none},
        {"a deflate stream that is not one", [](ZipBuilder& z) { z.add("b.rom", tiny_file(1), Method::deflated); },
         [](ZipBuilder& z, std::vector<uint8_t>& bytes) {
             bytes[z.entries()[1].local_header_offset + 30 + 5] = 0xFF;  // a reserved block type
         }},
        {"its local header beyond the archive", [](ZipBuilder& z) { z.add("b.rom", tiny_file(1)); },
         [](ZipBuilder& z, std::vector<uint8_t>& bytes) { poke32(bytes, directory_record(z, 1) + 42, 0xFFFFFFF0); }},
        {"its local header's signature wrong", [](ZipBuilder& z) { z.add("b.rom", tiny_file(1)); },
         [](ZipBuilder& z, std::vector<uint8_t>& bytes) { bytes[z.entries()[1].local_header_offset] = 'X'; }},
        {"its data running past the archive", [](ZipBuilder& z) { z.add("b.rom", tiny_file(1)); },
         [](ZipBuilder& z, std::vector<uint8_t>& bytes) {
             poke16(bytes, z.entries()[1].local_header_offset + 28, 0xFFFF);  // a local extra field's length
         }},
    };
    qz3test::TempDir dir;
    for (const Row& row : rows) {
        ZipBuilder zip;
        zip.add("a.rom", tiny_file(0));
        row.add_b(zip);
        zip.add("c.rom", tiny_file(2));
        std::vector<uint8_t> bytes = zip.finish();
        row.damage(zip, bytes);
        write_bytes(bytes, dir / "tiny.zip");
        const tk::RomSet set = tk::RomSetLoader::load((dir / "tiny.zip").string(), tiny);
        EXPECT_FALSE(set.ok) << row.what;
        EXPECT_EQ(set.message, incomplete(tiny, {"b.rom"})) << row.what;
    }
}

TEST(RomSetLoader, a_chosen_entry_that_proves_unusable_is_not_replaced) {
    qz3test::TempDir dir;
    ZipBuilder zip;
    zip.add("a.rom", tiny_file(0));
    zip.add("b.rom", tiny_file(0)).stated_crc = tiny_roms[1].crc;  // chosen by name and CRC, damaged
    zip.add("spare.bin", tiny_file(1));                            // a good one by CRC alone
    write(zip, dir / "tiny.zip");
    EXPECT_EQ(tk::RomSetLoader::load((dir / "tiny.zip").string(), tiny).message, incomplete(tiny, {"b.rom", "c.rom"}));
}

// A good archive of a.rom and b.rom, and damaged copies of it.
ZipBuilder& two_files() {
    static ZipBuilder zip = [] {
        ZipBuilder z;
        z.add("a.rom", tiny_file(0));
        z.add("b.rom", tiny_file(1));
        return z;
    }();
    return zip;
}

const std::vector<uint8_t>& two_file_archive() {
    static const std::vector<uint8_t> bytes = two_files().finish();
    return bytes;
}

void write_damaged(const fs::path& path, void (*change)(std::vector<uint8_t>&)) {
    std::vector<uint8_t> bytes = two_file_archive();
    change(bytes);
    write_bytes(bytes, path);
}

TEST(RomSetLoader, archives_that_cannot_be_read_give_the_archive_message) {
    struct Row {
        const char* what;
        void (*make)(const fs::path&);
    };
    const Row rows[] = {
        {"no such file", [](const fs::path&) {}},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"21 bytes", [](const fs::path& p) { write_bytes(std::vector<uint8_t>(21, 0), p); }},
        {"over 512 MiB",
         [](const fs::path& p) {
             write_bytes(two_file_archive(), p);
             fs::resize_file(p, 0x20000001);  // sparse: nothing of it is ever read
         }},
        {"no end record", [](const fs::path& p) { write_bytes(std::vector<uint8_t>(4096, 0x50), p); }},
        {"the end record 65,558 bytes before the end",
         [](const fs::path& p) {
             std::vector<uint8_t> bytes = two_file_archive();
             bytes.resize(bytes.size() + 65536, 0);
             write_bytes(bytes, p);
         }},
        {"the directory offset past the end",
         [](const fs::path& p) {
             write_damaged(p, [](std::vector<uint8_t>& b) { poke32(b, b.size() - 22 + 16, 0x7FFFFFFF); });
         }},
        {"more entries than the directory holds",
         [](const fs::path& p) {
             write_damaged(p, [](std::vector<uint8_t>& b) { poke16(b, b.size() - 22 + 10, 3); });
         }},
        {"a directory record without its signature",
         [](const fs::path& p) {
             write_damaged(p, [](std::vector<uint8_t>& b) { b[directory_record(two_files(), 1)] = 'X'; });
         }},
        {"a name running past the end",
         [](const fs::path& p) {
             write_damaged(p,
                           [](std::vector<uint8_t>& b) { poke16(b, directory_record(two_files(), 1) + 28, 0xFFFF); });
         }},
    };
    for (const Row& row : rows) {
        qz3test::TempDir dir;
        const fs::path zip = dir / "tiny.zip";
        row.make(zip);
        const tk::RomSet set = tk::RomSetLoader::load(zip.string(), tiny);
        EXPECT_FALSE(set.ok) << row.what;
        EXPECT_EQ(set.message, unreadable(zip)) << row.what;
        EXPECT_TRUE(set.fixed_rom.empty()) << row.what;
        EXPECT_TRUE(tk::RomSetLoader::list_sets(zip.string()).empty()) << row.what;
    }
}

TEST(RomSetLoader, an_archive_with_no_entries_reports_every_file) {
    qz3test::TempDir dir;
    ZipBuilder empty;
    write(empty, dir / "qz3.zip");
    ASSERT_EQ(fs::file_size(dir / "qz3.zip"), 22u) << "the smallest archive that reads";
    std::string expected = incomplete(tk::qz3_game, {});
    for (uint64_t i = 0; i < tk::qz3_game.rom_count; ++i) expected += " " + std::string(tk::qz3_game.roms[i].name);
    EXPECT_EQ(tk::RomSetLoader::load((dir / "qz3.zip").string(), tk::qz3_game).message, expected);
}

TEST(RomSetLoader, files_that_do_not_fit_their_region) {
    const tk::RomFile roms[] = {
        {"wide.rom", 0x44440001, 4, 0, 16, 16, false},      // 8 bytes, shorter than its chunk
        {"long.rom", 0x44440002, 3, 0x7FFF0, 2, 2, false},  // 64 bytes, 16 of them fit
        {"rest.rom", 0x44440003, 3, 0x7FFFF, 2, 2, true},   // no chunk fits at all
    };
    tk::GameDesc game = tiny;
    game.roms = roms;
    game.rom_count = std::size(roms);
    qz3test::TempDir dir;
    ZipBuilder zip;
    zip.add("wide.rom", qz3test::synthetic_rom(game, 0, 8));
    zip.add("long.rom", qz3test::synthetic_rom(game, 1, small));
    zip.add("rest.rom", qz3test::synthetic_rom(game, 2, small));
    write(zip, dir / "fit.zip");
    const tk::RomSet set = tk::RomSetLoader::load((dir / "fit.zip").string(), game);
    ASSERT_TRUE(set.ok) << set.message;
    const std::vector<uint8_t>& lone = zip.entries()[1].data;
    EXPECT_TRUE(std::equal(lone.begin(), lone.begin() + 16, set.sound_program.end() - 16));
    EXPECT_EQ(std::count(set.sound_program.begin(), set.sound_program.end() - 16, 0),
              std::ptrdiff_t(set.sound_program.size() - 16));
    EXPECT_EQ(std::count(set.samples.begin(), set.samples.end(), 0), std::ptrdiff_t(set.samples.size()));
}

TEST(RomSetLoader, to_host_words_swaps_whole_words_only) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    tk::RomSetLoader::to_host_words(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1, 5, 6}));
}

TEST(RomSetLoader, list_sets_names_the_games_an_archive_supplies) {
    qz3test::TempDir dir;
    const std::string qz3 = (dir / "qz3.zip").string(), qz3tm = (dir / "qz3tm.zip").string();
    ZipBuilder child;
    qz3test::add_roms(child, tk::qz3tm_game, 0, 8, small);
    write(child, qz3tm);
    using List = std::vector<const tk::GameDesc*>;
    EXPECT_EQ(tk::RomSetLoader::list_sets(qz3tm), List{}) << "no parent beside it";

    write_qz3(qz3);
    EXPECT_EQ(tk::RomSetLoader::list_sets(qz3), List{&tk::qz3_game});
    EXPECT_EQ(tk::RomSetLoader::list_sets(qz3tm), List{&tk::qz3tm_game}) << "with its parent beside it";

    // qz3.zip is its own parent's path, which is dropped: it lists qz3tm only when it holds
    // every qz3tm file itself.
    ZipBuilder both;
    qz3test::add_roms(both, tk::qz3_game, 0, 39, small);
    qz3test::add_roms(both, tk::qz3tm_game, 0, 8, small);
    write(both, qz3);
    EXPECT_EQ(tk::RomSetLoader::list_sets(qz3), (List{&tk::qz3_game, &tk::qz3tm_game}));

    // Only the directory is read: damaged data does not matter, and a game of no files is
    // always listed.
    ZipBuilder damaged;
    damaged.add("a.rom", tiny_file(1)).stated_crc = tiny_roms[0].crc;
    damaged.add("b.rom", tiny_file(1));
    damaged.add("c.rom", tiny_file(2));
    write(damaged, dir / "tiny.zip");
    tk::GameDesc nothing = tiny;
    nothing.id = "nothing";
    nothing.rom_count = 0;
    const tk::GameDesc* games[] = {&nothing, &tk::qz3_game, &tiny, nullptr};
    EXPECT_EQ(tk::RomSetLoader::list_sets((dir / "tiny.zip").string(), games), (List{&nothing, &tiny}));
}

TEST(RomSetLoader, list_sets_reads_the_start_of_a_large_archive_only_when_its_directory_lies_there) {
    qz3test::TempDir dir;
    // A directory of over 1 MiB, the ROM files' records first: they lie before the last MiB.
    ZipBuilder wide;
    qz3test::add_roms(wide, tk::qz3_game, 0, 39, small);
    for (int i = 0; i < 20; ++i) wide.add(std::string(60000, char('a' + i)), {});
    write(wide, dir / "wide.zip");
    ASSERT_GT(fs::file_size(dir / "wide.zip") - wide.central_directory_offset(), tk::listing_tail_size);
    EXPECT_EQ(tk::RomSetLoader::list_sets((dir / "wide.zip").string()),
              std::vector<const tk::GameDesc*>{&tk::qz3_game});

    // Over 1 MiB of data before a small directory: only the tail is read, and the directory's
    // end record points inside it.
    ZipBuilder deep;
    deep.add("padding.bin", std::vector<uint8_t>(0x180000, 0x5A));
    qz3test::add_roms(deep, tk::qz3_game, 0, 39, small);
    write(deep, dir / "deep.zip");
    tk::ZipDirectory directory;
    ASSERT_TRUE(tk::RomSetLoader::read_directory(directory, (dir / "deep.zip").string(), true));
    EXPECT_EQ(directory.entries.size(), 40u);
    EXPECT_EQ(directory.bytes[0], 0) << "the start of the archive was not read";
    EXPECT_EQ(directory.entries[1].name, tk::qz3_game.roms[0].name);
    EXPECT_EQ(tk::RomSetLoader::list_sets((dir / "deep.zip").string()),
              std::vector<const tk::GameDesc*>{&tk::qz3_game});
}

TEST(RomSetLoader, zip_path_finds_the_parent_archive_beside_the_set) {
    qz3test::TempDir dir;
    write_qz3(dir / "qz3.zip");
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "sub" / "qz3.zip");
    fs::create_symlink(dir / "qz3.zip", dir / "alias.zip");
    const std::string child = (dir / "qz3tm.zip").string();
    EXPECT_EQ(tk::RomSetLoader::zip_path(child, "qz3"), (dir / "qz3.zip").string());
    EXPECT_EQ(tk::RomSetLoader::zip_path(child, nullptr), "");
    EXPECT_EQ(tk::RomSetLoader::zip_path(child, "qz4"), "") << "no such file";
    EXPECT_EQ(tk::RomSetLoader::zip_path((dir / "sub" / "x.zip").string(), "qz3"), "") << "a folder";
    EXPECT_EQ(tk::RomSetLoader::zip_path((dir / "qz3.zip").string(), "qz3"), "") << "the archive itself";
    EXPECT_EQ(tk::RomSetLoader::zip_path((dir / "alias.zip").string(), "qz3"), "") << "the same file by another name";

    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(tk::RomSetLoader::zip_path("qz3tm.zip", "qz3"), "qz3.zip") << "no folder part: the current folder";
    fs::current_path(before);
}

TEST(RomSetLoader, the_board_loads_the_mini_game_from_its_zip_and_keeps_its_state_on_failure) {
    qz3test::TempDir dir;
    std::string error;
    ASSERT_TRUE(qz3test::write_mini_game_zip(dir / "mini.zip", Method::deflated, "mini/", error)) << error;

    tk::Tarsus from_zip, direct;
    from_zip.desc = &qz3test::mini_game;
    std::string message;
    EXPECT_FALSE(from_zip.load((dir / "none.zip").string(), message));
    EXPECT_EQ(message, unreadable(dir / "none.zip"));
    EXPECT_FALSE(from_zip.loaded());

    ASSERT_TRUE(from_zip.load((dir / "mini.zip").string(), message)) << message;
    from_zip.reset();
    ASSERT_TRUE(qz3test::load_mini_game(direct, error)) << error;
    for (int frame = 0; frame < 30; ++frame) {
        from_zip.run_frame();
        direct.run_frame();
    }
    EXPECT_EQ(from_zip.cpu.error, 0) << from_zip.cpu.error_text;
    EXPECT_EQ(from_zip.ram, direct.ram);
    EXPECT_EQ(from_zip.texture_ram, direct.texture_ram);

    // A failing load of another set leaves the loaded game as it was.
    const std::vector<uint8_t> program = from_zip.fixed_rom;
    from_zip.desc = &tiny;
    EXPECT_FALSE(from_zip.load((dir / "mini.zip").string(), message));
    EXPECT_EQ(message, incomplete(tiny, {"a.rom", "b.rom", "c.rom"}));
    EXPECT_EQ(from_zip.fixed_rom, program);
}

}  // namespace
}  // namespace boardtest
