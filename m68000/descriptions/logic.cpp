// OR, AND and EOR. An immediate waits in immediate_low (and immediate_high for a long), the high
// word of a long memory operand in operand_high; N and Z come from the result, V and C are
// cleared and X is kept.
#include "m68000/descriptions/alu_forms.h"

namespace m68kgen {
namespace {

struct logic_op {
    const char* stem;
    alu_kind kind;
};

constexpr logic_op ops[] = {{"or", alu_kind::logic_or}, {"and", alu_kind::logic_and}, {"eor", alu_kind::logic_eor}};

constexpr ea source_modes[] = {ea::dreg,   ea::ind,  ea::postinc, ea::predec,  ea::adisp, ea::aindex,
                               ea::absw, ea::absl, ea::pcdisp,  ea::pcindex, ea::imm};

const immediate_latch immediate{"immediate_low", "immediate_high"};

// Source into data register dn (an expression). The byte and word forms sample before the
// final prefetch. A long from memory forms both halves before it and writes the high word after
// it (2 idle cycles); a long from a register or an immediate does the high half after it (2 + 2).
sequence into_register(alu_kind kind, op_size size, const operand_words& source, const std::string& dn,
                       bool from_memory)
{
    if (size != op_size::l)
        return {source.steps, sample_first_end(alu_step(kind, bits(size), "u16(" + dn + ")", source.low, half::whole) +
                                               write_register(size, dn, "alu_result"))};
    const std::string low = alu_step(kind, 16, "u16(" + dn + ")", source.low, half::low) +
                            write_register(op_size::w, dn, "alu_result");
    const std::string high = alu_step(kind, 16, "u16(" + dn + " >> 16)", source.high, half::high);
    if (from_memory)
        return {source.steps, prefetch_first_end(low + high, "", write_register_high(dn, "alu_result"), 2)};
    return {source.steps, prefetch_first_end(low, high, write_register_high(dn, "alu_result"), 4)};
}

// Dn,<ea> in memory: a read-modify-write; Dn is only read.
sequence into_memory(alu_kind kind, ea mode, op_size size)
{
    const int width = bits(size);
    const rmw_alu alu = [kind, width](const std::string& d, half h) {
        return alu_step(kind, width, d,
                        h == half::high ? "u16(data_register(opcode >> 9) >> 16)" : "u16(data_register(opcode >> 9))", h);
    };
    return {effective_address(mode, size), read_modify_write(mode, size, alu, "operand_high")};
}

}  // namespace

void describe_logic(family& f)
{
    f.preamble(alu_preamble);
    for (const logic_op& o : ops) {
        for (const op_size size : all_sizes) {
            const std::string stem = std::string(o.stem) + "_" + token(size) + "_";
            if (o.kind == alu_kind::logic_eor) {
                // EOR has only the Dn,<ea> direction: Dn,Dn takes its source from bits 9-11.
                const operand_words source = {{},
                                              "u16(data_register(opcode >> 9))",
                                              "u16(data_register(opcode >> 9) >> 16)"};
                f.state(stem + "dreg_dreg", into_register(o.kind, size, source, "data_register(opcode)", false));
            } else {
                for (const ea mode : source_modes)
                    f.state(stem + token(mode) + "_dreg",
                            into_register(o.kind, size, source_operand(mode, size, immediate, "operand_high"),
                                          "data_register(opcode >> 9)", mode != ea::dreg && mode != ea::imm));
            }
            for (const ea mode : memory_alterable_modes)
                f.state(stem + "dreg_" + token(mode), into_memory(o.kind, mode, size));
        }
    }
}

}  // namespace m68kgen
