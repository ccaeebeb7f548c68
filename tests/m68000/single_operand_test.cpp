// NEGX, CLR, NEG, NOT, TST and TAS: results and flags on registers and memory in three sizes,
// the order of the read, prefetch and writes, the cycles of every mode, the address errors, and
// TAS's read and write that no slice parts.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

enum : uint16_t { negx = 0x4000, clr = 0x4200, neg = 0x4400, not_ = 0x4600, tst = 0x4a00, tas = 0x4ac0 };

uint16_t opcode_of(uint16_t instruction, int size, uint16_t mode) {
    return instruction == tas ? uint16_t(tas | mode)
                              : uint16_t(instruction |
                                         (size == 1   ? 0
                                          : size == 2 ? 0x40
                                                      : 0x80) |
                                         mode);
}

struct alu_row {
    uint16_t instruction;
    int size;
    uint32_t value;
    uint16_t sr, sr_after;
    uint32_t result;
    int alu_flags;  // -1: not checked
};

const alu_row alu_rows[] = {
    {neg, 1, 0x00, 0x2710, 0x2704, 0x00, 0x04},
    {neg, 1, 0x01, 0x2700, 0x2719, 0xff, 0x19},
    {neg, 1, 0x80, 0x2700, 0x271b, 0x80, 0x1b},
    {neg, 1, 0x7f, 0x2700, 0x2719, 0x81, 0x19},
    {neg, 1, 0xff, 0x2700, 0x2711, 0x01, 0x11},
    {neg, 2, 0x8000, 0x2700, 0x271b, 0x8000, 0x1b},
    {neg, 2, 0x0000, 0x271f, 0x2704, 0x0000, 0x04},
    {neg, 4, 0x00000000, 0x2700, 0x2704, 0x00000000, 0x04},
    {neg, 4, 0x80000000, 0x2700, 0x271b, 0x80000000, 0x1b},
    {neg, 4, 0x00010000, 0x2700, 0x2719, 0xffff0000, 0x19},
    {neg, 4, 0xffff0001, 0x2700, 0x2711, 0x0000ffff, 0x15},
    {neg, 4, 0x00000001, 0x2700, 0x2719, 0xffffffff, 0x19},
    {negx, 1, 0x00, 0x2704, 0x2704, 0x00, 0x04},
    {negx, 1, 0x00, 0x2700, 0x2700, 0x00, 0x04},
    {negx, 1, 0x00, 0x2714, 0x2719, 0xff, 0x19},
    {negx, 1, 0x01, 0x2700, 0x2719, 0xff, 0x19},
    {negx, 1, 0xff, 0x2714, 0x2715, 0x00, 0x15},
    {negx, 1, 0xff, 0x2710, 0x2711, 0x00, 0x15},
    {negx, 1, 0x80, 0x2700, 0x271b, 0x80, 0x1b},
    {negx, 1, 0x80, 0x2710, 0x2711, 0x7f, 0x11},
    {negx, 2, 0x8000, 0x2700, 0x271b, 0x8000, 0x1b},
    {negx, 2, 0xffff, 0x2714, 0x2715, 0x0000, 0x15},
    {negx, 4, 0x80000000, 0x2704, 0x271b, 0x80000000, 0x1b},
    {negx, 4, 0x00010000, 0x2704, 0x2719, 0xffff0000, 0x19},
    {negx, 4, 0x0000ffff, 0x2714, 0x2719, 0xffff0000, 0x19},
    {negx, 4, 0xffffffff, 0x2714, 0x2715, 0x00000000, 0x15},
    {negx, 4, 0xffffffff, 0x2710, 0x2711, 0x00000000, 0x15},
    {negx, 4, 0x00000000, 0x2704, 0x2704, 0x00000000, 0x04},
    {negx, 4, 0x00000001, 0x2700, 0x2719, 0xffffffff, 0x19},
    {not_, 1, 0x00, 0x2700, 0x2708, 0xff, 0x08},
    {not_, 1, 0xff, 0x271f, 0x2714, 0x00, 0x04},
    {not_, 1, 0x80, 0x001f, 0x0010, 0x7f, 0x00},
    {not_, 2, 0x7fff, 0x2700, 0x2708, 0x8000, 0x08},
    {not_, 4, 0xffff0000, 0x2700, 0x2700, 0x0000ffff, 0x04},
    {not_, 4, 0x0000ffff, 0x2704, 0x2708, 0xffff0000, 0x08},
    {not_, 4, 0xffffffff, 0x2700, 0x2704, 0x00000000, 0x04},
    {not_, 4, 0x00000000, 0x2700, 0x2708, 0xffffffff, 0x08},
    {clr, 1, 0xff, 0x271f, 0x2714, 0x00, 0x14},
    {clr, 2, 0xffff, 0x2700, 0x2704, 0x0000, 0x04},
    {clr, 4, 0xffffffff, 0x001f, 0x0014, 0x00000000, 0x14},
    {tst, 1, 0xffffff00, 0x271b, 0x2714, 0xffffff00, 0x14},
    {tst, 1, 0x80, 0x2700, 0x2708, 0x80, 0x08},
    {tst, 2, 0xffff0000, 0x2700, 0x2704, 0xffff0000, 0x04},
    {tst, 2, 0x8000, 0x2703, 0x2708, 0x8000, 0x08},
    {tst, 4, 0x00010000, 0x2704, 0x2700, 0x00010000, 0x00},
    {tst, 4, 0x0000ffff, 0x2708, 0x2700, 0x0000ffff, 0x00},
    {tst, 4, 0xffff0000, 0x2700, 0x2708, 0xffff0000, 0x08},
    {tst, 4, 0x80000000, 0x2700, 0x2708, 0x80000000, 0x08},
    {tst, 4, 0x00000000, 0x2702, 0x2704, 0x00000000, 0x04},
    {tas, 1, 0x00, 0x271b, 0x2714, 0x80, 0x14},
    {tas, 1, 0x80, 0x2700, 0x2708, 0x80, 0x08},
    {tas, 1, 0xff, 0x2700, 0x2708, 0xff, 0x08},
    {tas, 1, 0x7f, 0x2704, 0x2700, 0xff, 0x00},
};

