// The worst frame a rollback session asks of the board, on the mini game, dudodiiled: the load of
// the state seven frames back, the seven frames run again, each with its save, then this frame's
// save and run. Saves go into a ring of nine slots as the session keeps them, so each save is a
// delta over the state nine frames older. The counters show save, load and run apart, in ms per
// worst frame. Run it on two cores: taskset -c 0,1 bench/bench_netplay.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "net/adapter.h"
#include "net/host_settings.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

constexpr int rollback_depth = 7;
constexpr int slots = rollback_depth + 2;

struct Match {
    tk::Tarsus board;
    ppcrec::Rec rec;
    qz3net::Adapter adapter{board};
    std::vector<std::vector<uint8_t>> ring = std::vector<std::vector<uint8_t>>(slots);
    std::mt19937 rng{7};

    bool start(std::string& error) {
        if (!qz3test::load_mini_game(board, error)) return false;
        adapter.dudodiile = [this] {
            if (rec.compile(board.cpu, board.code_image(), board.desc->entries, board.desc->entry_count, nullptr))
                board.cpu.rec = &rec;
        };
        if (!adapter.start(qz3net::host_settings(adapter)) || board.cpu.rec == nullptr) {
            error = "the match did not start dudodiiled";
            return false;
        }
        for (auto& slot : ring) adapter.save(slot);
        for (int i = 0; i < 40; ++i) frame(false);
        return true;
    }
    void frame(bool replaying) {
        adapter.save(ring[adapter.frame % slots]);
        step(replaying);
    }
    void step(bool replaying) {
        const uint16_t inputs[2] = {uint16_t(rng() & 0x3FF), uint16_t(rng() & 0x3FF)};
        adapter.step(inputs, replaying);
    }
};

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<Match> started(benchmark::State& state) {
    auto match = std::make_unique<Match>();
    std::string error;
    if (!match->start(error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return match;
}

void worst_frame(benchmark::State& state) {
    auto match = started(state);
    if (!match) return;
    double save_ms = 0, load_ms = 0, run_ms = 0;
    for (auto _ : state) {
        using clock = std::chrono::steady_clock;
        const uint32_t back = match->adapter.frame - rollback_depth;
        auto t = clock::now();
        if (!match->adapter.load(match->ring[back % slots])) state.SkipWithError("the state did not load");
        load_ms += ms_since(t);
        for (int i = 0; i <= rollback_depth; ++i) {
            // The seven re-run frames with their saves, then this frame's save and run.
            t = clock::now();
            match->adapter.save(match->ring[match->adapter.frame % slots]);
            save_ms += ms_since(t);
            t = clock::now();
            match->step(i < rollback_depth);
            run_ms += ms_since(t);
        }
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = save_ms / n;
    state.counters["load_ms"] = load_ms / n;
    state.counters["run_ms"] = run_ms / n;
    state.counters["one_save_ms"] = save_ms / n / (rollback_depth + 1);
    state.counters["one_run_ms"] = run_ms / n / (rollback_depth + 1);
}

// One ordinary frame: its save (a delta over nine frames) and its run.
void plain_frame(benchmark::State& state) {
    auto match = started(state);
    if (!match) return;
    for (auto _ : state) match->frame(false);
}

BENCHMARK(worst_frame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(plain_frame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
