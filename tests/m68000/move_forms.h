// The MOVE, MOVEA and MOVEQ forms as test fixtures: any of their states placed at 0x1000 with
// operands that fault nowhere, so that one table can run every form.
//
// The source register is 2 and the destination register 3 where the opcode leaves them free. The
// extension words: (d16,An) 0x0010 as a source and 0x0020 as a destination; (d8,An,Xn) D0.W with
// 4 and 8; (xxx).W 0x4000 and 0x4200; (xxx).L 0x4100 and 0x4300; (d16,PC) 0x0100; (d8,PC,Xn) D0.W
// with 4; the immediate 0x1234, and 0x5678 as the low word of a long. D0 is 0, A2 0x3000, A3
// 0x3800, the supervisor stack pointer 0x8000; NOPs follow the instruction.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "tests/m68000/harness.h"

namespace m68ktest {

struct placed_move {
    uint16_t opcode = 0;
    uint32_t words = 0;  // the instruction's length in words
};

inline std::vector<uint16_t> move_extension(unsigned mode, unsigned reg, bool source, unsigned size) {
    switch (mode) {
    case 5: return {uint16_t(source ? 0x0010 : 0x0020)};
    case 6: return {uint16_t(source ? 0x0004 : 0x0008)};
    case 7:
        switch (reg) {
        case 0: return {uint16_t(source ? 0x4000 : 0x4200)};
        case 1: return {0x0000, uint16_t(source ? 0x4100 : 0x4300)};
        case 2: return {0x0100};
        case 3: return {0x0004};
        case 4: return size == 2 ? std::vector<uint16_t>{0x1234, 0x5678} : std::vector<uint16_t>{0x1234};
        }
        return {};
    default: return {};
    }
}

inline placed_move place_move(machine& m, m68000_record::exec_state state) {
    const m68000_device::decode_entry& entry = m68000_device::decode_entries[state - 10];
    uint16_t opcode = entry.value;
    if (!(entry.mask & 0x0007)) opcode |= 2;
    if (!(entry.mask & 0x0e00)) opcode |= 3 << 9;
    const unsigned size = opcode >> 12;  // 1 byte, 3 word, 2 long
    std::vector<uint16_t> words = {opcode};
    if (opcode >> 12 != 7) {
        for (const uint16_t w : move_extension((opcode >> 3) & 7, opcode & 7, true, size)) words.push_back(w);
        for (const uint16_t w : move_extension((opcode >> 6) & 7, (opcode >> 9) & 7, false, size)) words.push_back(w);
    }
    const uint32_t length = uint32_t(words.size());
    for (int i = 0; i < 4; ++i) words.push_back(0x4e71);
    for (uint32_t i = 0; i < words.size(); ++i) m.bus.set_word(0x1000 + 2 * i, words[i]);
    set_sr(m.cpu, 0x2700);
    m.cpu.regs[0] = 0;
    m.cpu.regs[2] = 0x87654321;
    m.cpu.regs[8 + 2] = 0x3000;
    m.cpu.regs[8 + 3] = 0x3800;
    m.cpu.regs[16] = 0x8000;
    set_boundary(m.cpu, 0x1000, words[0], words[1]);
    return {opcode, length};
}

// A form's bus sequence ("i2 p r w p") and cycles.
struct form_row {
    unsigned state;
    const char* sequence;
    uint64_t cycles;
};

// Runs every form of the table placed as above: its sequence and cycles, and every word of the
// instruction consumed.
inline void expect_forms(std::span<const form_row> rows) {
    machine m;
    for (const form_row& row : rows) {
        const placed_move move = place_move(m, m68000_record::exec_state(row.state));
        SCOPED_TRACE(testing::Message() << "state " << row.state << ", opcode " << std::hex << move.opcode);
        ASSERT_EQ(m.cpu.state, row.state);
        const run_result r = run_whole(m);
        EXPECT_EQ(bus_sequence(r), row.sequence);
        EXPECT_EQ(r.cycles, row.cycles);
        EXPECT_EQ(m.cpu.pc, 0x1000 + 2 * move.words + 2);
        EXPECT_EQ(m.cpu.next_opcode, 0x4e71);
    }
}

}  // namespace m68ktest
