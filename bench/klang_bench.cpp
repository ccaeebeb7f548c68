// The two KLANG chips' share of one sound-board frame (0.017384 s, 766 or 767 samples): both
// chips generating with all 64 slots sounding (loops, LFOs, frequency modulation, DSP sends)
// and a full 128-step DSP program with delay-ring traffic, and a lighter load for comparison.
// The "realtime" counter is how many times faster than real time that is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sound/klang_device.h"

namespace {

struct Chip {
    std::vector<uint16_t> ram = std::vector<uint16_t>(1 << 19);
    uint64_t now = 0;
    std::unique_ptr<klang_device> chip;

    Chip() {
        klang_device::callbacks cb;
        cb.sample_clock = [this] { return now; };
        chip = std::make_unique<klang_device>(22579200, ram.data(), 1 << 20, cb);
    }
    void write(uint32_t address, uint16_t value) { chip->bus_write(address >> 1, value, 0xFFFF); }
};

uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void load_busy_chip(Chip& c, uint32_t seed, int slots, int steps) {
    constexpr uint32_t wave = 0x40000;  // 1,024-sample sine, above the delay ring
    for (int i = 0; i < 1024; ++i)
        c.ram[(wave >> 1) + uint32_t(i)] = uint16_t(int16_t(std::lround(9000 * std::sin(i * 2 * M_PI / 1024 * 3))));
    c.write(0x400, 0x000F);
    c.write(0x402, 0x0080);  // a 16,384-word ring
    uint32_t r = seed;
    for (int s = 0; s < 32; ++s) {
        const uint32_t base = uint32_t(s) * 0x20;
        const uint16_t key = s < slots ? 0x0800 : 0;
        c.write(base + 0x00, uint16_t(0x0020 | ((wave >> 16) & 0xF) | key));  // forward loop
        c.write(base + 0x02, uint16_t(wave));
        c.write(base + 0x04, 0);
        c.write(base + 0x06, 1024);
        c.write(base + 0x08, uint16_t(4 << 11 | 6 << 6 | 28));
        c.write(base + 0x0A, uint16_t(15 << 10 | 3 << 5 | 10));
        c.write(base + 0x0C, uint16_t(lcg(r) & 0x3F));
        c.write(base + 0x0E, (s & 1) ? uint16_t(4 << 12 | 63 << 6 | 62) : 0);  // odd slots take FM
        c.write(base + 0x10, uint16_t(((int(lcg(r) % 5) - 2) & 15) << 11 | (lcg(r) & 0x3FF)));
        c.write(base + 0x12, uint16_t((12 + s % 16) << 10 | (s & 3) << 8 | 6 << 5 | ((s >> 2) & 3) << 3 | 2));
        c.write(base + 0x14, uint16_t((s & 15) << 3 | 5));
        c.write(base + 0x16, uint16_t(6 << 13 | (s & 31) << 8 | 5 << 5 | (s & 31)));
    }
    c.write(0x000, uint16_t(c.chip->slots[0].regs[0] | 0x1000));  // execute: the keyed ones start

    for (int k = 0; k < 64; ++k)
        c.write(0x700 + 2 * uint32_t(k), uint16_t(lcg(r)));
    for (int k = 0; k < 32; ++k)
        c.write(0x780 + 2 * uint32_t(k), uint16_t(lcg(r) & 0x3FFF));
    uint16_t program[512];
    for (int step = 0; step < 128; ++step) {
        if (step >= steps) {
            program[4 * step] = program[4 * step + 1] = program[4 * step + 2] = program[4 * step + 3] = 0;
            continue;
        }
        program[4 * step] = uint16_t(lcg(r) & 0x7FFF);
        program[4 * step + 1] = uint16_t((lcg(r) & 0xE03F) | (lcg(r) % 50) << 6);  // inputs 0-49 only
        program[4 * step + 2] = uint16_t(lcg(r) | ((step & 1) ? 0x6000 : 0));  // odd steps read and write the ring
        program[4 * step + 3] = uint16_t(lcg(r) & 0x7FFF);
    }
    // The word at 0xBF0 (step 126's first) starts the program, so it goes last.
    for (int k = 0; k < 512; ++k)
        if (0x800 + 2 * k != 0xBF0)
            c.write(0x800 + 2 * uint32_t(k), program[k]);
    c.write(0xBF0, program[(0xBF0 - 0x800) / 2]);
}

// Arguments: music and effects gains other than 1 (the routing path), slots keyed per chip,
// DSP program steps.
void two_chips_one_board_frame(benchmark::State& state) {
    Chip chips[2];
    load_busy_chip(chips[0], 1, int(state.range(1)), int(state.range(2)));
    load_busy_chip(chips[1], 2, int(state.range(1)), int(state.range(2)));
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
        for (const klang_device::slot& s : c.chip->slots)
            active += s.active;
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
