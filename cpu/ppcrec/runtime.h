// The plain functions that the native code calls, with their context passed explicitly, and
// the one rule of cycle accounting that the native code and `enter` share.
#pragma once

#include <cstdint>

#include "cpu/ppc_cpu.h"

namespace ppcrec {

class Rec;
struct SpinLoop;

// The cycles-left value down to which native code may run without anything happening: the
// decrementer event when it lies ahead in this run, otherwise 0, the run's end. A block of n
// instructions may start with c cycles left only when c - n is above it. Only a decrementer
// write or a new run moves it; the native code computes the same value after every call out.
inline int32_t event_floor(const ppc::Cpu& cpu) {
    int32_t event = cpu.dec_event;
    return event > 0 && event < cpu.cycles_left ? event : 0;
}

// The native entry for the CPU's next instruction address, or null when native code must not
// go on: disabled, a compiled word modified, an error latched, no cycles left, or the address
// outside the compiled code.
const void* lookup_entry(Rec* rec);

// The CPU's bus, values zero-extended (8-bit masked to 0xFF, 16-bit to 0xFFFF).
uint32_t bus_read8(ppc::Cpu* cpu, uint32_t address);
uint32_t bus_read16(ppc::Cpu* cpu, uint32_t address);
uint32_t bus_read32(ppc::Cpu* cpu, uint32_t address);
void bus_write8(ppc::Cpu* cpu, uint32_t address, uint32_t value);
void bus_write16(ppc::Cpu* cpu, uint32_t address, uint32_t value);
void bus_write32(ppc::Cpu* cpu, uint32_t address, uint32_t value);

void note_write_call(Rec* rec, uint32_t address);
// Pending bit 2 set and pending interrupts checked, as when the decrementer passes zero.
void raise_dec(ppc::Cpu* cpu);
uint32_t check_pc(ppc::Cpu* cpu, uint32_t address);  // 1 when valid; otherwise latches the error
// One instruction on the interpreter (counted when profiling is on).
void interpret_one(ppc::Cpu* cpu, uint32_t word);
void spin_skip(ppc::Cpu* cpu, const SpinLoop* loop);

// What the native code does after an instruction that called out (the record's addresses are
// the instruction's and cycles_left is exact before it): the instruction's cycle is counted and
// the decrementer event taken if it falls there; then
inline constexpr int32_t resume_chain = -1;  // the next address changed, or the event was taken
inline constexpr int32_t resume_leave = -2;  // out of cycles, an error, or compiled code modified
// or else the event floor for the instructions that follow in a straight line from `next`.
int32_t resume(ppc::Cpu* cpu, Rec* rec, uint32_t next);
// interpret_one, then resume: the interpreter call of an instruction that needs its addresses.
int32_t interpret_and_resume(ppc::Cpu* cpu, Rec* rec, uint32_t word, uint32_t next);

}  // namespace ppcrec
