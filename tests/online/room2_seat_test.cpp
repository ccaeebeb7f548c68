// The Zavid 2 table without a lobby: the seat checks and taking a seat, the holder's wait, the
// rematch window, a session's end, the match's verdict and its report, and the table match's
// Start shaping, join pulses and pick keeping over game-RAM bytes the tests write.
#include "tests/online/room2_fixture.h"

using room2_test::count_of;
using room2_test::mode_at;
using room2_test::Room2Test;

namespace {

constexpr uint32_t joined_at = 0x10009C;  // RAM vector byte: bit 4 player 1, bit 5 player 2

}  // namespace

class Room2Seat : public Room2Test {
protected:
    Room2Seat() {
        o.version = "v1.0.0";
        room().link = std::make_unique<qznet::RoomLink>();
        room().has_state = true;
    }

    // A state seating this member as the session's guest on seat b against KIM.
    std::string seat_state(const char* token, int n, const char* phase = "CONNECTING", const char* last = "{}") {
        char text[800];
        std::snprintf(text, sizeof text,
                      R"({"table":{"phase":"%s","n":%d,"holder":"a","a":{"name":"kim"},"b":{"name":"me"},"last":%s},)"
                      R"("line":[{"name":"lou"}],"you":{"pos":0,"side":"b","seat":{"token":"%s","role":"guest",)"
                      R"("side":"b","n":%d,"peer":{"name":"kim","country":"KR","cands":["10.0.0.2:7000"]}}}})",
                      phase, n, last, token, n);
        return text;
    }
    // After taking a seat: a session that plays, in a match.
    void playing() {
        ASSERT_TRUE(o.session);
        o.session->phase = 1;
        o.mode = 3;
    }
};

TEST_F(Room2Seat, taking_a_seat_lends_the_link_and_starts_the_session) {
    qznet::RoomLink* link = room().link.get();
    testing::internal::CaptureStderr();
    apply(seat_state("00000000000000ab", 7));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(room().at_table);
    EXPECT_EQ(room().link, nullptr);
    EXPECT_EQ(o.room_link.get(), link);
    ASSERT_NE(o.session, nullptr);
    EXPECT_FALSE(o.is_host);
    EXPECT_EQ(o.mode, 2);
    EXPECT_EQ(o.lobby_token, 0xABu);
    EXPECT_EQ(o.opponent_name, "KIM");
    EXPECT_EQ(o.opponent_country, "KR");
    EXPECT_EQ(o.room_code, "ABCDEF");
    EXPECT_EQ(room().take_match, 7);
    EXPECT_EQ(room().session_token, "00000000000000ab");
    EXPECT_EQ(room().seat_holder_side, "a");
    EXPECT_NE(log.find("Zavid 2: at the table with KIM (match 7, side b, its guest): their addresses 10.0.0.x:7000; "
                       "connecting"),
              std::string::npos)
        << log;

    // The activity stopping gives the link back to the record.
    o.stop_activity(true, 0);
    EXPECT_EQ(room().link.get(), link);
    EXPECT_FALSE(room().at_table);
}

TEST_F(Room2Seat, without_a_link_the_member_leaves_the_room) {
    room().link.reset();
    testing::internal::CaptureStderr();
    apply(seat_state("ab", 1));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.room2, nullptr);
    EXPECT_NE(log.find("Zavid 2: the room's link is gone: leaving the room"), std::string::npos) << log;
}

TEST_F(Room2Seat, terms_that_cannot_be_played_refuse_the_seat) {
    testing::internal::CaptureStderr();
    std::string state = seat_state("ab", 1);
    state.replace(state.find("\"role\""), 0, "\"as\":\"other-game-9\",");
    apply(state);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(room().refused_token, "ab");
    EXPECT_FALSE(room().at_table);
    EXPECT_EQ(o.session, nullptr);
    ASSERT_NE(room().link, nullptr) << "the link is kept for the next seat";
    EXPECT_NE(log.find("Zavid 2: the opponent's terms can't be played (other-game-9)"), std::string::npos) << log;
    EXPECT_EQ(sent("result"), 0) << "a refused seat tells no result";
}

