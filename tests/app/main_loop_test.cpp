// The main loop's pass over a headless host (the fake tile side, the mini game's sound variant)
// without a window: the quit after a frame count, an input script's quit and inputs, the online
// step taken back or published, the pause asked for while a frame was in flight, the Arcade
// settings block compared when the menu closes, the frames of a recording's passes, and the
// watchdog's counter and last label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/main_loop.h"
#include "app/pass_context.h"
#include "app/recording.h"
#include "app/run_parts.h"
#include "app/start_up.h"
#include "app/watchdog.h"
#include "online/online.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace {

class Pass : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
        rig.reset_board();
        // A game that keeps a settings block and a coin setting, so that a restart's boot waits
        // for nothing.
        desc = qz3test::mini_game_sound;
        desc.settings_at = 0x1E000;
        desc.coin_setting_at = 0x1E033;
        desc.coin_setting_copy_at = 0x1E037;
        desc.free_play_flag_at = 0x1E03B;
        desc.boot_frames = 2;
        rig.game->board.desc = &desc;
        run.folders.data_folder = dir.path().string();
        pass.game_thread = false;
    }

    qz3test::TempDir dir;
    apptest::HostRig rig;
    tk::GameDesc desc{};
    Online online{rig.game->board};
    FrontEnd run;
    MainLoop loop;
    RunParts parts;
    PassContext pass{loop, parts, *rig.game, online, run};
};

TEST_F(Pass, the_loop_ends_after_the_published_frame_that_reaches_quit_after) {
    struct Case {
        int64_t quit_after;
        bool game_thread;
    };
    for (const Case c : {Case{0, false}, Case{3, false}, Case{3, true}}) {
        SCOPED_TRACE(testing::Message() << "quit_after " << c.quit_after << " game thread " << c.game_thread);
        loop = MainLoop{};
        loop.quit_after = c.quit_after;
        pass.game_thread = c.game_thread;
        const uint64_t counted = pass_counter.load();
        run_main_loop(pass);
        EXPECT_FALSE(loop.running);
        EXPECT_EQ(loop.frames_shown, static_cast<uint64_t>(std::max<int64_t>(c.quit_after, 1)));
        EXPECT_EQ(pass_counter.load() - counted, loop.passes);
        EXPECT_FALSE(loop.first_pass_done);
        EXPECT_STREQ(main_label.load(), "quitting");
        EXPECT_FALSE(loop.frame_posted && !rig.game->game_thread_started());
    }
}

TEST_F(Pass, an_input_scripts_inputs_reach_the_board_and_its_quit_ends_the_loop) {
    std::string error;
    ASSERT_TRUE(run.script.parse("0 hold p1.coin\n2 press p2.start 30\n40 quit\n", "test.txt", error)) << error;
    run.script_loaded = true;
    bool start_seen = false;
    while (loop.running && loop.passes < 5000) {
        main_loop_pass(pass);
        if (rig.game->board.inputs[PlayerInputs::start * 2 + 1]) start_seen = true;
    }
    EXPECT_FALSE(loop.running);
    EXPECT_TRUE(start_seen);
    EXPECT_EQ(rig.game->board.inputs[PlayerInputs::coin * 2], 1) << "held to the end";
    // The script's clock counts the frames shown and the passes without frames: the quit comes
    // no earlier than its frame (later by the passes without frames before the next reading).
    EXPECT_GE(loop.frames_shown + loop.still_passes, 40u);
}

TEST_F(Pass, an_online_step_that_did_not_advance_carries_its_start_bits_and_one_that_did_is_published) {
    loop.step.posted = true;
    loop.step.advanced = false;
    loop.step_input = 0x0341;
    main_loop_pass(pass);
    EXPECT_FALSE(loop.step.posted);
    EXPECT_EQ(loop.carried_start, 0x300);
    const uint64_t shown = loop.frames_shown;

    loop.step.posted = true;
    loop.step.advanced = true;
    loop.step.ms = 2;
    loop.frames_this_pass = 0;
    main_loop_pass(pass);
    EXPECT_EQ(loop.carried_start, 0);
    EXPECT_GE(loop.frames_shown, shown + 1);
}

TEST_F(Pass, a_pause_asked_for_with_a_frame_in_flight_begins_when_none_is) {
    loop.pause_after_frame = true;
    main_loop_pass(pass);
    EXPECT_TRUE(loop.paused);
    EXPECT_FALSE(loop.pause_after_frame);
}

