// The hooks that the netplay adapter calls: the frame runner with its unseen frames and test
// pacing, and the match start's wait and reset. The boot progress is in menu_hooks_test.cpp.
#include <SDL3/SDL_timer.h>

#include <gtest/gtest.h>

#include "app/game/watchdog.h"
#include "tests/app/host_rig.h"
#include "tests/support/files.h"

namespace {

using apptest::HostRig;

struct LoadedHost {
    LoadedHost() {
        std::string error;
        EXPECT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
        rig.reset_board();
    }
    Game& game() { return *rig.game; }
    qz3test::TempDir dir;
    HostRig rig;
};

TEST(NetFrameHook, an_unseen_frame_runs_without_lines_sound_or_pictures) {
    LoadedHost h;
    Game& game = h.game();
    for (bool lines_on : {true, false}) {
        SCOPED_TRACE(lines_on ? "lines on" : "lines off");
        game.lines_on = lines_on;
        const uint64_t frames = game.board.frame_count;
        const uint64_t finished = game.frames_finished;
        const uint64_t lines = h.rig.tiles->seen.lines;
        const uint64_t serials[2] = {game.scenes[0].serial, game.scenes[1].serial};
        game.net_frame_hook(true);
        EXPECT_EQ(game.lines_on, lines_on) << "left as it was found";
        EXPECT_EQ(game.board.frame_count, frames + 1);
        EXPECT_EQ(game.frames_finished, finished) << "no sound handed over";
        EXPECT_EQ(h.rig.tiles->seen.lines, lines);
        EXPECT_EQ(game.scenes[0].serial, serials[0]) << "no scene built";
        EXPECT_EQ(game.scenes[1].serial, serials[1]);
    }
    game.lines_on = true;
    const uint64_t lines = h.rig.tiles->seen.lines;
    game.net_frame_hook(false);
    EXPECT_EQ(game.frames_finished, 1u);
    EXPECT_EQ(h.rig.tiles->seen.lines, lines + 384);
    EXPECT_TRUE(game.board.sound_queue.empty()) << "the seen frame's sound went to the sound thread";
}

TEST(NetFrameHook, test_pacing_makes_a_frame_last_its_minimum) {
    LoadedHost h;
    Game& game = h.game();
    game.test_frame_time = parse_test_frame_time("40,0,0");
    uint64_t start = SDL_GetTicksNS();
    game.net_frame_hook(false);
    EXPECT_GE(SDL_GetTicksNS() - start, 40000000u);
    start = SDL_GetTicksNS();
    game.net_frame_hook(true);
    EXPECT_GE(SDL_GetTicksNS() - start, 16000000u) << "0.4 times as long unseen";
}

TEST(TestFrameTime, reads_three_numbers_whatever_the_locale) {
    struct Case {
        const char* text;
        double ms, period, ms_in_window;
    };
    const Case cases[] = {
        {"16.5,10,33", 16.5, 10, 33}, {"  20,+4,-1", 20, 4, -1}, {"20", 20, 0, 0}, {"20,x,5", 20, 0, 0},
        {"20 ,4,5", 20, 0, 0},        {"1e1,2.5e0", 10, 2.5, 0}, {"", 0, 0, 0},    {"fast", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TestFrameTime t = parse_test_frame_time(c.text);
        EXPECT_EQ(t.ms, c.ms);
        EXPECT_EQ(t.period, c.period);
        EXPECT_EQ(t.ms_in_window, c.ms_in_window);
    }
    const TestFrameTime unset = parse_test_frame_time(nullptr);
    EXPECT_EQ(unset.ms, 0);
}

TEST(TestFrameTime, the_minimum_follows_the_period_and_unseen_frames_get_less) {
    struct Case {
        TestFrameTime pace;
        double start_seconds;
        bool unseen;
        double minimum;
    };
    const Case cases[] = {
        {{20, 0, 0}, 7.0, false, 20},    {{20, 0, 0}, 7.0, true, 8},     {{20, 10, 50}, 31.5, false, 50},
        {{20, 10, 50}, 32.0, false, 20}, {{20, 10, 50}, 31.5, true, 20}, {{0, 10, 50}, 31.5, false, 0},
        {{-5, 0, 0}, 1.0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(test_frame_minimum(c.pace, c.start_seconds, c.unseen), c.minimum)
            << c.pace.ms << "," << c.pace.period << "," << c.pace.ms_in_window << " at " << c.start_seconds;
}

TEST(MatchStart, the_reset_keeps_the_players_own_nvram_once) {
    LoadedHost h;
    Game& game = h.game();
    bool online_board = false;
    std::vector<uint8_t> user_nvram;
    MatchStartState state(online_board, user_nvram);
    int loop_resets = 0;
    state.reset_loop = [&] { ++loop_resets; };
    game.board.backup[7] = 0x77;
    game.board.eeprom.contents[63] = 0xBEEF;
    game.net_frame_hook(false);

    game.match_start_reset(true, state);
    EXPECT_STREQ(main_label.load(), "a match's start: the sound and the pictures reset");
    EXPECT_TRUE(online_board);
    ASSERT_EQ(user_nvram.size(), tk::backup_size + 128);
    EXPECT_EQ(user_nvram[7], 0x77);
    EXPECT_EQ(user_nvram[tk::backup_size + 126], 0xEF) << "the EEPROM's bytes follow the backup RAM";
    EXPECT_EQ(game.rom_picture_mode.load(), 3);
    EXPECT_FALSE(game.lines_on);
    EXPECT_EQ(game.frames_finished, 0u);
    EXPECT_EQ(loop_resets, 1);

    // A second match start before the NVRAM was put back: the match's NVRAM is not the player's.
    game.board.backup[7] = 0x11;
    game.match_start_reset(false, state);
    EXPECT_EQ(user_nvram[7], 0x77);
    EXPECT_EQ(game.rom_picture_mode.load(), 0);
    EXPECT_EQ(loop_resets, 2);

    game.match_start_wait();
    EXPECT_STREQ(main_label.load(), "a match's start: waiting for the game's thread");
}

}  // namespace
