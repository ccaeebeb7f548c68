// A PowerPC machine for tests: one instruction or a small program, registers set and
// compared by name, and tables of (instruction, registers before, registers after).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/ppc_cpu.h"
#include "tools/ppc_machine.h"

namespace ppctest {

// A register by its ppc-run name (r3, f1, cr, cr1, xer, ...), or "error" (0 or 1), or a guest
// word in RAM written "@" and the hex address ("@2000").
struct Reg {
    std::string name;
    uint64_t value;
};
using Regs = std::vector<Reg>;

uint64_t bits(double d);
double from_bits(uint64_t b);

class Harness {
public:
    static constexpr uint32_t code_address = 0x1000;

    Harness();

    ppctool::Machine& machine() { return *machine_; }
    ppc::Cpu& cpu() { return machine_->cpu; }
    ppctool::FlatBus& bus() { return machine_->bus; }

    // A fresh record after reset, about to run at code_address; memory is kept.
    void restart();
    void set(const Regs& regs);
    // Every named register must hold its value; failures name the context.
    void expect(const Regs& regs, const std::string& context);
    uint64_t get(const std::string& name);

    // Places the word at code_address and runs it as the only instruction of a run.
    void execute(uint32_t word);
    // Places the words from code_address on.
    void place(const std::vector<uint32_t>& words, uint32_t address = code_address);

    uint32_t peek32(uint32_t address);
    void poke32(uint32_t address, uint32_t value);

private:
    std::unique_ptr<ppctool::Machine> machine_;
};

// One row of a table: the instruction as assembly text, the registers before, after.
struct Case {
    std::string text;
    Regs in;
    Regs out;
};

// Runs every row on a fresh record; a row that expects no "error" also expects none latched.
void run_cases(Harness& harness, const std::vector<Case>& cases);

}  // namespace ppctest
