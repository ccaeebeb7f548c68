// The whole sound board for one board frame, SoundBoard::run(0.017384): the 68000 in its
// slices (waiting in STOP, 44,100 slices a second) and both KLANG chips with all 64 slots
// sounding and a full 128-step DSP program each, mixed and limited at the volume setting's
// highest gain. "realtime" is how many times faster than real time that is; the sound thread
// must stay well above 1 while the game thread runs beside it.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/klang_busy.h"
#include "sound/sound_board.h"

namespace {

// A sound program that waits in STOP: the vectors, then STOP #0x2700 at 0x600008. The ROM
// holds each word low byte first.
std::vector<uint8_t> stop_program() {
    const uint16_t words[] = {0x000F, 0xFFF0, 0x0060, 0x0008, 0x4E72, 0x2700};
    std::vector<uint8_t> rom;
    for (uint16_t w : words) {
        rom.push_back(uint8_t(w));
        rom.push_back(uint8_t(w >> 8));
    }
    return rom;
}

// Arguments: music and effects gains other than 1 (the routing path), slots keyed per chip.
void sound_board_one_board_frame(benchmark::State& state) {
    const std::vector<uint8_t> program = stop_program();
    const std::vector<uint8_t> samples;
    snd::SoundBoard board;
    board.set_roms(&program, &samples);
    board.reset();
    board.master_gain = 4.0;
    if (state.range(0)) board.set_gains(0.8f, 0.7f);
    for (uint32_t c = 0; c < 2; ++c) {
        const uint32_t base = c == 0 ? 0x100000 : 0x300000;
        klangbench::load_busy_chip(
            [&board, base](uint32_t address, uint16_t value) { board.bus->write_word(base + address, value, 0xFFFF); },
            board.ram[c], c + 1, int(state.range(1)), 128);
    }
    std::vector<int16_t> out;
    int64_t frames = 0;
    for (auto _ : state) {
        out.clear();
        board.run(0.017384, out);
        benchmark::DoNotOptimize(out.data());
        ++frames;
    }
    int active = 0;
    for (const auto& chip : board.chips)
        for (const snd::klang_device::slot& s : chip->slots) active += s.active;
    state.counters["active_slots"] = active;
    state.counters["realtime"] = benchmark::Counter(double(frames) * 0.017384, benchmark::Counter::kIsRate);
}
BENCHMARK(sound_board_one_board_frame)
    ->ArgNames({"routed", "slots"})
    ->Args({0, 32})  // the target: every slot and a full program on both chips
    ->Args({1, 32})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
