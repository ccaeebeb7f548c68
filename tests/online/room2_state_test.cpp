// The Zavid 2 room state without a lobby: which states the intake drops as older, the clamps
// and defaults of every key, the application's effects and log lines, and the view signature.
#include <functional>

#include "tests/online/room2_fixture.h"

using room2_test::count_of;
using room2_test::Room2Test;

namespace {

struct Taken {
    const char* name;
    const char* state;
    double at_ms;
    bool taken;
    const char* log;  // a part of the log line of a dropped state; "" when none is expected
};

}  // namespace

// The seat checks stay out of these: the record is still entering.
class Room2State : public Room2Test {
protected:
    Room2State() { room().client_phase = Online::Room2::entering; }
};

TEST_F(Room2State, the_intake_drops_states_older_than_the_last_taken) {
    // Each row runs after the ones before it on one record.
    const Taken rows[] = {
        {"the first state", R"({"seq":9,"table":{"n":3}})", 1000, true, ""},
        {"an older seq", R"({"seq":7,"table":{"n":3}})", 2000, false,
         "a state older than the last (seq 7): not applied"},
        {"an equal seq is taken again", R"({"seq":9,"table":{"n":3}})", 2000, true, ""},
        {"an older seq for a new match", R"({"seq":4,"table":{"n":4}})", 2100, true, ""},
        {"then the seq it set holds", R"({"seq":3,"table":{"n":4}})", 2200, false, "(seq 3)"},
        // A seq that is no 64-bit count is refused, even for a new match.
        {"a seq far below any count", R"({"seq":-1e300,"table":{"n":5}})", 2300, false, "seq is no number"},
        {"a seq far above any count", R"({"seq":1e300,"table":{"n":5}})", 2300, false, "seq is no number"},
        {"no seq: a new match", R"({"table":{"n":12}})", 5000, true, ""},
        {"no seq: 250 ms older", R"({"table":{"n":12}})", 4750, false,
         "a state older than the last (match 12, 250 ms): not applied"},
        {"no seq: a lower match", R"({"table":{"n":11}})", 9000, false, "(match 11, "},
        {"no seq: the same match, later", R"({"table":{"n":12}})", 6000, true, ""},
        {"no table: only the time counts", R"({})", 5500, false, "(match -1, 500 ms)"},
        {"not an object", R"([1,2])", 9000, false, ""},
    };
    for (const Taken& row : rows) {
        testing::internal::CaptureStderr();
        const bool taken = o.room2_state_is_stale(parse(row.state), row.at_ms);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(taken, row.taken) << row.name;
        if (*row.log) {
            EXPECT_NE(log.find(row.log), std::string::npos) << row.name << ": " << log;
        }
        if (row.taken) {
            EXPECT_EQ(log.find("older than the last"), std::string::npos) << row.name;
        }
    }
    EXPECT_EQ(room().max_match, 12);
    EXPECT_EQ(room().last_state_ms, 6000);
}

TEST_F(Room2State, a_state_taken_as_a_new_match_may_set_the_time_back) {
    ASSERT_TRUE(o.room2_state_is_stale(parse(R"({"seq":5,"table":{"n":1}})"), 8000));
    ASSERT_TRUE(o.room2_state_is_stale(parse(R"({"seq":6,"table":{"n":1}})"), 3000));
    EXPECT_EQ(room().last_state_ms, 8000) << "the same match keeps the later time";
    ASSERT_TRUE(o.room2_state_is_stale(parse(R"({"seq":7,"table":{"n":2}})"), 3000));
    EXPECT_EQ(room().last_state_ms, 3000);
    EXPECT_EQ(room().last_seq, 7);
}

TEST_F(Room2State, without_a_record_or_with_the_room_closed_nothing_is_taken) {
    EXPECT_TRUE(take(R"({"seq":1})"));
    EXPECT_FALSE(take(R"({"seq":2,"closed":true})"));
    EXPECT_EQ(o.room2, nullptr) << "a closed room ends the membership";
    EXPECT_FALSE(take(R"({"seq":3})"));
    o.room2_apply_state(parse(R"({"seq":3})"));  // no record: nothing happens
}

