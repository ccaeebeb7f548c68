// The two KLANG chips' share of one sound-board frame (0.017384 s, 766 or 767 samples): both
// chips generating with all 64 slots sounding (loops, LFOs, frequency modulation, DSP sends)
// and a full 128-step DSP program with delay-ring traffic, and a lighter load for comparison.
// The "realtime" counter is how many times faster than real time that is.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/klang_busy.h"
#include "sound/klang_device.h"

namespace {

struct Chip {
    std::vector<uint16_t> ram = std::vector<uint16_t>(1 << 19);
    uint64_t now = 0;
    std::unique_ptr<snd::klang_device> chip;

    Chip() {
        snd::klang_device::callbacks cb;
        cb.sample_clock = [this] { return now; };
        chip = std::make_unique<snd::klang_device>(22579200, ram.data(), 1 << 20, cb);
    }
    void write(uint32_t address, uint16_t value) { chip->bus_write(address >> 1, value, 0xFFFF); }
};

// Arguments: music and effects gains other than 1 (the routing path), slots keyed per chip,
// DSP program steps.
void two_chips_one_board_frame(benchmark::State& state) {
    Chip chips[2];
    for (uint32_t c = 0; c < 2; ++c) {
        Chip& chip = chips[c];
        klangbench::load_busy_chip([&chip](uint32_t address, uint16_t value) { chip.write(address, value); }, chip.ram,
                                   c + 1, int(state.range(1)), int(state.range(2)));
    }
    for (Chip& c : chips) {
        if (state.range(0)) {
            c.chip->category_hook = [](int slot) { return slot >= 20; };
            c.chip->set_gain(0, 0.8f);
            c.chip->set_gain(1, 0.7f);
        }
    }
    double fraction = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        const double x = 0.017384 * 44100 + fraction;
        const uint64_t n = uint64_t(x);
        fraction = x - double(n);
        for (Chip& c : chips) {
            c.now += n;
            c.chip->catch_up();
            benchmark::DoNotOptimize(c.chip->output.data());
            c.chip->output.clear();
        }
        samples += int64_t(n);
    }
    int active = 0;
    for (Chip& c : chips)
        for (const snd::klang_device::slot& s : c.chip->slots) active += s.active;
    state.counters["active_slots"] = active;
    state.counters["dsp_steps"] = chips[0].chip->dsp.program_length;
    state.counters["realtime"] = benchmark::Counter(double(samples) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(two_chips_one_board_frame)
    ->ArgNames({"routed", "slots", "steps"})
    ->Args({0, 32, 128})  // the worst case: every slot and a full program
    ->Args({1, 32, 128})
    ->Args({0, 16, 64})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
