// The benchmarks' busy sound chip: every slot of its share sounding (forward loops over a sine,
// LFOs, frequency modulation on odd slots, DSP sends) and a DSP program of the given length
// with delay-ring traffic in every odd step, loaded through the chip's register window.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace klangbench {

inline uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// write(byte address in the chip's window, word); ram: the chip's sound RAM as host-order words.
template <typename Write>
void load_busy_chip(Write&& write, std::vector<uint16_t>& ram, uint32_t seed, int slots, int steps) {
    constexpr uint32_t wave = 0x40000;  // 1,024-sample sine, above the delay ring
    for (int i = 0; i < 1024; ++i)
        ram[(wave >> 1) + uint32_t(i)] = uint16_t(int16_t(std::lround(9000 * std::sin(i * 2 * M_PI / 1024 * 3))));
    write(0x400, 0x000F);
    write(0x402, 0x0080);  // a 16,384-word ring
    uint32_t r = seed;
    uint16_t word0 = 0;
    for (int s = 0; s < 32; ++s) {
        const uint32_t base = uint32_t(s) * 0x20;
        const uint16_t key = s < slots ? 0x0800 : 0;
        const uint16_t w0 = uint16_t(0x0020 | ((wave >> 16) & 0xF) | key);  // forward loop
        if (s == 0) word0 = w0;
        write(base + 0x00, w0);
        write(base + 0x02, uint16_t(wave));
        write(base + 0x04, 0);
        write(base + 0x06, 1024);
        write(base + 0x08, uint16_t(4 << 11 | 6 << 6 | 28));
        write(base + 0x0A, uint16_t(15 << 10 | 3 << 5 | 10));
        write(base + 0x0C, uint16_t(lcg(r) & 0x3F));
        write(base + 0x0E, (s & 1) ? uint16_t(4 << 12 | 63 << 6 | 62) : 0);  // odd slots take FM
        write(base + 0x10, uint16_t(((int(lcg(r) % 5) - 2) & 15) << 11 | (lcg(r) & 0x3FF)));
        write(base + 0x12, uint16_t((12 + s % 16) << 10 | (s & 3) << 8 | 6 << 5 | ((s >> 2) & 3) << 3 | 2));
        write(base + 0x14, uint16_t((s & 15) << 3 | 5));
        write(base + 0x16, uint16_t(6 << 13 | (s & 31) << 8 | 5 << 5 | (s & 31)));
    }
    write(0x000, uint16_t(word0 | 0x1000));  // execute: the keyed ones start

    for (int k = 0; k < 64; ++k) write(0x700 + 2 * uint32_t(k), uint16_t(lcg(r)));
    for (int k = 0; k < 32; ++k) write(0x780 + 2 * uint32_t(k), uint16_t(lcg(r) & 0x3FFF));
    uint16_t program[512];
    for (int step = 0; step < 128; ++step) {
        if (step >= steps) {
            program[4 * step] = program[4 * step + 1] = program[4 * step + 2] = program[4 * step + 3] = 0;
            continue;
        }
        program[4 * step] = uint16_t(lcg(r) & 0x7FFF);
        program[4 * step + 1] = uint16_t((lcg(r) & 0xE03F) | (lcg(r) % 50) << 6);  // inputs 0-49 only
        program[4 * step + 2] = uint16_t(lcg(r) | ((step & 1) ? 0x6000 : 0));      // odd steps read and write the ring
        program[4 * step + 3] = uint16_t(lcg(r) & 0x7FFF);
    }
    // The word at 0xBF0 (step 126's first) starts the program, so it goes last.
    for (int k = 0; k < 512; ++k)
        if (0x800 + 2 * k != 0xBF0) write(0x800 + 2 * uint32_t(k), program[k]);
    write(0xBF0, program[(0xBF0 - 0x800) / 2]);
}

}  // namespace klangbench
