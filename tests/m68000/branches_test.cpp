// Bcc, BRA, BSR and DBcc: the conditions, each path's accesses and cycles, the targets, the
// pushed return address, the counter, the address errors, and where the interrupt state and T
// are sampled.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"

namespace m68ktest {
namespace {

struct condition_row {
    unsigned condition;
    uint16_t flags;  // X N Z V C
    bool holds;
};

TEST(Branches, conditions_test_n_z_v_and_c_but_never_x) {
    constexpr uint16_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;
    const condition_row rows[] = {
        {2, 0, true},      {2, C, false},         {2, Z, false},                               // HI
        {3, C, true},      {3, Z, true},          {3, X, false},                               // LS
        {4, X, true},      {4, C, false},                                                      // CC: X is not C
        {5, C, true},      {5, X, false},                                                      // CS
        {6, 0, true},      {6, Z, false},         {7, Z, true},                                // NE, EQ
        {8, C, true},      {8, V, false},         {9, V, true},                                // VC, VS
        {10, V, true},     {10, N, false},        {11, N, true},                               // PL, MI
        {12, N | V, true}, {12, N, false},        {12, 0, true},                               // GE
        {13, N, true},     {13, V, true},         {13, N | V, false},                          // LT
        {14, N | V, true}, {14, N, false},        {14, N | V | Z, false},                      // GT
        {15, Z, true},     {15, Z | N | V, true}, {15, N, true},          {15, N | V, false},  // LE
    };
    for (const condition_row& row : rows) {
        SCOPED_TRACE(testing::Message() << "condition " << row.condition << ", flags " << row.flags);
        machine m;
        const uint16_t opcode = uint16_t(0x6000 | row.condition << 8 | 0x10);  // Bcc.B to A + 0x12
        place_at_0x1000(m, uint16_t(0x2700 | row.flags), {opcode}, {}, {});
        run_whole(m);
        EXPECT_EQ(m.cpu.pc, row.holds ? 0x1014u : 0x1004u);
        EXPECT_EQ(m.cpu.sr, 0x2700 | row.flags);
    }
}

struct path_row {
    const char* what;
    std::vector<uint16_t> words;
    uint16_t flags;
    const char* sequence;
    uint64_t cycles;
    uint32_t pc;  // after: the address of the word in irc
    lines log;
};

TEST(Branches, each_path_reads_what_it_needs) {
    const path_row rows[] = {
        {"beq.w taken",
         {0x6700, 0x0100},
         0x04,
         "i2 p p",
         10,
         0x1104,
         {"r program 001102 ffff 0000", "r program 001104 ffff 0000"}},
        {"beq.b taken",
         {0x6710},
         0x04,
         "i2 p p",
         10,
         0x1014,
         {"r program 001012 ffff 0000", "r program 001014 ffff 0000"}},
        {"beq.w not taken reads the next opcode again",
         {0x6700, 0x0100},
         0,
         "i4 p p",
         12,
         0x1006,
         {"r program 001004 ffff 4e71", "r program 001006 ffff 0000"}},
        {"beq.b not taken", {0x6710}, 0, "i4 p", 8, 0x1004, {"r program 001004 ffff 0000"}},
        {"bra.b 0xfe branches to itself",
         {0x60fe},
         0,
         "i2 p p",
         10,
         0x1002,
         {"r program 001000 ffff 60fe", "r program 001002 ffff 4e71"}},
        {"bra.w with 0 runs its displacement word next",
         {0x6000, 0x0000},
         0,
         "i2 p p",
         10,
         0x1004,
         {"r program 001002 ffff 0000", "r program 001004 ffff 4e71"}},
        {"bra.b 0x80", {0x6080}, 0, "i2 p p", 10, 0x0f84, {"r program 000f82 ffff 0000", "r program 000f84 ffff 0000"}},
        {"bra.w 0x8000",
         {0x6000, 0x8000},
         0,
         "i2 p p",
         10,
         0xffff9004,
         {"r program ff9002 ffff 0000", "r program ff9004 ffff 0000"}},
        {"bsr.b pushes A + 2",
         {0x6110},
         0,
         "i2 w w p p",
         18,
         0x1014,
         {"w data 007ffc ffff 0000", "w data 007ffe ffff 1002", "r program 001012 ffff 0000",
          "r program 001014 ffff 0000"}},
        {"bsr.w pushes A + 4",
         {0x6100, 0x0010},
         0,
         "i2 w w p p",
         18,
         0x1014,
         {"w data 007ffc ffff 0000", "w data 007ffe ffff 1004", "r program 001012 ffff 0000",
          "r program 001014 ffff 0000"}},
    };
    for (const path_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        place_at_0x1000(m, uint16_t(0x2700 | row.flags), row.words, {}, {});
        const run_result r = run_whole(m);
        EXPECT_EQ(bus_sequence(r), row.sequence);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(m.cpu.pc, row.pc);
        EXPECT_EQ(m.cpu.next_address, row.pc + 2);
        EXPECT_EQ(access_lines(r.log), row.log);
        EXPECT_EQ(m.cpu.sr, 0x2700 | row.flags);
    }
}

TEST(Branches, a_target_above_24_bits_is_read_cut_and_kept_whole) {
    machine m;
    set_sr(m.cpu, 0x2700);
    place_instruction(m, 0xfffffc, {0x6010});  // bra.b to 0x100000e
    const run_result r = run_whole(m);
    EXPECT_EQ(access_lines(r.log), (lines{"r program 00000e ffff 0000", "r program 000010 ffff 0000"}));
    EXPECT_EQ(m.cpu.pc, 0x1000010u);
}

TEST(Branches, bsr_leaves_x_and_n_and_z_of_the_return_address_in_alu_flags) {
    const struct {
        uint32_t address;  // of the BSR.B
        uint16_t sr;
        uint16_t alu_flags;
    } rows[] = {{0xfffe, 0x2700, 0x0004}, {0xfffe, 0x2711, 0x0014}, {0x7ffe, 0x270f, 0x0008}};
    for (const auto& row : rows) {
        machine m;
        set_sr(m.cpu, row.sr);
        m.cpu.regs[ssp] = 0x4000;
        place_instruction(m, row.address, {0x6110});
        run_whole(m);
        EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
        EXPECT_EQ(m.cpu.regs[ssp], 0x3ffcu);
        EXPECT_EQ(m.cpu.sr, row.sr);
    }
}

TEST(Branches, a_slice_between_the_two_pushes_leaves_the_high_word_alone) {
    machine m;
    place_at_0x1000(m, 0x2700, {0x6110}, {}, {{0x7ffe, 0xeeee}});
    m.cpu.cycles_requested = m.cpu.cycles = 6;  // 2 idle cycles and the first push
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[ssp], 0x7ffcu);
    EXPECT_EQ(m.bus.word(0x7ffe), 0xeeee);
    m.cpu.cycles_requested = m.cpu.cycles = 12;
    m.cpu.run();
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1002);
    EXPECT_EQ(m.cpu.regs[ssp], 0x7ffcu);
}

