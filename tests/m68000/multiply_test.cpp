// MULU.W and MULS.W: the product, the flags and the cycles that the multiplier's bit pattern
// decides, in every source mode.
#include <gtest/gtest.h>

#include <bit>

#include "tests/m68000/harness.h"
#include "tests/m68000/operand_modes.h"

namespace m68ktest {
namespace {

constexpr uint16_t mulu_d1_d0 = 0xc0c1;
constexpr uint16_t muls_d1_d0 = 0xc1c1;

struct multiply_run {
    uint32_t d0 = 0;
    uint16_t sr = 0;
    uint64_t cycles = 0;
};

multiply_run multiply(machine& m, uint16_t opcode, uint32_t d0, uint16_t d1, uint16_t sr = 0x2700) {
    set_sr(m.cpu, sr);
    m.cpu.regs[0] = d0;
    m.cpu.regs[1] = 0xabcd0000u | d1;
    place_instruction(m, 0x1000, {opcode, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(m.cpu.regs[1], 0xabcd0000u | d1);
    EXPECT_EQ(m.cpu.alu_flags, uint16_t((m.cpu.sr & 0x10) | (m.cpu.regs[0] & 0x80000000 ? 0x08 : 0) |
                                        (m.cpu.regs[0] >> 16 == 0 ? 0x04 : 0)));
    return {m.cpu.regs[0], m.cpu.sr, r.cycles};
}

multiply_run multiply(uint16_t opcode, uint32_t d0, uint16_t d1, uint16_t sr = 0x2700) {
    machine m;
    return multiply(m, opcode, d0, d1, sr);
}

struct product_row {
    uint16_t opcode;
    uint32_t d0;  // its low word is the multiplicand
    uint16_t d1;  // the multiplier
    uint32_t product;
    uint16_t flags;
    uint64_t cycles;
};

TEST(Multiply, products_flags_and_cycles) {
    const product_row rows[] = {
        {mulu_d1_d0, 0xffff, 0xffff, 0xfffe0001, 0x08, 70},
        {mulu_d1_d0, 0x1234, 0x0000, 0x00000000, 0x04, 38},
        {mulu_d1_d0, 0xffff, 0x0001, 0x0000ffff, 0x00, 40},
        {mulu_d1_d0, 0x5555ffff, 0x0002, 0x0001fffe, 0x00, 40},  // Dn's high word plays no part
        {muls_d1_d0, 0xffff, 0x0001, 0xffffffff, 0x08, 42},
        {muls_d1_d0, 0xffff, 0xffff, 0x00000001, 0x00, 40},
        {muls_d1_d0, 0x8000, 0x8000, 0x40000000, 0x00, 40},
        {muls_d1_d0, 0x0003, 0x5555, 0x0000ffff, 0x00, 70},
        {muls_d1_d0, 0x0001, 0xaaaa, 0xffffaaaa, 0x08, 68},
        {muls_d1_d0, 0x0002, 0x7fff, 0x0000fffe, 0x00, 42},
        {muls_d1_d0, 0x7fff, 0x0000, 0x00000000, 0x04, 38},
    };
    for (const product_row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.opcode << " " << row.d0 << " x " << row.d1);
        // X is kept, V and C are cleared.
        const multiply_run r = multiply(row.opcode, row.d0, row.d1, 0x2713);
        EXPECT_EQ(r.d0, row.product);
        EXPECT_EQ(r.sr, 0x2710 | row.flags);
        EXPECT_EQ(r.cycles, row.cycles);
    }
}

// The cycles depend on the multiplier alone: every one bit (MULU) or every change between
// neighbouring bits, with a 0 below bit 0 (MULS), costs one add or subtract step of 2 cycles.
TEST(Multiply, the_multipliers_bit_pattern_sets_the_time) {
    std::mt19937 rng(24101);
    machine m;
    for (int i = 0; i < 400; ++i) {
        const uint16_t multiplicand = uint16_t(rng());
        uint16_t multiplier = uint16_t(rng());
        if (i < 32) multiplier = uint16_t(i < 16 ? 1u << i : ~(1u << (i - 16)));
        SCOPED_TRACE(testing::Message() << std::hex << multiplicand << " x " << multiplier);
        int changes = 0;
        for (int bit = 0; bit < 16; ++bit)
            changes += ((multiplier >> bit) & 1) != (bit == 0 ? 0 : (multiplier >> (bit - 1)) & 1);

        const multiply_run u = multiply(m, mulu_d1_d0, multiplicand, multiplier);
        EXPECT_EQ(u.d0, uint32_t(multiplicand) * multiplier);
        EXPECT_EQ(u.cycles, 38u + 2u * unsigned(std::popcount(multiplier)));

        const multiply_run s = multiply(m, muls_d1_d0, multiplicand, multiplier);
        EXPECT_EQ(s.d0, uint32_t(int32_t(int16_t(multiplicand)) * int16_t(multiplier)));
        EXPECT_EQ(s.cycles, 38u + 2u * unsigned(changes));
        EXPECT_EQ(s.sr & 0x0c, (s.d0 & 0x80000000 ? 0x08 : 0) | (s.d0 == 0 ? 0x04 : 0));
    }
}

TEST(Multiply, a_register_times_itself_is_its_square) {
    machine m;
    m.cpu.regs[3] = 0x7777fff0;
    place_instruction(m, 0x1000, {0xc7c3, nop, nop});  // MULS D3,D3
    run_whole(m);
    EXPECT_EQ(m.cpu.regs[3], 256u);
}

TEST(Multiply, every_source_mode_adds_its_address_time) {
    const uint64_t extra[] = {0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    for (size_t mode = 0; mode < 11; ++mode) {
        const operand_mode& om = word_source_mode_table[mode];
        SCOPED_TRACE(om.name);
        machine m;
        m.cpu.regs[0] = 0x00000003;
        place_with_operand(m, om, 0xc0c0, 0x0101);  // MULU <ea>,D0
        const run_result r = run_whole(m);
        EXPECT_EQ(m.cpu.regs[0], 0x0303u);
        EXPECT_EQ(r.cycles, 38 + 2 * 2 + extra[mode]);
        EXPECT_EQ(m.cpu.next_opcode, nop);
        EXPECT_EQ(r.log.back().space, 1);  // the prefetch is the last access
    }
}

TEST(Multiply, an_odd_source_is_an_address_error_with_dn_untouched) {
    const struct {
        uint16_t opcode;
        uint32_t a0_after;
        uint64_t cycles;
    } rows[] = {{0xc0d0, 0x3001, 8}, {0xc0d8, 0x3003, 8}, {0xc0e0, 0x2fff, 10}};
    for (const auto& row : rows) {
        machine m;
        m.bus.set_long(0x0c, 0x4000);
        m.bus.set_word(0x4000, nop);
        m.cpu.regs[16] = 0x8000;
        set_sr(m.cpu, 0x2700);
        m.cpu.regs[0] = 0x12345678;
        m.cpu.regs[8] = 0x3001;
        place_instruction(m, 0x1000, {row.opcode, nop, nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, row.cycles + 50);  // and the address error sequence
        EXPECT_EQ(m.cpu.regs[16], 0x8000u - 14);
        EXPECT_EQ(m.cpu.regs[0], 0x12345678u);
        EXPECT_EQ(m.cpu.regs[8], row.a0_after);
    }
}

TEST(Multiply, a_stop_at_the_prefetch_leaves_the_low_word_cleared) {
    machine m;
    m.cpu.regs[0] = 0x12340003;
    m.cpu.regs[1] = 0x0005;
    place_instruction(m, 0x1000, {mulu_d1_d0, nop, nop});
    m.cpu.cycles_requested = m.cpu.cycles = 4;
    m.cpu.run();
    EXPECT_NE(m.cpu.resume_step, 0);
    EXPECT_EQ(m.cpu.regs[0], 0x12340000u);
    EXPECT_EQ(m.cpu.sr & 0x0f, 0x04);
    m.cpu.cycles_requested = m.cpu.cycles = 38;  // the rest of 42
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[0], 15u);
    EXPECT_EQ(m.cpu.cycles, 0);
    EXPECT_EQ(m.cpu.resume_step, 0);
}

TEST(Multiply, trace_is_requested_at_the_end) {
    machine m;
    set_sr(m.cpu, 0xa700);
    m.cpu.regs[0] = 2;
    m.cpu.regs[1] = 3;
    place_instruction(m, 0x1000, {mulu_d1_d0, nop, nop});
    m.cpu.pending_state = 0;
    run_whole(m);
    EXPECT_EQ(m.cpu.pending_state, uint32_t(m68000_record::trace_state));
    EXPECT_EQ(m.cpu.regs[0], 6u);
}

}  // namespace
}  // namespace m68ktest
