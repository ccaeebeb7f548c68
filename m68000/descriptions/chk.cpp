// CHK.W <ea>,Dn: the low word of Dn against 0 and against the bound from the operand, and the
// CHK exception (vector 6) processed inside the instruction, with an instruction's access types.
#include "m68000/descriptions/common.h"

namespace m68kgen {

void describe_chk(family& f) {
    for (const ea mode : word_source_modes) {
        const std::string bound = word_operand_value(mode);
        f.state(std::string("chk_w_") + token(mode) + "_dreg",
                {
                    word_operand(mode),
                    if_(decide(R"(
                    const u16 bound = )" +
                                   bound + R"(;
                    const u16 value = u16(data_register(opcode >> 9));
                    const u16 difference = u16(bound - value);
                    // Above the bound when bound - value gives N or V.
                    const bool above = (difference & 0x8000) || ((bound ^ value) & (bound ^ difference) & 0x8000);
                    sr = u16((sr & 0xfff0) | nz_flags(value));
                    alu_result = value;
                    alu_flags = u16((sr & 0x10) | nz_flags(value));
                    condition = !above && (value & 0x8000) ? 8 : 0;
                    const bool trap = above || (value & 0x8000);
                    cycles -= condition == 8 ? 8 : 6;
                )",
                               "trap"),
                        {
                            begin_exception(),
                            code("pc = next_address - 2;  // the address of the next instruction"),
                            idle(2),
                            short_frame("0x01"),
                            fetch_vector("0x18", "0x11"),
                            exception_refill("0x12", "0x12", mode == ea::absl),
                        },
                        finish_instruction()),
                });
    }
}

}  // namespace m68kgen