// The token is the session's id, and 0 would let a host take any session: a token that is
// no 64-bit hexadecimal number, or is 0, refuses the seat and keeps the link.
TEST_F(Room2Seat, a_token_that_is_no_session_id_refuses_the_seat) {
    for (const char* token : {"0", "0000", "12g4", "ab cd", "-1", "11112222333344445"}) {
        SCOPED_TRACE(token);
        testing::internal::CaptureStderr();
        apply(seat_state(token, 1));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(room().refused_token, token);
        EXPECT_FALSE(room().at_table);
        EXPECT_EQ(o.session, nullptr);
        EXPECT_EQ(o.lobby_token, 0u);
        ASSERT_NE(room().link, nullptr) << "the link is kept for the next seat";
        EXPECT_NE(log.find("Zavid 2: the seat's token isn't a session id"), std::string::npos) << log;
    }
    // Sixteen digits of either case are a session id.
    apply(seat_state("FEDCBA9876543210", 2));
    EXPECT_TRUE(room().at_table);
    EXPECT_EQ(o.lobby_token, 0xFEDCBA9876543210u);
}

// The table's holder connects at once, the challenger may wait on the holder's game: 25 s for
// the holder's side and 50 s for the other; each tells the lobby it is connecting.
TEST_F(Room2Seat, the_tables_session_waits_by_the_side_and_says_it_is_connecting) {
    const struct {
        const char* holder;
        const char* role;
        const char* side;
        double connect_ms;
    } cases[] = {
        {"a", "host", "a", 25000}, {"a", "guest", "b", 50000}, {"b", "guest", "b", 25000},
        {"b", "host", "a", 50000}, {"", "host", "a", 50000},
    };
    int n = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " on seat " + c.side + ", the holder " + c.holder);
        if (!room().link) room().link = std::make_unique<qznet::RoomLink>();
        const int before = sent("connecting");
        char text[900];
        std::snprintf(text, sizeof text,
                      R"({"table":{"phase":"CONNECTING","n":%d,"holder":"%s","a":{"name":"kim"},"b":{"name":"me"},)"
                      R"("match":{"n":%d}},"line":[],"you":{"pos":0,"side":"%s","seat":{"token":"%x",)"
                      R"("role":"%s","side":"%s","n":%d,"peer":{"name":"kim","cands":["10.0.0.2:7000"]}}}})",
                      n, c.holder, n, c.side, 0x100 + n, c.role, c.side, n);
        apply(text);
        ASSERT_NE(o.session, nullptr);
        EXPECT_EQ(o.session->options.give_up_ms, c.connect_ms);
        EXPECT_EQ(sent("connecting"), before + 1);
        EXPECT_EQ(intent("connecting"), nullptr) << "sent once, never kept";
        o.stop_activity(true, 0);
        ++n;
    }
}

TEST_F(Room2Seat, who_the_new_seat_is_against) {
    struct Case {
        const char* name;
        const char* last_opponent;
        const char* last_token;
        const char* last;  // the state's last match; the seat is for match 6
        const char* suffix;
        int notice;
    };
    const Case cases[] = {
        {"a first seat", "", "", R"({})", "its guest): their", 0},
        {"a new challenger", "LOU", "ee", R"({})", "its guest, staying on: a new challenger)", 2},
        {"the same two after a disconnect", "KIM", "ee", R"({"n":5,"result":"void","why":"disconnect"})",
         "its guest, staying on: the same two again)", 0},
        {"the same two after a desync", "KIM", "ee", R"({"n":5,"result":"void","why":"desync"})",
         "staying on: the same two again)", 0},
        {"a match between", "KIM", "ee", R"({"n":4,"result":"void","why":"disconnect"})",
         "staying on: a new challenger)", 2},
        {"a void for another reason", "KIM", "ee", R"({"n":5,"result":"void","why":"connect"})",
         "staying on: a new challenger)", 2},
        {"another opponent after a void", "LOU", "ee", R"({"n":5,"result":"void","why":"rejoin"})",
         "staying on: a new challenger)", 2},
        {"the same token again", "KIM", "ab", R"({})", "its guest, staying on: the same two again)", 0},
    };
    for (const Case& c : cases) {
        o.room2 = std::make_unique<Online::Room2>();
        room().code = "ABCDEF";
        room().mid = "1";
        room().client_phase = Online::Room2::in_room;
        room().link = std::make_unique<qznet::RoomLink>();
        room().last_opponent = c.last_opponent;
        room().last_seat_token = c.last_token;
        o.stop_activity(true, 0);
        testing::internal::CaptureStderr();
        apply(seat_state("ab", 6, "CONNECTING", c.last));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.suffix), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(room().notice_kind, c.notice) << c.name;
    }
}

