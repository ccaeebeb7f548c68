// ASL, ASR, LSL, LSR, ROL, ROR, ROXL and ROXR: on a data register by a count of 1-8 from the
// opcode or by a register modulo 64, each bit a step of 2 cycles after the prefetch; on a memory
// word by one bit, read, prefetch, interrupt sample and write.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

struct operation {
    const char* stem;
    const char* kind;  // the shift_kind of the preamble
    bool through_x;
};

constexpr operation operations[] = {
    {"asl", "shift_kind::asl", false},  {"asr", "shift_kind::asr", false},  {"lsl", "shift_kind::lsl", false},
    {"lsr", "shift_kind::lsr", false},  {"rol", "shift_kind::rol", false},  {"ror", "shift_kind::ror", false},
    {"roxl", "shift_kind::roxl", true}, {"roxr", "shift_kind::roxr", true},
};

constexpr ea memory_modes[] = {ea::ind, ea::postinc, ea::predec, ea::adisp, ea::aindex, ea::absw, ea::absl};

// A data register by the quick count or by Dx: the flags that stand during the prefetch, then
// the steps. The operand and the count are kept across a stop at the prefetch.
sequence on_register(const operation& op, int size, bool quick) {
    const unsigned width = unsigned(size) * 8;
    const std::string mask = size == 1 ? "0xffu" : size == 2 ? "0xffffu" : "0xffffffffu";
    const std::string dy = "data_register(opcode)";
    const std::string early_nz = size == 1 ? "nz_flags_byte(u8(data_temp))" : "nz_flags(u16(data_temp))";
    // The rotates through X show X as C before the prefetch.
    const std::string early_c = op.through_x ? " | ((sr >> 4) & 1)" : "";
    return {code(R"(
                ir = irc;
                pc = bus_address = next_address;
                data_temp = )" +
                 dy + " & " + mask + R"(;
                alu_operand = )" +
                 (quick ? "opcode_constant & 63" : "data_register(opcode >> 9) & 63") + R"(;
                sr = u16((sr & 0xfff0) | )" +
                 early_nz + early_c + R"();
                alu_flags = sr & 0x1f;
            )"),
            read_word(space::program, "", {.then = "irc = data_in = bus_result;"}),
            code("const shifted s = shift_rotate(" + std::string(op.kind) + ", " + std::to_string(width) +
                 ", data_temp, alu_operand, (sr >> 4) & 1);\n" + "cycles -= 2 * alu_operand" +
                 (size == 4 ? " + 2" : "") + ";\n" + dy + " = (" + dy + " & ~" + mask + ") | s.value;\n" + R"(
                next_opcode = ir;
                sample_interrupt();
                next_address = pc + 2;
                sr = u16((sr & 0xffe0) | s.flags);
                alu_flags = s.flags;
            )"),
            idle(2), code("end_instruction();")};
}

// A memory word by one bit: the flags before the prefetch, the write after the interrupt sample.
sequence on_memory(const operation& op, ea mode) {
    return {operand_address(mode, 2), read_operand(mode, 2),
            code("const shifted s = shift_rotate(" + std::string(op.kind) + ", 16, data_in, 1, (sr >> 4) & 1);" + R"(
                sr = u16((sr & 0xffe0) | s.flags);
                alu_flags = s.flags;
                alu_result = u16(s.value);
            )"),
            write_back(2, "alu_result")};
}

}  // namespace

void describe_shift_rotate(family& f) {
    f.preamble(R"(
        namespace {

        enum class shift_kind { asl, asr, lsl, lsr, rol, ror, roxl, roxr };

        struct shifted {
            uint32_t value;
            uint16_t flags;  // X N Z V C in sr's positions
        };

        // count one-bit steps on the width-bit value, x the X bit before them. Counts up to 63
        // reach past the width: a shift then leaves 0 (or the sign), a rotate goes round.
        shifted shift_rotate(shift_kind kind, unsigned width, uint32_t value, unsigned count, unsigned x)
        {
            const uint64_t mask = (uint64_t(1) << width) - 1;
            const uint64_t msb = uint64_t(1) << (width - 1);
            uint64_t r = value & mask;
            unsigned carry = 0;
            unsigned extend = x;
            bool overflow = false;
            if (count == 0) {
                carry = kind == shift_kind::roxl || kind == shift_kind::roxr ? x : 0;
            } else {
                switch (kind) {
                case shift_kind::asl:
                case shift_kind::lsl:
                    carry = count <= width ? unsigned(r >> (width - count)) & 1 : 0;
                    // ASL: V when the sign changed at any step.
                    if (kind == shift_kind::asl) {
                        if (count >= width) {
                            overflow = r != 0;
                        } else {
                            const uint64_t top = r >> (width - count - 1);
                            overflow = top != 0 && top != (uint64_t(1) << (count + 1)) - 1;
                        }
                    }
                    r = count >= width ? 0 : (r << count) & mask;
                    extend = carry;
                    break;
                case shift_kind::asr: {
                    const bool sign = r & msb;
                    carry = count <= width ? unsigned(r >> (count - 1)) & 1 : sign;
                    if (count >= width)
                        r = sign ? mask : 0;
                    else
                        r = (r >> count) | (sign ? mask & ~(mask >> count) : 0);
                    extend = carry;
                    break;
                }
                case shift_kind::lsr:
                    carry = count <= width ? unsigned(r >> (count - 1)) & 1 : 0;
                    r = count >= width ? 0 : r >> count;
                    extend = carry;
                    break;
                case shift_kind::rol:
                case shift_kind::ror: {
                    const unsigned k = count % width;
                    if (k != 0)
                        r = kind == shift_kind::rol ? ((r << k) | (r >> (width - k))) & mask
                                                    : ((r >> k) | (r << (width - k))) & mask;
                    carry = kind == shift_kind::rol ? unsigned(r & 1) : unsigned(r >> (width - 1)) & 1;
                    break;
                }
                case shift_kind::roxl:
                case shift_kind::roxr: {
                    // X is the extra bit of a width + 1 bit rotation.
                    const unsigned all = width + 1;
                    const uint64_t all_mask = (uint64_t(1) << all) - 1;
                    uint64_t t = uint64_t(x) << width | r;
                    const unsigned k = count % all;
                    if (k != 0)
                        t = kind == shift_kind::roxl ? ((t << k) | (t >> (all - k))) & all_mask
                                                     : ((t >> k) | (t << (all - k))) & all_mask;
                    r = t & mask;
                    extend = carry = unsigned(t >> width) & 1;
                    break;
                }
                }
            }
            const uint16_t flags = uint16_t(extend << 4 | (r & msb ? 0x08 : 0) | (r == 0 ? 0x04 : 0) |
                                            (overflow ? 0x02 : 0) | carry);
            return {uint32_t(r), flags};
        }

        }  // namespace
    )");

    for (const operation& op : operations) {
        for (const int size : {1, 2, 4}) {
            const std::string prefix = std::string(op.stem) + "_" + (size == 1 ? "b" : size == 2 ? "w" : "l");
            f.state(prefix + "_quick_dreg", on_register(op, size, true));
            f.state(prefix + "_dreg_dreg", on_register(op, size, false));
        }
        for (const ea mode : memory_modes) f.state(std::string(op.stem) + "_w_" + token(mode), on_memory(op, mode));
    }
}

}  // namespace m68kgen
