// The match step's reading of the game, without a game running: the character select's and the
// players' presence probes in game RAM, the Start presses that bring a side back, the select
// screen's delay mode, the confirmed frames' scoring, and the statistics lines.
#include <gtest/gtest.h>

#include "net/test_links.h"
#include "online/online.h"

namespace {

constexpr uint32_t cursor_at = 0x108045;
constexpr uint32_t match_mode_at = 0x102008;
constexpr uint32_t select_at = 0xE4046;

// A driver over a board that was never loaded, its game description made here, and a session
// on an in-memory wire that the test fills by hand.
class MatchStep : public testing::Test {
protected:
    MatchStep() {
        board.ram.assign(0x800000, 0);
        board.backup.assign(tk::backup_size, 0);
        desc.player_block_at = cursor_at;
        desc.mode_byte_at = match_mode_at;
        desc.select_screen_at = select_at;
        desc.settings_at = 0x1E000;
        desc.rounds_vs = 3;
        board.desc = &desc;
    }
    void poke(uint32_t guest, uint8_t value) { board.ram[guest ^ 3] = value; }
    void with_session(bool host) {
        o.is_host = host;
        o.session = std::make_unique<qznet::Session>(&wire.end0(), o.adapter, qznet::Session::Config{},
                                                     qznet::Session::Options{}, host, std::vector<uint8_t>());
        o.mode = 3;
    }

    tk::Tarsus board;
    tk::GameDesc desc{};
    Online o{board};
    qznet::SimWire wire{{}, {}, 1};
};

TEST_F(MatchStep, the_select_cursor_and_fighter_probes) {
    int row = -1, column = -1;
    EXPECT_FALSE(o.select_cursor(0, row, column));  // the screen byte is not 18
    poke(match_mode_at + 8, 18);
    poke(cursor_at - 1, 0x03);
    poke(cursor_at, 4);
    poke(cursor_at - 3, 17);
    poke(cursor_at + 128 - 1, 0x02);
    poke(cursor_at + 128, 6);
    poke(cursor_at + 128 - 3, 30);
    ASSERT_TRUE(o.select_cursor(0, row, column));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 4);
    ASSERT_TRUE(o.select_cursor(1, row, column));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 6);
    EXPECT_EQ(o.picked_fighter(0), 17);
    EXPECT_EQ(o.picked_fighter(1), 30);
    poke(cursor_at, 7);  // past the last column
    EXPECT_FALSE(o.select_cursor(0, row, column));

    desc.mode_byte_at = 0;
    EXPECT_FALSE(o.select_cursor(1, row, column));
    desc.player_block_at = 0;
    EXPECT_EQ(o.picked_fighter(0), -1);
    desc.player_block_at = 0x900000;  // outside RAM
    EXPECT_EQ(o.picked_fighter(0), -1);
}

TEST_F(MatchStep, who_is_in_the_game_is_bits_4_and_5) {
    board.ram[0x10009C] = 0x10;
    EXPECT_TRUE(o.side_in_game(0));
    EXPECT_FALSE(o.side_in_game(1));
    board.ram[0x10009C] = 0x20;
    EXPECT_FALSE(o.side_in_game(0));
    EXPECT_TRUE(o.side_in_game(1));
}

TEST_F(MatchStep, start_tracking_asks_for_each_sides_first_press) {
    EXPECT_EQ(o.start_press_log(), 0);  // no session
    with_session(true);
    o.mode = 2;
    EXPECT_EQ(o.start_press_log(), 0);
    o.mode = 3;
    qznet::Session& s = *o.session;
    s.local_inputs = {0, 0, 0};
    s.remote_inputs = {0, 0x100};
    EXPECT_EQ(o.start_press_log(), 1);  // this side (the host's) has not pressed Start
    s.local_inputs.push_back(0x100);
    s.remote_inputs = {0, 0};
    o.start_seen[1] = false;
    o.start_scan[1] = 0;
    EXPECT_EQ(o.start_press_log(), 2);
    s.remote_inputs.push_back(0x100);
    EXPECT_EQ(o.start_press_log(), 0);  // both in, both seen
    EXPECT_TRUE(o.start_seen[0] && o.start_seen[1]);
}