TEST_F(Room2State, every_key_is_clamped_or_defaulted) {
    struct Case {
        const char* name;
        const char* state;
        std::function<bool(const Online::Room2&)> holds;
    };
    const Case cases[] = {
        {"ready_ms below", R"({"room":{"ready_ms":500}})", [](auto& r) { return r.ready_ms == 1000; }},
        {"ready_ms above", R"({"room":{"ready_ms":200000}})", [](auto& r) { return r.ready_ms == 120000; }},
        {"ready_ms a string", R"({"room":{"ready_ms":"9000"}})", [](auto& r) { return r.ready_ms == 15000; }},
        {"ready_ms a fraction", R"({"room":{"ready_ms":2500.9}})", [](auto& r) { return r.ready_ms == 2500; }},
        {"rules without stage", R"({"room":{"rules":{"side":true}}})",
         [](auto& r) { return r.rules_in_state && r.rule_stage && r.rule_side && !r.rule_change && r.rule_max == 0; }},
        {"stage not a bool", R"({"room":{"rules":{"stage":0}}})", [](auto& r) { return r.rule_stage; }},
        {"stage off", R"({"room":{"rules":{"stage":false,"max":150}}})",
         [](auto& r) {
             return !r.rule_stage && r.rule_max == 99 && r.lobby_rules && !r.lobby_stage && r.lobby_max == 99;
         }},
        {"no rules", R"({"room":{"name":"  My room 1 "}})",
         [](auto& r) { return !r.rules_in_state && !r.lobby_rules && r.room_name == "MY ROOM 1"; }},
        {"a line member's country of three",
         R"({"line":[{"name":"ann","country":"FRA"},{"name":"bo","country":"SE"}]})",
         [](auto& r) {
             return r.line.size() == 2 && r.line[0].name == "ANN" && r.line[0].country.empty() && r.line[0].ready &&
                    r.line[1].country == "SE";
         }},
        {"a line that is not an array", R"({"line":{"name":"x"}})", [](auto& r) { return r.line.empty(); }},
        {"an AWAY member", R"({"line":[{"name":"c","ready":false},{"name":"d","ready":"no"}]})",
         [](auto& r) { return !r.line[0].ready && r.line[1].ready; }},
        {"pos absent", R"({"you":{}})", [](auto& r) { return r.pos == -1 && r.you_ready && !r.watcher; }},
        {"pos above", R"({"you":{"pos":150,"ready":false}})",
         [](auto& r) { return r.pos == 99 && !r.you_ready && !r.in_line_ready; }},
        {"pos below", R"({"you":{"pos":-7}})", [](auto& r) { return r.pos == -1; }},
        {"watchers and streak", R"({"watchers":150,"table":{"streak":12345,"n":-5}})",
         [](auto& r) { return r.watchers == 99 && r.streak == 9999 && r.match == 0; }},
        {"a huge match number", R"({"table":{"n":5e12}})", [](auto& r) { return r.match == 1073741824; }},
        {"hc absent", R"({"table":{}})", [](auto& r) { return !r.hc_known && !r.hc && r.phase.empty(); }},
        {"hc true", R"({"table":{"hc":true,"phase":"CONNECTING"}})",
         [](auto& r) { return r.hc_known && r.hc && r.phase == "CONNECTING"; }},
        {"a 31-digit wkey", R"({"you":{"seat":{"token":"ab","wkey":"0123456789abcdef0123456789abcde"}}})",
         [](auto& r) { return r.seated && r.seat_wkey.empty(); }},
        {"a wkey with a non-hex digit", R"({"you":{"seat":{"token":"ab","wkey":"0123456789abcdef0123456789abcdeg"}}})",
         [](auto& r) { return r.seat_wkey.empty(); }},
        {"a good wkey", R"({"you":{"seat":{"token":"ab","wkey":"0123456789abcdef0123456789ABCDEF"}}})",
         [](auto& r) { return r.seat_wkey == "0123456789abcdef0123456789ABCDEF"; }},
        {"the seat's peer",
         R"({"you":{"seat":{"token":"ab","n":-3,"peer":{"name":"zed","cands":["1.2.3.4:5",7,"[::1]:9"],"relay":"5.6.7.8:1"}}}})",
         [](auto& r) {
             return r.peer.name == "ZED" && r.peer_cands.size() == 2 && r.peer_relay == "5.6.7.8:1" &&
                    r.seat_match == 0;
         }},
        {"a watch code", R"({"watch":"WXYZ23"})", [](auto& r) { return r.watch_code == "WXYZ23"; }},
        {"a watch code not clean", R"({"watch":"WXYZ2I"})", [](auto& r) { return r.watch_code.empty(); }},
        {"a short watch code", R"({"watch":"ABC"})", [](auto& r) { return r.watch_code.empty(); }},
        {"the ready check", R"({"ready":{"you":true,"pos":150,"deadline_ms":700000}})",
         [](auto& r) {
             return r.ready_check && r.ready_check_you && r.ready_check_pos == 99 &&
                    r.ready_deadline == 100000 + 600000;
         }},
        {"a ready check that is not an object", R"({"ready":true})",
         [](auto& r) {
             return !r.ready_check && !r.ready_check_you && r.ready_check_pos == 0 && r.ready_deadline == 77;
         }},
        {"the last match", R"({"table":{"last":{"n":4,"result":"forfeit","why":"gone","winner":"b","twice":1}}})",
         [](auto& r) {
             return r.last_result == "forfeit" && r.last_why == "gone" && r.last_winner == "b" && !r.last_twice &&
                    r.last_logged == 4;
         }},
        {"the match for watching", R"({"table":{"match":{"streak":3,"holder":"amy"}}})",
         [](auto& r) { return r.tmatch_n == -1 && r.tmatch_streak == 3 && r.tmatch_holder == "AMY"; }},
    };
    for (const Case& c : cases) {
        o.room2 = std::make_unique<Online::Room2>();
        room().ready_deadline = 77;
        testing::internal::CaptureStderr();
        apply(c.state);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(c.holds(room())) << c.name;
    }
}