TEST_F(Room2Seat, a_challenger_waits_for_the_holders_game_eight_seconds_at_most) {
    std::string state = seat_state("cc", 3);
    state.replace(state.find("\"holder\""), 0, "\"hc\":false,");
    testing::internal::CaptureStderr();
    apply(state);
    EXPECT_FALSE(room().at_table);
    EXPECT_EQ(room().holder_wait_since, o.now_ms);
    o.now_ms += 7999;
    o.room2_seat_poll();
    EXPECT_FALSE(room().at_table);
    o.now_ms += 1;
    o.room2_seat_poll();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(room().at_table);
    EXPECT_EQ(count_of(log, "this one waits for it, 8 s at most"), 1) << log;

    // The holder itself never waits, nor does anyone once the holder's game is ready.
    room().at_table = false;
    room().seat_side = "a";
    EXPECT_FALSE(o.room2_wait_for_holder());
    room().seat_side = "b";
    room().hc = true;
    EXPECT_FALSE(o.room2_wait_for_holder());
}

TEST_F(Room2Seat, the_rematch_window_after_a_decided_match) {
    apply(seat_state("ab", 2));
    playing();
    Online::Room2& r = room();
    r.decision_noted = true;
    r.decided_at = o.now_ms;
    r.decided_frames = 100;
    o.sides_in_game = 3;
    poke(mode_at, 7);
    struct Case {
        double since;
        uint32_t frames;  // run by then
        bool open;
    };
    const Case cases[] = {{24999, 2000, true}, {25000, 2000, false}, {25000, 1537, true},
                          {54999, 1537, true}, {55000, 1537, false}, {30000, 1538, false}};
    for (const Case& c : cases) {
        o.now_ms = r.decided_at + c.since;
        o.session->frames = c.frames;
        EXPECT_EQ(o.room2_rematch_window(), c.open) << c.since << " ms, " << c.frames << " frames";
    }
    o.now_ms = r.decided_at + 1000;
    poke(mode_at, 6);
    EXPECT_FALSE(o.room2_rematch_window()) << "the game is not in its rematch stage";
    desc.mode_byte_at = 0;
    EXPECT_TRUE(o.room2_rematch_window()) << "a game without the byte skips that test";

    // A side missing: only while the game reads undecided, for 2 s from the first look.
    o.sides_in_game = 1;
    o.winner_byte = 3;
    EXPECT_TRUE(o.room2_rematch_window());
    o.now_ms += 1999;
    EXPECT_TRUE(o.room2_rematch_window());
    o.now_ms += 1;
    EXPECT_FALSE(o.room2_rematch_window());
    o.sides_in_game = 3;
    EXPECT_TRUE(o.room2_rematch_window());
    EXPECT_EQ(o.side_missing_ms, 0);
    o.sides_in_game = 2;
    o.winner_byte = 2;
    EXPECT_FALSE(o.room2_rematch_window());
}

TEST_F(Room2Seat, a_new_seat_is_held_back_while_the_rematch_window_is_open) {
    apply(seat_state("ab", 2, "PLAYING"));
    playing();
    room().decision_noted = true;
    room().decided_at = o.now_ms;
    desc.mode_byte_at = 0;
    o.now_ms += 10000;
    apply(seat_state("cd", 3, "CONNECTING"));
    EXPECT_EQ(room().session_token, "ab") << "held while the two may play on";
    o.now_ms += 20000;
    o.session->frames = 1000;
    o.room2_seat_poll();
    EXPECT_EQ(room().session_token, "ab") << "a slow rematch: 55 s while few frames have run";
    o.session->frames = 1438;
    o.room2_seat_poll();
    EXPECT_EQ(room().session_token, "cd");
    EXPECT_EQ(room().take_match, 3);
}

