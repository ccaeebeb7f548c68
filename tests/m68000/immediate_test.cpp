// ORI, ANDI, SUBI, ADDI and EORI with an immediate source: results and flags, the bus order and
// cycles of every destination mode, byte lanes and register steps, address errors, where the
// interrupt is sampled, and what a slice that ends half-way leaves.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "tests/m68000/alu_forms_support.h"

namespace m68ktest {
namespace {

struct immediate_register_row {
    const char* what;
    uint16_t opcode;  // to D1
    std::vector<uint16_t> immediate;
    uint32_t before;
    uint16_t codes_before;  // X N Z V C
    uint32_t after;
    uint16_t codes;
    uint16_t alu_flags;
};

TEST(Immediate, results_and_flags_into_a_data_register) {
    const immediate_register_row rows[] = {
        {"ori.b #0 on a zero low byte", 0x0001, {0x0000}, 0x12345600, 0x10, 0x12345600, 0x14, 0x14},
        {"andi.b keeps X, clears N Z V C", 0x0201, {0x000f}, 0x000000ff, 0x1f, 0x0000000f, 0x10, 0x10},
        {"andi.w leaves bit 15", 0x0241, {0x8000}, 0x0000ffff, 0x00, 0x00008000, 0x08, 0x08},
        {"eori.b of a byte with itself", 0x0a01, {0x005a}, 0x1234565a, 0x0f, 0x12345600, 0x04, 0x04},
        {"addi.b 0x80 + 0x80: zero with a carry", 0x0601, {0x0080}, 0xabcdef80, 0x00, 0xabcdef00, 0x17, 0x17},
        {"addi.b ignores the immediate's upper byte", 0x0601, {0xff01}, 0x00000001, 0x10, 0x00000002, 0x00, 0x00},
        {"subi.b 1 from 0 borrows", 0x0401, {0x0001}, 0x55555500, 0x00, 0x555555ff, 0x19, 0x19},
        {"subi.w 1 from 0x8000 overflows", 0x0441, {0x0001}, 0x00008000, 0x10, 0x00007fff, 0x02, 0x02},
        {"addi.w 1 to 0xffff", 0x0641, {0x0001}, 0x1234ffff, 0x00, 0x12340000, 0x15, 0x15},
        {"ori.l #0: the high word is not zero", 0x0081, {0x0000, 0x0000}, 0x00010000, 0x04, 0x00010000, 0x00, 0x00},
        {"ori.l #0: alu_flags has the high word's Z",
         0x0081,
         {0x0000, 0x0000},
         0x00001234,
         0x00,
         0x00001234,
         0x00,
         0x04},
        {"ori.l #0 on 0", 0x0081, {0x0000, 0x0000}, 0x00000000, 0x00, 0x00000000, 0x04, 0x04},
        {"ori.l #0 on 0x80000000", 0x0081, {0x0000, 0x0000}, 0x80000000, 0x00, 0x80000000, 0x08, 0x08},
        {"addi.l carries into the high word", 0x0681, {0x0000, 0x0001}, 0x0000ffff, 0x10, 0x00010000, 0x00, 0x00},
        {"addi.l 1 to all ones", 0x0681, {0x0000, 0x0001}, 0xffffffff, 0x00, 0x00000000, 0x15, 0x15},
        {"addi.l overflows into bit 31", 0x0681, {0x0000, 0x0001}, 0x7fffffff, 0x00, 0x80000000, 0x0a, 0x0a},
        {"addi.l takes the first word as the high half",
         0x0681,
         {0x0001, 0x0002},
         0x00000000,
         0x00,
         0x00010002,
         0x00,
         0x00},
        {"subi.l borrows out of both halves", 0x0481, {0xffff, 0x0001}, 0x00000000, 0x00, 0x0000ffff, 0x11, 0x15},
        {"eori.l keeps X", 0x0a81, {0xffff, 0xffff}, 0x0000ffff, 0x1f, 0xffff0000, 0x18, 0x18},
    };
    for (const immediate_register_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        m.cpu.regs[1] = row.before;
        set_sr(m.cpu, uint16_t(0x2700 | row.codes_before));
        place_at_0x1000(m, words_of(row.opcode, {row.immediate}));
        const run_result r = expect_resumable(m);
        const bool is_long = row.immediate.size() == 2;
        EXPECT_EQ(r.cycles, is_long ? 16u : 8u);
        EXPECT_EQ(bus_tokens(r), is_long ? "P P P +4" : "P P");
        EXPECT_EQ(r.record.regs[1], row.after);
        EXPECT_EQ(r.record.sr, 0x2700 | row.codes);
        EXPECT_EQ(r.record.alu_flags, row.alu_flags);
        EXPECT_EQ(r.record.pc, 0x1000 + 2 * row.immediate.size() + 4);
        EXPECT_EQ(r.record.next_address, r.record.pc + 2);
    }
}

struct timing_row {
    const char* word_tokens;
    uint64_t word_cycles;
    const char* long_tokens;
    uint64_t long_cycles;
};

TEST(Immediate, every_memory_destination_reads_prefetches_and_writes_back) {
    // By memory_cases: (An), (An)+, -(An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L.
    static const timing_row timing[] = {
        {"P R P W", 16, "P P R R P W W", 28},           {"P R P W", 16, "P P R R P W W", 28},
        {"P +2 R P W", 18, "P P +2 R R P W W", 30},     {"P P R P W", 20, "P P P R R P W W", 32},
        {"P +2 P R P W", 22, "P P +2 P R R P W W", 34}, {"P P R P W", 20, "P P P R R P W W", 32},
        {"P P P R P W", 24, "P P P P R R P W W", 36},
    };
    // addi #0x81, #0x8001, #0x80000001 on 0x7f, 0x7fff, 0x7fffffff: zero, with X, Z and C.
    expect_in_every_memory_mode(
        {{1, 0x0600, {0x0081}, 0x7f000000, {{0x3010, 0}}, 0x2715},
         {2, 0x0640, {0x8001}, 0x7fff0000, {{0x3010, 0}, {0x3011, 0}}, 0x2715},
         {4, 0x0680, {0x8000, 0x0001}, 0x7fffffff, {{0x3010, 0}, {0x3011, 0}, {0x3012, 0}, {0x3013, 0}}, 0x2715}},
        0,
        [](size_t mode, uint32_t size) {
            return size == 4   ? std::string(timing[mode].long_tokens)
                   : size == 1 ? byte_tokens(timing[mode].word_tokens)
                               : std::string(timing[mode].word_tokens);
        },
        [](size_t mode, uint32_t size) { return size == 4 ? timing[mode].long_cycles : timing[mode].word_cycles; });
}

TEST(Immediate, a_long_destination_is_read_high_word_first_and_written_low_word_first) {
    machine m;
    m.cpu.regs[10] = 0x3010;
    m.bus.set_long(0x3010, 0x1234ffff);
    place_at_0x1000(m, {0x0692, 0x0000, 0x0001});  // addi.l #1,(A2)
    const run_result r = run_whole(m);
    EXPECT_EQ(access_lines(r.log), (std::vector<std::string>{"r program 001004 ffff 0001", "r program 001006 ffff 4e71",
                                                             "r data 003010 ffff 1234", "r data 003012 ffff ffff",
                                                             "r program 001008 ffff 4e71", "w data 003012 ffff 0000",
                                                             "w data 003010 ffff 1235"}));
}

struct lane_row {
    const char* what;
    uint16_t opcode;
    int reg;  // the register of the opcode's field, in regs
    bool supervisor;
    uint32_t before;
    uint32_t after;
    std::vector<std::string> data_accesses;  // the read, then the write
};

TEST(Immediate, byte_lanes_and_register_steps) {
    // ori.b #0xf0 (long: ori.l #0) on the byte 0x0f (the long 0).
    const lane_row rows[] = {
        {"(A3) at an even address",
         0x0013,
         11,
         true,
         0x3000,
         0x3000,
         {"r data 003000 ff00 0f00", "w data 003000 ff00 ffff"}},
        {"(A3)+ at an odd address",
         0x001b,
         11,
         true,
         0x3001,
         0x3002,
         {"r data 003000 00ff 000f", "w data 003000 00ff ffff"}},
        {"(A3)+ steps a byte by 1",
         0x001b,
         11,
         true,
         0x3000,
         0x3001,
         {"r data 003000 ff00 0f00", "w data 003000 ff00 ffff"}},
        {"(A7)+ steps the supervisor stack pointer by 2",
         0x001f,
         16,
         true,
         0x3000,
         0x3002,
         {"r data 003000 ff00 0f00", "w data 003000 ff00 ffff"}},
        {"(A7)+ in user mode steps the user stack pointer",
         0x001f,
         15,
         false,
         0x3000,
         0x3002,
         {"r data 003000 ff00 0f00", "w data 003000 ff00 ffff"}},
        {"-(A7) keeps an odd stack pointer odd",
         0x0027,
         16,
         true,
         0x3003,
         0x3001,
         {"r data 003000 00ff 000f", "w data 003000 00ff ffff"}},
        {"-(A3) of a byte wraps below zero",
         0x0023,
         11,
         true,
         0x0000,
         0xffffffff,
         {"r data fffffe 00ff 0000", "w data fffffe 00ff f0f0"}},
        {"-(A3) of a long wraps below zero",
         0x00a3,
         11,
         true,
         0x0002,
         0xfffffffe,
         {"r data fffffe ffff 0000", "r data 000000 ffff 0000", "w data 000000 ffff 0000", "w data fffffe ffff 0000"}},
    };
    for (const lane_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        const bool is_long = (row.opcode & 0xc0) == 0x80;
        place_at_0x1000(m,
                        is_long ? std::vector<uint16_t>{row.opcode, 0, 0} : std::vector<uint16_t>{row.opcode, 0x00f0});
        set_sr(m.cpu, row.supervisor ? 0x2700 : 0x0700);
        m.cpu.regs[15] = m.cpu.regs[16] = 0x5000;
        m.cpu.regs[row.reg] = row.before;
        m.bus.set_word(0x3000, row.before & 1 ? 0x000f : 0x0f00);
        const run_result r = expect_resumable(m);
        EXPECT_EQ(data_accesses(r), row.data_accesses);
        EXPECT_EQ(r.record.regs[row.reg], row.after);
        // The other stack pointer is untouched.
        if (row.reg >= 15) {
            EXPECT_EQ(r.record.regs[row.reg == 15 ? 16 : 15], 0x5000u);
        }
    }
}

struct error_row {
    const char* name;                   // by memory_cases
    uint32_t odd_a2;                    // A2 that puts the operand at 0x3011, or for the absolute modes the words
    uint64_t word_cycles, long_cycles;  // to the address error, the penalty included
    uint32_t word_pc, long_pc;          // in the frame
    int32_t word_step, long_step;       // what A2 has moved by
};

TEST(Immediate, an_odd_word_or_long_destination_takes_the_address_error_at_its_first_read) {
    const error_row rows[] = {
        {"ind", 0x3011, 12, 16, 0x1004, 0x1006, 0, 0},      {"postinc", 0x3011, 12, 16, 0x1004, 0x1006, 2, 0},
        {"predec", 0x3013, 14, 18, 0x1006, 0x1006, -2, -4}, {"adisp", 0x3001, 16, 20, 0x1004, 0x1006, 0, 0},
        {"aindex", 0x3001, 18, 22, 0x1004, 0x1006, 0, 0},   {"absw", 0, 16, 20, 0x1006, 0x1008, 0, 0},
        {"absl", 0, 20, 24, 0x1008, 0x100a, 0, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const error_row& row = rows[i];
        ea_case c = memory_cases[i];
        if (c.bits == 0x38) c.extension = {0x3011};
        if (c.bits == 0x39) c.extension = {0x0000, 0x3011};
        for (const bool is_long : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.name << (is_long ? " long" : " word"));
            machine m;
            set_sr(m.cpu, 0x2700);
            set_ea_registers(m, c, is_long ? 4 : 2);
            const uint32_t a2 = c.bits >= 0x38 ? m.cpu.regs[10] : row.odd_a2 + (c.bits == 0x22 && is_long ? 2 : 0);
            m.cpu.regs[10] = a2;
            const uint16_t opcode = uint16_t((is_long ? 0x0680 : 0x0640) | c.bits);
            place_at_0x1000(
                m, words_of(opcode, {is_long ? std::vector<uint16_t>{0, 1} : std::vector<uint16_t>{1}, c.extension}));
            const run_result r = expect_resumable(m);
            EXPECT_EQ(r.cycles, (is_long ? row.long_cycles : row.word_cycles) + 50);
            EXPECT_EQ(r.record.pc, address_error_handler + 2);
            const address_error_frame frame = read_address_error_frame(r);
            EXPECT_EQ(frame.status, (opcode & 0xffe0) | 0x15);
            EXPECT_EQ(frame.address, 0x3011u);
            EXPECT_EQ(frame.instruction, opcode);
            EXPECT_EQ(frame.sr, 0x2700);
            EXPECT_EQ(frame.pc, is_long ? row.long_pc : row.word_pc);
            EXPECT_EQ(r.record.regs[10], a2 + uint32_t(is_long ? row.long_step : row.word_step));
            // Nothing but the frame is written.
            for (const auto& [address, value] : r.memory) EXPECT_GE(address, 0x7ff2u);
        }
    }
}

TEST(Immediate, the_interrupt_is_sampled_where_each_form_samples_it) {
    const interrupt_sample_row rows[] = {
        {"to Dn, word: before the final prefetch", {0x0641, 0x0001}, 0, 8, true},
        {"to Dn, word: not during the final prefetch", {0x0641, 0x0001}, 1, 8, false},
        {"to Dn, long: after the final prefetch", {0x0681, 0x0000, 0x0001}, 2, 16, true},
        {"to memory, word: after the prefetch", {0x0652, 0x0001}, 2, 16, true},
        {"to memory, word: not during the write", {0x0652, 0x0001}, 3, 16, false},
        {"to memory, long: between the two writes", {0x0692, 0x0000, 0x0001}, 5, 28, true},
        {"to memory, long: not during the last write", {0x0692, 0x0000, 0x0001}, 6, 28, false},
    };
    for (const interrupt_sample_row& row : rows) expect_sample(row);
}

TEST(Immediate, a_slice_that_ends_between_the_halves_leaves_the_low_half_done) {
    machine m;
    m.cpu.regs[1] = 0x0000ffff;
    set_sr(m.cpu, 0x2700);
    place_at_0x1000(m, {0x0681, 0x0000, 0x0001});  // addi.l #1,D1
    run_slice(m, 12);                              // to the end of the final prefetch
    EXPECT_EQ(m.cpu.resume_step, 6);
    EXPECT_EQ(m.cpu.regs[1], 0x00000000u);
    EXPECT_EQ(m.cpu.sr, 0x2715);
    run_slice(m, 12);
    EXPECT_EQ(m.cpu.regs[1], 0x00010000u);
    EXPECT_EQ(m.cpu.sr, 0x2700);
    EXPECT_EQ(m.cpu.cycles_owed, 0);

    // (A2)+ of a long moves A2 only once its high word has been read.
    machine n;
    set_sr(n.cpu, 0x2700);
    n.cpu.regs[10] = 0x3010;
    place_at_0x1000(n, {0x069a, 0x0000, 0x0001});  // addi.l #1,(A2)+
    run_slice(n, 12);
    EXPECT_EQ(n.cpu.regs[10], 0x3010u);
    run_slice(n, 4);
    EXPECT_EQ(n.cpu.regs[10], 0x3014u);
}

}  // namespace
}  // namespace m68ktest
