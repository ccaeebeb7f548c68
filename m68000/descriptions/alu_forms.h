// Fragments that the arithmetic and logic families share: the ALU steps and how their flags reach
// sr, the effective-address phase of a memory operand, the operand reads, the immediate that
// comes before a destination's extension words, and the three ways these instructions end.
//
// A long operation is two 16-bit ALU steps, low word first; the carry or borrow of the low step
// waits in bit 0 of alu_flags, and the high step's Z reaches sr only together with the low
// step's. A long memory operand is read high word first and written low word first.
#pragma once

#include <functional>
#include <string>

#include "m68000/descriptions/common.h"

namespace m68kgen {

enum class op_size { b, w, l };

inline const char* token(op_size size) { return size == op_size::b ? "b" : size == op_size::w ? "w" : "l"; }

inline int bits(op_size size) { return size == op_size::b ? 8 : 16; }

// C++ for the handlers of a family that uses alu_step: the adder and the logic flags.
inline const char* const alu_preamble = R"(
namespace {

// One step of the 68000's adder on 8 or 16 bits (top is 0x80 or 0x8000): the sum or difference
// of the zero-extended operands, kept in 16 bits, and the flags X N Z V C in sr's positions, X
// equal to C.
struct alu_step_result {
    uint16_t value;
    uint16_t flags;
};

inline alu_step_result add_step(uint32_t top, uint32_t d, uint32_t s, uint32_t carry)
{
    const uint32_t mask = top * 2 - 1;
    d &= mask;
    s &= mask;
    const uint32_t sum = d + s + carry;
    const uint32_t r = sum & mask;
    return {uint16_t(sum), uint16_t((sum > mask ? 0x11 : 0) | ((~(d ^ s) & (d ^ r) & top) ? 0x02 : 0) |
                                    ((r & top) ? 0x08 : 0) | (r == 0 ? 0x04 : 0))};
}

inline alu_step_result sub_step(uint32_t top, uint32_t d, uint32_t s, uint32_t borrow)
{
    const uint32_t mask = top * 2 - 1;
    d &= mask;
    s &= mask;
    const uint32_t difference = d - s - borrow;
    const uint32_t r = difference & mask;
    return {uint16_t(difference), uint16_t((s + borrow > d ? 0x11 : 0) | (((d ^ s) & (d ^ r) & top) ? 0x02 : 0) |
                                           ((r & top) ? 0x08 : 0) | (r == 0 ? 0x04 : 0))};
}

// N and Z of a logic result on 8 or 16 bits; V and C are clear.
inline uint16_t logic_flags(uint32_t top, uint32_t r)
{
    return uint16_t(((r & top) ? 0x08 : 0) | ((r & (top * 2 - 1)) == 0 ? 0x04 : 0));
}

}  // namespace
)";

// What an ALU step computes and how its flags reach sr.
enum class alu_kind {
    add,           // ADD, ADDI, ADDQ: X N Z V C replaced
    sub,           // SUB, SUBI, SUBQ
    add_extended,  // ADDX: as add, but a result that is not zero only clears Z
    sub_extended,  // SUBX
    compare,       // CMP, CMPA, CMPM, CMPI: N Z V C, X kept, no result stored
    address_add,   // ADDA, ADDQ to An: the flags go to alu_flags only
    address_sub,   // SUBA, SUBQ to An
    logic_or,      // N and Z, V and C cleared, X kept
    logic_and,
    logic_eor,
};

// The whole of a byte or word operation, or one half of a long one.
enum class half { whole, low, high };

