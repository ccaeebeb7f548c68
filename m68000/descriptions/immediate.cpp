// ORI, ANDI, SUBI, ADDI and EORI with an immediate source and a data-alterable destination.
// The immediate waits in operand (the high word of a long in its high half); a long memory
// destination's high word waits in high_word until the ALU's high half.
#include "m68000/descriptions/alu_forms.h"

namespace m68kgen {
namespace {

struct immediate_op {
    const char* stem;
    alu_kind kind;
};

constexpr immediate_op ops[] = {{"ori", alu_kind::logic_or},
                                {"andi", alu_kind::logic_and},
                                {"subi", alu_kind::sub},
                                {"addi", alu_kind::add},
                                {"eori", alu_kind::logic_eor}};

const immediate_latch immediate{"operand", ""};

// A data register destination: the byte and word forms sample before their final prefetch, the
// long forms do the high half after it, between 2 + 2 idle cycles.
sequence to_data_register(alu_kind kind, op_size size) {
    const std::string dn = "data_register(opcode)";
    if (size != op_size::l)
        return sample_first_end(alu_step(kind, bits(size), "u16(" + dn + ")", "u16(operand)", half::whole) +
                                write_register(size, dn, "alu_result"));
    return prefetch_first_end(
        alu_step(kind, 16, "u16(" + dn + ")", "u16(operand)", half::low) + write_register(op_size::w, dn, "alu_result"),
        alu_step(kind, 16, "u16(" + dn + " >> 16)", "u16(operand >> 16)", half::high),
        write_register_high(dn, "alu_result"), 4);
}

}  // namespace

void describe_immediate(family& f) {
    f.preamble(alu_preamble);
    for (const immediate_op& o : ops) {
        for (const op_size size : all_sizes) {
            const std::string stem = std::string(o.stem) + "_" + token(size) + "_imm_";
            // The second word of a long immediate goes to irc, which keeps it until the prefetch.
            const sequence fetch = immediate_fetch(size, immediate, "irc");
            f.state(stem + "dreg", {fetch, to_data_register(o.kind, size)});
            for (const ea mode : memory_alterable_modes) {
                const alu_kind kind = o.kind;
                const int width = bits(size);
                const rmw_alu alu = [kind, width](const std::string& d, half h) {
                    return alu_step(kind, width, d, h == half::high ? "u16(operand >> 16)" : "u16(operand)", h);
                };
                f.state(stem + token(mode),
                        {fetch, effective_address(mode, size), read_modify_write(mode, size, alu, "high_word")});
            }
        }
    }
}

}  // namespace m68kgen
