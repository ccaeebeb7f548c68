// Table rows for one instruction at 0x1000, with a NOP after it and every vector leading to a
// handler of its own (vectors_to_handlers): its whole bus log and the registers it leaves; the
// frame of the address error it takes; whether an interrupt raised during one of its accesses is
// taken at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/m68000/harness.h"

namespace m68ktest {

// Indexes into regs.
inline constexpr unsigned d0 = 0, d1 = 1, d2 = 2, d3 = 3, d7 = 7, a0 = 8, a1 = 9, a2 = 10, a3 = 11, a6 = 14, usp = 15,
                          ssp = 16;

struct register_value {
    unsigned index;
    uint32_t value;
};

struct memory_word {
    uint32_t address;
    uint16_t value;
};

inline void place_at_0x1000(machine& m, uint16_t sr, const std::vector<uint16_t>& instruction,
                            const std::vector<register_value>& registers, const std::vector<memory_word>& memory) {
    vectors_to_handlers(m);
    set_sr(m.cpu, sr);
    for (const register_value& r : registers) m.cpu.regs[r.index] = r.value;
    for (const memory_word& w : memory) m.bus.set_word(w.address, w.value);
    std::vector<uint16_t> words = instruction;
    words.push_back(nop);
    for (uint32_t i = 0; i < words.size(); ++i) m.bus.set_word(0x1000 + 2 * i, words[i]);
    set_boundary(m.cpu, 0x1000, words[0], words[1]);
}

inline void expect_registers(const machine& m, const std::vector<register_value>& expected) {
    for (const register_value& r : expected) EXPECT_EQ(m.cpu.regs[r.index], r.value) << "regs[" << r.index << "]";
}

inline void expect_memory(const machine& m, const std::vector<memory_word>& expected) {
    for (const memory_word& w : expected)
        EXPECT_EQ(m.bus.word(w.address), w.value) << "word at " << std::hex << w.address;
}

// The instruction runs to the next boundary.
struct traced_row {
    const char* what;
    uint16_t sr;
    std::vector<uint16_t> words;
    std::vector<register_value> registers;
    std::vector<memory_word> memory;
    lines log;
    std::vector<register_value> after;
    uint16_t sr_after;
    std::vector<memory_word> memory_after = {};
};

inline void run_traced(const traced_row& row) {
    SCOPED_TRACE(row.what);
    machine m;
    place_at_0x1000(m, row.sr, row.words, row.registers, row.memory);
    const run_result r = run_whole(m);
    EXPECT_EQ(access_lines(r.log), row.log);
    expect_registers(m, row.after);
    expect_memory(m, row.memory_after);
    EXPECT_EQ(m.cpu.sr, row.sr_after);
}

// The instruction takes an address error; the word at 0x3000 is 0x8000 unless `memory` says
// otherwise.
struct fault_row {
    const char* what;
    std::vector<uint16_t> words;
    std::vector<register_value> registers;
    uint64_t cycles;  // up to the fault, its 4 extra cycles included
    uint32_t pc;      // as the frame has them
    uint32_t address;
    uint16_t access;  // the access type of the frame's status word, with 4 for S
    uint16_t instruction;
    uint16_t sr;
    std::vector<register_value> after = {};
    uint16_t sr_before = 0x2700;
    std::vector<memory_word> memory = {};
};

inline void run_fault(const fault_row& row) {
    SCOPED_TRACE(row.what);
    machine m;
    std::vector<memory_word> memory = {{0x3000, 0x8000}};
    memory.insert(memory.end(), row.memory.begin(), row.memory.end());
    place_at_0x1000(m, row.sr_before, row.words, row.registers, memory);
    const run_result r = run_whole(m);
    ASSERT_EQ(m.cpu.pc, handler_address(3) + 2) << "no address error";
    EXPECT_EQ(r.cycles - address_error_sequence_cycles, row.cycles);
    const address_error_frame frame = read_address_error_frame(m);
    EXPECT_EQ(frame.pc, row.pc);
    EXPECT_EQ(frame.address, row.address);
    EXPECT_EQ(frame.status & 0x1f, row.access);
    EXPECT_EQ(frame.instruction, row.instruction);
    EXPECT_EQ(frame.sr, row.sr);
    expect_registers(m, row.after);
    // The odd access itself made no bus cycle: nothing was on the bus in its 4 cycles.
    for (const bus_access& a : r.log) EXPECT_NE(a.start, row.cycles - 8) << describe(a);
}

// An interrupt raised while an access is on the bus is taken at this instruction's end when the
// form samples the interrupt state after that access, else at the next instruction's.
struct sample_row {
    const char* what;
    std::vector<uint16_t> words;
    size_t raised_during;  // the access, counted from 0
    bool taken_at_this_boundary;
    std::vector<register_value> registers = {{a1, 0x3000}};
};

inline void run_sample(const sample_row& row) {
    SCOPED_TRACE(row.what);
    machine m;
    place_at_0x1000(m, 0x2000, row.words, row.registers, {});
    m.bus.raise_during(row.raised_during, 1);
    run_whole(m);
    const bool taken = m.cpu.pc == handler_address(25) + 2;  // the level 1 autovector
    EXPECT_EQ(taken, row.taken_at_this_boundary);
}

// Runs an instruction of `cycles` that ends with an access and returns the state it chooses for
// what follows, before that runs: the slice ends right after the last access, and the partial
// handler, called alone, ends the instruction.
inline m68000_record::exec_state state_after(machine& m, int32_t cycles) {
    m.cpu.cycles_requested = cycles;
    m.cpu.cycles = cycles;
    m.cpu.run();
    EXPECT_NE(m.cpu.resume_step, 0) << "the instruction ended before its last access";
    m.cpu.cycles = 1;
    (m.cpu.*m.cpu.partial_handlers[m.cpu.state])();
    return m.cpu.state;
}

}  // namespace m68ktest
