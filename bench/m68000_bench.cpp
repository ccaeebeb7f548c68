// The 68000 in the sound board's slices (at most 256 cycles, 44,100 a second): NOPs, TRAP and
// RTE, a mixed program of moves, ALU operations, branches, MUL and DIV, and the cost of a slice
// that only resumes. "emulated_seconds" per wall second is the figure to watch: above 1 the
// processor keeps up with the sound board's clock; the target for the mixed load is 20.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "m68000/m68000_device.h"
#include "tests/support/files.h"

namespace {

class flat_bus : public m68000_bus {
public:
    flat_bus() : memory(0x1000000, 0) {}
    uint16_t read_word(int32_t space, uint32_t address, uint16_t) override {
        if (space == 2) return uint16_t(0x18 + ((address >> 1) & 7));
        return uint16_t(memory[address] << 8 | memory[address + 1]);
    }
    void write_word(uint32_t address, uint16_t data, uint16_t mask) override {
        if (mask & 0xff00) memory[address] = uint8_t(data >> 8);
        if (mask & 0x00ff) memory[address + 1] = uint8_t(data);
    }
    void set_word(uint32_t address, uint16_t value) {
        memory[address & 0xffffff] = uint8_t(value >> 8);
        memory[(address + 1) & 0xffffff] = uint8_t(value);
    }
    std::vector<uint8_t> memory;
};

// The programs run forward through memory; before they reach its end the instruction hook puts
// the processor back at 0x1000, between two instructions.
void rewind(m68000_device& cpu, const flat_bus& bus) {
    if (cpu.pc < 0xf00000) return;
    cpu.pc = 0x1002;
    cpu.next_address = 0x1004;
    cpu.ir = cpu.next_opcode = cpu.opcode = uint16_t(bus.memory[0x1000] << 8 | bus.memory[0x1001]);
    cpu.irc = cpu.data_in = uint16_t(bus.memory[0x1002] << 8 | bus.memory[0x1003]);
    cpu.predecode_constant();
    cpu.state = cpu.opcode_states[cpu.next_opcode];
}

// Returns the processor as the last slice left it.
m68000_record run_slices(benchmark::State& state, flat_bus& bus, int32_t slice, bool rewinds = true) {
    m68000_device cpu(&bus, 11289600);
    cpu.start();
    cpu.reset();
    if (rewinds) cpu.instruction_hook = [&](uint32_t) { rewind(cpu, bus); };
    int64_t cycles = 0;
    for (auto _ : state) {
        cpu.cycles_requested = slice;
        cpu.cycles = slice;
        cpu.run();
        cycles += slice;
    }
    state.counters["emulated_seconds"] = benchmark::Counter(double(cycles) / 11289600.0, benchmark::Counter::kIsRate);
    return cpu;
}

void nops(benchmark::State& state) {
    flat_bus bus;
    for (uint32_t a = 0; a < 0x1000000; a += 2) bus.set_word(a, 0x4e71);
    bus.set_word(0, 0x0000);
    bus.set_word(2, 0x8000);
    bus.set_word(4, 0x0000);
    bus.set_word(6, 0x1000);
    run_slices(state, bus, int32_t(state.range(0)));
}
BENCHMARK(nops)->Arg(256)->Arg(16)->Arg(1);

void trap_and_rte(benchmark::State& state) {
    flat_bus bus;
    for (uint32_t a = 0x1000; a < 0x1000000; a += 2)
        bus.set_word(a, 0x4e40);  // TRAP #0 everywhere: each returns to the next
    bus.set_word(2, 0x0800);      // the stack at 0x800, below the handler
    bus.set_word(6, 0x1000);
    bus.set_word(0x82, 0x0900);   // TRAP #0 vector
    bus.set_word(0x900, 0x4e73);  // RTE
    bus.set_word(0x902, 0x4e71);
    run_slices(state, bus, 256);
}
BENCHMARK(trap_and_rte);

// The program of m68000_mixed.s, which loops by itself.
void mixed_program(benchmark::State& state) {
    flat_bus bus;
    std::vector<uint8_t> image;
    std::string error;
    if (!qz3test::read_file(qz3test::fixture_path("bench_m68000_mixed.bin"), image, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (size_t i = 0; i < image.size(); ++i) bus.memory[i] = image[i];
    // A program that faulted would run on in exception sequences, much faster than it should.
    const m68000_record cpu = run_slices(state, bus, int32_t(state.range(0)), false);
    const bool started = state.iterations() * uint64_t(state.range(0)) > 1000;
    if (started && (cpu.pc < 0x400 || cpu.pc > 0x446 || cpu.state < 10))
        state.SkipWithError("the mixed program left its loop");
}
BENCHMARK(mixed_program)->Arg(256)->Arg(16);

}  // namespace
