// OR, AND and EOR: results and flags (N and Z of the result, V and C cleared, X kept), the bus
// order and cycles of every source and destination mode, address errors, and what a slice or an
// interrupt sees between the halves of a long.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "tests/m68000/alu_forms_support.h"

namespace m68ktest {
namespace {

struct logic_register_row {
    const char* what;
    std::vector<uint16_t> words;
    uint32_t d1, d2;
    uint16_t codes_before;
    uint32_t after;  // D1
    uint16_t codes;
    uint16_t alu_flags;
    uint64_t cycles;
};

TEST(Logic, register_and_immediate_forms) {
    const logic_register_row rows[] = {
        {"or.b D1,D1 keeps D1, N from bit 7", {0x8201}, 0x12345680, 0, 0x00, 0x12345680, 0x08, 0x08, 4},
        {"eor.b D1,D1 clears the low byte only", {0xb301}, 0x12345678, 0, 0x0f, 0x12345600, 0x04, 0x04, 4},
        {"and.w: Z from the low word, the high word kept",
         {0xc242},
         0xffff00ff,
         0x0000ff00,
         0x00,
         0xffff0000,
         0x04,
         0x04,
         4},
        {"eor.w takes its source from bits 9-11", {0xb541}, 0x0000ffff, 0x00008000, 0x10, 0x00007fff, 0x10, 0x10, 4},
        {"or.l: a zero low half, a high half that is not", {0x8282}, 0x00010000, 0, 0x04, 0x00010000, 0x00, 0x00, 8},
        {"or.l: zero", {0x8282}, 0, 0, 0x00, 0, 0x04, 0x04, 8},
        {"or.l: N is bit 31, not bit 15", {0x8282}, 0x00018000, 0, 0x00, 0x00018000, 0x00, 0x00, 8},
        {"or.l: a zero high half keeps the low half's flags in alu_flags apart",
         {0x8282},
         0x00000001,
         0,
         0x00,
         0x00000001,
         0x00,
         0x04,
         8},
        {"eor.l D1,D1 clears it all; V and C cleared, X kept", {0xb381}, 0xdeadbeef, 0, 0x13, 0, 0x14, 0x14, 8},
        {"or.b #imm uses only the low byte", {0x823c, 0xff00}, 0x12345600, 0, 0x00, 0x12345600, 0x04, 0x04, 8},
        {"and.w #imm", {0xc27c, 0x8001}, 0x1234ffff, 0, 0x00, 0x12348001, 0x08, 0x08, 8},
        {"and.l #imm takes the first word as the high half",
         {0xc2bc, 0x8000, 0x00ff},
         0xffffffff,
         0,
         0x10,
         0x800000ff,
         0x18,
         0x18,
         16},
    };
    for (const logic_register_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        set_sr(m.cpu, uint16_t(0x2700 | row.codes_before));
        place_at_0x1000(m, row.words);
        m.cpu.regs[1] = row.d1;
        m.cpu.regs[2] = row.d2;
        const run_result r = expect_resumable(m);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(r.record.regs[1], row.after);
        EXPECT_EQ(r.record.regs[2], row.d2);
        EXPECT_EQ(r.record.sr, 0x2700 | row.codes);
        EXPECT_EQ(r.record.alu_flags, row.alu_flags);
        EXPECT_EQ(r.record.pc, 0x1000 + 2 * row.words.size() + 2);
    }
}

struct logic_source_row {
    ea_case mode;
    const char* word_tokens;
    uint64_t word_cycles;
    const char* long_tokens;
    uint64_t long_cycles;
};

TEST(Logic, every_source_mode_into_a_data_register) {
    const logic_source_row rows[] = {
        {{"dreg", 0x05, {}}, "P", 4, "P +4", 8},
        {memory_cases[0], "R P", 8, "R R P +2", 14},
        {memory_cases[1], "R P", 8, "R R P +2", 14},
        {memory_cases[2], "+2 R P", 10, "+2 R R P +2", 16},
        {memory_cases[3], "P R P", 12, "P R R P +2", 18},
        {memory_cases[4], "+2 P R P", 14, "+2 P R R P +2", 20},
        {memory_cases[5], "P R P", 12, "P R R P +2", 18},
        {memory_cases[6], "P P R P", 16, "P P R R P +2", 22},
        {pc_relative_cases[0], "P P P", 12, "P P P P +2", 18},
        {pc_relative_cases[1], "+2 P P P", 14, "+2 P P P P +2", 20},
        {{"imm", 0x3c, {}}, "P P", 8, "P P P +4", 16},
    };
    for (const logic_source_row& row : rows) {
        for (const uint32_t size : {1u, 2u, 4u}) {
            SCOPED_TRACE(testing::Message() << "and " << row.mode.name << " size " << size);
            machine m;
            set_sr(m.cpu, 0x2713);  // X kept, V and C cleared
            set_ea_registers(m, row.mode, size);
            m.bus.set_long(0x3010, 0x92345678);
            const uint32_t value = size == 1 ? 0x92 : size == 2 ? 0x9234 : 0x92345678;
            std::vector<uint16_t> immediate;
            if (row.mode.bits == 0x3c)
                immediate = size == 4 ? std::vector<uint16_t>{0x9234, 0x5678} : std::vector<uint16_t>{uint16_t(value)};
            const uint16_t opmode = size == 1 ? 0x000 : size == 2 ? 0x040 : 0x080;
            place_at_0x1000(
                m, words_of(uint16_t(0xc000 | 1 << 9 | opmode | row.mode.bits), {row.mode.extension, immediate}));
            m.cpu.regs[5] = value;
            m.cpu.regs[1] = 0xffffffff;
            const run_result r = expect_resumable(m);
            EXPECT_EQ(bus_tokens(r), size == 4   ? std::string(row.long_tokens)
                                     : size == 1 ? byte_tokens(row.word_tokens)
                                                 : std::string(row.word_tokens));
            EXPECT_EQ(r.cycles, size == 4 ? row.long_cycles : row.word_cycles);
            EXPECT_EQ(r.record.regs[1], size == 1 ? 0xffffff92 : size == 2 ? 0xffff9234 : 0x92345678);
            EXPECT_EQ(r.record.sr, 0x2718);
        }
    }
}

TEST(Logic, every_memory_destination_reads_prefetches_and_writes_back) {
    // eor.b, .w, .l D1,<ea> with D1 all ones on the long 0x0000ffff; and.l leaves the long as it is
    // and still writes it back.
    expect_in_every_memory_mode(
        {{1, 0xb300, {}, 0x0000ffff, {{0x3010, 0xff}}, 0x2708},
         {2, 0xb340, {}, 0x0000ffff, {{0x3010, 0xff}, {0x3011, 0xff}}, 0x2708},
         {4, 0xb380, {}, 0x0000ffff, {{0x3010, 0xff}, {0x3011, 0xff}, {0x3012, 0x00}, {0x3013, 0x00}}, 0x2708},
         {4, 0xc380, {}, 0x1234ffff, {{0x3010, 0x12}, {0x3011, 0x34}, {0x3012, 0xff}, {0x3013, 0xff}}, 0x2700}},
        0xffffffff, rmw_tokens, rmw_cycles);
}

TEST(Logic, an_odd_operand_takes_the_address_error_before_anything_changes) {
    const odd_operand_row rows[] = {
        {"or.w (A2)+,D1: A2 already moved", {0x825a}, 0x3011, 0, 8, 0x11, 0x1002, 0x3013, 0},
        {"or.w -(A2),D1", {0x8262}, 0x3013, 0, 10, 0x11, 0x1004, 0x3011, 0},
        {"or.l (A2)+,D1: A2 not moved yet", {0x829a}, 0x3011, 0, 8, 0x11, 0x1002, 0x3011, 0},
        {"or.l -(A2),D1", {0x82a2}, 0x3015, 0, 10, 0x11, 0x1002, 0x3011, 0},
        {"and.w (16,PC),D1 reads the program space", {0xc27a, 0x200f}, 0, 0, 12, 0x12, 0x1002, 0, 0},
        {"and.l (8,A2,D3.W),D1", {0xc2b2, 0x3008}, 0x3001, 0, 14, 0x11, 0x1002, 0x3001, 0},
        {"and.l (xxx).L,D1", {0xc2b9, 0x0000, 0x3011}, 0, 0, 16, 0x11, 0x1006, 0, 0},
        {"eor.w D1,-(A2)", {0xb362}, 0x3013, 0, 10, 0x11, 0x1004, 0x3011, 0},
        {"eor.l D1,-(A2)", {0xb3a2}, 0x3015, 0, 10, 0x11, 0x1002, 0x3011, 0},
        {"and.w D1,(16,A2)", {0xc36a, 0x0010}, 0x3001, 0, 12, 0x11, 0x1002, 0x3001, 0},
        {"or.l D1,(xxx).W", {0x83b8, 0x3011}, 0, 0, 12, 0x11, 0x1004, 0, 0},
    };
    for (const odd_operand_row& row : rows) expect_address_error(row, 0x2700);
}

TEST(Logic, a_slice_that_ends_at_the_final_prefetch_of_a_long) {
    // or.l D2,D1: the low half and its flags are in place, the high half waits.
    machine m;
    set_sr(m.cpu, 0x2700);
    place_at_0x1000(m, {0x8282});
    m.cpu.regs[1] = 0x00018000;
    m.cpu.regs[2] = 0;
    run_slice(m, 4);
    EXPECT_EQ(m.cpu.resume_step, 2);
    EXPECT_EQ(m.cpu.sr, 0x2708);
    run_slice(m, 4);
    EXPECT_EQ(m.cpu.regs[1], 0x00018000u);
    EXPECT_EQ(m.cpu.sr, 0x2700);

    // and.l (A2),D1: both halves are formed before the prefetch, the high word written after it.
    machine n;
    set_sr(n.cpu, 0x2700);
    place_at_0x1000(n, {0xc292});
    n.cpu.regs[1] = 0x12345678;
    n.cpu.regs[10] = 0x3010;
    n.bus.set_long(0x3010, 0x0000f0f0);
    run_slice(n, 12);
    EXPECT_EQ(n.cpu.regs[1], 0x12345070u);
    EXPECT_EQ(n.cpu.sr, 0x2700);
    run_slice(n, 4);
    EXPECT_EQ(n.cpu.regs[1], 0x00005070u);
    EXPECT_EQ(n.cpu.sr, 0x2700);
}

TEST(Logic, the_interrupt_is_sampled_where_each_form_samples_it) {
    const interrupt_sample_row rows[] = {
        {"or.w D2,D1 samples before its prefetch", {0x8242}, 0, 4, false},
        {"or.l D2,D1 samples after it", {0x8282}, 0, 8, true},
        {"or.w (A2),D1: during the operand read", {0x8252}, 0, 8, true},
        {"or.w (A2),D1: not during the prefetch", {0x8252}, 1, 8, false},
        {"or.l (A2),D1: during the prefetch", {0x8292}, 2, 14, true},
        {"eor.w D1,(A2): during the prefetch", {0xb352}, 1, 12, true},
        {"eor.w D1,(A2): not during the write", {0xb352}, 2, 12, false},
        {"eor.l D1,(A2): during the first write", {0xb392}, 3, 20, true},
        {"eor.l D1,(A2): not during the second", {0xb392}, 4, 20, false},
    };
    for (const interrupt_sample_row& row : rows) expect_sample(row);
}

TEST(Logic, a_checksum_program_with_eor_and_shifts) {
    const char* fixture = "m68000_logic_checksum.bin";
    const program_run whole = run_program(fixture);
    ASSERT_TRUE(whole.stopped);
    // The sum, its masked copy, 0x5555 EOR the sum, the status word, and the long with bit 31 set
    // and bit 15 cleared.
    EXPECT_EQ(words_at(whole, 0x3000, 6), (std::vector<uint16_t>{0x542c, 0x0420, 0x0179, 0x2708, 0x8000, 0x542c}));
    expect_same_in_random_slices(fixture, whole, 23);
}

}  // namespace
}  // namespace m68ktest
