// The board running a real sound program, the test driver sound_board_driver.s: its boot, its
// timer, command bytes from the main board, slots keyed on by command, music and effects by the
// program's slot records, the banked sample ROM, the DSP echo and the limiter on its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/sound/sound_board_rig.h"

namespace {

using namespace boardtest;

// Addresses in chip 0's RAM that the driver keeps.
constexpr uint32_t byte_count = 0x1000;
constexpr uint32_t tick_count = 0x1002;
constexpr uint32_t byte_log = 0x1100;

uint16_t ram_word(const BoardRig& rig, uint32_t address) { return rig.board.ram[0][address / 2]; }

uint8_t ram_byte(const BoardRig& rig, uint32_t address) {
    const uint16_t word = ram_word(rig, address & ~1u);
    return uint8_t((address & 1) ? word : word >> 8);
}

// Boots the driver: its boot takes about two board frames.
void boot_driver(BoardRig& rig) {
    rig.boot("sound_board_driver.bin");
    rig.run_frames(3);
}

void send(BoardRig& rig, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) rig.board.midi_in(b);
}

std::vector<float> as_floats(const std::vector<int16_t>& pcm) {
    std::vector<float> f(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) f[i] = float(pcm[i] / 32768.0);
    return f;
}

TEST(SoundBoardProgram, the_driver_boots_and_its_timer_ticks_every_44_samples) {
    BoardRig rig;
    rig.boot("sound_board_driver.bin");
    uint64_t frames = 0;
    uint16_t ticks_after_boot = 0;
    std::vector<int16_t> out;
    for (int k = 0; k < 60; ++k) {
        out.clear();
        rig.board.run(frame_seconds, out);
        const uint64_t n = out.size() / 2;
        ASSERT_TRUE(n == 766 || n == 767 || (k == 0 && n == 767)) << "board frame " << k;
        if (k == 2)
            ticks_after_boot = ram_word(rig, tick_count);
        else if (k > 2)
            frames += n;
    }
    EXPECT_GT(ticks_after_boot, 0);
    EXPECT_NEAR(double(ram_word(rig, tick_count) - ticks_after_boot), double(frames) / 44.0, 1.0);
    EXPECT_EQ(rig.board.chips[0]->output_gain, 1.0f) << "the driver set the volume";
    EXPECT_EQ(ram_word(rig, 27 * 4), 0x0060) << "its vectors were copied into RAM";
}