TEST(Branches, faults_at_an_odd_target_or_stack) {
    const fault_row rows[] = {
        {"bra.b 0xff: the target A + 1", {0x60ff}, {}, 10, 0x1002, 0x1001, 0x16, 0x60ff, 0x2700},
        {"bne.w to an odd target", {0x6600, 0x0011}, {}, 10, 0x1002, 0x1013, 0x16, 0x6600, 0x2700},
        {"bsr.b to an odd target: after both pushes, with pc at it",
         {0x6111},
         {},
         18,
         0x1013,
         0x1013,
         0x16,
         0x6111,
         0x2700,
         {{ssp, 0x7ffc - 14}}},
        // The frame goes on the supervisor stack; in user mode that one is even.
        {"bsr.b with an odd stack",
         {0x6110},
         {{usp, 0x7001}},
         10,
         0x1002,
         0x6ffd,
         0x01,
         0x6110,
         0x0000,
         {{usp, 0x6ffd}},
         0x0000},
    };
    for (const fault_row& row : rows) run_fault(row);
}

TEST(Branches, a_branch_not_taken_never_faults) {
    machine m;
    place_at_0x1000(m, 0x2704, {0x66ff}, {}, {});  // bne.b to A + 1 with Z set
    run_whole(m);
    EXPECT_EQ(m.cpu.pc, 0x1004u);
}

struct counter_row {
    const char* what;
    std::vector<uint16_t> words;
    uint16_t flags;
    uint32_t d0;
    uint32_t d0_after;
    uint64_t cycles;
    uint32_t pc;
    lines log;
    uint16_t alu_flags;  // 0xffff: not written
};

