// NEGX, CLR, NEG, NOT, TST and TAS. NEGX, CLR, NEG and NOT share one read-modify-write
// skeleton: the operand read (CLR reads too, and throws the value away), the ALU step, the
// prefetch, the interrupt sample, the write. A long operand is read high word first and written
// low word first, and the ALU takes it in two word halves around the prefetch. TST reads and
// ends with the prefetch; TAS's read and write are never parted.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

enum class operation { negx, clr, neg, not_ };

const char* stem(operation op) {
    switch (op) {
    case operation::negx: return "negx";
    case operation::clr: return "clr";
    case operation::neg: return "neg";
    case operation::not_: return "not";
    }
    return "?";
}

constexpr ea memory_modes[] = {ea::ind, ea::postinc, ea::predec, ea::adisp, ea::aindex, ea::absw, ea::absl};

const char* size_letter(int size) { return size == 1 ? "b" : size == 2 ? "w" : "l"; }

// The ALU step on a byte or a word (a long operand's low half is the word step), with the value
// in v: the result in alu_result, the step's flags in alu_flags and the new sr. NEGX takes X as
// its borrow in, a long's high half the low half's borrow (bit 0 of alu_flags).
std::string alu_step_body(operation op, int size, const std::string& value, const std::string& borrow) {
    const std::string mask = size == 1 ? "0xffu" : "0xffffu";
    const std::string msb = size == 1 ? "0x80u" : "0x8000u";
    const std::string v = "const u32 v = (" + value + ") & " + mask + ";\n";
    switch (op) {
    case operation::neg:
        return v + R"(
            const u16 r = u16(0u - v);
            const u16 f = v == 0 ? 0x04 : u16(0x11 | (r & )" +
               msb + R"( ? 0x08 : 0) | (v == )" + msb + R"( ? 0x02 : 0));
            alu_result = r;
            alu_flags = f;
            sr = u16((sr & 0xffe0) | f);
        )";
    case operation::negx:
        // Z is only cleared: a zero result keeps it.
        return v + "const u32 x = " + borrow + ";\n" + R"(
            const u32 d = 0u - v - x;
            const u32 r = d & )" +
               mask + R"(;
            u16 f = 0;
            if (r != 0) {
                sr &= 0xfffb;
                f = u16(0x11 | (r & )" +
               msb + R"( ? 0x08 : 0) | (v & r & )" + msb + R"( ? 0x02 : 0));
            } else {
                f = v + x != 0 ? 0x11 : 0;
            }
            sr = u16((sr & 0xffe4) | f);
            alu_flags = u16(f | (r == 0 ? 0x04 : 0));
            alu_result = u16(d);
        )";
    case operation::not_:
        return v + R"(
            const u32 r = ~v & )" +
               mask + R"(;
            alu_result = u16(r);
            alu_flags = u16((r & )" +
               msb + R"( ? 0x08 : 0) | (r == 0 ? 0x04 : 0));
            sr = u16((sr & 0xfff0) | alu_flags);
        )";
    case operation::clr:
        return R"(
            alu_result = 0;
            alu_flags = u16((sr & 0x10) | 0x04);
            sr = u16((sr & 0xfff0) | 0x04);
        )";
    }
    return {};
}

std::string alu_step(operation op, int size, const std::string& value, const std::string& borrow = "(sr >> 4) & 1") {
    return "{\n" + alu_step_body(op, size, value, borrow) + "\n}\n";
}

// The high half of a long: what passes over from the low half is NEG's and NEGX's borrow in
// bit 0 of alu_flags and the low half's Z in sr.
std::string high_half_body(operation op, const std::string& value) {
    switch (op) {
    case operation::neg:
        return "const u32 h = (" + value + R"() & 0xffffu;
            const u32 c = alu_flags & 1;
            const u16 r = u16(0u - h - c);
            alu_result = r;
            if (r == 0) {
                sr = u16((sr & 0xffe4) | (c ? 0x11 : 0));
                alu_flags = c ? 0x15 : 0x04;
            } else {
                alu_flags = u16(0x11 | (r & 0x8000 ? 0x08 : 0) | (h & r & 0x8000 ? 0x02 : 0));
                sr = u16((sr & 0xffe0) | alu_flags);
            }
        )";
    case operation::negx: return alu_step(op, 2, value, "alu_flags & 1u");
    case operation::not_:
        return "const u16 r = u16(~(" + value + R"());
            alu_result = r;
            alu_flags = nz_flags(r);
            sr = r != 0 ? u16((sr & 0xfff0) | (r & 0x8000 ? 0x08 : 0)) : u16(sr & 0xfff4);
        )";
    case operation::clr:
        return R"(
            alu_flags = u16((sr & 0x10) | 0x04);
            sr &= 0xfff4;
            alu_result = 0;
        )";
    }
    return {};
}

std::string high_half(operation op, const std::string& value) { return "{\n" + high_half_body(op, value) + "\n}\n"; }

