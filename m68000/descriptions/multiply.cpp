// MULU.W and MULS.W <ea>,Dn: the low word of Dn times a word source, the 32-bit product in Dn.
// The prefetch comes first; then the bit-serial multiplier runs with no access, sixteen shifts of
// 2 cycles and an add or subtract step of 2 cycles for each one bit of the multiplier (MULU) or
// each change between neighbouring bits (MULS, Booth's recoding).
#include "m68000/descriptions/common.h"

namespace m68kgen {

void describe_multiply(family& f)
{
    f.preamble(R"(
        #include <bit>

        namespace {

        // The add or subtract steps that the multiplier's bit pattern asks for.
        int unsigned_multiply_steps(uint16_t multiplier)
        {
            return std::popcount(multiplier);
        }

        // Booth's recoding looks at each bit and the one below it (below bit 0: a 0).
        int signed_multiply_steps(uint16_t multiplier)
        {
            return std::popcount(uint16_t(multiplier ^ (multiplier << 1)));
        }

        }  // namespace
    )");

    for (const bool is_signed : {false, true}) {
        for (const ea mode : word_source_modes) {
            const std::string source = mode == ea::dreg  ? "u16(data_register(opcode))"
                                       : mode == ea::imm ? "u16(vector_address)"
                                                         : "data_in";
            const std::string product = is_signed ? "u32(i32(i16(alu_operand)) * i16(alu_shift))"
                                                  : "u32(alu_operand) * alu_shift";
            const std::string steps = is_signed ? "signed_multiply_steps(alu_shift)" : "unsigned_multiply_steps(alu_shift)";
            sequence source_phase = latched_operand_address(mode, 2, "u8(data_register(opcode >> 9))");
            if (mode != ea::dreg && mode != ea::imm)
                source_phase += read_operand(mode, 2);
            f.state(std::string(is_signed ? "muls" : "mulu") + "_w_" + token(mode) + "_dreg", {
                source_phase,
                // The set-up: the multiplicand and the multiplier latched, Dn's low word cleared,
                // the step counter in next_address until the end.
                code(R"(
                    alu_shift = )" + source + R"(;
                    ir = irc;
                    bus_address = temp_address = next_address;
                    next_address = u32(i32(i16(opcode_constant)));
                    micro_test = alu_shift & 1;
                    alu_operand = u16(data_register(opcode >> 9));
                    data_register(opcode >> 9) &= 0xffff0000;
                    alu_result = 0;
                    sr = u16((sr & 0xfff0) | 0x04);
                    alu_flags = u16((sr & 0x10) | 0x04);
                )"),
                read_word(space::program, "", {.then = "irc = data_in = bus_result;"}),
                code(R"(
                    cycles -= 32 + 2 * )" + steps + R"(;
                    const u32 product = )" + product + R"(;
                    alu_result = u16(product >> 16);
                    alu_shift = u16(product);
                    micro_test = 0;
                    next_opcode = ir;
                    sample_interrupt();
                    pc = temp_address;
                    next_address = temp_address + 2;
                    data_register(opcode >> 9) = product;
                    sr = u16((sr & 0xfff0) | (product & 0x80000000 ? 0x08 : 0) | (product == 0 ? 0x04 : 0));
                    alu_flags = u16((sr & 0x10) | nz_flags(alu_result));
                )"),
                idle(2),
                code("end_instruction();"),
            });
        }
    }
}

}  // namespace m68kgen
