// Bcc, BRA and BSR with a byte or a word displacement, and DBcc. The condition of each form is
// fixed in its handlers; only the flags of sr are tested, never alu_flags.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

// The displacement of a word form is the word after the opcode; that of a byte form is the
// opcode's low byte, which predecode_constant left sign-extended in opcode_constant.
std::string displacement(bool word) { return word ? "u32(i16(data_in))" : "u32(i16(opcode_constant))"; }

// The target is read first and the refill follows; pc stays at the word after the opcode until
// the refill, so an odd target faults with the branch's own pc.
sequence branch_taken(bool word) {
    return {code("bus_address = pc + " + displacement(word) + "; next_address = bus_address + 2;"),
            read_word(space::program, "", {.then = "irc = data_in = bus_result;"}), finish_instruction()};
}

// A branch not taken samples the interrupt state and looks at T before its reads, so with T set
// the trace comes next even when an interrupt is pending.
sequence sample_early() {
    return {code("sample_interrupt();"), idle(2), code("if (sr & 0x8000) pending_state = trace_state;")};
}

sequence branch_not_taken(bool word) {
    if (!word) return {sample_early(), finish_instruction()};
    return {sample_early(), code("word_temp = opcode_constant = data_in; pc = next_address;"), prefetch(),
            finish_instruction()};
}

// The return address goes on the stack high word first, before the target is read.
sequence branch_to_subroutine(bool word) {
    const std::string return_address = word ? "next_address" : "pc";
    return {code("temp_address = " + return_address + "; alu_pass(u16(temp_address));"),
            idle(2),
            code("address_register(7) = bus_address = address_register(7) - 4; next_address = bus_address + 2;"),
            write_word("", "u16(temp_address >> 16)"),
            code("bus_address = next_address; next_address = pc + " + displacement(word) + ";"),
            write_word("", "alu_result"),
            code("word_temp = opcode_constant = data_in; pc = bus_address = next_address; next_address += 2;"),
            read_word(space::program, "", {.then = "irc = data_in = bus_result;"}),
            finish_instruction()};
}

// DBcc with its condition false: the low word of Dn counts down, and the target is read whether
// the loop goes on or not. Dn is written only just before the last read.
sequence decrement_and_branch() {
    return {code(R"(
                const u16 count = u16(data_register(opcode));
                temp_address = bus_address = pc + u32(i16(data_in));
                alu_result = u16(count - 1);
                // The flags of count + 0xffff; they never reach sr.
                alu_flags = u16((count != 0 ? 0x11 : 0) | nz_flags(alu_result) | (count == 0x8000 ? 0x02 : 0));
                condition = count == 0 ? 1 : 0;  // the counter expires
                pc = next_address;
                next_address = bus_address + 2;
            )"),
            read_word(space::program, "", {.then = "irc = bus_result;"}),
            if_("condition != 0",
                {
                    // The word read at the target is dropped; the next instruction is refetched.
                    code("bus_address = pc; sample_interrupt(); next_address = pc + 2;"),
                    read_word(space::program, "",
                              {.then = "irc = data_in = bus_result; if (sr & 0x8000) pending_state = trace_state;"}),
                }),
            code("data_register(opcode) = (data_register(opcode) & 0xffff0000) | alu_result;"), finish_instruction()};
}

sequence condition_true_fall_through() {
    return {code("condition = 1;"), sample_early(), prefetch(), finish_instruction()};
}

}  // namespace

void describe_branches(family& f) {
    for (unsigned c = 0; c < 16; ++c) {
        const std::string name = c == 0 ? "bra" : c == 1 ? "bsr" : std::string("b") + condition_name(c);
        for (const bool word : {true, false}) {
            const std::string stem = name + (word ? "_w_rel" : "_b_rel");
            if (c == 0)
                f.state(stem, {code("condition = 1;"), idle(2), branch_taken(word)});
            else if (c == 1)
                f.state(stem, branch_to_subroutine(word));
            else
                f.state(stem, {code("condition = " + condition_holds(c) + " ? 1 : 0;"), idle(2),
                               if_("condition != 0", branch_taken(word), branch_not_taken(word))});
        }
    }

    for (unsigned c = 0; c < 16; ++c) {
        const std::string stem = std::string("db") + condition_name(c) + "_w_dreg_rel";
        if (c == 0)
            f.state(stem, {idle(2), condition_true_fall_through()});
        else if (c == 1)
            f.state(stem, {idle(2), decrement_and_branch()});
        else
            f.state(stem, {idle(2), if_(condition_holds(c), condition_true_fall_through(), decrement_and_branch())});
    }
}

}  // namespace m68kgen
