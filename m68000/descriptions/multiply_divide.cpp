// MULU.W, MULS.W, DIVU.W and DIVS.W <ea>,Dn, from every word source mode.
//
// The multiply makes its prefetch first; then the bit-serial multiplier runs with no access:
// sixteen shifts of 2 cycles and an add or subtract step of 2 cycles for each one bit of the
// multiplier (MULU) or each change between neighbouring bits (MULS, Booth's recoding).
//
// The divide makes no access between the source and the closing prefetch either; its cycles
// follow the kinds of its sixteen steps. The quotient goes into Dn's low word and the remainder
// into its high word; an overflow leaves Dn alone with N and V set, and a zero divisor takes the
// exception through vector 5 inside the instruction.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

// The source word: the address phase and the read of the memory modes, with the low byte of
// Dn in the byte latch; then its value.
sequence word_source(ea mode) {
    sequence steps = latched_operand_address(mode, 2, "u8(data_register(opcode >> 9))");
    if (mode != ea::dreg && mode != ea::imm) steps += read_operand(mode, 2);
    return steps;
}

std::string word_source_value(ea mode) {
    return mode == ea::dreg ? "u16(data_register(opcode))" : mode == ea::imm ? "u16(vector_address)" : "data_in";
}

// Both closings: the next opcode, the interrupt sample, the prefetch after the instruction.
sequence closing() {
    return {code(R"(
                bus_address = pc;
                next_address = pc + 2;
                ir = irc;
                next_opcode = ir;
                sample_interrupt();
            )"),
            read_word(space::program, "", {.then = "irc = data_in = bus_result; end_instruction();"})};
}

// The unsigned division: the overflow test of the dividend's high word, then sixteen
// shift-and-subtract steps; a step whose shifted-out bit is set subtracts by force.
sequence unsigned_division() {
    return {code(R"(
                const u16 divisor = alu_operand;
                const u32 dividend = data_register(opcode >> 9);
                const u16 high = u16(dividend >> 16);
                temp_address = u32(divisor) << 16 | high;
                micro_test = 0;
                if (high >= divisor) {
                    sr = u16((sr & 0xfff0) | 0x0a);
                    alu_flags = 0x0a;
                    alu_result = 0;
                } else {
                    u16 remainder = high;
                    u16 quotient = u16(dividend);
                    i32 spent = 2;
                    for (int step = 1; step <= 16; ++step) {
                        const bool forced = remainder & 0x8000;
                        const u16 shifted = u16(remainder << 1 | quotient >> 15);
                        quotient = u16(quotient << 1);
                        const bool subtract = forced || shifted >= divisor;
                        remainder = subtract ? u16(shifted - divisor) : shifted;
                        quotient |= subtract ? 1 : 0;
                        spent += step == 16 ? 4 : forced ? 4 : subtract ? 6 : 8;
                        if (step == 16) {
                            micro_test = subtract && !forced ? 0 : 1;
                            temp_address = u32(divisor) << 16 | shifted;
                        }
                    }
                    cycles -= spent;
                    alu_operand = 0;
                    alu_shift = alu_result = quotient;
                    data_register(opcode >> 9) = u32(remainder) << 16 | quotient;
                    alu_flags = nz_flags(quotient);
                    sr = u16((sr & 0xfff0) | alu_flags);
                }
            )"),
            closing()};
}

// The signed division: magnitudes, the overflow test before the division, fifteen restoring
// steps after a first shift, then the signs and the overflow test of the signed quotient.
sequence signed_division() {
    return {code(R"(
                const i32 dividend = i32(data_register(opcode >> 9));
                const i16 divisor = i16(alu_operand);
                const bool negative = dividend < 0;
                const bool differ = negative != (divisor < 0);
                const u32 magnitude = negative ? 0u - u32(dividend) : u32(dividend);
                const u16 bound = u16(divisor < 0 ? -divisor : divisor);
                cycles -= negative ? 8 : 6;
                alu_operand = bound;
                temp_address = u32(u16(divisor)) << 16 | (magnitude >> 16);
                alu_shift = u16(magnitude);
                if ((magnitude >> 16) >= bound) {
                    micro_test = 0;
                    sr = u16((sr & 0xfff0) | 0x0a);
                    alu_flags = 0x0a;
                    alu_result = 0;
                } else {
                    u32 pair = magnitude << 1;
                    i32 spent = 2;
                    for (int step = 0; step < 15; ++step) {
                        const bool bit = (pair >> 16) >= bound;
                        if (bit)
                            pair -= u32(bound) << 16;
                        pair = pair << 1 | (bit ? 1 : 0);
                        spent += bit ? 6 : 8;
                    }
                    u16 remainder = u16(pair >> 16);
                    u16 quotient = u16(pair << 1);
                    if (remainder >= bound) {
                        remainder = u16(remainder - bound);
                        quotient |= 1;
                    }
                    spent += 12 + (differ ? 2 : 0) + (negative ? 2 : 0);
                    cycles -= spent;
                    alu_shift = quotient;
                    const u16 signed_quotient = differ ? u16(-quotient) : quotient;
                    if (differ ? quotient > 0x8000 : (quotient & 0x8000) != 0) {
                        micro_test = differ ? 0 : 8;
                        temp_address = u32(remainder) << 16 | signed_quotient;
                        alu_operand = negative && !(divisor < 0) ? signed_quotient : quotient;
                        sr = u16((sr & 0xfff0) | 0x0a);
                        alu_flags = 0x0a;
                        alu_result = 0;
                    } else {
                        const u16 signed_remainder = negative ? u16(-remainder) : remainder;
                        micro_test = differ ? 1 : 0;
                        temp_address = u32(signed_remainder) << 16 | signed_quotient;
                        alu_operand = negative ? signed_quotient : quotient;
                        alu_result = signed_quotient;
                        data_register(opcode >> 9) = temp_address;
                        sr = u16((sr & 0xfff0) | nz_flags(signed_quotient));
                        alu_flags = sr & 0x1f;
                    }
                }
            )"),
            closing()};
}

