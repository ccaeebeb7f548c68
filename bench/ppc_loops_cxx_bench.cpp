// The loops of bench/ppc_loops written in plain C++ and compiled for the host: what the guest
// loops cost when nothing is emulated, as a yardstick for the interpreter and native code. The
// MIPS counter counts the guest instructions that one pass of each loop stands for, so the
// figures compare directly with bench_ppc_interpreter's and bench_ppcrec's.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t passes_per_iteration = 1 << 16;

void report(benchmark::State& state, int64_t passes, int guest_instructions) {
    int64_t instructions = passes * guest_instructions;
    state.SetItemsProcessed(instructions);
    state.counters["MIPS"] = benchmark::Counter(double(instructions) / 1e6, benchmark::Counter::kIsRate);
}

// alu_loop.s: addi, add, xor, rlwinm, subf, or., srawi, cmpw and bne each time round.
void alu_loop(benchmark::State& state) {
    uint32_t r3 = 0x12345678, r4 = 0, r5 = 1;
    int64_t passes = 0;
    for (auto _ : state) {
        for (int64_t k = 0; k < passes_per_iteration; ++k) {
            r4 += 1;
            uint32_t r6 = r4 + r5;
            uint32_t r7 = r6 ^ r3;
            uint32_t r8 = std::rotl(r7, 3) & 0xFFFFFFF8;
            uint32_t r9 = r6 - r8;
            uint32_t r10 = r9 | r4;
            uint32_t r11 = uint32_t(int32_t(r10) >> 2);
            benchmark::DoNotOptimize(r11);
        }
        passes += passes_per_iteration;
    }
    report(state, passes, 9);
}

// load_store_loop.s: twelve loads, stores and pointer steps over a 64 KB array.
void load_store_loop(benchmark::State& state) {
    std::vector<uint8_t> array(0x10000 + 32, 0);
    uint8_t* memory = array.data();
    auto load32 = [&](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, memory + at, 4);
        return v;
    };
    auto load16 = [&](uint32_t at) {
        uint16_t v;
        std::memcpy(&v, memory + at, 2);
        return v;
    };
    uint32_t p = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        for (int64_t k = 0; k < passes_per_iteration; ++k) {
            uint32_t r5 = load32(p) + 1;
            std::memcpy(memory + p, &r5, 4);
            memory[p + 6] = memory[p + 5];
            int16_t r7 = int16_t(load16(p + 8));
            std::memcpy(memory + p + 10, &r7, 2);
            uint32_t r8 = load16(p + 10);
            p += 16;
            std::memcpy(memory + p, &r8, 4);
            p &= 0xFFF0;
        }
        passes += passes_per_iteration;
    }
    benchmark::DoNotOptimize(memory);
    report(state, passes, 12);
}

// fp_loop.s: two loads, double and single arithmetic, a store and a load back, a compare, and
// the two branches: fourteen instructions.
void fp_loop(benchmark::State& state) {
    volatile double constants[2] = {1.25, 3.5};
    double scratch = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        for (int64_t k = 0; k < passes_per_iteration; ++k) {
            double f1 = constants[0], f2 = constants[1];
            double f3 = f1 + f2;
            double f4 = f3 * f1;
            double f5 = f4 * f2 + f3;
            double f6 = f5 - f4;
            double f7 = f6 / f2;
            double f8 = double(float(f7 * f1));
            double f9 = double(float(f8 + f2));
            scratch = f9;
            benchmark::DoNotOptimize(scratch);
            if (scratch < f1) benchmark::DoNotOptimize(f1);
        }
        passes += passes_per_iteration;
    }
    report(state, passes, 14);
}

BENCHMARK(alu_loop);
BENCHMARK(load_store_loop);
BENCHMARK(fp_loop);

}  // namespace