TEST_F(Room2Seat, a_state_from_before_the_seat_is_logged_once_per_match) {
    apply(seat_state("ab", 9));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) apply(seat_state("ab", 8));
    apply(seat_state("ab", 7));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "a state from before this seat (match 8 < 9): the seat kept"), 1) << log;
    EXPECT_EQ(count_of(log, "a state from before this seat (match 7 < 9): the seat kept"), 1) << log;
    EXPECT_TRUE(room().at_table);
}

TEST_F(Room2Seat, the_session_not_playing_is_given_up_after_30_seconds) {
    apply(seat_state("ab", 4, "PLAYING"));
    ASSERT_TRUE(room().at_table);
    o.room2_seat_poll();
    o.now_ms += 29999;
    o.room2_seat_poll();
    EXPECT_TRUE(room().at_table);
    o.now_ms += 1;
    testing::internal::CaptureStderr();
    o.room2_seat_poll();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(room().at_table);
    EXPECT_EQ(room().reported_match, 4);
    EXPECT_EQ(room().refused_token, "ab");
    ASSERT_NE(intent("result"), nullptr);
    EXPECT_EQ(intent("result")->extra, ",\"winner\":\"disconnect\",\"n\":4");
    EXPECT_NE(log.find("the session not going for 30 s, the table PLAYING: disconnect told"), std::string::npos);
}

TEST_F(Room2Seat, seated_without_a_session_while_the_table_plays) {
    struct Case {
        const char* name;
        const char* refused;
        const char* disconnect_token;
        double told_in;  // from now
        double wait;
    };
    const Case cases[] = {
        {"a seat the session failed on", "", "", 0, 5000},
        {"a refused seat", "ab", "", 0, 0},
        {"disconnect told before for it", "ab", "ab", -10000, 30000},
        {"disconnect told later than the timer began", "ab", "ab", 4000, 34000},
    };
    for (const Case& c : cases) {
        o.room2 = std::make_unique<Online::Room2>();
        room().code = "ABCDEF";
        room().mid = "1";
        room().client_phase = Online::Room2::in_room;
        room().has_state = true;
        room().session_token = "ab";
        room().refused_token = c.refused;
        room().disconnect_token = c.disconnect_token;
        room().disconnect_told_at = o.now_ms + c.told_in;
        room().disconnect_match = 2;
        testing::internal::CaptureStderr();
        apply(seat_state("ab", 5, "PLAYING"));
        if (c.wait > 0) {
            EXPECT_EQ(intent("result"), nullptr) << c.name;
            o.now_ms += c.wait - 1;
            o.room2_seat_poll();
            EXPECT_EQ(intent("result"), nullptr) << c.name;
            o.now_ms += 1;
            o.room2_seat_poll();
        }
        o.room2_seat_poll();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(intent("result"), nullptr) << c.name;
        EXPECT_EQ(intent("result")->extra, ",\"winner\":\"disconnect\",\"n\":5") << c.name;
        EXPECT_EQ(room().disconnect_match, 5);
        EXPECT_EQ(room().refused_token, "ab");
        EXPECT_EQ(count_of(log, "seated with no session, the table playing match 5: disconnect told"), 1) << c.name;
        EXPECT_FALSE(room().at_table) << "a handled seat is not taken again";
    }
}

TEST_F(Room2Seat, the_ready_check_is_announced_once) {
    o.room2_ready_test = "now";
    const char* state = R"({"ready":{"you":true,"deadline_ms":9400},"line":[{"name":"me"}],"you":{"pos":1}})";
    testing::internal::CaptureStderr();
    apply(state);
    o.now_ms += 500;
    apply(state);
    o.room2_seat_poll();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "Zavid 2: getting ready: seated in 9 s (AWAY: the menu's SKIP THIS TURN)"), 1) << log;
    ASSERT_EQ(o.notices.size(), 1u);
    EXPECT_EQ(o.notices.front().kind, 5);
    EXPECT_EQ(o.notices.front().line.id, tr::ROOM2_CHIP_YOUR_TURN.id);
    EXPECT_EQ(room().auto_ready_at, o.now_ms - 500 + 1000);
    apply(R"({"line":[{"name":"me"}],"you":{"pos":1}})");
    EXPECT_FALSE(room().ready_announced) << "the next check is announced again";
}