TEST(SoundBoardProgram, more_than_32_command_bytes_in_one_frame_all_reach_the_program) {
    BoardRig rig;
    boot_driver(rig);
    std::vector<uint8_t> sent;
    for (int i = 0; i < 45; ++i) sent.push_back(uint8_t(0x40 + i));  // bytes the driver only counts and logs
    for (uint8_t b : sent) rig.board.midi_in(b);
    rig.run_frames(1);
    ASSERT_EQ(ram_word(rig, byte_count), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(ram_byte(rig, byte_log + uint32_t(i)), sent[i]) << "byte " << i;
    EXPECT_TRUE(rig.board.held_commands.empty());
}

TEST(SoundBoardProgram, a_slot_keyed_on_by_command_plays_at_its_pitch) {
    BoardRig rig;
    boot_driver(rig);
    send(rig, {0x01});
    const std::vector<int16_t> out = rig.run_frames(30);
    klangtest::write_wav("sound_board_music.wav", as_floats(out));
    const std::vector<double> left = left_of(out);
    const std::vector<double> steady(left.begin() + 2000, left.end());
    EXPECT_NEAR(klangtest::zero_crossing_frequency(steady), 44100.0 / 64, 0.5);
    EXPECT_NEAR(klangtest::peak(steady, 0, steady.size()), 16000.0 / 32768, 0.01);
    EXPECT_TRUE(rig.board.chips[0]->slots[0].active);
}

TEST(SoundBoardProgram, the_programs_slot_records_sort_music_from_effects_for_the_gains) {
    struct Case {
        const char* what;
        float music, effects;
        bool hear_music, hear_effects;
    };
    const Case cases[] = {
        {"both", 1.0f, 1.0f, true, true},
        {"music off", 0.0f, 1.0f, false, true},
        {"effects off", 1.0f, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        rig.board.set_gains(c.music, c.effects);
        boot_driver(rig);
        send(rig, {0x01, 0x02});
        rig.run_frames(2);
        const std::vector<double> left = left_of(rig.run_frames(20));
        EXPECT_EQ(rig.board.chips[0]->category[0], 0) << c.what;
        EXPECT_EQ(rig.board.chips[0]->category[1], 1) << c.what;
        // A sine of amplitude 16,000 has a tone power of about 0.06; with the music off, the
        // compressor squeezes the effect to about a quarter of its amplitude.
        EXPECT_EQ(klangtest::tone_power(left, 44100.0 / 64) > 1e-4, c.hear_music) << c.what;
        EXPECT_EQ(klangtest::tone_power(left, 44100.0 / 32) > 1e-4, c.hear_effects) << c.what;
    }
}

TEST(SoundBoardProgram, the_bank_register_maps_the_upper_half_of_the_sample_rom) {
    BoardRig rig;
    rig.samples.assign(16 << 20, 0);
    for (uint32_t i = 0; i < 64; ++i) {
        const double phase = 2 * M_PI * i / 64;
        put_rom_word(rig.samples, 2 * i, uint16_t(int16_t(std::lround(12000 * std::sin(phase)))));
        put_rom_word(rig.samples, 0x800000 + 2 * i, uint16_t(int16_t(std::lround(12000 * std::sin(2 * phase)))));
    }
    boot_driver(rig);
    send(rig, {0x05});
    rig.run_frames(1);
    const std::vector<double> left = left_of(rig.run_frames(20));
    EXPECT_EQ(rig.board.bank, 0x10);
    EXPECT_NEAR(klangtest::zero_crossing_frequency(left), 44100.0 / 32, 1.0) << "two cycles in 64 samples";
}

TEST(SoundBoardProgram, the_dsp_program_of_the_driver_echoes_a_burst_150_ms_later) {
    BoardRig rig;
    boot_driver(rig);
    send(rig, {0x04});
    const std::vector<int16_t> out = rig.run_frames(40);
    klangtest::write_wav("sound_board_echo.wav", as_floats(out));
    const std::vector<double> left = left_of(out);
    constexpr size_t burst = 4416;
    const size_t direct = klangtest::first_above(left, 0, 0.05);
    ASSERT_LT(direct, left.size());
    const size_t echo = klangtest::first_above(left, direct + burst + 100, 0.025);
    ASSERT_LT(echo, left.size());
    EXPECT_EQ(echo - direct, 6615u);
    const double direct_rms = klangtest::rms(left, direct, direct + burst - 100);
    EXPECT_NEAR(klangtest::rms(left, echo, echo + burst - 100) / direct_rms, 0.5, 0.02);
    EXPECT_LT(klangtest::peak(left, direct + burst + 10, echo - 10), 2.0 / 32768) << "silence between the two";
}

TEST(SoundBoardProgram, the_limiter_holds_a_loud_tune_at_minus_1_db) {
    struct Case {
        double master;
        int16_t lowest_peak, highest_peak;
    };
    // Two sines of amplitude 16,000 (689 and 1,378 Hz) together reach 28,000 and more; at gain
    // 4 each new peak is brought down to 0.891 of full scale at once.
    const Case cases[] = {{4.0, 29190, 29196}, {1.0, 27000, 32766}};
    for (const Case& c : cases) {
        BoardRig rig;
        boot_driver(rig);
        rig.board.master_gain = c.master;
        send(rig, {0x01, 0x02});
        const std::vector<int16_t> out = rig.run_frames(20);
        int peak = 0;
        for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GE(peak, c.lowest_peak) << "master gain " << c.master;
        EXPECT_LE(peak, c.highest_peak) << "master gain " << c.master;
    }
}

}  // namespace
