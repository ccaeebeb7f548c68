// The match-found chime: the game's coin sound rendered from the sound ROMs and trimmed, the bell
// when the ROMs give nothing, and its playing on SDL's dummy audio driver.
#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/game/chime.h"
#include "tests/support/files.h"

namespace {

constexpr int rate = 44100;
constexpr uint32_t upper_half = 0x800000;  // of the sample ROM, which the driver's command 5 banks in

// The power of one frequency in part of the left channel (Goertzel).
double power_at(const std::vector<int16_t>& stereo, double seconds_from, double seconds_to, double frequency) {
    const double w = 2 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0;
    for (size_t i = size_t(seconds_from * rate); i < size_t(seconds_to * rate); ++i) {
        const double s = stereo[2 * i] / 32768.0 + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

std::vector<uint8_t> driver_program() {
    std::vector<uint8_t> program;
    std::string error;
    EXPECT_TRUE(qz3test::read_file(qz3test::fixture_path("sound_board_driver.bin"), program, error)) << error;
    program.resize(0x80000, 0);
    return program;
}

// A sample ROM whose upper half starts with one cycle of a sine, low byte first.
std::vector<uint8_t> sine_samples() {
    std::vector<uint8_t> samples(0x1000000, 0);
    for (uint32_t k = 0; k < 64; ++k) {
        const auto v = uint16_t(int16_t(std::lround(16000 * std::sin(2 * M_PI * k / 64))));
        samples[upper_half + 2 * k] = uint8_t(v);
        samples[upper_half + 2 * k + 1] = uint8_t(v >> 8);
    }
    return samples;
}

TEST(Bell, lasts_three_quarters_of_a_second_with_its_two_notes) {
    const std::vector<int16_t> bell = synth_bell(rate);
    ASSERT_EQ(bell.size(), 2u * 33075);
    for (size_t i = 0; i < bell.size(); i += 2) ASSERT_EQ(bell[i], bell[i + 1]) << "both channels alike";
    EXPECT_EQ(bell[0], 0) << "the attack starts from silence";
    const double low = 987.77, high = 1318.51;
    EXPECT_GT(power_at(bell, 0.0, 0.1, low), 20 * power_at(bell, 0.0, 0.1, high)) << "the first note alone";
    EXPECT_GT(power_at(bell, 0.11, 0.12, low), 0.0);
    EXPECT_GT(power_at(bell, 0.11, 0.12, high), 0.0) << "from 0.11 s both notes sound";
    EXPECT_GT(power_at(bell, 0.2, 0.7, high), 20 * power_at(bell, 0.2, 0.7, low)) << "then the second alone";
    EXPECT_LT(std::abs(bell[bell.size() - 2]), 200) << "released at the end";
    EXPECT_EQ(synth_bell(22050).size(), 2u * 16537);
}

TEST(CoinSound, roms_that_give_no_sound_make_the_bell) {
    struct Case {
        const char* name;
        std::vector<uint8_t> program, samples;
    };
    const Case cases[] = {
        {"no ROMs", {}, {}},
        {"no sample ROM", driver_program(), {}},
        {"silent samples", driver_program(), std::vector<uint8_t>(0x1000000, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(render_coin_sound(c.program, c.samples, 4.0).empty());
        testing::internal::CaptureStderr();
        const std::vector<int16_t> chime = make_chime(c.program, c.samples);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "the match found chime: the coin sound couldn't be made, the bell instead\n");
        EXPECT_EQ(chime, synth_bell(rate));
    }
}

TEST(CoinSound, is_trimmed_to_where_it_sounds_and_faded_out) {
    const std::vector<uint8_t> program = driver_program();
    const std::vector<uint8_t> samples = sine_samples();
    const std::vector<int16_t> sound = render_coin_sound(program, samples, 4.0);
    ASSERT_GT(sound.size(), 2u * 44100) << "the looped sine plays to the end";
    ASSERT_EQ(sound.size() % 2, 0u);
    EXPECT_LT(sound.size(), 2u * 164061) << "the silence before it is cut";
    EXPECT_TRUE(std::abs(sound[0]) > 7 || std::abs(sound[1]) > 7) << "it starts on its first sounding frame";
    EXPECT_EQ(sound[sound.size() - 2], 0) << "the fade ends at nothing";
    EXPECT_EQ(sound[sound.size() - 1], 0);
    auto loudest = [&](size_t from_end, size_t count) {
        int most = 0;
        for (size_t i = sound.size() - 2 * from_end; i < sound.size() - 2 * (from_end - count); ++i)
            most = std::max(most, std::abs(int(sound[i])));
        return most;
    };
    // Over the last 220 stereo frames the sound falls to nothing; 110 frames from the end it is
    // at half its steady level.
    const double steady = loudest(400, 100);
    EXPECT_GT(steady, 1000);
    EXPECT_NEAR(loudest(115, 10) / steady, 0.5, 0.1);
    EXPECT_LT(loudest(20, 20) / steady, 0.1);

    testing::internal::CaptureStderr();
    const std::vector<int16_t> chime = make_chime(program, samples);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(chime, sound);
    char expected[96];
    std::snprintf(expected, sizeof expected, "the match found chime: the game's coin sound (%.2f s)\n",
                  double(sound.size() / 2) / rate);
    EXPECT_EQ(log, expected);
}

TEST(MatchChime, without_a_task_is_empty) {
    MatchChime chime;
    EXPECT_FALSE(chime.started());
    EXPECT_TRUE(chime.get().empty());
    chime.task = std::async(std::launch::async, [] { return synth_bell(rate); }).share();
    EXPECT_EQ(chime.get().size(), 2u * 33075);
    EXPECT_EQ(&chime.get(), &chime.get()) << "fetched any number of times";
}

TEST(PlayChime, plays_on_its_own_stream_and_cuts_an_earlier_chime_off) {
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
    const std::vector<int16_t> bell = synth_bell(rate);
    const int whole = int(bell.size() * sizeof(int16_t));
    SDL_AudioStream* stream = nullptr;

    play_chime(stream, nullptr, 0.0f, bell, rate);
    EXPECT_EQ(stream, nullptr) << "a volume of 0 plays nothing";
    play_chime(stream, nullptr, 1.0f, {}, rate);
    EXPECT_EQ(stream, nullptr) << "nothing to play";
    play_chime(stream, nullptr, 1.0f, bell, 0);
    EXPECT_EQ(stream, nullptr);

    play_chime(stream, nullptr, 0.5f, bell, rate);
    ASSERT_NE(stream, nullptr) << SDL_GetError();
    EXPECT_LE(SDL_GetAudioStreamQueued(stream), whole);
    // The device takes it away as it plays.
    int drained_to = SDL_GetAudioStreamQueued(stream);
    for (int wait = 0; wait < 500 && drained_to >= whole; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        drained_to = SDL_GetAudioStreamQueued(stream);
    }
    EXPECT_LT(drained_to, whole) << "the device plays it";
    SDL_AudioStream* first = stream;
    play_chime(stream, nullptr, 0.5f, bell, rate);
    EXPECT_EQ(stream, first) << "one stream for the run";
    const int again = SDL_GetAudioStreamQueued(stream);
    EXPECT_GT(again, drained_to) << "from its beginning";
    EXPECT_LE(again, whole) << "the earlier chime was cut off, not played on";
    SDL_DestroyAudioStream(stream);
    SDL_Quit();
}

}  // namespace