TEST_F(Room2Seat, playing_next_behind_members_who_are_away) {
    const char* state =
        R"({"table":{"phase":"PLAYING","a":{"name":"x"},"b":{"name":"y"}},"line":[{"name":"p","ready":false},{"name":"q","ready":false},{"name":"me"}],"you":{"pos":3}})";
    apply(state);
    EXPECT_EQ(room().notice_kind, 3);
    EXPECT_EQ(room().notice_until, o.now_ms + 4000);
    EXPECT_EQ(room().ahead_ready, 1);
    room().notice_kind = 0;
    apply(state);
    EXPECT_EQ(room().notice_kind, 0) << "once";
    o.room2 = std::make_unique<Online::Room2>();
    room().client_phase = Online::Room2::in_room;
    apply(R"({"table":{"a":{"name":"x"}},"line":[{"name":"p","ready":false},{"name":"me"}],"you":{"pos":2}})");
    EXPECT_EQ(room().notice_kind, 0) << "not while a seat is empty";
}

TEST_F(Room2Seat, watching_the_table_begins_when_the_player_wants_it) {
    room().watch_table = true;
    apply(R"({"watch":"WXYZ23","table":{"a":{"name":"x"},"b":{"name":"y"}},"you":{"pos":2}})");
    EXPECT_EQ(o.mode, 4);
    EXPECT_EQ(o.watch_code, "WXYZ23");
    o.room2_watch_table(false);
    EXPECT_EQ(o.mode, 0);
    EXPECT_FALSE(room().watch_table);
}

TEST_F(Room2Seat, a_session_that_never_got_going) {
    apply(seat_state("ab", 3));
    room().gathered_ms = o.now_ms;
    testing::internal::CaptureStderr();
    o.room2_session_ended({3, "no connection"});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(room().refused_token, "ab");
    EXPECT_TRUE(room().session_failed);
    EXPECT_LE(room().gathered_ms, o.now_ms - o.room2_regather_ms) << "the link is due to be gathered again";
    EXPECT_FALSE(room().at_table);
    EXPECT_NE(room().link, nullptr);
    EXPECT_NE(log.find("Zavid 2: the session with KIM didn't get going (no connection): "), std::string::npos) << log;
    EXPECT_EQ(sent("result") + int(room().intents.size()), 0);
}

TEST_F(Room2Seat, what_a_sessions_end_in_a_match_tells) {
    struct Case {
        const char* name;
        int reason;
        int peer_reason;
        bool reported;  // the outcome was reported and noted here
        const char* told;
        const char* tail;
        int why;
    };
    const Case cases[] = {
        {"the opponent moved on with the line", 2, 2, false, "", ": the room's line moved on", tr::ROOM2_WON_STAYS.id},
        {"lost after the report", 3, 0, true, "", ": the room's line moved on", tr::ROOM2_WON_STAYS.id},
        {"this side left", 1, 0, false, "", "ended: left\n", -1},
        {"out of step", 4, 0, false, "desync", ": result desync", tr::MATCH_OUT_OF_STEP.id},
        {"the opponent left", 2, 0, false, "disconnect", ": result disconnect", tr::OPPONENT_LEFT.id},
        {"the connection lost", 3, 0, false, "disconnect", ": result disconnect", tr::OPPONENT_STOPPED.id},
    };
    for (const Case& c : cases) {
        o.room2 = std::make_unique<Online::Room2>();
        room().code = "ABCDEF";
        room().mid = "1";
        room().client_phase = Online::Room2::in_room;
        room().link = std::make_unique<qznet::RoomLink>();
        o.stop_activity(true, 0);
        apply(seat_state("ab", 4, "PLAYING"));
        playing();
        room().line = {{"LOU", "", true}};
        if (c.reported) {
            room().reported_match = 4;
            room().decision_noted = true;
            room().decided_match = 4;
            room().decided_won = true;
        }
        o.session->end_reason = c.reason;
        o.session->peer_leave_reason = uint8_t(c.peer_reason);
        o.end_winner_mask = 2;  // this side, the guest, won by the game's reading
        testing::internal::CaptureStderr();
        o.room2_session_ended({3, "left"});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.tail), std::string::npos) << c.name << ": " << log;
        if (*c.told) {
            ASSERT_NE(intent("result"), nullptr) << c.name;
            EXPECT_EQ(intent("result")->extra, std::string(",\"winner\":\"") + c.told + "\",\"n\":4") << c.name;
            EXPECT_EQ(room().replay_token, "ab") << c.name;
        } else {
            EXPECT_EQ(intent("result"), nullptr) << c.name;
        }
        if (c.why >= 0) {
            EXPECT_EQ(o.last_match.reason.id, c.why) << c.name;
        }
        EXPECT_EQ(o.mode, 0) << c.name;
        EXPECT_FALSE(room().at_table) << c.name;
    }
}

