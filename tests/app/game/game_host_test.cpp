// The host on the mini game's sound variant: frames on the game thread while the main thread
// publishes them, the sound thread fed one command a frame, and the game thread's hand-offs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/game/watchdog.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace {

using apptest::HostRig;
namespace mini_ram = qz3test::mini_ram;

constexpr int frames_run = 600;
constexpr double stereo_frames_a_frame = 44100 * sound_frame_seconds;  // 766.63...

std::unique_ptr<HostRig> loaded_host(const qz3test::TempDir& dir, bool interpreting) {
    auto rig = std::make_unique<HostRig>();
    std::string error;
    EXPECT_TRUE(rig->load_mini_game(dir.path(), interpreting, error)) << error;
    rig->reset_board();
    return rig;
}

bool texture_copy_matches(const Game& game) {
    const auto& texels = game.board.texture_ram;
    return game.frame_pictures.texture_copy.size() == texels.size() * 2 &&
           std::memcmp(game.frame_pictures.texture_copy.data(), texels.data(), texels.size() * 2) == 0;
}

class HostOnMiniGame : public ::testing::TestWithParam<bool> {};

TEST_P(HostOnMiniGame, frames_on_the_game_thread_reach_the_sound_driver_and_the_display_side) {
    const bool interpreting = GetParam();
    qz3test::TempDir dir;
    auto rig = loaded_host(dir, interpreting);
    Game& game = *rig->game;
    ASSERT_EQ(game.dudodiiled, !interpreting);
    ASSERT_EQ(game.board.cpu.rec != nullptr, !interpreting);

    // The main loop's part: wait, publish, take the samples, post the next frame.
    std::vector<size_t> taken;
    std::vector<int16_t> all_samples;
    const FramePictures& shown = game.frame_pictures;
    for (int frame = 0; frame <= frames_run; ++frame) {
        game.wait_idle();
        game.publish_frame();
        ASSERT_TRUE(texture_copy_matches(game)) << "after frame " << frame;
        // One scene built a frame, shown in the slot flipped to; the other keeps the one before.
        const int slot = shown.shown_slot;
        ASSERT_EQ(shown.shown_scenes[slot].serial, game.scenes[game.scene_slot].serial) << "frame " << frame;
        if (frame >= 2) {
            ASSERT_EQ(shown.shown_scenes[slot].serial, shown.shown_scenes[slot ^ 1].serial + 1) << "frame " << frame;
        }
        ASSERT_EQ(game.frame_pictures.back[0] & 0xFFFFFF, uint32_t(frame)) << "the layers of the frame just finished";
        taken.push_back(game.frame_samples.size() / 2);
        all_samples.insert(all_samples.end(), game.frame_samples.begin(), game.frame_samples.end());
        game.frame_samples.clear();
        if (frame < frames_run) game.post_frame();
    }
    game.wait_sound_idle();
    ASSERT_EQ(game.board.cpu.error, 0) << game.board.cpu.error_text;

    EXPECT_EQ(game.board.frame_count, uint64_t(frames_run));
    EXPECT_EQ(apptest::ram_word(game.board, mini_ram::vblank_count), uint32_t(frames_run));
    // Every frame's work sent one byte, and every byte sent was handed to the sound thread.
    const uint32_t sent = apptest::ram_word(game.board, mini_ram::frames_worked);
    EXPECT_GE(sent, uint32_t(frames_run - 1));
    EXPECT_TRUE(game.board.sound_queue.empty());
    EXPECT_EQ(apptest::driver_byte_count(game.sound), sent);
    // The log's last bytes are the game's: frame n's work sends 0x01 on n = 0 mod 32, else 0x40 + n mod 32.
    for (uint32_t n = sent - 40; n < sent; ++n) {
        const uint32_t worked = n + 1;  // the frame number whose work sent byte n
        const uint8_t expected = (worked & 31) == 0 ? 0x01 : uint8_t(0x40 + (worked & 31));
        ASSERT_EQ(apptest::driver_logged_byte(game.sound, n), expected) << "byte " << n;
    }

    // Samples: none before the first sound frame ran, then one sound frame's each pass.
    ASSERT_EQ(taken.size(), size_t(frames_run + 1));
    EXPECT_EQ(taken[0], 0u);
    EXPECT_EQ(taken[1], 0u);
    for (size_t pass = 2; pass < taken.size(); ++pass)
        ASSERT_TRUE(taken[pass] == 766 || taken[pass] == 767) << "pass " << pass << ": " << taken[pass];
    const size_t made = all_samples.size() / 2 + game.produced_samples.size() / 2;
    EXPECT_NEAR(double(made), frames_run * stereo_frames_a_frame, 1.0);
    const int16_t loudest = *std::max_element(all_samples.begin(), all_samples.end());
    EXPECT_GT(loudest, 1000) << "the driver's music plays";

    // The pictures: every frame's job ran on the line worker while its scene was built.
    EXPECT_EQ(rig->tiles->seen.lines, uint64_t(frames_run) * 384);
    EXPECT_EQ(rig->tiles->seen.jobs_on_worker, uint64_t(frames_run));
    EXPECT_EQ(game.frames_finished, uint64_t(frames_run));
    EXPECT_TRUE(game.scene_paired);
    EXPECT_TRUE(shown.scene_paired);
    EXPECT_GT(game.frame_times.board_ms, 0.0);
    EXPECT_EQ(game.frame_times.frames, uint64_t(frames_run));
}

