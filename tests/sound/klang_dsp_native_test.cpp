// The DSP program as native code against the interpreter: random programs over random state,
// fed random inputs, must leave exactly the same state after every pass; and when the native
// code is made and dropped.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sound/klang_dsp.h"

namespace {

struct Dsp {
    std::vector<uint16_t> ram;
    snd::klang_dsp dsp;
};

uint32_t bits(std::mt19937& rng, int n) { return uint32_t(rng()) & ((1u << n) - 1); }

// A random program with random registers, work values, inputs and memory. Some programs end
// their pass early (an input address past 49); some RAMs are shorter than the DSP's addresses
// reach, so that words past the end are met.
void randomise(Dsp& d, std::mt19937& rng) {
    const uint32_t sizes[] = {1u << 20, 1u << 16, 0x10001};
    const uint32_t ram_bytes = sizes[rng() % 3];
    d.ram.resize((ram_bytes + 1) / 2);
    for (uint16_t& w : d.ram) w = uint16_t(rng());
    d.dsp.init(d.ram.data(), ram_bytes, rng() % 2 == 0);
    d.dsp.native_allowed = false;
    d.dsp.ring_base = bits(rng, 6);
    d.dsp.ring_length = 8192u << bits(rng, 2);
    for (int16_t& c : d.dsp.coef) c = int16_t(rng());
    for (uint16_t& a : d.dsp.addr) a = uint16_t(rng());
    for (int32_t& t : d.dsp.temp) t = int32_t(bits(rng, 24) << 8) >> 8;  // work values are 24-bit shifter outputs
    for (int32_t& m : d.dsp.mem_in) m = int32_t(rng());
    for (int32_t& m : d.dsp.mix) m = int32_t(rng());
    d.dsp.counter = uint32_t(rng());

    const bool may_end_early = rng() % 4 == 0;
    const int length = 1 + int(rng() % 128);
    for (int step = 0; step < 128; ++step) {
        uint16_t* w = &d.dsp.program[4 * step];
        if (step >= length) {
            w[0] = w[1] = w[2] = w[3] = 0;
            continue;
        }
        const uint32_t input = may_end_early ? bits(rng, 6) : uint32_t(rng() % 50);
        w[0] = uint16_t(rng());
        w[1] = uint16_t((rng() & 0xF03F) | input << 6);
        w[2] = uint16_t(rng());
        w[3] = uint16_t(rng());
    }
    d.dsp.start();
}

void expect_same(const Dsp& a, const Dsp& b, const std::string& where) {
    const snd::klang_dsp& x = a.dsp;
    const snd::klang_dsp& y = b.dsp;
    for (int k = 0; k < 128; ++k) ASSERT_EQ(x.temp[k], y.temp[k]) << where << ", temp " << k;
    for (int k = 0; k < 32; ++k) ASSERT_EQ(x.mem_in[k], y.mem_in[k]) << where << ", mem_in " << k;
    for (int k = 0; k < 16; ++k) {
        ASSERT_EQ(x.mix[k], y.mix[k]) << where << ", mix " << k;
        ASSERT_EQ(x.effect_out[k], y.effect_out[k]) << where << ", effect_out " << k;
    }
    ASSERT_EQ(x.counter, y.counter) << where;
    ASSERT_TRUE(a.ram == b.ram) << where << ", RAM";
}

TEST(KlangDspNative, random_programs_give_the_interpreters_state_after_every_pass) {
    std::mt19937 rng(20240613);
    for (int program = 0; program < 300; ++program) {
        Dsp interpreted;
        randomise(interpreted, rng);
        Dsp native;
        native.ram = interpreted.ram;
        native.dsp = interpreted.dsp;
        native.dsp.ram = native.ram.data();
        native.dsp.native_allowed = true;
        ASSERT_TRUE(native.dsp.build_native());
        const std::string name = "program " + std::to_string(program);
        for (int pass = 0; pass < 200; ++pass) {
            // What the slots send, and now and then what the 68000 changes between passes.
            for (int k = 0; k < 4; ++k) {
                const int channel = int(rng() % 16);
                const int32_t value = int32_t(rng()) >> int(rng() % 24);
                interpreted.dsp.add_input(value, channel);
                native.dsp.add_input(value, channel);
            }
            for (int k = 0; k < 2; ++k) interpreted.dsp.external[k] = native.dsp.external[k] = int16_t(rng());
            if (rng() % 50 == 0) {
                const int c = int(rng() % 64), a = int(rng() % 32);
                interpreted.dsp.coef[c] = native.dsp.coef[c] = int16_t(rng());
                interpreted.dsp.addr[a] = native.dsp.addr[a] = uint16_t(rng());
                interpreted.dsp.ring_base = native.dsp.ring_base = bits(rng, 6);
            }
            interpreted.dsp.step();
            native.dsp.step();
            ASSERT_TRUE(native.dsp.native.run) << name;
            expect_same(interpreted, native, name + ", pass " + std::to_string(pass));
        }
    }
}

TEST(KlangDspNative, made_once_a_program_runs_unchanged_and_dropped_when_a_step_changes) {
    std::vector<uint16_t> ram(1 << 19);
    snd::klang_dsp dsp;
    dsp.init(ram.data(), 1 << 20, false);
    dsp.program[0] = 0x0081;  // step 0 writes a work value
    dsp.write(0xBF0, 0);      // start
    for (uint32_t pass = 1; pass < snd::klang_dsp::native_after; ++pass) dsp.step();
    EXPECT_FALSE(dsp.native.run);
    dsp.step();
    EXPECT_TRUE(dsp.native.run);
    EXPECT_EQ(dsp.native.steps, 1);

    dsp.write(0x808, 0x0001);  // a word of step 1: the program is longer now... after a start
    EXPECT_FALSE(dsp.native.run);
    snd::klang_dsp copy = dsp;
    EXPECT_FALSE(copy.native.run) << "a copy makes its own";
}

}  // namespace
