// The eleven word source modes as test fixtures: for an instruction at 0x1000 whose opcode has
// the mode in bits 0-5, the extension words and registers that put the operand at 0x3010 (or
// in D1, or in the immediate), so that one table can run an instruction in every mode.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/m68000/harness.h"

namespace m68ktest {

struct operand_mode {
    const char* name;
    uint16_t mode_bits;               // bits 0-5 of the opcode
    std::vector<uint16_t> extension;  // {} for the immediate: the operand itself follows
};

inline const operand_mode word_source_mode_table[] = {
    {"dreg", 0x01, {}},                                 // D1
    {"ind", 0x10, {}},                                  // (A0), A0 = 0x3010
    {"postinc", 0x18, {}},       {"predec", 0x20, {}},  // -(A0) with A0 = 0x3012
    {"adisp", 0x28, {0x0010}},                          // A0 = 0x3000
    {"aindex", 0x30, {0x2004}},                         // D2.w = 0x000c, A0 = 0x3000
    {"absw", 0x38, {0x3010}},    {"absl", 0x39, {0x0000, 0x3010}},
    {"pcdisp", 0x3a, {0x200e}},   // 0x1002 + 0x200e
    {"pcindex", 0x3b, {0x2004}},  // 0x1002 + 4 + 0x200a (D2 for this mode)
    {"imm", 0x3c, {}},
};

// Places `opcode_base | mode_bits` at 0x1000 with the operand `value`, and a NOP after the
// instruction. The registers the modes use are set; others are left alone.
inline void place_with_operand(machine& m, const operand_mode& mode, uint16_t opcode_base, uint16_t value) {
    m.cpu.regs[8] = mode.mode_bits == 0x20                               ? 0x3012
                    : (mode.mode_bits == 0x10 || mode.mode_bits == 0x18) ? 0x3010
                                                                         : 0x3000;
    m.cpu.regs[2] = mode.mode_bits == 0x3b ? 0x200a : 0x000c;
    m.cpu.regs[1] = (m.cpu.regs[1] & 0xffff0000) | value;
    m.bus.set_word(0x3010, value);
    std::vector<uint16_t> words = {uint16_t(opcode_base | mode.mode_bits)};
    words.insert(words.end(), mode.extension.begin(), mode.extension.end());
    if (mode.mode_bits == 0x3c) words.push_back(value);
    words.push_back(0x4e71);
    words.push_back(0x4e71);
    uint32_t at = 0x1000;
    for (uint16_t w : words) {
        m.bus.set_word(at, w);
        at += 2;
    }
    set_boundary(m.cpu, 0x1000, words[0], words[1]);
}

}  // namespace m68ktest