uint32_t size_mask(int size) { return size == 1 ? 0xffu : size == 2 ? 0xffffu : 0xffffffffu; }

TEST(SingleOperand, results_and_flags_on_a_register) {
    for (const alu_row& row : alu_rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.instruction << " ." << row.size << " " << row.value << " sr "
                                        << row.sr);
        machine m;
        set_sr(m.cpu, row.sr);
        // The bits above the size are kept (TST's value fills the register on purpose).
        const uint32_t above = row.instruction == tst ? 0 : 0x5a5a5a5a & ~size_mask(row.size);
        m.cpu.regs[0] = above | row.value;
        place_instruction(m, 0x1000, {opcode_of(row.instruction, row.size, 0), nop, nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(m.cpu.regs[0], above | row.result);
        EXPECT_EQ(m.cpu.sr, row.sr_after);
        if (row.alu_flags >= 0) {
            EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
        }
        const bool long_register = row.size == 4 && row.instruction != tst;
        EXPECT_EQ(r.cycles, long_register ? 6u : 4u);
    }
}

TEST(SingleOperand, results_and_flags_on_memory) {
    for (const alu_row& row : alu_rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.instruction << " ." << row.size << " " << row.value << " sr "
                                        << row.sr);
        machine m;
        set_sr(m.cpu, row.sr);
        m.cpu.regs[8] = 0x3000;
        const uint32_t value = row.value & size_mask(row.size);
        if (row.size == 1)
            m.bus.byte(0x3000) = uint8_t(value);
        else if (row.size == 2)
            m.bus.set_word(0x3000, uint16_t(value));
        else
            m.bus.set_long(0x3000, value);
        place_instruction(m, 0x1000, {opcode_of(row.instruction, row.size, 0x10), nop, nop});
        run_whole(m);
        const uint32_t stored = row.size == 1   ? m.bus.byte(0x3000)
                                : row.size == 2 ? m.bus.word(0x3000)
                                                : uint32_t(m.bus.word(0x3000)) << 16 | m.bus.word(0x3002);
        EXPECT_EQ(stored, row.result & size_mask(row.size));
        EXPECT_EQ(m.cpu.sr, row.sr_after);
        if (row.alu_flags >= 0) {
            EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
        }
    }
}

