// One slot keyed on over synthetic waveforms in sound RAM, measured from the chip's output:
// pitch, loop modes, envelope times, LFOs, frequency modulation, sample sources, and the key-on
// and monitor registers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/sound/klang_voice.h"

namespace {

using namespace klangtest;

constexpr uint32_t wave_address = 0x20000;

double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

TEST(KlangVoice, keyed_slot_sounds_at_its_pitch_and_renders_to_a_wav) {
    struct Row {
        int octave, frequency;
        uint32_t step;
    };
    const Row rows[] = {
        {0, 0, 4096},  // one sound RAM sample per output sample
        {-3, 0, 512},  // one place every eight output samples
        {1, 512, 12288}, {-1, 256, 2560}, {2, 0, 16384},
    };
    std::vector<float> listening;
    for (const Row& row : rows) {
        ChipRig rig;
        put_sine(rig, wave_address, 64);
        Voice v;
        v.octave = row.octave;
        v.frequency = row.frequency;
        set_voice(rig, 0, v);
        key_on(rig, 0);
        EXPECT_EQ(rig.chip->slots[0].step, row.step);
        const std::vector<float> out = rig.render(44100);
        const double want = 44100.0 * row.step / 4096.0 / 64.0;
        EXPECT_NEAR(zero_crossing_frequency(left_channel(out)), want, want * 0.002)
            << "octave " << row.octave << " frequency number " << row.frequency;
        // A quarter of a second of each note, then its release, for a listener.
        listening.insert(listening.end(), out.begin(), out.begin() + 2 * 11025);
        key_off(rig, 0);
        const std::vector<float> tail = rig.render(2205);
        listening.insert(listening.end(), tail.begin(), tail.end());
    }
    write_wav("klang_slot.wav", listening);
}

TEST(KlangVoice, pitch_change_reaches_a_sounding_slot_on_the_next_sample) {
    ChipRig rig;
    put_sine(rig, wave_address, 64);
    set_voice(rig, 0, Voice{});
    key_on(rig, 0);
    rig.render(10);
    const uint32_t before = rig.chip->slots[0].position;
    rig.write(slot_reg(0, 0x10), uint16_t(1 << 11));
    EXPECT_EQ(rig.chip->slots[0].step, 8192u);
    rig.render(1);
    EXPECT_EQ(rig.chip->slots[0].position, before + 8192);
}

// Ramp samples whose value names their index, played by a direct slot so the output is the
// fetched sample itself: the output sequence is the sequence of positions.
std::vector<int> played_indexes(const Voice& voice, int count, int scale) {
    ChipRig rig;
    for (int i = 0; i < 64; ++i) {
        if (voice.eight_bit) {
            const uint32_t a = wave_address + uint32_t(i);
            uint16_t& w = rig.ram[a >> 1];
            w = (a & 1) ? uint16_t((w & 0xFF00) | uint8_t(i * 2)) : uint16_t((w & 0x00FF) | (i * 2) << 8);
        } else {
            rig.poke_word(wave_address + 2 * uint32_t(i), uint16_t(i * 256));
        }
    }
    set_voice(rig, 0, voice);
    key_on(rig, 0);
    const std::vector<double> out = left_channel(rig.render(uint64_t(count)));
    std::vector<int> indexes;
    for (double x : out) indexes.push_back(int(std::lround(x * scale)));
    return indexes;
}

std::vector<int> run(int from, int to) {
    std::vector<int> r;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) r.push_back(i);
    return r;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts, size_t length) {
    std::vector<int> r;
    while (r.size() < length)
        for (const std::vector<int>& p : parts) r.insert(r.end(), p.begin(), p.end());
    r.resize(length);
    return r;
}

