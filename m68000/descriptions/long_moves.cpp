// MOVE.L from every source mode to a data register and to every memory destination, and
// MOVEA.L. The long travels in data_temp, high word first from memory and to memory (but for
// -(An), which writes the low word first, at the higher address). The condition codes are merged
// in two halves at the points each destination gives, and an address error in between pushes the
// flags as they stand.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

constexpr ea sources[] = {ea::dreg,   ea::areg, ea::ind,  ea::postinc, ea::predec,  ea::adisp,
                          ea::aindex, ea::absw, ea::absl, ea::pcdisp,  ea::pcindex, ea::imm};

const std::string destination_register = "address_register(opcode >> 9)";

// N and Z of the low word, V and C cleared, X kept.
const std::string flags_low = "sr = u16((sr & 0xfff0) | nz_flags(u16(data_temp)));";
// N of the high word, and Z cleared unless the high word is 0; nothing else.
const std::string flags_high =
    "sr = u16((sr & 0xfff7) | (data_temp & 0x80000000 ? 0x08 : 0)); if (data_temp >> 16) sr = u16(sr & 0xfffb);";
// Every long move, MOVEA.L too, leaves X of sr and N and Z of the long in alu_flags.
const std::string long_alu_flags =
    "alu_flags = u16((sr & 0x10) | (data_temp & 0x80000000 ? 0x08 : 0) | (data_temp == 0 ? 0x04 : 0));";
// Some destinations look at T before the next opcode: with T set the trace comes next, whatever
// was pending.
const std::string trace_check = "if (sr & 0x8000) pending_state = trace_state;";

bool reads_memory(ea mode) { return mode != ea::dreg && mode != ea::areg && mode != ea::imm; }

sequence read_long(ea mode, const sequence& between = {}) {
    const space from = mode == ea::pcdisp || mode == ea::pcindex ? space::program : space::data;
    return {read_word(from, "temp_address",
                      {.then = "data_in = bus_result; data_temp = u32(bus_result) << 16 | (data_temp & 0xffff);"}),
            between,
            read_word(from, "temp_address + 2",
                      {.then = "data_in = bus_result; data_temp = (data_temp & 0xffff0000) | bus_result;"})};
}

// The source block, the same whatever the destination. The registers are read at its start.
sequence source_block(ea mode) {
    switch (mode) {
    case ea::dreg: return code("data_temp = data_register(opcode);");
    case ea::areg: return code("data_temp = address_register(opcode);");
    case ea::imm:
        // The high word came in with the previous prefetch; the low word goes to data_in alone.
        return {code("data_temp = u32(data_in) << 16;"), prefetch("data_in = bus_result; data_temp |= bus_result;"),
                code("pc = next_address;"), prefetch()};
    case ea::postinc:
        // The register steps between the two reads.
        return {code("temp_address = address_register(opcode);"),
                read_long(mode, code("address_register(opcode) += 4;"))};
    case ea::predec:
        // pc stays at the word after the opcode, unlike the word moves.
        return {idle(2), code("address_register(opcode) -= 4; temp_address = address_register(opcode);"),
                read_long(mode)};
    default: return {word_operand_address(mode), read_long(mode)};
    }
}

sequence write_high(const std::string& address) { return write_word(address, "u16(data_temp >> 16)"); }

sequence write_low(const std::string& address) { return write_word(address, "u16(data_temp)"); }

// The destination address of (d16,An) and (d8,An,Xn), from the extension word in irc.
std::string displaced(ea mode) {
    return mode == ea::adisp ? destination_register + " + u32(i16(irc))"
                             : destination_register + " + u32(i8(irc)) + index_value(irc)";
}

