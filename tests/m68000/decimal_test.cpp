// ABCD, SBCD and NBCD: the decimal corrections and flags of the examples table on registers and
// memory bytes, Z across a chain, the order of the accesses and the cycles.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

enum class op { abcd, sbcd, nbcd };

struct decimal_row {
    op instruction;
    uint8_t d, s;  // NBCD: s alone
    bool x;
    uint8_t result;
    bool carry, negative, overflow, keeps_z;
};

const decimal_row examples[] = {
    {op::abcd, 0x27, 0x15, false, 0x42, false, false, false, false},
    {op::abcd, 0x01, 0x99, false, 0x00, true, false, false, true},
    {op::abcd, 0x99, 0x99, true, 0x99, true, true, true, false},
    {op::abcd, 0x05, 0x75, false, 0x80, false, true, true, false},
    {op::abcd, 0x45, 0x45, false, 0x90, false, true, false, false},
    {op::abcd, 0x00, 0x0a, false, 0x10, false, false, false, false},
    {op::abcd, 0x0f, 0x0f, false, 0x24, false, false, false, false},
    {op::abcd, 0xff, 0xff, true, 0x65, true, false, false, false},
    {op::abcd, 0x45, 0x38, true, 0x84, false, true, true, false},
    {op::abcd, 0x09, 0x01, false, 0x10, false, false, false, false},
    {op::abcd, 0x0f, 0x00, false, 0x15, false, false, false, false},
    {op::sbcd, 0x42, 0x15, false, 0x27, false, false, false, false},
    {op::sbcd, 0x00, 0x01, false, 0x99, true, true, false, false},
    {op::sbcd, 0x20, 0x90, false, 0x30, true, false, true, false},
    {op::sbcd, 0x10, 0x0f, false, 0xfb, true, true, false, false},
    {op::sbcd, 0x90, 0x0b, false, 0x7f, false, false, true, false},
    {op::sbcd, 0x00, 0x00, true, 0x99, true, true, false, false},
    {op::sbcd, 0x99, 0x99, false, 0x00, false, false, false, true},
    {op::sbcd, 0x00, 0x99, true, 0x00, true, false, false, true},
    {op::nbcd, 0, 0x00, false, 0x00, false, false, false, true},
    {op::nbcd, 0, 0x00, true, 0x99, true, true, false, false},
    {op::nbcd, 0, 0x01, false, 0x99, true, true, false, false},
    {op::nbcd, 0, 0x34, false, 0x66, true, false, true, false},
    {op::nbcd, 0, 0x50, false, 0x50, true, false, true, false},
    {op::nbcd, 0, 0x99, false, 0x01, true, false, false, false},
    {op::nbcd, 0, 0x9a, false, 0x00, true, false, false, true},
};

uint16_t expected_sr(const decimal_row& row, bool z_before) {
    return uint16_t(0x2700 | (row.carry ? 0x11 : 0) | (row.negative ? 0x08 : 0) | (row.overflow ? 0x02 : 0) |
                    (z_before && row.keeps_z ? 0x04 : 0));
}

TEST(Decimal, examples_on_registers) {
    for (const decimal_row& row : examples) {
        for (const bool z : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(row.instruction) << std::hex << " d " << int(row.d) << " s "
                                            << int(row.s) << " x " << row.x << " z " << z);
            machine m;
            set_sr(m.cpu, uint16_t(0x2700 | (row.x ? 0x10 : 0) | (z ? 0x04 : 0) | 0x0b));
            uint16_t opcode = 0x4800;  // NBCD D0
            if (row.instruction == op::nbcd) {
                m.cpu.regs[0] = 0x12345600u | row.s;
            } else {
                opcode = row.instruction == op::abcd ? 0xc101 : 0x8101;  // D1,D0
                m.cpu.regs[0] = 0x12345600u | row.d;
                m.cpu.regs[1] = 0xabcdef00u | row.s;
            }
            place_instruction(m, 0x1000, {opcode, nop, nop});
            const run_result r = run_whole(m);
            EXPECT_EQ(m.cpu.regs[0], 0x12345600u | row.result);
            EXPECT_EQ(m.cpu.sr, expected_sr(row, z));
            EXPECT_EQ(m.cpu.alu_flags & 0x04, row.result == 0 ? 0x04 : 0);
            EXPECT_EQ(r.cycles, 6u);
        }
    }
}

