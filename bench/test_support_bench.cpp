// What the fixture builders cost, so that tests that make full-size synthetic ROM sets know
// what they pay.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/crc_forge.h"
#include "tests/support/zip_builder.h"

namespace {

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t((i * 2654435761u) >> 13);
    return data;
}

void forge_crc_of_a_rom_file(benchmark::State& state) {
    const std::vector<uint8_t> base = pattern(size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<uint8_t> data = base;
        qz3test::force_crc32(data, 0xC0FFEE00);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(forge_crc_of_a_rom_file)->Arg(1 << 20)->Arg(8 << 20);

void deflate_a_rom_file(benchmark::State& state) {
    const std::vector<uint8_t> base = pattern(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qz3test::raw_deflate(base).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(deflate_a_rom_file)->Arg(1 << 20);

}  // namespace
