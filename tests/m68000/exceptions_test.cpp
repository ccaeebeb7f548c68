// The exception sequences: reset, interrupts, trace, illegal instructions and their kin, the
// address error with its long frame, and the double fault that halts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

// A supervisor machine with its stack at 0x8000 and NOPs at the handler addresses.
void handlers_at(machine& m, std::initializer_list<std::pair<uint32_t, uint32_t>> vectors) {
    for (const auto& [vector, handler] : vectors) {
        m.bus.set_long(vector, handler);
        m.bus.set_word(handler, nop);
        m.bus.set_word(handler + 2, nop);
    }
    m.cpu.regs[16] = 0x8000;
}

TEST(Exceptions, reset_loads_the_stack_pointer_and_pc_in_34_cycles) {
    machine m;
    m.bus.set_long(0, 0x00000100);
    m.bus.set_long(4, 0x00000400);
    m.bus.set_word(0x400, nop);
    m.bus.set_word(0x402, 0x4e72);
    m.cpu.sr = 0x8000;  // T, left over from before the reset
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 34u);
    EXPECT_EQ(access_lines(r.log),
              (lines{"r program 000000 ffff 0000", "r program 000002 ffff 0100", "r program 000004 ffff 0000",
                     "r program 000006 ffff 0400", "r program 000400 ffff 4e71", "r program 000402 ffff 4e72"}));
    EXPECT_EQ(m.cpu.regs[16], 0x100u);
    EXPECT_EQ(m.cpu.sr, 0x2700);
    EXPECT_EQ(m.cpu.sp_index, 16);
    EXPECT_EQ(m.cpu.pc, 0x402u);
    EXPECT_EQ(m.cpu.state, 765);
    EXPECT_EQ(m.cpu.pending_state, 0u);  // the trace requested before the reset is cancelled
}

struct refusal_row {
    const char* what;
    uint16_t sr;
    std::vector<uint16_t> words;
    uint32_t vector;
};

TEST(Exceptions, refused_opcodes_push_their_own_address) {
    const refusal_row rows[] = {
        {"illegal", 0x2700, {0x4afc}, 0x10},
        {"line A", 0x2700, {0xa123}, 0x28},
        {"line F", 0x0000, {0xf000}, 0x2c},
        {"STOP in user mode", 0x0004, {0x4e72, 0x2000}, 0x20},
        {"RESET in user mode", 0x0000, {0x4e70}, 0x20},
        {"RTE in user mode", 0x0000, {0x4e73}, 0x20},
        {"MOVE D1,SR in user mode", 0x0000, {0x46c1}, 0x20},
        {"MOVE USP,A0 in user mode", 0x0000, {0x4e68}, 0x20},
        {"ORI #0x700,SR in user mode", 0x0000, {0x007c, 0x0700}, 0x20},
        {"ANDI #0,SR in user mode", 0x0000, {0x027c, 0x0000}, 0x20},
        {"EORI #0x2000,SR in user mode", 0x0000, {0x0a7c, 0x2000}, 0x20},
    };
    for (const refusal_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        handlers_at(m, {{row.vector, 0x4000}});
        set_sr(m.cpu, row.sr);
        m.cpu.regs[1] = 0x12345678;
        std::vector<uint16_t> words = row.words;
        words.push_back(nop);
        for (size_t i = 0; i < words.size(); ++i) m.bus.set_word(0x1000 + 2 * uint32_t(i), words[i]);
        set_boundary(m.cpu, 0x1000, words[0], words[1]);
        const run_result r = run_whole(m);
        // The refusing handler charges nothing: the 34 cycles are the sequence's.
        EXPECT_EQ(r.cycles, 34u);
        EXPECT_EQ(access_lines(r.log),
                  (lines{"w data 007ffe ffff 1000",
                         "w data 007ffa ffff " +
                             [&] {
                                 char sr[8];
                                 std::snprintf(sr, sizeof sr, "%04x", unsigned(row.sr));
                                 return std::string(sr);
                             }(),
                         "w data 007ffc ffff 0000", access_line({0, false, 0, row.vector, 0xffff, 0}),
                         access_line({0, false, 0, row.vector + 2, 0xffff, 0x4000}), "r program 004000 ffff 4e71",
                         "r program 004002 ffff 4e71"}));
        EXPECT_EQ(m.cpu.regs[16], 0x7ffau);
        EXPECT_EQ(m.cpu.sr & 0xa700, 0x2000 | (row.sr & 0x0700));
        EXPECT_EQ(m.cpu.regs[1], 0x12345678u);
        EXPECT_EQ(m.cpu.pc, 0x4002u);
    }
}