// Code of one ALU step on the 16-bit expressions d and s (their low bytes when bits is 8):
// alu_result and alu_flags take the result and the flags, and sr takes them as the kind says. A
// high half takes the carry from bit 0 of alu_flags and keeps sr's Z only when its own result is
// zero as well.
inline std::string alu_step(alu_kind kind, int bits, const std::string& d, const std::string& s, half h) {
    const std::string top = bits == 8 ? "0x80" : "0x8000";
    const bool logic = kind == alu_kind::logic_or || kind == alu_kind::logic_and || kind == alu_kind::logic_eor;
    if (logic) {
        const char* op = kind == alu_kind::logic_or ? " | " : kind == alu_kind::logic_and ? " & " : " ^ ";
        const std::string mask = bits == 8 ? "0xff" : "0xffff";
        const std::string merge = h == half::high
                                      ? "sr = u16((sr & 0xfff0) | (alu_flags & 0x08) | (sr & alu_flags & 0x04));"
                                      : "sr = u16((sr & 0xfff0) | (alu_flags & 0x0c));";
        return "{\n    const uint32_t r = (uint32_t(" + d + ")" + op + "uint32_t(" + s + ")) & " + mask +
               ";\n    alu_result = u16(r);\n    alu_flags = u16((sr & 0x10) | logic_flags(" + top + ", r));\n    " +
               merge + "\n}\n";
    }
    const bool subtract = kind == alu_kind::sub || kind == alu_kind::sub_extended || kind == alu_kind::compare ||
                          kind == alu_kind::address_sub;
    const bool extended = kind == alu_kind::add_extended || kind == alu_kind::sub_extended;
    const std::string carry = h == half::high ? "alu_flags & 1" : extended ? "(sr >> 4) & 1" : "0";
    std::string merge;
    switch (kind) {
    case alu_kind::add:
    case alu_kind::sub:
        merge = h == half::high ? "sr = u16((sr & 0xffe0) | (f.flags & 0x1b) | (sr & f.flags & 0x04));"
                                : "sr = u16((sr & 0xffe0) | f.flags);";
        break;
    case alu_kind::add_extended:
    case alu_kind::sub_extended: merge = "sr = u16((sr & 0xffe0) | (f.flags & 0x1b) | (sr & f.flags & 0x04));"; break;
    case alu_kind::compare:
        merge = h == half::high ? "sr = u16((sr & 0xfff0) | (f.flags & 0x0b) | (sr & f.flags & 0x04));"
                                : "sr = u16((sr & 0xfff0) | (f.flags & 0x0f));";
        break;
    default: break;
    }
    return std::string("{\n    const alu_step_result f = ") + (subtract ? "sub_step(" : "add_step(") + top + ", " + d +
           ", " + s + ", " + carry + ");\n    alu_result = f.value;\n    alu_flags = f.flags;\n" +
           (merge.empty() ? "" : "    " + merge + "\n") + "}\n";
}

// Code that puts the low byte, the low word or all of value into the register reg (an lvalue),
// and that puts a word into the register's high half.
inline std::string write_register(op_size size, const std::string& reg, const std::string& value) {
    switch (size) {
    case op_size::b: return reg + " = (" + reg + " & 0xffffff00) | u8(" + value + ");\n";
    case op_size::w: return reg + " = (" + reg + " & 0xffff0000) | u16(" + value + ");\n";
    case op_size::l: break;
    }
    return reg + " = " + value + ";\n";
}

inline std::string write_register_high(const std::string& reg, const std::string& value) {
    return reg + " = (" + reg + " & 0xffff) | u32(u16(" + value + ")) << 16;\n";
}

// How far (An)+ and -(An) move register field reg (an expression): a byte by 1, except that
// the stack pointer stays even; a word by 2, a long by 4.
inline std::string register_step(op_size size, const std::string& reg = "opcode") {
    return size == op_size::b ? "(((" + reg + ") & 7) == 7 ? 2 : 1)" : size == op_size::w ? "2" : "4";
}

// Instruction-stream reads at next_address, which moves on by 2. A refill brings the word after
// the instruction's last extension word into irc and data_in, moving pc to it or (after a
// displacement or brief extension word) keeping pc at that word; an extension read brings a
// further extension word and leaves pc and irc alone.
inline sequence refill(where location = where::current()) {
    return {code("pc = bus_address = next_address;\nnext_address += 2;", location),
            read_word(space::program, "", {.then = "irc = data_in = bus_result;"}, location)};
}