INSTANTIATE_TEST_SUITE_P(InterpretedAndDudodiiled, HostOnMiniGame, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "interpreted" : "dudodiiled";
                         });

TEST(GameLoad, logs_the_dudodiilation_unless_interpreting) {
    struct Case {
        bool interpreting;
        bool says_dudodiiled;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        qz3test::TempDir dir;
        HostRig rig;
        std::string error;
        testing::internal::CaptureStderr();
        const bool loaded = rig.load_mini_game(dir.path(), c.interpreting, error);
        rig.game->chime.get();  // its log line, before the capture ends
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(log.find("dudodiile") != std::string::npos, c.says_dudodiiled) << log;
        if (c.says_dudodiiled) {
            EXPECT_NE(log.find("KB of native code"), std::string::npos) << log;
        }
        EXPECT_EQ(rig.game->dudodiiled, !c.interpreting);
        EXPECT_TRUE(rig.game->code_image.empty() == c.interpreting);
    }
}

TEST(GameLoad, a_set_that_does_not_load_changes_nothing) {
    qz3test::TempDir dir;
    HostRig rig;
    rig.game->board.desc = &qz3test::mini_game_sound;
    std::string error;
    EXPECT_FALSE(rig.game->load((dir / "missing.zip").string(), error, false));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(rig.game->board.loaded());
    EXPECT_FALSE(rig.game->chime.started());
    EXPECT_FALSE(rig.game->board.on_line);
    EXPECT_EQ(rig.game->board.cpu.rec, nullptr);
}

TEST(GameThread, waits_return_at_once_before_any_post_and_inside_a_job) {
    HostRig rig;
    Game& game = *rig.game;
    game.wait_idle();
    EXPECT_FALSE(game.game_thread_started());
    EXPECT_STREQ(game_label.load(), "idle");

    const char* label_in_job = nullptr;
    bool waited_inside = false;
    game.post_job([&] {
        label_in_job = game_label.load();
        game.wait_idle();
        game.match_start_wait();
        waited_inside = true;
    });
    game.wait_idle();
    EXPECT_TRUE(waited_inside);
    EXPECT_STREQ(label_in_job, "a match's step");
    EXPECT_STREQ(game_label.load(), "idle");
    EXPECT_FALSE(game.posted_job) << "the job was moved out before it ran";

    // A second job finds the slot empty and runs alone.
    int second = 0;
    game.post_job([&] { ++second; });
    game.wait_idle();
    EXPECT_EQ(second, 1);
}

TEST(GameThread, teardown_waits_for_the_work_in_flight) {
    std::atomic<bool> finished{false};
    {
        HostRig rig;
        rig.game->post_job([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);

    // A frame in flight on a loaded board, and the sound thread running.
    qz3test::TempDir dir;
    auto rig = loaded_host(dir, true);
    rig->game->post_frame();
    rig.reset();
    SUCCEED();
}

TEST(GameThread, a_host_whose_threads_never_started_tears_down) {
    HostRig rig;
    EXPECT_FALSE(rig.game->game_thread_started());
    EXPECT_FALSE(rig.game->sound_thread_started());
}

TEST(GameThread, run_frame_timed_adds_to_the_board_time) {
    qz3test::TempDir dir;
    auto rig = loaded_host(dir, true);
    Game& game = *rig->game;
    const double first = game.run_frame_timed();
    game.finish_frame(true, true);
    const double second = game.run_frame_timed();
    EXPECT_GT(first, 0.0);
    EXPECT_GT(second, first);
    EXPECT_GE(game.frame_times.board_ms, second);
}

}  // namespace
