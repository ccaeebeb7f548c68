// ORI, ANDI and EORI with an immediate word on CCR and on SR: 20 cycles each, the word after the
// immediate read twice.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

struct logic_op {
    const char* stem;
    const char* op;  // C++ operator
};

constexpr logic_op ops[] = {{"ori", "|"}, {"andi", "&"}, {"eori", "^"}};

sequence immediate_and_next_word() { return {code("data_temp = data_in; pc = next_address;"), prefetch()}; }

sequence refill() {
    return {read_word(space::program, "pc", {.then = "irc = data_in = ir = next_opcode = bus_result;"}),
            finish_instruction()};
}

}  // namespace

void describe_status_register_logic(family& f) {
    for (const logic_op& o : ops) {
        const std::string op = o.op;
        // ORI and EORI combine the immediate's low byte, ANDI the whole word; only the low five
        // bits reach sr.
        const std::string combined =
            op == "&" ? "u16(sr & data_temp)" : "u16((sr " + op + " (data_temp & 0xff)) & 0xff)";
        f.state(std::string(o.stem) + "_imm_ccr", {
                                                      immediate_and_next_word(),
                                                      idle(8),
                                                      code(R"(
                alu_result = )" + combined + R"(;
                sr = alu_flags = u16((sr & 0xa700) | (alu_result & 0x1f));
            )"),
                                                      refill(),
                                                  });
        f.state(std::string(o.stem) + "_imm_sr", {
                                                     privileged(),
                                                     immediate_and_next_word(),
                                                     idle(6),
                                                     code(R"(
                alu_result = u16(sr )" + op + R"( data_temp);
                sr = alu_flags = u16(alu_result & 0xa71f);
                select_stack_pointer();
                update_interrupt_state();
            )"),
                                                     idle(2),
                                                     refill(),
                                                 });
    }
}

}  // namespace m68kgen