inline sequence refill_keeping_pc(where location = where::current()) {
    return {code("bus_address = next_address;\nnext_address += 2;", location),
            read_word(space::program, "", {.then = "irc = data_in = bus_result;"}, location)};
}

inline sequence extension_read(std::string then, where location = where::current()) {
    return {code("bus_address = next_address;\nnext_address += 2;", location),
            read_word(space::program, "", {.then = std::move(then)}, location)};
}

// The effective-address phase of a memory operand, from an instruction boundary (or from the
// state that an immediate's fetch leaves, which looks the same): temp_address takes the
// address. (An)+ of a byte or word steps the register here, -(An) always (a long (An)+ steps it
// between its two reads, see operand_reads). The modes with extension words read the rest of
// them and then refill irc with the next opcode. pc stays at the displacement or brief
// extension word; the absolute modes and -(An) of a byte or word move it to the refill's word.
inline sequence effective_address(ea mode, op_size size, where location = where::current()) {
    const std::string an = "address_register(opcode)";
    switch (mode) {
    case ea::ind: return code("temp_address = " + an + ";", location);
    case ea::postinc:
        if (size == op_size::l) return code("temp_address = " + an + ";", location);
        return code("temp_address = " + an + ";\n" + an + " += " + register_step(size) + ";", location);
    case ea::predec:
        if (size == op_size::l) return {idle(2, location), code(an + " -= 4;\ntemp_address = " + an + ";", location)};
        return {code("pc = next_address;", location), idle(2, location),
                code(an + " -= " + register_step(size) + ";\ntemp_address = " + an + ";", location)};
    case ea::adisp:
        return {code("temp_address = " + an + " + u32(i16(data_in));", location), refill_keeping_pc(location)};
    case ea::aindex:
        return {idle(2, location), code("temp_address = " + an + " + u32(i8(data_in)) + index_value(irc);", location),
                refill_keeping_pc(location)};
    case ea::absw: return {code("temp_address = u32(i16(data_in));", location), refill(location)};
    case ea::absl:
        return {code("temp_address = u32(data_in) << 16;", location),
                extension_read("data_in = bus_result;\ntemp_address |= bus_result;", location), refill(location)};
    case ea::pcdisp: return {code("temp_address = pc + u32(i16(data_in));", location), refill_keeping_pc(location)};
    case ea::pcindex:
        return {idle(2, location), code("temp_address = pc + u32(i8(data_in)) + index_value(irc);", location),
                refill_keeping_pc(location)};
    case ea::dreg:
    case ea::areg:
    case ea::imm: break;
    }
    return {};
}

// An operand once its steps have run: the expressions of its low and high words (for a byte the
// low byte of low counts).
struct operand_words {
    sequence steps;
    std::string low;
    std::string high;
};

// The reads of a memory operand at temp_address: a byte, a word, or a long as two words, high
// first, whose high word waits in high_latch. The PC-relative modes read the program space.
inline operand_words operand_reads(ea mode, op_size size, const std::string& high_latch,
                                   where location = where::current()) {
    const space from = mode == ea::pcdisp || mode == ea::pcindex ? space::program : space::data;
    if (size == op_size::b) return {read_byte(from, "temp_address", {}, location), "bus_result", ""};
    if (size == op_size::w) return {read_word(from, "temp_address", {}, location), "bus_result", ""};
    std::string then = high_latch + " = bus_result;";
    if (mode == ea::postinc) then += "\naddress_register(opcode) += 4;";
    return {
        {read_word(from, "temp_address", {.then = then}, location), read_word(from, "temp_address + 2", {}, location)},
        "bus_result",
        high_latch};
}