sequence destination_part(ea source, ea mode) {
    const bool memory = reads_memory(source);
    switch (mode) {
    case ea::dreg:
        return {code("data_register(opcode >> 9) = data_temp; " + flags_low + " " + flags_high + " " + long_alu_flags),
                finish_instruction()};
    case ea::areg: return {code(destination_register + " = data_temp; " + long_alu_flags), finish_instruction()};
    case ea::ind:
    case ea::postinc: {
        // Both writes come before the final prefetch; (An)+ steps the register after them.
        const std::string step = mode == ea::postinc ? destination_register + " = temp_address + 4; " : "";
        const std::string address = "pc = next_address; temp_address = " + destination_register + ";";
        if (memory)
            return {code(flags_low + " " + address), write_high("temp_address"),  code("ir = irc; " + flags_high),
                    write_low("temp_address + 2"),   code(step + long_alu_flags), finish_instruction()};
        return {code(address),
                write_high("temp_address"),
                code("ir = irc; " + flags_low),
                write_low("temp_address + 2"),
                code(step + flags_high + " " + long_alu_flags),
                finish_instruction()};
    }
    case ea::predec:
        // The final prefetch first, then the low word at An - 2, the register, the high word.
        return {code("ir = irc; pc = next_address; temp_address = " + destination_register + "; " + flags_low),
                read_word(space::program, "pc", {.then = "irc = data_in = bus_result;"}),
                code(flags_high),
                write_low("temp_address - 2"),
                code("next_opcode = ir; sample_interrupt(); " + destination_register +
                     " = temp_address - 4; next_address = pc + 2; " + long_alu_flags),
                write_high("temp_address - 4"),
                code("end_instruction();")};
    case ea::adisp:
    case ea::aindex: {
        const sequence index_cycles = mode == ea::aindex ? idle(2) : sequence{};
        const std::string address = "temp_address = " + displaced(mode) + "; pc = next_address;";
        if (memory)
            return {code(flags_low + " " + address),
                    index_cycles,
                    prefetch(),
                    code(flags_high),
                    write_high("temp_address"),
                    write_low("temp_address + 2"),
                    code(trace_check + " " + long_alu_flags),
                    finish_instruction()};
        // After Dn, An or #imm: the high word's flags on the flags found, then the low word's
        // between the writes, then the high word's again.
        return {index_cycles,
                code(address),
                prefetch(),
                code(flags_high),
                write_high("temp_address"),
                code("ir = irc; " + flags_low),
                write_low("temp_address + 2"),
                code(flags_high + " " + long_alu_flags),
                finish_instruction()};
    }
    case ea::absw:
        return {code(flags_low + " temp_address = u32(i16(irc)); pc = next_address;"),
                prefetch(),
                code(flags_high),
                write_high("temp_address"),
                write_low("temp_address + 2"),
                code(trace_check + " " + long_alu_flags),
                finish_instruction()};
    default: {  // (xxx).L: the high address word is in irc, the low word is read into data_in
        const std::string low_word = "data_in = bus_result; temp_address = u32(irc) << 16 | bus_result;";
        if (memory)
            // Both writes before the next opcode.
            return {code("pc = next_address;"), prefetch(low_word), code(flags_low),
                    write_high("temp_address"), code(flags_high),   write_low("temp_address + 2"),
                    code("pc = next_address;"), prefetch(),         code(long_alu_flags),
                    finish_instruction()};
        return {prefetch(low_word),
                code(flags_low + " pc = next_address;"),
                prefetch("irc = bus_result;"),
                code(flags_high),
                write_high("temp_address"),
                write_low("temp_address + 2"),
                code(trace_check + " " + long_alu_flags),
                finish_instruction()};
    }
    }
}

}  // namespace

void describe_long_moves(family& f) {
    for (const ea source : sources) {
        f.state(std::string("move_l_") + token(source) + "_dreg",
                {source_block(source), destination_part(source, ea::dreg)});
        f.state(std::string("movea_l_") + token(source) + "_areg",
                {source_block(source), destination_part(source, ea::areg)});
        for (const ea destination : data_alterable_modes)
            if (destination != ea::dreg)
                f.state(std::string("move_l_") + token(source) + "_" + token(destination),
                        {source_block(source), destination_part(source, destination)});
    }
}

}  // namespace m68kgen
