// The exception sequences, states 0-9: reset, bus and address error, halt, interrupt, trace,
// illegal instruction, privilege violation, line A and line F.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

// Trace, illegal instruction, privilege violation, line A and line F: 34 cycles, a short frame
// with the PC of the next instruction (trace) or of the refused opcode (the others).
sequence short_frame_exception(const char* vector) {
    return {idle(2),
            begin_exception(),
            idle(2),
            code(R"(
                pc -= 2;
                next_address = pc;
                if (pending_state == trace_state)
                    pending_state = 0;
            )"),
            short_frame("0x09"),
            fetch_vector(vector, "0x19"),
            exception_refill("0x1a", "0x1a")};
}

// Bus error and address error: 50 cycles, the seven-word frame with the faulting access.
sequence error_exception(const char* vector) {
    // Every frame word passes through the ALU on its way to the bus.
    auto frame_write = [](const char* address, const char* word) {
        return sequence{code(std::string("alu_pass(") + word + ");"),
                        write_word(address, "alu_result", {.type = "0x29"})};
    };
    return {idle(2),
            code(R"(
                fault_status = u16(access_type | ((sr & 0x2000) ? 4 : 0));
                opcode_constant = sr;
                alu_operand = next_opcode;  // the instruction word of the frame
                sr = u16((sr & 0x5fff) | 0x2000);
                temp_address = bus_address;
                select_stack_pointer();
                update_interrupt_state();
            )"),
            idle(2),
            code("if (pending_state == trace_state) pending_state = 0;"),
            frame_write("regs[16] - 2", "u16(pc)"),
            frame_write("regs[16] - 6", "opcode_constant"),
            frame_write("regs[16] - 4", "u16(pc >> 16)"),
            code("sample_interrupt(); next_opcode = ir;"),
            frame_write("regs[16] - 8", "alu_operand"),
            frame_write("regs[16] - 10", "u16(temp_address)"),
            code("regs[16] -= 14;"),
            frame_write("regs[16]", "u16((alu_operand & 0xffe0) | fault_status)"),
            frame_write("regs[16] + 2", "u16(temp_address >> 16)"),
            fetch_vector(vector, "0x39"),
            exception_refill("0x3a", "0x1a", true, true)};
}

}  // namespace

void describe_exceptions(family& f) {
    // 34 cycles: the supervisor stack pointer and the PC from the vectors at 0 and 4, S set, T
    // clear, mask 7; nothing is pushed.
    f.state("reset_sequence",
            {
                code("next_opcode = ir;"),
                idle(2),
                code(R"(
            sample_interrupt();
            predecode_constant();
            if (sr & 0x8000)
                pending_state = trace_state;
            sr = u16((sr & 0x5fff) | 0x2000);
        )"),
                idle(4),
                code(R"(
            opcode_constant = 0;
            select_stack_pointer();
            update_interrupt_state();
            sr |= 0x0700;
            update_interrupt_state();
        )"),
                idle(2),
                read_word(space::program, "0",
                          {.type = "0x3a", .then = "regs[16] = u32(bus_result) << 16 | (regs[16] & 0xffff);"}),
                read_word(space::program, "2", {.type = "0x3a", .then = R"(
                      regs[16] = (regs[16] & 0xffff0000) | bus_result;
                      sr = u16((sr & 0x5fff) | 0x2000);
                      select_stack_pointer();
                      update_interrupt_state();
                  )"}),
                read_word(space::program, "4", {.type = "0x3a", .then = R"(
                      if (pending_state == trace_state)
                          pending_state = 0;
                      temp_address = u32(bus_result) << 16 | (temp_address & 0xffff);
                  )"}),
                read_word(space::program, "6", {.type = "0x3a", .then = "data_in = bus_result;"}),
                exception_refill("0x3a", "0x1a"),
            });

    f.state("bus_error_sequence", error_exception("0x08"));
    f.state("address_error_sequence", error_exception("0x0c"));

    // A double fault enters it (an address error inside the reset, bus error or address error
    // sequence); it spends every slice until the next reset.
    f.state("double_fault_halt", code("cycles = 0;"));

    // 44 cycles: the mask raised to the level taken, the vector number from the acknowledge
    // read in CPU space, a short frame with the PC of the next instruction.
    f.state("interrupt_sequence",
            {
                idle(2),
                begin_exception(),
                code(R"(
            pc -= 2;
            sr = u16((sr & 0xf8ff) | ((pending_state >> 24) & 7) << 8);
            update_interrupt_state();
        )"),
                idle(4),
                code("temp_address = u32(i32(i16(u16(0xfff0 + 2 * (pending_state >> 24)))));"),
                short_frame_first_write("0x09"),
                code("bus_address = temp_address; acknowledge_interrupt();"),
                read_word(space::cpu, "", {.type = "0x1b", .on_resume = "load_vector_address();"}),
                idle(2),
                code(R"(
            irc = ir = next_opcode = bus_result;
            sample_interrupt();
            predecode_constant();
        )"),
                idle(2),
                short_frame_other_writes("0x09"),
                fetch_vector("vector_address", "0x19"),
                exception_refill("0x1a", "0x1a"),
            });

    f.state("trace_sequence", short_frame_exception("0x24"));
    f.state("illegal_sequence", short_frame_exception("0x10"));
    f.state("privilege_sequence", short_frame_exception("0x20"));
    f.state("line_a_sequence", short_frame_exception("0x28"));
    f.state("line_f_sequence", short_frame_exception("0x2c"));
}

}  // namespace m68kgen