struct mode_row {
    const char* name;
    uint16_t mode_bits;
    std::vector<uint16_t> extension;
    uint32_t a0;
    uint64_t rmw[3], test[3], test_and_set;  // cycles for .b, .w, .l
};

// Each puts the operand at 0x3000.
const mode_row mode_rows[] = {
    {"dreg", 0x00, {}, 0x0000, {4, 4, 6}, {4, 4, 4}, 4},
    {"ind", 0x10, {}, 0x3000, {12, 12, 20}, {8, 8, 12}, 14},
    {"postinc", 0x18, {}, 0x3000, {12, 12, 20}, {8, 8, 12}, 14},
    {"predec", 0x20, {}, 0x3004, {14, 14, 22}, {10, 10, 14}, 16},
    {"adisp", 0x28, {0x0100}, 0x2f00, {16, 16, 24}, {12, 12, 16}, 18},
    {"aindex", 0x30, {0x1880}, 0x3080, {18, 18, 26}, {14, 14, 18}, 20},  // D1.l = 0, d8 = -128
    {"absw", 0x38, {0x3000}, 0x0000, {16, 16, 24}, {12, 12, 16}, 18},
    {"absl", 0x39, {0x0000, 0x3000}, 0x0000, {20, 20, 28}, {16, 16, 20}, 22},
};

run_result run_mode(machine& m, const mode_row& mode, uint16_t opcode, uint32_t a0) {
    m.cpu.regs[8] = a0;
    m.cpu.regs[1] = 0;
    std::vector<uint16_t> words = {opcode};
    words.insert(words.end(), mode.extension.begin(), mode.extension.end());
    words.insert(words.end(), {nop, nop});
    place_words(m, 0x1000, words);
    return run_whole(m);
}

TEST(SingleOperand, cycles_and_accesses_of_every_mode) {
    for (const mode_row& mode : mode_rows) {
        for (const int size : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << mode.name << " ." << size);
            const uint32_t a0 = mode.mode_bits == 0x20 ? uint32_t(0x3000 + (size == 4 ? 4 : size)) : mode.a0;
            for (const uint16_t instruction : {negx, clr, neg, not_}) {
                machine m;
                m.bus.set_long(0x3000, 0x12345678);
                const run_result r = run_mode(m, mode, opcode_of(instruction, size, mode.mode_bits), a0);
                EXPECT_EQ(r.cycles, mode.rmw[size == 1 ? 0 : size == 2 ? 1 : 2]);
                if (mode.mode_bits == 0) continue;
                // Every operand word is read before the first write, the low word of a long
                // written first, and the prefetch comes between the reads and the writes.
                const size_t writes = size == 4 ? 2 : 1;
                const size_t n = r.log.size();
                EXPECT_EQ(r.log[n - writes - 1].space, 1);
                EXPECT_EQ(r.log[n - writes - 2].address, size == 4 ? 0x3002u : 0x3000u);
                EXPECT_TRUE(r.log[n - 1].write);
                EXPECT_EQ(r.log[n - 1].address, 0x3000u);
                if (size == 4) {
                    EXPECT_EQ(r.log[n - 2].address, 0x3002u);
                    EXPECT_EQ(r.log[n - writes - 3].address, 0x3000u);
                }
                if (instruction == clr) {
                    EXPECT_EQ(m.bus.word(0x3000), size == 1 ? 0x0034 : 0);
                }
            }
            machine t;
            const run_result r = run_mode(t, mode, opcode_of(tst, size, mode.mode_bits), a0);
            EXPECT_EQ(r.cycles, mode.test[size == 1 ? 0 : size == 2 ? 1 : 2]);
            for (const bus_access& a : r.log) EXPECT_FALSE(a.write);
        }
        machine m;
        m.bus.byte(0x3000) = 0x01;
        const run_result r =
            run_mode(m, mode, opcode_of(tas, 1, mode.mode_bits), mode.mode_bits == 0x20 ? 0x3001 : mode.a0);
        EXPECT_EQ(r.cycles, mode.test_and_set);
        if (mode.mode_bits != 0) {
            EXPECT_EQ(m.bus.byte(0x3000), 0x81);
            // The read and the write of the byte, then the prefetch.
            const size_t n = r.log.size();
            EXPECT_FALSE(r.log[n - 3].write);
            EXPECT_TRUE(r.log[n - 2].write);
            EXPECT_EQ(r.log[n - 2].start, r.log[n - 3].start + 6);
            EXPECT_EQ(r.log[n - 1].space, 1);
        }
    }
}