TEST_F(Room2Seat, back_in_the_line_after_a_lost_match) {
    apply(seat_state("ab", 4, "PLAYING"));
    playing();
    testing::internal::CaptureStderr();
    // The lobby put this member back in the line, LOU now on seat b, after KIM won match 4.
    apply(
        R"({"table":{"phase":"CONNECTING","n":5,"a":{"name":"kim"},"b":{"name":"lou"},"last":{"n":4,"result":"a","winner":"a"}},"line":[{"name":"pat"},{"name":"me"}],"you":{"pos":2}})");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(room().at_table);
    EXPECT_EQ(room().notice_kind, 1);
    EXPECT_EQ(room().notice_name, "LOU");
    EXPECT_EQ(o.last_match.reason.id, tr::ROOM2_LOST_NEXT.id);
    EXPECT_NE(log.find("Zavid 2: back in the line (2 of 2): next is LOU; watching the room"), std::string::npos) << log;
    EXPECT_TRUE(room().last_opponent.empty());
}

// --- the match's verdict -----------------------------------------------------------------------

class Room2Decide : public Room2Seat {
protected:
    Room2Decide() {
        apply(seat_state("ab", 4, "PLAYING"));
        playing();
        room().line = {{"LOU", "", true}};
        o.rounds_to_win = 2;
        desc.mode_byte_at = 0;
    }
};

TEST_F(Room2Decide, a_verdict_already_there_at_the_start_is_not_reported) {
    o.match_result = 2;
    o.room2_decide();
    EXPECT_EQ(intent("result"), nullptr);
    EXPECT_EQ(room().reported_match, -1);
}

TEST_F(Room2Decide, one_result_for_two_passes_with_the_same_verdict) {
    o.match_result = -1;
    o.room2_decide();
    EXPECT_TRUE(room().decision_armed);
    o.match_result = 2;  // side b, this guest, won
    testing::internal::CaptureStderr();
    o.room2_decide();
    o.room2_decide();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sent("result"), 1);
    ASSERT_NE(intent("result"), nullptr);
    EXPECT_EQ(intent("result")->extra, ",\"winner\":\"b\",\"n\":4");
    EXPECT_TRUE(room().decided_won);
    EXPECT_TRUE(o.won_last);
    EXPECT_EQ(count_of(log, "Zavid 2: match 4 decided: this player won (side b); LOU is next"), 1) << log;
    EXPECT_TRUE(room().decision_noted);
}

TEST_F(Room2Decide, a_draw_shows_no_win_or_loss) {
    o.match_result = 3;
    o.room2_decide();
    o.match_result = 0;
    room().at_table = true;
    o.room2_decide();
    ASSERT_NE(intent("result"), nullptr);
    EXPECT_EQ(intent("result")->extra, ",\"winner\":\"draw\",\"n\":4");
    EXPECT_EQ(room().notice_kind, 0);
    EXPECT_TRUE(room().decision_noted);
}

TEST_F(Room2Decide, the_winners_notice_and_the_losers_kept_pick) {
    o.kept_pick = {1, 2, 16, 5};
    o.match_result = -1;
    o.room2_decide();
    o.match_result = 1;  // side a, the host, won: this guest lost
    o.room2_decide();
    EXPECT_FALSE(room().decided_won);
    EXPECT_EQ(o.kept_pick.column, -1) << "a loss clears the kept pick";
    EXPECT_EQ(room().notice_kind, 1) << "the line moves on";
    EXPECT_EQ(room().notice_name, "LOU");
    EXPECT_EQ(room().notice_until, o.now_ms + 600000);
}

