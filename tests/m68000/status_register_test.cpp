// MOVE to and from SR and CCR, MOVE USP, and ORI, ANDI and EORI on CCR and SR.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/operand_modes.h"

namespace m68ktest {
namespace {

TEST(MoveToSr, cycles_and_the_refill_of_every_source_mode) {
    const uint64_t to_ccr_or_sr[] = {12, 16, 16, 18, 20, 22, 20, 24, 20, 22, 16};
    for (size_t mode = 0; mode < 11; ++mode) {
        for (uint16_t base : {0x44c0, 0x46c0}) {
            const operand_mode& om = word_source_mode_table[mode];
            SCOPED_TRACE(testing::Message() << om.name << (base == 0x44c0 ? " to CCR" : " to SR"));
            machine m;
            set_sr(m.cpu, 0x2700);
            place_with_operand(m, om, base, 0x2015);
            const run_result r = run_whole(m);
            EXPECT_EQ(r.cycles, to_ccr_or_sr[mode]);
            EXPECT_EQ(m.cpu.sr, base == 0x44c0 ? 0x2715 : 0x2015);
            // The next opcode is read again after the change, then the word after it.
            const uint32_t next = 0x1000 + 2 + 2 * uint32_t(om.extension.size() + (om.mode_bits == 0x3c));
            ASSERT_GE(r.log.size(), 2u);
            EXPECT_EQ(r.log[r.log.size() - 2].address, next);
            EXPECT_EQ(r.log.back().address, next + 2);
        }
    }
}

TEST(MoveToSr, immediate_to_sr_reads_the_next_opcode_twice) {
    machine m;
    set_sr(m.cpu, 0x2000);
    place_instruction(m, 0x1000, {0x46fc, 0x2700, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 16u);
    EXPECT_EQ(access_lines(r.log),
              (lines{"r program 001004 ffff 4e71", "r program 001004 ffff 4e71", "r program 001006 ffff 4e71"}));
    EXPECT_EQ(m.cpu.sr, 0x2700);
}

struct sr_row {
    const char* what;
    uint16_t sr_before;
    std::vector<uint16_t> words;
    uint32_t d0;
    uint16_t sr_after;
};

TEST(MoveToSr, values_that_reach_the_status_register) {
    const sr_row rows[] = {
        {"MOVE D0,SR with all bits", 0x2000, {0x46c0}, 0xffff, 0xa71f},
        {"MOVE D0,CCR keeps the system byte", 0x2700, {0x44c0}, 0x00ff, 0x271f},
        {"MOVE D0,CCR ignores bits 5-15", 0x2000, {0x44c0}, 0xffe0, 0x2000},
        {"ANDI #0,CCR", 0x271f, {0x023c, 0x0000}, 0, 0x2700},
        {"EORI #0x1f,CCR", 0x2715, {0x0a3c, 0x001f}, 0, 0x270a},
        {"EORI #0xff,CCR", 0x2715, {0x0a3c, 0x00ff}, 0, 0x270a},
        {"ORI #0x11,CCR", 0x2700, {0x003c, 0x0011}, 0, 0x2711},
        {"ORI #0xffff,SR", 0x2000, {0x007c, 0xffff}, 0, 0xa71f},
        {"ANDI #0xf8ff,SR", 0x2715, {0x027c, 0xf8ff}, 0, 0x2015},
        {"EORI #0x0700,SR", 0x2300, {0x0a7c, 0x0700}, 0, 0x2400},
    };
    for (const sr_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        set_sr(m.cpu, row.sr_before);
        m.cpu.regs[0] = row.d0;
        std::vector<uint16_t> words = row.words;
        words.insert(words.end(), {nop, nop});
        for (size_t i = 0; i < words.size(); ++i) m.bus.set_word(0x1000 + 2 * uint32_t(i), words[i]);
        set_boundary(m.cpu, 0x1000, words[0], words[1]);
        const run_result r = run_whole(m);
        EXPECT_EQ(m.cpu.sr, row.sr_after);
        EXPECT_EQ(m.cpu.alu_flags, row.sr_after);
        if (words[0] < 0x4000) {
            EXPECT_EQ(r.cycles, 20u);  // the immediate forms
        }
    }
}

TEST(MoveToSr, clearing_s_switches_to_the_user_stack) {
    for (const std::vector<uint16_t>& words :
         {std::vector<uint16_t>{0x46fc, 0x0000}, {0x027c, 0xdfff}, {0x0a7c, 0x2000}}) {
        machine m;
        m.cpu.regs[15] = 0x5000;
        m.cpu.regs[16] = 0x8000;
        set_sr(m.cpu, 0x2000);
        place_instruction(m, 0x1000, {words[0], words[1], nop, nop});
        run_whole(m);
        EXPECT_EQ(m.cpu.address_register(7), 0x5000u);
        EXPECT_EQ(m.cpu.regs[16], 0x8000u);
        EXPECT_EQ(m.cpu.sr & 0x2000, 0);
    }
}

TEST(MoveToSr, refused_in_user_mode_without_touching_the_register) {
    machine m;
    m.cpu.regs[8] = 0x3000;
    m.cpu.regs[16] = 0x8000;
    m.bus.set_long(0x20, 0x4000);
    set_sr(m.cpu, 0x0000);
    place_instruction(m, 0x1000, {0x46d8, nop});  // MOVE (A0)+,SR
    m.cpu.cycles_requested = m.cpu.cycles = 1;
    m.cpu.instruction_hook = [&](uint32_t) {
        if (m.cpu.state == 7) {
            EXPECT_EQ(m.cpu.cycles, 1);  // the refusal charged nothing
        }
    };
    m.cpu.run();
    m.cpu.instruction_hook = nullptr;
    EXPECT_EQ(m.cpu.regs[8], 0x3000u);
    EXPECT_EQ(m.cpu.state, 7);
}

TEST(MoveToSr, a_lowered_mask_takes_the_interrupt_right_after) {
    machine m;
    m.bus.set_long(0x6c, 0x4000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    m.cpu.set_input_line(3, 1);
    place_instruction(m, 0x1000, {0x46fc, 0x2000, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 16u + 44u);
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1004);
}

TEST(MoveToSr, setting_t_traces_the_next_instruction) {
    machine m;
    m.bus.set_long(0x24, 0x4000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    place_instruction(m, 0x1000, {0x007c, 0x8000, nop, nop});
    run_whole(m);  // ORI #0x8000,SR
    EXPECT_EQ(m.cpu.pending_state, 5u);
    const run_result r = run_whole(m);  // the NOP, then the trace
    EXPECT_EQ(r.cycles, 4u + 34u);
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1006);
}

TEST(MoveFromSr, to_memory_reads_first_and_writes_last) {
    const uint64_t cycles[] = {6, 12, 12, 14, 16, 18, 16, 20};
    for (size_t mode = 0; mode < 8; ++mode) {
        const operand_mode& om = word_source_mode_table[mode];
        SCOPED_TRACE(om.name);
        machine m;
        set_sr(m.cpu, 0x2004);
        m.cpu.regs[1] = 0xabcd1234;
        place_with_operand(m, om, 0x40c0, 0x5555);
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, cycles[mode]);
        if (mode == 0) {
            EXPECT_EQ(m.cpu.regs[1], 0xabcd2004u);
            continue;
        }
        EXPECT_EQ(m.bus.word(0x3010), 0x2004);
        ASSERT_GE(r.log.size(), 3u);
        const bus_access& read = r.log[r.log.size() - 3];
        EXPECT_FALSE(read.write);
        EXPECT_EQ(read.address, 0x3010u);
        EXPECT_TRUE(r.log.back().write);
    }
}

TEST(MoveFromSr, to_an_indirect_address) {
    machine m;
    set_sr(m.cpu, 0x2004);
    m.cpu.regs[8] = 0x1000 + 0x2000;
    m.bus.set_word(0x3000, 0x7777);
    place_instruction(m, 0x1000, {0x40d0, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(access_lines(r.log),
              (lines{"r data 003000 ffff 7777", "r program 001004 ffff 4e71", "w data 003000 ffff 2004"}));
    EXPECT_EQ(r.cycles, 12u);
}

TEST(MoveUsp, both_directions_and_a7) {
    machine m;
    m.cpu.regs[15] = 0x5000;
    m.cpu.regs[16] = 0x8000;
    m.cpu.regs[10] = 0x1234;
    set_sr(m.cpu, 0x2700);
    place_instruction(m, 0x1000, {0x4e62, nop, nop});  // MOVE A2,USP
    EXPECT_EQ(run_whole(m).cycles, 4u);
    EXPECT_EQ(m.cpu.regs[15], 0x1234u);
    place_instruction(m, 0x1000, {0x4e6f, nop, nop});  // MOVE USP,A7
    run_whole(m);
    EXPECT_EQ(m.cpu.regs[16], 0x1234u);
    m.cpu.regs[16] = 0x8000;
    place_instruction(m, 0x1000, {0x4e67, nop, nop});  // MOVE A7,USP
    run_whole(m);
    EXPECT_EQ(m.cpu.regs[15], 0x8000u);
}

}  // namespace
}  // namespace m68ktest
