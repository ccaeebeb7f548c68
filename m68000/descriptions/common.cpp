// Shared fragments of state descriptions.
#include "m68000/descriptions/common.h"

namespace m68kgen {

const char* token(ea mode) {
    switch (mode) {
    case ea::dreg: return "dreg";
    case ea::areg: return "areg";
    case ea::ind: return "ind";
    case ea::postinc: return "postinc";
    case ea::predec: return "predec";
    case ea::adisp: return "adisp";
    case ea::aindex: return "aindex";
    case ea::absw: return "absw";
    case ea::absl: return "absl";
    case ea::pcdisp: return "pcdisp";
    case ea::pcindex: return "pcindex";
    case ea::imm: return "imm";
    }
    return "?";
}

const char* condition_name(unsigned condition) {
    static const char* const names[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                          "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
    return names[condition & 15];
}

std::string condition_holds(unsigned condition) {
    // C is bit 0 of sr, V bit 1, Z bit 2, N bit 3.
    const std::string n_is_v = "((sr >> 3 ^ sr >> 1) & 1) == 0";
    switch (condition & 15) {
    case 0: return "true";
    case 1: return "false";
    case 2: return "(sr & 0x05) == 0";
    case 3: return "(sr & 0x05) != 0";
    case 4: return "(sr & 0x01) == 0";
    case 5: return "(sr & 0x01) != 0";
    case 6: return "(sr & 0x04) == 0";
    case 7: return "(sr & 0x04) != 0";
    case 8: return "(sr & 0x02) == 0";
    case 9: return "(sr & 0x02) != 0";
    case 10: return "(sr & 0x08) == 0";
    case 11: return "(sr & 0x08) != 0";
    case 12: return n_is_v;
    case 13: return "!(" + n_is_v + ")";
    case 14: return "(sr & 0x04) == 0 && " + n_is_v;
    default: return "((sr & 0x04) != 0 || !(" + n_is_v + "))";
    }
}

sequence register_pick() {
    return code(R"(
        if (word_temp == 0) {
            register_index = 0;
        } else {
            const unsigned bit = unsigned(std::countr_zero(word_temp));
            word_temp = u16(word_temp & (word_temp - 1));
            register_index = bit == 15 ? u32(sp_index) : bit;
        }
    )");
}

sequence register_pick_reversed() {
    return code(R"(
        if (word_temp == 0) {
            register_index = u32(sp_index);
        } else {
            const unsigned bit = unsigned(std::countr_zero(word_temp));
            word_temp = u16(word_temp & (word_temp - 1));
            register_index = bit == 0 ? u32(sp_index) : 15 - bit;
        }
    )");
}

sequence privileged() { return code("if (!(sr & 0x2000)) { state = privilege_state; return; }"); }

sequence prefetch(std::string then, std::string type, where location) {
    return {code("bus_address = next_address; next_address += 2;", location),
            read_word(space::program, "", {.type = std::move(type), .then = std::move(then)}, location)};
}

sequence finish_instruction(std::string type, where location) {
    return {code(R"(
                pc = next_address;
                bus_address = next_address;
                next_address += 2;
                ir = irc;
                next_opcode = irc;
                sample_interrupt();
            )",
                 location),
            read_word(space::program, "",
                      {.type = std::move(type), .then = "irc = data_in = bus_result; end_instruction();"}, location)};
}

std::string control_address(ea mode) {
    switch (mode) {
    case ea::ind: return "address_register(opcode)";
    case ea::adisp: return "address_register(opcode) + u32(i16(data_in))";
    case ea::aindex: return "address_register(opcode) + u32(i8(data_in)) + index_value(irc)";
    case ea::absw: return "u32(i16(data_in))";
    case ea::pcdisp: return "pc + u32(i16(data_in))";
    case ea::pcindex: return "pc + u32(i8(data_in)) + index_value(irc)";
    default: return "no_single_expression_for_this_mode";  // does not compile: a description error
    }
}

sequence index_side_effects() {
    return code(
        "alu_result = u16(i16(i8(data_in))); alu_flags = nz_flags_byte(u8(data_in)); condition = irc & 0x0800;");
}

sequence word_operand_address(ea mode) {
    switch (mode) {
    case ea::dreg:
    case ea::areg: return {};
    case ea::ind: return code("temp_address = address_register(opcode);");
    case ea::postinc: return code("temp_address = address_register(opcode); address_register(opcode) += 2;");
    case ea::predec:
        return {idle(2), code(R"(
                    address_register(opcode) -= 2;
                    temp_address = address_register(opcode);
                    pc = next_address;
                )")};
    case ea::adisp: return {code("temp_address = address_register(opcode) + u32(i16(data_in));"), prefetch()};
    case ea::aindex:
        return {idle(2), code("temp_address = address_register(opcode) + u32(i8(data_in)) + index_value(irc);"),
                prefetch()};
    case ea::absw: return {code("temp_address = u32(i16(data_in)); pc = next_address;"), prefetch()};
    case ea::absl:
        // The high word is the one after the opcode, the low word the next one.
        return {code("temp_address = u32(data_in) << 16;"),
                prefetch("irc = data_in = bus_result; temp_address |= bus_result;"), code("pc = next_address;"),
                prefetch()};
    case ea::pcdisp: return {code("temp_address = pc + u32(i16(data_in));"), prefetch()};
    case ea::pcindex: return {idle(2), code("temp_address = pc + u32(i8(data_in)) + index_value(irc);"), prefetch()};
    case ea::imm: return {code("data_temp = data_in; pc = next_address;"), prefetch()};
    }
    return {};
}

sequence word_operand(ea mode) {
    sequence steps = word_operand_address(mode);
    if (mode == ea::pcdisp || mode == ea::pcindex)
        steps += read_word(space::program, "temp_address", {.then = "data_in = bus_result;"});
    else if (mode != ea::dreg && mode != ea::areg && mode != ea::imm)
        steps += read_word(space::data, "temp_address", {.then = "data_in = bus_result;"});
    return steps;
}

std::string word_operand_value(ea mode) {
    switch (mode) {
    case ea::dreg: return "u16(data_register(opcode))";
    case ea::areg: return "u16(address_register(opcode))";
    case ea::imm: return "u16(data_temp)";
    default: return "data_in";
    }
}

sequence operand_address(ea mode, int size) {
    const std::string step = size == 1 ? "((opcode & 7) == 7 ? 2u : 1u)" : std::to_string(size);
    switch (mode) {
    case ea::postinc:
        if (size == 4) return code("temp_address = address_register(opcode);");
        return code("temp_address = address_register(opcode); address_register(opcode) += " + step + ";");
    case ea::predec:
        return {idle(2), code("address_register(opcode) -= " + step + "; temp_address = address_register(opcode);" +
                              (size == 4 ? "" : " pc = next_address;"))};
    default: return word_operand_address(mode);
    }
}

sequence latched_operand_address(ea mode, int size, const std::string& byte_latch) {
    const std::string latch = "byte_latch = " + byte_latch + ";";
    switch (mode) {
    case ea::dreg:
    case ea::areg: return {};
    case ea::postinc:
    case ea::predec: return {code("alu_operand = data_in; " + latch), operand_address(mode, size)};
    case ea::aindex:
    case ea::pcindex:
        return {code("micro_test = irc & 0x800;"), operand_address(mode, size), register_pick(), code(latch)};
    case ea::imm:
        return {code(R"(
                    vector_address = (vector_address & 0xffff0000) | data_in;
                    temp_address = u32(data_in) << 16 | (temp_address & 0xffff);
                    pc = next_address;
                )"),
                prefetch()};
    default: return {code(latch), operand_address(mode, size)};
    }
}

sequence read_operand(ea mode, int size) {
    const space from = mode == ea::pcdisp || mode == ea::pcindex ? space::program : space::data;
    if (size == 1) return read_byte(from, "temp_address", {.then = "data_in = bus_result;"});
    return read_word(from, "temp_address", {.then = "data_in = bus_result;"});
}

sequence write_back(int size, const std::string& data, const sequence& after_prefetch) {
    return {code("ir = irc;\npc = bus_address = next_address;"),
            read_word(space::program, "", {.then = "irc = data_in = bus_result;"}),
            after_prefetch,
            code("next_opcode = ir;\nsample_interrupt();\nnext_address = pc + 2;"),
            size == 1 ? write_byte("temp_address", data) : write_word("temp_address", data),
            code("end_instruction();")};
}

sequence begin_exception() {
    return code(R"(
        opcode_constant = sr;
        sr = u16((sr & 0x5fff) | 0x2000);
        select_stack_pointer();
        update_interrupt_state();
    )");
}

// Every frame word passes through the ALU on its way to the bus.
sequence short_frame_first_write(std::string type) {
    return {code("alu_operand = opcode_constant; alu_pass(u16(pc));"),
            write_word("regs[16] - 2", "alu_result", {.type = std::move(type)})};
}

sequence short_frame_other_writes(std::string type) {
    return {code("regs[16] -= 6; alu_pass(alu_operand);"),
            write_word("regs[16]", "alu_result", {.type = type, .then = "alu_pass(u16(pc >> 16));"}),
            write_word("regs[16] + 2", "alu_result", {.type = type})};
}

sequence short_frame(std::string type) { return {short_frame_first_write(type), short_frame_other_writes(type)}; }

sequence fetch_vector(std::string vector, std::string type) {
    return {
        code("temp_address = " + vector + "; pc = temp_address; next_address = temp_address + 2;"),
        read_word(space::data, "temp_address",
                  {.type = type,
                   .then = "data_in = bus_result; temp_address = u32(bus_result) << 16 | (temp_address & 0xffff);"}),
        read_word(space::data, "next_address", {.type = type, .then = "data_in = bus_result; next_address += 2;"})};
}

sequence exception_refill(std::string first_type, std::string second_type, bool first_via_24, bool second_via_24) {
    return {code("bus_address = (temp_address & 0xffff0000) | data_in; next_address = bus_address + 2;"),
            read_word(space::program, "", {.type = std::move(first_type), .via_read_word_24 = first_via_24}), idle(2),
            code(R"(
                irc = ir = next_opcode = bus_result;
                pc = bus_address + 2;
                next_address = pc + 2;
                sample_interrupt();
            )"),
            read_word(space::program, "pc",
                      {.type = std::move(second_type),
                       .then = "irc = data_in = bus_result; end_instruction();",
                       .via_read_word_24 = second_via_24})};
}

}  // namespace m68kgen
