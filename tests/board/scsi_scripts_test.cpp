// The 53C810 SCRIPTS engine: memory moves and INT, the start triggers, the step limit, the
// interrupt and its acknowledge by reading DSTAT.
#include <gtest/gtest.h>

#include <vector>

#include "tests/board/board_harness.h"

namespace boardtest {
namespace {

constexpr uint32_t scsi = 0xC1000000;

// SCRIPTS instructions as the game stores them: little-endian words, read by the engine through
// the PowerPC's view of RAM.
void put_instruction(tk::Tarsus& board, uint32_t at, uint8_t command, uint32_t count, uint32_t second,
                     uint32_t third = 0) {
    set_ram32(board, at, __builtin_bswap32(uint32_t(command) << 24 | count));
    set_ram32(board, at + 4, __builtin_bswap32(second));
    set_ram32(board, at + 8, __builtin_bswap32(third));
}

void start_at(tk::Tarsus& board, uint32_t dsp) { board.write32(scsi + 0x2C, __builtin_bswap32(dsp)); }

TEST(Scripts, a_program_moves_memory_and_interrupts_until_dstat_is_read) {
    auto board = make_board();
    for (uint32_t i = 0; i < 16; ++i) set_ram8(*board, 0x2100 + i, uint8_t(0xA0 + i));
    std::string error;
    ASSERT_TRUE(start_program(*board, "board_scsi.bin", error)) << error;
    uint32_t stopped = 0;
    for (uint32_t a = program_address; a < program_address + 0x100 && stopped == 0; a += 4)
        if (ram32(*board, a) == 0x60000000)  // the nop the program stops at
            stopped = a;
    ASSERT_NE(stopped, 0u);
    ASSERT_TRUE(run_until(*board, stopped)) << board->cpu.error_text;

    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(ram8(*board, 0x2200 + i), 0xA0 + i) << "byte " << i;
    EXPECT_EQ(ram8(*board, 0x220A), 0) << "two words and two bytes, no more";
    const tk::Scsi53C810& engine = board->scsi;
    EXPECT_EQ(engine.dsp, 0x240Cu) << "after the move; the INT does not advance";
    EXPECT_EQ(engine.temp, 0x220Au);
    EXPECT_TRUE(engine.halted);
    EXPECT_EQ(engine.dstat, 0x84);
    EXPECT_EQ(board->irq.pending, tk::irq_device);
    EXPECT_EQ(board->irq.enable, 0u);
    EXPECT_TRUE(board->cpu.pending & ppc::pending_external) << "bit 8 drives the input whatever the mask";

    ASSERT_TRUE(run_to_halt(*board)) << board->cpu.error_text;
    EXPECT_EQ(ram32(*board, 0x2004), 0x84u) << "first DSTAT read";
    EXPECT_EQ(ram32(*board, 0x2008), 0x84u) << "bit 2 stays";
    EXPECT_EQ(ram32(*board, 0x200C), 0x00u) << "ISTAT's interrupt bit cleared";
    EXPECT_EQ(board->irq.pending, 0u);
    EXPECT_FALSE(board->cpu.pending & ppc::pending_external);
}

TEST(Scripts, a_move_of_ten_bytes_leaves_the_registers_past_both_ends) {
    auto board = make_board();
    put_instruction(*board, 0x4000, 0xC0, 10, 0x5000, 0x6000);
    set_ram32(*board, 0x400C, 0x00000040);  // an I/O instruction: not modelled, stops the engine
    for (uint32_t i = 0; i < 12; ++i) set_ram8(*board, 0x5000 + i, uint8_t(i + 1));
    start_at(*board, 0x4000);
    const tk::Scsi53C810& engine = board->scsi;
    EXPECT_EQ(engine.dsp, 0x400Cu) << "on the instruction it stopped at";
    EXPECT_EQ(engine.temp, 0x600Au);
    EXPECT_FALSE(engine.halted);
    EXPECT_EQ(ram8(*board, 0x6009), 10);
    EXPECT_EQ(ram8(*board, 0x600A), 0);
    EXPECT_EQ(board->irq.pending, 0u);
    EXPECT_FALSE(engine.running);
}

TEST(Scripts, start_triggers) {
    struct Row {
        const char* what;
        uint8_t dmode;
        bool by_dcntl;
        uint8_t dcntl;
        bool copies;
    };
    const Row rows[] = {
        {"DSP byte 3 starts", 0, false, 0, true},
        {"DSP byte 3 with manual start only loads the pointer", 1, false, 0, false},
        {"DCNTL start bit starts in manual mode", 1, true, 0x04, true},
        {"DCNTL without the start bit", 1, true, 0x10, false},
    };
    for (const Row& row : rows) {
        auto board = make_board();
        put_instruction(*board, 0x4000, 0xC0, 4, 0x5000, 0x6000);
        set_ram32(*board, 0x5000, 0x12345678);
        board->write8(scsi + 0x38, row.dmode);
        if (!row.by_dcntl) {
            start_at(*board, 0x4000);
        } else {
            board->write8(scsi + 0x38, 1);
            start_at(*board, 0x4000);
            board->write8(scsi + 0x38, row.dmode);
            board->write8(scsi + 0x3B, row.dcntl);
        }
        EXPECT_EQ(board->scsi.dsp, row.copies ? 0x400Cu : 0x4000u) << row.what;
        EXPECT_EQ(ram32(*board, 0x6000), row.copies ? 0x12345678u : 0u) << row.what;
    }
}

TEST(Scripts, single_step_runs_one_instruction_and_interrupts) {
    auto board = make_board();
    put_instruction(*board, 0x4000, 0xC0, 4, 0x5000, 0x6000);
    put_instruction(*board, 0x400C, 0xC0, 4, 0x5000, 0x7000);
    board->write8(scsi + 0x39, 0x08);  // DIEN: single-step interrupt
    board->write8(scsi + 0x38, 1);
    start_at(*board, 0x4000);
    board->write8(scsi + 0x3B, 0x14);
    EXPECT_EQ(board->scsi.dsp, 0x400Cu);
    EXPECT_EQ(board->irq.pending, tk::irq_device);
    EXPECT_EQ(board->read8(scsi + 0x0C), 0x88) << "SSI on top of the reset value";
    EXPECT_EQ(board->scsi.dstat, 0x80) << "the read clears SSI";
    EXPECT_EQ(board->irq.pending, 0u);
}

TEST(Scripts, unsupported_instructions_change_nothing) {
    auto board = make_board();
    set_ram32(*board, 0x4000, 0x00000080);  // a jump
    set_ram32(*board, 0x6000, 0x55555555);
    start_at(*board, 0x4000);
    EXPECT_EQ(board->scsi.dsp, 0x4000u);
    EXPECT_EQ(ram32(*board, 0x6000), 0x55555555u);
    EXPECT_EQ(board->irq.pending, 0u);
}

TEST(Scripts, a_start_runs_at_most_100_instructions_and_the_next_continues) {
    auto board = make_board();
    for (uint32_t i = 0; i < 150; ++i) put_instruction(*board, 0x10000 + 12 * i, 0xC0, 4, 0x5000, 0x20000 + 4 * i);
    set_ram32(*board, 0x5000, 0xFEEDFACE);
    start_at(*board, 0x10000);
    EXPECT_EQ(board->scsi.dsp, 0x10000u + 12 * 100);
    EXPECT_EQ(ram32(*board, 0x20000 + 4 * 99), 0xFEEDFACEu);
    EXPECT_EQ(ram32(*board, 0x20000 + 4 * 100), 0u);
    board->write8(scsi + 0x2F, 0x00);  // DSP byte 3 again: continues from dsp
    EXPECT_EQ(board->scsi.dsp, 0x10000u + 12 * 150);
    EXPECT_EQ(ram32(*board, 0x20000 + 4 * 149), 0xFEEDFACEu);
}

TEST(Scripts, a_move_onto_the_start_register_does_not_start_again) {
    auto board = make_board();
    // Copies a pointer to 0x8000 into DSP itself while the engine runs.
    put_instruction(*board, 0x4000, 0xC0, 4, 0x5000, scsi + 0x2C);
    set_ram32(*board, 0x5000, __builtin_bswap32(0x8000));
    put_instruction(*board, 0x8000, 0xC0, 4, 0x5000, 0x6000);
    start_at(*board, 0x4000);
    EXPECT_EQ(ram32(*board, 0x6000), 0u) << "the write to byte 3 was not a start";
    EXPECT_FALSE(board->scsi.running);
    EXPECT_EQ(board->scsi.dsp, 0x800Cu) << "the move advances from the pointer it wrote";
}

TEST(Scripts, registers_as_the_bus_sees_them) {
    auto board = make_board();
    board->write32(scsi + 0x2C, 0x12345678);  // DSP byte 0 = 0x12 ... byte 3 = 0x78 (a start)
    EXPECT_EQ(board->scsi.dsp, 0x78563412u);
    EXPECT_EQ(board->read32(scsi + 0x2C), 0x12345678u);
    board->write8(scsi + 0x1C, 0xAB);
    EXPECT_EQ(board->scsi.temp & 0xFF, 0xABu);
    EXPECT_EQ(board->read8(scsi + 0x40), 0) << "a plain register after reset";
    board->write8(scsi + 0x40, 0x5C);
    EXPECT_EQ(board->read8(scsi + 0x40), 0x5C);
    EXPECT_EQ(board->read8(scsi + 0x46), 0x60) << "a reset value";
}

}  // namespace
}  // namespace boardtest
