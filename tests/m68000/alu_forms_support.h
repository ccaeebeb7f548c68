// What the tests of the arithmetic and logic families share: a machine with an instruction at
// 0x1000 and handlers for the exceptions it can lead to, the bus log in the token form of the
// timing tables, and the address error frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "m68000/m68000_states.h"
#include "tests/m68000/harness.h"
#include "tests/support/files.h"

namespace m68ktest {

constexpr uint16_t nop = 0x4e71;
constexpr uint32_t address_error_handler = 0x4000;
constexpr uint32_t interrupt_handler = 0x4800;

// The supervisor stack at 0x8000, NOP handlers for the address error and the level 1
// autovector, and the instruction at 0x1000 followed by NOPs. sr stays as it is (after reset:
// supervisor mode, every interrupt masked).
inline void place_at_0x1000(machine& m, const std::vector<uint16_t>& words)
{
    m.bus.set_long(0x0c, address_error_handler);
    m.bus.set_long(0x64, interrupt_handler);
    for (uint32_t at : {address_error_handler, interrupt_handler})
        for (uint32_t i = 0; i < 4; ++i)
            m.bus.set_word(at + 2 * i, nop);
    m.cpu.regs[16] = 0x8000;
    uint32_t at = 0x1000;
    for (uint16_t w : words) {
        m.bus.set_word(at, w);
        at += 2;
    }
    for (uint32_t i = 0; i < 4; ++i)
        m.bus.set_word(at + 2 * i, nop);
    set_boundary(m.cpu, 0x1000, words[0], words.size() > 1 ? words[1] : nop);
}

// One slice of length cycles.
inline void run_slice(machine& m, int32_t length)
{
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

inline void set_ea_registers(machine& m, const ea_case& c, uint32_t size)
{
    m.cpu.regs[10] = c.bits == 0x22 ? 0x3010 + size : (c.bits == 0x12 || c.bits == 0x1a) ? 0x3010 : 0x3000;
    m.cpu.regs[3] = 8;
    m.cpu.regs[4] = 0x2006;
}

// The words of an instruction: the opcode, then the other groups in order.
inline std::vector<uint16_t> words_of(uint16_t opcode, std::initializer_list<std::vector<uint16_t>> groups)
{
    std::vector<uint16_t> words = {opcode};
    for (const std::vector<uint16_t>& g : groups)
        words.insert(words.end(), g.begin(), g.end());
    return words;
}

// The log with the byte reads as r and the byte writes as w: a word form's tokens for its byte
// twin.
inline std::string byte_tokens(std::string tokens)
{
    for (char& c : tokens)
        if (c == 'R' || c == 'W')
            c = char(c - 'A' + 'a');
    return tokens;
}

// The log as the timing tables write it: P an instruction-stream (program space) read, R and W a
// data word read and write, r and w a byte read and write, +n idle cycles between accesses or
// after the last one, up to the next boundary.
inline std::string bus_tokens(const run_result& r)
{
    std::string tokens;
    uint64_t at = 0;
    auto gap = [&](uint64_t until) {
        if (until > at)
            tokens += (tokens.empty() ? "+" : " +") + std::to_string(until - at);
    };
    for (const bus_access& a : r.log) {
        gap(a.start);
        const char* t = a.space == 1 ? "P" : a.write ? (a.mask == 0xffff ? "W" : "w") : (a.mask == 0xffff ? "R" : "r");
        tokens += (tokens.empty() ? "" : " ") + std::string(t);
        at = a.start + 4;
    }
    gap(r.cycles);
    return tokens;
}

// The seven words of the address error frame on the supervisor stack.
struct error_frame {
    uint16_t status;       // the instruction word's upper bits, the function code, R/W
    uint32_t address;      // the faulting address
    uint16_t instruction;
    uint16_t sr;
    uint32_t pc;
};

// The frame as a run wrote it (expect_resumable leaves memory as it was before the run).
inline error_frame written_error_frame(const run_result& r)
{
    const uint32_t sp = r.record.regs[16];
    auto word = [&](uint32_t at) {
        const auto high = r.memory.find(at);
        const auto low = r.memory.find(at + 1);
        return uint16_t((high == r.memory.end() ? 0 : high->second) << 8 | (low == r.memory.end() ? 0 : low->second));
    };
    return {word(sp), uint32_t(word(sp + 2)) << 16 | word(sp + 4), word(sp + 6), word(sp + 8),
            uint32_t(word(sp + 10)) << 16 | word(sp + 12)};
}

// The data writes of a run, as access lines.
inline std::vector<std::string> data_writes(const run_result& r)
{
    std::vector<std::string> lines;
    for (const bus_access& a : r.log)
        if (a.write)
            lines.push_back(access_line(a));
    return lines;
}

// An assembled program run from reset until it reaches its STOP: in slices of 4096 cycles, or of
// random lengths from 1 to 64 when slicing is given.
struct program_run {
    bool stopped = false;
    unsigned not_built = 0;      // a state the program needs whose handlers are not built yet
    uint64_t stop_at = 0;        // the cycle at which the STOP began
    m68000_record record;
    std::vector<uint16_t> words;  // memory from 0x2000 to 0x3100
};

inline program_run run_program(const char* fixture, std::mt19937* slicing = nullptr)
{
    program_run run;
    machine m;
    std::vector<uint8_t> image;
    std::string error;
    if (!qz3test::read_file(qz3test::fixture_path(fixture), image, error)) {
        ADD_FAILURE() << error;
        return run;
    }
    for (size_t i = 0; i < image.size(); ++i)
        m.bus.byte(uint32_t(i)) = image[i];
    uint64_t elapsed = 0;
    m.cpu.instruction_hook = [&](uint32_t address) {
        if (!run.stopped && m.bus.word(address) == 0x4e72) {
            run.stopped = true;
            run.stop_at = elapsed + uint64_t(m.cpu.cycles_requested - m.cpu.cycles);
        }
    };
    while (!run.stopped && m.cpu.not_built_state == 0 && elapsed < 200000) {
        const int32_t length = slicing ? int32_t(1 + (*slicing)() % 64) : 4096;
        run_slice(m, length);
        elapsed += uint64_t(length);
    }
    m.cpu.instruction_hook = nullptr;
    run.not_built = m.cpu.not_built_state;
    run.record = m.cpu;
    for (uint32_t at = 0x2000; at < 0x3100; at += 2)
        run.words.push_back(m.bus.word(at));
    return run;
}

// The words of a run from address on.
inline std::vector<uint16_t> words_at(const program_run& run, uint32_t address, size_t count)
{
    const size_t first = (address - 0x2000) / 2;
    return {run.words.begin() + ptrdiff_t(first), run.words.begin() + ptrdiff_t(first + count)};
}

// The same program in random slices ends in the same place at the same cycle.
inline void expect_same_in_random_slices(const char* fixture, const program_run& whole, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(testing::Message() << "random slices, trial " << trial);
        const program_run sliced = run_program(fixture, &rng);
        EXPECT_TRUE(sliced.stopped);
        EXPECT_EQ(sliced.stop_at, whole.stop_at);
        EXPECT_EQ(sliced.words, whole.words);
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(sliced.record.regs[i], whole.record.regs[i]) << "regs[" << i << "]";
        EXPECT_EQ(sliced.record.sr, whole.record.sr);
    }
}

}  // namespace m68ktest
