// Slot set-up for the chip tests: a slot's register fields by name, written through the
// register window as the 68000 would, and the synthetic waveforms the tests play.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <vector>

#include "tests/sound/klang_test_host.h"

namespace klangtest {

struct Voice {
    uint32_t start = 0x20000;  // byte address in sound RAM
    int loop_mode = 1;         // 0 none, 1 forward, 2 reverse, 3 alternating
    bool eight_bit = false;
    int source = 0;  // SSCTL
    bool invert = false, sign_flip = false;
    uint16_t loop_start = 0, loop_end = 64;
    int attack = 31, decay1 = 0, decay2 = 0, release = 31, decay_level = 0;
    bool hold = false, loop_start_link = false;
    int key_rate_scaling = 15;
    bool direct = false, stack_inhibit = false;
    int total_level = 0;
    int mod_level = 0, mod_x = 0, mod_y = 0;
    int octave = 0, frequency = 0;
    int lfo_frequency = 0, pitch_wave = 0, pitch_depth = 0, amp_wave = 0, amp_depth = 0;
    int dsp_select = 0, dsp_level = 0;
    int send = 7, pan = 0, return_level = 0, return_pan = 0;

    uint16_t word0() const {
        return uint16_t((sign_flip << 10) | (invert << 9) | (source << 7) | (loop_mode << 5) | (eight_bit << 4) |
                        ((start >> 16) & 0xF));
    }
};

// Writes every register of the slot through write(byte address in the chip's window, word);
// key on and execute are left to the caller.
template <typename Write>
void write_voice(Write&& write, int slot, const Voice& v) {
    write(slot_reg(slot, 0x00), v.word0());
    write(slot_reg(slot, 0x02), uint16_t(v.start));
    write(slot_reg(slot, 0x04), v.loop_start);
    write(slot_reg(slot, 0x06), v.loop_end);
    write(slot_reg(slot, 0x08), uint16_t(v.decay2 << 11 | v.decay1 << 6 | v.hold << 5 | v.attack));
    write(slot_reg(slot, 0x0A),
          uint16_t(v.loop_start_link << 14 | v.key_rate_scaling << 10 | v.decay_level << 5 | v.release));
    write(slot_reg(slot, 0x0C), uint16_t(v.stack_inhibit << 9 | v.direct << 8 | v.total_level));
    write(slot_reg(slot, 0x0E), uint16_t(v.mod_level << 12 | v.mod_x << 6 | v.mod_y));
    write(slot_reg(slot, 0x10), uint16_t((v.octave & 15) << 11 | v.frequency));
    write(slot_reg(slot, 0x12),
          uint16_t(v.lfo_frequency << 10 | v.pitch_wave << 8 | v.pitch_depth << 5 | v.amp_wave << 3 | v.amp_depth));
    write(slot_reg(slot, 0x14), uint16_t(v.dsp_select << 3 | v.dsp_level));
    write(slot_reg(slot, 0x16), uint16_t(v.send << 13 | v.pan << 8 | v.return_level << 5 | v.return_pan));
}

inline void set_voice(ChipRig& rig, int slot, const Voice& v) {
    write_voice([&rig](uint32_t address, uint16_t value) { rig.write(address, value); }, slot, v);
}

inline void key_on(ChipRig& rig, int slot) {
    const uint16_t w = rig.chip->slots[slot].regs[0];
    rig.write(slot_reg(slot, 0x00), uint16_t(w | 0x1800));
}

inline void key_off(ChipRig& rig, int slot) {
    const uint16_t w = rig.chip->slots[slot].regs[0];
    rig.write(slot_reg(slot, 0x00), uint16_t((w & ~0x0800) | 0x1000));
}

// Milliseconds for envelope rate indexes 2 to 63 to cross the 1,023 levels, as published.
inline const char* const attack_times =
    "8100 6900 6000 4800 4000 3400 3000 2400 2000 1700 1500 1200 1000 860 760 600 500 430 380 300 "
    "250 220 190 150 130 110 95 76 63 55 47 38 31 27 24 19 15 13 12 9.4 7.9 6.8 6 4.7 3.8 3.4 3 "
    "2.4 2 1.8 1.6 1.3 1.1 0.93 0.85 0.65 0.53 0.44 0.4 0.35 0 0";
inline const char* const decay_times =
    "118200 101300 88600 70900 59100 50700 44300 35500 29600 25300 22200 17700 14800 12700 11100 "
    "8900 7400 6300 5500 4400 3700 3200 2800 2200 1800 1600 1400 1100 920 790 690 550 460 390 340 "
    "270 230 200 170 140 110 98 85 68 57 49 43 34 28 25 22 18 14 12 11 8.5 7.1 6.1 5.4 4.3 3.6 3.1";

// The list as numbers, indexed by rate index (entries 0 and 1 are 0).
inline std::vector<double> rate_times(const char* text) {
    std::vector<double> values = {0, 0};
    std::istringstream in(text);
    double v;
    while (in >> v) values.push_back(v);
    return values;
}

// One cycle of a sine of `length` 16-bit samples, and a constant, at a byte address of sound
// RAM (host-order words).
inline void put_sine(std::vector<uint16_t>& ram, uint32_t address, int length, double amplitude = 16000.0) {
    for (int i = 0; i < length; ++i)
        ram[(address >> 1) + uint32_t(i)] =
            uint16_t(int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / length))));
}

inline void put_constant(std::vector<uint16_t>& ram, uint32_t address, int length, int16_t value) {
    for (int i = 0; i < length; ++i) ram[(address >> 1) + uint32_t(i)] = uint16_t(value);
}

inline void put_sine(ChipRig& rig, uint32_t address, int length, double amplitude = 16000.0) {
    put_sine(rig.ram, address, length, amplitude);
}

inline void put_constant(ChipRig& rig, uint32_t address, int length, int16_t value) {
    put_constant(rig.ram, address, length, value);
}

}  // namespace klangtest
