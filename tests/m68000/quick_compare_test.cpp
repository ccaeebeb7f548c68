// ADDQ, SUBQ, CMP, CMPA, CMPM and CMPI: flags at the carry and overflow corners, the bus order and
// cycles of every mode, the register steps of CMPM, address errors and the interrupt sample.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "tests/m68000/alu_forms_support.h"

namespace m68ktest {
namespace {

struct compare_register_row {
    const char* what;
    std::vector<uint16_t> words;
    int reg;  // the register that changes, or that is compared
    uint32_t before;
    uint32_t d1;  // the source of the register compares
    uint16_t codes_before;
    uint32_t after;
    uint16_t codes;
    uint16_t alu_flags;
    uint64_t cycles;
};

TEST(QuickCompare, register_forms_at_the_carry_and_overflow_corners) {
    const compare_register_row rows[] = {
        {"addq.b #1 on 0xff", {0x5201}, 1, 0x123456ff, 0, 0x00, 0x12345600, 0x15, 0x15, 4},
        {"addq.b #1 on 0x7f", {0x5201}, 1, 0x0000007f, 0, 0x00, 0x00000080, 0x0a, 0x0a, 4},
        {"addq.b #8 (field 0) on 0xf8", {0x5001}, 1, 0x000000f8, 0, 0x00, 0x00000000, 0x15, 0x15, 4},
        {"subq.w #1 on 0", {0x5341}, 1, 0x00010000, 0, 0x00, 0x0001ffff, 0x19, 0x19, 4},
        {"subq.w #1 on 0x8000 clears X", {0x5341}, 1, 0x00008000, 0, 0x10, 0x00007fff, 0x02, 0x02, 4},
        {"subq.w #8 on 8", {0x5141}, 1, 0x00000008, 0, 0x00, 0x00000000, 0x04, 0x04, 4},
        {"addq.l #1 carries into the high word", {0x5281}, 1, 0x0000ffff, 0, 0x00, 0x00010000, 0x00, 0x00, 8},
        {"addq.l #1 on all ones", {0x5281}, 1, 0xffffffff, 0, 0x00, 0x00000000, 0x15, 0x15, 8},
        {"subq.l #1 borrows from the high word", {0x5381}, 1, 0x00010000, 0, 0x00, 0x0000ffff, 0x00, 0x04, 8},
        {"addq.w #1 to An changes all 32 bits and no flag",
         {0x5249},
         9,
         0x0000ffff,
         0,
         0x1f,
         0x00010000,
         0x1f,
         0x00,
         8},
        {"subq.l #8 from A7, the supervisor stack pointer",
         {0x518f},
         16,
         0x00006000,
         0,
         0x00,
         0x00005ff8,
         0x00,
         0x04,
         8},
        {"cmp.b 0x80 - 0x01 overflows", {0xb001}, 0, 0x00000080, 0x01, 0x00, 0x00000080, 0x02, 0x02, 4},
        {"cmp.b 0 - 1 borrows and keeps X", {0xb001}, 0, 0x00000000, 0x01, 0x10, 0x00000000, 0x19, 0x19, 4},
        {"cmp.b looks at the low bytes only", {0xb001}, 0, 0x00345678, 0x78, 0x00, 0x00345678, 0x04, 0x04, 4},
        {"cmp.w 0x7fff - 0xffff", {0xb041}, 0, 0x00007fff, 0xffff, 0x00, 0x00007fff, 0x0b, 0x1b, 4},
        {"cmp.w 0x8000 - 1", {0xb041}, 0, 0x00008000, 0x0001, 0x00, 0x00008000, 0x02, 0x02, 4},
        {"cmp.l 0x80000000 - 1", {0xb081}, 0, 0x80000000, 0x00000001, 0x00, 0x80000000, 0x02, 0x02, 6},
        {"cmp.l 0x10000 - 1: the high step is zero",
         {0xb081},
         0,
         0x00010000,
         0x00000001,
         0x00,
         0x00010000,
         0x00,
         0x04,
         6},
        {"cmp.l 0x20000 - 0x10000: the low step is zero",
         {0xb081},
         0,
         0x00020000,
         0x00010000,
         0x00,
         0x00020000,
         0x00,
         0x00,
         6},
        {"cmp.l 0x7fffffff - 0xffffffff", {0xb081}, 0, 0x7fffffff, 0xffffffff, 0x10, 0x7fffffff, 0x1b, 0x1b, 6},
        {"cmpa.w sign-extends 0x8000", {0xb0fc, 0x8000}, 8, 0xffff8000, 0, 0x00, 0xffff8000, 0x04, 0x04, 10},
        {"cmpa.w 0x8000 - 0xffff8000 borrows", {0xb0fc, 0x8000}, 8, 0x00008000, 0, 0x00, 0x00008000, 0x01, 0x11, 10},
        {"cmpa.w compares 32 bits", {0xb0fc, 0x0001}, 8, 0x80000000, 0, 0x00, 0x80000000, 0x02, 0x02, 10},
        {"cmpa.w #-1 with 0x7fffffff", {0xb0fc, 0xffff}, 8, 0x7fffffff, 0, 0x00, 0x7fffffff, 0x0b, 0x1b, 10},
        {"cmpa.l: Z of the high step only in alu_flags",
         {0xb1fc, 0x0000, 0x0001},
         8,
         0x00010000,
         0,
         0x00,
         0x00010000,
         0x00,
         0x04,
         14},
        {"cmpi.b ignores the immediate's upper byte",
         {0x0c00, 0xff01},
         0,
         0xabcdef01,
         0,
         0x10,
         0xabcdef01,
         0x14,
         0x04,
         8},
        {"cmpi.b #0x80 on 0x7f", {0x0c00, 0x0080}, 0, 0x0000007f, 0, 0x00, 0x0000007f, 0x0b, 0x1b, 8},
        {"cmpi.l #-1 on 0", {0x0c80, 0xffff, 0xffff}, 0, 0x00000000, 0, 0x00, 0x00000000, 0x01, 0x15, 14},
        {"cmpi.l #0 on 0x10000", {0x0c80, 0x0000, 0x0000}, 0, 0x00010000, 0, 0x00, 0x00010000, 0x00, 0x00, 14},
    };
    for (const compare_register_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        set_sr(m.cpu, uint16_t(0x2700 | row.codes_before));
        place_at_0x1000(m, row.words);
        m.cpu.regs[1] = row.d1;
        m.cpu.regs[15] = 0x5000;
        m.cpu.regs[row.reg] = row.before;
        const run_result r = expect_resumable(m);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(r.record.regs[row.reg], row.after);
        EXPECT_EQ(r.record.sr, 0x2700 | row.codes);
        EXPECT_EQ(r.record.alu_flags, row.alu_flags);
        EXPECT_EQ(r.record.regs[15], 0x5000u);
        EXPECT_EQ(r.record.pc, 0x1000 + 2 * row.words.size() + 2);
    }
}

TEST(QuickCompare, addq_and_subq_on_every_memory_destination) {
    // addq #8 on the byte 0xf8, addq #1 on the word 0xffff and on the long 0x0000ffff, subq #1
    // on the long 0x00010000.
    expect_in_every_memory_mode(
        {{1, 0x5000, {}, 0xf8000000, {{0x3010, 0x00}}, 0x2715},
         {2, 0x5240, {}, 0xffff0000, {{0x3010, 0x00}, {0x3011, 0x00}}, 0x2715},
         {4, 0x5280, {}, 0x0000ffff, {{0x3010, 0x00}, {0x3011, 0x01}, {0x3012, 0x00}, {0x3013, 0x00}}, 0x2700},
         {4, 0x5380, {}, 0x00010000, {{0x3010, 0x00}, {0x3011, 0x00}, {0x3012, 0xff}, {0x3013, 0xff}}, 0x2700}},
        0, rmw_tokens, rmw_cycles);
}

struct compare_source_row {
    ea_case mode;
    const char* tokens[4];  // cmp.b and .w, cmp.l, cmpa.w, cmpa.l
    uint64_t cycles[4];
};

TEST(QuickCompare, every_source_mode_of_cmp_and_cmpa) {
    const compare_source_row rows[] = {
        {{"dreg", 0x05, {}}, {"P", "P +2", "P +2", "P +2"}, {4, 6, 6, 6}},
        {{"areg", 0x0d, {}}, {"P", "P +2", "P +2", "P +2"}, {4, 6, 6, 6}},
        {memory_cases[0], {"R P", "R R P +2", "R P +2", "R R P +2"}, {8, 14, 10, 14}},
        {memory_cases[1], {"R P", "R R P +2", "R P +2", "R R P +2"}, {8, 14, 10, 14}},
        {memory_cases[2], {"+2 R P", "+2 R R P +2", "+2 R P +2", "+2 R R P +2"}, {10, 16, 12, 16}},
        {memory_cases[3], {"P R P", "P R R P +2", "P R P +2", "P R R P +2"}, {12, 18, 14, 18}},
        {memory_cases[4], {"+2 P R P", "+2 P R R P +2", "+2 P R P +2", "+2 P R R P +2"}, {14, 20, 16, 20}},
        {memory_cases[5], {"P R P", "P R R P +2", "P R P +2", "P R R P +2"}, {12, 18, 14, 18}},
        {memory_cases[6], {"P P R P", "P P R R P +2", "P P R P +2", "P P R R P +2"}, {16, 22, 18, 22}},
        {pc_relative_cases[0], {"P P P", "P P P P +2", "P P P +2", "P P P P +2"}, {12, 18, 14, 18}},
        {pc_relative_cases[1], {"+2 P P P", "+2 P P P P +2", "+2 P P P +2", "+2 P P P P +2"}, {14, 20, 16, 20}},
        {{"imm", 0x3c, {}}, {"P P", "P P P +2", "P P +2", "P P P +2"}, {8, 14, 10, 14}},
    };
    struct form {
        const char* name;
        uint16_t opmode;
        uint32_t size;
        bool address;
        int column;
    };
    const form forms[] = {{"cmp.b", 0x000, 1, false, 0},
                          {"cmp.w", 0x040, 2, false, 0},
                          {"cmp.l", 0x080, 4, false, 1},
                          {"cmpa.w", 0x0c0, 2, true, 2},
                          {"cmpa.l", 0x1c0, 4, true, 3}};
    for (const compare_source_row& row : rows) {
        for (const form& f : forms) {
            if (f.size == 1 && row.mode.bits == 0x0d) continue;
            SCOPED_TRACE(testing::Message() << f.name << " " << row.mode.name);
            machine m;
            set_sr(m.cpu, 0x2710);  // X must survive
            set_ea_registers(m, row.mode, f.size);
            m.bus.set_long(0x3010, 0x12345678);
            const uint32_t value = f.size == 1 ? 0x12 : f.size == 2 ? 0x1234 : 0x12345678;
            std::vector<uint16_t> immediate;
            if (row.mode.bits == 0x3c)
                immediate =
                    f.size == 4 ? std::vector<uint16_t>{0x1234, 0x5678} : std::vector<uint16_t>{uint16_t(value)};
            place_at_0x1000(m, words_of(uint16_t(0xb000 | f.opmode | row.mode.bits), {row.mode.extension, immediate}));
            m.cpu.regs[5] = m.cpu.regs[13] = value;
            m.cpu.regs[0] = m.cpu.regs[8] = value;
            const run_result r = expect_resumable(m);
            const std::string tokens = row.tokens[f.column];
            EXPECT_EQ(bus_tokens(r), f.size == 1 ? byte_tokens(tokens) : tokens);
            EXPECT_EQ(r.cycles, row.cycles[f.column]);
            EXPECT_EQ(r.record.sr, 0x2714);
            EXPECT_EQ(r.record.regs[f.address ? 8 : 0], value);
        }
    }
}

TEST(QuickCompare, cmpi_on_every_memory_destination) {
    static const char* const word_tokens[] = {"P R P",      "P R P",   "P +2 R P", "P P R P",
                                              "P +2 P R P", "P P R P", "P P P R P"};
    static const uint64_t word_cycles[] = {12, 12, 14, 16, 18, 16, 20};
    static const char* const long_tokens[] = {"P P R R P",      "P P R R P",   "P P +2 R R P", "P P P R R P",
                                              "P P +2 P R R P", "P P P R R P", "P P P P R R P"};
    static const uint64_t long_cycles[] = {20, 20, 22, 24, 26, 24, 28};
    // cmpi #1 on the long 0x00010000: the byte 0 borrows, the word 1 compares equal, the long
    // neither; nothing is written and X is kept.
    expect_in_every_memory_mode(
        {{1, 0x0c00, {1}, 0x00010000, {}, 0x2709},
         {2, 0x0c40, {1}, 0x00010000, {}, 0x2704},
         {4, 0x0c80, {0, 1}, 0x00010000, {}, 0x2700}},
        0,
        [](size_t mode, uint32_t size) {
            return size == 4   ? std::string(long_tokens[mode])
                   : size == 1 ? byte_tokens(word_tokens[mode])
                               : std::string(word_tokens[mode]);
        },
        [](size_t mode, uint32_t size) { return size == 4 ? long_cycles[mode] : word_cycles[mode]; });
}

TEST(QuickCompare, cmpm_steps_each_register_after_its_reads) {
    const memory_row rows[] = {
        {"cmpm.b (A7)+,(A7)+ reads A7 and A7 + 2",
         0xbf0f,
         0x10,
         {{16, 0x3000}},
         {{0x3000, 0x0100}, {0x3002, 0x0000}},
         {"r data 003000 ff00 0100", "r data 003002 ff00 0000"},
         {{16, 0x3004}},
         0x19,
         12},
        {"cmpm.b (A7)+,(A2)+ steps A7 by 2 and A2 by 1",
         0xb50f,
         0x10,
         {{16, 0x3000}, {10, 0x3011}},
         {{0x3000, 0x8000}, {0x3010, 0x00ff}},
         {"r data 003000 ff00 8000", "r data 003010 00ff 00ff"},
         {{16, 0x3002}, {10, 0x3012}},
         0x10,
         12},
        {"cmpm.b (A0)+,(A0)+ reads both halves of one word",
         0xb108,
         0x10,
         {{8, 0x3000}},
         {{0x3000, 0x0180}},
         {"r data 003000 ff00 0180", "r data 003000 00ff 0180"},
         {{8, 0x3002}},
         0x12,
         12},
        {"cmpm.w 0x8000 - 1 overflows",
         0xb348,
         0x10,
         {{8, 0x3000}, {9, 0x3100}},
         {{0x3000, 0x0001}, {0x3100, 0x8000}},
         {"r data 003000 ffff 0001", "r data 003100 ffff 8000"},
         {{8, 0x3002}, {9, 0x3102}},
         0x12,
         12},
        {"cmpm.l (A0)+,(A0)+ compares the long above with the one below",
         0xb188,
         0x10,
         {{8, 0x3000}},
         {{0x3000, 0x0000}, {0x3002, 0x0001}, {0x3004, 0x0001}, {0x3006, 0x0000}},
         {"r data 003000 ffff 0000", "r data 003002 ffff 0001", "r data 003004 ffff 0001", "r data 003006 ffff 0000"},
         {{8, 0x3008}},
         0x10,
         20},
    };
    for (const memory_row& row : rows) expect_memory_row(row);
}

TEST(QuickCompare, an_odd_operand_takes_the_address_error_before_the_flags_change) {
    const odd_operand_row rows[] = {
        {"addq.w #1,(A2)+: A2 already moved", {0x525a}, 0x3011, 0, 8, 0x11, 0x1002, 0x3013, 0},
        {"addq.w #1,-(A2)", {0x5262}, 0x3013, 0, 10, 0x11, 0x1004, 0x3011, 0},
        {"addq.l #1,(A2)+: A2 not moved yet", {0x529a}, 0x3011, 0, 8, 0x11, 0x1002, 0x3011, 0},
        {"addq.l #1,-(A2)", {0x52a2}, 0x3015, 0, 10, 0x11, 0x1002, 0x3011, 0},
        {"subq.w #1,(xxx).W", {0x5378, 0x3011}, 0, 0, 12, 0x11, 0x1004, 0, 0},
        {"subq.l #1,(xxx).L", {0x53b9, 0x0000, 0x3011}, 0, 0, 16, 0x11, 0x1006, 0, 0},
        {"cmp.w -(A2),D0", {0xb062}, 0x3013, 0, 10, 0x11, 0x1004, 0x3011, 0},
        {"cmp.w (16,PC),D0 reads the program space", {0xb07a, 0x200f}, 0, 0, 12, 0x12, 0x1002, 0, 0},
        {"cmp.l -(A2),D0", {0xb0a2}, 0x3015, 0, 10, 0x11, 0x1002, 0x3011, 0},
        {"cmpa.w -(A2),A1", {0xb2e2}, 0x3013, 0, 10, 0x11, 0x1004, 0x3011, 0},
        {"cmpa.l (A2)+,A1", {0xb3da}, 0x3011, 0, 8, 0x11, 0x1002, 0x3011, 0},
        {"cmpm.w (A2)+,(A1)+, odd A2", {0xb34a}, 0x3011, 0x3100, 8, 0x11, 0x1004, 0x3013, 0x3100},
        {"cmpm.w (A2)+,(A1)+, odd A1", {0xb34a}, 0x3010, 0x3101, 12, 0x11, 0x1004, 0x3012, 0x3101},
        {"cmpm.l (A2)+,(A1)+, odd A2: A2 moved by 2", {0xb38a}, 0x3011, 0x3100, 8, 0x11, 0x1004, 0x3013, 0x3100},
        {"cmpi.w #1,(A2)+", {0x0c5a, 0x0001}, 0x3011, 0, 12, 0x11, 0x1004, 0x3013, 0},
        {"cmpi.w #1,-(A2)", {0x0c62, 0x0001}, 0x3013, 0, 14, 0x11, 0x1006, 0x3011, 0},
        {"cmpi.l #1,(A2)+", {0x0c9a, 0x0000, 0x0001}, 0x3011, 0, 16, 0x11, 0x1006, 0x3011, 0},
        {"cmpi.w #1,(xxx).L", {0x0c79, 0x0001, 0x0000, 0x3011}, 0, 0, 20, 0x11, 0x1008, 0, 0},
    };
    for (const odd_operand_row& row : rows) expect_address_error(row, 0x271f);
}

TEST(QuickCompare, the_interrupt_is_sampled_where_each_form_samples_it) {
    const interrupt_sample_row rows[] = {
        {"addq.w #1,D1 samples before its prefetch", {0x5241}, 0, 4, false},
        {"addq.l #1,D1 samples after it", {0x5281}, 0, 8, true},
        {"addq.w #1,A1 samples after it", {0x5249}, 0, 8, true},
        {"cmp.w D1,D0 samples before its prefetch", {0xb041}, 0, 4, false},
        {"cmp.l D1,D0 samples after it", {0xb081}, 0, 6, true},
        {"cmpi.l #1,D0 samples after the final prefetch", {0x0c80, 0x0000, 0x0001}, 2, 14, true},
        {"cmpi.l #1,(A2) samples before it", {0x0c92, 0x0000, 0x0001}, 4, 20, false},
        {"cmpm.w: during the second read", {0xb34a}, 1, 12, true},
        {"cmpm.w: not during the prefetch", {0xb34a}, 2, 12, false},
        {"addq.l #1,(A2): during the first write", {0x5292}, 3, 20, true},
        {"addq.l #1,(A2): not during the second", {0x5292}, 4, 20, false},
    };
    for (const interrupt_sample_row& row : rows) expect_sample(row);
}

TEST(QuickCompare, a_program_whose_compares_drive_its_branches) {
    const char* fixture = "m68000_compare_branches.bin";
    const program_run whole = run_program(fixture);
    ASSERT_TRUE(whole.stopped);
    // The signed largest and smallest word, the unsigned largest, the key's count; then the
    // string compare: N and C of 'R' - 'r', the count left in D7, where A0 stopped.
    EXPECT_EQ(words_at(whole, 0x3000, 8),
              (std::vector<uint16_t>{0x7fff, 0x8000, 0xffff, 0x0002, 0x2709, 0x0002, 0x0000, 0x2018}));
    expect_same_in_random_slices(fixture, whole, 68);
}

}  // namespace
}  // namespace m68ktest
