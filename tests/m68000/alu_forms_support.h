// What the tests of the arithmetic and logic families share: a machine with an instruction at
// 0x1000 and handlers for the exceptions it can lead to, and table runners of the forms.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/m68000/harness.h"
#include "tests/support/files.h"

namespace m68ktest {

constexpr uint32_t address_error_handler = 0x4000;
constexpr uint32_t interrupt_handler = 0x4800;

// The supervisor stack at 0x8000, NOP handlers for the address error and the level 1
// autovector, and the instruction at 0x1000 followed by NOPs. sr stays as it is (after reset:
// supervisor mode, every interrupt masked).
inline void place_at_0x1000(machine& m, const std::vector<uint16_t>& words) {
    m.bus.set_long(0x0c, address_error_handler);
    m.bus.set_long(0x64, interrupt_handler);
    for (uint32_t at : {address_error_handler, interrupt_handler})
        for (uint32_t i = 0; i < 4; ++i) m.bus.set_word(at + 2 * i, nop);
    m.cpu.regs[16] = 0x8000;
    uint32_t at = 0x1000;
    for (uint16_t w : words) {
        m.bus.set_word(at, w);
        at += 2;
    }
    for (uint32_t i = 0; i < 4; ++i) m.bus.set_word(at + 2 * i, nop);
    set_boundary(m.cpu, 0x1000, words[0], words.size() > 1 ? words[1] : nop);
}

// One slice of length cycles.
inline void run_slice(machine& m, int32_t length) {
    m.cpu.cycles_requested = length;
    m.cpu.cycles = length;
    m.cpu.run();
}

// An effective-address mode with its operand at 0x3010, once set_ea_registers has run: (A2) and
// (A2)+ with A2 = 0x3010, -(A2) with A2 one operand above it, (16,A2) and (8,A2,D3.W) with
// A2 = 0x3000 and D3 = 8, the absolute modes, and the PC-relative modes of an instruction at
// 0x1000 whose extension word follows the opcode, (8,PC,D4.L) with D4 = 0x2006.
struct ea_case {
    const char* name;
    uint16_t bits;                    // mode and register: bits 0-5 of the opcode
    std::vector<uint16_t> extension;  // an immediate is the test's own
};

inline const ea_case memory_cases[] = {
    {"ind", 0x12, {}},
    {"postinc", 0x1a, {}},
    {"predec", 0x22, {}},
    {"adisp", 0x2a, {0x0010}},
    {"aindex", 0x32, {0x3008}},
    {"absw", 0x38, {0x3010}},
    {"absl", 0x39, {0x0000, 0x3010}},
};

inline const ea_case pc_relative_cases[] = {
    {"pcdisp", 0x3a, {0x200e}},
    {"pcindex", 0x3b, {0x4808}},
};

inline void set_ea_registers(machine& m, const ea_case& c, uint32_t size) {
    m.cpu.regs[10] = c.bits == 0x22 ? 0x3010 + size : (c.bits == 0x12 || c.bits == 0x1a) ? 0x3010 : 0x3000;
    m.cpu.regs[3] = 8;
    m.cpu.regs[4] = 0x2006;
}

// The words of an instruction: the opcode, then the other groups in order.
inline std::vector<uint16_t> words_of(uint16_t opcode, std::initializer_list<std::vector<uint16_t>> groups) {
    std::vector<uint16_t> words = {opcode};
    for (const std::vector<uint16_t>& g : groups) words.insert(words.end(), g.begin(), g.end());
    return words;
}

// The log with the byte reads as r and the byte writes as w: a word form's tokens for its byte
// twin.
inline std::string byte_tokens(std::string tokens) {
    for (char& c : tokens)
        if (c == 'R' || c == 'W') c = char(c - 'A' + 'a');
    return tokens;
}

// The data-space accesses of a run, as access lines.
inline std::vector<std::string> data_accesses(const run_result& r) {
    std::vector<std::string> lines;
    for (const bus_access& a : r.log)
        if (a.space == 0) lines.push_back(access_line(a));
    return lines;
}

// The bus order and cycles of a read-modify-write without an immediate (ADD, ADDQ, OR, AND and
// EOR into memory), by memory_cases and operand size.
inline std::string rmw_tokens(size_t mode, uint32_t size) {
    static const char* const words[] = {"R P W", "R P W", "+2 R P W", "P R P W", "+2 P R P W", "P R P W", "P P R P W"};
    static const char* const longs[] = {"R R P W W",      "R R P W W",   "+2 R R P W W", "P R R P W W",
                                        "+2 P R R P W W", "P R R P W W", "P P R R P W W"};
    return size == 4 ? longs[mode] : size == 1 ? byte_tokens(words[mode]) : words[mode];
}

inline uint64_t rmw_cycles(size_t mode, uint32_t size) {
    static const uint64_t words[] = {12, 12, 14, 16, 18, 16, 20};
    static const uint64_t longs[] = {20, 20, 22, 24, 26, 24, 28};
    return size == 4 ? longs[mode] : words[mode];
}

// An instruction in every memory mode of memory_cases at one size: its opcode without the mode
// bits, its immediate, the long at 0x3010 before it, the bytes it writes and sr after it.
struct sized_case {
    uint32_t size;
    uint16_t opcode;
    std::vector<uint16_t> immediate;
    uint32_t memory_before;
    std::map<uint32_t, uint8_t> written;
    uint16_t sr;
};

using timing = std::function<std::string(size_t mode, uint32_t size)>;
using cycle_count = std::function<uint64_t(size_t mode, uint32_t size)>;

// Runs each case in each memory mode with D1 = d1 and sr 0x2700: the bus order and cycles as
// tokens and cycles give them, the bytes written, sr, (A2)+ and -(A2) stepped by the size, D1
// untouched, and pc at the word after the next opcode.
inline void expect_in_every_memory_mode(const std::vector<sized_case>& cases, uint32_t d1, const timing& tokens,
                                        const cycle_count& cycles) {
    for (size_t mode = 0; mode < std::size(memory_cases); ++mode) {
        for (const sized_case& sc : cases) {
            const ea_case& c = memory_cases[mode];
            SCOPED_TRACE(testing::Message() << c.name << " size " << sc.size);
            machine m;
            set_sr(m.cpu, 0x2700);
            set_ea_registers(m, c, sc.size);
            const uint32_t a2 = m.cpu.regs[10];
            m.bus.set_long(0x3010, sc.memory_before);
            const std::vector<uint16_t> words = words_of(uint16_t(sc.opcode | c.bits), {sc.immediate, c.extension});
            place_at_0x1000(m, words);
            m.cpu.regs[1] = d1;
            const run_result r = expect_resumable(m);
            EXPECT_EQ(bus_tokens(r), tokens(mode, sc.size));
            EXPECT_EQ(r.cycles, cycles(mode, sc.size));
            EXPECT_EQ(r.memory, sc.written);
            EXPECT_EQ(r.record.sr, sc.sr);
            EXPECT_EQ(r.record.regs[10], c.bits == 0x1a ? a2 + sc.size : c.bits == 0x22 ? a2 - sc.size : a2);
            EXPECT_EQ(r.record.regs[1], d1);
            EXPECT_EQ(r.record.pc, 0x1000 + 2 * words.size() + 2);
            EXPECT_EQ(r.record.ir, nop);
        }
    }
}

// One instruction at 0x1000 with registers and memory words set: its data accesses, the
// registers after it, sr's condition codes (under 0x2700) and its cycles.
struct memory_row {
    const char* what;
    uint16_t opcode;
    uint16_t codes_before;
    std::map<int, uint32_t> registers;
    std::map<uint32_t, uint16_t> words;
    std::vector<std::string> data;
    std::map<int, uint32_t> after;
    uint16_t codes;
    uint64_t cycles;
};

inline void expect_memory_row(const memory_row& row) {
    SCOPED_TRACE(row.what);
    machine m;
    set_sr(m.cpu, uint16_t(0x2700 | row.codes_before));
    place_at_0x1000(m, {row.opcode});
    for (const auto& [reg, value] : row.registers) m.cpu.regs[reg] = value;
    for (const auto& [address, value] : row.words) m.bus.set_word(address, value);
    const run_result r = expect_resumable(m);
    EXPECT_EQ(data_accesses(r), row.data);
    for (const auto& [reg, value] : row.after) EXPECT_EQ(r.record.regs[reg], value) << "regs[" << reg << "]";
    EXPECT_EQ(r.record.sr, 0x2700 | row.codes);
    EXPECT_EQ(r.cycles, row.cycles);
}

// An instruction whose operand is at an odd address, with D1 = 0x11111111, D3 = 8 and the
// address registers A1 and A2 given: the cycles to the address error and what its frame holds.
struct odd_operand_row {
    const char* what;
    std::vector<uint16_t> words;
    uint32_t a2, a1;
    uint64_t cycles;  // to the address error, its 4 extra cycles included
    uint16_t type;    // of the faulting access
    uint32_t pc;      // in the frame
    uint32_t a2_after, a1_after;
};

inline void expect_address_error(const odd_operand_row& row, uint16_t sr) {
    SCOPED_TRACE(row.what);
    machine m;
    set_sr(m.cpu, sr);
    place_at_0x1000(m, row.words);
    m.cpu.regs[1] = 0x11111111;
    m.cpu.regs[3] = 8;
    m.cpu.regs[9] = row.a1;
    m.cpu.regs[10] = row.a2;
    const run_result r = expect_resumable(m);
    EXPECT_EQ(r.cycles, row.cycles + 50);  // the error sequence takes 50
    const address_error_frame frame = read_address_error_frame(r);
    EXPECT_EQ(frame.status, (row.words[0] & 0xffe0) | row.type | 4);
    EXPECT_EQ(frame.address & 1, 1u);
    EXPECT_EQ(frame.instruction, row.words[0]);
    EXPECT_EQ(frame.sr, sr);
    EXPECT_EQ(frame.pc, row.pc);
    EXPECT_EQ(r.record.regs[1], 0x11111111u);
    EXPECT_EQ(r.record.regs[10], row.a2_after);
    EXPECT_EQ(r.record.regs[9], row.a1_after);
    // Nothing but the frame is written, and the odd access itself made no bus cycle.
    for (const auto& [address, value] : r.memory) EXPECT_GE(address, 0x7ff2u);
    for (const bus_access& a : r.log) EXPECT_NE(a.start, row.cycles - 8) << describe(a);
}

// An instruction during whose access raise_during (counted from 0) the level 1 interrupt line
// rises, with A0, A1 and A2 at 0x3010: taken at the end of this instruction, or only after the
// next one.
struct interrupt_sample_row {
    const char* what;
    std::vector<uint16_t> words;
    size_t raise_during;
    uint64_t cycles;  // of the instruction
    bool taken_now;
};

inline void expect_sample(const interrupt_sample_row& row) {
    SCOPED_TRACE(row.what);
    machine m;
    set_sr(m.cpu, 0x2000);
    place_at_0x1000(m, row.words);
    m.cpu.regs[8] = m.cpu.regs[9] = m.cpu.regs[10] = 0x3010;
    m.bus.raise_during(row.raise_during, 1);
    const run_result r = expect_resumable(m);
    EXPECT_EQ(r.cycles, row.cycles + (row.taken_now ? 44 : 0));  // the interrupt sequence takes 44
    EXPECT_EQ(r.record.pc, row.taken_now ? interrupt_handler + 2 : 0x1000 + 2 * row.words.size() + 2);
    if (!row.taken_now) {
        EXPECT_NE(r.record.pending_interrupt, 0u);
    }
}

// An assembled program run from reset until it reaches its STOP: in slices of 4096 cycles, or of
// random lengths from 1 to 64 when slicing is given.
struct program_run {
    bool stopped = false;
    uint64_t stop_at = 0;  // the cycle at which the STOP began
    m68000_record record;
    std::vector<uint16_t> words;  // memory from 0x2000 to 0x3100
};

inline program_run run_program(const char* fixture, std::mt19937* slicing = nullptr) {
    program_run run;
    machine m;
    std::vector<uint8_t> image;
    std::string error;
    if (!qz3test::read_file(qz3test::fixture_path(fixture), image, error)) {
        ADD_FAILURE() << error;
        return run;
    }
    for (size_t i = 0; i < image.size(); ++i) m.bus.byte(uint32_t(i)) = image[i];
    uint64_t elapsed = 0;
    m.cpu.instruction_hook = [&](uint32_t address) {
        if (!run.stopped && m.bus.word(address) == 0x4e72) {
            run.stopped = true;
            run.stop_at = elapsed + uint64_t(m.cpu.cycles_requested - m.cpu.cycles);
        }
    };
    while (!run.stopped && elapsed < 200000) {
        const int32_t length = slicing ? int32_t(1 + (*slicing)() % 64) : 4096;
        run_slice(m, length);
        elapsed += uint64_t(length);
    }
    m.cpu.instruction_hook = nullptr;
    run.record = m.cpu;
    for (uint32_t at = 0x2000; at < 0x3100; at += 2) run.words.push_back(m.bus.word(at));
    return run;
}

// The words of a run from address on.
inline std::vector<uint16_t> words_at(const program_run& run, uint32_t address, size_t count) {
    const size_t first = (address - 0x2000) / 2;
    return {run.words.begin() + ptrdiff_t(first), run.words.begin() + ptrdiff_t(first + count)};
}

// The same program in random slices ends in the same place at the same cycle.
inline void expect_same_in_random_slices(const char* fixture, const program_run& whole, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(testing::Message() << "random slices, trial " << trial);
        const program_run sliced = run_program(fixture, &rng);
        EXPECT_TRUE(sliced.stopped);
        EXPECT_EQ(sliced.stop_at, whole.stop_at);
        EXPECT_EQ(sliced.words, whole.words);
        for (int i = 0; i < 17; ++i) EXPECT_EQ(sliced.record.regs[i], whole.record.regs[i]) << "regs[" << i << "]";
        EXPECT_EQ(sliced.record.sr, whole.record.sr);
    }
}

}  // namespace m68ktest