TEST(KlangVoice, loop_modes_walk_the_sample_as_their_rules_say) {
    struct Row {
        const char* name;
        int mode;
        bool eight_bit;
        std::vector<int> want;  // the first 60 positions played
    };
    const std::vector<int> silent(60 - 19, 0);
    std::vector<int> none = run(0, 18);
    none.insert(none.end(), silent.begin(), silent.end());
    const Row rows[] = {
        {"forward", 1, false,
         [] {
             std::vector<int> r = run(0, 19);
             std::vector<int> loop = join({run(10, 19)}, 40);
             r.insert(r.end(), loop.begin(), loop.end());
             return r;
         }()},
        {"reverse", 2, false,
         [] {
             std::vector<int> r = run(0, 9);
             std::vector<int> first = run(18, 10);
             r.insert(r.end(), first.begin(), first.end());
             std::vector<int> loop = join({run(19, 10)}, 60 - r.size());
             r.insert(r.end(), loop.begin(), loop.end());
             return r;
         }()},
        {"alternating", 3, false,
         [] {
             std::vector<int> r = run(0, 19);
             std::vector<int> loop = join({run(18, 10), run(11, 19)}, 40);
             r.insert(r.end(), loop.begin(), loop.end());
             return r;
         }()},
        {"none, 16-bit", 0, false, none},
        {"none, 8-bit", 0, true, none},
    };
    for (const Row& row : rows) {
        Voice v;
        v.direct = true;
        v.loop_mode = row.mode;
        v.eight_bit = row.eight_bit;
        v.loop_start = row.mode == 0 ? 20 : 10;
        v.loop_end = 20;
        // 16-bit ramp values are 256 x index, 8-bit ones 512 x index.
        EXPECT_EQ(played_indexes(v, 60, row.eight_bit ? 64 : 128), row.want) << row.name;
    }
}

TEST(KlangVoice, non_looping_sample_stops_and_clears_its_key_bit) {
    ChipRig rig;
    Voice v;
    v.loop_mode = 0;
    v.eight_bit = true;
    v.loop_start = 20;
    v.loop_end = 20;
    set_voice(rig, 0, v);
    key_on(rig, 0);
    rig.render(18);
    EXPECT_TRUE(rig.chip->slots[0].active);
    rig.render(1);
    EXPECT_FALSE(rig.chip->slots[0].active);
    EXPECT_EQ(rig.read(slot_reg(0, 0x00)) & 0x0800, 0);
}

TEST(KlangVoice, forward_loop_carries_the_fraction_across_the_loop) {
    ChipRig rig;
    Voice v;
    v.loop_start = 10;
    v.loop_end = 20;
    v.octave = 4;  // step (1,024 + 288) << 6 = 20.5 samples
    v.frequency = 288;
    set_voice(rig, 0, v);
    key_on(rig, 0);
    rig.render(1);
    EXPECT_EQ(rig.chip->slots[0].position, uint32_t(10.5 * 4096));
}

// A slot over a constant waveform: its output is the envelope (and amplitude LFO) alone.
std::vector<double> envelope_of(const Voice& voice, int key_off_at, int count) {
    key_off_at = std::min(key_off_at, count);
    ChipRig rig;
    put_constant(rig, wave_address, 64, 16000);
    set_voice(rig, 0, voice);
    key_on(rig, 0);
    std::vector<double> out = left_channel(rig.render(uint64_t(key_off_at)));
    key_off(rig, 0);
    const std::vector<double> rest = left_channel(rig.render(uint64_t(count - key_off_at)));
    out.insert(out.end(), rest.begin(), rest.end());
    for (double& x : out) x /= 16000.0 / 32768.0;
    return out;
}

