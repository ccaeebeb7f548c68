// ADD, SUB, ADDA, SUBA, ADDX and SUBX. An immediate source waits in data_temp, the high word of a
// long memory operand in alu_extra; ADDA.W and SUBA.W keep the sign-extended source in
// temp_address from the low half to the high half.
#include "m68000/descriptions/alu_forms.h"

namespace m68kgen {
namespace {

struct line {
    const char* add;   // add or sub
    const char* adda;  // adda or suba
    const char* addx;  // addx or subx
    alu_kind kind;
    alu_kind address_kind;
    alu_kind extended_kind;
};

constexpr line lines[] = {
    {"add", "adda", "addx", alu_kind::add, alu_kind::address_add, alu_kind::add_extended},
    {"sub", "suba", "subx", alu_kind::sub, alu_kind::address_sub, alu_kind::sub_extended},
};

constexpr ea source_modes[] = {ea::dreg,   ea::areg, ea::ind,  ea::postinc, ea::predec,  ea::adisp,
                               ea::aindex, ea::absw, ea::absl, ea::pcdisp,  ea::pcindex, ea::imm};

const immediate_latch immediate{"data_temp", ""};

bool in_register(ea mode) { return mode == ea::dreg || mode == ea::areg || mode == ea::imm; }

// ADDA and SUBA: the whole address register, sr untouched. A word source is sign-extended; its
// forms do the high half after the final prefetch, as do the long forms from a register or an
// immediate (2 + 2 idle cycles); the long forms from memory form both halves before it.
sequence to_address_register(alu_kind kind, ea mode, op_size size) {
    const std::string an = "address_register(opcode >> 9)";
    const operand_words source = source_operand(mode, size, immediate, "alu_extra");
    std::string low = alu_step(kind, 16, "u16(" + an + ")", source.low, half::low);
    std::string high = alu_step(kind, 16, "u16(" + an + " >> 16)", source.high, half::high);
    if (size == op_size::w) {
        // The source is taken before the register's low word changes (ADDA.W A0,A0).
        low = "temp_address = u32(i32(i16(" + source.low + ")));\n" +
              alu_step(kind, 16, "u16(" + an + ")", "u16(temp_address)", half::low);
        high = alu_step(kind, 16, "u16(" + an + " >> 16)", "u16(temp_address >> 16)", half::high);
    }
    low += write_register(op_size::w, an, "alu_result");
    const std::string high_word = write_register_high(an, "alu_result");
    if (size == op_size::w || in_register(mode)) return {source.steps, prefetch_first_end(low, high, high_word, 4)};
    return {source.steps, prefetch_first_end(low + high, "", high_word, 2)};
}

// ADDX and SUBX Dy,Dx: X in, Z only cleared.
sequence extended_registers(alu_kind kind, op_size size) {
    const std::string dx = "data_register(opcode >> 9)";
    const std::string dy = "data_register(opcode)";
    if (size != op_size::l)
        return sample_first_end(alu_step(kind, bits(size), "u16(" + dx + ")", "u16(" + dy + ")", half::whole) +
                                write_register(size, dx, "alu_result"));
    return prefetch_first_end(alu_step(kind, 16, "u16(" + dx + ")", "u16(" + dy + ")", half::low) +
                                  write_register(op_size::w, dx, "alu_result"),
                              alu_step(kind, 16, "u16(" + dx + " >> 16)", "u16(" + dy + " >> 16)", half::high),
                              write_register_high(dx, "alu_result"), 4);
}

// ADDX and SUBX -(Ay),-(Ax): 2 idle cycles, then Ay and Ax stepped down each right before its
// operand is read (Ax after Ay, so that one register used twice is stepped twice); the result is
// written after the prefetch. The source waits in data_temp, a long destination's high word in
// alu_extra.
sequence extended_memory(alu_kind kind, op_size size) {
    const std::string ay = "address_register(opcode)";
    const std::string ax = "address_register(opcode >> 9)";
    const std::string prefetch_then =
        "irc = data_in = bus_result;\nnext_opcode = ir;\nsample_interrupt();\nnext_address = pc + 2;";
    if (size != op_size::l) {
        const bool byte = size == op_size::b;
        auto read = [byte](std::string address, access_options options) {
            return byte ? read_byte(space::data, std::move(address), std::move(options))
                        : read_word(space::data, std::move(address), std::move(options));
        };
        return {
            code("pc = next_address;"),
            idle(2),
            code(ay + " -= " + register_step(size) + ";\ntemp_address = " + ay + ";"),
            read("temp_address", {.then = "data_temp = bus_result;"}),
            code("ir = irc;\n" + ax + " -= " + register_step(size, "opcode >> 9") + ";\ntemp_address = " + ax + ";"),
            read("temp_address", {}),
            code(alu_step(kind, bits(size), "bus_result", "u16(data_temp)", half::whole)),
            read_word(space::program, "pc", {.then = prefetch_then}),
            byte ? write_byte("temp_address", "alu_result") : write_word("temp_address", "alu_result"),
            code("end_instruction();")};
    }
    // The low words lie at the higher addresses and are read first.
    return {code("pc = next_address;"),
            idle(2),
            read_word(space::data, ay + " - 2", {.then = "data_temp = bus_result;"}),
            code(ay + " -= 4;"),
            read_word(space::data, ay, {.then = "data_temp |= u32(bus_result) << 16;"}),
            read_word(space::data, ax + " - 2", {}),
            code(ax + " -= 4;\ntemp_address = " + ax + ";\n" +
                 alu_step(kind, 16, "bus_result", "u16(data_temp)", half::low)),
            read_word(space::data, "temp_address", {.then = "alu_extra = bus_result;"}),
            code("ir = irc;"),
            write_word("temp_address + 2", "alu_result"),
            code(alu_step(kind, 16, "alu_extra", "u16(data_temp >> 16)", half::high)),
            read_word(space::program, "pc", {.then = prefetch_then}),
            write_word("temp_address", "alu_result"),
            code("end_instruction();")};
}

}  // namespace

void describe_add_subtract(family& f) {
    f.preamble(alu_preamble);
    for (const line& l : lines) {
        for (const op_size size : all_sizes) {
            const std::string size_token = std::string("_") + token(size) + "_";
            for (const ea mode : source_modes) {
                if (mode == ea::areg && size == op_size::b) continue;
                f.state(l.add + size_token + token(mode) + "_dreg",
                        source_into_data_register(l.kind, size, source_operand(mode, size, immediate, "alu_extra"),
                                                  "data_register(opcode >> 9)", !in_register(mode)));
                if (size != op_size::b)
                    f.state(l.adda + size_token + token(mode) + "_areg",
                            to_address_register(l.address_kind, mode, size));
            }
            for (const ea mode : memory_alterable_modes)
                f.state(l.add + size_token + "dreg_" + token(mode),
                        register_into_memory(l.kind, mode, size, "alu_extra"));
            f.state(l.addx + size_token + "dreg_dreg", extended_registers(l.extended_kind, size));
            f.state(l.addx + size_token + "predec_predec", extended_memory(l.extended_kind, size));
        }
    }
}

}  // namespace m68kgen
