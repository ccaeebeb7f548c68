// The effects DSP: the delay memory's 16-bit floating format over every word, the pass rules
// that programs rely on, and a hand-encoded delay program that puts an echo into the output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/klang_dsp.h"
#include "tests/sound/klang_voice.h"

namespace {

using namespace klangtest;

// One program step by field, as the 68000 would assemble it.
struct Step {
    int temp_read = 0, temp_write = 0, temp_write_addr = 0;
    int x_input = 0, y_select = 0, input_read = 0, input_write = 0, input_write_addr = 0;
    int table = 0, mem_write = 0, mem_read = 0, effect_write = 0, effect_addr = 0, addr_latch = 0, frac_latch = 0,
        shift = 0, y_latch = 0, negate_b = 0, zero_b = 0, b_select = 0;
    int no_float = 0, coef_index = 0, mem_addr = 0, add_addr = 0, next_addr = 0;

    void words(uint16_t* w) const {
        w[0] = uint16_t(temp_read << 8 | temp_write << 7 | temp_write_addr);
        w[1] = uint16_t(x_input << 15 | y_select << 13 | input_read << 6 | input_write << 5 | input_write_addr);
        w[2] = uint16_t(table << 15 | mem_write << 14 | mem_read << 13 | effect_write << 12 | effect_addr << 8 |
                        addr_latch << 7 | frac_latch << 6 | shift << 4 | y_latch << 3 | negate_b << 2 | zero_b << 1 |
                        b_select);
        w[3] = uint16_t(no_float << 15 | coef_index << 9 | mem_addr << 2 | add_addr << 1 | next_addr);
    }
};

void load(snd::klang_dsp& dsp, const std::vector<Step>& program) {
    for (size_t s = 0; s < program.size(); ++s) program[s].words(&dsp.program[4 * s]);
    dsp.start();
}

// Reference decoding, written from the format's definition: a sign, an implied leading bit
// (the inverse of the sign) and an exponent counting right shifts; exponents 12 to 15 hold a
// plain 12-bit two's-complement value.
int32_t reference_unpack(uint16_t w) {
    const int s = w >> 15, e = (w >> 11) & 15, m = w & 0x7FF;
    if (e >= 12) return s ? m - 2048 : m;
    const double mantissa = s ? -8388608.0 + m * 2048.0 : 4194304.0 + m * 2048.0;
    return int32_t(std::floor(mantissa / std::pow(2.0, e)));
}

TEST(KlangDsp, pack_and_unpack_over_every_word) {
    EXPECT_EQ(snd::klang_dsp_unpack(0), 0x400000);
    EXPECT_EQ(snd::klang_dsp_pack(0x7FFFFF), 0x07FF);
    EXPECT_EQ(snd::klang_dsp_unpack(0x07FF), 0x7FF800);
    for (uint32_t w = 0; w < 65536; ++w) {
        const int32_t v = snd::klang_dsp_unpack(uint16_t(w));
        ASSERT_EQ(v, reference_unpack(uint16_t(w))) << std::hex << "word " << w;
        // Exponents 12 to 15 are one encoding; pack writes it as 12.
        const uint16_t canonical = ((w >> 11) & 15) >= 12 ? uint16_t((w & 0x87FF) | 12 << 11) : uint16_t(w);
        ASSERT_EQ(snd::klang_dsp_pack(v), canonical) << std::hex << "word " << w;
    }
    // Any 24-bit value survives a round trip to within the format's 11-bit mantissa.
    for (int32_t v = -0x800000; v <= 0x7FFFFF; v += 97) {
        const int32_t back = snd::klang_dsp_unpack(snd::klang_dsp_pack(v));
        ASSERT_LE(std::abs(back - v), std::abs(v) / 1024 + 1) << v;
    }
}

TEST(KlangDsp, program_length_counts_to_the_last_non_zero_step) {
    std::vector<uint16_t> ram(8192 * 4);
    snd::klang_dsp dsp;
    dsp.init(ram.data(), uint32_t(ram.size() * 2), false);
    EXPECT_TRUE(dsp.stopped);
    dsp.add_input(5, 2);
    dsp.step();
    EXPECT_EQ(dsp.mix[2], 5) << "a stopped DSP leaves its mix summing";

    dsp.program[0] = 1;
    dsp.start();
    EXPECT_EQ(dsp.program_length, 1);
    dsp.program[0] = 0;
    dsp.program[4 * 77 + 3] = 0x8000;
    dsp.start();
    EXPECT_EQ(dsp.program_length, 78);

    snd::klang_dsp empty;
    empty.init(ram.data(), uint32_t(ram.size() * 2), false);
    empty.start();
    EXPECT_EQ(empty.program_length, 0);
    empty.add_input(7, 0);
    empty.step();
    empty.step();
    EXPECT_EQ(empty.mix[0], 0);
    EXPECT_EQ(int32_t(empty.counter), -2);
}

TEST(KlangDsp, an_input_address_past_49_ends_the_pass) {
    std::vector<uint16_t> ram(8192);
    snd::klang_dsp dsp;
    dsp.init(ram.data(), uint32_t(ram.size() * 2), false);
    Step first;
    first.temp_write = 1;
    first.temp_write_addr = 3;
    Step stop;
    stop.input_read = 50;
    Step never = first;
    never.temp_write_addr = 4;
    load(dsp, {first, stop, never});
    dsp.temp[3] = dsp.temp[4] = 99;
    dsp.add_input(1000, 0);
    dsp.step();
    EXPECT_EQ(dsp.temp[3], 0) << "the first step ran";
    EXPECT_EQ(dsp.temp[4], 99) << "the step after the end did not";
    EXPECT_EQ(dsp.counter, 0u);
    EXPECT_EQ(dsp.mix[0], 1000);
}

TEST(KlangDsp, memory_is_reached_in_odd_steps_and_wraps_in_the_ring) {
    std::vector<uint16_t> ram(65536);
    snd::klang_dsp dsp;
    dsp.init(ram.data(), uint32_t(ram.size() * 2), false);
    dsp.ring_base = 2;
    dsp.counter = uint32_t(-1);
    ram[8191 + 2 * 4096] = 0x1234;
    Step read;
    read.mem_read = 1;
    read.no_float = 1;  // addr[0] = 0, relative to the counter
    Step keep;
    keep.input_write = 1;
    keep.input_write_addr = 1;
    Step keep2 = keep;
    keep2.input_write_addr = 2;
    // Even step 0 reads nothing; odd step 1 reads ring word 8,191; step 2 keeps it.
    load(dsp, {read, keep, keep2});
    dsp.mem_in[1] = 77;
    dsp.step();
    EXPECT_EQ(dsp.mem_in[1], 0) << "the even step's read did not happen";
    dsp.counter = uint32_t(-1);
    load(dsp, {Step{}, read, keep2});
    dsp.step();
    EXPECT_EQ(dsp.mem_in[2], 0x123400);
}

TEST(KlangDsp, register_window_halves_and_the_address_mirror) {
    std::vector<uint16_t> ram(8192);
    for (bool alt : {false, true}) {
        snd::klang_dsp dsp;
        dsp.init(ram.data(), uint32_t(ram.size() * 2), alt);
        dsp.temp[0] = 0x00ABCDEF;
        dsp.mem_in[31] = -2;
        EXPECT_EQ(dsp.read(0xC00), 0x00AB);
        EXPECT_EQ(dsp.read(0xC02), 0xCDEF);
        EXPECT_EQ(dsp.read(0xE00 + 4 * 31), 0xFFFF);
        EXPECT_EQ(dsp.read(0xE02 + 4 * 31), 0xFFFE);
        dsp.write(0xC00, 0x1111);
        EXPECT_EQ(dsp.temp[0], 0x00ABCDEF) << "work values are read-only";
        dsp.write(0x7C2, 0x4321);
        EXPECT_EQ(dsp.read(0x7C2), alt ? 0x4321 : 0);
        EXPECT_EQ(dsp.addr[1], alt ? 0x4321 : 0);
    }
}

TEST(KlangDsp, the_alternative_variant_reads_a_stored_memory_value_in_the_same_step) {
    std::vector<uint16_t> ram(8192);
    ram[5] = 0x0012;
    for (bool alt : {false, true}) {
        snd::klang_dsp dsp;
        dsp.init(ram.data(), uint32_t(ram.size() * 2), alt);
        dsp.addr[0] = 5;
        Step read;
        read.mem_read = 1;
        read.no_float = 1;
        read.table = 1;
        // Step 2 stores the memory value into mem_in[4], reads mem_in[4] and latches what it
        // read into the Y register; step 3 multiplies 1.0 by Y, step 4 writes the result out.
        Step store;
        store.input_write = 1;
        store.input_write_addr = 4;
        store.input_read = 4;
        store.y_latch = 1;
        Step show;
        show.y_select = 3;
        show.x_input = 1;
        show.input_read = 30;
        show.zero_b = 1;
        Step out;
        out.temp_write = 1;
        out.shift = 3;
        dsp.mem_in[4] = 0;
        dsp.mem_in[30] = 1 << 12;  // X = 1.0, so the accumulator becomes Y
        load(dsp, {Step{}, read, store, show, out});
        dsp.step();
        // Y bits 4-15 of 0x1200 (the word << 8) are 0x120 when the new value was seen.
        EXPECT_EQ(dsp.temp[0], alt ? 0x120 : 0) << (alt ? "alt" : "plain");
        EXPECT_EQ(dsp.mem_in[4], 0x1200);
    }
}

TEST(KlangDsp, delay_program_puts_a_measurable_echo_into_the_output) {
    constexpr int delay = 6615;         // 150 ms
    constexpr int burst = 4410;         // 100 ms
    constexpr uint32_t wave = 0x20000;  // above the delay ring's 16 KB
    ChipRig rig;
    // A zero word is not silence in the floating format: clear the ring to packed zeros, as a
    // sound program does before it starts its effects.
    for (uint32_t w = 0; w < 8192; ++w) rig.ram[w] = snd::klang_dsp_pack(0);
    for (int i = 0; i < burst; ++i)
        rig.poke_word(wave + 2 * uint32_t(i), uint16_t(int16_t(std::lround(12000 * std::sin(i * 2 * M_PI / 50)))));

    // The program: scale the send into the ring, read it back `delay` samples later, halve it
    // and add it to effect output 0.
    rig.write(0x700, 0x7FF8);  // coef 0: 4,095 / 4,096
    rig.write(0x702, 0x4000);  // coef 1: one half
    rig.write(0x780, 0);       // addr 0: write here, relative to the counter
    rig.write(0x782, delay);   // addr 1: read what was written `delay` passes ago
    std::vector<Step> program(7);
    program[0].input_read = 32;
    program[0].x_input = 1;
    program[0].y_select = 1;
    program[0].zero_b = 1;
    program[1].mem_write = 1;
    program[3].mem_read = 1;
    program[3].mem_addr = 1;
    program[4].input_write = 1;
    program[5].x_input = 1;
    program[5].y_select = 1;
    program[5].coef_index = 1;
    program[5].zero_b = 1;
    program[6].effect_write = 1;
    for (int s = 0; s < 7; ++s) {
        uint16_t w[4];
        program[size_t(s)].words(w);
        for (int k = 0; k < 4; ++k) rig.write(0x800 + 8 * uint32_t(s) + 2 * uint32_t(k), w[k]);
    }
    rig.write(0xBF0, 0);  // starts the program
    EXPECT_FALSE(rig.chip->dsp.stopped);
    EXPECT_EQ(rig.chip->dsp.program_length, 7);

    Voice v;
    v.start = wave;
    v.loop_mode = 0;
    v.loop_start = v.loop_end = burst;
    v.direct = true;
    v.dsp_level = 7;
    v.return_level = 7;
    set_voice(rig, 0, v);
    rig.write(0x400, 0x000F);
    key_on(rig, 0);
    const std::vector<float> stereo = rig.render(22050);
    write_wav("klang_dsp_echo.wav", stereo);

    const std::vector<double> out = left_channel(stereo);
    // The echo is half as loud, so its onset is found at half the threshold.
    const size_t direct = first_above(out, 0, 0.05);
    const size_t echo = first_above(out, direct + burst + 100, 0.025);
    EXPECT_EQ(echo - direct, size_t(delay));
    const double direct_rms = rms(out, direct, direct + burst - 100);
    EXPECT_NEAR(rms(out, echo, echo + burst - 100) / direct_rms, 0.5, 0.01);
    EXPECT_LT(peak(out, direct + burst + 10, echo - 10), 1e-4) << "silence between the two";
}

}  // namespace
