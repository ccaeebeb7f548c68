// The main loop's pass over a headless host (the fake tile side, the mini game's sound variant)
// without a window: the quit after a frame count, an input script's quit and inputs, the online
// step taken back or published, the frames' times told to the governor, an online frame's scene
// view and stage pick, the online pace by the session's lead, the restart after the arcade's test
// menu, a frame's render-scale request, the pause asked for while a frame was in flight, the
// Arcade settings block compared when the menu closes, the frames of a recording's passes, and
// the watchdog's counter and last label.
#include <gtest/gtest.h>

#include <SDL3/SDL_timer.h>

#include <cstring>
#include <string>

#include "app/files/display_view.h"
#include "app/game/watchdog.h"
#include "app/loop/game_inputs.h"
#include "app/loop/main_loop.h"
#include "app/loop/recording.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "net/test_links.h"
#include "online/online.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/display/virtual_pads.h"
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

// The governor's budget rests on the frames' own time: every frame the loop publishes tells it,
// the offline frames as they tell the pacing, and an online step with the step's time.
TEST_F(Pass, the_governor_learns_the_time_of_every_published_frame) {
    while (loop.frames_shown < 5 && loop.passes < 5000) main_loop_pass(pass);
    ASSERT_GE(loop.frames_shown, 5u);
    EXPECT_NE(parts.governor.frame_ms, 3.0) << "no frame reached the governor";
    EXPECT_DOUBLE_EQ(parts.governor.frame_ms, loop.board_ms_avg);

    const double before = parts.governor.frame_ms;
    loop.paused = true;  // no frame of the pass's own after the step
    loop.step.posted = true;
    loop.step.advanced = true;
    loop.step.ms = 53;
    main_loop_pass(pass);
    EXPECT_DOUBLE_EQ(parts.governor.frame_ms, before + (std::min(53.0, 1 + 4 * before) - before) * 0.02);
}

// The game leaves the arcade's own test menu (its test-mode byte stops holding 4 after 30 frames
// of it): the game starts again with what was set there, except in arcade mode, where the
// arcade's own way goes on.
TEST_F(Pass, leaving_the_arcades_test_menu_restarts_the_game_outside_arcade_mode) {
    desc.watch_byte_at = 0x102002;
    GameInputs inputs(pass);
    pass.game_inputs = &inputs;
    uint8_t& test_mode = rig.game->board.ram[0x102002 ^ 3];
    for (const bool arcade : {false, true}) {
        SCOPED_TRACE(arcade ? "arcade mode" : "the PC way");
        loop = MainLoop{};
        run.settings.arcade_mode = arcade;
        test_mode = 4;
        while (loop.frames_shown < 40 && loop.passes < 5000) main_loop_pass(pass);
        ASSERT_TRUE(inputs.inputs.in_test_menu);
        test_mode = 0;
        testing::internal::CaptureStderr();
        for (int p = 0; p < 40; ++p) main_loop_pass(pass);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(inputs.inputs.in_test_menu);
        EXPECT_EQ(log.find("the game restarted\n") != std::string::npos, !arcade) << log;
        EXPECT_FALSE(loop.restart_due);
    }
    pass.game_inputs = nullptr;
}

// Every frame of a watch sets the scene builder's free-camera flag and width for this copy's
// picture, and leaves no stage pick's countdown for the frame's end to show.
TEST_F(Pass, every_online_frame_sets_the_scene_builders_view_and_a_watch_picks_no_stage) {
    GameInputs inputs(pass);
    pass.game_inputs = &inputs;
    video::SceneBuilder& builder = rig.game->scene_builder;
    online.mode = 4;
    online.watch_caught_up = true;  // the watch's frames run
    for (const bool camera : {false, true}) {
        SCOPED_TRACE(camera ? "the free camera on" : "the free camera off");
        inputs.inputs.stage_countdown = 5;
        builder.wide = !camera;
        builder.widening = 9;
        pass.free_camera_on = camera;
        // Frames are due: the watch's step runs one (it does not advance without a feed).
        loop.pace_clock = SDL_GetTicksNS();
        SDL_Delay(60);
        main_loop_pass(pass);
        ASSERT_GT(loop.frames_this_pass, 0);
        EXPECT_EQ(builder.wide, camera);
        EXPECT_FLOAT_EQ(builder.widening, 1.05f) << "no window: a 4:3 picture";
        EXPECT_EQ(inputs.inputs.stage_countdown.load(), -1);
    }
    online.mode = 0;
    pass.game_inputs = nullptr;
}

// The pacing slows the board by the session's average lead over the peer: 2 % a frame, at most
// 6 %, none when behind. With the audio queue out of play online, the pass's frames owed are
// exactly (1 - slow-down) x 57.52416 x its time, which the smoothed pass time (its first sample
// is 0.05 of it) gives back.
TEST_F(Pass, an_online_passs_pace_follows_the_sessions_lead) {
    qznet::SimWire wire{{}, {}, 1};
    online.mode = 3;
    online.session = std::make_unique<qznet::Session>(&wire.end0(), online.adapter, qznet::Session::Config{},
                                                      qznet::Session::Options{}, true, std::vector<uint8_t>());
    run.settings.smooth_motion = 0;  // no even pacing
    struct Case {
        double lead, slow;
    };
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{2, 0.04}, Case{5, 0.06}}) {
        SCOPED_TRACE(c.lead);
        online.session->skew = c.lead;
        // A pass that owes less than a frame keeps its grant for reading; a slow one is tried again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            loop = MainLoop{};
            loop.pace_clock = SDL_GetTicksNS();
            SDL_DelayNS(2'000'000);
            main_loop_pass(pass);
            if (loop.frames_this_pass == 0) break;
        }
        ASSERT_EQ(loop.frames_this_pass, 0);
        const double seconds = loop.pass_time_avg / 0.05;
        EXPECT_NEAR(loop.due_frames / (57.52416 * seconds), 1 - c.slow, 1e-9);
    }
    online.session.reset();
    online.mode = 0;
}

// Back + the left shoulder on player 1's pad asks, with the frame's inputs, for the next render
// scale: the one after the scale in force (here one step below the setting, which the governor
// took away), as F5 steps it.
TEST_F(Pass, a_frames_render_scale_request_steps_from_the_scale_in_force) {
    ASSERT_TRUE(start_sdl_for_pads());
    VirtualStick stick = VirtualStick::attach("Test Pad", 21, 0, 6, SDL_JOYSTICK_TYPE_GAMEPAD);
    SDL_Gamepad* pad = SDL_OpenGamepad(stick.id);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    parts.pads.pads[0] = pad;
    parts.governor.settings = display_settings_of(run.settings);
    parts.governor.render_scale = &parts.scale;
    run.settings.scale = 4;
    parts.scale.in_force = 3;
    parts.governor.scale_cut = 1;
    stick.button(SDL_GAMEPAD_BUTTON_BACK, true);
    stick.button(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, true);
    update_sticks();
    testing::internal::CaptureStderr();
    const uint64_t shown = loop.frames_shown;
    while (loop.frames_shown == shown && loop.passes < 5000) main_loop_pass(pass);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.settings.scale, 4) << "3x in force, not the setting's 4x, is the one stepped from";
    EXPECT_EQ(parts.scale.in_force, 4);
    EXPECT_EQ(parts.governor.scale_cut, 0) << "the governor's cuts lifted";
    EXPECT_NE(log.find("render scale 4x\n"), std::string::npos) << log;
    parts.pads.pads[0] = nullptr;
    SDL_CloseGamepad(pad);
    stick.detach();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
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