// The ALU result keeps the corrected value beyond the byte.
TEST(Decimal, the_alu_result_keeps_the_whole_correction) {
    const struct {
        uint16_t opcode;
        uint8_t d, s;
        bool x;
        uint16_t alu;
    } rows[] = {
        {0xc101, 0x50, 0x50, false, 0x0100},
        {0x8101, 0x00, 0x01, false, 0xff99},
        {0x8101, 0x00, 0x99, true, 0xff00},
    };
    for (const auto& row : rows) {
        machine m;
        set_sr(m.cpu, row.x ? 0x2710 : 0x2700);
        m.cpu.regs[0] = row.d;
        m.cpu.regs[1] = row.s;
        place_instruction(m, 0x1000, {row.opcode, nop, nop});
        run_whole(m);
        EXPECT_EQ(m.cpu.alu_result, row.alu);
    }
}

TEST(Decimal, examples_on_memory) {
    for (const decimal_row& row : examples) {
        SCOPED_TRACE(testing::Message() << int(row.instruction) << std::hex << " d " << int(row.d) << " s "
                                        << int(row.s) << " x " << row.x);
        machine m;
        set_sr(m.cpu, uint16_t(0x2704 | (row.x ? 0x10 : 0)));
        m.cpu.regs[8] = 0x3001;    // A0
        m.cpu.regs[9] = 0x3101;    // A1
        uint16_t opcode = 0x4820;  // NBCD -(A0)
        uint64_t cycles = 14;
        if (row.instruction == op::nbcd) {
            m.bus.byte(0x3000) = row.s;
        } else {
            opcode = row.instruction == op::abcd ? 0xc109 : 0x8109;  // -(A1),-(A0)
            cycles = 18;
            m.bus.byte(0x3000) = row.d;
            m.bus.byte(0x3100) = row.s;
        }
        place_instruction(m, 0x1000, {opcode, nop, nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(m.bus.byte(0x3000), row.result);
        EXPECT_EQ(m.cpu.sr, expected_sr(row, true));
        EXPECT_EQ(r.cycles, cycles);
        EXPECT_EQ(m.cpu.regs[8], 0x3000u);
        EXPECT_TRUE(r.log.back().write);  // the write is the last access, after the prefetch
        EXPECT_EQ(r.log[r.log.size() - 2].space, 1);
    }
}

TEST(Decimal, z_survives_a_chain_only_while_every_byte_is_zero) {
    // 0x0000 + 0x0000 in two ABCD -(A1),-(A0) keeps Z; 0x0100 + 0x0000 clears it.
    for (const uint8_t high : {uint8_t(0x00), uint8_t(0x01)}) {
        machine m;
        set_sr(m.cpu, 0x2704);
        m.cpu.regs[8] = 0x3002;
        m.cpu.regs[9] = 0x3102;
        m.bus.byte(0x3000) = high;
        place_instruction(m, 0x1000, {0xc109, 0xc109, nop, nop});
        run_whole(m);
        run_whole(m);
        EXPECT_EQ(m.cpu.sr & 0x04, high == 0 ? 0x04 : 0);
    }
}

TEST(Decimal, the_same_register_twice_and_a7) {
    // ABCD -(A0),-(A0): the source at A0 - 1, the destination at A0 - 2.
    machine m;
    m.cpu.regs[8] = 0x3002;
    m.bus.byte(0x3001) = 0x12;
    m.bus.byte(0x3000) = 0x34;
    place_instruction(m, 0x1000, {0xc108, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(m.cpu.regs[8], 0x3000u);
    EXPECT_EQ(m.bus.byte(0x3000), 0x46);
    EXPECT_EQ(r.log[0].mask, 0x00ff);
    EXPECT_EQ(r.log[1].mask, 0xff00);

    // With A7 both steps are 2: the source at A7 - 2, the destination at A7 - 4.
    machine s;
    set_sr(s.cpu, 0x2700);
    s.cpu.regs[16] = 0x3004;
    s.bus.byte(0x3002) = 0x01;
    s.bus.byte(0x3000) = 0x09;
    place_instruction(s, 0x1000, {0xcf0f, nop, nop});  // ABCD -(A7),-(A7)
    run_whole(s);
    EXPECT_EQ(s.cpu.regs[16], 0x3000u);
    EXPECT_EQ(s.bus.byte(0x3000), 0x10);
}

TEST(Decimal, nbcd_in_every_memory_mode) {
    const struct {
        const char* name;
        uint16_t opcode;
        std::vector<uint16_t> extension;
        uint32_t a0, a0_after;
        uint64_t cycles;
    } rows[] = {
        {"ind", 0x4810, {}, 0x3000, 0x3000, 12},
        {"postinc", 0x4818, {}, 0x3000, 0x3001, 12},
        {"predec", 0x4820, {}, 0x3001, 0x3000, 14},
        {"adisp", 0x4828, {0x0010}, 0x2ff0, 0x2ff0, 16},
        {"aindex", 0x4830, {0x10f0}, 0x2ff0, 0x2ff0, 18},  // D1.w = 0x20, d8 = -16
        {"absw", 0x4838, {0x3000}, 0, 0, 16},
        {"absl", 0x4839, {0x0000, 0x3000}, 0, 0, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        machine m;
        m.cpu.regs[8] = row.a0;
        m.cpu.regs[1] = 0xffff0020;
        m.bus.byte(0x3000) = 0x01;
        std::vector<uint16_t> words = {row.opcode};
        words.insert(words.end(), row.extension.begin(), row.extension.end());
        for (int i = 0; i < 3; ++i) words.push_back(nop);
        place_words(m, 0x1000, words);
        const run_result r = run_whole(m);
        EXPECT_EQ(m.bus.byte(0x3000), 0x99);
        EXPECT_EQ(m.cpu.regs[8], row.a0_after);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(m.cpu.pc, 0x1002 + 2 * row.extension.size() + 2);
    }
    // A7 steps by 2.
    machine m;
    set_sr(m.cpu, 0x2700);
    m.cpu.regs[16] = 0x3000;
    place_instruction(m, 0x1000, {0x481f, nop, nop});  // NBCD (A7)+
    run_whole(m);
    EXPECT_EQ(m.cpu.regs[16], 0x3002u);
}

TEST(Decimal, a_register_form_writes_its_register_after_the_prefetch) {
    machine m;
    m.cpu.regs[0] = 0x00000027;
    m.cpu.regs[1] = 0x00000015;
    place_instruction(m, 0x1000, {0xc101, nop, nop});
    m.cpu.cycles_requested = m.cpu.cycles = 4;
    m.cpu.run();
    EXPECT_NE(m.cpu.resume_step, 0);
    EXPECT_EQ(m.cpu.regs[0], 0x27u);
    m.cpu.cycles_requested = m.cpu.cycles = 2;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[0], 0x42u);
    EXPECT_EQ(m.cpu.cycles, 0);
}

// The assembled adder: two 16-digit numbers, one ABCD -(A0),-(A1) per byte, SCS and SEQ after.
TEST(Decimal, a_sixteen_digit_adder_in_any_slicing) {
    constexpr uint64_t ten_to_16 = 10000000000000000ull;
    const auto packed = [](uint64_t value) {
        uint64_t bcd = 0;
        for (int digit = 0; digit < 16; ++digit, value /= 10) bcd |= (value % 10) << (4 * digit);
        return bcd;
    };
    std::mt19937_64 rng(24104);
    const std::pair<uint64_t, uint64_t> fixed[] = {
        {0, 0}, {ten_to_16 - 1, 1}, {ten_to_16 - 1, ten_to_16 - 1}, {1234, 8766}};
    for (int trial = 0; trial < 24; ++trial) {
        const uint64_t a = trial < 4 ? fixed[trial].first : rng() % ten_to_16;
        const uint64_t b = trial < 4 ? fixed[trial].second : rng() % ten_to_16;
        std::vector<int32_t> slices = {100000};
        for (int i = 0; i < 64; ++i) slices.push_back(int32_t(1 + rng() % 24));
        for (const bool sliced : {false, true}) {
            SCOPED_TRACE(testing::Message() << a << " + " << b << (sliced ? " in short slices" : ""));
            machine m;
            std::string error;
            ASSERT_TRUE(load_program(m, "m68000_decimal_adder.bin", 0x1000, error)) << error;
            set_sr(m.cpu, 0x2700);
            m.cpu.regs[8] = 0x3008;
            m.cpu.regs[9] = 0x3108;
            for (int i = 0; i < 8; ++i) {
                m.bus.byte(0x3007 - i) = uint8_t(packed(a) >> (8 * i));
                m.bus.byte(0x3107 - i) = uint8_t(packed(b) >> (8 * i));
            }
            ASSERT_TRUE(
                run_until_stop(m, 0x1000, sliced ? std::vector<int32_t>(slices.begin() + 1, slices.end()) : slices))
                << "the program did not reach its STOP";
            uint64_t sum = 0;
            for (int i = 0; i < 8; ++i) sum = sum << 8 | m.bus.byte(0x3100 + i);
            EXPECT_EQ(sum, packed((a + b) % ten_to_16));
            EXPECT_EQ(m.cpu.regs[0] & 0xff, a + b >= ten_to_16 ? 0xffu : 0u);
            EXPECT_EQ(m.cpu.regs[1] & 0xff, (a + b) % ten_to_16 == 0 ? 0xffu : 0u);
            EXPECT_EQ(m.cpu.regs[8], 0x3000u);
            EXPECT_EQ(m.cpu.regs[9], 0x3100u);
        }
    }
}

}  // namespace
}  // namespace m68ktest
