// DIVU.W and DIVS.W: quotients, remainders and flags, the data-dependent cycles of the worked
// tables, both overflow tests and the divide-by-zero exception with its frame.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/operand_modes.h"

namespace m68ktest {
namespace {

constexpr uint16_t divu_d1_d0 = 0x80c1;
constexpr uint16_t divs_d1_d0 = 0x81c1;
constexpr uint32_t zero_divide_handler = 0x4000;

machine& divide_machine(machine& m, uint16_t sr = 0x2700) {
    m.bus.set_long(0x14, zero_divide_handler);
    m.bus.set_word(zero_divide_handler, nop);
    m.bus.set_word(zero_divide_handler + 2, nop);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, sr);
    return m;
}

struct divide_row {
    uint32_t dividend;
    uint16_t divisor;
    uint32_t d0;     // after: remainder in the high word, quotient in the low word
    uint16_t flags;  // N Z V C
    uint64_t cycles;
};

void check_rows(uint16_t opcode, const divide_row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const divide_row& row = rows[i];
        SCOPED_TRACE(testing::Message() << std::hex << row.dividend << " / " << row.divisor);
        machine m;
        divide_machine(m, 0x2713);  // X stays, V and C are replaced
        m.cpu.regs[0] = row.dividend;
        m.cpu.regs[1] = 0xffff0000u | row.divisor;  // the source's high word is not looked at
        place_instruction(m, 0x1000, {opcode, nop, nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(m.cpu.regs[0], row.d0);
        EXPECT_EQ(m.cpu.sr, 0x2710 | row.flags);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(m.cpu.pc, 0x1004u);
        if (row.flags & 0x02) {
            EXPECT_EQ(m.cpu.alu_flags, 0x000a);  // overflow: N and V without X
        }
    }
}

TEST(Divide, unsigned_worked_table) {
    const divide_row rows[] = {
        {0x00000064, 0x0007, 0x0002000e, 0x00, 130},
        {0x00000000, 0x0001, 0x00000000, 0x04, 136},
        {0x00000001, 0x0001, 0x00000001, 0x00, 136},
        {0x0000ffff, 0x00ff, 0x00000101, 0x00, 134},
        {0x0006ffff, 0x0007, 0x0006ffff, 0x08, 106},
        {0x12345678, 0x1235, 0x0c8afff6, 0x08, 108},
        {0x80000000, 0x9000, 0x2000e38e, 0x08, 112},
        {0xfffeffff, 0xffff, 0xfffeffff, 0x08, 76},
        {0x00010000, 0x0003, 0x00015555, 0x00, 122},
        {0x0000ffff, 0xffff, 0x00000001, 0x00, 136},
        {0x0000ffff, 0x0001, 0x0000ffff, 0x08, 106},
        {0x8000ffff, 0x8001, 0x8000ffff, 0x08, 76},   // every step forced
        {0x7fff8000, 0x8000, 0x0000ffff, 0x08, 106},  // no step forced
        // Overflow: the dividend's high word is not below the divisor.
        {0x00070000, 0x0007, 0x00070000, 0x0a, 10},
        {0xffffffff, 0xffff, 0xffffffff, 0x0a, 10},
        {0x00030000, 0x0003, 0x00030000, 0x0a, 10},
    };
    check_rows(divu_d1_d0, rows, std::size(rows));
}

TEST(Divide, signed_worked_table) {
    const auto l = [](int32_t v) { return uint32_t(v); };
    const auto w = [](int16_t v) { return uint16_t(v); };
    const auto result = [](int16_t remainder, int16_t quotient) {
        return uint32_t(uint16_t(remainder)) << 16 | uint16_t(quotient);
    };
    const divide_row rows[] = {
        {l(100), w(7), result(2, 14), 0x00, 144},
        {l(-100), w(7), result(-2, -14), 0x08, 150},
        {l(100), w(-7), result(2, -14), 0x08, 146},
        {l(-100), w(-7), result(-2, 14), 0x00, 148},
        {l(0), w(5), result(0, 0), 0x04, 150},
        {l(-5), w(7), result(-5, 0), 0x04, 156},
        {l(-1), w(2), result(-1, 0), 0x04, 156},
        {l(32767), w(1), result(0, 32767), 0x00, 122},
        {l(-32768), w(1), result(0, -32768), 0x08, 154},
        {l(32768), w(-1), result(0, -32768), 0x08, 150},
        {l(32767), w(-32768), result(32767, 0), 0x04, 152},
        {l(32767 * 32768), w(-32768), result(0, -32767), 0x08, 124},
        // Overflow after the division: the quotient does not fit 16 bits.
        {l(32768), w(1), l(32768), 0x0a, 148},
        {l(-32768), w(-1), l(-32768), 0x0a, 152},
        {0x7fff8000, w(-32768), 0x7fff8000, 0x0a, 122},
        // Overflow before it: the dividend's high word is too large.
        {0x7fffffff, w(1), 0x7fffffff, 0x0a, 16},
        {0x80000000, w(-32768), 0x80000000, 0x0a, 18},
        {0x80000000, w(-1), 0x80000000, 0x0a, 18},
    };
    check_rows(divs_d1_d0, rows, std::size(rows));
}

TEST(Divide, a_register_divided_by_its_own_low_word) {
    for (const uint16_t opcode : {uint16_t(0x80c0), uint16_t(0x81c0)}) {  // DIVU/DIVS D0,D0
        machine m;
        m.cpu.regs[0] = 0x00050011;
        place_instruction(m, 0x1000, {opcode, nop, nop});
        run_whole(m);
        EXPECT_EQ(m.cpu.regs[0], 5u << 16 | 19276u);
    }
}

// A division and a zero divisor from every mode: the mode's address time on both, and the
// exception's frame with the address of the next instruction.
TEST(Divide, every_source_mode_adds_its_address_time) {
    const uint64_t extra[] = {0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    for (const uint16_t base : {uint16_t(0x80c0), uint16_t(0x81c0)}) {
        for (size_t mode = 0; mode < 11; ++mode) {
            for (const uint16_t divisor : {uint16_t(7), uint16_t(0)}) {
                const operand_mode& om = word_source_mode_table[mode];
                SCOPED_TRACE(testing::Message() << std::hex << base << " " << om.name << " / " << divisor);
                machine m;
                divide_machine(m);
                m.cpu.regs[0] = 100;
                place_with_operand(m, om, base, divisor);
                const run_result r = run_whole(m);
                if (divisor != 0) {
                    EXPECT_EQ(m.cpu.regs[0], 0x0002000eu);
                    EXPECT_EQ(r.cycles, (base == 0x80c0 ? 130 : 144) + extra[mode]);
                    continue;
                }
                const uint32_t length = 2 + 2 * uint32_t(om.extension.size() + (om.mode_bits == 0x3c));
                EXPECT_EQ(r.cycles, 38 + extra[mode]);
                EXPECT_EQ(m.cpu.regs[0], 100u);
                EXPECT_EQ(m.cpu.regs[16], 0x8000u - 6);
                EXPECT_EQ(m.bus.word(0x7ffc), 0x0000);
                EXPECT_EQ(m.bus.word(0x7ffe), 0x1000 + length);
                EXPECT_EQ(m.cpu.pc, zero_divide_handler + 2);
                EXPECT_EQ(m.cpu.alu_flags, uint16_t(m.cpu.sr & 0x10) | 0x04);
            }
        }
    }
}

TEST(Divide, the_status_register_of_a_zero_divide) {
    const struct {
        uint16_t opcode;
        uint32_t dividend;
        uint16_t sr, saved, after;
    } rows[] = {
        {divu_d1_d0, 0x00010000, 0x0715, 0x0710, 0x2710},  // user mode: the supervisor stack
        {divu_d1_d0, 0x80000000, 0x8000, 0x8008, 0x2008},  // T is saved, then cleared
        {divu_d1_d0, 0x0000ffff, 0xa71f, 0xa714, 0x2714}, {divs_d1_d0, 0x00010000, 0x2700, 0x2704, 0x2704},
        {divs_d1_d0, 0x80000000, 0x2700, 0x2704, 0x2704}, {divs_d1_d0, 0x12345678, 0xa71f, 0xa714, 0x2714},
        {divs_d1_d0, 0x12345678, 0x001f, 0x0014, 0x2014},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.opcode << " " << row.dividend << " sr " << row.sr);
        machine m;
        divide_machine(m, row.sr);
        m.cpu.regs[15] = 0x6000;
        m.cpu.regs[1] = 0;
        m.cpu.regs[0] = row.dividend;
        place_instruction(m, 0x1000, {row.opcode, nop, nop});
        m.cpu.pending_state = 0;
        run_whole(m);
        EXPECT_EQ(m.bus.word(0x7ffa), row.saved);
        EXPECT_EQ(m.cpu.sr, row.after);
        EXPECT_EQ(m.cpu.regs[15], 0x6000u);
        EXPECT_EQ(m.cpu.pending_state, 0u);  // no trace after the exception
    }
}

TEST(Divide, an_overflow_leaves_v_for_trapv) {
    machine m;
    divide_machine(m);
    m.bus.set_long(0x1c, 0x5000);
    m.bus.set_word(0x5000, nop);
    m.cpu.regs[0] = 0x00070000;
    m.cpu.regs[1] = 7;
    place_instruction(m, 0x1000, {divu_d1_d0, 0x4e76, nop, nop});  // TRAPV
    run_whole(m);
    run_whole(m);
    EXPECT_EQ(m.cpu.pc, 0x5002u);
}

TEST(Divide, the_division_runs_whole_once_started) {
    // One cycle is enough to start it; the prefetch is the first stop, with the count far
    // below zero and Dn already written.
    machine m;
    divide_machine(m);
    m.cpu.regs[0] = 0x12345678;
    m.cpu.regs[1] = 0x1235;
    place_instruction(m, 0x1000, {divu_d1_d0, nop, nop});
    m.cpu.cycles_requested = m.cpu.cycles = 1;
    m.cpu.run();
    EXPECT_NE(m.cpu.resume_step, 0);
    EXPECT_EQ(m.cpu.cycles_owed, 107);
    EXPECT_EQ(m.cpu.regs[0], 0x0c8afff6u);

    // A zero divisor stops first after the first frame write.
    machine z;
    divide_machine(z);
    z.cpu.regs[1] = 0;
    place_instruction(z, 0x1000, {divu_d1_d0, nop, nop});
    z.cpu.cycles_requested = z.cpu.cycles = 1;
    z.cpu.run();
    EXPECT_EQ(z.cpu.cycles_owed, 11);
    EXPECT_EQ(z.cpu.regs[16], 0x8000u);
    EXPECT_EQ(z.bus.word(0x7ffe), 0x1002);
}

// The assembled division table: DIVU.W and DIVS.W of every entry, a handler counting the zero
// divisors, and the results set against the arithmetic done here.
TEST(Divide, a_division_table_in_any_slicing) {
    struct entry {
        uint32_t dividend;
        uint16_t divisor;
    };
    std::vector<entry> table = {
        {100, 7},        {0xfffffff9, 7},     {100, 0xfff9}, {0x00070000, 7},      {0x80000000, 0xffff},
        {0x12345678, 0}, {0x80000000, 0},     {0, 1},        {0xffffffff, 0xffff}, {32768, 1},
        {0xffff8000, 1}, {0x7fffffff, 0x8000}};
    std::mt19937 rng(24102);
    while (table.size() < 40)
        table.push_back(
            {uint32_t(rng() % 3 == 0 ? rng() % 200000 : rng()), uint16_t(rng() % 5 == 0 ? rng() % 16 : rng())});

    const auto unsigned_result = [](const entry& e, uint32_t& d, uint16_t& flags) {
        const uint32_t high = e.dividend >> 16;
        d = e.dividend;
        if (e.divisor == 0) {
            flags = uint16_t((e.dividend & 0x80000000 ? 0x08 : 0) | (high == 0 ? 0x04 : 0));
        } else if (high >= e.divisor) {
            flags = 0x0a;
        } else {
            const uint32_t q = e.dividend / e.divisor, r = e.dividend % e.divisor;
            d = r << 16 | q;
            flags = uint16_t((q & 0x8000 ? 0x08 : 0) | (q == 0 ? 0x04 : 0));
        }
    };
    const auto signed_result = [](const entry& e, uint32_t& d, uint16_t& flags) {
        d = e.dividend;
        if (e.divisor == 0) {
            flags = 0x04;
            return;
        }
        const int64_t dividend = int32_t(e.dividend), divisor = int16_t(e.divisor);
        const int64_t q = dividend / divisor, r = dividend % divisor;
        if (q < -32768 || q > 32767) {
            flags = 0x0a;
            return;
        }
        d = uint32_t(uint16_t(r)) << 16 | uint16_t(q);
        flags = uint16_t((q < 0 ? 0x08 : 0) | (q == 0 ? 0x04 : 0));
    };

    std::vector<int32_t> short_slices;
    for (int i = 0; i < 128; ++i) short_slices.push_back(int32_t(1 + rng() % 40));
    for (const bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "in short slices" : "in one slice");
        machine m;
        std::string error;
        ASSERT_TRUE(load_program(m, "m68000_division_table.bin", 0x1000, error)) << error;
        m.bus.set_long(0x14, 0x1100);  // the zero-divide handler
        m.cpu.regs[16] = 0x8000;
        set_sr(m.cpu, 0x2700);
        for (size_t i = 0; i < table.size(); ++i) {
            m.bus.set_long(0x2000 + 6 * uint32_t(i), table[i].dividend);
            m.bus.set_word(0x2004 + 6 * uint32_t(i), table[i].divisor);
        }
        m.cpu.regs[8] = 0x2000;
        m.cpu.regs[9] = 0x3000;
        m.cpu.regs[7] = uint32_t(table.size() - 1);
        ASSERT_TRUE(run_until_stop(m, 0x1000, sliced ? short_slices : std::vector<int32_t>{100000}))
            << "the program did not reach its STOP";
        int zero_divisors = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(testing::Message() << std::hex << table[i].dividend << " / " << table[i].divisor);
            const uint32_t at = 0x3000 + 12 * uint32_t(i);
            uint32_t d = 0;
            uint16_t flags = 0;
            unsigned_result(table[i], d, flags);
            EXPECT_EQ(uint32_t(m.bus.word(at)) << 16 | m.bus.word(at + 2), d);
            EXPECT_EQ(m.bus.word(at + 8) & 0x1f, flags);
            signed_result(table[i], d, flags);
            EXPECT_EQ(uint32_t(m.bus.word(at + 4)) << 16 | m.bus.word(at + 6), d);
            EXPECT_EQ(m.bus.word(at + 10) & 0x1f, flags);
            zero_divisors += table[i].divisor == 0 ? 2 : 0;
        }
        EXPECT_EQ(m.bus.word(0x3ffe), zero_divisors);
    }
}

}  // namespace
}  // namespace m68ktest