TEST_F(Room2State, a_watch_that_is_not_a_string_leaves_the_code) {
    apply(R"({"watch":"WXYZ23"})");
    apply(R"({"watch":5})");
    EXPECT_EQ(room().watch_code, "WXYZ23");
    apply(R"({})");
    EXPECT_EQ(room().watch_code, "WXYZ23");
}

TEST_F(Room2State, a_seat_with_an_empty_token_leaves_the_last_seat_in_place) {
    apply(R"({"you":{"seat":{"token":"c0ffee","side":"b","role":"guest","peer":{"name":"kim"}}}})");
    ASSERT_TRUE(room().seated);
    apply(R"({"you":{"seat":{"token":"","side":"a","peer":{"name":"lee"}}}})");
    EXPECT_FALSE(room().seated);
    EXPECT_EQ(room().seat_token, "c0ffee");
    EXPECT_EQ(room().seat_side, "b");
    EXPECT_EQ(room().peer.name, "KIM");
    apply(R"({"you":{"seat":{"token":7}}})");
    EXPECT_FALSE(room().seated);
}

TEST_F(Room2State, the_view_serial_follows_what_the_room_view_shows) {
    const char* base =
        R"({"table":{"phase":"%s","n":%d},"line":[{"name":"a","ready":%s},{"name":"b"}],"you":{"pos":2}})";
    auto state = [&](const char* phase, int n, const char* ready) {
        char text[300];
        std::snprintf(text, sizeof text, base, phase, n, ready);
        return std::string(text);
    };
    apply(state("READY", 1, "true"));
    const int32_t first = room().view_serial;
    EXPECT_GT(first, 0);
    apply(state("PLAYING", 2, "true"));
    apply(state("DECIDED", 2, "true"));
    EXPECT_EQ(room().view_serial, first) << "the phase and the match number are not shown";
    apply(state("DECIDED", 2, "false"));
    EXPECT_EQ(room().view_serial, first + 1) << "a line member's READY is";
    room().intents.push_back({"away", "", -1, 0, 1, false, false});
    apply(state("DECIDED", 2, "false"));
    EXPECT_FALSE(room().in_line_ready) << "a kept away outweighs the state's READY";
    EXPECT_EQ(room().view_serial, first + 2);
}

