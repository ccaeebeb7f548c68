// EXG in its three register pairings, SWAP, EXT.W and EXT.L: register work only, before the one
// access, the final prefetch.
#include "m68000/descriptions/common.h"

namespace m68kgen {
namespace {

// SWAP and EXT: N and Z of the result, V and C cleared, X kept.
sequence with_flags(const std::string& work, const std::string& flags_of) {
    return {code(work + " sr = u16((sr & 0xfff0) | " + flags_of + ");"), finish_instruction()};
}

// EXG samples the interrupt state after its prefetch and spends 2 cycles after it.
sequence exchange(const std::string& x, const std::string& y) {
    return {code("ir = irc; pc = next_address; std::swap(" + x + ", " + y + ");"),
            read_word(space::program, "pc", {.then = R"(
                          irc = data_in = bus_result;
                          next_opcode = ir;
                          sample_interrupt();
                          next_address = pc + 2;
                      )"}),
            idle(2), code("end_instruction();")};
}

}  // namespace

void describe_exg_swap_ext(family& f) {
    const std::string long_flags =
        "(data_register(opcode) & 0x80000000 ? 0x08 : 0) | (data_register(opcode) == 0 ? 0x04 : 0)";
    f.state(
        "swap_w_dreg",
        with_flags("data_register(opcode) = data_register(opcode) << 16 | data_register(opcode) >> 16;", long_flags));
    f.state("ext_w_dreg",
            with_flags(
                "data_register(opcode) = (data_register(opcode) & 0xffff0000) | u16(i16(i8(data_register(opcode))));",
                "nz_flags(u16(data_register(opcode)))"));
    f.state("ext_l_dreg", with_flags("data_register(opcode) = u32(i32(i16(data_register(opcode))));", long_flags));

    f.state("exg_l_dreg_dreg", exchange("data_register(opcode >> 9)", "data_register(opcode)"));
    f.state("exg_l_areg_areg", exchange("address_register(opcode >> 9)", "address_register(opcode)"));
    f.state("exg_l_dreg_areg", exchange("data_register(opcode >> 9)", "address_register(opcode)"));
}

}  // namespace m68kgen
