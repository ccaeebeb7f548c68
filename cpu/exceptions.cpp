// Entering exceptions, taking interrupts and writing the MSR; the instructions that enter or
// leave an exception.
#include "cpu/ppc_cpu.h"
#include "cpu/ppc_fields.h"
#include "cpu/ppc_handlers.h"

namespace ppc {
namespace {

using namespace field;

// Cleared on entry: POW, EE, PR, FP, FE0, SE, BE, FE1, IR, DR, RI, LE. ME, IP and ILE stay.
constexpr uint32_t msr_cleared_on_exception = 0x4EF33;
constexpr uint32_t msr_saved_in_srr1 = 0xFF73;
constexpr uint32_t srr1_trap = 0x20000;

struct Vector {
    uint32_t offset;
    uint32_t srr1_bits;
    bool needs_ee;
};

Vector vector_of(int type) {
    switch (type) {
    case exception_external: return {0x500, 0, true};
    case exception_decrementer: return {0x900, 0, true};
    case exception_program: return {0x700, srr1_trap, false};
    case exception_system_call: return {0xC00, 0, false};
    case exception_system_management: return {0x1400, 0, true};
    case exception_data_storage: return {0x300, 0, false};
    case exception_instruction_storage: return {0x400, 0, false};
    default: return {0, 0, false};
    }
}

}  // namespace

void Cpu::raise_exception(int type) {
    Vector vector = vector_of(type);
    if (vector.needs_ee && !(msr & msr_ee)) return;
    // A trap returns to the trapping instruction; everything else to the one after it.
    srr0 = type == exception_program ? pc : next_pc;
    srr1 = vector.srr1_bits | (msr & msr_saved_in_srr1);
    uint32_t entered = msr & ~msr_cleared_on_exception;
    if (entered & msr_ile) {
        entered |= msr_le;
        fail("little-endian mode, MSR", entered);
    }
    msr = entered;
    check_interrupts();  // takes nothing: EE is clear now
    next_pc = (msr & msr_ip ? 0xFFF00000 : 0) + vector.offset;
    if (type == exception_decrementer)
        pending &= ~pending_decrementer;
    else if (type == exception_system_management || type == exception_data_storage ||
             type == exception_instruction_storage)
        pending &= ~pending_system_management;
}

void Cpu::check_interrupts() {
    if (!(msr & msr_ee)) return;
    if (pending & pending_external)
        raise_exception(exception_external);
    else if (pending & pending_decrementer)
        raise_exception(exception_decrementer);
    else if (pending & pending_system_management)
        raise_exception(exception_system_management);
}

void Cpu::set_external_interrupt(bool level) {
    if (level) {
        pending |= pending_external;
        check_interrupts();
    } else {
        pending &= ~pending_external;
    }
}

void Cpu::set_msr(uint32_t value) {
    if (value & (msr_le | msr_ile)) fail("little-endian mode, MSR", value);
    msr = value;
    check_interrupts();
}

namespace {

// tw and twi: TO selects signed less, signed greater, equal, unsigned less, unsigned greater.
void trap_if(Cpu& cpu, uint32_t to, uint32_t a, uint32_t b) {
    int32_t sa = int32_t(a), sb = int32_t(b);
    bool taken = ((to & 0x10) && sa < sb) || ((to & 0x08) && sa > sb) || ((to & 0x04) && a == b) ||
                 ((to & 0x02) && a < b) || ((to & 0x01) && a > b);
    if (taken) cpu.raise_exception(exception_program);
}

}  // namespace

void op_twi(Cpu& cpu, uint32_t w) { trap_if(cpu, rd(w), cpu.gpr[ra(w)], simm(w)); }

void op_tw(Cpu& cpu, uint32_t w) { trap_if(cpu, rd(w), cpu.gpr[ra(w)], cpu.gpr[rb(w)]); }

void op_sc(Cpu& cpu, uint32_t) { cpu.raise_exception(exception_system_call); }

void op_rfi(Cpu& cpu, uint32_t) {
    uint32_t target = cpu.srr0 & ~3u;
    cpu.next_pc = target;
    // An interrupt that became pending while EE was clear is taken here, returning to target.
    cpu.set_msr(cpu.srr1);
    cpu.check_pc(target);
}

}  // namespace ppc
