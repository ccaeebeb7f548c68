// Random PowerPC programs for the differential tester: instructions drawn from the instruction
// table with their fields filled so that runs stay long and interesting (branch targets inside
// the program, loads and stores near a few base registers, returns through LR and CTR to code),
// exception handlers at the vectors, and registers that start with edge values.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "cpu/ppc_cpu.h"

namespace ppctest {

// Register conventions of the generated code:
//   r0-r19   values; the only registers that instructions write (besides loads with update)
//   r16-r18  also scratch of the exception handlers
//   r20-r23  small offsets for indexed accesses
//   r24-r27  bases of loads and stores: data in RAM, the end of RAM, the device, the code
//   r28-r31  addresses of instructions of the program, for mtlr and mtctr
struct ProgramShape {
    uint32_t start = 0x1000;      // where the program lies; its only entry
    uint32_t length = 64;         // words
    bool self_modifying = false;  // r27 points into the program instead of at data
    bool floating = true;         // floating-point instructions among the rest
    bool system = true;           // special registers, traps, system calls, MSR writes
    bool branches = true;         // false: long straight runs, few branches
};

inline constexpr uint32_t data_area = 0x100000;  // 64 KB of random words
inline constexpr uint32_t data_size = 0x10000;
inline constexpr uint32_t spin_word = 0x20;  // the decrementer handler counts here

// The handlers at 0x500, 0x700, 0x900 and 0xC00, as words.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> exception_handlers();

std::vector<uint32_t> random_program(std::mt19937& random, const ProgramShape& shape);

// Registers, FPSCR, MSR, the timers and the pending bits with edge values; the same record
// changes for both sides of a twin when given the same generator state.
void random_state(std::mt19937& random, const ProgramShape& shape, ppc::Cpu& cpu);

// Data words for the data area.
std::vector<uint32_t> random_data(std::mt19937& random);

// Instruction encodings.
namespace encoding {
uint32_t d(uint32_t op, uint32_t rt, uint32_t ra, uint32_t imm);
uint32_t x(uint32_t op, uint32_t rt, uint32_t ra, uint32_t rb, uint32_t xo, bool rc = false);
uint32_t b(uint32_t from, uint32_t to, bool link = false);
uint32_t bc(uint32_t bo, uint32_t bi, uint32_t from, uint32_t to, bool link = false);
uint32_t mtspr(uint32_t spr, uint32_t rs);
uint32_t mfspr(uint32_t rt, uint32_t spr);
inline constexpr uint32_t rfi = 0x4C000064;
inline constexpr uint32_t nop = 0x60000000;
}  // namespace encoding

}  // namespace ppctest
