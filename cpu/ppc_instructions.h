// The one table of the PowerPC instructions that the core implements. The interpreter decodes
// from it; the dudodiiler's known set, its code discovery and its translator read it; traces and
// tests print instructions by its names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cpu/ppc_fields.h"

namespace ppc {

struct Cpu;

using Handler = void (*)(Cpu& cpu, uint32_t word);

// Which bits besides the primary opcode select a row.
enum class Form : uint8_t {
    primary,  // the primary opcode alone
    x,        // the 10-bit extended opcode, bits 1-10
    xo,       // the 10-bit extended opcode with its OE form (extended + 0x200) sharing the row
    a,        // the 5-bit A-form extended opcode, bits 1-5, whatever frC holds
};

// What an instruction does, for the readers of the table.
namespace flag {
inline constexpr uint32_t record = 1u << 0;      // Rc selects a recording form (CR0, or CR1 for floating point)
inline constexpr uint32_t overflow = 1u << 1;    // OE selects a form that sets OV and SO
inline constexpr uint32_t sets_cr0 = 1u << 2;    // always writes CR0 (andi., stwcx., ...)
inline constexpr uint32_t carry = 1u << 3;       // writes XER CA
inline constexpr uint32_t link = 1u << 4;        // LK writes LR
inline constexpr uint32_t absolute = 1u << 5;    // AA selects an absolute target
inline constexpr uint32_t branch = 1u << 6;      // writes the next instruction address: ends a block
inline constexpr uint32_t trap = 1u << 7;        // may enter an exception (sc, tw, twi)
inline constexpr uint32_t load = 1u << 8;        // reads guest memory
inline constexpr uint32_t store = 1u << 9;       // writes guest memory
inline constexpr uint32_t no_pc = 1u << 10;      // reads and writes registers only: needs no instruction address
inline constexpr uint32_t floating = 1u << 11;   // reads or writes floating registers or FPSCR
inline constexpr uint32_t update = 1u << 12;     // writes the effective address back to rA
inline constexpr uint32_t sets_fprf = 1u << 13;  // replaces FPSCR FPRF with the class of its result
}  // namespace flag

// Where a branch takes its target from. The flag branch marks the same rows.
enum class Target : uint8_t {
    none,  // not a branch
    li,    // b: LI, from the instruction's address unless AA
    bd,    // bc: BD, from the instruction's address unless AA; BO and BI decide
    lr,    // bclr: BO and BI decide
    ctr,   // bcctr: BO and BI decide
    srr0,  // rfi
};

struct Instruction {
    uint8_t primary;    // bits 26-31
    uint16_t extended;  // by form: 0, the 10-bit or the 5-bit extended opcode
    Form form;
    const char* name;  // the base mnemonic; suffixes for OE, Rc, LK and AA are added by instruction_name
    Handler handler;
    uint32_t flags;
    Target target = Target::none;
};

// Every row, in opcode order.
std::span<const Instruction> instruction_table();

// The row that executes the word, or null when the core does not implement it.
const Instruction* find_instruction(uint32_t word);

// The mnemonic of the word with its o, ., l and a suffixes ("addo.", "bcl", "bla"); "invalid"
// when the core does not implement it.
std::string instruction_name(uint32_t word);

// The target of a b or bc word at the address; other rows have none.
constexpr std::optional<uint32_t> direct_target(const Instruction& row, uint32_t address, uint32_t word) {
    if (row.target == Target::li) return field::aa(word) ? field::li(word) : address + field::li(word);
    if (row.target == Target::bd) return field::aa(word) ? field::bd(word) : address + field::bd(word);
    return std::nullopt;
}

}  // namespace ppc
