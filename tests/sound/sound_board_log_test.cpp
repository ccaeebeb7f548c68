// The board's diagnostic files. One test: the variables are read and the files opened once per
// process, so the test sets them before its board exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/sound/sound_board_rig.h"
#include "tests/support/files.h"

namespace {

using namespace boardtest;

std::string contents(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(qz3test::read_file(path, bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

// A key on as the chip sees it, without the board's bus (so the write log stays short).
void key_on(snd::SoundBoard& board, int chip, int slot, uint32_t start) {
    snd::klang_device& c = *board.chips[chip];
    const uint32_t base = uint32_t(slot) * 0x10;
    c.bus_write(base + 1, uint16_t(start), 0xFFFF);
    c.bus_write(base, uint16_t(0x1800 | (start >> 16)), 0xFFFF);
}

TEST(SoundBoardLogs, key_ons_and_chip_0_register_writes_are_logged) {
    qz3test::TempDir folder;
    const std::string key_on_path = (folder / "keyon.log").string();
    const std::string write_path = (folder / "writes.log").string();
    setenv("QZ3_KEYON_LOG", key_on_path.c_str(), 1);
    setenv("QZ3_KLANG_WLOG", write_path.c_str(), 1);
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    EXPECT_TRUE(rig.board.chips[0]->key_on_observer);
    EXPECT_TRUE(rig.board.chips[1]->key_on_observer);

    rig.write(chip0 + 0x408, 0x1234);
    rig.run_frames(1);
    rig.write(chip0 + 0x408, 0x1212, 0x00FF);
    rig.write(chip0 + 0x408, 0x3434, 0xFF00);
    rig.write(chip0 + 0x1408, 0x1212, 0x00FF);  // the window's mirror
    rig.write(chip0 + 0x600, 0x0001);           // the sound stack
    rig.write(chip1 + 0x408, 0x0001);           // chip 1
    rig.write(chip0 + 0x42E, 0x0000);
    rig.write(chip0 + 0x430, 0x0000);
    EXPECT_EQ(contents(write_path), "0 w 0408 1234\n1 b 0409 12\n1 b 0408 34\n1 w 042e 0000\n");

    // The 68000 as it might stand in the middle of the instruction that keys a slot on.
    m68000_device& cpu = *rig.board.cpu;
    cpu.instruction_address = 0x600ABC;
    for (int k = 0; k < 4; ++k) cpu.regs[k] = 0x11111111u * uint32_t(k + 1);
    const uint32_t a[7] = {0x002000, 0x200010, 0x601234, 0x100404, 4, 5, 6};
    for (int k = 0; k < 7; ++k) cpu.regs[8 + k] = a[k];
    for (uint32_t k = 0; k < 16; ++k) {
        rig.board.ram[0][0x2000 / 2 + k] = uint16_t(0xA000 + k);
        rig.board.ram[1][0x0010 / 2 + k] = uint16_t(0xB000 + k);
    }
    cpu.regs[16] = 0x8000;
    const uint16_t stack[] = {0x0060, 0x1234, 0x0000, 0x0010, 0x0060, 0xABCE, 0x0061, 0x0000};
    for (uint32_t k = 0; k < 8; ++k) rig.board.ram[0][0x8000 / 2 + k] = stack[k];
    rig.board.midi_in(0x42);  // A3 points at the MIDI input: the log must not pop it

    key_on(rig.board, 0, 5, 0x12344);
    key_on(rig.board, 1, 2, 0x00010);
    const std::string log = contents(key_on_path);
    const std::string first =
        "1 0  5 pc 600abc a0 002000 a1 200010 a2 601234 a3 100404 a4 000004 a5 000005 a6 000006 "
        "d0 11111111 d1 22222222 d2 33333333 d3 44444444 [a0] a000 a001 [a1] b000 [a2] 0000 [a3] 0000 "
        "sa 012344\n"
        "   stack +0:601234 +8:60abce\n"
        "   a0 a000 a001 a002 a003 a004 a005 a006 a007 a008 a009 a00a a00b a00c a00d a00e a00f\n"
        "   a1 b000 b001 b002 b003 b004 b005 b006 b007 b008 b009 b00a b00b b00c b00d b00e b00f\n";
    EXPECT_EQ(log.substr(0, first.size()), first);
    EXPECT_EQ(log.substr(first.size(), 9), "1 1  2 pc");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
    EXPECT_EQ(rig.board.chips[0]->midi_in_space(), snd::klang_device::midi_in_capacity - 1);
}

}  // namespace
