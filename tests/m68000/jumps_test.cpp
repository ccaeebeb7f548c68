// JMP and JSR in every control mode, RTS and RTR: the target, the return address, the accesses
// and cycles, the address errors and what the forms leave in alu_flags.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"

namespace m68ktest {
namespace {

struct jump_row {
    std::vector<uint16_t> words;  // JMP's; JSR's opcode is 0x40 lower
    uint32_t target;
    uint32_t return_address;
    const char* jmp_sequence;
    uint64_t jmp_cycles;
    const char* jsr_sequence;
    uint64_t jsr_cycles;
};

// A0 is 0x3000, D1 4.
TEST(Jumps, every_mode_goes_to_its_target_in_its_cycles) {
    const jump_row rows[] = {
        {{0x4ed0}, 0x3000, 0x1002, "p p", 8, "p w w p", 16},
        {{0x4ee8, 0x0010}, 0x3010, 0x1004, "i2 p p", 10, "i2 p w w p", 18},
        {{0x4ef0, 0x1004}, 0x3008, 0x1004, "i6 p p", 14, "i6 p w w p", 22},
        {{0x4ef8, 0x3000}, 0x3000, 0x1004, "i2 p p", 10, "i2 p w w p", 18},
        {{0x4ef9, 0x0000, 0x3000}, 0x3000, 0x1006, "p p p", 12, "p p w w p", 20},
        {{0x4efa, 0x1ffe}, 0x3000, 0x1004, "i2 p p", 10, "i2 p w w p", 18},
        {{0x4efb, 0x1004}, 0x100a, 0x1004, "i6 p p", 14, "i6 p w w p", 22},
    };
    for (const jump_row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.words[0]);
        for (const bool subroutine : {false, true}) {
            machine m;
            std::vector<uint16_t> words = row.words;
            if (subroutine) words[0] = uint16_t(words[0] - 0x40);
            place_at_0x1000(m, 0x2700, words, {{a0, 0x3000}, {d1, 4}}, {{row.target, 0x1234}});
            const run_result r = run_whole(m);
            EXPECT_EQ(bus_sequence(r), subroutine ? row.jsr_sequence : row.jmp_sequence);
            EXPECT_EQ(r.cycles, subroutine ? row.jsr_cycles : row.jmp_cycles);
            EXPECT_EQ(m.cpu.pc, row.target + 2);
            EXPECT_EQ(m.cpu.next_opcode, 0x1234);
            if (subroutine) {
                EXPECT_EQ(m.cpu.regs[ssp], 0x7ffcu);
                EXPECT_EQ(m.bus.word(0x7ffc), row.return_address >> 16);
                EXPECT_EQ(m.bus.word(0x7ffe), row.return_address & 0xffff);
                // The high word is pushed first.
                EXPECT_EQ(r.log[r.log.size() - 3].address, 0x7ffcu);
            }
        }
    }
}

TEST(Jumps, addresses_keep_32_bits_and_the_stack_pointer_counts_as_it_was) {
    const traced_row rows[] = {
        {"jmp (0x8000).W sign-extends",
         0x2700,
         {0x4ef8, 0x8000},
         {},
         {},
         {"r program ff8000 ffff 0000", "r program ff8002 ffff 0000"},
         {},
         0x2700},
        {"jmp (0x12ff0000).L keeps the upper byte in pc",
         0x2700,
         {0x4ef9, 0x12ff, 0x0000},
         {},
         {},
         {"r program 001004 ffff 0000", "r program ff0000 ffff 0000", "r program ff0002 ffff 0000"},
         {},
         0x2700},
        {"jsr (A7) goes to the stack pointer from before the push",
         0x2700,
         {0x4e97},
         {},
         {},
         {"r program 008000 ffff 0000", "w data 007ffc ffff 0000", "w data 007ffe ffff 1002",
          "r program 008002 ffff 0000"},
         {{ssp, 0x7ffc}},
         0x2700},
        {"jsr (0,A7,A7.L) indexes with it too",
         0x2700,
         {0x4eb7, 0xf800},
         {},
         {},
         {"r program 010000 ffff 0000", "w data 007ffc ffff 0000", "w data 007ffe ffff 1004",
          "r program 010002 ffff 0000"},
         {{ssp, 0x7ffc}},
         0x2700},
    };
    for (const traced_row& row : rows) run_traced(row);
    machine m;
    place_at_0x1000(m, 0x2700, {0x4ef9, 0x12ff, 0x0000}, {}, {});
    run_whole(m);
    EXPECT_EQ(m.cpu.pc, 0x12ff0002u);
}

TEST(Jumps, the_index_modes_leave_the_displacement_in_alu_flags) {
    const struct {
        uint16_t extension;
        uint16_t alu_flags;
        uint16_t alu_result;
    } rows[] = {{0x1080, 0x0008, 0xff80}, {0x1000, 0x0004, 0x0000}, {0x1010, 0x0000, 0x0010}};
    for (const auto& row : rows) {
        for (const uint16_t opcode : {0x4ef0, 0x4eb0}) {
            machine m;
            place_at_0x1000(m, 0x2711, {opcode, row.extension}, {{a0, 0x3000}}, {});
            run_whole(m);
            EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
            EXPECT_EQ(m.cpu.alu_result, row.alu_result);
        }
    }
    machine m;
    place_at_0x1000(m, 0x2700, {0x4ed0}, {{a0, 0x3000}}, {});
    m.cpu.alu_flags = 0x1f;
    run_whole(m);
    EXPECT_EQ(m.cpu.alu_flags, 0x1f);  // (An) forms no index
}

TEST(Jumps, faults_at_an_odd_target_or_stack) {
    const fault_row rows[] = {
        {"jmp to an odd target leaves pc", {0x4ed0}, {{a0, 0x3001}}, 8, 0x1002, 0x3001, 0x16, 0x4ed0, 0x2700},
        {"jsr to an odd target: pc at the return address, nothing pushed",
         {0x4ea8, 0x0011},
         {{a0, 0x3000}},
         10,
         0x1004,
         0x3011,
         0x16,
         0x4ea8,
         0x2700,
         {{ssp, 0x8000 - 14}}},
        {"jsr (xxx).L to an odd target", {0x4eb9, 0x0000, 0x3001}, {}, 12, 0x1006, 0x3001, 0x16, 0x4eb9, 0x2700},
        // In user mode, so that the frame goes to an even stack.
        {"jsr with an odd stack",
         {0x4e90},
         {{a0, 0x3000}, {usp, 0x7001}},
         12,
         0x1002,
         0x6ffd,
         0x01,
         0x4e90,
         0x0000,
         {{usp, 0x6ffd}},
         0x0000},
    };
    for (const fault_row& row : rows) run_fault(row);
}

TEST(Returns, rts_and_rtr_pop_the_return_address) {
    const traced_row rows[] = {
        {"rts",
         0x2700,
         {0x4e75},
         {{ssp, 0x1800}},
         {{0x1800, 0x0001}, {0x1802, 0x2344}},
         {"r data 001800 ffff 0001", "r data 001802 ffff 2344", "r program 012344 ffff 0000",
          "r program 012346 ffff 0000"},
         {{ssp, 0x1804}},
         0x2700},
        {"rts keeps an upper byte in pc",
         0x2700,
         {0x4e75},
         {{ssp, 0x1800}},
         {{0x1800, 0x1201}, {0x1802, 0x2344}},
         {"r data 001800 ffff 1201", "r data 001802 ffff 2344", "r program 012344 ffff 0000",
          "r program 012346 ffff 0000"},
         {{ssp, 0x1804}},
         0x2700},
        {"rts counts the stack pointer in 32 bits",
         0x2700,
         {0x4e75},
         {{ssp, 0xfffffc}},
         {{0xfffffc, 0x0000}, {0xfffffe, 0x2000}},
         {"r data fffffc ffff 0000", "r data fffffe ffff 2000", "r program 002000 ffff 0000",
          "r program 002002 ffff 0000"},
         {{ssp, 0x01000000}},
         0x2700},
        {"rtr loads X, N, Z, V and C only",
         0x2700,
         {0x4e77},
         {{ssp, 0x1800}},
         {{0x1800, 0xffff}, {0x1802, 0x0000}, {0x1804, 0x2000}},
         {"r data 001800 ffff ffff", "r data 001802 ffff 0000", "r data 001804 ffff 2000", "r program 002000 ffff 0000",
          "r program 002002 ffff 0000"},
         {{ssp, 0x1806}},
         0x271f},
        {"rtr clears them",
         0x271f,
         {0x4e77},
         {{ssp, 0x1800}},
         {{0x1804, 0x2000}},
         {"r data 001800 ffff 0000", "r data 001802 ffff 0000", "r data 001804 ffff 2000", "r program 002000 ffff 0000",
          "r program 002002 ffff 0000"},
         {{ssp, 0x1806}},
         0x2700},
    };
    for (const traced_row& row : rows) run_traced(row);
}

TEST(Returns, alu_flags_after_rts_and_rtr) {
    // RTS: X of sr, N and Z of the word after the opcode; V is clear whatever sr holds.
    machine m;
    place_at_0x1000(m, 0x2713, {0x4e75, 0x8000}, {}, {{0x8002, 0x2000}});
    run_whole(m);
    EXPECT_EQ(m.cpu.alu_flags, 0x0018);
    EXPECT_EQ(m.cpu.alu_result, 0x8000);
    // RTR: the new sr.
    machine n;
    place_at_0x1000(n, 0x2700, {0x4e77}, {}, {{0x8000, 0x0013}, {0x8004, 0x2000}});
    run_whole(n);
    EXPECT_EQ(n.cpu.sr, 0x2713);
    EXPECT_EQ(n.cpu.alu_flags, 0x2713);
}

TEST(Returns, rtr_with_t_set_keeps_it_and_the_trace_follows) {
    machine m;
    place_at_0x1000(m, 0xa700, {0x4e77}, {}, {{0x8004, 0x2000}});
    EXPECT_EQ(state_after(m, 20), m68000_record::trace_state);
    EXPECT_EQ(m.cpu.sr, 0xa700);
}

TEST(Returns, faults_at_an_odd_stack_or_return_address) {
    // RTS pops the return address 0x2001; RTR first the condition codes 0x0004.
    const std::vector<memory_word> rts_stack = {{0x1800, 0x0000}, {0x1802, 0x2001}};
    const std::vector<memory_word> rtr_stack = {{0x1800, 0x0004}, {0x1802, 0x0000}, {0x1804, 0x2001}};
    const fault_row rows[] = {
        {"rts with an odd stack: one read",
         {0x4e75},
         {{usp, 0x1801}},
         8,
         0x1002,
         0x1801,
         0x11,
         0x4e75,
         0x0000,
         {{usp, 0x1801}},
         0x0000},
        {"rts to an odd address: the stack is popped",
         {0x4e75},
         {{ssp, 0x1800}},
         16,
         0x1002,
         0x2001,
         0x16,
         0x4e75,
         0x2700,
         {{ssp, 0x1804 - 14}},
         0x2700,
         rts_stack},
        {"rtr to an odd address: the flags are loaded",
         {0x4e77},
         {{ssp, 0x1800}},
         20,
         0x1002,
         0x2001,
         0x16,
         0x4e77,
         0x2704,
         {{ssp, 0x1806 - 14}},
         0x2700,
         rtr_stack},
    };
    for (const fault_row& row : rows) run_fault(row);
}

}  // namespace
}  // namespace m68ktest
