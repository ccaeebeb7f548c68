// Scc: the sixteen conditions over every flag combination, the two paths on a data register,
// the read before the write on memory, the register-mask step of the false path, the cycles.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

bool holds(int condition, uint16_t sr) {
    const bool c = sr & 1, v = sr & 2, z = sr & 4, n = sr & 8;
    switch (condition) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}

// The test value that a held condition leaves: the flag's own bit for CS, EQ, VS and MI.
int32_t test_value(int condition) {
    switch (condition) {
    case 5: return 0x01;
    case 7: return 0x04;
    case 9: return 0x02;
    case 11: return 0x08;
    default: return 1;
    }
}

TEST(SetOnCondition, every_condition_over_every_flag_combination_on_a_register) {
    machine m;
    for (int condition = 0; condition < 16; ++condition) {
        for (uint16_t flags = 0; flags < 32; ++flags) {
            SCOPED_TRACE(testing::Message() << "condition " << condition << " flags " << flags);
            set_sr(m.cpu, 0x2700 | flags);
            m.cpu.regs[3] = 0x12345678;
            place_instruction(m, 0x1000, {uint16_t(0x50c3 | condition << 8), nop, nop});  // Scc D3
            const run_result r = run_whole(m);
            const bool yes = holds(condition, flags);
            EXPECT_EQ(m.cpu.regs[3], yes ? 0x123456ffu : 0x12345600u);
            EXPECT_EQ(r.cycles, yes ? 6u : 4u);
            EXPECT_EQ(m.cpu.sr, 0x2700 | flags);
            EXPECT_EQ(m.cpu.condition, yes ? test_value(condition) : 0);
            EXPECT_EQ(m.cpu.alu_flags, (flags & 0x10) | (yes ? 0x08 : 0x04));
        }
    }
}

struct memory_mode {
    const char* name;
    uint16_t mode_bits;
    std::vector<uint16_t> extension;
    uint32_t a0, a0_after;
    uint64_t cycles;
};

// Each puts the byte at 0x3001 (the low lane).
const memory_mode memory_modes[] = {
    {"ind", 0x10, {}, 0x3001, 0x3001, 12},
    {"postinc", 0x18, {}, 0x3001, 0x3002, 12},
    {"predec", 0x20, {}, 0x3002, 0x3001, 14},
    {"adisp", 0x28, {0xfff1}, 0x3010, 0x3010, 16},
    {"aindex", 0x30, {0x1801}, 0x2000, 0x2000, 18},  // D1.l = 0x1000, d8 = 1
    {"absw", 0x38, {0x3001}, 0, 0, 16},
    {"absl", 0x39, {0x0000, 0x3001}, 0, 0, 20},
};

void place_memory_form(machine& m, const memory_mode& mode, uint16_t opcode) {
    m.cpu.regs[8] = mode.a0;
    m.cpu.regs[1] = 0x1000;
    std::vector<uint16_t> words = {uint16_t(opcode | mode.mode_bits)};
    words.insert(words.end(), mode.extension.begin(), mode.extension.end());
    words.insert(words.end(), {nop, nop});
    place_words(m, 0x1000, words);
}

TEST(SetOnCondition, memory_reads_then_writes_the_byte_on_either_path) {
    for (const memory_mode& mode : memory_modes) {
        for (const bool carry : {false, true}) {
            SCOPED_TRACE(testing::Message() << mode.name << " carry " << carry);
            machine m;
            set_sr(m.cpu, carry ? 0x2701 : 0x2700);
            m.bus.set_word(0x3000, 0xa55a);
            place_memory_form(m, mode, 0x55c0);  // SCS
            const run_result r = run_whole(m);
            EXPECT_EQ(r.cycles, mode.cycles);
            EXPECT_EQ(m.bus.word(0x3000), carry ? 0xa5ff : 0xa500);
            EXPECT_EQ(m.cpu.regs[8], mode.a0_after);
            const size_t n = r.log.size();
            ASSERT_GE(n, 3u);
            const bus_access& read = r.log[n - 3];
            const bus_access& prefetch = r.log[n - 2];
            const bus_access& write = r.log[n - 1];
            EXPECT_FALSE(read.write);
            EXPECT_EQ(read.address, 0x3000u);
            EXPECT_EQ(read.mask, 0x00ff);
            EXPECT_EQ(prefetch.space, 1);
            EXPECT_TRUE(write.write);
            EXPECT_EQ(write.mask, 0x00ff);
            EXPECT_EQ(write.data, carry ? 0xffff : 0x0000);
            EXPECT_EQ(m.cpu.pc, 0x1002 + 2 * mode.extension.size() + 2);
        }
    }
}

TEST(SetOnCondition, a7_steps_by_two) {
    for (const uint16_t opcode : {uint16_t(0x50df), uint16_t(0x50e7)}) {  // ST (A7)+, ST -(A7)
        machine m;
        set_sr(m.cpu, 0x2700);
        m.cpu.regs[15] = 0x5000;
        m.cpu.regs[16] = 0x3000;
        place_instruction(m, 0x1000, {opcode, nop, nop});
        run_whole(m);
        EXPECT_EQ(m.cpu.regs[16], opcode == 0x50df ? 0x3002u : 0x2ffeu);
        EXPECT_EQ(m.cpu.regs[15], 0x5000u);
    }
}

TEST(SetOnCondition, the_false_path_takes_the_register_mask_step) {
    const struct {
        uint16_t mask, mask_after;
        uint32_t selected;
    } rows[] = {
        {0x0000, 0x0000, 0}, {0x0006, 0x0004, 1}, {0x0001, 0x0000, 0}, {0x0120, 0x0100, 5}, {0x8000, 0x0000, 16},
    };
    for (const auto& row : rows) {
        for (const uint16_t opcode : {uint16_t(0x51d0), uint16_t(0x50d0)}) {  // SF (A0), ST (A0)
            machine m;
            set_sr(m.cpu, 0x2700);
            m.cpu.regs[8] = 0x3000;
            m.cpu.word_temp = row.mask;
            m.cpu.register_index = 99;
            place_instruction(m, 0x1000, {opcode, nop, nop});
            run_whole(m);
            if (opcode == 0x51d0) {
                EXPECT_EQ(m.cpu.word_temp, row.mask_after);
                EXPECT_EQ(m.cpu.register_index, row.selected);
            } else {
                EXPECT_EQ(m.cpu.word_temp, row.mask);
                EXPECT_EQ(m.cpu.register_index, 99u);
            }
        }
    }
}

TEST(SetOnCondition, the_byte_written_is_decided_before_the_stop_at_the_prefetch) {
    // Stopped after the prefetch, the instruction writes what the condition gave then.
    machine m;
    set_sr(m.cpu, 0x2704);
    m.cpu.regs[8] = 0x3000;
    place_instruction(m, 0x1000, {0x57d0, nop, nop});  // SEQ (A0)
    m.cpu.cycles_requested = m.cpu.cycles = 8;
    m.cpu.run();
    EXPECT_NE(m.cpu.resume_step, 0);
    EXPECT_EQ(m.bus.log.size(), 2u);
    m.cpu.cycles_requested = m.cpu.cycles = 4;
    m.cpu.run();
    EXPECT_EQ(m.bus.byte(0x3000), 0xff);
    EXPECT_EQ(m.cpu.condition, 4);
}

}  // namespace
}  // namespace m68ktest
