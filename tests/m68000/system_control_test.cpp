// STOP, NOP, RESET, RTE, TRAP and TRAPV.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

void handler_at(machine& m, uint32_t vector, uint32_t handler) {
    m.bus.set_long(vector, handler);
    m.bus.set_word(handler, nop);
    m.bus.set_word(handler + 2, nop);
}

TEST(Stop, wakes_two_passes_after_the_mask_admits_the_interrupt) {
    machine m;
    handler_at(m, 0x64, 0x5000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    m.cpu.set_input_line(1, 1);
    place_instruction(m, 0x1000, {0x4e72, 0x2000, nop});
    // The first pass sampled the interrupt state before loading the new mask.
    run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(m.cpu.state, 766);
    EXPECT_EQ(m.cpu.sr, 0x2000);
    r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u + 44u);
    EXPECT_EQ(m.bus.word(0x7ffa), 0x2000);
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1004);  // the address after STOP
    EXPECT_EQ(m.cpu.pc, 0x5002u);
}

TEST(Stop, stays_stopped_until_a_level_7_edge) {
    machine m;
    handler_at(m, 0x7c, 0x5000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    m.cpu.set_input_line(6, 1);
    place_instruction(m, 0x1000, {0x4e72, 0x2700, nop});
    for (int pass = 0; pass < 3; ++pass) {
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, 4u);
        EXPECT_EQ(m.cpu.state, 766);
    }
    m.cpu.set_input_line(7, 1);
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u + 44u);
    EXPECT_EQ(m.cpu.sr, 0x2700);
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1004);
}

TEST(Stop, a_pending_trace_ends_the_first_pass) {
    machine m;
    handler_at(m, 0x24, 0x5000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0xa700);
    place_instruction(m, 0x1000, {0x4e72, 0x2700, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u + 34u);
    EXPECT_EQ(m.bus.word(0x7ffa), 0x2700);  // the status word STOP loaded
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1004);
}

// STOP is privileged, but only the instruction itself is checked: once it has loaded a status
// word without S, the processor waits like any other STOP, and the interrupt that wakes it still
// switches to the supervisor stack. 160 cycles from sr 0x2700, in slices of 100 and 60; the
// line is asserted before STOP or between the slices.
TEST(Stop, waits_whatever_s_the_immediate_leaves) {
    struct Row {
        const char* what;
        uint16_t immediate;
        int32_t level;  // 0: none
        bool between_slices;
        uint64_t woken_at;  // the end of the pass that takes the interrupt; 0: stays stopped
    };
    const Row rows[] = {
        {"#$2000", 0x2000, 0, false, 0},
        {"#$0000", 0x0000, 0, false, 0},
        {"#$0700", 0x0700, 0, false, 0},
        {"#$0700 with level 6 asserted", 0x0700, 6, false, 0},
        // The first pass samples before its mask is loaded: the second takes the interrupt.
        {"#$0000 woken by level 1", 0x0000, 1, false, 8},
        {"#$0300 woken by level 4", 0x0300, 4, false, 8},
        {"#$0000 woken by level 3 after 100 cycles", 0x0000, 3, true, 104},
        {"#$0700 woken by a level 7 edge after 100 cycles", 0x0700, 7, true, 104},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        vectors_to_handlers(m);
        m.cpu.regs[15] = 0x5000;
        set_sr(m.cpu, 0x2700);
        if (row.level != 0 && !row.between_slices) m.cpu.set_input_line(row.level, 1);
        place_instruction(m, 0x1000, {0x4e72, row.immediate, nop});
        for (const int32_t length : {100, 60}) {
            if (length == 60 && row.between_slices) m.cpu.set_input_line(row.level, 1);
            m.cpu.cycles_requested = length;
            m.cpu.cycles = length;
            m.cpu.run();
            m.bus.slice_start += uint64_t(length);
        }
        EXPECT_EQ(m.cpu.cycles_owed, 0);
        EXPECT_EQ(m.cpu.regs[15], 0x5000u);  // the user stack is never touched
        if (row.woken_at == 0) {
            EXPECT_EQ(access_lines(m.bus.log), lines{});
            EXPECT_EQ(m.cpu.state, 766);
            EXPECT_EQ(m.cpu.sr, row.immediate);
            EXPECT_EQ(m.cpu.address_register(7), (row.immediate & 0x2000) ? 0x8000u : 0x5000u);
            EXPECT_EQ(m.cpu.regs[16], 0x8000u);
            continue;
        }
        // The interrupt sequence's first access, the frame write 6 cycles in; the autovector of
        // the level, not the privilege violation's; the frame on the supervisor stack.
        ASSERT_FALSE(m.bus.log.empty());
        EXPECT_EQ(m.bus.log.front().start, row.woken_at + 6);
        const uint32_t vector = 0x60 + 4u * uint32_t(row.level);
        bool vector_read = false;
        for (const bus_access& access : m.bus.log) {
            vector_read |= !access.write && access.address == vector;
            EXPECT_NE(access.address, 0x20u) << "the privilege violation's vector";
        }
        EXPECT_TRUE(vector_read);
        EXPECT_EQ(m.cpu.regs[16], 0x7ffau);
        EXPECT_EQ(m.bus.word(0x7ffa), row.immediate);  // the status word STOP loaded
        EXPECT_EQ(m.bus.word(0x7ffc), 0x0000);
        EXPECT_EQ(m.bus.word(0x7ffe), 0x1004);  // the address after STOP
        EXPECT_EQ(m.cpu.sr, uint16_t(0x2000 | row.level << 8));
        EXPECT_EQ(m.cpu.sp_index, 16);
    }
}