// A Zavid 2 table's match presses Start for its players until both are in: nobody is asked.
TEST_F(MatchStep, a_table_match_asks_for_no_start_before_both_are_in) {
    with_session(true);
    o.mode = 3;
    o.session->local_inputs = {0, 0};
    o.session->remote_inputs = {0, 0};
    o.room2 = std::make_unique<Online::Room2>();
    o.room2->at_table = true;
    EXPECT_EQ(o.start_press_log(), 0);
    o.both_seen = true;
    EXPECT_EQ(o.start_press_log(), 1) << "both in: this side's first press is asked for again";
    o.both_seen = false;
    o.room2->at_table = false;
    EXPECT_EQ(o.start_press_log(), 1) << "in the room but not at the table";
}

TEST_F(MatchStep, a_side_out_of_the_game_waits_for_a_start_press) {
    with_session(false);  // the guest: this side is side 1
    qznet::Session& s = *o.session;
    o.both_seen = true;
    o.start_seen[0] = o.start_seen[1] = true;
    struct Case {
        const char* what;
        int press_back;  // frames before going out; 0 none
        int64_t out_frame;
        int waiting;
    };
    const Case cases[] = {
        {"a press 172 frames before going out counts", 172, 400, 0},
        {"one 173 frames before does not", 173, 400, 3},
        {"no press at all", 0, 400, 3},
        {"an out frame past the history is looked at from its end", 0, 100000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.local_inputs.assign(500, 0);
        s.remote_inputs.assign(500, 0);
        if (c.press_back) {
            // Start held over three frames: its first frame is the press.
            for (int i = 0; i < 3; ++i) s.local_inputs[size_t(400 - c.press_back + i)] = 0x100;
        }
        o.scene_now.fight_state = 1;  // side 1 (this one) out, steady
        o.in_game_bits = 1;
        o.left_input[1] = c.out_frame;
        o.out_position[1] = -1;
        o.pressed_since_out[1] = false;
        o.out_position[0] = -1;
        EXPECT_EQ(o.start_press_log(), c.waiting);
        if (c.out_frame > 500) {
            EXPECT_EQ(o.out_position[1], 500);
        }
    }

    // A press after going out, read later, ends the wait.
    s.local_inputs.push_back(0x100);
    EXPECT_EQ(o.start_press_log(), 0);
    EXPECT_TRUE(o.pressed_since_out[1]);
    // Back in steadily: the side's leaving is forgotten.
    o.scene_now.fight_state = 3;
    EXPECT_EQ(o.start_press_log(), 0);
    EXPECT_EQ(o.out_position[1], -1);
    EXPECT_FALSE(o.pressed_since_out[1]);
}

TEST_F(MatchStep, leaving_the_select_screen_ends_its_delay_mode) {
    with_session(true);
    qznet::Session& s = *o.session;
    s.auto_delay_on = true;
    s.frames = 40;
    poke(select_at, 5);
    o.select_probe();
    EXPECT_EQ(o.select_byte, 5);
    EXPECT_EQ(o.select_left_frame, -1);
    EXPECT_TRUE(s.auto_delay_on);
    poke(select_at, 2);
    s.frames = 90;
    o.select_probe();
    EXPECT_EQ(o.select_left_frame, 90);
    EXPECT_FALSE(s.auto_delay_on);
    s.frames = 95;
    o.select_probe();
    EXPECT_EQ(o.select_left_frame, 90);  // kept until the select comes back

    // A game without the byte never leaves the mode through the step.
    desc.select_screen_at = 0;
    o.select_byte = -1;
    o.select_left_frame = -1;
    s.auto_delay_on = true;
    o.select_probe();
    EXPECT_TRUE(s.auto_delay_on);
    EXPECT_EQ(o.select_left_frame, -1);
}

TEST_F(MatchStep, rounds_to_win_come_from_backup_ram) {
    board.backup[0x1E000 + 3] = 2;
    EXPECT_EQ(o.read_rounds_to_win(), 2);
    desc.settings_at = 0;
    EXPECT_EQ(o.read_rounds_to_win(), 0);
}

// Confirmed frames of the ring feed the confirmed scene and the match's result.
TEST_F(MatchStep, the_confirmed_frames_score_the_match) {
    with_session(true);
    qznet::Session& s = *o.session;
    o.rounds_to_win = 2;
    struct Scene {
        uint8_t a, b, in;
    };
    // A fight from 0-0 with both in, won 2-1 by side 1; then a draw 2-2, then 0-0.
    const std::vector<Scene> scenes = {{0, 0, 3}, {1, 0, 3}, {1, 1, 3}, {2, 1, 3}, {2, 1, 3},
                                       {0, 0, 3}, {2, 2, 3}, {2, 2, 3}, {0, 0, 3}};
    std::vector<int> results;
    for (uint32_t f = 0; f < scenes.size(); ++f) {
        Online::FrameRecord& record = o.frame_ring[f % Online::frame_ring_size];
        record.frame = f;
        record.scene[0] = scenes[f].a;
        record.scene[1] = scenes[f].b;
        record.scene[2] = scenes[f].in;
        s.frames = f + 1;
        s.remote_inputs.assign(f + 1, 0);
        o.confirm_frames();
        results.push_back(o.match_result);
    }
    EXPECT_EQ(results, (std::vector<int>{-1, -1, -1, 1, 1, -1, -1, -1, 0}));
    EXPECT_EQ(o.confirmed_seen, scenes.size());

    // An entry that a frame 1,024 later overwrote is skipped.
    const uint32_t f = uint32_t(scenes.size());
    o.frame_ring[f % Online::frame_ring_size].frame = f + 1024;
    o.frame_ring[f % Online::frame_ring_size].scene[0] = 2;
    o.scoring = true;
    o.match_result = -1;
    s.frames = f + 1;
    s.remote_inputs.assign(f + 1, 0);
    o.confirm_frames();
    EXPECT_EQ(o.match_result, -1);
    EXPECT_TRUE(o.scoring);
}

TEST_F(MatchStep, the_statistics_lines_count_since_the_last_marks) {
    with_session(true);
    qznet::Session& s = *o.session;
    o.stats_time = 1000;
    s.frames = 600;
    s.rtt = 42.4;
    s.options.input_delay = 3;
    s.rollbacks = 10;
    s.rerun_frames = 25;
    s.max_depth = 4;
    s.holds_ahead = 7;
    s.holds_skew = 2;
    s.holds_waiting = 5;
    s.skew = 0.25;
    s.save_ms = 60;
    s.run_ms = 1200;
    s.rerun_ms = 90;
    s.hash_ms = 30;
    s.max_advance_ms = 9.75;
    s.frame_cost = 2.1;
    s.rerun_cost = 1.5;
    s.allowance_out = 3;
    s.peer_allowance = 2;
    o.adapter.effects_late = 1;
    o.adapter.max_ahead = 6;

    testing::internal::CaptureStderr();
    o.match_statistics(5000);  // under 10 s since the marks: nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    o.match_statistics(11000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "online: frame 600, ping 42 ms, delay 3, 10 rollbacks (2.5 frames on average, 4 the most in the last "
              "second), 7 stalls for the other side, 2 waits to keep in time, 0.2 frames ahead, 5 waits for the other "
              "side's input in the select, all match\n"
              "online: a frame's step 2.30 ms on average, 9.8 the worst: its save 0.10, its frame 2.00, frames run "
              "again 0.15, the desync check 0.05; of late a step 2.10, a frame run again 1.50: 3 frames can be run "
              "again here, 2 there\n"
              "online: the sound: 1 effects sent late (their frame's guess hadn't them), 0 a guess's never made "
              "(heard), music held for its frame's inputs in 0 frames (6 frames ahead at most this match), 0 frames' "
              "effects behind it\n");
    EXPECT_EQ(o.stats_time, 11000);
    EXPECT_EQ(s.max_advance_ms, 0);

    // The next lines count from the marks: no new frames, no moved sound counter.
    s.rollbacks = 12;
    s.rerun_frames = 31;
    testing::internal::CaptureStderr();
    o.match_statistics(21000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "online: frame 600, ping 42 ms, delay 3, 2 rollbacks (3.0 frames on average, 4 the most in the last "
              "second), 0 stalls for the other side, 0 waits to keep in time, 0.2 frames ahead, 5 waits for the other "
              "side's input in the select, all match\n");

    // With no marks yet (the time 0) a pass only takes them.
    o.stats_time = 0;
    testing::internal::CaptureStderr();
    o.match_statistics(40000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o.stats_time, 40000);
}

}  // namespace