TEST(KlangVoice, envelope_phases_take_their_listed_times) {
    const std::vector<double> attack_ms = rate_times(attack_times);
    const std::vector<double> decay_ms = rate_times(decay_times);
    struct Row {
        const char* name;
        Voice voice;
        int key_off_at;       // samples
        double threshold_db;  // the output crosses it ...
        bool rising;
        double want_ms;  // ... this long after key on (or key off for a release)
    };
    auto voice = [](auto change) {
        Voice v;
        change(v);
        return v;
    };
    // Levels are 3/32 dB apart; an attack is linear in amplitude from level 383.
    auto levels_ms = [](double levels, double full_ms) { return levels / 1023.0 * full_ms; };
    const double to_99_percent = 0.99 * 1023 - 383;
    const Row rows[] = {
        {"attack 10", voice([](Voice& v) { v.attack = 10; }), 1 << 30, db(0.99), true,
         levels_ms(to_99_percent, attack_ms[20])},
        {"attack 14", voice([](Voice& v) { v.attack = 14; }), 1 << 30, db(0.99), true,
         levels_ms(to_99_percent, attack_ms[28])},
        {"attack 10, key rate scaling 2", voice([](Voice& v) {
             v.attack = 10;
             v.key_rate_scaling = 2;
         }),
         1 << 30, db(0.99), true, levels_ms(to_99_percent, attack_ms[24])},
        {"decay 1 rate 16 to decay level 4", voice([](Voice& v) {
             v.decay1 = 16;
             v.decay_level = 4;
         }),
         1 << 30, -11.9, false, levels_ms(11.9 * 32 / 3, decay_ms[32])},
        {"decay 2 rate 18", voice([](Voice& v) { v.decay2 = 18; }), 1 << 30, -12.0, false,
         levels_ms(12.0 * 32 / 3, decay_ms[36])},
        {"release rate 14", voice([](Voice& v) { v.release = 14; }), 4410, -30.0, false,
         levels_ms(30.0 * 32 / 3, decay_ms[28])},
    };
    for (const Row& row : rows) {
        const int count = 44100 * 2;
        const std::vector<double> out = envelope_of(row.voice, row.key_off_at, count);
        const size_t from = row.key_off_at < count ? size_t(row.key_off_at) : 0;
        size_t at = out.size();
        for (size_t i = from; i < out.size(); ++i) {
            const double level = db(std::abs(out[i]));
            if (row.rising ? level >= row.threshold_db : level <= row.threshold_db) {
                at = i;
                break;
            }
        }
        ASSERT_LT(at, out.size()) << row.name << ": never crossed " << row.threshold_db << " dB";
        const double ms = double(at - from) / 44.1;
        EXPECT_NEAR(ms, row.want_ms, row.want_ms * 0.02 + 0.5) << row.name;
    }
}

TEST(KlangVoice, decay_holds_at_the_decay_level_and_hold_keeps_the_attack_at_full_level) {
    Voice decay;
    decay.decay1 = 20;
    decay.decay_level = 4;
    const std::vector<double> out = envelope_of(decay, 1 << 30, 44100);
    EXPECT_NEAR(db(out[44099]), -12.0, 0.2);  // 128 levels down, then decay 2 rate 0 holds it

    Voice frozen;
    frozen.attack = 0;  // no key rate scaling: the attack never moves from level 383
    const std::vector<double> still = envelope_of(frozen, 1 << 30, 4410);
    EXPECT_NEAR(still[4409], 383.0 * 4 / 4096, 0.001);

    Voice hold;
    hold.attack = 4;
    hold.hold = true;
    const std::vector<double> held = envelope_of(hold, 1 << 30, 100);
    EXPECT_NEAR(held[50], 4092.0 / 4096, 0.001);
}

TEST(KlangVoice, amplitude_lfo_square_switches_24_db_at_its_rate) {
    Voice v;
    v.lfo_frequency = 20;  // 6.15 Hz: a phase step of 9 per sample
    v.amp_wave = 1;
    v.amp_depth = 7;
    const std::vector<double> out = envelope_of(v, 1 << 30, 44100);
    int switches = 0;
    for (size_t i = 1; i < out.size(); ++i) switches += (out[i] > 0.5) != (out[i - 1] > 0.5);
    EXPECT_NEAR(switches / 2.0, 44100.0 * 9 / 65536, 0.5);
    double low = 1.0;
    for (double x : out) low = std::min(low, x);
    EXPECT_NEAR(db(low), -24.0, 0.3);
}