// Where an immediate waits for the ALU: the halves of a 32-bit latch, or two 16-bit latches.
struct immediate_latch {
    std::string low;
    std::string high;  // empty: low is a 32-bit latch holding both halves

    std::string store_low(const std::string& word) const {
        return high.empty() ? low + " = (" + low + " & 0xffff0000) | u16(" + word + ");\n" : low + " = " + word + ";\n";
    }
    std::string store_high(const std::string& word) const {
        return high.empty() ? low + " = (" + low + " & 0xffff) | u32(u16(" + word + ")) << 16;\n"
                            : high + " = " + word + ";\n";
    }
    std::string read_low() const { return high.empty() ? "u16(" + low + ")" : low; }
    std::string read_high() const { return high.empty() ? "u16(" + low + " >> 16)" : high; }
};

// The immediate of ORI to CMPI, before the destination's own extension words: a byte or word
// comes from irc and a prefetch moves pc on to the word after it; a long's second word is read
// without moving pc (into second_word_to as well as the latch), then the prefetch follows. After
// it the processor stands as at the start of an instruction without an immediate.
inline sequence immediate_fetch(op_size size, const immediate_latch& latch, const std::string& second_word_to,
                                where location = where::current()) {
    if (size != op_size::l) return {code(latch.store_low("irc"), location), refill(location)};
    return {code(latch.store_high("irc"), location),
            extension_read(latch.store_low("bus_result") + second_word_to + " = bus_result;", location),
            refill(location)};
}

// The source operand of an <ea>,Rn form: registers are read where the ALU runs, an immediate
// goes into latch while the refill replaces it in irc, a memory operand is addressed and read.
// After the steps irc holds the next opcode.
inline operand_words source_operand(ea mode, op_size size, const immediate_latch& latch, const std::string& high_latch,
                                    where location = where::current()) {
    switch (mode) {
    case ea::dreg: return {{}, "u16(data_register(opcode))", "u16(data_register(opcode) >> 16)"};
    case ea::areg: return {{}, "u16(address_register(opcode))", "u16(address_register(opcode) >> 16)"};
    case ea::imm:
        if (size != op_size::l)
            return {{code(latch.store_low("data_in"), location), refill(location)}, latch.read_low(), ""};
        return {{code(latch.store_high("data_in"), location),
                 extension_read(latch.store_low("bus_result") + "data_in = bus_result;", location), refill(location)},
                latch.read_low(),
                latch.read_high()};
    default: break;
    }
    operand_words reads = operand_reads(mode, size, high_latch, location);
    reads.steps = {effective_address(mode, size, location), reads.steps};
    return reads;
}

// The end whose interrupt sample comes before the final prefetch: work (the ALU, the register
// write) runs, then ir and next_opcode take the next opcode, the sample, the prefetch and the
// next state (finish_instruction).
inline sequence sample_first_end(const std::string& work, where location = where::current()) {
    return {code(work, location), finish_instruction("0x12", location)};
}

// The end whose final prefetch comes first: before runs with ir holding the next opcode and pc
// at the prefetch, after_prefetch once its word is in; then next_opcode and the interrupt
// sample, after_sample, the idle cycles and the next state.
inline sequence prefetch_first_end(const std::string& before, const std::string& after_prefetch,
                                   const std::string& after_sample, int idle_cycles,
                                   where location = where::current()) {
    return {code("ir = irc;\npc = next_address;\n" + before, location),
            read_word(space::program, "pc", {.then = "irc = data_in = bus_result;\n" + after_prefetch}, location),
            code("next_opcode = ir;\nsample_interrupt();\n" + after_sample + "next_address = pc + 2;", location),
            idle(idle_cycles, location), code("end_instruction();", location)};
}

