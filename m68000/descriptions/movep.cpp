// MOVEP.W and MOVEP.L between a data register and every other byte of memory: the bytes at
// (d16,An), +2, +4, +6, most significant first, all in one byte lane of the bus. No flags.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

const std::string data_register = "data_register(opcode >> 9)";

// The address is parked in next_address over the read of the next opcode; pc stays at the
// displacement until the final prefetch.
sequence address_and_next_opcode() {
    return {code("bus_address = next_address; next_address = address_register(opcode) + u32(i16(data_in));"),
            read_word(space::program, "", {.then = "irc = data_in = bus_result;"})};
}

// Byte k of `bytes`: the access at next_address, which then moves to the next byte, or after the
// last one to the final prefetch at pc + 4.
std::string byte_address(unsigned k, unsigned bytes) {
    return k + 1 < bytes ? "bus_address = next_address; next_address += 2;"
                         : "bus_address = next_address; next_address = pc + 4;";
}

// Reads assemble pairs of bytes in data_in, the first of a pair in its upper half.
sequence from_memory(unsigned bytes) {
    sequence steps = address_and_next_opcode();
    for (unsigned k = 0; k < bytes; ++k) {
        steps += code((k + 1 == bytes ? "ir = irc; " : "") + byte_address(k, bytes));
        const bool upper = k % 2 == 0;
        std::string then = upper ? "data_in = u16((data_in & 0x00ff) | (bus_result & 0xff) << 8);"
                                 : "data_in = u16((data_in & 0xff00) | (bus_result & 0xff));";
        if (bytes == 4 && k == 1)
            then += " " + data_register + " = u32(data_in) << 16 | (" + data_register + " & 0xffff);";
        steps += read_byte(space::data, "", {.then = then});
    }
    steps += code("bus_address = next_address; next_opcode = ir; sample_interrupt(); pc = next_address; " +
                  data_register + " = (" + data_register + " & 0xffff0000) | data_in; next_address = pc + 2;");
    steps += read_word(space::program, "", {.then = "irc = data_in = bus_result; end_instruction();"});
    return steps;
}

// Writes take each byte from the register as they go.
sequence to_memory(unsigned bytes) {
    sequence steps = address_and_next_opcode();
    for (unsigned k = 0; k < bytes; ++k) {
        steps += code((k + 2 == bytes ? "ir = irc; " : "") + byte_address(k, bytes));
        steps += write_byte("", data_register + " >> " + std::to_string(8 * (bytes - 1 - k)));
    }
    steps += finish_instruction();
    return steps;
}

}  // namespace

void describe_movep(family& f) {
    f.state("movep_w_adisp_dreg", from_memory(2));
    f.state("movep_l_adisp_dreg", from_memory(4));
    f.state("movep_w_dreg_adisp", to_memory(2));
    f.state("movep_l_dreg_adisp", to_memory(4));
}

}  // namespace m68kgen
