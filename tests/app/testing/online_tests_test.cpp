// The online test drivers on a headless pass with a virtual clock: the schedule's grammar and
// its steps' times, the story's stillness and its capture limit, the test opponent's words and
// random play, the select shot's wait, and which pass-60 activity starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/online/online_glue.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "app/testing/online_tests.h"
#include "net/input_word.h"
#include "net/scene_watch.h"
#include "online/online.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace {

class Drivers : public ::testing::Test {
protected:
    void SetUp() override {
        pass.online_tests = &tests;
        tests.read = true;  // the variables are the test's, never the environment's
        tests.clock = [this] { return now; };
        tests.shoot = [this](const std::string& file) { shots.push_back(file); };
    }

    // One pass's tests and shots at the time `at`.
    void pass_at(uint64_t at) {
        now = at;
        loop.passes += 1;
        online_test_pass(pass);
        online_test_shots(pass);
    }

    size_t count_ending(const std::string& tail) const {
        size_t n = 0;
        for (const std::string& shot : shots)
            if (shot.size() >= tail.size() && shot.compare(shot.size() - tail.size(), tail.size(), tail) == 0) ++n;
        return n;
    }

    apptest::HostRig rig;
    Online online{rig.game->board};
    FrontEnd run;
    MainLoop loop;
    RunParts parts;
    PassContext pass{loop, parts, *rig.game, online, run};
    OnlineTests tests;
    uint64_t now = 0;
    std::vector<std::string> shots;
};

TEST(StorySchedule, items_are_read_in_their_order_and_verbs_keep_their_own_colons) {
    struct Case {
        const char* text;
        std::vector<story::Step> steps;
    };
    const Case cases[] = {
        {"12.5:shot:lobby", {{12500, "shot:lobby"}}},
        {"3:text:a:b, 1:open", {{3000, "text:a:b"}, {1000, "open"}}},
        {"5:close,nocolon,,2:leave", {{5000, "close"}, {2000, "leave"}}},
        {"0.1:readyon,:key:esc", {{100, "readyon"}, {0, "key:esc"}}},
        {"nothing here", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<story::Step> steps = story::read_schedule(c.text);
        ASSERT_EQ(steps.size(), c.steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].at_ms, c.steps[i].at_ms);
            EXPECT_EQ(steps[i].verb, c.steps[i].verb);
        }
    }
    EXPECT_TRUE(story::read_schedule(nullptr).empty());
}

TEST_F(Drivers, a_schedule_step_runs_once_in_the_first_pass_at_or_after_its_time) {
    tests.vars.story_at_set = true;
    tests.vars.story_at = "12.5:shot:lobby,12.5:shot:../up,12.5:shot:a/b,13:nothing known";
    pass_at(12499);
    EXPECT_TRUE(shots.empty());
    EXPECT_EQ(tests.steps_done, 0u);
    pass_at(12620);
    EXPECT_EQ(shots, std::vector<std::string>{"story_lobby.png"}) << "names leaving the folder refused";
    EXPECT_EQ(tests.steps_done, 3u);
    pass_at(13000);
    pass_at(20000);
    EXPECT_EQ(shots.size(), 1u);
    EXPECT_EQ(tests.steps_done, 4u) << "an unknown verb still counts";
    EXPECT_TRUE(tests.schedule.empty());
}

TEST_F(Drivers, two_changes_less_than_the_stillness_apart_give_one_capture_of_the_second_state) {
    tests.vars.story = true;
    pass_at(0);  // the first state seen: no room
    online.room2 = std::make_unique<Online::Room2>();
    pass_at(500);
    online.room2->phase = "READY";
    pass_at(1000);
    const std::string second = tests.story.last_key;
    for (uint64_t at = 1100; at <= 8000; at += 50) pass_at(at);
    EXPECT_EQ(tests.story.captures, 1);
    EXPECT_EQ(tests.story.last_key, second);
    EXPECT_NE(second.find("READY"), std::string::npos);
    // Still for 1.2 s from the second change at 1.0 s.
    EXPECT_EQ(shots, (std::vector<std::string>{"story_000_002.2s_game.png", "story_000_002.2s_page.png"}));
    EXPECT_EQ(tests.story.phase, 0);
}

TEST_F(Drivers, after_eighty_captures_no_more_story_shots_but_the_schedule_still_runs) {
    tests.vars.story = true;
    tests.vars.story_at_set = true;
    tests.vars.story_at = "400:shot:late";
    online.room2 = std::make_unique<Online::Room2>();
    for (uint64_t at = 0; at <= 410000; at += 100) {
        if (at % 4000 == 0) online.room2->match += 1;  // a new state every 4 s
        pass_at(at);
    }
    EXPECT_EQ(tests.story.captures, story_captures);
    EXPECT_EQ(count_ending("_game.png"), size_t(story_captures));
    EXPECT_EQ(count_ending("_page.png"), size_t(story_captures));
    EXPECT_EQ(shots.back(), "story_late.png");
    EXPECT_EQ(shots[shots.size() - 2], "story_079_317.2s_page.png");
}

