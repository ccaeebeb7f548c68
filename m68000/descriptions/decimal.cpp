// ABCD, SBCD and NBCD: one byte of two decimal digits with X as the decimal carry or borrow.
// Z is only ever cleared, so that it stays set across a chain of bytes only while every result
// byte is zero. Bytes that are not valid decimal digits go through the same corrections.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

// The decimal step on the destination byte d and the source byte s: the adjusted result in
// alu_result, the step's flags in alu_flags (Z: this byte is zero), and X, N, V and C of sr,
// whose Z is only cleared.
std::string decimal_step(const char* operation, const std::string& d, const std::string& s) {
    return std::string("alu_result = ") + operation + "(" + d + ", " + s + R"(, (sr >> 4) & 1, alu_flags);
        sr = u16((sr & 0xffe4) | (alu_flags & 0x1b));
        if (alu_result & 0xff)
            sr &= 0xfffb;
    )";
}

// The register forms: the step on the low bytes, the prefetch, then the result into the
// destination's low byte. ABCD and SBCD leave Dy's low word in temp_address.
sequence register_form(const char* operation, const std::string& d, const std::string& destination) {
    const std::string source = "data_register(opcode)";
    const bool two_registers = d != "0";
    return {code(R"(
                bus_address = pc = next_address;
                ir = irc;
            )" + std::string(two_registers ? "temp_address = u32(i32(i16(u16(" + source + "))));\n" : "") +
                 decimal_step(operation, d, "u8(" + source + ")")),
            read_word(space::program, "",
                      {.then = R"(
                          irc = data_in = bus_result;
                          next_opcode = ir;
                          sample_interrupt();
                          )" + destination +
                               " = (" + destination + R"( & 0xffffff00) | u8(alu_result);
                          next_address = pc + 2;
                      )"}),
            idle(2), code("end_instruction();")};
}

// -(Ay),-(Ax): the source byte read first, the destination next, the write last. With Ax = Ay
// the source is at An - 1 and the destination at An - 2 (A7 steps by 2).
sequence predecrement_form(const char* operation) {
    return {
        code(R"(
                pc = next_address;
                byte_latch = 0;
                alu_operand = data_in;
                address_register(opcode) -= (opcode & 7) == 7 ? 2 : 1;
            )"),
        idle(2), read_byte(space::data, "address_register(opcode)", {.then = R"(
                data_in = alu_operand = bus_result;
                address_register(opcode >> 9) -= (opcode >> 9 & 7) == 7 ? 2 : 1;
                temp_address = address_register(opcode >> 9);
            )"}),
        read_byte(space::data, "temp_address",
                  {.then = "data_in = bus_result;\n" + decimal_step(operation, "u8(bus_result)", "u8(alu_operand)")}),
        write_back(1, "alu_result")};
}

constexpr ea memory_modes[] = {ea::ind, ea::postinc, ea::predec, ea::adisp, ea::aindex, ea::absw, ea::absl};

}  // namespace

void describe_decimal(family& f) {
    f.preamble(R"(
        namespace {

        // ABCD: the low digit corrected when it passes 9, the byte when it passes 0x9f.
        uint16_t decimal_add(unsigned d, unsigned s, unsigned x, uint16_t& flags)
        {
            const unsigned sum = d + s + x;
            unsigned r = ((d & 0x0f) + (s & 0x0f) + x) > 9 ? sum + 6 : sum;
            const bool carry = r > 0x9f;
            if (carry)
                r += 0x60;
            flags = uint16_t((carry ? 0x11 : 0) | (r & 0x80 ? 0x08 : 0) | ((r & 0xff) == 0 ? 0x04 : 0) |
                             (~sum & r & 0x80 ? 0x02 : 0));
            return uint16_t(r);
        }

        // SBCD and NBCD: the low digit corrected when it borrows, the byte when the whole
        // difference does; a borrow from the low correction alone takes no 0x60.
        uint16_t decimal_subtract(unsigned d, unsigned s, unsigned x, uint16_t& flags)
        {
            const int difference = int(d) - int(s) - int(x);
            int r = int(d & 0x0f) - int(s & 0x0f) - int(x) < 0 ? difference - 6 : difference;
            if (difference < 0)
                r -= 0x60;
            const unsigned result = unsigned(r) & 0xff;
            flags = uint16_t((r < 0 ? 0x11 : 0) | (result & 0x80 ? 0x08 : 0) | (result == 0 ? 0x04 : 0) |
                             (unsigned(difference) & ~unsigned(r) & 0x80 ? 0x02 : 0));
            return uint16_t(r);
        }

        }  // namespace
    )");

    const std::string dx = "data_register(opcode >> 9)";
    f.state("abcd_b_dreg_dreg", register_form("decimal_add", "u8(" + dx + ")", dx));
    f.state("sbcd_b_dreg_dreg", register_form("decimal_subtract", "u8(" + dx + ")", dx));
    f.state("nbcd_b_dreg", register_form("decimal_subtract", "0", "data_register(opcode)"));
    f.state("abcd_b_predec_predec", predecrement_form("decimal_add"));
    f.state("sbcd_b_predec_predec", predecrement_form("decimal_subtract"));

    // NBCD on memory: read, prefetch, write back.
    for (const ea mode : memory_modes) {
        f.state(std::string("nbcd_b_") + token(mode),
                {
                    latched_operand_address(mode, 1, "u8(register_select < 17 ? regs[register_select] : 0)"),
                    read_operand(mode, 1),
                    code(decimal_step("decimal_subtract", "0", "u8(data_in)")),
                    write_back(1, "alu_result"),
                });
    }
}

}  // namespace m68kgen