TEST(KlangVoice, pitch_lfo_square_swings_the_pitch_by_its_depth_at_its_rate) {
    ChipRig rig;
    put_sine(rig, wave_address, 64);
    Voice v;
    v.lfo_frequency = 20;
    v.pitch_wave = 1;
    v.pitch_depth = 6;  // 230 cents
    set_voice(rig, 0, v);
    key_on(rig, 0);
    const std::vector<double> out = left_channel(rig.render(44100));
    // Half an LFO period is 65536 / 9 / 2 samples; the first half is the square's high part.
    const size_t half = 65536 / 9 / 2;
    const std::vector<double> high(out.begin() + 200, out.begin() + half - 200);
    const std::vector<double> low(out.begin() + half + 200, out.begin() + 2 * half - 200);
    const double f0 = 44100.0 / 64;
    EXPECT_NEAR(zero_crossing_frequency(high), f0 * std::pow(2.0, 127.0 / 128 * 230 / 1200), 3.0);
    EXPECT_NEAR(zero_crossing_frequency(low), f0 * std::pow(2.0, -230.0 / 1200), 3.0);
}

TEST(KlangVoice, slow_lfo_frequencies_freeze_the_lfo_and_the_noise_lfo_runs_its_whole_table) {
    Voice frozen;
    frozen.lfo_frequency = 7;
    frozen.amp_wave = 0;
    frozen.amp_depth = 7;
    const std::vector<double> out = envelope_of(frozen, 1 << 30, 4410);
    EXPECT_DOUBLE_EQ(out[100], out[4409]);

    // Phase steps of 256 visit every entry of the noise waveform, including its +128.
    ChipRig rig;
    put_sine(rig, wave_address, 64);
    Voice noise;
    noise.lfo_frequency = 31;
    noise.pitch_wave = 3;
    noise.pitch_depth = 7;
    set_voice(rig, 0, noise);
    key_on(rig, 0);
    EXPECT_EQ(rig.chip->slots[0].plfo_step, 256);
    const std::vector<double> sound = left_channel(rig.render(1024));
    EXPECT_GT(rms(sound, 0, sound.size()), 0.1);
}

TEST(KlangVoice, frequency_modulation_from_the_sound_stack_puts_sidebands_round_the_carrier) {
    auto render = [](bool modulated) {
        ChipRig rig;
        put_sine(rig, wave_address, 64);
        Voice modulator;
        modulator.octave = -3;  // 86.13 Hz
        modulator.send = 0;     // heard only through the carrier
        set_voice(rig, 0, modulator);
        Voice carrier;
        if (modulated) {
            // The entry one place back is slot 0's, written this same sample.
            carrier.mod_level = 2;
            carrier.mod_x = 63;
            carrier.mod_y = 63;
        }
        set_voice(rig, 1, carrier);
        rig.write(slot_reg(1, 0x00), uint16_t(carrier.word0() | 0x0800));
        key_on(rig, 0);  // the execute keys both on
        return left_channel(rig.render(44100));
    };
    const double fc = 44100.0 / 64, fm = fc / 8;
    const std::vector<double> plain = render(false), fm_out = render(true);
    EXPECT_LT(tone_power(plain, fc + fm) / tone_power(plain, fc), 1e-4);
    EXPECT_GT(tone_power(fm_out, fc + fm) / tone_power(fm_out, fc), 0.05);
    EXPECT_GT(tone_power(fm_out, fc - fm) / tone_power(fm_out, fc), 0.05);
}

TEST(KlangVoice, direct_and_stack_inhibited_slots) {
    ChipRig rig;
    put_constant(rig, wave_address, 64, 1000);
    Voice direct;
    direct.direct = true;
    set_voice(rig, 0, direct);
    Voice quiet;
    quiet.stack_inhibit = true;
    set_voice(rig, 1, quiet);
    rig.chip->sound_stack[1] = 1234;
    rig.chip->sound_stack[33] = 1234;
    key_on(rig, 0);
    rig.render(2);
    EXPECT_EQ(rig.chip->sound_stack[0], 2000);  // the direct slot's sample at double weight
    EXPECT_EQ(rig.chip->sound_stack[1], 1234);
    EXPECT_EQ(rig.chip->sound_stack[33], 1234);
    // Key off does not stop a direct slot: its envelope does not move.
    key_off(rig, 0);
    rig.render(44100);
    EXPECT_TRUE(rig.chip->slots[0].active);
    EXPECT_EQ(rig.chip->slots[0].eg_state, 3);
}

