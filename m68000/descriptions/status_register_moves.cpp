// MOVE from SR, MOVE to CCR, MOVE to SR and MOVE USP.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

// MOVE to CCR and to SR read the next opcode again after the status register has changed, then
// end as usual with the prefetch of the word after it.
sequence refill() {
    return {read_word(space::program, "next_address - 2", {.then = "irc = data_in = ir = next_opcode = bus_result;"}),
            finish_instruction()};
}

}  // namespace

void describe_status_register_moves(family& f) {
    // 6 cycles: 2 of them after the prefetch.
    f.state("move_w_sr_dreg", {
                                  code("ir = irc; data_register(opcode) = (data_register(opcode) & 0xffff0000) | sr;"),
                                  finish_instruction(),
                                  idle(2),
                              });

    // The write is preceded by a read of the same word, and the prefetch comes between them.
    for (const ea mode : data_alterable_modes) {
        if (mode == ea::dreg) continue;
        f.state(std::string("move_w_sr_") + token(mode),
                {
                    word_operand_address(mode),
                    read_word(space::data, "temp_address", {.then = "alu_result = sr;"}),
                    code(R"(
                ir = next_opcode = irc;
                pc = next_address;
                bus_address = next_address;
                next_address += 2;
            )"),
                    read_word(space::program, "", {.then = "irc = data_in = bus_result; sample_interrupt();"}),
                    write_word("temp_address", "alu_result"),
                    code("end_instruction();"),
                });
    }

    for (const ea mode : word_source_modes) {
        const std::string operand = word_operand_value(mode);
        // Only X, N, Z, V and C change.
        f.state(std::string("move_w_") + token(mode) + "_ccr",
                {
                    word_operand(mode),
                    idle(4),
                    code("sr = alu_flags = u16((sr & 0xa700) | (" + operand + " & 0x1f));"),
                    refill(),
                });
        f.state(std::string("move_w_") + token(mode) + "_sr", {
                                                                  privileged(),
                                                                  word_operand(mode),
                                                                  idle(2),
                                                                  code(R"(
                sr = alu_flags = u16()" + operand + R"( & 0xa71f);
                select_stack_pointer();
                update_interrupt_state();
            )"),
                                                                  idle(2),
                                                                  refill(),
                                                              });
    }

    // 4 cycles. With A7 the register is the supervisor stack pointer, since S is set.
    f.state("move_l_areg_usp", {
                                   privileged(),
                                   code("regs[15] = address_register(opcode);"),
                                   finish_instruction(),
                               });
    f.state("move_l_usp_areg", {
                                   privileged(),
                                   code("address_register(opcode) = regs[15];"),
                                   finish_instruction(),
                               });
}

}  // namespace m68kgen
