// The Zavid 2 page helpers and the owner requests' re-send book, on a record set directly.
#include <vector>

#include "tests/online/room2_fixture.h"

using room2_test::Room2Test;

class Room2Helpers : public Room2Test {};

namespace {

Online::Room2Member member(const char* name, bool ready) { return {name, "", ready}; }

}  // namespace

TEST(room2_rows, the_line_entries_a_list_shows) {
    struct Case {
        int count, own, rows;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {20, 15, 8, {0, 1, 2, 3, 4, -9, 14, -5}},
        {20, 19, 8, {0, 1, 2, 3, 4, -13, 18, 19}},
        {20, 20, 8, {0, 1, 2, 3, 4, 5, -13, 19}},
        {20, 3, 8, {0, 1, 2, 3, 4, 5, 6, -13}},
        {20, 7, 8, {0, 1, 2, 3, 4, 5, 6, -13}},
        {20, 8, 8, {0, 1, 2, 3, 4, -2, 7, -12}},
        {5, 2, 8, {0, 1, 2, 3, 4}},
        {8, 0, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {20, 0, 1, {-20}},
        {20, 25, 4, {0, 1, 2, -17}},
        {0, 0, 5, {}},
        {3, 3, 2, {-2, 2}},
    };
    for (const Case& c : cases) {
        const std::vector<int> shown = room2_line_rows(c.count, c.own, c.rows);
        EXPECT_EQ(shown, c.shown) << c.count << ", " << c.own << ", " << c.rows;
        if (c.rows < c.count) {
            EXPECT_EQ(int(shown.size()), c.rows) << c.count << ", " << c.own << ", " << c.rows;
        }
    }
}

TEST(room2_rows, rows_for_a_window_height) {
    const std::pair<float, int> cases[] = {{0, 15}, {720, 15}, {747, 15}, {748, 16}, {775, 16}, {776, 17}, {1080, 27}};
    for (auto [height, rows] : cases) EXPECT_EQ(room2_rows_for_height(height), rows) << height;
}

TEST(room2_rows, the_streak_texts) {
    EXPECT_EQ(room2_streak_text(0), "");
    EXPECT_EQ(room2_streak_text(-3), "");
    EXPECT_EQ(room2_streak_text(1), "1 WIN");
    EXPECT_EQ(room2_streak_text(4), "4 WINS IN A ROW");
    EXPECT_EQ(room2_streak_text_2(1), "1 WIN");
    EXPECT_EQ(room2_streak_text_2(12), "12 WINS");
}

TEST_F(Room2Helpers, ready_seconds_round_up_and_end_with_start) {
    room().ready_check = room().ready_check_you = true;
    const std::pair<double, int> cases[] = {{1500, 2}, {5, 0}, {1000, 1}, {1009, 1}, {1011, 2}, {0, 0}, {-4000, 0}};
    for (auto [left, seconds] : cases) {
        room().ready_deadline = o.now_ms + left;
        EXPECT_EQ(o.room2_ready_seconds(), seconds) << left << " ms left";
    }
    room().start_sent = true;
    EXPECT_EQ(o.room2_ready_seconds(), -1);
    room().start_sent = false;
    room().ready_check_you = false;
    EXPECT_EQ(o.room2_ready_seconds(), -1);
    o.room2.reset();
    EXPECT_EQ(o.room2_ready_seconds(), -1);
}

TEST_F(Room2Helpers, the_notice_until_its_end) {
    std::string name = "untouched";
    room().notice_kind = 2;
    room().notice_name = "KIM";
    room().notice_until = o.now_ms + 1;
    EXPECT_EQ(o.room2_notice(name), 2);
    EXPECT_EQ(name, "KIM");
    name = "untouched";
    room().notice_until = o.now_ms;
    EXPECT_EQ(o.room2_notice(name), 0);
    EXPECT_EQ(name, "untouched");
    o.room2_clear_line_notice();
    EXPECT_EQ(room().notice_kind, 2) << "only a line notice is cleared";
    room().notice_kind = 1;
    o.room2_clear_line_notice();
    EXPECT_EQ(room().notice_kind, 0);
    o.room2.reset();
    EXPECT_EQ(o.room2_notice(name), 0);
    o.room2_clear_line_notice();
}

TEST_F(Room2Helpers, the_line_count_and_the_next_name) {
    Online::Room2& r = room();
    r.line = {member("A", false), member("B", false), member("C", true)};
    r.pos = 2;
    EXPECT_EQ(room2_line_count(r), 1) << "this player's own place counts whatever its mark";
    r.pos = 3;
    EXPECT_EQ(room2_line_count(r), 1);
    r.line[0].ready = true;
    EXPECT_EQ(room2_line_count(r), 2);
    r.in_line_ready = false;
    EXPECT_EQ(room2_line_count(r), 0);
    r.in_line_ready = true;
    r.pos = 4;
    EXPECT_EQ(room2_line_count(r), 0) << "a place beyond the line";
    r.pos = 0;
    EXPECT_EQ(room2_line_count(r), 0);

    EXPECT_EQ(room2_next_name(r), "A");
    r.ready_check = true;
    r.ready_check_pos = 2;
    EXPECT_EQ(room2_next_name(r), "B") << "the ready check's place, READY or not";
    r.ready_check_pos = 9;
    EXPECT_EQ(room2_next_name(r), "A") << "a place beyond the line falls back";
    r.ready_check = false;
    r.line[0].ready = r.line[2].ready = false;
    EXPECT_EQ(room2_next_name(r), "");
}

TEST_F(Room2Helpers, the_table_goes_on_for_the_line) {
    struct Case {
        const char* name;
        bool at_table;
        const char* phase;
        int match, reported;
        bool check, check_you, someone_ready;
        bool live;
    };
    const Case cases[] = {
        {"not at the table", false, "PLAYING", 3, 3, false, false, true, false},
        {"a ready check for another", true, "EMPTY", 3, 1, true, false, false, true},
        {"a ready check for this member", true, "PLAYING", 3, 3, true, true, false, false},
        {"nobody READY", true, "PLAYING", 3, 3, false, false, false, false},
        {"decided, reported", true, "DECIDED", 3, 3, false, false, true, true},
        {"ready", true, "READY", 3, 3, false, false, true, true},
        {"connecting", true, "CONNECTING", 3, 3, false, false, true, false},
        {"one on, playing", true, "PLAYING", 4, 3, false, false, true, true},
        {"one on, decided", true, "DECIDED", 4, 3, false, false, true, false},
        {"two on", true, "PLAYING", 5, 3, false, false, true, false},
        {"nothing reported", true, "PLAYING", 0, -1, false, false, true, false},
    };
    for (const Case& c : cases) {
        Online::Room2& r = room();
        r.at_table = c.at_table;
        r.phase = c.phase;
        r.match = c.match;
        r.reported_match = c.reported;
        r.ready_check = c.check;
        r.ready_check_you = c.check_you;
        r.line = {member("A", false), member("B", c.someone_ready)};
        EXPECT_EQ(o.room2_table_live(), c.live) << c.name;
    }
    o.room2.reset();
    EXPECT_FALSE(o.room2_table_live());
}

TEST_F(Room2Helpers, the_match_screens_streak_comes_from_the_latch) {
    Online::Room2& r = room();
    r.has_state = true;
    r.at_table = true;
    r.take_match = 5;
    r.tmatch_n = 4;
    r.tmatch_streak = 3;
    r.holder_side = "b";
    o.mode = 3;
    o.room2_latch_match();
    EXPECT_EQ(r.shown_match, -1) << "a match from before the seat is not latched";
    r.tmatch_n = 5;
    o.room2_latch_match();
    EXPECT_EQ(r.shown_match, 5);
    EXPECT_EQ(o.room2_side_streak(true), 3);
    EXPECT_EQ(o.room2_side_streak(false), 0);
    r.at_table = false;
    EXPECT_EQ(o.room2_side_streak(true), 0);

    o.mode = 4;
    r.pair_serial = 7;
    r.watched_pair = 6;
    r.tmatch_n = 9;
    r.tmatch_streak = 1;
    r.holder_side = "a";
    o.room2_latch_match();
    EXPECT_EQ(r.shown_match, 5) << "watching another pair than the one the watch began on";
    r.watched_pair = 7;
    o.room2_latch_match();
    EXPECT_EQ(o.room2_side_streak(false), 1);
    r.shown_holder_side = "ab";
    EXPECT_EQ(o.room2_side_streak(false), 0);
    o.mode = 0;
    r.tmatch_n = 10;
    o.room2_latch_match();
    EXPECT_EQ(r.shown_match, 9) << "idle: nothing latched";
}

TEST_F(Room2Helpers, the_next_poll_comes_forward_for_an_old_state) {
    room().last_state_ms = o.now_ms - 1000;
    room().next_poll_ms = o.now_ms + 9000;
    EXPECT_FALSE(o.room2_poll_soon(2000));
    EXPECT_EQ(room().next_poll_ms, o.now_ms + 9000);
    EXPECT_TRUE(o.room2_poll_soon(500));
    EXPECT_EQ(room().next_poll_ms, o.now_ms);
    room().next_poll_ms = o.now_ms - 50;
    EXPECT_TRUE(o.room2_poll_soon(500));
    EXPECT_EQ(room().next_poll_ms, o.now_ms - 50) << "never later than it was";
    o.room2.reset();
    EXPECT_FALSE(o.room2_poll_soon(0));
}

TEST_F(Room2Helpers, a_refused_operation) {
    room().intents = {{"ready", "", -1, o.now_ms + 9000, 2, false, false},
                      {"result", ",\"n\":1", 1, o.now_ms, 1, false, false},
                      {"ready", "", -1, o.now_ms + 100, 1, false, false},
                      {"away", "", -1, o.now_ms, 1, false, false}};
    o.room2_op_answered("ready", "busy");
    ASSERT_EQ(room().intents.size(), 4u);
    EXPECT_EQ(room().intents[0].due_ms, o.now_ms + 9000) << "busy never brings a send forward";
    EXPECT_EQ(room().intents[2].due_ms, o.now_ms + 3000);
    o.room2_op_answered("ready", "not_member");
    ASSERT_EQ(room().intents.size(), 2u) << "both of them removed, side by side as they were";
    EXPECT_EQ(room().intents[0].op, "result");
    EXPECT_EQ(room().intents[1].op, "away");
}

TEST(room2_book, owner_requests_are_sent_again_while_they_are_the_latest) {
    Online::Room2Requests book;
    EXPECT_EQ(room2_drop_setting(book, "settings"), 1);
    EXPECT_EQ(room2_drop_setting(book, "rules"), 2) << "one counter for every kind";
    ASSERT_EQ(book.latest.size(), 2u);

    // The waits double from 3 s; the fifth try is not scheduled.
    const std::pair<int, double> tries[] = {{1, 3000}, {2, 6000}, {3, 12000}, {4, 24000}};
    for (auto [n, wait] : tries) {
        ASSERT_TRUE(room2_find_or_add(book, "rules", "{r}", 2, n, 1000)) << n;
        ASSERT_EQ(book.resends.size(), 1u) << "the kind's earlier re-send dropped";
        EXPECT_EQ(book.resends.back().due_ms, 1000 + wait);
        EXPECT_EQ(book.resends.back().tries, n);
    }
    EXPECT_FALSE(room2_find_or_add(book, "rules", "{r}", 2, 5, 1000));

    // A second change of the same setting voids the first one's re-send.
    ASSERT_TRUE(room2_find_or_add(book, "settings", "{s1}", 1, 1, 0));
    ASSERT_EQ(book.resends.size(), 2u);
    EXPECT_EQ(room2_drop_setting(book, "settings"), 3);
    ASSERT_EQ(book.resends.size(), 1u);
    EXPECT_EQ(book.resends[0].kind, "rules");
    EXPECT_FALSE(room2_find_or_add(book, "settings", "{s1}", 1, 2, 0)) << "a newer change went out since";
    EXPECT_FALSE(room2_find_or_add(book, "unknown", "{}", 1, 1, 0));
    EXPECT_TRUE(room2_find_or_add(book, "unknown", "{}", 0, 1, 0)) << "a kind never changed has serial 0";
}

TEST_F(Room2Helpers, who_is_next_at_the_table_for_the_connection_display) {
    Online::LinkStats out;
    o.room2_next_up(out);
    EXPECT_EQ(out.next_up, "") << "no state read yet";
    room().has_state = true;
    room().line = {member("A", false), member("B", false), member("ME", true)};
    room().pos = 3;
    o.room2_next_up(out);
    EXPECT_EQ(out.next_up, "ME");
    EXPECT_TRUE(out.next_up_is_me);
    room().line[1].ready = true;
    o.room2_next_up(out);
    EXPECT_EQ(out.next_up, "B");
    EXPECT_FALSE(out.next_up_is_me);
    room().ready_check = room().ready_check_you = true;
    room().ready_check_pos = 3;
    o.room2_next_up(out);
    EXPECT_EQ(out.next_up, "ME");
    EXPECT_TRUE(out.next_up_is_me) << "the ready check calls this player";
    room().pos = 0;
    o.room2_next_up(out);
    EXPECT_FALSE(out.next_up_is_me) << "not in the line";
}