TEST(KlangVoice, sample_sources_and_bit_transforms) {
    struct Row {
        const char* name;
        int source;
        bool invert, sign_flip;
        int16_t want;
    };
    const Row rows[] = {
        {"sound RAM", 0, false, false, 0x1000},
        {"invert", 0, true, false, 0x6FFF},
        {"sign flip", 0, false, true, int16_t(0x9000)},
        {"both", 0, true, true, int16_t(0xEFFF)},
        {"silence", 2, false, false, 0},
        {"invalid source", 3, false, false, 0},
    };
    for (const Row& row : rows) {
        ChipRig rig;
        put_constant(rig, wave_address, 64, 0x1000);
        Voice v;
        v.direct = true;
        v.source = row.source;
        v.invert = row.invert;
        v.sign_flip = row.sign_flip;
        set_voice(rig, 0, v);
        key_on(rig, 0);
        const std::vector<double> out = left_channel(rig.render(4));
        EXPECT_EQ(std::lround(out[3] * 32768), row.want) << row.name;
        if (row.source == 3) {
            EXPECT_EQ(rig.chip->slots[0].position, 0u) << "an invalid source does not advance";
        }
    }

    // Noise continues the chip's generator: each sample is the next draw >> 16.
    ChipRig rig;
    Voice v;
    v.direct = true;
    v.source = 1;
    set_voice(rig, 0, v);
    key_on(rig, 0);
    uint32_t state = rig.chip->noise_state;
    const std::vector<double> out = left_channel(rig.render(8));
    for (double x : out) {
        state = state * 1664525u + 1013904223u;
        EXPECT_EQ(std::lround(x * 32768), std::clamp(int32_t(state) >> 16, -32768, 32767));
    }
}

TEST(KlangKeyOn, execute_applies_every_slots_key_bit) {
    ChipRig rig;
    set_voice(rig, 5, Voice{});
    key_on(rig, 5);
    EXPECT_EQ(rig.chip->slots[5].eg_state, 0);
    // Slot 5's key bit cleared without an execute: nothing happens yet.
    rig.write(slot_reg(5, 0x00), uint16_t(rig.chip->slots[5].regs[0] & ~0x0800));
    EXPECT_EQ(rig.chip->slots[5].eg_state, 0);
    rig.write(slot_reg(0, 0x00), 0x1800);
    EXPECT_TRUE(rig.chip->slots[0].active);
    EXPECT_EQ(rig.chip->slots[0].eg_state, 0);
    EXPECT_EQ(rig.chip->slots[5].eg_state, 3);
    EXPECT_EQ(rig.read(slot_reg(0, 0x00)), 0x0800);
}

TEST(KlangKeyOn, execute_leaves_a_sounding_slot_alone_and_needs_a_release_first) {
    ChipRig rig;
    Voice slow;
    slow.attack = 6;
    set_voice(rig, 0, slow);
    key_on(rig, 0);
    rig.render(100);
    const snd::klang_device::slot before = rig.chip->slots[0];
    key_on(rig, 0);
    EXPECT_EQ(rig.chip->slots[0].position, before.position);
    EXPECT_EQ(rig.chip->slots[0].eg_level, before.eg_level);

    // A non-looping sample ends while the envelope is in decay 2.
    ChipRig ended;
    Voice once;
    once.loop_mode = 0;
    once.loop_start = once.loop_end = 10;
    set_voice(ended, 0, once);
    key_on(ended, 0);
    ended.render(20);
    ASSERT_FALSE(ended.chip->slots[0].active);
    ASSERT_EQ(ended.chip->slots[0].eg_state, 2);
    key_on(ended, 0);
    EXPECT_FALSE(ended.chip->slots[0].active) << "not keyed on again before a release";
    key_off(ended, 0);
    EXPECT_EQ(ended.chip->slots[0].eg_state, 3);
    key_on(ended, 0);
    EXPECT_TRUE(ended.chip->slots[0].active);
}

