// The differential tester: random programs (straight runs, branches inside the program, small
// counted and polling loops, traps, system calls, interrupts and decrementer events, floating
// point with every rounding mode and NaNs, stores into the code) run on the interpreter and
// through the dudodiiler, slice by slice, with fixed seeds. After every slice the records, RAM,
// the bus accesses, the cycles and the pending bits must be the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "cpu/ppc_instructions.h"

#include "tests/cpu/random_program.h"
#include "tests/cpu/twin.h"

#ifndef QZ3_DIFFERENTIAL_CASES
#define QZ3_DIFFERENTIAL_CASES 3000
#endif
#ifndef QZ3_DIFFERENTIAL_SUITE
#define QZ3_DIFFERENTIAL_SUITE Differential
#endif

namespace ppctest {
namespace {

constexpr uint32_t low_ram = 0x120000;  // vectors, program and data
constexpr uint32_t ram_end_watch = 0x7F0000;

// One case: "" when both sides agreed on every slice. With a cut, slice cut_slice gets
// cut_budget cycles and is the last (to narrow a difference down).
std::string run_case(uint32_t seed, Twin& twin, ppcrec::Stats& stats, int cut_slice = -1, int32_t cut_budget = 0,
                     bool list = false) {
    std::mt19937 random(seed);
    ProgramShape shape;
    shape.length = 8 + random() % 240;
    shape.self_modifying = random() % 6 == 0;
    shape.floating = random() % 4 != 0;
    shape.system = random() % 3 != 0;
    shape.branches = random() % 5 != 0;

    twin.restart();
    for (auto& [address, words] : exception_handlers()) twin.place(address, words);
    twin.place(shape.start, random_program(random, shape));
    twin.place(data_area, random_data(random));
    random_state(random, shape, twin.interpreted().cpu);
    ppc::Cpu copy = twin.interpreted().cpu;
    Side& native = twin.native();
    copy.attach(&native.bus, native.bus.ram.data(), native.bus.rom.data());
    native.cpu = copy;
    // Mostly every word is an entry, as a game's list names the code that discovery would not
    // find; sometimes the start alone.
    std::vector<uint32_t> entries = {shape.start};
    if (random() % 4 != 0)
        for (uint32_t a = shape.start + 4; a < shape.start + 4 * shape.length; a += 4) entries.push_back(a);
    if (!twin.compile(shape.start + 4 * shape.length, entries, &stats)) return "the dudodiiler could not compile";
    twin.watch(0, low_ram);
    twin.watch(ram_end_watch, ppc::ram_size);

    // QZ3_DIFFERENTIAL_SEED=n runs that seed alone and lists its program.
    if (list) {
        for (uint32_t a = shape.start; a < shape.start + 4 * shape.length; a += 4) {
            uint32_t w;
            std::memcpy(&w, twin.native().bus.ram.data() + a, 4);
            std::printf("%05X %08X %-8s%s\n", a, w, ppc::instruction_name(w).c_str(),
                        twin.rec().entry_of(a) ? "" : " (not compiled)");
        }
    }

    int32_t total = 2000 + int32_t(random() % 20000);
    for (int slice = 0; total > 0 && !twin.interpreted().cpu.error; ++slice) {
        int32_t budget;
        switch (random() % 4) {
        case 0: budget = 1 + int32_t(random() % 8); break;
        case 1: budget = 1 + int32_t(random() % 200); break;
        default: budget = 1 + int32_t(random() % 4000); break;
        }
        if (slice == cut_slice) budget = cut_budget;
        if (random() % 12 == 0) {
            twin.set([](ppc::Cpu& cpu) { cpu.set_external_interrupt(true); });
            if (std::string difference = record_difference(twin.interpreted().cpu, twin.native().cpu);
                !difference.empty())
                return "after raising the line: " + difference;
        }
        std::string difference = twin.run(budget);
        if (list)
            std::printf("slice %d: %d cycles, pc %08X/%08X, dec %08X, msr %X, pending %X, r16 %X\n", slice, budget,
                        twin.interpreted().cpu.pc, twin.native().cpu.pc, twin.interpreted().cpu.dec,
                        twin.interpreted().cpu.msr, twin.interpreted().cpu.pending, twin.interpreted().cpu.gpr[16]);
        if (!difference.empty())
            return "slice " + std::to_string(slice) + " of " + std::to_string(budget) + " cycles: " + difference;
        total -= budget;
        if (slice == cut_slice) break;
    }
    return "";
}

// The shortest last slice that still shows the difference, with where each side stands.
[[maybe_unused]] void narrow(uint32_t seed, Twin& twin, const std::string& failure) {
    int slice = std::atoi(failure.c_str() + failure.find("slice ") + 6);
    ppcrec::Stats stats;
    for (int32_t budget = 1;; ++budget) {
        std::string difference = run_case(seed, twin, stats, slice, budget);
        if (!difference.empty()) {
            std::printf("slice %d first differs with %d cycles: %s\n  interpreted pc %08X, native pc %08X\n", slice,
                        budget, difference.c_str(), twin.interpreted().cpu.pc, twin.native().cpu.pc);
            return;
        }
    }
}

#ifdef QZ3_PLANTED_FAULT
// Built against an addi emitter with a planted fault: the same seeds must show it, in the
// registers the wrong sums reach.
TEST(QZ3_DIFFERENTIAL_SUITE, a_fault_in_one_native_emitter_makes_cases_differ) {
    Twin twin;
    ppcrec::Stats stats;
    int differing = 0;
    std::string first;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::string failure = run_case(seed, twin, stats);
        if (failure.empty()) continue;
        if (first.empty()) first = "seed " + std::to_string(seed) + ": " + failure;
        ++differing;
    }
    EXPECT_GT(differing, 10) << "of 200 seeds; the first: " << first;
    EXPECT_NE(first.find(" native; "), std::string::npos) << first;
}
#else
TEST(QZ3_DIFFERENTIAL_SUITE, random_programs_run_alike_natively_and_interpreted) {
    Twin twin;
    ppcrec::Stats stats;
    uint64_t compiled = 0, native = 0, all_cycles = 0;
    int failures = 0;
    // QZ3_DIFFERENTIAL_FROM=n runs the same number of seeds from n on.
    uint32_t first = 1;
    if (const char* from = std::getenv("QZ3_DIFFERENTIAL_FROM")) first = uint32_t(std::strtoul(from, nullptr, 10));
    uint32_t last = first + QZ3_DIFFERENTIAL_CASES - 1;
    if (const char* only = std::getenv("QZ3_DIFFERENTIAL_SEED"))
        first = last = uint32_t(std::strtoul(only, nullptr, 10));
    for (uint32_t seed = first; seed <= last && failures < 5; ++seed) {
        std::string failure = run_case(seed, twin, stats, -1, 0, first == last);
        if (!failure.empty()) {
            ADD_FAILURE() << "seed " << seed << ": " << failure;
            ++failures;
            if (first == last) narrow(seed, twin, failure);
        }
        compiled += stats.instructions;
        all_cycles += twin.native().cpu.total_cycles;
        native += stats.native;
    }
    // The cases must exercise native code, not only the interpreter.
    if (first != last) {
        EXPECT_GT(native, compiled / 2);
        EXPECT_GT(twin.rec().counts.native_cycles, all_cycles / 2);
    }
}

#endif

#if !defined(QZ3_DIFFERENTIAL_MANY) && !defined(QZ3_PLANTED_FAULT)
// With QZ3_REC_CALLS every instruction is an interpreter call: nothing counts as native, and
// the programs still run as on the interpreter.
TEST(QZ3_DIFFERENTIAL_SUITE, interpreter_call_mode_runs_alike_with_no_native_instruction) {
    ::setenv("QZ3_REC_CALLS", "1", 1);
    ppcrec::init_env();
    Twin twin;
    ppcrec::Stats stats;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::string failure = run_case(seed, twin, stats);
        EXPECT_EQ(failure, "") << "seed " << seed;
        EXPECT_EQ(stats.native, 0u) << "seed " << seed;
        if (!failure.empty()) break;
    }
    EXPECT_GT(twin.rec().counts.native_cycles, 0u);
    ::unsetenv("QZ3_REC_CALLS");
    ppcrec::init_env();
}
#endif

}  // namespace
}  // namespace ppctest