TEST(Exceptions, an_autovectored_interrupt_after_an_instruction) {
    machine m;
    handlers_at(m, {{0x6c, 0x5000}});
    set_sr(m.cpu, 0x2000);
    std::vector<std::pair<int32_t, uint32_t>> acknowledged;
    m.cpu.acknowledge_hook = [&](int32_t line, uint32_t pc) { acknowledged.emplace_back(line, pc); };
    place_instruction(m, 0x1ffe, {nop, nop});
    m.cpu.set_input_line(3, 1);
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u + 44u);
    EXPECT_EQ(access_lines(r.log),
              (lines{"r program 002002 ffff 0000", "w data 007ffe ffff 2000", "r cpu fffff6 ffff 001b",
                     "w data 007ffa ffff 2000", "w data 007ffc ffff 0000", "r data 00006c ffff 0000",
                     "r data 00006e ffff 5000", "r program 005000 ffff 4e71", "r program 005002 ffff 4e71"}));
    EXPECT_EQ(m.cpu.sr, 0x2300);
    EXPECT_EQ(m.cpu.vector_address, 0x6cu);
    EXPECT_EQ(m.cpu.pending_interrupt, 0u);  // masked by its own level now
    EXPECT_EQ(acknowledged, (std::vector<std::pair<int32_t, uint32_t>>{{3, 0x2000}}));
}

TEST(Exceptions, level_7_through_line_32_is_acknowledged_on_line_32_once) {
    machine m;
    handlers_at(m, {{0x7c, 0x5000}});
    set_sr(m.cpu, 0x2700);
    int32_t line = 0;
    int count = 0;
    m.cpu.acknowledge_hook = [&](int32_t l, uint32_t) { line = l, ++count; };
    place_instruction(m, 0x1000, {nop, nop, nop});
    m.cpu.set_input_line(32, 1);
    run_whole(m);  // the NOP, then the interrupt under mask 7
    EXPECT_EQ(count, 1);
    EXPECT_EQ(line, 32);
    EXPECT_EQ(m.cpu.pc, 0x5002u);
    run_whole(m);  // the handler's NOP: the held level does not interrupt again
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m.cpu.state, 765);
}

TEST(Exceptions, trace_follows_each_instruction_but_not_the_handlers_first) {
    machine m;
    handlers_at(m, {{0x24, 0x6000}});
    set_sr(m.cpu, 0xa000);
    place_instruction(m, 0x1000, {nop, nop, nop});
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u + 34u);
    EXPECT_EQ(m.bus.word(0x7ffa), 0xa000);  // T was set when the NOP ran
    EXPECT_EQ(m.bus.word(0x7ffc), 0x0000);
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1002);  // the PC of the next instruction
    EXPECT_EQ(m.cpu.sr, 0x2000);
    EXPECT_EQ(m.cpu.pending_state, 0u);
    EXPECT_EQ(m.cpu.pc, 0x6002u);
}

TEST(Exceptions, trace_comes_before_a_pending_interrupt) {
    machine m;
    handlers_at(m, {{0x24, 0x6000}, {0x68, 0x7000}});
    set_sr(m.cpu, 0xa000);
    place_instruction(m, 0x1000, {nop, nop});
    m.cpu.set_input_line(2, 1);
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 4u + 34u + 44u);
    // The trace frame first, then the interrupt's, whose PC is the trace handler's.
    EXPECT_EQ(m.bus.word(0x7ffe), 0x1002);
    EXPECT_EQ(m.bus.word(0x7ff4 + 4), 0x6000);
    EXPECT_EQ(m.bus.word(0x7ff4), 0x2000);
    EXPECT_EQ(m.cpu.regs[16], 0x7ff4u);
    EXPECT_EQ(m.cpu.pc, 0x7002u);
}

TEST(Exceptions, an_odd_data_read_in_user_mode_pushes_the_long_frame) {
    machine m;
    handlers_at(m, {{0x0c, 0x4000}});
    set_sr(m.cpu, 0x0000);
    m.cpu.regs[8] = 0x1235;
    place_instruction(m, 0x1000, {0x4190, nop});  // CHK (A0),D0
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 8u + 50u);
    EXPECT_EQ(m.cpu.regs[16], 0x8000u - 14);
    const uint16_t frame[] = {0x4191, 0x0000, 0x1235, 0x4190, 0x0000, 0x0000, 0x1002};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(m.bus.word(0x7ff2 + 2 * i), frame[i]) << "word " << i;
    // Written in the 68000's order: PC low, SR, PC high, instruction, address low, status,
    // address high.
    lines writes;
    for (const bus_access& a : r.log)
        if (a.write) writes.push_back(access_line(a));
    EXPECT_EQ(writes, (lines{"w data 007ffe ffff 1002", "w data 007ffa ffff 0000", "w data 007ffc ffff 0000",
                             "w data 007ff8 ffff 4190", "w data 007ff6 ffff 1235", "w data 007ff2 ffff 4191",
                             "w data 007ff4 ffff 0000"}));
    EXPECT_EQ(m.cpu.sr, 0x2000);
    EXPECT_EQ(m.cpu.pc, 0x4002u);
}