TEST(KlangKeyOn, key_on_observer_and_category_hook_see_the_slot) {
    ChipRig rig;
    std::vector<snd::klang_device::key_on> seen;
    rig.chip->key_on_observer = [&seen](const snd::klang_device::key_on& k) { seen.push_back(k); };
    rig.chip->category_hook = [](int slot) { return slot == 3; };
    Voice v;
    v.start = 0x5ABCE;
    v.octave = -2;
    v.frequency = 700;
    v.loop_start = 12;
    v.loop_end = 345;
    v.total_level = 0x40;
    v.attack = 17;
    v.release = 9;
    v.decay_level = 21;
    set_voice(rig, 3, v);
    rig.render(5);
    const uint64_t generated = rig.chip->samples_generated;
    key_on(rig, 3);
    ASSERT_EQ(seen.size(), 1u);
    const snd::klang_device::key_on& k = seen[0];
    EXPECT_EQ(k.time, generated);
    EXPECT_EQ(k.slot, 3);
    EXPECT_EQ(k.start_address, 0x5ABCE);
    EXPECT_EQ(k.octave, -2);
    EXPECT_EQ(k.frequency_number, 700);
    EXPECT_EQ(k.loop_start, 12);
    EXPECT_EQ(k.loop_end, 345);
    EXPECT_EQ(k.total_level, 0x40);
    EXPECT_EQ(k.attack_rate, 17);
    EXPECT_EQ(k.release_rate, 9);
    EXPECT_EQ(k.decay_level, 21);
    EXPECT_EQ(k.key_rate_scaling, 15);
    EXPECT_EQ(rig.chip->category[3], 1);
}

TEST(KlangRegisters, monitor_output_gain_and_empty_addresses) {
    ChipRig rig;
    set_voice(rig, 5, Voice{});
    key_on(rig, 5);
    rig.render(10);
    rig.write(0x408, 0x2800, 0xFF00);  // the high byte selects slot 5
    EXPECT_EQ(rig.chip->monitor_slot, 5);
    const snd::klang_device::slot& s = rig.chip->slots[5];
    const uint16_t want =
        uint16_t(((s.position >> 24) & 15) << 7 | (s.eg_state & 3) << 5 | ((31 - (s.eg_level >> 21)) & 31));
    EXPECT_EQ(rig.read(0x408), want);
    EXPECT_EQ(rig.chip->common[4] >> 11, 0);

    EXPECT_EQ(rig.chip->output_gain, 0.0f) << "silent until the master volume is written";
    rig.write(0x400, 0x000F);
    EXPECT_EQ(rig.chip->output_gain, 1.0f);
    rig.write(0x400, 0x0005);
    EXPECT_FLOAT_EQ(rig.chip->output_gain, 1.0f / 3);

    rig.write(0x500, 0x1234);
    EXPECT_EQ(rig.read(0x500), 0);
    rig.write(0x600 + 2 * 7, 0xBEEF);
    EXPECT_EQ(rig.read(0x600 + 2 * 7), 0xBEEF);
    EXPECT_EQ(rig.chip->sound_stack[7], int16_t(0xBEEF));
}

TEST(KlangRegisters, the_latched_monitor_variant_shows_the_end_of_the_last_batch) {
    setenv("QZ3_KLANG_MSLC_LATCH", "1", 1);
    ChipRig rig;
    unsetenv("QZ3_KLANG_MSLC_LATCH");
    ASSERT_TRUE(rig.chip->mslc_latch);
    Voice v;
    v.attack = 10;
    set_voice(rig, 0, v);
    key_on(rig, 0);
    rig.render(100);
    const uint16_t latched = rig.chip->monitor_latched;
    EXPECT_EQ(latched, rig.chip->monitor_value(0));
    rig.chip->slots[0].eg_level = 0;  // the live value moves on; the latched one does not
    EXPECT_EQ(rig.chip->read_register(0x408), latched);
}

TEST(KlangRegisters, catch_up_generates_through_the_hosts_current_sample_once) {
    ChipRig rig;
    rig.host.clock_zero = true;
    rig.chip->catch_up();
    EXPECT_EQ(rig.chip->samples_generated, 0u);
    rig.host.clock_zero = false;
    rig.host.now = 9;
    rig.read(0x000);  // every register access catches up
    EXPECT_EQ(rig.chip->samples_generated, 10u);
    EXPECT_EQ(rig.chip->output.size(), 20u);
    rig.read(0x000);
    EXPECT_EQ(rig.chip->samples_generated, 10u);
}

}  // namespace
