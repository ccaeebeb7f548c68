// Scc: a byte set to 0xff when the condition holds and to 0x00 when it does not; the status
// register is never written. On memory the byte is read first (its value unused), then the
// prefetch, the interrupt sample and the write; the condition decides only the byte, the
// latches and, on a data register, 2 more cycles.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

struct condition {
    const char* stem;
    const char* test;  // the test value: 0 when the condition fails
};

// CS, EQ, VS and MI give the flag's own bit; the computed tests give 1. GE, LT, GT and LE read
// bit (sr & 0x0a) or (sr & 0x0e) of a constant that tabulates N = V.
constexpr condition conditions[] = {
    {"st", "1"},
    {"sf", "0"},
    {"shi", "(sr & 0x05) == 0 ? 1 : 0"},
    {"sls", "(sr & 0x05) != 0 ? 1 : 0"},
    {"scc", "~sr & 0x01"},
    {"scs", "sr & 0x01"},
    {"sne", "(~sr >> 2) & 1"},
    {"seq", "sr & 0x04"},
    {"svc", "(~sr >> 1) & 1"},
    {"svs", "sr & 0x02"},
    {"spl", "(~sr >> 3) & 1"},
    {"smi", "sr & 0x08"},
    {"sge", "(0x0401 >> (sr & 0x0a)) & 1"},
    {"slt", "(0x0104 >> (sr & 0x0a)) & 1"},
    {"sgt", "(0x0401 >> (sr & 0x0e)) & 1"},
    {"sle", "(sr & 0x04) ? 1 : (0x0104 >> (sr & 0x0a)) & 1"},
};

// The data register: the false path hands over and writes before its prefetch, the true path
// after it, with 2 more cycles.
sequence on_register(const condition& c) {
    const sequence start = code(std::string(R"(
        bus_address = pc = next_address;
        ir = irc;
        alu_result = 0;
        alu_flags = u16((sr & 0x10) | 0x04);
        micro_test = )") + c.test +
                                ";");
    const sequence fails = {code(R"(
            next_opcode = ir;
            sample_interrupt();
            data_register(opcode) &= 0xffffff00;
            next_address = bus_address + 2;
        )"),
                            read_word(space::program, "", {.then = "irc = data_in = bus_result; end_instruction();"})};
    const sequence holds = {code(R"(
            alu_flags = u16((sr & 0x10) | 0x08);
            alu_result = 0x00ff;
        )"),
                            read_word(space::program, "", {.then = R"(
                      irc = data_in = bus_result;
                      next_opcode = ir;
                      sample_interrupt();
                      data_register(opcode) |= 0xff;
                      next_address = pc + 2;
                  )"}),
                            idle(2), code("end_instruction();")};
    if (c.stem == std::string("st")) return {start, holds};
    if (c.stem == std::string("sf")) return {start, fails};
    return {start, if_("micro_test != 0", holds, fails)};
}

// Memory: the byte read, the condition, the prefetch (the false path makes the register-pick
// step after it), the write. The path is in micro_test from the condition on: a resumed
// instruction does not test the condition again.
sequence on_memory(const condition& c, ea mode) {
    return {latched_operand_address(mode, 1, "u8(vector_address)"), read_operand(mode, 1),
            code(std::string("micro_test = ") + c.test + R"(;
                alu_result = micro_test ? 0x00ff : 0;
                alu_flags = u16((sr & 0x10) | (micro_test ? 0x08 : 0x04));
            )"),
            write_back(1, "alu_result", if_("micro_test == 0", register_pick()))};
}

}  // namespace

void describe_set_on_condition(family& f) {
    for (const condition& c : conditions) {
        f.state(std::string(c.stem) + "_b_dreg", on_register(c));
        for (const ea mode : data_alterable_modes)
            if (mode != ea::dreg) f.state(std::string(c.stem) + "_b_" + token(mode), on_memory(c, mode));
    }
}

}  // namespace m68kgen
