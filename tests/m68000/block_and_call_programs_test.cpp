// Small programs assembled from the sources beside this file, run from reset to their STOP:
// block moves with MOVEM and DBF, a recursion through JSR, LINK, UNLK and RTS, and MOVEP in
// both byte lanes. Each runs once in long slices and once in slices of random lengths, which
// must make the same accesses at the same cycles and leave the same record.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/m68000/harness.h"
#include "tests/support/files.h"

namespace m68ktest {
namespace {

constexpr m68000_record::exec_state stop_state = 766;

struct program_run {
    uint64_t cycles = 0;  // from the first instruction to the STOP
    std::vector<bus_access> log;
    m68000_record record;
};

// Runs the program from reset until its first STOP begins, in slices of the lengths `slice`
// gives.
program_run run_program(machine& m, const char* fixture, const std::function<int32_t()>& slice) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(qz3test::read_file(qz3test::fixture_path(fixture), image, error)) << error;
    for (size_t i = 0; i < image.size(); ++i) m.bus.byte(uint32_t(i)) = image[i];
    m.cpu.reset();
    m.bus.log.clear();
    m.bus.slice_start = 0;

    uint64_t started = 0, stopped = 0;
    bool first = true, done = false;
    m.cpu.instruction_hook = [&](uint32_t) {
        const uint64_t now = m.bus.slice_start + uint64_t(m.cpu.cycles_requested - m.cpu.cycles);
        if (first) started = now;
        first = false;
        if (m.cpu.state == stop_state && !done) {
            done = true;
            stopped = now;
            m.cpu.state = m68000_record::halted_state;  // spends the slice
        }
    };
    while (!done && m.bus.slice_start < 1000000) {
        const int32_t length = slice();
        m.cpu.cycles_requested = length;
        m.cpu.cycles = length;
        m.cpu.run();
        m.bus.slice_start += uint64_t(length);
    }
    m.cpu.instruction_hook = nullptr;
    EXPECT_TRUE(done) << "no STOP within the limit";
    m.cpu.state = stop_state;
    return {stopped - started, m.bus.log, m.cpu};
}

// The run in slices of 1 to 60 cycles must equal the run in long slices.
program_run run_both_ways(machine& m, const char* fixture) {
    const program_run whole = run_program(m, fixture, [] { return 100000; });
    machine sliced;
    std::mt19937 rng(0x5a11ce);
    const program_run in_slices = run_program(sliced, fixture, [&] { return int32_t(1 + rng() % 60); });
    EXPECT_EQ(in_slices.cycles, whole.cycles);
    EXPECT_EQ(in_slices.log, whole.log);
    m68000_record record = in_slices.record;  // the same but for the bus it is on
    record.data_space = whole.record.data_space;
    record.program_space = whole.record.program_space;
    record.cpu_space = whole.record.cpu_space;
    EXPECT_TRUE(record == whole.record) << "fields that differ: " << record_differences(whole.record, record);
    EXPECT_EQ(sliced.bus.written(), m.bus.written());
    EXPECT_EQ(m.cpu.not_built_state, 0);
    return whole;
}

TEST(BlockAndCallPrograms, movem_and_dbf_fill_and_copy_a_block) {
    machine m;
    const program_run r = run_both_ways(m, "m68000_block_moves.bin");
    const uint64_t fill = 8 * 72 + 7 * 10 + 14;             // movem.l 8 registers,-(A0); dbf
    const uint64_t copy = 8 * (76 + 72 + 8) + 7 * 10 + 14;  // movem.l (A0)+; movem.l (A1); lea; dbf
    const uint64_t bytes = 7 * 12 + 6 * 10 + 14;            // move.b (A0)+,(A1)+; dbf
    const uint64_t setup = 7 * 12 + 12 + 8 + 4 + 8 + 4 + 8 + 8 + 4;
    EXPECT_EQ(r.cycles, setup + fill + copy + bytes);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(m.bus.byte(0x4000 + i), i % 32) << "filled byte " << i;
        ASSERT_EQ(m.bus.byte(0x5000 + i), i % 32) << "copied byte " << i;
    }
    EXPECT_EQ(m.bus.byte(0x4100), 0);
    EXPECT_EQ(m.bus.byte(0x5100), 0);
    const std::string text = "QUAZAR3";
    for (uint32_t i = 0; i < text.size(); ++i) EXPECT_EQ(m.bus.byte(0x5101 + i), uint8_t(text[i]));
    EXPECT_EQ(m.bus.byte(0x5108), 0);
    EXPECT_EQ(m.cpu.regs[7], 0x0000ffffu);
    EXPECT_EQ(m.cpu.regs[9], 0x5108u);
}

TEST(BlockAndCallPrograms, a_recursion_through_jsr_link_unlk_and_rts) {
    machine m;
    const program_run r = run_both_ways(m, "m68000_recursion.bin");
    // Each level from 5 down to 1: link, move.l to its frame, move.w, dbf taken, jsr, then
    // move.l back, move.w, unlk, rts. Level 0: the same with dbf expired and bra.s for the jsr.
    const uint64_t level = 16 + 16 + 8 + 10 + 18 + 16 + 8 + 12 + 16;
    const uint64_t last = 16 + 16 + 8 + 14 + 10 + 16 + 8 + 12 + 16;
    EXPECT_EQ(r.cycles, 8 + 4 + 18 + 5 * level + last);
    const uint16_t depths[] = {5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(m.bus.word(0x6000 + 2 * i), depths[i]) << "record " << i;
    EXPECT_EQ(m.cpu.regs[0], 5u);
    EXPECT_EQ(m.cpu.regs[8 + 5], 0x6018u);
    EXPECT_EQ(m.cpu.regs[8 + 6], 0u);
    EXPECT_EQ(m.cpu.regs[16], 0x8000u);
    // The frames stay on the stack, 12 bytes a level: the return address, the caller's A6 and
    // the saved depth. The outermost frame is at 0x7ff8, the deepest at 0x7fbc and links to the
    // one above it.
    EXPECT_EQ(m.bus.word(0x7ff4 + 2), 5);
    EXPECT_EQ(m.bus.word(0x7fc4 + 2), 1);
    EXPECT_EQ(m.bus.word(0x7fbc + 2), 0x7fc8);
    EXPECT_EQ(m.bus.word(0x7ff0 + 2), 0x0422);  // the return address of the outermost call
}

TEST(BlockAndCallPrograms, movep_fills_both_byte_lanes_of_one_block) {
    machine m;
    const program_run r = run_both_ways(m, "m68000_movep_lanes.bin");
    EXPECT_EQ(r.cycles, 12 + 12 + 8 + 24 + 24 + 16 + 24 + 24 + 12 + 16);
    const uint16_t words[] = {0x1155, 0x2266, 0x3377, 0x4488, 0x0033, 0x0044};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m.bus.word(0x6000 + 2 * i), words[i]) << "word " << i;
    EXPECT_EQ(m.cpu.regs[2], 0x11223344u);
    EXPECT_EQ(m.cpu.regs[3], 0x55667788u);
    EXPECT_EQ(m.cpu.regs[4], 0xaaaa0000u);
}

}  // namespace
}  // namespace m68ktest
