// EXG, SWAP and EXT: the results and flags, A7 in an exchange, and where EXG samples the
// interrupt state, spends its idle cycles and takes the next opcode.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"

namespace m68ktest {
namespace {

struct result_row {
    const char* what;
    uint16_t opcode;  // on D0
    uint32_t value;
    uint32_t result;
    uint16_t flags;  // from X, V and C set
};

TEST(ExgSwapExt, swap_and_ext_set_n_and_z_of_the_result) {
    const result_row rows[] = {
        {"swap: bit 15 becomes bit 31", 0x4840, 0x00008000, 0x80000000, 0x18},
        {"swap: ones above, zero below", 0x4840, 0xffff0000, 0x0000ffff, 0x10},
        {"swap: zero", 0x4840, 0x00000000, 0x00000000, 0x14},
        {"ext.w: 0x80", 0x4880, 0x12345680, 0x1234ff80, 0x18},
        {"ext.w: a zero byte", 0x4880, 0x1234ff00, 0x12340000, 0x14},
        {"ext.l: 0x8000", 0x48c0, 0x12348000, 0xffff8000, 0x18},
        {"ext.l: a zero word", 0x48c0, 0xffff0000, 0x00000000, 0x14},
        {"ext.l: positive", 0x48c0, 0xffff7fff, 0x00007fff, 0x10},
    };
    for (const result_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        place_at_0x1000(m, 0x2713, {row.opcode}, {{d0, row.value}}, {});
        const run_result r = run_whole(m);
        EXPECT_EQ(bus_sequence(r), "p");
        EXPECT_EQ(m.cpu.regs[d0], row.result);
        EXPECT_EQ(m.cpu.sr, 0x2700 | row.flags);
    }
}

TEST(ExgSwapExt, exg_exchanges_whole_registers_and_no_flags) {
    const traced_row rows[] = {
        {"exg D1,D2",
         0x271f,
         {0xc342},
         {{d1, 0x11111111}, {d2, 0x22222222}},
         {},
         {"r program 001004 ffff 0000"},
         {{d1, 0x22222222}, {d2, 0x11111111}},
         0x271f},
        {"exg D1,D1",
         0x2700,
         {0xc341},
         {{d1, 0x11111111}},
         {},
         {"r program 001004 ffff 0000"},
         {{d1, 0x11111111}},
         0x2700},
        {"exg A7,A7", 0x2700, {0xcf4f}, {}, {}, {"r program 001004 ffff 0000"}, {{ssp, 0x8000}}, 0x2700},
        {"exg A1,A7 in supervisor mode",
         0x2700,
         {0xc34f},
         {{a1, 0x1234}, {usp, 0x5555}},
         {},
         {"r program 001004 ffff 0000"},
         {{a1, 0x8000}, {ssp, 0x1234}, {usp, 0x5555}},
         0x2700},
        {"exg D1,A7 in user mode",
         0x0000,
         {0xc38f},
         {{d1, 0x1234}, {usp, 0x5555}},
         {},
         {"r program 001004 ffff 0000"},
         {{d1, 0x5555}, {usp, 0x1234}, {ssp, 0x8000}},
         0x0000},
    };
    for (const traced_row& row : rows) run_traced(row);
    machine m;
    place_at_0x1000(m, 0x2700, {0xc342}, {}, {});
    const run_result r = run_whole(m);
    EXPECT_EQ(bus_sequence(r), "p i2");
    EXPECT_EQ(r.cycles, 6u);
}

TEST(ExgSwapExt, exg_samples_the_interrupt_state_after_its_prefetch) {
    const sample_row rows[] = {
        {"exg: during the prefetch", {0xc342}, 0, true},
        {"swap: during the prefetch", {0x4840}, 0, false},
    };
    for (const sample_row& row : rows) run_sample(row);
}

TEST(ExgSwapExt, exg_resumed_after_its_prefetch_spends_its_idle_cycles_then) {
    machine m;
    place_at_0x1000(m, 0x2700, {0xc342}, {{d1, 1}, {d2, 2}}, {});
    m.cpu.cycles_requested = m.cpu.cycles = 4;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[d1], 2u);
    EXPECT_EQ(m.cpu.next_opcode, 0xc342);  // taken only after the prefetch
    m.cpu.cycles_requested = m.cpu.cycles = 2;
    m.cpu.run();
    EXPECT_EQ(m.cpu.cycles_owed, 0);
    EXPECT_EQ(m.cpu.next_opcode, nop);
    EXPECT_EQ(m.cpu.state, 765);
}

TEST(ExgSwapExt, a_fault_at_the_prefetch_pushes_exg_itself_but_the_next_opcode_after_swap) {
    const struct {
        uint16_t opcode;
        uint16_t instruction;
        uint32_t d1_after;
    } rows[] = {{0xc342, 0xc342, 2}, {0x4841, 0x4e71, 0x00010000}};
    for (const auto& row : rows) {
        machine m;
        vectors_to_handlers(m);
        set_sr(m.cpu, 0x2700);
        m.cpu.regs[d1] = 1;
        m.cpu.regs[d2] = 2;
        m.bus.set_word(0x1001, row.opcode);
        m.bus.set_word(0x1003, nop);
        set_boundary(m.cpu, 0x1001, row.opcode, nop);
        const run_result r = run_whole(m);
        ASSERT_EQ(m.cpu.pc, handler_address(3) + 2);
        EXPECT_EQ(r.cycles - address_error_sequence_cycles, 8u);  // no idle cycles for EXG
        EXPECT_EQ(read_address_error_frame(m).instruction, row.instruction);
        EXPECT_EQ(m.cpu.regs[d1], row.d1_after);
    }
}

}  // namespace
}  // namespace m68ktest