// The zero divisor: the exception through vector 5, with the return address of the next
// instruction. DIVU saves N and Z of the dividend's high word, DIVS Z alone.
sequence zero_divide(bool is_signed, ea mode) {
    const std::string flags = is_signed ? "0x04" : "nz_flags(u16(data_register(opcode >> 9) >> 16))";
    // The forms with an extension word make the handler's reads out of line; it is the same read.
    const bool second_via_24 = mode == ea::adisp || mode == ea::absw || mode == ea::pcdisp || mode == ea::aindex ||
                               mode == ea::absl || mode == ea::pcindex;
    const bool first_via_24 = mode == ea::aindex || mode == ea::absl || mode == ea::pcindex;
    return {code(std::string("micro_test = ") + (is_signed ? "2" : "4") + ";\n" + R"(
                opcode_constant = u16((sr & 0xfff0) | )" +
                 flags + R"();
                sr = u16((opcode_constant & 0x7fff) | 0x2000);
                next_address -= 2;  // the address of the next instruction
                select_stack_pointer();
                update_interrupt_state();
            )"),
            idle(2),
            code(R"(
                pc = next_address;
                next_address = regs[16] - 6;
                alu_result = opcode_constant;
                alu_flags = u16((sr & 0x10) | nz_flags(alu_result));
            )"),
            write_word("regs[16] - 2", "u16(pc)"),
            code(R"(
                opcode_constant = 0x14;
                bus_address = next_address;
                next_address = regs[16] - 4;
                data_out = alu_result;
                regs[16] -= 6;
                alu_result = u16(pc >> 16);
                alu_flags = u16((sr & 0x10) | nz_flags(alu_result));
            )"),
            write_word("", "data_out"),
            code(R"(
                temp_address = u32(i32(i16(opcode_constant)));
                bus_address = next_address;
                data_out = alu_result;
                alu_result = alu_operand;
                alu_flags = u16((sr & 0x10) | 0x04);
            )"),
            write_word("", "data_out"),
            fetch_vector("temp_address", "0x11"),
            exception_refill("0x12", "0x12", first_via_24, second_via_24)};
}

}  // namespace

void describe_multiply_divide(family& f) {
    f.preamble(R"(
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
            const std::string product =
                is_signed ? "u32(i32(i16(alu_operand)) * i16(alu_shift))" : "u32(alu_operand) * alu_shift";
            const std::string steps =
                is_signed ? "signed_multiply_steps(alu_shift)" : "unsigned_multiply_steps(alu_shift)";
            f.state(std::string(is_signed ? "muls" : "mulu") + "_w_" + token(mode) + "_dreg",
                    {
                        word_source(mode),
                        // The set-up: the multiplicand and the multiplier latched, Dn's low word cleared,
                        // the step counter in next_address until the end.
                        code(R"(
                    alu_shift = )" +
                             word_source_value(mode) + R"(;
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
                    cycles -= 32 + 2 * )" +
                             steps + R"(;
                    const u32 product = )" +
                             product + R"(;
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

    for (const bool is_signed : {false, true}) {
        for (const ea mode : word_source_modes) {
            f.state(std::string(is_signed ? "divs" : "divu") + "_w_" + token(mode) + "_dreg",
                    {
                        word_source(mode),
                        code(R"(
                    alu_operand = )" +
                             word_source_value(mode) + R"(;
                    pc = next_address;
                    alu_shift = u16(data_register(opcode >> 9));
                    temp_address = u32(alu_operand) << 16 | (temp_address & 0xffff);
                )"),
                        idle(6),
                        if_("alu_operand != 0", is_signed ? signed_division() : unsigned_division(),
                            zero_divide(is_signed, mode)),
                    });
        }
    }
}

}  // namespace m68kgen
