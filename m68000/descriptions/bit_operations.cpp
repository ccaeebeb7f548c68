// BTST, BCHG, BCLR and BSET: Z tells whether the bit was clear before the change. On a data
// register the bit number counts modulo 32 and the idle cycles after the prefetch grow for the
// upper half; on a memory byte it counts modulo 8 and the changed byte is written after the
// prefetch. The bit number comes from Dx or from the word after the opcode.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

enum class operation { btst, bchg, bclr, bset };

const char* stem(operation op) {
    switch (op) {
    case operation::btst: return "btst";
    case operation::bchg: return "bchg";
    case operation::bclr: return "bclr";
    case operation::bset: return "bset";
    }
    return "?";
}

// The byte or register `value` after the operation on `bit` (a mask).
std::string changed(operation op, const std::string& value, const std::string& bit) {
    switch (op) {
    case operation::btst: return value;
    case operation::bchg: return value + " ^ " + bit;
    case operation::bclr: return value + " & ~" + bit;
    case operation::bset: return value + " | " + bit;
    }
    return value;
}

// Z from whether the bit was clear; the other flags stay.
const char* const set_z = R"(
    sr = micro_test ? u16(sr | 0x04) : u16(sr & 0xfffb);
    alu_flags = sr & 0x1f;
)";

// An instruction-stream read at next_address, which pc takes first.
sequence stream_read(std::string then) {
    return {code("pc = bus_address = next_address;\nnext_address += 2;"),
            read_word(space::program, "", {.then = std::move(then)})};
}

// A data register, the bit number in Dx (register) or in the word after the opcode, kept in
// data_temp across the read that replaces it (immediate). The idle cycles after the prefetch:
// BTST 2, BCHG and BSET 2 or 4 for bits 16-31, BCLR 4 or 6.
sequence on_register(operation op, bool immediate) {
    std::string work =
        std::string("const u32 n = ") + (immediate ? "data_temp & 31" : "data_register(opcode >> 9) & 31") + R"(;
        const u32 bit = 1u << n;
        micro_test = (data_register(opcode) & bit) == 0;
    )";
    if (op != operation::btst) work += "data_register(opcode) = " + changed(op, "data_register(opcode)", "bit") + ";\n";
    work += set_z;
    work += op == operation::btst   ? "cycles -= 2;"
            : op == operation::bclr ? "cycles -= n < 16 ? 4 : 6;"
                                    : "cycles -= n < 16 ? 2 : 4;";
    const sequence start = immediate
                               ? sequence{code("data_temp = data_in;"), stream_read("irc = data_in = ir = bus_result;")}
                               : code("ir = irc;");
    return {start, stream_read("irc = data_in = bus_result;\nnext_opcode = ir;\nsample_interrupt();\n" + work),
            code("end_instruction();")};
}

// The bit number of a memory byte: Dn modulo 8, or the word after the opcode modulo 8, which
// data_temp keeps across the read that replaces it in irc.
std::string byte_bit_number(bool immediate) {
    return immediate ? "(data_temp & 7)" : "(data_register(opcode >> 9) & 7)";
}

sequence bit_number_word(bool immediate) {
    if (!immediate) return {};
    return {code("data_temp = data_in;"), stream_read("irc = data_in = bus_result;")};
}

// BTST on a memory byte: the test before the closing prefetch.
sequence test_memory(ea mode, bool immediate) {
    return {bit_number_word(immediate), operand_address(mode, 1), read_operand(mode, 1),
            code("micro_test = (data_in & (1u << " + byte_bit_number(immediate) + ")) == 0;" + set_z),
            finish_instruction()};
}

// BTST Dn,#imm: the operand is the low byte of the word after the opcode.
sequence test_immediate_byte() {
    return {code("data_temp = data_in;"), stream_read("irc = data_in = ir = bus_result;"), stream_read(R"(
                irc = data_in = bus_result;
                next_opcode = ir;
                sample_interrupt();
                micro_test = (data_temp & (1u << (data_register(opcode >> 9) & 7))) == 0;
            )" + std::string(set_z)),
            idle(2), code("end_instruction();")};
}

// BCHG, BCLR and BSET on a memory byte: read, prefetch, Z and the interrupt sample, the write.
sequence change_memory(operation op, ea mode, bool immediate) {
    return {bit_number_word(immediate), operand_address(mode, 1), read_operand(mode, 1),
            code("const u32 bit = 1u << " + byte_bit_number(immediate) + R"(;
                micro_test = (data_in & bit) == 0;
                alu_result = u16(()" +
                 changed(op, "data_in", "bit") + ") & 0xff);"),
            write_back(1, "alu_result", code(set_z))};
}

constexpr ea alterable_memory_modes[] = {ea::ind, ea::postinc, ea::predec, ea::adisp, ea::aindex, ea::absw, ea::absl};
constexpr ea test_memory_modes[] = {ea::ind,  ea::postinc, ea::predec, ea::adisp,  ea::aindex,
                                    ea::absw, ea::absl,    ea::pcdisp, ea::pcindex};

}  // namespace

void describe_bit_operations(family& f) {
    for (const operation op : {operation::btst, operation::bchg, operation::bclr, operation::bset}) {
        const std::string name = stem(op);
        f.state(name + "_l_dreg_dreg", on_register(op, false));
        f.state(name + "_l_imm8_dreg", on_register(op, true));
        if (op == operation::btst) {
            for (const ea mode : test_memory_modes) {
                f.state(name + "_b_dreg_" + token(mode), test_memory(mode, false));
                f.state(name + "_b_imm8_" + token(mode), test_memory(mode, true));
            }
            f.state(name + "_b_dreg_imm", test_immediate_byte());
            continue;
        }
        for (const ea mode : alterable_memory_modes) {
            f.state(name + "_b_dreg_" + token(mode), change_memory(op, mode, false));
            f.state(name + "_b_imm8_" + token(mode), change_memory(op, mode, true));
        }
    }
}

}  // namespace m68kgen
