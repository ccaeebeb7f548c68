// The test harness of the 68000 and its handler families: a bus that records every access on
// 16 MB of memory, a machine made of the two, instruction placement, running one instruction to
// the next boundary under any slicing, and the resume property that every handler pair must keep.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "m68000/m68000_device.h"

namespace m68ktest {

// The NOP that the tests place after an instruction, and that handlers hold.
inline constexpr uint16_t nop = 0x4e71;
// Bus logs as m68k-step prints them (access_lines).
using lines = std::vector<std::string>;

// One bus access as the recording bus saw it.
struct bus_access {
    uint64_t start = 0;  // cycle at which it began, counted from the start of the run
    bool write = false;
    int32_t space = 0;     // 0 data, 1 program, 2 CPU space; a write is always data
    uint32_t address = 0;  // as the bus was given it: even, 24 bits
    uint16_t mask = 0;
    uint16_t data = 0;  // the word returned, or the word written
    bool operator==(const bus_access&) const = default;
};
std::string describe(const bus_access& access);
// The access as m68k-step prints it: "r program 001000 ffff 4e71" (a write's space is data).
std::string access_line(const bus_access& access);
std::vector<std::string> access_lines(const std::vector<bus_access>& log);
void PrintTo(const bus_access& access, std::ostream* out);

class recording_bus : public m68000_bus {
public:
    recording_bus();
    uint16_t read_word(int32_t space, uint32_t address, uint16_t mask) override;
    void write_word(uint32_t address, uint16_t data, uint16_t mask) override;

    // Memory, addressed by the low 24 bits; big-endian words.
    uint8_t& byte(uint32_t address) { return memory_[address & 0xffffff]; }
    uint16_t word(uint32_t address) const;
    void set_word(uint32_t address, uint16_t value);
    void set_long(uint32_t address, uint32_t value);
    void fill_random(std::mt19937& rng);

    // The cycle clock of the log: the device whose slice counter it reads, and the cycle at which
    // the running slice began.
    void attach(m68000_device* cpu) { cpu_ = cpu; }
    uint64_t slice_start = 0;

    // Asserts interrupt level `level` while access number `access` (0 is the first one logged)
    // is in progress.
    void raise_during(size_t access, int32_t level);
    void no_raise() { raise_at_ = SIZE_MAX; }

    // Every access since the log was last cleared.
    std::vector<bus_access> log;

    // Bytes written since start_journal, with their values now; roll_back restores them.
    void start_journal();
    void roll_back();
    std::map<uint32_t, uint8_t> written() const;

private:
    void record(bool write, int32_t space, uint32_t address, uint16_t mask, uint16_t data);