sequence read_modify_write(operation op, int size, ea mode) {
    const std::string dn = "data_register(opcode)";
    if (mode == ea::dreg && size < 4) {
        const std::string keep = size == 1 ? "0xffffff00" : "0xffff0000";
        return {code(R"(
                    bus_address = pc = next_address;
                    next_address += 2;
                    ir = irc;
                )" + alu_step(op, size, dn) +
                     R"(
                    next_opcode = ir;
                    sample_interrupt();
                    )" +
                     dn + " = (" + dn + " & " + keep + ") | (alu_result & ~" + keep + ");"),
                read_word(space::program, "", {.then = "irc = data_in = bus_result; end_instruction();"})};
    }
    if (mode == ea::dreg) {
        // Both halves before the prefetch; the high word goes into Dn after it.
        return {code(R"(
                    ir = irc;
                    bus_address = pc = next_address;
                    next_address += 2;
                )" + alu_step(op, 2, dn) +
                     dn + " = (" + dn + " & 0xffff0000) | alu_result;\n" + high_half(op, dn + " >> 16")),
                read_word(space::program, "",
                          {.then = R"(
                              irc = data_in = bus_result;
                              next_opcode = ir;
                              sample_interrupt();
                              )" + dn +
                                   " = u32(alu_result) << 16 | (" + dn + R"( & 0xffff);
                              next_address = pc + 2;
                          )"}),
                idle(2), code("end_instruction();")};
    }
    if (size < 4)
        return {operand_address(mode, size), read_operand(mode, size), code(alu_step(op, size, "data_in")),
                write_back(size, "alu_result")};
    // Long: high word read, low word read, low half, prefetch, high half, low word written, the
    // interrupt sample, high word written.
    return {operand_address(mode, 4),
            read_word(space::data, "temp_address", {.then = "data_in = alu_operand_b = bus_result;"}),
            code(std::string(mode == ea::postinc ? "address_register(opcode) = temp_address + 4;\n" : "") +
                 "bus_address = temp_address = temp_address + 2;"),
            read_word(space::data, "", {.then = "data_in = bus_result;"}),
            code(alu_step(op, 2, "data_in") + R"(
                pc = bus_address = next_address;
                ir = irc;
            )"),
            read_word(space::program, "", {.then = R"(
                          irc = data_in = bus_result;
                          bus_address = temp_address;
                          next_address = temp_address - 2;
                          data_out = alu_result;
                      )" + high_half(op, "alu_operand_b")}),
            write_word("", "data_out"),
            code(R"(
                bus_address = next_address;
                next_opcode = ir;
                sample_interrupt();
                next_address = pc + 2;
            )"),
            write_word("", "alu_result"),
            code("end_instruction();")};
}

// TST: N and Z of the operand, V and C cleared; a long's N and Z are those of all 32 bits.
std::string test_flags(int size, const std::string& value) {
    const std::string flags = size == 1 ? "nz_flags_byte(u8(" + value + "))"
                              : size == 2
                                  ? "nz_flags(u16(" + value + "))"
                                  : "u16((" + value + " & 0x80000000u ? 0x08 : 0) | (" + value + " == 0 ? 0x04 : 0))";
    return "sr = u16((sr & 0xfff0) | " + flags + ");\nalu_flags = sr & 0x1f;";
}

sequence test_operand(int size, ea mode) {
    if (mode == ea::dreg) return {code(test_flags(size, "data_register(opcode)")), finish_instruction()};
    if (size < 4)
        return {operand_address(mode, size), read_operand(mode, size), code(test_flags(size, "data_in")),
                finish_instruction()};
    return {operand_address(mode, 4),
            read_word(space::data, "temp_address", {.then = "data_in = alu_operand_b = bus_result;"}),
            code(std::string(mode == ea::postinc ? "address_register(opcode) += 4;\n" : "") +
                 "bus_address = temp_address = temp_address + 2;"),
            read_word(space::data, "", {.then = "data_in = bus_result;"}),
            code(test_flags(4, "(u32(alu_operand_b) << 16 | data_in)")),
            finish_instruction()};
}

// TAS: N and Z of the byte, then bit 7 set (the mask is the opcode's constant, 0x80). On memory
// the write follows the read in the same call, whatever the cycles; the first stop is after it.
std::string test_and_set_flags(const std::string& byte) {
    return "sr = u16((sr & 0xfff0) | nz_flags_byte(u8(" + byte + ")));\nalu_flags = sr & 0x1f;";
}

sequence test_and_set(ea mode) {
    if (mode == ea::dreg)
        return {code(test_and_set_flags("data_register(opcode)") + "\ndata_register(opcode) |= u8(opcode_constant);"),
                finish_instruction()};
    return {operand_address(mode, 1),
            read_byte(space::data, "temp_address", {.then = "data_in = bus_result;", .no_stop = true}),
            idle(2),
            code(test_and_set_flags("data_in")),
            write_byte("temp_address", "data_in | u8(opcode_constant)"),
            finish_instruction()};
}

}  // namespace

void describe_single_operand(family& f) {
    for (const operation op : {operation::negx, operation::clr, operation::neg, operation::not_})
        for (const int size : {1, 2, 4})
            for (const ea mode : data_alterable_modes)
                f.state(std::string(stem(op)) + "_" + size_letter(size) + "_" + token(mode),
                        read_modify_write(op, size, mode));
    for (const int size : {1, 2, 4})
        for (const ea mode : data_alterable_modes)
            f.state(std::string("tst_") + size_letter(size) + "_" + token(mode), test_operand(size, mode));
    for (const ea mode : data_alterable_modes) f.state(std::string("tas_b_") + token(mode), test_and_set(mode));
}

}  // namespace m68kgen
