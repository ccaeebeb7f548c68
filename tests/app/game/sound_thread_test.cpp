// The sound thread on a real SDL audio stream, SDL's dummy driver draining it (SDL 3.2's drains
// 0.1 s of sound within 200 ms): bound, it keeps the stream fed on its own clock, runs the
// packets of frames that were not shown silently, and holds off while told to.
#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace {

using apptest::HostRig;
using namespace std::chrono_literals;

constexpr int stream_target = 12256;

class SoundThread : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 44100};
        stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
        ASSERT_NE(stream, nullptr) << SDL_GetError();
        SDL_ResumeAudioStreamDevice(stream);
        std::string error;
        ASSERT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
        rig.reset_board();
    }
    void TearDown() override {
        rig.game.reset();  // the sound thread ends before its stream goes
        if (stream) SDL_DestroyAudioStream(stream);
        SDL_Quit();
    }

    Game& game() { return *rig.game; }
    int queued() { return SDL_GetAudioStreamQueued(stream); }

    // Read while the sound thread is not running the sound board.
    template <typename F>
    auto between_sound_frames(F read) {
        std::unique_lock<std::mutex> lock(game().sound_mutex);
        game().sound_cv.wait(lock, [this] { return !game().sound_busy; });
        return read();
    }
    int sound_frames_run() {
        return between_sound_frames([this] { return game().sound.run_count; });
    }
    uint16_t driver_bytes() {
        return between_sound_frames([this] { return apptest::driver_byte_count(game().sound); });
    }

    // Waits up to 10 s for the condition.
    template <typename F>
    bool eventually(F condition) {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (condition()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return condition();
    }

    SDL_AudioStream* stream = nullptr;
    qz3test::TempDir dir;
    HostRig rig;
};

TEST_F(SoundThread, bound_it_keeps_the_stream_fed_while_no_frame_finishes) {
    game().bind_sound_stream(stream, stream_target);
    int most_queued = 0;
    EXPECT_TRUE(eventually([&] {
        most_queued = std::max(most_queued, queued());
        return sound_frames_run() >= 30 && most_queued >= stream_target;
    })) << "sound frames "
        << sound_frames_run() << ", most queued " << most_queued;
    EXPECT_EQ(game().frames_finished, 0u);
    EXPECT_GE(game().ran_dry.load(), 0);
    EXPECT_LT(most_queued, stream_target + 4 * 767 * 4) << "topped up only while below the target";
}

TEST_F(SoundThread, packets_run_silently_and_the_hold_stops_only_the_top_ups) {
    game().set_sound_hold(true);
    game().bind_sound_stream(stream, stream_target);
    for (int i = 0; i < 4; ++i) game().queue_sound({});  // the driver's boot
    for (uint8_t b = 0x41; b < 0x4B; ++b) game().queue_sound({b});
    EXPECT_TRUE(eventually([&] { return game().sound_queue_length() == 0 && driver_bytes() == 10; }))
        << "packets left " << game().sound_queue_length() << ", bytes " << driver_bytes();
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(between_sound_frames([&] { return apptest::driver_logged_byte(game().sound, i); }), 0x41 + i);
    EXPECT_EQ(sound_frames_run(), 14);
    EXPECT_EQ(queued(), 0) << "the packets' samples were thrown away and nothing topped up";

    game().set_sound_hold(false);
    EXPECT_TRUE(eventually([&] { return queued() > 0; }));
}

TEST_F(SoundThread, bound_frames_append_their_commands_without_waiting) {
    game().bind_sound_stream(stream, stream_target);
    for (int frame = 0; frame < 5; ++frame) {
        game().run_frame_timed();
        game().finish_frame(true, true);
    }
    EXPECT_EQ(game().frame_times.sound_wait_ms, 0.0);
    EXPECT_EQ(game().frame_times.frames, 5u);
    EXPECT_TRUE(game().frame_samples.empty()) << "the thread puts them into the stream itself";
    const uint32_t sent = apptest::ram_word(game().board, qz3test::mini_ram::frames_worked);
    EXPECT_GT(sent, 0u);
    EXPECT_TRUE(eventually([&] { return driver_bytes() == sent; })) << driver_bytes() << " of " << sent;
}

TEST_F(SoundThread, binding_moves_the_samples_left_and_the_same_stream_again_does_nothing) {
    game().run_frame_timed();
    game().finish_frame(true, true);
    game().wait_sound_idle();
    const size_t left = game().produced_samples.size();
    ASSERT_GT(left, 0u);

    game().bind_sound_stream(nullptr, 0);
    EXPECT_EQ(game().produced_samples.size(), left) << "already unbound: nothing happens";
    game().queue_sound({0x41});
    EXPECT_EQ(game().sound_queue_length(), 0u) << "dropped while unbound";

    game().set_sound_hold(true);
    game().bind_sound_stream(stream, 1000);
    EXPECT_EQ(queued(), int(left * sizeof(int16_t))) << "the samples left from unbound mode go first";
    EXPECT_TRUE(game().produced_samples.empty());
    game().bind_sound_stream(stream, 5000);
    EXPECT_EQ(game().stream_target, 1000) << "the same stream again, even with another target";
    game().queue_sound({0x41});
    game().queue_sound({0x42});
    EXPECT_TRUE(eventually([&] { return game().sound_queue_length() == 0; }));

    game().bind_sound_stream(nullptr, 0);
    EXPECT_EQ(game().bound_stream, nullptr);
    game().run_frame_timed();
    game().finish_frame(true, true);
    game().wait_sound_idle();
    EXPECT_FALSE(game().produced_samples.empty()) << "unbound again: one sound frame per board frame";
}

}  // namespace