TEST(Exceptions, the_address_error_frame_has_the_supervisor_bit_and_the_program_access) {
    machine m;
    handlers_at(m, {{0x0c, 0x4000}, {0x10, 0x3001}});
    set_sr(m.cpu, 0x2700);
    place_instruction(m, 0x1000, {0x4afc, nop});
    // The illegal instruction's handler is at an odd address: its refill faults.
    const run_result r = run_whole(m);
    EXPECT_EQ(r.cycles, 34u - 6u + 4u + 50u);
    const uint32_t frame = 0x7ffa - 14;
    EXPECT_EQ(m.bus.word(frame), (0x4afc & 0xffe0) | 0x1a | 4);
    EXPECT_EQ(m.bus.word(frame + 2), 0x0000);
    EXPECT_EQ(m.bus.word(frame + 4), 0x3001);
    EXPECT_EQ(m.cpu.pc, 0x4002u);
}

// An address error while the processor is still processing a reset or an address error is a
// double fault: the faulting access makes no bus cycle, the processor halts until the next reset,
// and one line says why. Its cycles are counted in one-cycle slices, where the halt shows as it
// happens (the halted state spends whatever is left of a longer slice).
TEST(Exceptions, an_address_error_inside_a_reset_or_an_error_sequence_halts_until_reset) {
    struct Row {
        const char* what;
        std::vector<uint16_t> words;  // at 0x1000; none: the reset sequence itself runs
        uint32_t a0, ssp;
        std::vector<std::pair<uint32_t, uint32_t>> vectors;  // address, long
        uint64_t cycles;                                     // to the halt
        lines log;
        const char* says;
    };
    const Row rows[] = {
        // The illegal sequence's first frame write faults, then the address error's own.
        {"an exception frame at an odd supervisor stack",
         {0x4afc, nop},
         0,
         0x8001,
         {},
         4 + 8 + 4 + 8,
         {},
         "m68000: double fault: odd word access at 007fff during the address error sequence, halted until reset\n"},
        // CHK (A0),D0 at an odd A0, then the refill at the odd handler.
        {"the address error handler at an odd address",
         {0x4190, nop},
         0x3001,
         0x8000,
         {{0x0c, 0x4001}},
         8 + 4 + 28 + 8 + 8,
         {"w data 007ffe ffff 1002", "w data 007ffa ffff 2700", "w data 007ffc ffff 0000", "w data 007ff8 ffff 4190",
          "w data 007ff6 ffff 3001", "w data 007ff2 ffff 4195", "w data 007ff4 ffff 0000", "r data 00000c ffff 0000",
          "r data 00000e ffff 4001"},
         "m68000: double fault: odd word access at 004001 during the address error sequence, halted until reset\n"},
        {"a reset to an odd program counter",
         {},
         0,
         0,
         {{0, 0x8000}, {4, 0x1001}},
         8 + 16 + 8,
         {"r program 000000 ffff 0000", "r program 000002 ffff 8000", "r program 000004 ffff 0000",
          "r program 000006 ffff 1001"},
         "m68000: double fault: odd word access at 001001 during the reset sequence, halted until reset\n"},
    };
    auto run_slice = [](machine& m, int32_t length) {
        m.cpu.cycles_requested = length;
        m.cpu.cycles = length;
        m.cpu.run();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        for (const auto& [address, value] : row.vectors) m.bus.set_long(address, value);
        if (!row.words.empty()) {
            set_sr(m.cpu, 0x2700);
            m.cpu.regs[8] = row.a0;
            m.cpu.regs[16] = row.ssp;
            place_words(m, 0x1000, row.words);
        }
        testing::internal::CaptureStderr();
        uint64_t spent = 0;
        while (m.cpu.state != m68000_record::halted_state && spent < 1000) {
            run_slice(m, 1);
            ++spent;
        }
        EXPECT_EQ(spent + uint64_t(m.cpu.cycles_owed), row.cycles);
        EXPECT_EQ(access_lines(m.bus.log), row.log);
        for (int i = 0; i < 3; ++i) run_slice(m, 100);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.says);
        EXPECT_EQ(m.cpu.state, m68000_record::halted_state);
        EXPECT_EQ(m.bus.log.size(), row.log.size()) << "nothing more on the bus";
        EXPECT_EQ(m.cpu.cycles_owed, 0);
        // A reset brings it back: the reset sequence reads its vectors again.
        m.cpu.reset();
        run_slice(m, 24);
        EXPECT_EQ(m.bus.log.size(), row.log.size() + 4);
    }
}

}  // namespace
}  // namespace m68ktest
