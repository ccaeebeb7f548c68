// The localisation's costs: building the tables once, a lookup, filling places, rendering lines
// and mapping network texts back to their ids.

#include <benchmark/benchmark.h>

#include "localisation/line.h"
#include "localisation/lookup.h"
#include "localisation/lookup_tables.h"
#include "localisation/net_errors.h"

namespace {

void build_all_tables(benchmark::State& state) {
    for (auto _ : state) {
        tr::lookup_tables tables = tr::build_tables(tr::translation_tables, tr::translation_counts);
        benchmark::DoNotOptimize(tables.by_language[13].data());
    }
}
BENCHMARK(build_all_tables);

void lookup_one_text(benchmark::State& state) {
    std::uint16_t id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tr::lookup_in(id, 13));
        id = static_cast<std::uint16_t>((id + 1) % tr::text_count);
    }
}
BENCHMARK(lookup_one_text);

void format_a_text(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tr::format(tr::D_WINDOW_N, {{"n", "2"}, {"w", "1024"}, {"h", "768"}}));
}
BENCHMARK(format_a_text);

void render_a_nested_line(benchmark::State& state) {
    const tr::line l(tr::PLAYER_COULDNT_JOIN,
                     {{"why", tr::line::from_text("The connection to your opponent was lost.")}});
    const int language = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(l.text_in(language));
}
BENCHMARK(render_a_nested_line)->Arg(0)->Arg(13);

void map_a_network_text(benchmark::State& state) {
    const std::string text = state.range(0) ? "Couldn't use port 7700 (another program may have it): in use"
                                            : "Something the network layers never write.";
    for (auto _ : state) benchmark::DoNotOptimize(tr::from_net_error(text));
}
BENCHMARK(map_a_network_text)->Arg(0)->Arg(1);

}  // namespace
