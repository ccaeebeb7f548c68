// The chip's fixed tables, computed again here from their definitions and compared entry by
// entry, with the anchor values a listener relies on (0 dB is 4,096, centre pan at full send
// is 16,384, the fastest attacks jump in one sample).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sound/klang_voice.h"

namespace {

using klangtest::ChipRig;

TEST(KlangTables, envelope_table_spans_minus_96_db_to_0_db_in_3_32_db_steps) {
    ChipRig rig;
    ASSERT_EQ(rig.chip->envelope_table.size(), 1024u);
    for (int i = 0; i < 1024; ++i) {
        const float db = float(3 * i - 3069) * 0.03125f;
        EXPECT_EQ(rig.chip->envelope_table[i], int32_t(powf(10.0f, db / 20.0f) * 4096.0f)) << "entry " << i;
    }
    EXPECT_EQ(rig.chip->envelope_table[0], 0);
    EXPECT_EQ(rig.chip->envelope_table[1023], 4096);
}

TEST(KlangTables, level_tables_combine_total_level_pan_and_send) {
    ChipRig rig;
    const float tl_db[8] = {0.4f, 0.8f, 1.5f, 3.0f, 6.0f, 12.0f, 24.0f, 48.0f};
    const float pan_db[4] = {3.0f, 6.0f, 12.0f, 24.0f};
    const float send_db[8] = {0, -36, -30, -24, -18, -12, -6, 0};
    ASSERT_EQ(rig.chip->left_table.size(), 65536u);
    ASSERT_EQ(rig.chip->right_table.size(), 65536u);
    int mismatches = 0;
    for (int send = 0; send < 8; ++send) {
        const float g = send ? powf(10.0f, send_db[send] / 20.0f) : 0.0f;
        for (int pan = 0; pan < 32; ++pan) {
            float c = 0;
            for (int b = 0; b < 4; ++b) c += (pan >> b & 1) ? pan_db[b] : 0.0f;
            const float e = (pan & 15) == 15 ? 0.0f : powf(10.0f, -c / 20.0f);
            const float l_side = (pan & 16) ? 1.0f : e;
            const float r_side = (pan & 16) ? e : 1.0f;
            for (int tl = 0; tl < 256; ++tl) {
                float a = 0;
                for (int b = 0; b < 8; ++b) a += (tl >> b & 1) ? tl_db[b] : 0.0f;
                const float t = powf(10.0f, -a / 20.0f);
                const int index = send << 13 | pan << 8 | tl;
                const int32_t want_l = int32_t(l_side * 4.0f * t * g * 4096.0f);
                const int32_t want_r = int32_t(r_side * 4.0f * t * g * 4096.0f);
                if (rig.chip->left_table[index] != want_l || rig.chip->right_table[index] != want_r) {
                    if (++mismatches < 10)
                        ADD_FAILURE() << "index " << index << ": " << rig.chip->left_table[index] << "/"
                                      << rig.chip->right_table[index] << ", want " << want_l << "/" << want_r;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    struct Anchor {
        const char* what;
        int index;
        int32_t left, right;
    };
    const Anchor anchors[] = {
        {"centre, full send, no attenuation", 0xE000, 16384, 16384},
        {"send 0 is silent", 0x0000, 0, 0},
        {"pan bits 0-3 set, bit 4 clear: left side off", 0xE000 | 0x0F00, 0, 16384},
        {"pan bits 0-3 set, bit 4 set: right side off", 0xE000 | 0x1F00, 16384, 0},
        {"pan 6 dB to the right", 0xE000 | 0x0200, int32_t(16384 * powf(10, -6 / 20.0f)), 16384},
    };
    for (const Anchor& a : anchors) {
        EXPECT_NEAR(rig.chip->left_table[a.index], a.left, 1) << a.what;
        EXPECT_NEAR(rig.chip->right_table[a.index], a.right, 1) << a.what;
    }
}

TEST(KlangTables, rate_tables_cross_the_level_range_in_the_listed_times) {
    ChipRig rig;
    const std::vector<double> attack = klangtest::rate_times(klangtest::attack_times);
    const std::vector<double> decay = klangtest::rate_times(klangtest::decay_times);
    ASSERT_EQ(attack.size(), 64u);
    ASSERT_EQ(decay.size(), 64u);
    EXPECT_EQ(rig.chip->attack_table[0], 0);
    EXPECT_EQ(rig.chip->attack_table[1], 0);
    EXPECT_EQ(rig.chip->decay_table[0], 0);
    EXPECT_EQ(rig.chip->decay_table[1], 0);
    for (int i = 2; i < 64; ++i) {
        const double ms = attack[i];
        const int32_t want_attack = ms == 0 ? 0x4000000 : int32_t(1.023e6 / (ms * 44100.0) * 65536.0);
        EXPECT_EQ(rig.chip->attack_table[i], want_attack) << "attack " << i;
        EXPECT_EQ(rig.chip->decay_table[i], int32_t(1.023e6 / (decay[i] * 44100.0) * 65536.0)) << "decay " << i;
        // A step spans the 1,023 levels in the listed time, to within one sample's step.
        if (ms > 0) {
            const double samples = 1023.0 * 65536.0 / rig.chip->attack_table[i];
            EXPECT_NEAR(samples / 44.1, ms, ms * 0.01 + 1.0 / 44.1) << "attack time " << i;
        }
    }
}

TEST(KlangTables, lfo_waveforms_depths_and_steps) {
    ChipRig rig;
    const snd::klang_device& c = *rig.chip;
    uint32_t state = 0x9D14ABD7;
    for (int i = 0; i < 256; ++i) {
        state = state * 1664525u + 1013904223u;
        const int n = int(state >> 16 & 0xFF);
        const int saw = i < 128 ? i : i - 256;
        const int tri = i < 64 ? 2 * i : i < 128 ? 255 - 2 * i : i < 192 ? 256 - 2 * i : 2 * i - 511;
        EXPECT_EQ(c.plfo_wave_table[0][i], saw) << i;
        EXPECT_EQ(c.plfo_wave_table[1][i], i < 128 ? 127 : -128) << i;
        EXPECT_EQ(c.plfo_wave_table[2][i], tri) << i;
        EXPECT_EQ(c.plfo_wave_table[3][i], 128 - n) << i;
        EXPECT_EQ(c.alfo_wave_table[0][i], 255 - i) << i;
        EXPECT_EQ(c.alfo_wave_table[1][i], i < 128 ? 255 : 0) << i;
        EXPECT_EQ(c.alfo_wave_table[2][i], i < 128 ? 255 - 2 * i : 2 * i - 256) << i;
        EXPECT_EQ(c.alfo_wave_table[3][i], n) << i;
    }
    // The tables drew 256 values from the chip's own generator.
    EXPECT_EQ(c.noise_state, state);

    const float cents[8] = {0, 7, 13.5f, 27, 55, 112, 230, 494};
    const float db[8] = {0, 0.4f, 0.8f, 1.5f, 3, 6, 12, 24};
    for (int k = 0; k < 8; ++k) {
        // The pitch noise waveform reaches +128, so the pitch depth runs one entry further.
        for (int j = 0; j < 257; ++j)
            EXPECT_EQ(c.plfo_depth_table[k][j],
                      int32_t(powf(2.0f, float(j - 128) * cents[k] * 0.0078125f / 1200.0f) * 256.0f))
                << "pitch depth " << k << " entry " << j;
        for (int j = 0; j < 256; ++j)
            EXPECT_EQ(c.alfo_depth_table[k][j], int32_t(powf(10.0f, float(j) * -db[k] * 0.00390625f / 20.0f) * 256.0f))
                << "amplitude depth " << k << " entry " << j;
    }
    EXPECT_EQ(c.plfo_depth_table[0][0], 256);
    EXPECT_EQ(c.plfo_depth_table[7][128], 256);
    EXPECT_EQ(c.alfo_depth_table[7][0], 256);

    // LFO steps: indexes 0 to 7 (below 0.68 Hz) freeze the LFO.
    const float hz[32] = {0.17f, 0.19f, 0.23f, 0.27f, 0.34f, 0.39f, 0.45f, 0.55f, 0.68f, 0.78f, 0.92f,
                          1.1f,  1.39f, 1.6f,  1.87f, 2.27f, 2.87f, 3.31f, 3.92f, 4.79f, 6.15f, 7.18f,
                          8.6f,  10.8f, 14.4f, 17.2f, 21.5f, 28.7f, 43.1f, 57.4f, 86.1f, 172.3f};
    for (int f = 0; f < 32; ++f) {
        rig.write(klangtest::slot_reg(0, 0x12), uint16_t(f << 10 | 1));
        EXPECT_EQ(rig.chip->slots[0].alfo_step, int32_t(hz[f] * 256.0f / 44100.0f * 256.0f)) << "frequency " << f;
        if (f < 8)
            EXPECT_EQ(rig.chip->slots[0].alfo_step, 0) << "frequency " << f;
        else
            EXPECT_GT(rig.chip->slots[0].alfo_step, 0) << "frequency " << f;
    }
}

}  // namespace
