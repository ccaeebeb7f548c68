// A full-size synthetic set (every file as large as its share of its region): the last bytes
// of every region and both mirror copies are where the board reads them, and each group of
// the banked ROM ends where the next begins.
#include <gtest/gtest.h>

#include "board/rom_set_loader.h"
#include "board/tarsus.h"
#include "tests/board/rom_sets.h"
#include "tests/support/files.h"

namespace boardtest {
namespace {

TEST(RomSetFull, a_full_size_set_fills_every_region_to_its_end) {
    qz3test::TempDir dir;
    qz3test::ZipBuilder zip;
    qz3test::add_roms(zip, tk::qz3_game, 0, 39, 0);
    std::string error;
    ASSERT_TRUE(zip.write(dir / "qz3.zip", error)) << error;
    auto file = [&](int record) -> const std::vector<uint8_t>& { return zip.entries()[record].data; };
    ASSERT_EQ(file(0).size(), 0x80000u);
    ASSERT_EQ(file(4).size(), 0x400000u);
    ASSERT_EQ(file(20).size(), 0x200000u);

    tk::Tarsus board;
    board.desc = &tk::qz3_game;
    std::string message;
    ASSERT_TRUE(board.load((dir / "qz3.zip").string(), message)) << message;
    auto last = [&](int record, size_t from_end) { return file(record)[file(record).size() - 1 - from_end]; };

    struct Row {
        const char* what;
        uint8_t bank;
        uint32_t address;
        uint8_t expected;
    };
    const Row rows[] = {
        {"record 3's last chunk at the top of the fixed ROM", 0xFF, 0xFFFFFFFF, last(3, 1)},
        {"record 3's last byte", 0xFF, 0xFFFFFFFE, last(3, 0)},
        {"record 0's last chunk", 0xFF, 0xFFFFFFF9, last(0, 1)},
        {"record 7 ends group 0 in bank 1", 0xFE, 0xFF7FFFFF, last(7, 1)},
        {"record 8 opens group 1 in bank 2", 0xFD, 0xFF000001, file(8)[0]},
        {"record 19 ends group 3 in bank 7", 0xF8, 0xFF7FFFFE, last(19, 0)},
        {"and in the mirror, bank 15", 0xF0, 0xFF7FFFFE, last(19, 0)},
    };
    for (const Row& row : rows) {
        board.set_rom_bank(row.bank);
        EXPECT_EQ(board.read8(row.address), row.expected) << row.what;
    }
    // The fixed ROM's first 6 MB are region 1's: bank 0 seen through the window.
    board.set_rom_bank(0xFF);
    for (uint32_t offset : {0u, 0x2FFFFFu, 0x5FFFFFu})
        EXPECT_EQ(board.read8(0xFF800000 + offset), board.read8(0xFF000000 + (offset & 0x7FFFFF))) << offset;

    const auto* video = reinterpret_cast<const uint8_t*>(board.vrom.data());
    EXPECT_EQ(video[0x1FFFFFF], last(35, 0)) << "record 35's last byte ends region 2";
    EXPECT_EQ(video[0x3FFFFFF], last(35, 0)) << "and its mirror";
    EXPECT_EQ(video[0x1FFFFE0], last(20, 1));
    EXPECT_EQ(board.sound_program.back(), last(36, 0));
    EXPECT_EQ(board.samples[0x3FFFFF], last(37, 0));
    EXPECT_EQ(board.samples[0x7FFFFF], last(38, 0));
    EXPECT_EQ(board.samples[0xFFFFFF], last(38, 0));
}

}  // namespace
}  // namespace boardtest
