// ADD, SUB, ADDA, SUBA, ADDX and SUBX: flags at the carry and overflow corners, the bus order and
// cycles of every source and destination mode, the multi-precision forms through -(An),
// address errors, and where a slice or an interrupt falls between the halves.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "tests/m68000/alu_forms_support.h"

namespace m68ktest {
namespace {

struct add_register_row {
    const char* what;
    uint16_t opcode;
    int destination;  // index in regs
    uint32_t before;
    int source;  // index in regs; the destination again for one register used twice
    uint32_t source_value;
    uint16_t codes_before;
    uint32_t after;
    uint16_t codes;
    uint64_t cycles;
};

TEST(AddSubtract, register_forms_at_the_carry_and_overflow_corners) {
    const add_register_row rows[] = {
        {"add.b 0x80 + 0x80: zero with carry and overflow", 0xd202, 1, 0xabcdef80, 2, 0x80, 0x00, 0xabcdef00, 0x17, 4},
        {"sub.w of equal words", 0x9242, 1, 0x12345678, 2, 0x5678, 0x1f, 0x12340000, 0x04, 4},
        {"sub.w borrows", 0x9242, 1, 0x00000000, 2, 0x0001, 0x00, 0x0000ffff, 0x19, 4},
        {"add.w from an address register", 0xd24a, 1, 0x00000001, 10, 0x0001ffff, 0x00, 0x00000000, 0x15, 4},
        {"subx.b 0 - 0xff - X keeps a clear Z", 0x9302, 1, 0x00000000, 2, 0xff, 0x10, 0x00000000, 0x11, 4},
        {"subx.b 0 - 0xff - X keeps a set Z", 0x9302, 1, 0x00000000, 2, 0xff, 0x14, 0x00000000, 0x15, 4},
        {"addx.w with a result that is not zero clears Z", 0xd342, 1, 0x00000001, 2, 0x0000, 0x04, 0x00000001, 0x00, 4},
        {"addx.w adds X", 0xd342, 1, 0x00007fff, 2, 0x0000, 0x10, 0x00008000, 0x0a, 4},
        {"add.l carries from the low word", 0xd282, 1, 0x0000ffff, 2, 0x00000001, 0x00, 0x00010000, 0x00, 8},
        {"add.l overflows", 0xd282, 1, 0x7fffffff, 2, 0x00000001, 0x00, 0x80000000, 0x0a, 8},
        {"sub.l of a register from itself", 0x9281, 1, 0x12345678, 1, 0, 0x00, 0x00000000, 0x04, 8},
        {"sub.l borrows out of bit 31", 0x9282, 1, 0x00000000, 2, 0x00000001, 0x00, 0xffffffff, 0x19, 8},
        {"addx.l 0xffffffff + X keeps Z", 0xd382, 1, 0xffffffff, 2, 0x00000000, 0x14, 0x00000000, 0x15, 8},
        {"subx.l 0 - 0 - X borrows and clears Z", 0x9382, 1, 0x00000000, 2, 0x00000000, 0x14, 0xffffffff, 0x19, 8},
        {"adda.w takes the source before the low word changes", 0xd0c8, 8, 0x00018000, 8, 0, 0x1f, 0x00010000, 0x1f, 8},
        {"adda.l wraps and leaves sr", 0xd3c2, 9, 0xffffffff, 2, 0x00000002, 0x0a, 0x00000001, 0x0a, 8},
        {"suba.w of 0x8000 adds 0x8000", 0x92c2, 9, 0x00000000, 2, 0x00008000, 0x00, 0x00008000, 0x00, 8},
        {"adda.l to A7 changes the supervisor stack pointer", 0xdfc2, 16, 0x00006000, 2, 0x00000010, 0x00, 0x00006010,
         0x00, 8},
    };
    for (const add_register_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        set_sr(m.cpu, uint16_t(0x2700 | row.codes_before));
        place_at_0x1000(m, {row.opcode});
        m.cpu.regs[15] = 0x5000;
        m.cpu.regs[row.source] = row.source_value;
        m.cpu.regs[row.destination] = row.before;
        const run_result r = expect_resumable(m);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(r.record.regs[row.destination], row.after);
        EXPECT_EQ(r.record.sr, 0x2700 | row.codes);
        EXPECT_EQ(r.record.regs[15], 0x5000u);
        EXPECT_EQ(r.record.pc, 0x1004u);
    }
}

// The twelve source modes, the operand 0x12345678 (0x1234 or 0x12 for the shorter sizes) in D5,
// A5, at 0x3010 or in the immediate.
struct add_source_row {
    ea_case mode;
    std::vector<uint16_t> immediate;  // by size: b, w, l
    const char* tokens[4];            // add.b and .w, add.l, adda.w, adda.l
    uint64_t cycles[4];
};

TEST(AddSubtract, every_source_mode_into_a_data_or_address_register) {
    const add_source_row rows[] = {
        {{"dreg", 0x05, {}}, {}, {"P", "P +4", "P +4", "P +4"}, {4, 8, 8, 8}},
        {{"areg", 0x0d, {}}, {}, {"P", "P +4", "P +4", "P +4"}, {4, 8, 8, 8}},
        {memory_cases[0], {}, {"R P", "R R P +2", "R P +4", "R R P +2"}, {8, 14, 12, 14}},
        {memory_cases[1], {}, {"R P", "R R P +2", "R P +4", "R R P +2"}, {8, 14, 12, 14}},
        {memory_cases[2], {}, {"+2 R P", "+2 R R P +2", "+2 R P +4", "+2 R R P +2"}, {10, 16, 14, 16}},
        {memory_cases[3], {}, {"P R P", "P R R P +2", "P R P +4", "P R R P +2"}, {12, 18, 16, 18}},
        {memory_cases[4], {}, {"+2 P R P", "+2 P R R P +2", "+2 P R P +4", "+2 P R R P +2"}, {14, 20, 18, 20}},
        {memory_cases[5], {}, {"P R P", "P R R P +2", "P R P +4", "P R R P +2"}, {12, 18, 16, 18}},
        {memory_cases[6], {}, {"P P R P", "P P R R P +2", "P P R P +4", "P P R R P +2"}, {16, 22, 20, 22}},
        {pc_relative_cases[0], {}, {"P P P", "P P P P +2", "P P P +4", "P P P P +2"}, {12, 18, 16, 18}},
        {pc_relative_cases[1], {}, {"+2 P P P", "+2 P P P P +2", "+2 P P P +4", "+2 P P P P +2"}, {14, 20, 18, 20}},
        {{"imm", 0x3c, {}}, {1}, {"P P", "P P P +4", "P P +4", "P P P +4"}, {8, 16, 12, 16}},
    };
    struct form {
        const char* name;
        uint16_t opmode;  // bits 6-8
        uint32_t size;
        bool address;
        int column;
    };
    const form forms[] = {{"add.b", 0x000, 1, false, 0},
                          {"add.w", 0x040, 2, false, 0},
                          {"add.l", 0x080, 4, false, 1},
                          {"adda.w", 0x0c0, 2, true, 2},
                          {"adda.l", 0x1c0, 4, true, 3}};
    for (const add_source_row& row : rows) {
        for (const form& f : forms) {
            if (f.size == 1 && row.mode.bits == 0x0d) continue;
            SCOPED_TRACE(testing::Message() << f.name << " " << row.mode.name);
            machine m;
            set_sr(m.cpu, 0x2700);
            set_ea_registers(m, row.mode, f.size);
            m.bus.set_long(0x3010, 0x12345678);
            std::vector<uint16_t> immediate;
            if (row.mode.bits == 0x3c)
                immediate = f.size == 4 ? std::vector<uint16_t>{0x1234, 0x5678}
                                        : std::vector<uint16_t>{uint16_t(f.size == 1 ? 0x0012 : 0x1234)};
            place_at_0x1000(
                m, words_of(uint16_t(0xd000 | 1 << 9 | f.opmode | row.mode.bits), {row.mode.extension, immediate}));
            m.cpu.regs[5] = m.cpu.regs[13] = f.size == 1 ? 0x12 : f.size == 2 ? 0x1234 : 0x12345678;
            m.cpu.regs[1] = m.cpu.regs[9] = 0x11111111;
            const uint32_t a2 = m.cpu.regs[10];
            const run_result r = expect_resumable(m);
            const std::string tokens = row.tokens[f.column];
            EXPECT_EQ(bus_tokens(r), f.size == 1 ? byte_tokens(tokens) : tokens);
            EXPECT_EQ(r.cycles, row.cycles[f.column]);
            const uint32_t expected = f.size == 1 ? 0x11111123 : f.size == 2 ? 0x11112345 : 0x23456789;
            EXPECT_EQ(r.record.regs[f.address ? 9 : 1], expected);
            EXPECT_EQ(r.record.sr, 0x2700);
            const uint32_t step = f.size;
            if (row.mode.bits == 0x1a || row.mode.bits == 0x22) {
                EXPECT_EQ(r.record.regs[10], row.mode.bits == 0x1a ? a2 + step : a2 - step);
            }
        }
    }
}

TEST(AddSubtract, every_memory_destination_reads_prefetches_and_writes_back) {
    // sub.b, .w, .l D1,<ea> with D1 = 1 on the long 0x00010000: the byte borrows, the word comes
    // to zero, the long borrows from its high word.
    expect_in_every_memory_mode(
        {{1, 0x9300, {}, 0x00010000, {{0x3010, 0xff}}, 0x2719},
         {2, 0x9340, {}, 0x00010000, {{0x3010, 0x00}, {0x3011, 0x00}}, 0x2704},
         {4, 0x9380, {}, 0x00010000, {{0x3010, 0x00}, {0x3011, 0x00}, {0x3012, 0xff}, {0x3013, 0xff}}, 0x2700}},
        1, rmw_tokens, rmw_cycles);
}

TEST(AddSubtract, addx_and_subx_walk_both_operands_downwards) {
    const memory_row rows[] = {
        {"addx.l: the low word is written before the prefetch",
         0xd388,
         0x00,
         {{8, 0x3004}, {9, 0x3104}},
         {{0x3000, 0x0000}, {0x3002, 0xffff}, {0x3100, 0x0000}, {0x3102, 0xffff}},
         {"r data 003002 ffff ffff", "r data 003000 ffff 0000", "r data 003102 ffff ffff", "r data 003100 ffff 0000",
          "w data 003102 ffff fffe", "w data 003100 ffff 0001"},
         {{8, 0x3000}, {9, 0x3100}},
         0x00,
         30},
        {"addx.b -(A7),-(A7) steps the stack pointer by 2 twice",
         0xdf0f,
         0x10,
         {{16, 0x3004}},
         {{0x3000, 0x0500}, {0x3002, 0x0700}},
         {"r data 003002 ff00 0700", "r data 003000 ff00 0500", "w data 003000 ff00 0d0d"},
         {{16, 0x3000}},
         0x00,
         18},
        {"addx.b with A7 and A1: 2 and 1",
         0xd30f,
         0x00,
         {{16, 0x3004}, {9, 0x3006}},
         {{0x3002, 0x0100}, {0x3004, 0x0002}},
         {"r data 003002 ff00 0100", "r data 003004 00ff 0002", "w data 003004 00ff 0303"},
         {{16, 0x3002}, {9, 0x3005}},
         0x00,
         18},
        {"subx.w -(A0),-(A0) reads the source above the destination",
         0x9148,
         0x04,
         {{8, 0x3004}},
         {{0x3000, 0x0005}, {0x3002, 0x0005}},
         {"r data 003002 ffff 0005", "r data 003000 ffff 0005", "w data 003000 ffff 0000"},
         {{8, 0x3000}},
         0x04,
         18},
        {"subx.l -(A0),-(A0): -2 and -4, then -6 and -8",
         0x9188,
         0x10,
         {{8, 0x3008}},
         {{0x3000, 0x0000}, {0x3002, 0x0000}, {0x3004, 0x0000}, {0x3006, 0x0001}},
         {"r data 003006 ffff 0001", "r data 003004 ffff 0000", "r data 003002 ffff 0000", "r data 003000 ffff 0000",
          "w data 003002 ffff fffe", "w data 003000 ffff ffff"},
         {{8, 0x3000}},
         0x19,
         30},
    };
    for (const memory_row& row : rows) expect_memory_row(row);
}

TEST(AddSubtract, an_odd_operand_takes_the_address_error_before_anything_is_written) {
    const odd_operand_row rows[] = {
        {"add.w (A2),D1", {0xd252}, 0x3011, 0, 8, 0x11, 0x1002, 0x3011, 0},
        {"add.w (A2)+,D1: A2 already moved", {0xd25a}, 0x3011, 0, 8, 0x11, 0x1002, 0x3013, 0},
        {"add.w -(A2),D1", {0xd262}, 0x3013, 0, 10, 0x11, 0x1004, 0x3011, 0},
        {"add.l (A2)+,D1: A2 not moved yet", {0xd29a}, 0x3011, 0, 8, 0x11, 0x1002, 0x3011, 0},
        {"add.l -(A2),D1", {0xd2a2}, 0x3015, 0, 10, 0x11, 0x1002, 0x3011, 0},
        {"adda.w (16,A2),A1", {0xd2ea, 0x0010}, 0x3001, 0, 12, 0x11, 0x1002, 0x3001, 0},
        {"add.w (16,PC),D1 reads the program space", {0xd27a, 0x200f}, 0, 0, 12, 0x12, 0x1002, 0, 0},
        {"sub.l (xxx).W,D1", {0x92b8, 0x3011}, 0, 0, 12, 0x11, 0x1004, 0, 0},
        {"sub.w (xxx).L,D1", {0x9279, 0x0000, 0x3011}, 0, 0, 16, 0x11, 0x1006, 0, 0},
        {"suba.l (8,A2,D3.W),A1", {0x93f2, 0x3008}, 0x3001, 0, 14, 0x11, 0x1002, 0x3001, 0},
        {"add.w D1,-(A2)", {0xd362}, 0x3013, 0, 10, 0x11, 0x1004, 0x3011, 0},
        {"add.l D1,(16,A2)", {0xd3aa, 0x0010}, 0x3001, 0, 12, 0x11, 0x1002, 0x3001, 0},
        {"add.l D1,(xxx).L", {0xd3b9, 0x0000, 0x3011}, 0, 0, 16, 0x11, 0x1006, 0, 0},
        {"addx.w -(A2),-(A1), odd A2", {0xd34a}, 0x3013, 0x3100, 10, 0x11, 0x1004, 0x3011, 0x3100},
        {"addx.w -(A2),-(A1), odd A1", {0xd34a}, 0x3012, 0x3103, 14, 0x11, 0x1004, 0x3010, 0x3101},
        {"addx.l -(A2),-(A1), odd A2: neither moved", {0xd38a}, 0x3015, 0x3100, 10, 0x11, 0x1004, 0x3015, 0x3100},
        {"addx.l -(A2),-(A1), odd A1: A2 moved", {0xd38a}, 0x3014, 0x3105, 18, 0x11, 0x1004, 0x3010, 0x3105},
    };
    for (const odd_operand_row& row : rows) expect_address_error(row, 0x2700);
}

TEST(AddSubtract, a_slice_that_ends_after_the_prefetch_leaves_the_low_half_done) {
    machine m;
    set_sr(m.cpu, 0x2700);
    place_at_0x1000(m, {0xd282});  // add.l D2,D1
    m.cpu.regs[1] = 0x1234ffff;
    m.cpu.regs[2] = 1;
    run_slice(m, 4);
    EXPECT_EQ(m.cpu.resume_step, 2);
    EXPECT_EQ(m.cpu.regs[1], 0x12340000u);
    EXPECT_EQ(m.cpu.sr, 0x2715);
    run_slice(m, 4);
    EXPECT_EQ(m.cpu.regs[1], 0x12350000u);
    EXPECT_EQ(m.cpu.sr, 0x2700);

    // add.l D1,(A2): the low word reaches memory first.
    machine n;
    set_sr(n.cpu, 0x2700);
    place_at_0x1000(n, {0xd392});
    n.cpu.regs[1] = 1;
    n.cpu.regs[10] = 0x3010;
    n.bus.set_long(0x3010, 0x0000ffff);
    run_slice(n, 16);  // to the end of the low word's write
    EXPECT_EQ(n.bus.word(0x3012), 0x0000);
    EXPECT_EQ(n.bus.word(0x3010), 0x0000);
    EXPECT_EQ(n.cpu.sr & 0x1f, 0x00);
    run_slice(n, 4);
    EXPECT_EQ(n.bus.word(0x3010), 0x0001);
}

TEST(AddSubtract, the_interrupt_is_sampled_where_each_form_samples_it) {
    const interrupt_sample_row rows[] = {
        {"add.w Dn,Dn samples before its prefetch", {0xd242}, 0, 4, false},
        {"add.l Dn,Dn samples after its prefetch", {0xd282}, 0, 8, true},
        {"adda.w Dn,An samples after its prefetch", {0xd2c2}, 0, 8, true},
        {"add.w (An),Dn: during the operand read", {0xd252}, 0, 8, true},
        {"add.w (An),Dn: not during the prefetch", {0xd252}, 1, 8, false},
        {"add.l (An),Dn: during the prefetch", {0xd292}, 2, 14, true},
        {"add.w Dn,(An): during the prefetch", {0xd352}, 1, 12, true},
        {"add.w Dn,(An): not during the write", {0xd352}, 2, 12, false},
        {"add.l Dn,(An): during the first write", {0xd392}, 3, 20, true},
        {"add.l Dn,(An): not during the second", {0xd392}, 4, 20, false},
        {"addx.l -(An),-(An): during the prefetch", {0xd388}, 5, 30, true},
        {"addx.l -(An),-(An): not during the last write", {0xd388}, 6, 30, false},
    };
    for (const interrupt_sample_row& row : rows) expect_sample(row);
}

TEST(AddSubtract, a_program_adds_and_subtracts_64_bit_numbers_with_addx_and_subx) {
    const char* fixture = "m68000_add_subtract_64bit.bin";
    const program_run whole = run_program(fixture);
    ASSERT_TRUE(whole.stopped);
    // ADD.L and ADDX.L: 0x0123456789abcdef + 0x7edcba98fedcba98 overflows into bit 63; the
    // subtraction brings the pair back, with the overflow of the other direction.
    EXPECT_EQ(whole.record.regs[1], 0x01234567u);
    EXPECT_EQ(whole.record.regs[0], 0x89abcdefu);
    EXPECT_EQ(words_at(whole, 0x3010, 4), (std::vector<uint16_t>{0x270a, 0x2702, 0x2700, 0x2700}));
    // 0x0000000200000000 - 0x00000001ffffffff: the borrow crosses the longs.
    EXPECT_EQ(words_at(whole, 0x2000, 4), (std::vector<uint16_t>{0x0000, 0x0000, 0x0000, 0x0001}));
    // 0x00ffffffffffffff + 1, a byte at a time: the carry ripples through seven bytes.
    EXPECT_EQ(words_at(whole, 0x2018, 4), (std::vector<uint16_t>{0x0100, 0x0000, 0x0000, 0x0000}));
    EXPECT_EQ(whole.record.regs[8], 0x2010u);
    EXPECT_EQ(whole.record.regs[9], 0x2018u);
    expect_same_in_random_slices(fixture, whole, 64);
}

}  // namespace
}  // namespace m68ktest
