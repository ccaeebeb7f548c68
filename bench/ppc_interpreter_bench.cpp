// Interpreted guest instructions per second. Every instruction costs one cycle, so a run of
// N cycles executes N instructions; the MIPS counter is millions of those per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tests/support/files.h"
#include "tools/ppc_machine.h"

namespace {

constexpr int32_t cycles_per_run = 1 << 20;

void interpret(benchmark::State& state, const char* fixture) {
    auto machine = std::make_unique<ppctool::Machine>();
    std::string error;
    if (!machine->load_file(0x1000, qz3test::fixture_path(fixture).string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    machine->cpu.pc = machine->cpu.next_pc = 0x1000;
    uint64_t instructions = 0;
    for (auto _ : state) instructions += machine->cpu.run(cycles_per_run);
    if (machine->cpu.error) state.SkipWithError(machine->cpu.error_text);
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["MIPS"] = benchmark::Counter(double(instructions) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(interpret, alu_loop, "ppc_bench_alu.bin");
BENCHMARK_CAPTURE(interpret, load_store_loop, "ppc_bench_load_store.bin");
BENCHMARK_CAPTURE(interpret, branchy_loop, "ppc_bench_branchy.bin");
BENCHMARK_CAPTURE(interpret, fp_loop, "ppc_bench_fp.bin");

}  // namespace