TEST(SingleOperand, a_byte_on_a7_steps_it_by_two) {
    for (const uint16_t opcode : {uint16_t(0x441f), uint16_t(0x4427), uint16_t(0x4a1f), uint16_t(0x4ae7)}) {
        machine m;
        set_sr(m.cpu, 0x2700);
        m.cpu.regs[15] = 0x5000;
        m.cpu.regs[16] = 0x3000;
        place_instruction(m, 0x1000, {opcode, nop, nop});
        run_whole(m);
        EXPECT_EQ(m.cpu.regs[16], (opcode & 0x38) == 0x18 ? 0x3002u : 0x2ffeu) << std::hex << opcode;
        EXPECT_EQ(m.cpu.regs[15], 0x5000u);
    }
    machine m;
    m.cpu.regs[8] = 0x3000;
    place_instruction(m, 0x1000, {0x4218, nop, nop});  // CLR.B (A0)+
    run_whole(m);
    EXPECT_EQ(m.cpu.regs[8], 0x3001u);
}

TEST(SingleOperand, odd_word_and_long_operands_are_address_errors) {
    // The register has moved as far as the failing read: (An)+ .w by 2, (An)+ .l not yet,
    // -(An) before the read; the frame has the PC of the mode and the operand is unchanged.
    const struct {
        uint16_t opcode;
        uint32_t a0, a0_after, frame_pc;
        uint64_t cycles;
    } rows[] = {
        {0x4458, 0x3001, 0x3003, 0x1002, 8},   // NEG.W (A0)+
        {0x4498, 0x3001, 0x3001, 0x1002, 8},   // NEG.L (A0)+
        {0x4a60, 0x3003, 0x3001, 0x1004, 10},  // TST.W -(A0)
        {0x4aa0, 0x3005, 0x3001, 0x1002, 10},  // TST.L -(A0)
        {0x4250, 0x3001, 0x3001, 0x1002, 8},   // CLR.W (A0)
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.opcode);
        machine m;
        m.bus.set_long(0x0c, 0x4000);
        m.bus.set_word(0x4000, nop);
        m.cpu.regs[16] = 0x8000;
        set_sr(m.cpu, 0x2700);
        m.cpu.regs[8] = row.a0;
        m.bus.set_long(0x3000, 0x11223344);
        place_instruction(m, 0x1000, {row.opcode, nop, nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, row.cycles + 50);
        EXPECT_EQ(m.cpu.regs[8], row.a0_after);
        EXPECT_EQ(m.bus.word(0x8000 - 2), uint16_t(row.frame_pc));
        EXPECT_EQ(m.bus.word(0x8000 - 6), 0x2700);
        EXPECT_EQ(m.bus.word(0x3000), 0x1122);
        for (const bus_access& a : r.log) EXPECT_FALSE(a.write && a.address < 0x4000);
    }
}

TEST(SingleOperand, no_slice_parts_the_read_and_the_write_of_tas) {
    for (int32_t left = 1; left <= 4; ++left) {
        machine m;
        m.cpu.regs[8] = 0x3000;
        place_instruction(m, 0x1000, {0x4ad0, nop, nop});  // TAS (A0)
        m.cpu.cycles_requested = m.cpu.cycles = left;
        m.cpu.run();
        ASSERT_EQ(m.bus.log.size(), 2u);
        EXPECT_TRUE(m.bus.log[1].write);
        EXPECT_EQ(m.bus.log[1].mask, m.bus.log[0].mask);
        EXPECT_EQ(m.cpu.cycles_owed, 10 - left);
    }
}

TEST(SingleOperand, a_long_register_stopped_at_its_prefetch_has_only_its_low_word) {
    machine m;
    m.cpu.regs[2] = 0xffff0000;
    place_instruction(m, 0x1000, {0x4682, nop, nop});  // NOT.L D2
    m.cpu.cycles_requested = m.cpu.cycles = 4;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[2], 0xffffffffu);
    EXPECT_EQ(m.cpu.sr & 0x0c, 0);
    m.cpu.cycles_requested = m.cpu.cycles = 2;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[2], 0x0000ffffu);
}

}  // namespace
}  // namespace m68ktest
