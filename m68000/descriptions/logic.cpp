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

constexpr ea source_modes[] = {ea::dreg, ea::ind,  ea::postinc, ea::predec,  ea::adisp, ea::aindex,
                               ea::absw, ea::absl, ea::pcdisp,  ea::pcindex, ea::imm};

const immediate_latch immediate{"immediate_low", "immediate_high"};

}  // namespace

void describe_logic(family& f) {
    f.preamble(alu_preamble);
    for (const logic_op& o : ops) {
        for (const op_size size : all_sizes) {
            const std::string stem = std::string(o.stem) + "_" + token(size) + "_";
            if (o.kind == alu_kind::logic_eor) {
                // EOR has only the Dn,<ea> direction: Dn,Dn takes its source from bits 9-11.
                const operand_words source = {
                    {}, "u16(data_register(opcode >> 9))", "u16(data_register(opcode >> 9) >> 16)"};
                f.state(stem + "dreg_dreg",
                        source_into_data_register(o.kind, size, source, "data_register(opcode)", false));
            } else {
                for (const ea mode : source_modes)
                    f.state(
                        stem + token(mode) + "_dreg",
                        source_into_data_register(o.kind, size, source_operand(mode, size, immediate, "operand_high"),
                                                  "data_register(opcode >> 9)", mode != ea::dreg && mode != ea::imm));
            }
            for (const ea mode : memory_alterable_modes)
                f.state(stem + "dreg_" + token(mode), register_into_memory(o.kind, mode, size, "operand_high"));
        }
    }
}

}  // namespace m68kgen
