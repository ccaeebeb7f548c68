// What the generated handlers call out of line: the interrupt state, the acknowledge, the
// out-of-line bus read, the double fault, and the two faults of the machinery itself (a state
// not built yet, a resume step that no handler stores).
#include <cassert>
#include <cstdio>

#include "m68000/m68000_device.h"
#include "m68000/m68000_states.h"

void m68000_device::update_interrupt_state() {
    if (nmi_pending)
        pending_interrupt = 7u << 24 | interrupt_state;
    else if (interrupt_level > ((sr >> 8) & 7u))
        pending_interrupt = interrupt_level << 24 | interrupt_state;
    else
        pending_interrupt = 0;
}

void m68000_device::acknowledge_interrupt() {
    const u32 level = pending_state >> 24;
    if (!skip_acknowledge && acknowledge_hook) {
        if (interrupt_mixer) {
            acknowledge_hook(level == 7 && nmi_via_line_32 ? 32 : i32(level), pc);
        } else {
            for (i32 line = 0; line < 3; ++line)
                if (level & (1u << line)) acknowledge_hook(line, pc);
        }
    }
    if (level == 7) {
        nmi_pending = 0;
        update_interrupt_state();
    }
}

void m68000_device::load_vector_address() {
    vector_address = (u32(bus_result) * 4) & 0x3fc;
    pending_interrupt = 0;
}

m68000_device::u16 m68000_device::read_word_24(const space_binding& binding, u32 address, u16 mask) {
    return binding.bus->read_word(binding.space, address & 0xffffff, mask);
}

void m68000_device::double_fault() {
    // Without the halt, an odd supervisor stack pointer would make every attempt at the error
    // frame fault again, for ever.
    static const char* const sequences[] = {"reset", "bus error", "address error"};
    std::fprintf(stderr, "m68000: double fault: odd word access at %06x during the %s sequence, halted until reset\n",
                 unsigned(bus_address & 0xffffff), sequences[state]);
    state = halted_state;
}

void m68000_device::not_built_full() {
    if (not_built_state == 0)
        std::fprintf(stderr, "m68000: instruction not built: state %u (%s), opcode %04x at %06x\n", unsigned(state),
                     m68000_states::name(state), unsigned(opcode), unsigned(instruction_address & 0xffffff));
    not_built_state = state;
    // Halted, so that nothing runs on wrongly: the processor stays stopped until a reset.
    state = halted_state;
    resume_step = 0;
    cycles = 0;
}

void m68000_device::not_built_partial() { not_built_full(); }

void m68000_device::unknown_resume_step(u16 step) {
    assert(!"a partial handler was entered with a step that no handler of its state stores");
    if (unknown_resume_steps == 0)
        std::fprintf(stderr, "m68000: state %u (%s) resumed at unknown step %u\n", unsigned(state),
                     m68000_states::name(state), unsigned(step));
    ++unknown_resume_steps;
    resume_step = 0;
}