    std::vector<uint8_t> memory_;
    m68000_device* cpu_ = nullptr;
    size_t raise_at_ = SIZE_MAX;
    int32_t raise_level_ = 0;
    std::vector<std::pair<uint32_t, uint8_t>> journal_;  // address, byte before the first write
    std::vector<bool> journaled_;
};

// A 68000 on a recording bus, started and reset.
struct machine {
    machine();
    recording_bus bus;
    m68000_device cpu;
};

// Puts the processor at the boundary before the instruction at `address`, as the end of the
// previous instruction leaves it: the first two words in ir/next_opcode/opcode and irc/data_in,
// pc and next_address, the opcode's constant and state, a trace requested when sr has T.
// place_instruction also writes the words to memory there.
void set_boundary(m68000_device& cpu, uint32_t address, uint16_t opcode, uint16_t next_word);
void place_instruction(machine& m, uint32_t address, std::initializer_list<uint16_t> words);
void place_words(machine& m, uint32_t address, const std::vector<uint16_t>& words);
// Sets sr as an instruction would: the stack pointer and the interrupt state follow it.
void set_sr(m68000_device& cpu, uint16_t sr);

struct run_result {
    std::vector<bus_access> log;
    // From the start to the next instruction boundary; after a halt, to the end of the last
    // access (the halted state spends what is left of every slice, so the halt itself has no
    // time that the slicing does not change).
    uint64_t cycles = 0;
    bool boundary = false;               // the boundary was reached within the limit
    bool halted = false;                 // or the processor halted (a double fault) before it
    m68000_record record;                // there
    std::map<uint32_t, uint8_t> memory;  // bytes written, with their final values
};

// Runs the processor from where it stands, through the exception sequences that follow, until
// the next instruction boundary: the start of a state 10 or above; or until it halts. Slices
// have the lengths given, the last one repeated; `limit` cycles in all at most.
run_result run_instruction(machine& m, const std::vector<int32_t>& slices, uint64_t limit = 100000);
run_result run_whole(machine& m, uint64_t limit = 100000);

// Points every vector n at a handler of its own, two NOPs at handler_address(n), and the
// supervisor stack pointer at 0x8000, so that where a run ends tells which exception it took.
constexpr uint32_t handler_address(uint32_t vector) { return 0xf000 + 4 * vector; }
void vectors_to_handlers(machine& m);

// A run's accesses and internal cycles in bus order, as "i2 p r w p": p a program-space word
// read, r a data read or a byte read in program space, w a write, iN N cycles without an access
// (also after the last access).
std::string bus_sequence(const run_result& run);
// The same in the notation of the timing tables, as "+2 P R W": P a program-space read, R and W
// a data word read and write, r and w a byte read and write, +N N cycles without an access.
std::string bus_tokens(const run_result& run);

// The seven words that the address error sequence pushes, read at the supervisor stack pointer
// once it has run.
struct address_error_frame {
    uint16_t status = 0;       // bits 5-15 of the instruction word, the access type, 4 with S
    uint32_t address = 0;      // the faulting access, all 32 bits
    uint16_t instruction = 0;  // next_opcode at the fault
    uint16_t sr = 0;
    uint32_t pc = 0;
};
address_error_frame read_address_error_frame(const machine& m);
// The frame as a run wrote it, at the stack pointer it ended with: for a run of
// expect_resumable, which leaves memory as it was before the run. Bytes it did not write read 0.
address_error_frame read_address_error_frame(const run_result& run);
// The cycles of the address error sequence itself, from the fault to its handler's first
// instruction.
constexpr uint64_t address_error_sequence_cycles = 50;

// The resume property. From the machine as it stands, the instruction runs whole; then once for
// every access k with a first slice that ends right after it; then in slices of one cycle. Every
// run must make the same accesses at the same cycles and end with the same record, memory and
// cycle count, at the same boundary or in the same halt. Failures are reported as test
// failures; the machine is left as it stood, and the whole run is returned.
run_result expect_resumable(machine& m, const std::string& what = {});

// The names of the record's fields that differ between a and b.
std::string record_differences(const m68000_record& a, const m68000_record& b);

// A random situation in which the processor is about to run `state`: random registers, flags
// and interrupt lines; for an instruction form, an opcode of the form at a random address with
// random words after it; for an exception sequence, what enters it. Vectors and the supervisor
// stack pointer are kept even, so that most exception sequences that follow reach their
// handler (an instruction can still make the stack pointer odd, and the exception after it then
// halts in a double fault). The memory is the caller's (fill it at random once).
void randomise(machine& m, std::mt19937& rng, m68000_record::exec_state state);

// Programs assembled beside the tests. load_program copies the fixture <file> into memory at
// `address`. run_until_stop puts the processor at the boundary before the instruction at
// `entry` and runs slices of the lengths given (the last one repeated) until it waits in STOP;
// false when it does not within `limit` cycles, or when the processor halts.
bool load_program(machine& m, const char* file, uint32_t address, std::string& error);
bool run_until_stop(machine& m, uint32_t entry, const std::vector<int32_t>& slices, uint64_t limit = 20000000);

}  // namespace m68ktest
