// LINK An,#d16 and UNLK An.
#include "m68000/descriptions/common.h"

namespace m68kgen {

void describe_stack_frames(family& f) {
    // An is pushed high word first at S - 4 and points there; the stack pointer then moves by the
    // displacement. With A7 the old stack pointer is pushed.
    f.state("link_w_areg_imm16",
            {
                code(R"(
            temp_address = address_register(opcode);
            alu_pass(u16(temp_address));
            bus_address = next_address;
            pc = next_address + 2;
            next_address = address_register(7) - 4;
        )"),
                read_word(space::program, "", {.then = "irc = ir = bus_result;"}),
                code("address_register(opcode) = bus_address = next_address; next_address = bus_address + 2;"),
                write_word("", "u16(temp_address >> 16)"),
                code("bus_address = next_address; next_address = address_register(opcode) + u32(i16(data_in));"),
                write_word("", "alu_result"),
                code(R"(
            bus_address = pc;
            next_opcode = ir;
            sample_interrupt();
            address_register(7) = next_address;
            next_address = pc + 2;
        )"),
                read_word(space::program, "", {.then = "irc = data_in = bus_result; end_instruction();"}),
            });

    // The stack pointer is written before An, so UNLK A7 loads A7 from the popped long.
    f.state("unlk_areg",
            {
                code("pc = next_address; temp_address = bus_address = address_register(opcode); next_address = "
                     "bus_address + 2;"),
                read_word(
                    space::data, "",
                    {.then = "data_in = bus_result; temp_address = u32(bus_result) << 16 | (temp_address & 0xffff);"}),
                register_pick(),
                code("ir = irc; bus_address = next_address; next_address += 2;"),
                read_word(space::data, "", {.then = "data_in = bus_result;"}),
                code(R"(
            bus_address = pc;
            address_register(7) = next_address;
            next_address = pc + 2;
            next_opcode = ir;
            sample_interrupt();
            address_register(opcode) = (temp_address & 0xffff0000) | data_in;
        )"),
                read_word(space::program, "", {.then = "irc = data_in = bus_result; end_instruction();"}),
            });
}

}  // namespace m68kgen
