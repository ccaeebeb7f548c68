// MOVE.B and MOVE.W from every source mode to every data alterable destination, MOVEA.W and
// MOVEQ. Every form is its source part (the address, the extension words, the operand read)
// followed by its destination part; the two sizes differ only in the accesses, the A7 step and
// the flags.
//
// Where the destination part puts the flags, the prefetch and the interrupt sample depends on
// the destination and on whether the source read memory:
//   Dn, An, (An), (An)+   the flags with the value, the prefetch last, sampled just before it;
//   -(An)                 the prefetch before the write, sampled between them;
//   (d16,An), (d8,An,Xn)  the next opcode, the write, the prefetch; after a memory source the
//                         flags come before the next opcode, after Dn, An or #imm after it;
//   (xxx).W               the flags, the next opcode, the write, the prefetch;
//   (xxx).L               after Dn, An or #imm: the second address word, the flags, the next
//                         opcode, the write, the prefetch; after a memory source: the flags, the
//                         second address word, the write, the next opcode, the prefetch.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

constexpr ea sources[] = {ea::dreg,   ea::areg, ea::ind,  ea::postinc, ea::predec,  ea::adisp,
                          ea::aindex, ea::absw, ea::absl, ea::pcdisp,  ea::pcindex, ea::imm};

const std::string destination_register = "address_register(opcode >> 9)";

bool reads_memory(ea mode) { return mode != ea::dreg && mode != ea::areg && mode != ea::imm; }

// A byte through (A7)+ or -(A7) moves the stack pointer by 2, to keep it even.
std::string step(bool byte, const std::string& field) { return byte ? "((" + field + " & 7) == 7 ? 2u : 1u)" : "2u"; }

// The source part. The operand address ends in temp_address; `before_read` runs right before
// the operand read (the destinations with an extension word keep that word in alu_result over
// the read, which replaces data_in).
sequence source_part(bool byte, ea mode, const std::string& before_read) {
    if (!reads_memory(mode)) return mode == ea::imm ? word_operand_address(ea::imm) : sequence{};
    sequence steps;
    if (byte && mode == ea::postinc)
        steps =
            code("temp_address = address_register(opcode); address_register(opcode) += " + step(true, "opcode") + ";");
    else if (byte && mode == ea::predec)
        steps = {
            code("pc = next_address;"), idle(2),
            code("address_register(opcode) -= " + step(true, "opcode") + "; temp_address = address_register(opcode);")};
    else
        steps = word_operand_address(mode);
    if (!before_read.empty()) steps += code(before_read);
    const space from = mode == ea::pcdisp || mode == ea::pcindex ? space::program : space::data;
    steps +=
        byte ? read_byte(from, "temp_address") : read_word(from, "temp_address", {.then = "data_in = bus_result;"});
    return steps;
}

// The value moved, once the source part is done: a register's low byte or word, the immediate,
// or what the operand read brought.
std::string value(bool byte, ea mode) {
    switch (mode) {
    case ea::dreg: return byte ? "u8(data_register(opcode))" : "u16(data_register(opcode))";
    case ea::areg: return "u16(address_register(opcode))";
    case ea::imm: return byte ? "u8(data_temp)" : "u16(data_temp)";
    default: return byte ? "u8(bus_result)" : "data_in";
    }
}

// The flag point: the value into alu_result, N and Z from it with V and C cleared and X kept.
// A byte move also leaves the new flags in alu_flags.
std::string flag_point(bool byte, const std::string& moved) {
    if (byte)
        return "alu_result = " + moved +
               "; sr = u16((sr & 0xfff0) | nz_flags_byte(u8(alu_result))); alu_flags = u16(sr & 0x1f);";
    return "alu_result = " + moved + "; sr = u16((sr & 0xfff0) | nz_flags(alu_result));";
}

sequence write(bool byte, const std::string& address) {
    return byte ? write_byte(address, "alu_result") : write_word(address, "alu_result");
}

// The address of a destination with an extension word, from that word in `word` (the index
// fields of (d8,An,Xn) are always in irc), or of (xxx).W.
std::string destination_address(ea mode, const std::string& word) {
    switch (mode) {
    case ea::adisp: return destination_register + " + u32(i16(" + word + "))";
    case ea::aindex: return destination_register + " + u32(i8(" + word + ")) + index_value(irc)";
    default: return "u32(i16(" + word + "))";
    }
}

// The read of the next opcode into irc at pc, the address in next_address, then the write there
// and the final prefetch. The sample comes after the write.
sequence next_opcode_then_write(bool byte) {
    return {read_word(space::program, "pc", {.then = "irc = bus_result;"}),
            code("bus_address = next_address; next_address = pc + 2;"), write(byte, ""), finish_instruction()};
}