// A source into data register dn (an expression) for ADD, SUB, OR and AND. The byte and word
// forms sample before the final prefetch. A long from memory (halves_first) forms both halves
// before it and writes the high word after it, with 2 idle cycles; a long from a register or an
// immediate does its high half after it, with 2 + 2.
inline sequence source_into_data_register(alu_kind kind, op_size size, const operand_words& source,
                                          const std::string& dn, bool halves_first, where location = where::current()) {
    if (size != op_size::l)
        return {source.steps, sample_first_end(alu_step(kind, bits(size), "u16(" + dn + ")", source.low, half::whole) +
                                                   write_register(size, dn, "alu_result"),
                                               location)};
    const std::string low =
        alu_step(kind, 16, "u16(" + dn + ")", source.low, half::low) + write_register(op_size::w, dn, "alu_result");
    const std::string high = alu_step(kind, 16, "u16(" + dn + " >> 16)", source.high, half::high);
    if (halves_first)
        return {source.steps, prefetch_first_end(low + high, "", write_register_high(dn, "alu_result"), 2, location)};
    return {source.steps, prefetch_first_end(low, high, write_register_high(dn, "alu_result"), 4, location)};
}

// The ALU of a read-modify-write on destination word d: the whole of a byte or word, or one half
// of a long.
using rmw_alu = std::function<std::string(const std::string& d, half h)>;

// The read-modify-write of the memory operand at temp_address once its address is known: the
// read (a long high word first, its high word waiting in high_latch), the ALU with sr written
// before the prefetch of the word after the next opcode (a long's high half after it), the
// interrupt sample right before the last write, the write (a long low word first), the next
// state.
inline sequence read_modify_write(ea mode, op_size size, const rmw_alu& alu, const std::string& high_latch,
                                  where location = where::current()) {
    const sequence to_prefetch = code("pc = bus_address = next_address;\nnext_address += 2;", location);
    if (size != op_size::l) {
        const bool byte = size == op_size::b;
        return {byte ? read_byte(space::data, "temp_address", {}, location)
                     : read_word(space::data, "temp_address", {}, location),
                code("ir = irc;\n" + alu("bus_result", half::whole), location),
                to_prefetch,
                read_word(space::program, "",
                          {.then = "irc = data_in = bus_result;\nnext_opcode = ir;\nsample_interrupt();"}, location),
                byte ? write_byte("temp_address", "alu_result", {}, location)
                     : write_word("temp_address", "alu_result", {}, location),
                code("end_instruction();", location)};
    }
    const operand_words reads = operand_reads(mode, size, high_latch, location);
    return {reads.steps,
            code("ir = irc;\n" + alu("bus_result", half::low), location),
            to_prefetch,
            read_word(space::program, "",
                      {.then = "irc = data_in = bus_result;\ndata_out = alu_result;\n" + alu(high_latch, half::high)},
                      location),
            write_word("temp_address + 2", "data_out", {}, location),
            code("next_opcode = ir;\nsample_interrupt();", location),
            write_word("temp_address", "alu_result", {}, location),
            code("end_instruction();", location)};
}

// Dn,<ea> into memory: the operand combined with the data register of bits 9-11 (the source,
// only read) and written back.
inline sequence register_into_memory(alu_kind kind, ea mode, op_size size, const std::string& high_latch,
                                     where location = where::current()) {
    const int width = bits(size);
    const rmw_alu alu = [kind, width](const std::string& d, half h) {
        return alu_step(kind, width, d,
                        h == half::high ? "u16(data_register(opcode >> 9) >> 16)" : "u16(data_register(opcode >> 9))",
                        h);
    };
    return {effective_address(mode, size, location), read_modify_write(mode, size, alu, high_latch, location)};
}

// The eight data-alterable modes without Dn: the memory destinations.
inline constexpr ea memory_alterable_modes[] = {ea::ind,    ea::postinc, ea::predec, ea::adisp,
                                                ea::aindex, ea::absw,    ea::absl};

inline constexpr op_size all_sizes[] = {op_size::b, op_size::w, op_size::l};

}  // namespace m68kgen
