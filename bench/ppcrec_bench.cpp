// The dudodiiler: the interpreter benchmark's four loops run natively (guest instructions per
// second; every instruction costs one cycle), and the compile time and the revalidation time of
// a synthetic program image of 640 KB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu/ppc_instructions.h"
#include "cpu/ppcrec/rec.h"
#include "tests/support/files.h"
#include "tools/ppc_machine.h"

namespace {

constexpr int32_t cycles_per_run = 1 << 20;

void native(benchmark::State& state, const char* fixture) {
    auto machine = std::make_unique<ppctool::Machine>();
    std::string error;
    std::vector<uint8_t> bytes;
    if (!qz3test::read_file(qz3test::fixture_path(fixture), bytes, error) || !machine->load(0x1000, bytes, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint32_t> image((0x1000 + bytes.size() + 3) / 4);
    std::memcpy(image.data(), machine->bus.ram.data(), image.size() * 4);
    // Code reached only through computed branches (the branchy loop's bctrl) is never found
    // from the start: one run finds it, and the next compilation takes it in.
    ppcrec::Rec rec;
    const uint32_t entry = 0x1000;
    machine->cpu.rec = &rec;
    for (int pass = 0; pass < 2; ++pass) {
        if (!rec.compile(machine->cpu, image, &entry, 1, nullptr)) {
            state.SkipWithError("the dudodiiler could not compile");
            return;
        }
        machine->cpu.pc = machine->cpu.next_pc = entry;
        machine->cpu.run(cycles_per_run);
    }
    uint64_t instructions = 0;
    for (auto _ : state) instructions += machine->cpu.run(cycles_per_run);
    if (machine->cpu.error) state.SkipWithError(machine->cpu.error_text);
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["MIPS"] = benchmark::Counter(double(instructions) / 1e6, benchmark::Counter::kIsRate);
    state.counters["native share"] = double(rec.counts.native_cycles) / double(machine->cpu.total_cycles);
}

BENCHMARK_CAPTURE(native, alu_loop, "ppc_bench_alu.bin");
BENCHMARK_CAPTURE(native, load_store_loop, "ppc_bench_load_store.bin");
BENCHMARK_CAPTURE(native, branchy_loop, "ppc_bench_branchy.bin");
BENCHMARK_CAPTURE(native, fp_loop, "ppc_bench_fp.bin");

// 640 KB of instructions drawn from the instruction table, with a branch every few words so
// that discovery reaches them all, compiled from one entry.
std::vector<uint32_t> synthetic_image(size_t words) {
    std::mt19937 random(640);
    auto table = ppc::instruction_table();
    std::vector<uint32_t> image(words);
    for (size_t i = 0; i < words; ++i) {
        uint32_t word;
        if (i % 8 == 7) {
            word = 0x40820000 | uint32_t((random() % 64) * 4);  // bne ahead
        } else {
            do {
                const ppc::Instruction& row = table[random() % table.size()];
                word = (uint32_t(row.primary) << 26) | (random() & 0x03FFFFFF);
                if (row.form == ppc::Form::x || row.form == ppc::Form::xo)
                    word = (word & ~0x7FEu) | (uint32_t(row.extended) << 1);
                else if (row.form == ppc::Form::a)
                    word = (word & ~0x3Eu) | (uint32_t(row.extended) << 1);
            } while (!ppcrec::is_known(word) || (word >> 26) == 16 || (word >> 26) == 18 || (word >> 26) == 19);
        }
        image[i] = word;
    }
    return image;
}

void compile_640k(benchmark::State& state) {
    auto machine = std::make_unique<ppctool::Machine>();
    std::vector<uint32_t> image = synthetic_image(640 * 1024 / 4);
    const uint32_t entry = 0;
    ppcrec::Stats stats;
    for (auto _ : state) {
        ppcrec::Rec rec;
        if (!rec.compile(machine->cpu, image, &entry, 1, &stats)) {
            state.SkipWithError("the dudodiiler could not compile");
            return;
        }
    }
    state.counters["instructions"] = double(stats.instructions);
    state.counters["native"] = double(stats.native);
    state.counters["code KB"] = double(stats.code_bytes / 1024);
}

BENCHMARK(compile_640k)->Unit(benchmark::kMillisecond);

// What a state load costs the dudodiiler: every compiled word of the 640 KB image compared
// with RAM again (here RAM holds the program, the common case).
void revalidate_640k(benchmark::State& state) {
    auto machine = std::make_unique<ppctool::Machine>();
    std::vector<uint32_t> image = synthetic_image(640 * 1024 / 4);
    std::memcpy(machine->bus.ram.data(), image.data(), image.size() * 4);
    const uint32_t entry = 0;
    ppcrec::Rec rec;
    if (!rec.compile(machine->cpu, image, &entry, 1, nullptr)) {
        state.SkipWithError("the dudodiiler could not compile");
        return;
    }
    for (auto _ : state) rec.revalidate();
    if (rec.modified_count() != 0) state.SkipWithError("RAM differs from the image");
}

BENCHMARK(revalidate_640k)->Unit(benchmark::kMicrosecond);

}  // namespace