sequence destination_part(bool byte, ea source, ea mode) {
    const std::string moved = value(byte, source);
    const bool memory = reads_memory(source);
    switch (mode) {
    case ea::dreg: {
        const std::string store =
            byte ? "data_register(opcode >> 9) = (data_register(opcode >> 9) & 0xffffff00) | alu_result;"
                 : "data_register(opcode >> 9) = (data_register(opcode >> 9) & 0xffff0000) | alu_result;";
        return {code(flag_point(byte, moved) + " " + store), finish_instruction()};
    }
    case ea::areg:  // MOVEA.W: sign-extended, no flags
        return {code(destination_register + " = u32(i32(i16(" + moved + ")));"), finish_instruction()};
    case ea::ind:
        return {code("pc = next_address; " + flag_point(byte, moved)), write(byte, destination_register),
                finish_instruction()};
    case ea::postinc:
        // The register steps after the write, before the final prefetch.
        return {
            code("ir = irc; pc = next_address; " + flag_point(byte, moved) + " bus_address = " + destination_register +
                 "; next_address = bus_address + " + step(byte, "(opcode >> 9)") + ";"),
            write(byte, ""), code(destination_register + " = next_address; next_address = pc;"), finish_instruction()};
    case ea::predec:
        // The final prefetch comes first; the register steps between it and the write, which is
        // the last access, so the interrupt state is sampled before the write.
        return {code("ir = irc; pc = next_address; " + flag_point(byte, moved) +
                     " next_address = " + destination_register + " - " + step(byte, "(opcode >> 9)") + ";"),
                read_word(space::program, "pc", {.then = "irc = data_in = bus_result;"}),
                code("next_opcode = ir; sample_interrupt(); " + destination_register +
                     " = bus_address = next_address; next_address = pc + 2;"),
                write(byte, ""), code("end_instruction();")};
    case ea::adisp:
    case ea::aindex: {
        sequence steps;
        if (mode == ea::aindex) steps += idle(2);
        if (memory)
            return {steps,
                    code("pc = next_address; next_address = " + destination_address(mode, "alu_result") + "; " +
                         flag_point(byte, moved)),
                    next_opcode_then_write(byte)};
        // After Dn, An or #imm the flags come after the next opcode, with the register read then.
        return {steps,
                code("pc = next_address; next_address = " + destination_address(mode, "data_in") + ";"),
                read_word(space::program, "pc", {.then = "irc = ir = bus_result;"}),
                code("bus_address = next_address; next_address = pc + 2; " + flag_point(byte, moved)),
                write(byte, ""),
                finish_instruction()};
    }
    case ea::absw:
        return {code("pc = next_address; next_address = " +
                     destination_address(mode, memory ? "alu_result" : "data_in") + "; " + flag_point(byte, moved)),
                next_opcode_then_write(byte)};
    default:  // (xxx).L
        if (memory)
            // The write goes out between the second address word and the next opcode.
            return {code("temp_address = u32(alu_result) << 16 | (temp_address & 0xffff); " + flag_point(byte, moved) +
                         " pc = next_address;"),
                    read_word(space::program, "pc", {.then = "data_in = bus_result;"}),
                    code("bus_address = (temp_address & 0xffff0000) | data_in; ir = irc; next_address = pc + 2;"),
                    write(byte, ""),
                    code("pc = next_address; next_address += 2;"),
                    read_word(space::program, "pc", {.then = "irc = data_in = bus_result;"}),
                    finish_instruction()};
        return {
            code("temp_address = u32(data_in) << 16 | (temp_address & 0xffff); bus_address = next_address; "
                 "next_address += 2;"),
            read_word(space::program, "", {.then = "data_in = bus_result;"}),
            code("pc = next_address; next_address = (temp_address & 0xffff0000) | data_in; " + flag_point(byte, moved)),
            next_opcode_then_write(byte)};
    }
}

sequence move(bool byte, ea source, ea destination) {
    // A destination extension word waits in alu_result over the operand read.
    const bool extension =
        destination == ea::adisp || destination == ea::aindex || destination == ea::absw || destination == ea::absl;
    return {source_part(byte, source, extension ? "alu_result = data_in;" : ""),
            destination_part(byte, source, destination)};
}

}  // namespace

void describe_moves(family& f) {
    for (const ea destination : data_alterable_modes) {
        for (const ea source : sources) {
            if (source != ea::areg)
                f.state(std::string("move_b_") + token(source) + "_" + token(destination),
                        move(true, source, destination));
            f.state(std::string("move_w_") + token(source) + "_" + token(destination),
                    move(false, source, destination));
        }
    }
    for (const ea source : sources)
        f.state(std::string("movea_w_") + token(source) + "_areg", move(false, source, ea::areg));

    // The constant is the opcode's low byte as predecode_constant left it, sign-extended.
    f.state("moveq_l_imm8_dreg", {
                                     code(R"(
            data_register(opcode >> 9) = u32(i32(i16(opcode_constant)));
            alu_result = opcode_constant;
            sr = u16((sr & 0xfff0) | nz_flags(opcode_constant));
            alu_flags = u16(sr & 0x1f);
        )"),
                                     finish_instruction(),
                                 });
}

}  // namespace m68kgen