TEST_F(Room2State, kept_operations_decide_the_readiness_shown_the_last_one_winning) {
    room().intents = {{"away", "", -1, 0, 1, false, false}, {"ready", "", -1, 0, 1, false, false}};
    apply(R"({"you":{"ready":false}})");
    EXPECT_FALSE(room().you_ready);
    EXPECT_TRUE(room().in_line_ready);
    room().intents = {{"ready", "", -1, 0, 1, false, false}, {"away", "", -1, 0, 1, false, false}};
    apply(R"({"you":{"ready":true}})");
    EXPECT_FALSE(room().in_line_ready);
}

TEST_F(Room2State, each_match_end_state_line_and_rules_line_is_logged_once) {
    const std::string state =
        R"({"room":{"rules":{"side":true,"max":4}},"table":{"phase":"READY","n":6,"a":{"name":"amy"},"streak":2,"holder":"a","last":{"n":5,"result":"a","why":"","winner":"a"}},"line":[{"name":"bo","ready":false},{"name":"cy"}],"you":{"pos":2}})";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) apply(state);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "Zavid 2: match 5 ended: a, side a"), 1) << log;
    EXPECT_EQ(count_of(log,
                       "Zavid 2: the room's rules, as the lobby has them: the winner may change side yes, character "
                       "no, Ostrel no, players at most 4, the challenger's stage select yes"),
              1)
        << log;
    EXPECT_EQ(count_of(log,
                       "online: Zavid 2: room ABC-DEF: READY AMY vs -, streak 2 (a), match 6; line [BO*,CY]; "
                       "this player in line, 2 of 2\n"),
              1)
        << log;
}