// Passes that nothing can change are charged all at once when no instruction hook watches them.
// Under random slices, with interrupt lines changing between them, a processor without a hook
// must end every slice exactly as one whose hook sees pass after pass.
TEST(Stop, passes_charged_at_once_end_every_slice_as_pass_after_pass) {
    struct Row {
        const char* what;
        uint16_t immediate;
    };
    const Row rows[] = {
        {"mask 0", 0x2000},
        {"mask 3", 0x2300},
        {"mask 7: only a level 7 edge wakes it", 0x2700},
        {"user mode, mask 0", 0x0000},
        {"user mode, mask 7", 0x0700},
        {"the trace bit", 0xa000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        machine quiet, watched;
        watched.cpu.instruction_hook = [](uint32_t) {};
        for (machine* m : {&quiet, &watched}) {
            // Every exception returns through an RTE; after STOP a branch leads back to it.
            for (uint32_t vector = 2; vector < 64; ++vector) m->bus.set_long(4 * vector, 0x4000);
            m->bus.set_word(0x4000, 0x4e73);
            m->cpu.regs[16] = 0x8000;
            set_sr(m->cpu, 0x2700);
            place_words(*m, 0x1000, {0x4e72, row.immediate, 0x60fa, nop});
        }
        std::mt19937 rng(row.immediate);
        for (int slice = 0; slice < 2000; ++slice) {
            const int32_t length = int32_t(1 + rng() % 300);
            const bool change = rng() % 8 == 0;
            const int32_t line = int32_t(1 + rng() % 7), state = int32_t(rng() % 2);
            for (machine* m : {&quiet, &watched}) {
                if (change) m->cpu.set_input_line(line, state);
                m->cpu.cycles_requested = length;
                m->cpu.cycles = length;
                m->cpu.run();
                m->bus.slice_start += uint64_t(length);
            }
            // Each machine's spaces are bound to its own bus; every other field must agree.
            ASSERT_EQ(record_differences(quiet.cpu, watched.cpu), "data_space program_space cpu_space")
                << "after slice " << slice;
            ASSERT_EQ(quiet.bus.log, watched.bus.log) << "in slice " << slice;
            quiet.bus.log.clear();
            watched.bus.log.clear();
        }
    }
}

TEST(Rte, popping_a_user_status_word_switches_to_the_user_stack) {
    machine m;
    m.cpu.regs[15] = 0x5000;
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    m.bus.set_word(0x8000, 0x0000);
    m.bus.set_long(0x8002, 0x2000);
    m.bus.set_word(0x2000, nop);
    m.bus.set_word(0x2002, nop);
    place_instruction(m, 0x1000, {0x4e73, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 20u);
    EXPECT_EQ(access_lines(r.log),
              (lines{"r data 008000 ffff 0000", "r data 008002 ffff 0000", "r data 008004 ffff 2000",
                     "r program 002000 ffff 4e71", "r program 002002 ffff 4e71"}));
    EXPECT_EQ(m.cpu.sr, 0x0000);
    EXPECT_EQ(m.cpu.address_register(7), 0x5000u);
    EXPECT_EQ(m.cpu.regs[16], 0x8006u);
    EXPECT_EQ(m.cpu.pc, 0x2002u);
}

TEST(Rte, a_restored_trace_bit_traces_the_first_instruction_back) {
    machine m;
    handler_at(m, 0x24, 0x6000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    m.bus.set_word(0x8000, 0xa000);
    m.bus.set_long(0x8002, 0x2000);
    m.bus.set_word(0x2000, nop);
    m.bus.set_word(0x2002, nop);
    place_instruction(m, 0x1000, {0x4e73, nop});
    run_whole(m);
    EXPECT_EQ(m.cpu.pending_state, 5u);
    const run_result r = run_whole(m);  // the NOP at 0x2000, then the trace
    EXPECT_EQ(r.cycles, 4u + 34u);
    EXPECT_EQ(m.bus.word(0x8006 - 2), 0x2002);
}

TEST(Rte, a_restored_mask_lets_a_pending_interrupt_in_before_the_next_instruction) {
    machine m;
    handler_at(m, 0x70, 0x6000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    m.cpu.set_input_line(4, 1);
    m.bus.set_word(0x8000, 0x2000);
    m.bus.set_long(0x8002, 0x2000);
    place_instruction(m, 0x1000, {0x4e73, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 20u + 44u);
    EXPECT_EQ(m.bus.word(0x8006 - 2), 0x2000);  // returns to where RTE went
    EXPECT_EQ(m.cpu.sr, 0x2400);
}

TEST(Trap, vectors_32_to_47_and_the_address_after_trap) {
    for (uint16_t n : {0, 7, 15}) {
        SCOPED_TRACE(n);
        machine m;
        const uint32_t vector = 0x80 + 4u * n;
        handler_at(m, vector, 0x4000);
        m.cpu.regs[16] = 0x8000;
        set_sr(m.cpu, 0x2004);
        place_instruction(m, 0x1000, {uint16_t(0x4e40 | n), nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, 34u);
        ASSERT_EQ(r.log.size(), 7u);
        EXPECT_EQ(r.log[3].address, vector);
        EXPECT_EQ(m.bus.word(0x7ffa), 0x2004);
        EXPECT_EQ(m.bus.word(0x7ffe), 0x1002);
        EXPECT_EQ(m.cpu.pc, 0x4002u);
    }
}

TEST(Trap, a_traced_trap_runs_the_trace_before_the_trap_handler) {
    machine m;
    handler_at(m, 0x80, 0x4000);
    handler_at(m, 0x24, 0x6000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0xa000);
    place_instruction(m, 0x1000, {0x4e40, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 34u + 34u);
    EXPECT_EQ(m.bus.word(0x7ff4 + 4), 0x4000);  // the trace frame holds the trap handler's address
    EXPECT_EQ(m.cpu.pc, 0x6002u);
}

TEST(Trapv, traps_on_v_in_sr_only) {
    machine m;
    handler_at(m, 0x1c, 0x4000);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2000);
    m.cpu.alu_flags = 0x02;  // what the last ALU step left does not count
    place_instruction(m, 0x1000, {0x4e76, nop, nop});
    run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u);
    EXPECT_EQ(m.cpu.pc, 0x1004u);

    set_sr(m.cpu, 0x2002);
    place_instruction(m, 0x1000, {0x4e76, nop, nop});
    r = run_whole(m);
    EXPECT_EQ(r.cycles, 34u);
    EXPECT_EQ(r.log[0].address, 0x1004u);  // a program read whose word is not used
    EXPECT_EQ(m.bus.word(0x7ffa), 0x2002);
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1002);
    EXPECT_EQ(m.cpu.pc, 0x4002u);
}

TEST(Reset, takes_132_cycles_and_touches_no_register) {
    machine m;
    for (int i = 0; i < 16; ++i) m.cpu.regs[i] = 0x01010101u * uint32_t(i + 1);
    m.cpu.regs[16] = 0x8000;
    set_sr(m.cpu, 0x2700);
    const m68000_record before = m.cpu;
    place_instruction(m, 0x1000, {0x4e70, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 132u);
    EXPECT_EQ(access_lines(r.log), (lines{"r program 001004 ffff 4e71"}));
    for (int i = 0; i < 17; ++i) EXPECT_EQ(m.cpu.regs[i], before.regs[i]);
    EXPECT_EQ(m.cpu.condition, 1);
    EXPECT_EQ(m.cpu.sr, 0x2700);
}

TEST(Nop, one_prefetch_of_four_cycles) {
    machine m;
    set_sr(m.cpu, 0x2700);
    place_instruction(m, 0x1000, {nop, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u);
    EXPECT_EQ(access_lines(r.log), (lines{"r program 001004 ffff 4e71"}));
    EXPECT_EQ(m.cpu.pc, 0x1004u);
    EXPECT_EQ(m.cpu.next_address, 0x1006u);
}

}  // namespace
}  // namespace m68ktest
