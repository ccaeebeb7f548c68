// LEA and PEA in the seven control modes. Neither accesses the operand, so neither tests the
// address for alignment; PEA pushes it high word first.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

const std::string destination = "address_register(opcode >> 9)";

// The index modes park the address in next_address over the read of the next opcode, with 2
// internal cycles on each side of it and a register pick after it.
sequence indexed_address(ea mode) {
    return {index_side_effects(), code("bus_address = next_address; next_address = " + control_address(mode) + ";"),
            idle(2), read_word(space::program, "", {.then = "irc = data_in = ir = bus_result;"}), register_pick()};
}

sequence load_effective_address(ea mode) {
    switch (mode) {
    case ea::ind:
        return {
            code("temp_address = address_register(opcode); word_temp = data_in; " + destination + " = temp_address;"),
            finish_instruction()};
    case ea::absl:
        // The address register takes the address in two halves, one per extension word.
        return {
            code(destination + " = u32(data_in) << 16 | (" + destination + " & 0xffff);"),
            prefetch("data_in = bus_result; " + destination + " = (" + destination + " & 0xffff0000) | bus_result;"),
            code("pc = next_address;"), prefetch("irc = data_in = ir = next_opcode = bus_result;"),
            finish_instruction()};
    case ea::aindex:
    case ea::pcindex:
        return {indexed_address(mode), code(destination + " = next_address; next_address = pc + 4;"), idle(2),
                finish_instruction()};
    default:
        return {code(destination + " = " + control_address(mode) + ";"),
                prefetch("irc = ir = next_opcode = bus_result;"), finish_instruction()};
    }
}

// The two pushes of temp_address; the stack pointer takes S - 4 just before the first.
sequence push_high_word() {
    return {code("address_register(7) = bus_address = next_address; next_address = bus_address + 2;"),
            write_word("", "u16(temp_address >> 16)")};
}

// The forms whose instruction-stream reads all come before the pushes end with the second push:
// the interrupt state is sampled before it, and the next opcode is already in ir.
sequence push_and_end() {
    return {push_high_word(),
            code("bus_address = next_address; next_opcode = ir; sample_interrupt(); next_address = pc + 2;"),
            write_word("", "alu_result"), code("end_instruction();")};
}

// The absolute forms push before their final prefetch.
sequence push_and_finish() {
    return {push_high_word(), code("bus_address = next_address; next_address = pc + 2;"),
            write_word("", "u16(temp_address)"), finish_instruction()};
}

// The read of the word after the next opcode, with the stack pointer's S - 4 parked in
// next_address for the first push.
sequence read_before_pushes(const std::string& then = "irc = data_in = bus_result;") {
    return {code("pc = bus_address = next_address; next_address = address_register(7) - 4;"),
            read_word(space::program, "", {.then = then})};
}

sequence push_effective_address(ea mode) {
    // X of sr, N and Z of the low word of the address.
    const std::string address_flags = "alu_pass(u16(temp_address));";
    switch (mode) {
    case ea::ind:
        return {code("ir = irc; temp_address = address_register(opcode); " + address_flags), read_before_pushes(),
                push_and_end()};
    case ea::adisp:
    case ea::pcdisp:
        return {code(std::string("temp_address = ") + (mode == ea::adisp ? "address_register(opcode)" : "pc") +
                     "; alu_pass(data_in);"),
                prefetch("irc = data_in = ir = bus_result;"),
                code("temp_address += u32(i16(alu_result)); " + address_flags), read_before_pushes(), push_and_end()};
    case ea::aindex:
    case ea::pcindex:
        return {indexed_address(mode),
                code("temp_address = next_address; " + address_flags),
                idle(2),
                code("next_address = pc + 4;"),
                read_before_pushes(),
                push_and_end()};
    case ea::absw:
        return {code("temp_address = u32(i16(data_in));"), read_before_pushes("irc = bus_result;"), push_and_finish()};
    default:  // (xxx).L
        return {code("temp_address = u32(data_in) << 16 | (temp_address & 0xffff);"),
                prefetch("data_in = bus_result; temp_address = (temp_address & 0xffff0000) | bus_result;"),
                read_before_pushes("irc = bus_result;"), push_and_finish()};
    }
}

}  // namespace

void describe_address_loads(family& f) {
    for (const ea mode : control_modes) {
        f.state(std::string("lea_l_") + token(mode) + "_areg", load_effective_address(mode));
        f.state(std::string("pea_l_") + token(mode), push_effective_address(mode));
    }
}

}  // namespace m68kgen
