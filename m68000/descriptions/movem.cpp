// MOVEM.W and MOVEM.L, registers to memory and memory to registers. Every extension word and the
// next opcode are read before the first data access; the list is walked by the register-pick
// step on the mask in word_temp, with condition set while the register in hand is the last one.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

constexpr ea store_modes[] = {ea::ind, ea::predec, ea::adisp, ea::aindex, ea::absw, ea::absl};
constexpr ea load_modes[] = {ea::ind, ea::postinc, ea::adisp, ea::aindex, ea::absw, ea::absl, ea::pcdisp, ea::pcindex};

const char* const last_of_list = "condition = word_temp == 0 ? 1 : 0;";

// The extension words of a mode after the mask word, read into data_in, with the address formed
// from them in temp_address, then the next opcode into irc. The PC-relative base is pc, which
// the loads move to the first extension word before reading it.
sequence extension_words(ea mode, bool index_flags_with_x) {
    const std::string base = mode == ea::pcdisp || mode == ea::pcindex ? "pc" : "address_register(opcode)";
    switch (mode) {
    case ea::ind:
    case ea::predec:
    case ea::postinc: return {code("temp_address = address_register(opcode);"), prefetch()};
    case ea::adisp:
    case ea::pcdisp:
        return {prefetch("data_in = bus_result; temp_address = " + base + " + u32(i16(bus_result));"),
                prefetch("irc = bus_result;")};
    case ea::aindex:
    case ea::pcindex:
        // The index is named by the extension word in data_in; irc still holds the mask.
        return {prefetch("data_in = bus_result;"), idle(2),
                code("temp_address = " + base + " + u32(i8(data_in)) + index_value(data_in);"),
                prefetch("irc = bus_result;"),
                index_flags_with_x
                    ? code("alu_pass(data_in);")
                    : code("alu_result = u16(i16(i8(data_in))); alu_flags = nz_flags_byte(u8(data_in));")};
    case ea::absw:
        return {prefetch("data_in = bus_result; temp_address = u32(i16(bus_result));"), prefetch("irc = bus_result;")};
    default:  // (xxx).L
        return {prefetch("data_in = bus_result; temp_address = u32(bus_result) << 16;"),
                prefetch("data_in = bus_result; temp_address |= bus_result;"), prefetch("irc = bus_result;")};
    }
}

// The final prefetch at pc, which the list left at the word after the next opcode.
sequence end_of_list() { return {code("next_address = pc;"), finish_instruction()}; }

// Registers to memory. In -(An) the list runs from A7 down to D0, each long low word first, and
// the base register takes the address of the last word stored only at the end, so a listed base
// register is stored with its value from before the instruction.
sequence store(bool long_size, ea mode) {
    const bool down = mode == ea::predec;
    const std::string advance = down ? "temp_address = next_address; next_address -= 2;" : "next_address += 2;";
    const sequence pick = down ? register_pick_reversed() : register_pick();
    const std::string first_half = down ? "u16(regs[register_index])" : "u16(regs[register_index] >> 16)";
    const std::string second_half = down ? "u16(regs[register_index] >> 16)" : "u16(regs[register_index])";

    sequence body;
    if (long_size)
        body = {code("bus_address = next_address; " + advance), write_word("", first_half),
                code(std::string(last_of_list) + " bus_address = next_address; " + advance),
                write_word("", second_half), pick};
    else
        body = {code(std::string(last_of_list) + " bus_address = next_address; " + advance),
                write_word("", "u16(regs[register_index])"), pick};

    sequence steps = {code(std::string("word_temp = opcode_constant = data_in; ") + last_of_list),
                      extension_words(mode, false),
                      code(down ? "pc = next_address; next_address = temp_address - 2;"
                                : "pc = next_address; next_address = temp_address;"),
                      pick, while_("condition == 0", body)};
    if (down) steps += code("address_register(opcode) = temp_address;");
    steps += end_of_list();
    return steps;
}

// Memory to registers, lowest register first; one word more than the list needs is read. A word
// is sign-extended into the whole register. In (An)+ the base register takes the address of that
// extra word after the list, over a value loaded into it.
sequence load(bool long_size, ea mode) {
    const space from = mode == ea::pcdisp || mode == ea::pcindex ? space::program : space::data;
    sequence body;
    if (long_size)
        body = {code(R"(
                    bus_address = next_address;
                    regs[register_index] = u32(data_in) << 16 | (regs[register_index] & 0xffff);
                    next_address += 2;
                )"),
                read_word(from, "", {.then = "data_in = bus_result;"}), code(std::string(last_of_list) + R"(
                    bus_address = temp_address = next_address;
                    regs[register_index] = (regs[register_index] & 0xffff0000) | data_in;
                    next_address += 2;
                )"),
                read_word(from, "", {.then = "data_in = bus_result;"}), register_pick()};
    else
        body = {code(std::string(last_of_list) + R"(
                    bus_address = temp_address = next_address;
                    regs[register_index] = u32(i32(i16(data_in)));
                    next_address += 2;
                )"),
                read_word(from, "", {.then = "data_in = bus_result;"}), register_pick()};

    const bool has_extension = mode != ea::ind && mode != ea::postinc;
    sequence steps = {code(has_extension ? "word_temp = data_in; pc = next_address;" : "word_temp = data_in;"),
                      extension_words(mode, true),
                      code(std::string("pc = next_address; ") + last_of_list +
                           " bus_address = temp_address; next_address = temp_address + 2;"),
                      read_word(from, "", {.then = "data_in = bus_result;"}),
                      register_pick(),
                      while_("condition == 0", body)};
    if (mode == ea::postinc) steps += code("address_register(opcode) = temp_address;");
    steps += end_of_list();
    return steps;
}

}  // namespace

void describe_movem(family& f) {
    for (const bool long_size : {false, true}) {
        const std::string size = long_size ? "movem_l_" : "movem_w_";
        for (const ea mode : store_modes) f.state(size + "list_" + token(mode), store(long_size, mode));
        for (const ea mode : load_modes) f.state(size + token(mode) + "_list", load(long_size, mode));
    }
}

}  // namespace m68kgen