TEST_F(Pass, closing_the_menu_restarts_the_game_only_when_the_arcade_settings_block_changed) {
    struct Case {
        const char* name;
        bool change;
        bool online_board;
        bool restarts;
    };
    const Case cases[] = {
        {"unchanged", false, false, false},
        {"changed", true, false, true},
        {"changed on an online match's board", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t>& backup = rig.game->board.backup;
        loop.settings_block.assign(backup.begin() + desc.settings_at, backup.begin() + desc.settings_at + 64);
        if (c.change) loop.settings_block[7] ^= 0x55;
        loop.online_board = c.online_board;
        loop.rerun_menu_closed = true;
        testing::internal::CaptureStderr();
        main_loop_pass(pass);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loop.settings_block.empty());
        EXPECT_FALSE(loop.rerun_menu_closed);
        EXPECT_EQ(log.find("the game restarted\n") != std::string::npos, c.restarts) << log;
    }
}

TEST_F(Pass, closing_the_menu_writes_changed_settings_unless_quit_after_is_set) {
    const std::string ini = run.folders.data_folder + "/settings.ini";
    loop.settings_changed = true;
    loop.quit_after = 100;
    loop.rerun_menu_closed = true;
    main_loop_pass(pass);
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_TRUE(loop.settings_changed);

    loop.quit_after = -1;
    loop.rerun_menu_closed = true;
    main_loop_pass(pass);
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_FALSE(loop.settings_changed);
}

TEST_F(Pass, host_from_the_command_line_acts_at_pass_60_exactly_and_a_link_waits_for_the_online_pages) {
    run.options.host = true;
    run.pending_link = "ru3zudizo://join/ABCDEF";
    const std::string line =
        "online: --host / --join: online play isn't ready for " + std::string(desc.title) + " yet\n";
    for (int i = 1; i <= 61; ++i) {
        testing::internal::CaptureStderr();
        main_loop_pass(pass);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find(line) != std::string::npos, loop.passes == 60) << "pass " << loop.passes << ": " << log;
    }
    EXPECT_EQ(run.pending_link, "ru3zudizo://join/ABCDEF");
}

// Without a window the recording has no picture to send; its clock and its sound go on all
// the same. Eight frames a pass until the start frame, then the video's clock: at 60 pictures a
// second never two frames in a pass, 57 in 60 pictures, each frame's sound in sound.wav. With
// the game thread too every frame runs before the pass's picture; a restart changes none of it.
TEST_F(Pass, a_recordings_passes_run_eight_frames_until_its_start_then_the_videos_clock) {
    for (const bool game_thread : {false, true}) {
        SCOPED_TRACE(game_thread ? "the game thread" : "the main thread");
        loop = MainLoop{};
        pass.game_thread = game_thread;
        RecordSwitches switches;
        switches.folder = (dir / (game_thread ? "rec thread" : "rec main")).string();
        switches.from = 40;
        parts.recording = std::make_unique<Recording>(switches);

        for (int p = 1; p <= 5; ++p) {
            main_loop_pass(pass);
            EXPECT_EQ(loop.frames_shown, uint64_t(8 * p)) << "pass " << p;
            EXPECT_FALSE(loop.frame_posted) << "every frame runs before the picture";
        }
        EXPECT_FALSE(parts.recording->started());
        main_loop_pass(pass);
        ASSERT_TRUE(parts.recording->started());
        const uint64_t start = loop.frames_shown;
        EXPECT_EQ(parts.recording->switches().from, start);
        EXPECT_EQ(loop.frames_this_pass, 0) << "the start pass runs none";
        for (int p = 1; p < 60; ++p) {
            main_loop_pass(pass);
            EXPECT_LE(loop.frames_this_pass, 1) << "picture " << p;
        }
        EXPECT_EQ(loop.frames_shown - start, 57u);
        EXPECT_FALSE(loop.frame_posted);
        EXPECT_FALSE(parts.recording->sending());
        EXPECT_EQ(parts.recording->pictures(), 0u);
        const uint32_t bytes = parts.recording->sound_bytes();
        EXPECT_NEAR(double(bytes) / 4, double(loop.frames_shown - start) * 44100 * 0.017384, 2.0);

        // F3's restart: the frame counts start over; the clock owes nothing and the sound goes on.
        restart_run(pass);
        const uint64_t restarted = loop.frames_shown;
        ASSERT_LT(restarted, start);
        for (int p = 0; p < 30; ++p) {
            main_loop_pass(pass);
            EXPECT_LE(loop.frames_this_pass, 1) << "picture " << p << " after the restart";
        }
        EXPECT_GE(loop.frames_shown - restarted, 27u);
        // (The sound of the boot's last frame is not handed over.)
        EXPECT_NEAR(double(parts.recording->sound_bytes() - bytes) / 4,
                    double(loop.frames_shown - restarted - 1) * 44100 * 0.017384, 2.0);
        parts.recording->finish();
        parts.recording.reset();
    }
}

}  // namespace