TEST_F(Room2Decide, the_loser_out_of_the_game_tells_the_lobby_three_times_at_most) {
    o.match_result = -1;
    o.room2_decide();
    o.match_result = 1;
    o.sides_in_game = 1;  // only the winner, side a, is still in the game
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) {
        o.room2_decide();
        o.now_ms += 2500;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sent("out"), 3) << "5 s apart: at 0, 5 and 10 s";
    EXPECT_EQ(room().out_match, 4);
    EXPECT_EQ(count_of(log, "Zavid 2: out of match 4, LOU READY: the lobby told to move on"), 1) << log;
    EXPECT_EQ(count_of(log, "Zavid 2: the line moves on: LOU next"), 1) << log;
    EXPECT_EQ(intent("out"), nullptr) << "not kept";
}

TEST_F(Room2Decide, alone_in_the_game_after_the_room_moved_on) {
    o.match_result = -1;  // this game's verdict never came
    o.game_reading_valid = true;
    o.sides_in_game = 2;  // this guest alone
    room().phase = "READY";
    testing::internal::CaptureStderr();
    o.room2_decide();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(intent("result"), nullptr);
    EXPECT_EQ(intent("result")->extra, ",\"winner\":\"b\",\"n\":4");
    EXPECT_NE(log.find("this player alone in the game: its win told, the board still"), std::string::npos);
    EXPECT_EQ(o.mode, 0) << "the next pair is called";
    EXPECT_EQ(sent("result"), 1);
}

TEST_F(Room2Decide, the_winners_session_ends_only_when_the_table_reads_ready_and_the_window_is_closed) {
    o.match_result = -1;
    o.room2_decide();
    o.match_result = 2;
    o.sides_in_game = 3;
    o.room2_decide();
    EXPECT_EQ(o.mode, 3) << "the table still PLAYING";
    room().phase = "READY";
    o.now_ms += 1000;
    o.room2_decide();
    EXPECT_EQ(o.mode, 3) << "the rematch window open";
    o.now_ms += 60000;
    testing::internal::CaptureStderr();
    o.room2_decide();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.mode, 0);
    EXPECT_EQ(o.last_match.reason.id, tr::ROOM2_WON_STAYS.id);
    EXPECT_NE(log.find("Zavid 2: won, LOU called: the board still till the next pair's seated"), std::string::npos);
}

// --- the table match's input -------------------------------------------------------------------

class Room2Input : public Room2Seat {
protected:
    Room2Input() {
        apply(seat_state("ab", 4, "PLAYING"));
        playing();
    }
};

TEST_F(Room2Input, the_holder_is_pressed_into_the_game_first) {
    // This guest sits on b; the holder is a. Until a has joined, b's Start is cleared.
    uint16_t shaped[40];
    for (uint16_t& s : shaped) s = o.room2_shape_input(0x100);
    for (uint16_t s : shaped) EXPECT_EQ(s & 0x100, 0);
    poke(mode_at, 4);
    EXPECT_EQ(o.room2_shape_input(0x100) & 0x100, 0x100) << "the game's own Start screen lets it through";
    poke(mode_at, 0);
    board.ram[joined_at] = 0x10;  // player 1 joined
    int pulses = 0;
    for (int i = 0; i < 80; ++i) pulses += (o.room2_shape_input(0) & 0x100) ? 1 : 0;
    EXPECT_EQ(pulses, 6) << "3 frames of every 40";
    board.ram[joined_at] = 0x30;
    EXPECT_EQ(o.room2_shape_input(0) & 0x100, 0) << "joined: no more pulses";
    EXPECT_TRUE(room().input_seen);
}