TEST_F(Drivers, the_select_shot_waits_four_seconds_below_two_else_its_own_seconds) {
    struct Case {
        const char* value;
        uint64_t wait_ms;
    };
    for (const Case c : {Case{"0", 4000}, Case{"1", 4000}, Case{"3", 3000}}) {
        SCOPED_TRACE(c.value);
        setenv("QZ3_ROOM2_SELECT_SHOT", c.value, 1);
        tests = OnlineTests{};
        tests.vars = read_online_test_vars();
        tests.read = true;
        tests.clock = [this] { return now; };
        tests.shoot = [this](const std::string& file) { shots.push_back(file); };
        shots.clear();
        online.select_count = 0;
        pass_at(1000);
        online.select_count = 1;
        pass_at(2000);  // the change seen
        pass_at(2000 + c.wait_ms - 1);
        EXPECT_TRUE(shots.empty());
        pass_at(2000 + c.wait_ms);
        EXPECT_EQ(shots, std::vector<std::string>{"select_end_1.png"});
        pass_at(20000);
        EXPECT_EQ(shots.size(), 1u);
    }
    unsetenv("QZ3_ROOM2_SELECT_SHOT");
}

TEST_F(Drivers, the_ready_checks_shot_is_taken_once_when_the_glue_asks) {
    OnlineGlue glue;
    pass.glue = &glue;
    pass_at(100);
    EXPECT_TRUE(shots.empty());
    glue.screenshot_request = true;
    testing::internal::CaptureStderr();
    pass_at(200);
    pass_at(300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(test) the ready check's banner: build/host_room2_ready.png\n");
    EXPECT_EQ(shots, std::vector<std::string>{"host_room2_ready.png"});
    EXPECT_FALSE(glue.screenshot_request);
}

TEST_F(Drivers, random_play_never_presses_start_escape_or_coin_and_holds_4_to_11_frames) {
    TestOpponent opponent;
    opponent.seeded = true;
    opponent.x = 0x0123456789abcdefull ^ 0x9e3779b97f4a7c15ull;
    uint16_t seen = 0;
    int left = 0, draws = 0;
    for (int frame = 0; frame < 20000;) {
        ASSERT_EQ(opponent.hold_left, 0);
        const uint16_t first = random_play(opponent);
        const int hold = opponent.hold_left + 1;
        ASSERT_GE(hold, 4);
        ASSERT_LE(hold, 11);
        for (int more = 1; more < hold; ++more) ASSERT_EQ(random_play(opponent), first) << "held";
        frame += hold;
        draws += 1;
        seen |= first;
        if (first & qz3net::input_left) left += 1;
        EXPECT_EQ(first & (qz3net::input_start | qz3net::input_escape | qz3net::input_coin), 0);
        EXPECT_NE(first & (qz3net::input_left | qz3net::input_right), qz3net::input_left | qz3net::input_right);
        EXPECT_NE(first & (qz3net::input_up | qz3net::input_down), qz3net::input_up | qz3net::input_down);
    }
    EXPECT_EQ(seen, 0x7F) << "every direction and button comes up";
    EXPECT_NEAR(double(left) / draws, 0.25, 0.03);
}

TEST_F(Drivers, the_test_opponent_word_follows_away_fight_and_spam_start) {
    struct Case {
        const char* name;
        bool away, fight, spam, client, at_table;
        uint64_t pass;
        uint16_t in, out;
    };
    constexpr uint16_t start = qz3net::input_start;
    constexpr uint16_t punch = qz3net::input_punch;
    const Case cases[] = {
        {"nothing set", false, false, false, true, true, 12, punch, punch},
        {"away: nothing pressed", true, true, true, true, true, 10, punch, 0},
        {"spam on pass 10", false, false, true, true, false, 10, punch, punch | start},
        {"spam on pass 12", false, false, true, true, false, 12, 0, start},
        {"no spam on pass 13", false, false, true, true, false, 13, punch, punch},
        {"spam needs a client", false, false, true, false, false, 10, punch, punch},
        {"fight outside the table: spam only", false, true, true, true, false, 11, punch, punch | start},
        {"fight at the table: own input replaced", false, true, false, true, true, 15, punch, 0},
        {"fight at the table with spam", false, true, true, true, true, 20, punch, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tests.vars = OnlineTestVars{};
        tests.vars.away_set = c.away;
        tests.vars.away_after_ms = 1000;
        tests.vars.fight = c.fight;
        tests.vars.spam_start = c.spam;
        now = 5000;
        online.room2.reset();
        if (c.client) {
            online.room2 = std::make_unique<Online::Room2>();
            online.room2->at_table = c.at_table;
        }
        loop.passes = c.pass;
        EXPECT_EQ(online_test_word(pass, c.in), c.out);
    }
}

TEST_F(Drivers, the_pass_60_tests_start_the_first_activity_that_applies_on_pass_60_only) {
    struct Case {
        const char* name;
        bool watch, random, join, host;
        int32_t activity;  // Online::last_activity after pass 60
    };
    const Case cases[] = {
        {"watch and host: only the watch", true, false, false, true, 6},
        {"random, join and host", false, true, true, true, 5},
        {"join and host", false, false, true, true, 2},
        {"host alone", false, false, false, true, 1},
    };
    online.game_id = "mini";
    run.settings.online.name = "TESTER";
    run.settings.online.lobby = "http://127.0.0.1:9";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online.stop();
        online.last_activity = 0;
        tests.vars = OnlineTestVars{};
        tests.vars.watch = c.watch;
        tests.vars.watch_code = "QX7KMP";
        tests.vars.random = c.random;
        tests.vars.join = c.join;
        tests.vars.join_code = "QX7KMQ";
        tests.vars.host_room = c.host;
        tests.vars.host_public = true;
        run.settings.online.room_listed = 0;
        loop.passes = 0;
        for (int i = 0; i < 59; ++i) pass_at(0);
        EXPECT_EQ(online.last_activity, 0) << "nothing before pass 60";
        pass_at(0);
        EXPECT_EQ(online.last_activity, c.activity);
        EXPECT_EQ(run.settings.online.room_listed, 2);
        online.last_activity = 0;
        for (int i = 0; i < 20; ++i) pass_at(0);
        EXPECT_EQ(online.last_activity, 0) << "nothing after pass 60";
    }
    online.stop();
}

TEST_F(Drivers, a_refused_call_is_logged_in_english_and_the_leave_comes_on_its_pass) {
    tests.vars.join = true;
    tests.vars.join_code = "12";
    loop.passes = 59;
    testing::internal::CaptureStderr();
    pass_at(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("online: (test) ", 0), 0u) << log;
    EXPECT_EQ(online.last_activity, 0);

    tests.vars = OnlineTestVars{};
    tests.vars.leave_set = true;
    tests.vars.leave_at = 75;
    online.room2 = std::make_unique<Online::Room2>();
    while (loop.passes < 74) pass_at(0);
    EXPECT_TRUE(online.room2);
    testing::internal::CaptureStderr();
    pass_at(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("online: (test) Leave room\n"), std::string::npos);
    EXPECT_FALSE(online.room2);
}

// The match variant that the runs of two copies play: its scene bytes as the online driver
// reads them, both sides in during the round, the winner alone with one round won after it.
TEST(MiniMatch, the_round_goes_to_the_player_who_held_punch_on_more_frames) {
    struct Case {
        const char* name;
        bool punch[2];
        uint8_t scene[3];  // after the round
    };
    const Case cases[] = {
        {"player 2 punches", {false, true}, {0, 1, 2}},
        {"player 1 punches", {true, false}, {1, 0, 1}},
        {"a tie goes to player 1", {true, true}, {1, 0, 1}},
    };
    qz3test::TempDir dir;
    apptest::HostRig rig;
    const std::filesystem::path zip = dir.path() / "minimatch.zip";
    std::string error;
    ASSERT_TRUE(
        qz3test::write_game_zip(zip, qz3test::mini_game_match, qz3test::ZipBuilder::Method::deflated, "", error))
        << error;
    tk::Tarsus& board = rig.game->board;
    board.desc = &qz3test::mini_game_match;
    ASSERT_TRUE(rig.game->load(zip.string(), error, false)) << error;
    constexpr int punch = 8;  // the board's input byte of Punch: 2 x 8 + player
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.reset_board();
        for (int player = 0; player < 2; ++player) board.inputs[punch * 2 + player] = c.punch[player];
        uint8_t scene[3] = {};
        for (int frame = 0; frame < 300; ++frame) board.run_frame();
        ASSERT_TRUE(qz3net::read_scene(board, scene));
        EXPECT_EQ(scene[2], 3) << "both in the game";
        EXPECT_EQ(scene[0] + scene[1], 0);
        for (int frame = 0; frame < 300; ++frame) board.run_frame();
        ASSERT_TRUE(qz3net::read_scene(board, scene));
        EXPECT_EQ(std::vector<uint8_t>(scene, scene + 3), std::vector<uint8_t>(c.scene, c.scene + 3));
    }
}

}  // namespace
