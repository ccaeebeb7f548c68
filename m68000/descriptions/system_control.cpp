// STOP, NOP, RESET, RTE, TRAP #n and TRAPV.
#include "m68000/descriptions/common.h"

namespace m68kgen {

void describe_system_control(family& f) {
    f.state("nop", finish_instruction());

    // Each pass reloads sr from the immediate and chooses STOP again until a pass starts with an
    // interrupt or a trace pending; the interrupt state is sampled before the new mask is loaded.
    // No bus access: 4 cycles a pass. Only the first pass is the instruction, executed under the
    // sr it found, so only it checks privilege; the later ones only wait, whatever S the
    // immediate left (an interrupt that wakes them still enters supervisor mode). The first pass
    // finds pc at the immediate and next_address after it; every pass leaves pc 2 beyond
    // next_address.
    f.state("stop", {
                        code("if (next_address == pc + 2 && !(sr & 0x2000)) { state = privilege_state; return; }"),
                        code("next_opcode = ir; sample_interrupt();"),
                        idle(2),
                        code(R"(
            word_temp = opcode_constant = data_in;
            sr = alu_flags = u16(data_in & 0xa71f);
            pc = next_address + 2;  // pc - 2 is the address after STOP
            alu_result = 0;
            select_stack_pointer();
            update_interrupt_state();
        )"),
                        idle(2),
                        code(R"(
            state = pending_state != 0 ? exec_state(pending_state) : opcode_states[next_opcode];
            // With nothing pending, the next pass is this one again, and so is every pass after
            // it until the slice ends: STOP makes no access, so nothing outside can change in
            // between. Those passes are charged at once, 4 cycles each, so the slice ends with
            // the same overspend, and the run loop's instruction address is the one it would
            // have set before them. An instruction hook sees every pass, so with one installed
            // they run one by one.
            if (pending_state == 0 && pending_interrupt == 0 && !instruction_hook && cycles > 0) {
                cycles -= (cycles + 3) / 4 * 4;
                instruction_address = pc - 2;
            }
        )"),
                    });

    // 132 cycles; nothing outside the processor is reset.
    f.state("reset", {
                         privileged(),
                         code(R"(
            sample_interrupt();
            alu_result = 0;
            alu_flags = u16((sr & 0x10) | 0x04);
            pc = next_address;
            ir = irc;
            word_temp = opcode_constant = data_in;
        )"),
                         idle(128),
                         code("condition = 1;"),
                         finish_instruction(),
                     });

    // 20 cycles: the status word, then the PC, from the supervisor stack; the new sr takes
    // effect right after the last stack read, so the refill runs under it.
    f.state("rte",
            {
                privileged(),
                code("alu_pass(data_in);"),
                read_word(space::data, "address_register(7)", {.then = "word_temp = opcode_constant = bus_result;"}),
                read_word(space::data, "address_register(7) + 2", {.then = R"(
                      irc = data_in = bus_result;
                      temp_address = u32(bus_result) << 16 | bus_result;
                  )"}),
                code(R"(
            address_register(7) += 6;
            alu_flags = popped_sr = u16(word_temp & 0xa71f);
        )"),
                read_word(space::data, "address_register(7) - 2", {.on_resume = R"(
                      sr = popped_sr;
                      select_stack_pointer();
                      update_interrupt_state();
                  )"}),
                code("bus_address = (temp_address & 0xffff0000) | bus_result;"),
                read_word(space::program, "", {.then = R"(
                      irc = ir = next_opcode = bus_result;
                      pc = bus_address + 2;
                      next_address = pc + 2;
                      sample_interrupt();
                  )"}),
                read_word(space::program, "pc", {.then = "irc = data_in = bus_result; end_instruction();"}),
            });

    // 34 cycles through vectors 32-47. The frame holds the address after TRAP; a pending trace
    // stays pending and runs before the trap handler.
    f.state("trap_vector", {
                               idle(2),
                               begin_exception(),
                               idle(2),
                               short_frame("0x01"),
                               fetch_vector("0x80 + 4 * (next_opcode & 15)", "0x11"),
                               exception_refill("0x12", "0x12"),
                           });

    // 4 cycles with V clear in sr; with V set, 34 through vector 7.
    f.state("trapv", {
                         code(R"(
            bus_address = next_address;
            ir = irc;
            condition = sr & 2;
            alu_operand = data_in;
            opcode_constant = sr;
        )"),
                         if_("condition == 0", finish_instruction(),
                             {
                                 code(R"(
                sr = u16((sr & 0x5fff) | 0x2000);
                select_stack_pointer();
                update_interrupt_state();
            )"),
                                 read_word(space::program, ""),  // its word is not used
                                 short_frame("0x01"),
                                 fetch_vector("0x1c", "0x11"),
                                 exception_refill("0x12", "0x12"),
                             }),
                     });
}

}  // namespace m68kgen
