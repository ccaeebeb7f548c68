// Executing one instruction, and the run loop.
#include <cstdio>

#include "cpu/ppc_cpu.h"
#include "cpu/ppc_dispatch.h"
#include "cpu/ppc_handlers.h"
#include "cpu/ppc_memory.h"

namespace ppc {

void op_invalid(Cpu& cpu, uint32_t w) { cpu.fail_invalid(w); }

void Cpu::trace() const {
    std::fprintf(stderr, "pc %08X r3 %08X r4 %08X r5 %08X r6 %08X r7 %08X r8 %08X LR %08X\n", pc, gpr[3], gpr[4],
                 gpr[5], gpr[6], gpr[7], gpr[8], lr);
}

void Cpu::execute(uint32_t word) {
    if (pc == trace_address) trace();
    decode(word)(*this, word);
}

uint32_t Cpu::run(int32_t budget) {
    run_budget = budget;
    cycles_left = budget;
    start_timers(budget);
    if (!is_program_address(next_pc)) fail("PC out of bounds:", next_pc);
    check_interrupts();

    while (cycles_left > 0 && !error) {
        // Native code first. Past the compiled range there is none, and asking would only cost
        // a virtual call per instruction.
        if (rec != nullptr && next_pc < rec->compiled_range && rec->enter(*this)) continue;
        uint32_t address = next_pc;
        // Sequential flow off the end of RAM, or a jump into the space between, stops here.
        if (!is_program_address(address)) {
            fail("PC out of bounds:", address);
            break;
        }
        // The low two bits of an instruction address do not exist; ignoring them keeps the
        // fetch inside the memory whatever the address.
        const uint8_t* memory = address < ram_size ? ram : fixed_rom;
        uint32_t word = host_u32(memory + (address & 0x7FFFFC));
        pc = address;
        next_pc = address + 4;
        if (address == trace_address) trace();
        decode(word)(*this, word);
        if (--cycles_left == dec_event) {
            pending |= pending_decrementer;
            check_interrupts();
        }
    }

    sync_timers();
    uint32_t used = uint32_t(budget - cycles_left);
    total_cycles += used;
    cycles_left = 0;
    run_budget = 0;
    return used;
}

}  // namespace ppc
