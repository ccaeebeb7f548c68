#include <cmath>

#include "sound/klang_device.h"

namespace snd {

namespace {

// Times for rate indexes 2 to 63 to cross the whole 1,023-level range.
constexpr double attack_ms[62] = {8100, 6900, 6000, 4800, 4000, 3400, 3000, 2400, 2000, 1700, 1500, 1200, 1000,
                                  860,  760,  600,  500,  430,  380,  300,  250,  220,  190,  150,  130,  110,
                                  95,   76,   63,   55,   47,   38,   31,   27,   24,   19,   15,   13,   12,
                                  9.4,  7.9,  6.8,  6,    4.7,  3.8,  3.4,  3,    2.4,  2,    1.8,  1.6,  1.3,
                                  1.1,  0.93, 0.85, 0.65, 0.53, 0.44, 0.4,  0.35, 0,    0};
constexpr double decay_ms[62] = {
    118200, 101300, 88600, 70900, 59100, 50700, 44300, 35500, 29600, 25300, 22200, 17700, 14800, 12700, 11100, 8900,
    7400,   6300,   5500,  4400,  3700,  3200,  2800,  2200,  1800,  1600,  1400,  1100,  920,   790,   690,   550,
    460,    390,    340,   270,   230,   200,   170,   140,   110,   98,    85,    68,    57,    49,    43,    34,
    28,     25,     22,    18,    14,    12,    11,    8.5,   7.1,   6.1,   5.4,   4.3,   3.6,   3.1};

constexpr float lfo_hz[32] = {0.17f, 0.19f, 0.23f, 0.27f, 0.34f, 0.39f, 0.45f, 0.55f, 0.68f, 0.78f, 0.92f,
                              1.1f,  1.39f, 1.6f,  1.87f, 2.27f, 2.87f, 3.31f, 3.92f, 4.79f, 6.15f, 7.18f,
                              8.6f,  10.8f, 14.4f, 17.2f, 21.5f, 28.7f, 43.1f, 57.4f, 86.1f, 172.3f};

constexpr float pitch_cents[8] = {0, 7, 13.5f, 27, 55, 112, 230, 494};
constexpr float amplitude_db[8] = {0, 0.4f, 0.8f, 1.5f, 3, 6, 12, 24};

// Attenuation of each total-level bit, and of each pan bit on the attenuated side.
constexpr float total_level_db[8] = {0.4f, 0.8f, 1.5f, 3, 6, 12, 24, 48};
constexpr float pan_db[4] = {3, 6, 12, 24};
constexpr float send_db[8] = {0, -36, -30, -24, -18, -12, -6, 0};

}  // namespace

void klang_device::init_tables() {
    envelope_table.resize(1024);
    for (int i = 0; i < 1024; ++i)
        envelope_table[i] = int32_t(std::pow(10.0f, float(3 * i - 3069) * 0.03125f / 20.0f) * 4096.0f);

    left_table.resize(65536);
    right_table.resize(65536);
    for (int i = 0; i < 65536; ++i) {
        const int tl = i & 0xFF;
        const int pan = (i >> 8) & 0x1F;
        const int send = (i >> 13) & 7;
        float a = 0.0f;
        for (int bit = 0; bit < 8; ++bit)
            if (tl & (1 << bit)) a += total_level_db[bit];
        const float t = std::pow(10.0f, -a / 20.0f);
        float c = 0.0f;
        for (int bit = 0; bit < 4; ++bit)
            if (pan & (1 << bit)) c += pan_db[bit];
        const float e = (pan & 0xF) == 0xF ? 0.0f : std::pow(10.0f, -c / 20.0f);
        const float left_side = (pan & 0x10) ? 1.0f : e;
        const float right_side = (pan & 0x10) ? e : 1.0f;
        const float g = send == 0 ? 0.0f : std::pow(10.0f, send_db[send] / 20.0f);
        left_table[i] = int32_t(left_side * 4.0f * t * g * 4096.0f);
        right_table[i] = int32_t(right_side * 4.0f * t * g * 4096.0f);
    }

    attack_table[0] = attack_table[1] = 0;
    decay_table[0] = decay_table[1] = 0;
    for (int i = 2; i < 64; ++i) {
        const double a = attack_ms[i - 2];
        attack_table[i] = a == 0.0 ? 0x4000000 : int32_t(1.023e6 / (a * 44100.0) * 65536.0);
        decay_table[i] = int32_t(1.023e6 / (decay_ms[i - 2] * 44100.0) * 65536.0);
    }
}

void klang_device::init_lfo_tables() {
    for (int i = 0; i < 256; ++i) {
        noise_state = noise_state * 1664525u + 1013904223u;
        const int n = int((noise_state >> 16) & 0xFF);

        plfo_wave_table[0][i] = i < 128 ? i : i - 256;
        alfo_wave_table[0][i] = 255 - i;
        plfo_wave_table[1][i] = i < 128 ? 127 : -128;
        alfo_wave_table[1][i] = i < 128 ? 255 : 0;
        plfo_wave_table[2][i] = i < 64 ? 2 * i : i < 128 ? 255 - 2 * i : i < 192 ? 256 - 2 * i : 2 * i - 511;
        alfo_wave_table[2][i] = i < 128 ? 255 - 2 * i : 2 * i - 256;
        plfo_wave_table[3][i] = 128 - n;
        alfo_wave_table[3][i] = n;
    }
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 257; ++j)
            plfo_depth_table[k][j] =
                int32_t(std::pow(2.0f, float(j - 128) * pitch_cents[k] * 0.0078125f / 1200.0f) * 256.0f);
        for (int j = 0; j < 256; ++j)
            alfo_depth_table[k][j] =
                int32_t(std::pow(10.0f, float(j) * -amplitude_db[k] * 0.00390625f / 20.0f) * 256.0f);
    }
    for (int i = 0; i < 32; ++i) lfo_frequency[i] = lfo_hz[i];
}

}  // namespace snd