TEST_F(Room2State, the_state_line_tells_away_and_the_ready_check) {
    testing::internal::CaptureStderr();
    apply(R"({"table":{"phase":"PLAYING","n":1},"you":{"pos":0,"side":"b","ready":false},"ready":{"pos":3}})");
    apply(R"({"you":{"watcher":true,"pos":-1},"ready":{"you":true}})");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("this player at the table, side b, 3 in line getting ready (AWAY)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("this player watching, not in line, getting ready\n"), std::string::npos) << log;
}

TEST_F(Room2State, the_holders_seat_letter_and_the_pair_count) {
    // The match being played is the table's: the holder's letter as the table gives it.
    apply(
        R"({"table":{"phase":"PLAYING","n":3,"holder":"b","a":{"name":"x"},"b":{"name":"y"},"match":{"n":3,"holder":"x"}}})");
    EXPECT_EQ(room().holder_side, "b");
    const int32_t pair = room().pair_serial;
    // An older match for watching: by the holder's name.
    apply(
        R"({"table":{"phase":"CONNECTING","n":4,"holder":"a","a":{"name":"x"},"b":{"name":"y"},"match":{"n":2,"holder":"y"}}})");
    EXPECT_EQ(room().holder_side, "b");
    EXPECT_EQ(room().pair_serial, pair + 1) << "a new CONNECTING match counts a new pair";
    apply(R"({"table":{"phase":"CONNECTING","n":4,"a":{"name":"x"},"b":{"name":"y"},"match":{"n":2,"holder":"y"}}})");
    EXPECT_EQ(room().pair_serial, pair + 1);
    apply(R"({"table":{"phase":"READY","n":4,"a":{"name":"x"},"b":{"name":"x"},"match":{"n":1,"holder":"x"}}})");
    EXPECT_EQ(room().holder_side, "") << "both seats carry the name";
    EXPECT_EQ(room().pair_serial, pair + 2) << "another pair";
    apply(R"({"table":{"phase":"READY","n":4}})");
    EXPECT_EQ(room().holder_side, "");
    EXPECT_EQ(room().holder_side_match, -1);
}

TEST_F(Room2State, entering_the_line_or_turning_watcher_asks_to_watch_the_table) {
    apply(R"({"you":{"pos":0}})");
    EXPECT_FALSE(room().watch_table);
    apply(R"({"you":{"pos":3}})");
    EXPECT_TRUE(room().watch_table);
    room().watch_table = false;
    apply(R"({"you":{"pos":2}})");
    EXPECT_FALSE(room().watch_table);
    apply(R"({"you":{"pos":-1,"watcher":true}})");
    EXPECT_TRUE(room().watch_table);
}

TEST_F(Room2State, notices_that_follow_a_finished_match) {
    struct Case {
        const char* name;
        const char* first;  // "" when this is the first state applied
        const char* then;
        const char* log;  // expected in the log, "" for none
        int queued;       // text id of a kind 3 notice queued, -1 for none
        int room_notice;  // the record's notice kind afterwards
    };
    const Case cases[] = {
        {"won by forfeit at the table", R"({"you":{"pos":0}})",
         R"({"you":{"pos":0},"table":{"last":{"n":2,"result":"forfeit","winner":"a"}}})", "", -1, 5},
        {"set away by the lobby", R"({"you":{"pos":0}})",
         R"({"you":{"pos":4,"ready":false},"table":{"last":{"n":2,"result":"void","why":"connect"}}})",
         "the lobby set this player AWAY (its session didn't start in time)\n", tr::ROOM2_SET_AWAY.id, 0},
        {"set away the second time", R"({"you":{"pos":0}})",
         R"({"you":{"pos":4,"ready":false},"table":{"last":{"n":2,"result":"void","why":"connect","twice":true}}})",
         "the lobby set this player AWAY (its session didn't start in time); the second time in a row with RIA: the "
         "two "
         "kept apart a while",
         tr::ROOM2_PAIR_BARRED.id, 0},
        {"kept apart at the table", R"({"you":{"pos":0}})",
         R"({"you":{"pos":0},"table":{"last":{"n":2,"result":"void","why":"connect","twice":true}}})",
         "couldn't connect with RIA twice in a row: the lobby keeps the two apart a while",
         tr::ROOM2_PAIR_BARRED_STAY.id, 0},
        {"the first state tells nothing", "",
         R"({"you":{"pos":4,"ready":false},"table":{"last":{"n":2,"result":"void","why":"connect"}}})", "", -1, 0},
        {"already in the line before", R"({"you":{"pos":3}})",
         R"({"you":{"pos":4,"ready":false},"table":{"last":{"n":2,"result":"void","why":"connect"}}})", "", -1, 0},
    };
    for (const Case& c : cases) {
        o.room2 = std::make_unique<Online::Room2>();
        room().last_opponent = "RIA";
        o.opponent_name = "ria";
        o.notices.clear();
        testing::internal::CaptureStderr();
        if (*c.first) apply(c.first);
        apply(c.then);
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
        }
        if (c.queued < 0) {
            EXPECT_TRUE(o.notices.empty()) << c.name;
        } else {
            ASSERT_EQ(o.notices.size(), 1u) << c.name;
            EXPECT_EQ(o.notices.front().kind, 3);
            EXPECT_EQ(o.notices.front().line.id, c.queued) << c.name;
        }
        EXPECT_EQ(room().notice_kind, c.room_notice) << c.name;
    }
}

TEST_F(Room2State, being_passed_over_is_logged_when_the_name_changes) {
    testing::internal::CaptureStderr();
    apply(R"({"you":{"bar":{"name":"ria","ms":65999}}})");
    apply(R"({"you":{"bar":{"name":"ria","ms":1000}}})");
    apply(R"({"you":{}})");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log,
                       "Zavid 2: passed over in the line while RIA is at the table (the two couldn't connect twice "
                       "in a row), 65 s at most"),
              1)
        << log;
    EXPECT_EQ(count_of(log, "passed over"), 1);
    EXPECT_EQ(room().barred_with, "");
}
