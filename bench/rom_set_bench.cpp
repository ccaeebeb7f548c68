// The ROM set loader on a full-size synthetic set (39 files, 106.5 MB, as large as the real
// set's regions make them), stored and deflated, and on a set of small files as a test's or the
// mini game's: load time and the peak memory of one load over what the process held before it.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <fstream>
#include <string>

#include "board/rom_set_loader.h"
#include "tests/board/rom_sets.h"
#include "tests/support/files.h"

namespace {

// Resident set and its peak in KiB, from /proc/self/status.
uint64_t status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
    return 0;
}

// Gives freed memory back to the system, so that the load's own use shows, and makes the peak
// resident set start again from the current one.
void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr uint64_t small_file = 4096;

// The set of full-size files, stored or deflated, or of 4 KB files (deflated).
const std::string& set_file(qz3test::ZipBuilder::Method method, bool small = false) {
    static qz3test::TempDir dir;
    static std::string paths[3];
    std::string& path = paths[small ? 2 : method == qz3test::ZipBuilder::Method::deflated];
    if (path.empty()) {
        path = (dir / (small                                             ? "small.zip"
                       : method == qz3test::ZipBuilder::Method::deflated ? "deflated.zip"
                                                                         : "stored.zip"))
                   .string();
        qz3test::ZipBuilder zip;
        qz3test::add_roms(zip, tk::qz3_game, 0, tk::qz3_game.rom_count, small ? small_file : 0, {method, ""});
        std::string error;
        if (!zip.write(path, error)) path.clear();
    }
    return path;
}

void load_set(benchmark::State& state, qz3test::ZipBuilder::Method method, bool small) {
    const std::string& zip = set_file(method, small);
    if (zip.empty()) {
        state.SkipWithError("could not write the set");
        return;
    }
    uint64_t peak = 0;
    for (auto _ : state) {
        reset_peak();
        const uint64_t before = status_kib("VmRSS:");
        tk::RomSet set = tk::RomSetLoader::load(zip, tk::qz3_game);
        if (!set.ok) state.SkipWithError(set.message.c_str());
        peak = std::max(peak, status_kib("VmHWM:") - before);
        benchmark::DoNotOptimize(set.fixed_rom.data());
    }
    state.counters["peak MiB"] = double(peak) / 1024;
    state.counters["archive MiB"] = double(std::filesystem::file_size(zip)) / (1024 * 1024);
}

void load_full_set(benchmark::State& state, qz3test::ZipBuilder::Method method) { load_set(state, method, false); }
void load_small_set(benchmark::State& state) { load_set(state, qz3test::ZipBuilder::Method::deflated, true); }

BENCHMARK_CAPTURE(load_full_set, stored, qz3test::ZipBuilder::Method::stored)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load_full_set, deflated, qz3test::ZipBuilder::Method::deflated)->Unit(benchmark::kMillisecond);
BENCHMARK(load_small_set)->Unit(benchmark::kMillisecond);

}  // namespace
