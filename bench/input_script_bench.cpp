// Input scripts at their largest: 200,000 hold lines, one name each, frames 0 to 199,999 (4.4 MB),
// read from their file, and played over all their frames. Both must stay linear in the script's
// length: under a second each.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "board/input_script.h"
#include "tests/support/files.h"

namespace {

constexpr uint64_t holds = 200000;

std::string many_holds_script() {
    std::string text;
    for (uint64_t i = 0; i < holds; ++i) text += std::to_string(i) + " hold name" + std::to_string(i) + "\n";
    return text;
}

void read_many_holds(benchmark::State& state) {
    qz3test::TempDir dir;
    const std::string path = (dir / "holds.txt").string();
    std::ofstream(path) << many_holds_script();
    for (auto _ : state) {
        tk::InputScript script;
        std::string error;
        if (!script.read(path, error) || script.commands.size() != holds) state.SkipWithError(error.c_str());
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations() * holds), benchmark::Counter::kIsRate);
}

void play_many_holds(benchmark::State& state) {
    const std::string text = many_holds_script();
    for (auto _ : state) {
        tk::InputScript script;
        std::string error;
        if (!script.parse(text, "holds.txt", error)) state.SkipWithError(error.c_str());
        uint8_t inputs[24] = {};
        for (uint64_t frame = 0; frame < holds; ++frame) script.frame(inputs, frame);
        if (script.holds.size() != holds) state.SkipWithError("a hold went missing");
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations() * holds), benchmark::Counter::kIsRate);
}

BENCHMARK(read_many_holds)->Unit(benchmark::kMillisecond);
BENCHMARK(play_many_holds)->Unit(benchmark::kMillisecond);

}  // namespace
