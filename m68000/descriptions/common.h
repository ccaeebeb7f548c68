// Fragments of state descriptions that several families share: the end of an instruction, the
// instruction-stream reads, the word operand phase, and the steps of exception processing.
#pragma once

#include <string>

#include "m68000/gen/description.h"

namespace m68kgen {

// The addressing modes of an effective-address field, by the tokens of the handler stems.
enum class ea { dreg, areg, ind, postinc, predec, adisp, aindex, absw, absl, pcdisp, pcindex, imm };
const char* token(ea mode);

// The eleven modes of a word source operand (every mode but An), and the eight of a data
// alterable destination.
inline constexpr ea word_source_modes[] = {ea::dreg, ea::ind,  ea::postinc, ea::predec,  ea::adisp, ea::aindex,
                                           ea::absw, ea::absl, ea::pcdisp,  ea::pcindex, ea::imm};
inline constexpr ea data_alterable_modes[] = {ea::dreg,  ea::ind,    ea::postinc, ea::predec,
                                              ea::adisp, ea::aindex, ea::absw,    ea::absl};

// The sixteen conditions of bits 8-11 of an opcode (T, F, HI, LS, ... GT, LE): the suffix of the
// mnemonic, and a C++ expression on the flags of sr that holds when the condition does (X never
// enters).
const char* condition_name(unsigned condition);
std::string condition_holds(unsigned condition);

// The register-pick step of a register list in word_temp: register_index takes the regs index of
// the lowest listed register and that bit is cleared; bit 15 is the active stack pointer, and an
// empty list gives 0. The reversed list of MOVEM to -(An) has bit b for regs[15 - b], bit 0 for
// the active stack pointer, and an empty list gives sp_index.
sequence register_pick();
sequence register_pick_reversed();
// The seven control modes, whose address is used without an operand access of its own (JMP, JSR,
// LEA, PEA).
inline constexpr ea control_modes[] = {ea::ind, ea::adisp, ea::aindex, ea::absw, ea::absl, ea::pcdisp, ea::pcindex};

// A privileged instruction in user mode enters the privilege violation and changes nothing.
sequence privileged();

// An instruction-stream read at next_address, which moves on by 2; then: where the word goes.
sequence prefetch(std::string then = "irc = data_in = bus_result;", std::string type = "0x12",
                  where location = where::current());

// The plain end of an instruction: the next opcode from irc, the interrupt sampled, the prefetch
// of the word after it, then the next state (end_instruction).
sequence finish_instruction(std::string type = "0x12", where location = where::current());

// The address of a control operand, formed from its extension word in data_in and irc: (An),
// (d16,An), (d8,An,Xn), (xxx).W, and (d16,PC) and (d8,PC,Xn) with pc as the base. (xxx).L has two
// words and no such expression.
std::string control_address(ea mode);
// What forming an index address leaves besides the address, in the forms that keep it: the
// displacement byte sign-extended in alu_result, its N and Z in alu_flags, the index size bit in
// condition.
sequence index_side_effects();

// The operand phase of a word source operand. The address (memory modes) ends in temp_address,
// after the mode's extension-word reads and idle cycles; #imm leaves its word in data_temp.
// word_operand then reads the operand into data_in (program space for the PC-relative modes).
// After it irc holds the word that follows the instruction and next_address the address after
// that word.
sequence word_operand_address(ea mode);
sequence word_operand(ea mode);
// The operand word once word_operand has run.
std::string word_operand_value(ea mode);

// The address phase of a byte, word or long operand (size 1, 2 or 4) in a memory mode, as
// word_operand_address for a word: the address ends in temp_address. (An)+ and -(An) step by the
// size, a byte on A7 by 2. A long (An)+ leaves the step to the family, which makes it once the
// first word is read; a long -(An) leaves pc where it is.
sequence operand_address(ea mode, int size);

// The same with the latches that the multiply, divide, NBCD and Scc sequences leave behind:
// byte_temp takes byte_latch (an expression), (An)+ and -(An) keep data_in in alu_operand, the
// indexed modes keep the index size (irc & 0x800) in condition and make the register-pick step
// (register_pick) after their refill, and #imm keeps its word in vector_address and in
// temp_address's high half and refills irc and data_in.
sequence latched_operand_address(ea mode, int size, const std::string& byte_latch);

// The read of the operand at temp_address into data_in: data space, program space for the
// PC-relative modes; a byte read for size 1.
sequence read_operand(ea mode, int size);

// The end of a read-modify-write on memory: the prefetch of the word after the next opcode
// (ir takes irc first, pc the prefetch address), then after_prefetch, the next opcode and the
// interrupt sample, and last the write of data (a byte for size 1, else a word) at temp_address.
sequence write_back(int size, const std::string& data, const sequence& after_prefetch = {});

// Exception processing. begin_exception keeps a copy of sr in opcode_constant, clears T, sets
// S and brings the stack pointer and the interrupt state up to date.
sequence begin_exception();
// The three-word frame on the supervisor stack: the PC in pc, the status word in opcode_constant.
// The first write (the PC's low word) and the other two, for the sequences that do something in
// between.
sequence short_frame_first_write(std::string type);
sequence short_frame_other_writes(std::string type);
sequence short_frame(std::string type);
// The two words of a vector at vector (an expression); the new PC ends up as the high half of
// temp_address and data_in.
sequence fetch_vector(std::string vector, std::string type);
// The two instruction-stream reads at the new PC that end an exception, and the next state.
// The first, or both, of the reads can go through read_word_24.
sequence exception_refill(std::string first_type, std::string second_type, bool first_via_24 = false,
                          bool second_via_24 = false);

}  // namespace m68kgen