TEST_F(Room2Input, the_losers_rematch_start_is_held_while_the_line_moves_on) {
    o.both_seen = true;
    o.rounds_to_win = 2;
    o.scene_now.pending[0] = 2;  // the host, the opponent, won the match
    o.scene_now.pending[1] = 0;
    o.scene_now.fight_state = 1;  // only player 1 in the game
    room().line = {{"LOU", "", true}};
    room().reported_match = 4;
    room().phase = "PLAYING";
    room().match = 4;
    room().last_state_ms = o.now_ms;  // a fresh state: no poll to wait for
    testing::internal::CaptureStderr();
    EXPECT_EQ(o.room2_shape_input(0x100) & 0x100, 0);
    o.room2_shape_input(0);
    EXPECT_EQ(o.room2_shape_input(0x100) & 0x100, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(o.lost_match);
    EXPECT_TRUE(room().loser_pressed_start);
    EXPECT_EQ(count_of(log, "Zavid 2: Start for a rematch held back: LOU is next in the room's line"), 1) << log;

    // A fresh 0-0 with both in clears the loss, and Start passes again.
    o.scene_now.pending[0] = 0;
    o.scene_now.pending[2] = 3;
    o.scene_now.fight_state = 3;
    o.room2_shape_input(0);
    EXPECT_EQ(o.room2_shape_input(0x100) & 0x100, 0x100);
    EXPECT_FALSE(o.lost_match);
}

TEST_F(Room2Input, the_winner_is_steered_to_the_kept_fighter) {
    o.won_last = true;
    room().seat_holder_side = "b";
    o.kept_pick = {1, 3, 0x20, 4};
    poke(mode_at, 5);
    poke(mode_at + 8, 18);
    poke(room2_test::cursor_at + 128 - 1, 0);  // row 0
    poke(room2_test::cursor_at + 128, 3);      // column 3
    testing::internal::CaptureStderr();
    EXPECT_EQ(o.room2_shape_input(0x80), 2) << "down to row 1 on the cycle's first frame";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(o.keeping);
    EXPECT_NE(log.find("the winner keeps their fighter: the cursor to row 1, column 3, picked with 32, fighter 4"),
              std::string::npos)
        << log;
    poke(room2_test::cursor_at + 128 - 1, 1);
    poke(room2_test::cursor_at + 128, 5);
    EXPECT_EQ(o.room2_shape_input(0), 4) << "left to column 3";
    poke(room2_test::cursor_at + 128, 3);
    EXPECT_EQ(o.room2_shape_input(0), 0x100) << "on the fighter: Start picks the first outfit on the guest's side";
    poke(room2_test::cursor_at + 128 - 3, 4);
    poke(mode_at, 6);
    testing::internal::CaptureStderr();
    o.room2_shape_input(0);
    const std::string after = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.pick_state, 2);
    EXPECT_FALSE(o.keeping);
    EXPECT_NE(after.find("Zavid 2: the winner's fighter kept: 4\n"), std::string::npos) << after;
    EXPECT_EQ(o.last_pick.fighter, 4);
    EXPECT_EQ(o.last_pick.column, 3);
}

TEST_F(Room2Decide, without_rounds_to_win_the_winner_mask_decides) {
    o.rounds_to_win = 0;
    o.winner_byte = 1;  // side a stayed in, but the match was never seen undecided
    o.room2_decide();
    EXPECT_EQ(intent("result"), nullptr);
    o.winner_byte = 3;
    o.room2_decide();
    EXPECT_TRUE(room().decision_armed);
    o.winner_read_3 = true;
    o.winner_byte = 1;
    o.room2_decide();
    ASSERT_NE(intent("result"), nullptr);
    EXPECT_EQ(intent("result")->extra, ",\"winner\":\"a\",\"n\":4");
    EXPECT_FALSE(room().decided_won);
}

TEST_F(Room2Input, a_rematch_start_counts_for_the_side_that_pressed_after_going_out) {
    struct Case {
        const char* name;
        uint8_t survivors, steady;
        bool pressed[2];
        int32_t state;
    };
    const Case cases[] = {
        {"both stayed in", 3, 3, {true, true}, 0},
        {"player 1 out and pressed", 2, 2, {true, false}, 1},
        {"player 1 out, not pressed", 2, 2, {false, false}, 0},
        {"player 2 out and pressed", 1, 1, {false, true}, 1},
        {"the one who stayed in went out", 1, 0, {false, true}, 0},
    };
    o.both_seen = true;
    for (const Case& c : cases) {
        o.survivors_bits = c.survivors;
        o.scene_now.fight_state = c.steady;
        o.in_game_bits = c.steady;
        o.pressed_since_out[0] = c.pressed[0];
        o.pressed_since_out[1] = c.pressed[1];
        o.out_position[0] = o.out_position[1] = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(o.room2_start_state(), c.state) << c.name;
        testing::internal::GetCapturedStderr();
    }
    o.mode = 4;
    EXPECT_EQ(o.room2_start_state(), 0);
}