TEST(Dbcc, counts_the_low_word_down_to_minus_one) {
    const counter_row rows[] = {
        {"dbf with 5 branches",
         {0x51c8, 0x0010},
         0,
         0x12340005,
         0x12340004,
         10,
         0x1014,
         {"r program 001012 ffff 0000", "r program 001014 ffff 0000"},
         0x0011},
        {"dbf with 0 expires: the target is read and dropped",
         {0x51c8, 0x0010},
         0,
         0x12340000,
         0x1234ffff,
         14,
         0x1006,
         {"r program 001012 ffff 0000", "r program 001004 ffff 4e71", "r program 001006 ffff 0000"},
         0x0008},
        {"dbf with 1 still branches",
         {0x51c8, 0x0010},
         0,
         0x00000001,
         0x00000000,
         10,
         0x1014,
         {"r program 001012 ffff 0000", "r program 001014 ffff 0000"},
         0x0015},
        {"dbf with 0x8000",
         {0x51c8, 0x0010},
         0,
         0x00008000,
         0x00007fff,
         10,
         0x1014,
         {"r program 001012 ffff 0000", "r program 001014 ffff 0000"},
         0x0013},
        {"dbt falls through",
         {0x50c8, 0x0010},
         0,
         5,
         5,
         12,
         0x1006,
         {"r program 001004 ffff 4e71", "r program 001006 ffff 0000"},
         0xffff},
        {"dbeq with Z set falls through",
         {0x57c8, 0x0010},
         0x04,
         5,
         5,
         12,
         0x1006,
         {"r program 001004 ffff 4e71", "r program 001006 ffff 0000"},
         0xffff},
        {"dbeq with Z clear counts",
         {0x57c8, 0x0010},
         0,
         5,
         4,
         10,
         0x1014,
         {"r program 001012 ffff 0000", "r program 001014 ffff 0000"},
         0x0011},
        {"dbf with 0xfffe repeats itself",
         {0x51c8, 0xfffe},
         0,
         3,
         2,
         10,
         0x1002,
         {"r program 001000 ffff 51c8", "r program 001002 ffff fffe"},
         0x0011},
    };
    for (const counter_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        place_at_0x1000(m, uint16_t(0x2700 | row.flags), row.words, {{d0, row.d0}}, {});
        m.cpu.alu_flags = 0xffff;
        const run_result r = run_whole(m);
        EXPECT_EQ(m.cpu.regs[d0], row.d0_after);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(m.cpu.pc, row.pc);
        EXPECT_EQ(access_lines(r.log), row.log);
        EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
        EXPECT_EQ(m.cpu.sr, 0x2700 | row.flags);
    }
}

TEST(Dbcc, the_counter_is_written_just_before_the_last_read) {
    machine m;
    place_at_0x1000(m, 0x2700, {0x51c8, 0x0010}, {{d0, 7}}, {});
    m.cpu.cycles_requested = m.cpu.cycles = 6;  // the idle cycles and the read of the target
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[d0], 7u);
    m.cpu.cycles_requested = m.cpu.cycles = 4;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[d0], 6u);
}

TEST(Dbcc, an_odd_target_faults_only_when_the_condition_is_false) {
    const fault_row rows[] = {
        {"dbf with 5", {0x51c8, 0x0011}, {{d0, 5}}, 10, 0x1004, 0x1013, 0x16, 0x51c8, 0x2700, {{d0, 5}}},
        {"dbf with 0: the target is read even so",
         {0x51c8, 0x0011},
         {{d0, 0}},
         10,
         0x1004,
         0x1013,
         0x16,
         0x51c8,
         0x2700,
         {{d0, 0}}},
    };
    for (const fault_row& row : rows) run_fault(row);
    machine m;
    place_at_0x1000(m, 0x2700, {0x50c8, 0x0011}, {}, {});  // dbt: the target is never read
    run_whole(m);
    EXPECT_EQ(m.cpu.pc, 0x1006u);
}

struct sampling_row {
    const char* what;
    std::vector<uint16_t> words;
    uint16_t flags;
    uint32_t d0;
    int32_t cycles;
    m68000_record::exec_state next;
};

// T is set and no trace is pending yet, as after an instruction that has just set T, and an
// interrupt is pending. The paths that read only the instruction stream ahead look at T before
// the interrupt state, so the trace comes first; the others take the interrupt first.
TEST(Branches, paths_that_fall_through_look_at_t_first) {
    const sampling_row rows[] = {
        {"beq.w taken", {0x6700, 0x0010}, 0x04, 0, 10, m68000_record::interrupt_state},
        {"beq.w not taken", {0x6700, 0x0010}, 0, 0, 12, m68000_record::trace_state},
        {"beq.b not taken", {0x6710}, 0, 0, 8, m68000_record::trace_state},
        {"bsr.b", {0x6110}, 0, 0, 18, m68000_record::interrupt_state},
        {"dbf taken", {0x51c8, 0x0010}, 0, 5, 10, m68000_record::interrupt_state},
        {"dbf expired", {0x51c8, 0x0010}, 0, 0, 14, m68000_record::trace_state},
        {"dbt", {0x50c8, 0x0010}, 0, 0, 12, m68000_record::trace_state},
    };
    for (const sampling_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        place_at_0x1000(m, uint16_t(0xa000 | row.flags), row.words, {{d0, row.d0}}, {});
        m.cpu.pending_state = 0;
        m.cpu.set_input_line(1, 1);
        EXPECT_EQ(state_after(m, row.cycles), row.next);
        EXPECT_EQ(m.cpu.pending_state, 5u);
    }
}

TEST(Branches, an_interrupt_raised_during_the_final_prefetch_waits_for_the_next_instruction) {
    const sample_row rows[] = {
        {"bra.b: during the read of the target", {0x6010}, 0, true},
        {"bra.b: during the final prefetch", {0x6010}, 1, false},
        {"bsr.b: during the second push", {0x6110}, 1, true},
        {"dbf expired: during the re-read of the next opcode", {0x51c8, 0x0010}, 1, true, {{d0, 0}}},
        {"dbf expired: during the final prefetch", {0x51c8, 0x0010}, 2, false, {{d0, 0}}},
    };
    for (const sample_row& row : rows) run_sample(row);
}

}  // namespace
}  // namespace m68ktest
