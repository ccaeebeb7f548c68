// CHK.W: the comparison, the flags, the cycles of every source mode and the exception.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/operand_modes.h"

namespace m68ktest {
namespace {

machine& chk_machine(machine& m) {
    m.bus.set_long(0x18, 0x4000);
    m.bus.set_word(0x4000, nop);
    m.bus.set_word(0x4002, nop);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2710);  // X set: it must survive
    return m;
}

struct compare_row {
    uint16_t value, bound;
    bool trap;
    uint64_t cycles;  // CHK D1,D0
    uint16_t flags;   // N and Z of the value, X kept
};

TEST(Chk, the_register_word_against_zero_and_the_bound) {
    const compare_row rows[] = {
        {5, 5, false, 10, 0x10},           {0, 0xffff, true, 38, 0x14},  // above -1
        {0xffff, 0x7fff, true, 38, 0x18},                                // bound - value gives N and V: above
        {0xffff, 0, true, 40, 0x18},                                     // negative only
        {0x8000, 0x7fff, true, 38, 0x18},                                // the subtraction overflows
        {0x7fff, 0x7fff, false, 10, 0x10}, {0, 0, false, 10, 0x14},
    };
    for (const compare_row& row : rows) {
        SCOPED_TRACE(testing::Message() << "value " << row.value << " bound " << row.bound);
        machine m;
        chk_machine(m);
        m.cpu.regs[0] = 0xabcd0000u | row.value;
        m.cpu.regs[1] = row.bound;
        set_sr(m.cpu, 0x271f);  // N, Z, V and C are replaced
        place_instruction(m, 0x1000, {0x4181, nop, nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, row.cycles);
        const uint16_t codes = row.trap ? m.bus.word(0x7ffa) : m.cpu.sr;
        EXPECT_EQ(codes & 0x1f, row.flags);
        EXPECT_EQ(m.cpu.pc, row.trap ? 0x4002u : 0x1004u);
        EXPECT_EQ(m.cpu.regs[0], 0xabcd0000u | row.value);
    }
}

TEST(Chk, cycles_of_every_source_mode) {
    // no trap, above the bound, negative only
    const uint64_t cycles[][3] = {{10, 38, 40}, {14, 42, 44}, {14, 42, 44}, {16, 44, 46}, {18, 46, 48}, {20, 48, 50},
                                  {18, 46, 48}, {22, 50, 52}, {18, 46, 48}, {20, 48, 50}, {14, 42, 44}};
    const uint16_t values[] = {5, 20, 0xfff0};
    for (size_t mode = 0; mode < 11; ++mode) {
        for (int outcome = 0; outcome < 3; ++outcome) {
            const operand_mode& om = word_source_mode_table[mode];
            SCOPED_TRACE(testing::Message() << om.name << " outcome " << outcome);
            machine m;
            chk_machine(m);
            m.cpu.regs[0] = values[outcome];
            place_with_operand(m, om, 0x4180, 10);
            const run_result r = run_whole(m);
            EXPECT_EQ(r.cycles, cycles[mode][outcome]);
            if (outcome > 0) {
                // The pushed PC is the address of the next instruction.
                const uint32_t length = 2 + 2 * uint32_t(om.extension.size() + (om.mode_bits == 0x3c));
                EXPECT_EQ(m.bus.word(0x7ffe), 0x1000 + length);
            }
        }
    }
}

TEST(Chk, the_frame_of_a_trap) {
    machine m;
    chk_machine(m);
    m.cpu.regs[16] = 0x1000;
    m.cpu.regs[0] = 0xffff;
    m.cpu.regs[1] = 0;
    set_sr(m.cpu, 0x0000);
    place_instruction(m, 0x2000, {0x4181, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(m.cpu.regs[16], 0x0ffau);
    EXPECT_EQ(m.bus.word(0x0ffa), 0x0008);  // the status register with the codes of the check
    EXPECT_EQ(m.bus.word(0x0ffc), 0x0000);
    EXPECT_EQ(m.bus.word(0x0ffe), 0x2002);
    EXPECT_EQ(r.log[3].address, 0x18u);
    EXPECT_EQ(r.log[4].address, 0x1au);
    EXPECT_EQ(m.cpu.sr, 0x2008);  // S set, T clear, the codes of the check
    EXPECT_EQ(m.cpu.condition, 8);
}

TEST(Chk, an_odd_postincrement_has_already_moved_the_register) {
    machine m;
    m.bus.set_long(0x0c, 0x4000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    m.cpu.regs[8] = 0x3001;
    place_instruction(m, 0x1000, {0x4198, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(m.cpu.regs[8], 0x3003u);
    EXPECT_EQ(r.log[0].address, 0x7ffeu) << "the frame's first write: the odd read made no bus cycle";
    EXPECT_EQ(m.bus.word(0x8000 - 14 + 4), 0x3001);  // the access address in the frame
}

TEST(Chk, only_the_low_word_is_checked) {
    machine m;
    chk_machine(m);
    m.cpu.regs[3] = 0x1234000a;
    place_instruction(m, 0x1000, {0x47bc, 10, nop, nop});  // CHK #10,D3
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 14u);
    EXPECT_EQ(r.log.back().address, 0x1006u);
    EXPECT_EQ(m.cpu.next_opcode, nop);
}

}  // namespace
}  // namespace m68ktest
