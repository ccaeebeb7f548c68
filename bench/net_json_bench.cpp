// The JSON reader on a lobby-sized answer (a room list) and the writer on request texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "net/json.h"

namespace {

std::string room_list(int rooms) {
    std::string text = "{\"rooms\":[";
    for (int i = 0; i < rooms; ++i) {
        if (i) text += ',';
        text += "{\"code\":\"R" + std::to_string(i) + "\",\"host\":\"Player \\u0041" + std::to_string(i) +
                "\",\"players\":2,\"ping\":" + std::to_string(10 + i % 90) +
                ".5,\"open\":true,\"tags\":[\"qz3\",\"ranked\"]}";
    }
    return text + "],\"next\":null}";
}

void BM_json_parse_room_list(benchmark::State& state) {
    const std::string text = room_list(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        qznet::json::Value value;
        benchmark::DoNotOptimize(qznet::json::parse(text, value));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_json_parse_room_list)->Arg(10)->Arg(1000);

void BM_json_write_strings(benchmark::State& state) {
    std::vector<std::string> names(64, "a name with \"quotes\" and a\ttab");
    for (auto _ : state) benchmark::DoNotOptimize(qznet::json::write_strings(names));
}
BENCHMARK(BM_json_write_strings);

}  // namespace
