// JMP and JSR in the seven control modes, RTS and RTR. The new instruction stream is fetched at
// the target at once: neither JMP nor JSR reads the word after its own extension words.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

bool indexed(ea mode) { return mode == ea::aindex || mode == ea::pcindex; }

// The internal cycles of forming the target, all before the first access.
int target_cycles(ea mode) {
    switch (mode) {
    case ea::adisp:
    case ea::absw:
    case ea::pcdisp: return 2;
    case ea::aindex:
    case ea::pcindex: return 6;
    default: return 0;
    }
}

// Everything before the read at the target T, which leaves T in bus_address. (xxx).L reads the
// low word of its target first; the others form T from the word in data_in. `before_target` is
// the code that goes with T, where `target` names it.
sequence target(ea mode, const std::string& before_target) {
    if (mode == ea::absl)
        return {code("temp_address = u32(data_in) << 16 | (temp_address & 0xffff);"), prefetch("data_in = bus_result;"),
                code("const u32 target = (temp_address & 0xffff0000) | data_in;\n" + before_target)};
    sequence steps;
    if (const int cycles = target_cycles(mode)) steps += idle(cycles);
    if (indexed(mode)) steps += index_side_effects();
    steps += code("const u32 target = " + control_address(mode) + ";\n" + before_target);
    return steps;
}

sequence jump(ea mode) {
    const bool displaced = mode == ea::adisp || indexed(mode) || mode == ea::pcdisp;
    return {target(mode, std::string(mode == ea::absw ? "temp_address = target; " : "") +
                             "bus_address = target; next_address = target + 2;"),
            read_word(space::program, "",
                      {.then = std::string("irc = ir = next_opcode = bus_result;") +
                               (displaced ? " data_in = bus_result;" : "")}),
            finish_instruction()};
}

// The return address R is the address after the extension words; it waits in pc while the
// target's opcode is read and the two words are pushed, high word first.
sequence jump_to_subroutine(ea mode) {
    const std::string return_address = mode == ea::ind ? "pc" : "next_address";
    return {target(mode, "temp_address = bus_address = target; pc = " + return_address +
                             "; next_address = address_register(7) - 4;"),
            read_word(space::program, "", {.then = "irc = bus_result;"}),
            code("address_register(7) = bus_address = next_address; next_address = bus_address + 2;"),
            write_word("", "u16(pc >> 16)"),
            code("ir = irc; bus_address = next_address; next_address = temp_address + 2;"),
            write_word("", "u16(pc)"),
            finish_instruction()};
}

// The pops start at the stack pointer; X, N and Z of the word after the opcode go to alu_flags
// on the way.
sequence first_pop(const std::string& then) {
    return {code("alu_pass(data_in); bus_address = address_register(7); next_address = bus_address + 2;"),
            read_word(space::data, "", {.then = then})};
}

sequence next_pop(const std::string& then) {
    return {code("bus_address = next_address; next_address += 2;"), read_word(space::data, "", {.then = then})};
}

// The return address is the high half of temp_address joined with the low word in data_in. Its
// opcode is read first, then finish_instruction refills irc.
sequence read_at_return_address() {
    return {code("bus_address = (temp_address & 0xffff0000) | data_in; next_address = bus_address + 2;"),
            read_word(space::program, "", {.then = "irc = ir = next_opcode = bus_result;"}), finish_instruction()};
}

}  // namespace

void describe_jumps(family& f) {
    for (const ea mode : control_modes) {
        f.state(std::string("jsr_") + token(mode), jump_to_subroutine(mode));
        f.state(std::string("jmp_") + token(mode), jump(mode));
    }

    // The stack pointer moves before the first program read.
    f.state("rts",
            {
                first_pop("data_in = bus_result; temp_address = u32(bus_result) << 16 | (temp_address & 0xffff);"),
                next_pop("data_in = bus_result;"),
                code("address_register(7) = next_address;"),
                read_at_return_address(),
            });

    // Only X, N, Z, V and C come from the popped word; they are loaded before the last pop. The
    // high word of the return address goes into both halves of temp_address.
    f.state("rtr", {
                       first_pop("data_in = opcode_constant = word_temp = bus_result;"),
                       next_pop("data_in = bus_result; temp_address = u32(bus_result) * 0x10001;"),
                       code(R"(
            address_register(7) = next_address + 2;
            sr = alu_flags = u16((sr & 0xa700) | (opcode_constant & 0x1f));
        )"),
                       next_pop("data_in = bus_result;"),
                       read_at_return_address(),
                   });
}

}  // namespace m68kgen
