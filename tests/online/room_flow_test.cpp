#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "localisation/tr.h"
#include "net/json.h"
#include "net/link_clock.h"
#include "net/room_link_impl.h"
#include "net/udp_link.h"
#include "online/online.h"
#include "tests/online/room_flow_fixture.h"

using lobby_test::RoomFlowTest;
using lobby_test::wait_until;

class room_flow : public RoomFlowTest {};

namespace {

const char* const key_hex = "0123456789abcdef0123456789abcdef";

// The link's clock in these tests: moved on by hand.
double link_now = 1e6;
double link_clock() { return link_now; }

}  // namespace

// --- the entry points -------------------------------------------------------------------------

TEST_F(room_flow, the_entry_points_refuse_what_they_cannot_start) {
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    ASSERT_TRUE(online->lobby_active);

    // A bad code stops nothing.
    EXPECT_FALSE(online->join_by_code(settings, "kxq-4m", error, false));
    EXPECT_EQ(error.id, tr::ROOM_CODE_BAD.id);
    EXPECT_TRUE(online->lobby_active) << "the room being hosted goes on";
    EXPECT_FALSE(online->peek(settings, "ab", error));
    EXPECT_EQ(error.id, tr::CODE_BAD.id);
    EXPECT_TRUE(online->lobby_active);

    // A plain-HTTP lobby elsewhere is refused after the running activity was stopped.
    OnlineSettings elsewhere = settings;
    elsewhere.lobby = "http://192.0.2.7:8080";
    EXPECT_FALSE(online->join_by_code(elsewhere, "KXQ4M7", error, false));
    EXPECT_EQ(error.id, tr::LOBBY_NOT_HTTPS.id);
    EXPECT_FALSE(online->lobby_active);
    EXPECT_EQ(online->room_link, nullptr);

    OnlineSettings nowhere = settings;
    nowhere.lobby = "";
    const char* from_environment = std::getenv("QZ_LOBBY");
    const std::string kept = from_environment ? from_environment : "";
    unsetenv("QZ_LOBBY");
    EXPECT_FALSE(online->random_begin(nowhere, error));
    EXPECT_EQ(error.id, tr::NO_LOBBY.id);
    if (from_environment) setenv("QZ_LOBBY", kept.c_str(), 1);

    Online fresh(board);
    EXPECT_FALSE(fresh.again(settings, error));
    EXPECT_EQ(error.id, tr::NOTHING_TO_TRY.id);
    EXPECT_FALSE(fresh.again_match(settings, error));
    EXPECT_EQ(error.id, tr::NO_MATCH_AGAIN.id);
}

TEST_F(room_flow, each_start_sets_the_flow_up_and_asks_for_a_relay) {
    struct Case {
        const char* name;
        std::function<bool(Online&, tr::line&)> start;
        int mode, activity;
        bool host, random;
        const char* room_code;
    };
    const OnlineSettings& s = settings;
    const std::vector<Case> cases = {
        {"host", [&](Online& o, tr::line& e) { return o.host_with_code(s, e, "kxq-4m7"); }, 1, 1, true, false, ""},
        {"join a code typed in lower case with a hyphen",
         [&](Online& o, tr::line& e) { return o.join_by_code(s, "kxq-4m7", e, false); }, 2, 2, false, false, "KXQ4M7"},
        {"random", [&](Online& o, tr::line& e) { return o.random_begin(s, e); }, 2, 5, false, true, ""},
    };
    for (const Case& c : cases) {
        clear_lobby();
        Online o(board);
        o.now_ms = 5000;
        o.last_match.valid = 1;
        o.status_line = tr::line(tr::ROOM_LOST);
        tr::line error;
        ASSERT_TRUE(c.start(o, error)) << c.name << ": " << error.english();
        EXPECT_EQ(o.mode, c.mode) << c.name;
        EXPECT_EQ(o.lobby_phase, 1) << c.name;
        EXPECT_EQ(o.last_activity, c.activity) << c.name;
        EXPECT_EQ(o.is_host, c.host) << c.name;
        EXPECT_EQ(o.random_mode, c.random) << c.name;
        EXPECT_EQ(o.room_code, c.room_code) << c.name;
        EXPECT_TRUE(o.lobby_active) << c.name;
        EXPECT_EQ(o.match_start_ms, 5000) << c.name;
        EXPECT_EQ(o.last_match.valid, 0) << c.name;
        EXPECT_TRUE(o.status_line.empty()) << c.name;
        EXPECT_EQ(o.player_name, "ALICE") << c.name;
        EXPECT_EQ(o.status_text(), tr::str(tr::ST_GETTING_READY)) << c.name;
        ASSERT_NE(o.room_link, nullptr) << c.name;
        if (c.host) {
            EXPECT_EQ(o.wanted_code, "KXQ4M7") << c.name;
        }
        EXPECT_TRUE(wait_until([&] { return !bodies("/v1/turn").empty(); })) << c.name << ": the relay job";
    }
}

// --- hosting ----------------------------------------------------------------------------------

TEST_F(room_flow, a_host_opens_a_room_and_hears_of_its_player_on_the_socket) {
    set(std::string(R"({"codes":["KXQ4M7"],"keys":[")") + key_hex + R"("]})");
    settings.room_name = "FUN ROOM";
    settings.room_listed = 1;
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    ASSERT_TRUE(phase_is(2));
    EXPECT_EQ(online->status_text(), tr::str(tr::ST_OPENING_ROOM));
    ASSERT_TRUE(phase_is(3));
    EXPECT_EQ(online->room_code, "KXQ4M7");
    EXPECT_EQ(online->room_key, key_hex);
    EXPECT_TRUE(online->persist);
    EXPECT_EQ(online->listed_as, "FUN ROOM");
    EXPECT_EQ(online->watch_code.size(), 6u);
    EXPECT_EQ(online->watch_key.size(), 32u);
    EXPECT_NE(online->lobby_token, 0u);
    ASSERT_NE(online->session, nullptr) << "the host's session waits for the guest";
    EXPECT_TRUE(online->session->host);
    EXPECT_EQ(online->status_text(), tr::str(tr::SEND_THE_CODE));

    const std::vector<qznet::json::Value> hosted = requests("/v1/host");
    ASSERT_EQ(hosted.size(), 1u);
    EXPECT_EQ(hosted[0]["want"].kind, 0) << "no code was asked for";
    EXPECT_EQ(hosted[0]["key"].kind, 0);
    EXPECT_TRUE(hosted[0]["persist"].boolean);
    EXPECT_TRUE(hosted[0]["listed"].boolean);
    EXPECT_EQ(hosted[0]["room"].str(), "FUN ROOM");
    EXPECT_EQ(hosted[0]["name"].str(), "ALICE");

    ASSERT_TRUE(passes_until([&] { return online->room_ws_open(); }));
    ASSERT_EQ(player_post("/v1/join", "BOB", R"(,"code":"KXQ4M7","queue":true)").status, 200);
    ASSERT_TRUE(phase_is(6));
    EXPECT_EQ(online->opponent_name, "BOB");
    EXPECT_EQ(online->opponent_country, "FR");
    EXPECT_EQ(online->status_text(), named(tr::ST_CONNECTING_TO, "BOB").text());
    EXPECT_TRUE(bodies("/v1/wait").empty()) << "the socket brought the player";
    const std::vector<std::string> sockets = upgrades();
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0], std::string("code=KXQ4M7&key=") + key_hex);
}

TEST_F(room_flow, a_room_without_its_socket_waits_over_https) {
    struct Case {
        const char* name;
        const char* setup;   // for /standin/set
        const char* script;  // for /standin/script, or ""
        bool upgrade;        // a socket was tried
    };
    const std::vector<Case> cases = {
        {"the lobby refuses the upgrade", R"({"codes":["KXQ4M7"]})",
         R"({"path":"/v1/room/ws","fault":"refuse","status":404})", true},
        {"a key that isn't hexadecimal", R"({"codes":["KXQ4M7"],"keys":["not-hex!"]})", "", false},
        {"a code the lobby shouldn't make", R"({"codes":["KXQ4MI"]})", "", false},
    };
    for (const Case& c : cases) {
        clear_lobby();
        set(R"({"wait_ms":300})");
        set(c.setup);
        if (*c.script) script(c.script);
        tr::line error;
        ASSERT_TRUE(online->host_with_code(settings, error, "")) << c.name;
        ASSERT_TRUE(phase_is(3)) << c.name;
        ASSERT_TRUE(passes_until([&] { return online->ws_fallback && !bodies("/v1/wait").empty(); })) << c.name;
        EXPECT_EQ(upgrades().size(), c.upgrade ? 1u : 0u) << c.name;
        const std::vector<qznet::json::Value> waits = requests("/v1/wait");
        EXPECT_EQ(waits[0]["code"].str(), online->room_code) << c.name;
        EXPECT_EQ(waits[0]["key"].str(), online->room_key) << c.name;

        ASSERT_EQ(player_post("/v1/join", "BOB", ",\"code\":\"" + online->room_code + "\",\"queue\":true").status, 200)
            << c.name;
        ASSERT_TRUE(phase_is(6)) << c.name;
        EXPECT_EQ(online->opponent_name, "BOB") << c.name;
        online->stop();
    }
}

TEST_F(room_flow, host_answers_that_open_no_room) {
    struct Case {
        const char* name;
        const char* script;
        int why;  // the argument of the failure line
    };
    const std::vector<Case> cases = {
        {"a 5-character code", R"({"path":"/v1/host","json":{"code":"KXQ4M","key":"ab"}})", tr::LOBBY_PROBLEM.id},
        {"no key", R"({"path":"/v1/host","json":{"code":"KXQ4M7","token":"1"}})", tr::LOBBY_PROBLEM.id},
        {"not JSON", R"({"path":"/v1/host","body":"<html>"})", tr::LOBBY_PROBLEM.id},
        {"lobby trouble, not retried", R"({"path":"/v1/host","status":503,"json":{}})", tr::LOBBY_PROBLEM.id},
        {"busy", R"({"path":"/v1/host","status":429,"json":{"error":"busy"}})", tr::LOBBY_BUSY.id},
        {"no answer", R"({"path":"/v1/host","fault":"reset"})", tr::ONLINE_DOWN.id},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(c.script);
        tr::line error;
        ASSERT_TRUE(online->host_with_code(settings, error, ""));
        ASSERT_TRUE(passes_until([&] { return !online->lobby_active; })) << c.name;
        EXPECT_EQ(online->status_line.id, tr::COULDNT_OPEN_ROOM_WHY.id) << c.name;
        ASSERT_EQ(online->status_line.args.size(), 1u) << c.name;
        EXPECT_EQ(online->status_line.args[0].second.id, c.why) << c.name;
        EXPECT_EQ(online->status_kind, 2) << c.name;
        EXPECT_EQ(online->mode, 0) << c.name;
        EXPECT_EQ(online->room_link, nullptr) << c.name;
        EXPECT_EQ(online->session, nullptr) << c.name;
        ASSERT_FALSE(online->notices.empty()) << c.name;
        EXPECT_EQ(online->notices.back().kind, 2) << c.name;
        EXPECT_EQ(bodies("/v1/host").size(), 1u) << c.name;
    }
}

TEST_F(room_flow, a_room_listed_under_its_owners_name) {
    settings.room_name = "RUDE WORD";
    script(R"({"path":"/v1/host","json":{"code":"KXQ4M7","key":"ab","listed_as":{"room":"","name":"bob"}}})");
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    ASSERT_TRUE(phase_is(3));
    EXPECT_EQ(online->listed_as, "BOB'S ROOM");
    EXPECT_TRUE(online->watch_code.empty()) << "no watch code came";
    EXPECT_FALSE(online->persist) << "the answer didn't say";
}

TEST_F(room_flow, a_reopening_the_lobby_forgot_rehosts_the_same_code_once) {
    struct Case {
        const char* name;
        const char* second;  // the script of the re-host's answer, or "" for the stand-in's own
        bool reopens;
    };
    const std::vector<Case> cases = {
        {"the re-host opens the room again", "", true},
        {"the re-host answered 404 too", R"({"path":"/v1/host","status":404,"json":{"error":"no_room"}})", false},
    };
    for (const Case& c : cases) {
        clear_lobby();
        set(std::string(R"({"codes":["KXQ4M7"],"keys":[")") + key_hex + R"("]})");
        tr::line error;
        ASSERT_TRUE(online->host_with_code(settings, error, ""));
        ASSERT_TRUE(phase_is(3)) << c.name;

        script(R"({"path":"/v1/reopen","status":404,"json":{"error":"no_room"}})");
        if (*c.second) script(c.second);
        online->host_again(tr::line(tr::NEVER_REACHED));
        EXPECT_EQ(online->lobby_phase, 2) << c.name;
        EXPECT_TRUE(online->reopened) << c.name;
        ASSERT_TRUE(passes_until([&] { return online->lobby_phase != 2; })) << c.name;
        // A few more passes: nothing else goes out.
        for (int i = 0; i < 20; ++i) pass();

        const std::vector<qznet::json::Value> reopens = requests("/v1/reopen");
        ASSERT_EQ(reopens.size(), 1u) << c.name;
        EXPECT_EQ(reopens[0]["code"].str(), "KXQ4M7") << c.name;
        EXPECT_EQ(reopens[0]["key"].str(), key_hex) << c.name;
        const std::vector<qznet::json::Value> hosted = requests("/v1/host");
        ASSERT_EQ(hosted.size(), 2u) << c.name << ": the first host and one re-host";
        EXPECT_EQ(hosted[1]["want"].str(), "KXQ4M7") << c.name;
        EXPECT_EQ(hosted[1]["key"].str(), key_hex) << c.name;
        EXPECT_EQ(hosted[1]["persist"].kind, 0) << c.name << ": a re-host carries want and key only";
        if (c.reopens) {
            EXPECT_EQ(online->lobby_phase, 3) << c.name;
            EXPECT_EQ(online->room_code, "KXQ4M7") << c.name;
            EXPECT_FALSE(online->reopened) << c.name;
        } else {
            EXPECT_FALSE(online->lobby_active) << c.name;
            EXPECT_EQ(online->status_line.id, tr::COULDNT_OPEN_ROOM_WHY.id) << c.name;
        }
        online->stop();
    }
}

TEST_F(room_flow, a_404_to_a_first_host_fails_without_rehosting) {
    script(R"({"path":"/v1/host","status":404,"json":{"error":"no_room"}})");
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, "KXQ4M7"));
    ASSERT_TRUE(passes_until([&] { return !online->lobby_active; }));
    for (int i = 0; i < 20; ++i) pass();
    EXPECT_EQ(bodies("/v1/host").size(), 1u);
    EXPECT_EQ(online->status_line.id, tr::COULDNT_OPEN_ROOM_WHY.id);
}

TEST_F(room_flow, the_trouble_line_comes_at_the_third_failed_wait_and_goes_with_the_next_answer) {
    script(R"({"path":"/v1/room/ws","fault":"refuse","status":403})");
    script(R"({"path":"/v1/wait","status":503,"json":{},"times":3})");
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    ASSERT_TRUE(phase_is(3));
    for (int miss = 1; miss <= 3; ++miss) {
        ASSERT_TRUE(passes_until([&] { return online->miss_count == miss; }, 100)) << miss;
        EXPECT_EQ(online->next_poll_ms, online->now_ms + 2000) << miss;
        EXPECT_EQ(online->join_failure.id, miss < 3 ? -1 : tr::LOBBY_TROUBLE.id) << miss;
        EXPECT_EQ(online->lobby_phase, 3) << miss;
        // The next wait goes out no sooner than 2000 ms later.
        const size_t sent = bodies("/v1/wait").size();
        online->now_ms += 1990;
        online->room_poll();
        EXPECT_EQ(online->lobby_job, nullptr) << miss;
        EXPECT_EQ(bodies("/v1/wait").size(), sent) << miss;
    }
    ASSERT_TRUE(passes_until([&] { return online->miss_count == 0; }, 100));
    EXPECT_TRUE(online->join_failure.empty());
    EXPECT_EQ(online->lobby_phase, 3);
}

TEST_F(room_flow, a_player_who_never_arrives_reopens_the_room_under_its_code) {
    set(std::string(R"({"codes":["KXQ4M7"],"keys":[")") + key_hex + R"("]})");
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    ASSERT_TRUE(phase_is(3));
    ASSERT_EQ(player_post("/v1/join", "BOB", R"(,"code":"KXQ4M7","queue":true)").status, 200);
    ASSERT_TRUE(phase_is(6));
    const double matched_at = online->match_start_ms;
    online->notices.clear();

    // The guest's datagrams never come; 30 s of the test clock pass in a few passes.
    online->now_ms = matched_at + 30000;
    online->room_poll();
    EXPECT_EQ(online->lobby_phase, 6) << "not before 30 s";
    online->now_ms = matched_at + 30001;
    online->room_poll();
    EXPECT_EQ(online->lobby_phase, 2);
    ASSERT_EQ(online->notices.size(), 1u);
    EXPECT_EQ(online->notices[0].kind, 2);
    EXPECT_EQ(online->notices[0].line.id, tr::PLAYER_COULDNT_JOIN.id);
    ASSERT_EQ(online->notices[0].line.args.size(), 1u);
    EXPECT_EQ(online->notices[0].line.args[0].second.id, tr::NEVER_REACHED.id);
    EXPECT_EQ(online->join_failure.id, tr::PLAYER_COULDNT_JOIN.id);
    EXPECT_EQ(online->session, nullptr);

    ASSERT_TRUE(phase_is(3));
    EXPECT_EQ(online->room_code, "KXQ4M7");
    EXPECT_EQ(requests("/v1/reopen").size(), 1u);
    ASSERT_NE(online->session, nullptr) << "waiting for the next player";
}

// --- joining ----------------------------------------------------------------------------------

TEST_F(room_flow, a_join_waits_in_the_rooms_line) {
    struct Case {
        const char* answer;
        int position, total;
    };
    const std::vector<Case> cases = {
        {R"({"queued":0,"of":5})", 1, 5},      {R"({"queued":250})", 99, 99},
        {R"({"queued":3,"of":1})", 3, 3},      {R"({"queued":2.7,"of":"many"})", 2, 2},
        {R"({"queued":4,"of":1e300})", 4, 99},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(std::string(R"({"path":"/v1/join","status":409,"json":)") + c.answer + "}");
        tr::line error;
        ASSERT_TRUE(online->join_by_code(settings, "KXQ4M7", error, false));
        ASSERT_TRUE(passes_until([&] { return online->line_position != 0 || !online->lobby_active; })) << c.answer;
        EXPECT_EQ(online->lobby_phase, 4) << c.answer;
        EXPECT_EQ(online->line_position, c.position) << c.answer;
        EXPECT_EQ(online->line_total, c.total) << c.answer;
        EXPECT_EQ(online->join_deadline_ms, online->now_ms + 20000) << c.answer;
        EXPECT_EQ(online->next_poll_ms, online->now_ms + 4000) << c.answer;
        const tr::line code = tr::line::from_text("KXQ-4M7");
        EXPECT_EQ(online->status_text(), tr::line(tr::IN_LINE, {{"code", code},
                                                                {"n", tr::line::from_text(std::to_string(c.position))},
                                                                {"of", tr::line::from_text(std::to_string(c.total))}})
                                             .text())
            << c.answer;
        const std::vector<qznet::json::Value> joins = requests("/v1/join");
        ASSERT_EQ(joins.size(), 1u);
        EXPECT_EQ(joins[0]["code"].str(), "KXQ4M7");
        EXPECT_TRUE(joins[0]["queue"].boolean);
        online->stop();
    }
}

TEST_F(room_flow, the_line_moves_on_to_the_seat) {
    const qznet::http::Result hosted = player_post("/v1/host", "HOST2", R"(,"persist":true)");
    qznet::json::Value answer;
    ASSERT_TRUE(qznet::json::parse(hosted.body, answer));
    const std::string code = answer["code"].str();
    const std::string key = answer["key"].str();
    ASSERT_EQ(player_post("/v1/join", "BOB", ",\"code\":\"" + code + "\",\"queue\":true").status, 200);

    tr::line error;
    ASSERT_TRUE(online->join_by_code(settings, code, error, false));
    ASSERT_TRUE(passes_until([&] { return online->line_position == 1; }, 100));
    EXPECT_EQ(online->line_total, 1);
    // The host's next match: the seat is free again, and the first in line takes it.
    ASSERT_EQ(player_post("/v1/host", "HOST2", ",\"want\":\"" + code + "\",\"key\":\"" + key + "\"").status, 200);
    ASSERT_TRUE(phase_is(6, 500));
    EXPECT_EQ(online->line_position, 0);
    EXPECT_EQ(online->opponent_name, "HOST2");
    EXPECT_EQ(online->opponent_country, "DE");
    EXPECT_EQ(online->join_deadline_ms, 0);
    ASSERT_NE(online->session, nullptr);
    EXPECT_FALSE(online->session->host);
}

TEST_F(room_flow, join_refusals_end_the_flow_with_the_lobbys_words) {
    struct Case {
        const char* name;
        const char* script;  // or "" for a room that another version hosts
        int line;
    };
    const std::vector<Case> cases = {
        {"full", R"({"path":"/v1/join","status":409,"json":{"error":"full"}})", tr::LOBBY_ROOM_FULL.id},
        {"no room", R"({"path":"/v1/join","status":404,"json":{"error":"no_room"}})", tr::LOBBY_NO_ROOM.id},
        {"another game", R"({"path":"/v1/join","status":400,"json":{"error":"game"}})", tr::LOBBY_OTHER_GAME.id},
        {"busy, no deadline", R"({"path":"/v1/join","status":429,"json":{"error":"busy"}})", tr::LOBBY_BUSY.id},
        {"a 200 without a token", R"({"path":"/v1/join","json":{"name":"X"}})", tr::LOBBY_PROBLEM.id},
        {"the host plays without stage select", "", tr::APART_STAGE_MINE.id},
    };
    for (const Case& c : cases) {
        clear_lobby();
        std::string code = "KXQ4M7";
        if (*c.script) {
            script(c.script);
        } else {
            const qznet::http::Result hosted = player_post("/v1/host", "HOST", "", "v0.1.23");
            qznet::json::Value answer;
            ASSERT_TRUE(qznet::json::parse(hosted.body, answer)) << hosted.body;
            code = answer["code"].str();
        }
        tr::line error;
        ASSERT_TRUE(online->join_by_code(settings, code, error, false)) << c.name;
        ASSERT_TRUE(phase_is(4)) << c.name;
        EXPECT_EQ(online->status_text(),
                  tr::line(tr::ST_FINDING_ROOM, {{"code", tr::line::from_text(online->room_code_text())}}).text())
            << c.name;
        ASSERT_TRUE(passes_until([&] { return !online->lobby_active; })) << c.name;
        EXPECT_EQ(online->status_line.id, c.line) << c.name << ": " << online->status_line.english();
        EXPECT_EQ(online->status_kind, 4) << c.name;
        EXPECT_EQ(online->mode, 0) << c.name;
        EXPECT_EQ(bodies("/v1/join").size(), 1u) << c.name;
    }
}

TEST_F(room_flow, a_rejoin_keeps_trying_for_60_seconds_of_the_test_clock) {
    struct Case {
        const char* name;
        double opens_after_ms;  // when the host opens the room again; 0 never
    };
    for (const Case& c : {Case{"the host never comes back", 0}, Case{"the host opens the room after 21 s", 21000}}) {
        clear_lobby();
        set(R"({"codes":["KXQ4M7"],"wait_ms":300})");
        online->last_match.valid = 1;
        online->last_match.via_lobby = 1;
        online->last_match.was_host = 0;
        online->last_match.room_code = "KXQ4M7";
        online->last_match.opponent = "HOSTY";
        tr::line error;
        ASSERT_TRUE(online->again_match(settings, error)) << c.name;
        const double started = online->now_ms;
        EXPECT_EQ(online->join_deadline_ms, started + 60000) << c.name;
        EXPECT_EQ(online->rejoin_name, "HOSTY") << c.name;
        ASSERT_TRUE(phase_is(4, 250)) << c.name;
        EXPECT_EQ(online->status_text(), tr::line(tr::ST_WAITING_REOPEN, {{"name", tr::line::from_text("HOSTY")},
                                                                          {"code", tr::line::from_text("KXQ-4M7")}})
                                             .text())
            << c.name;

        // The clock stands still while a request is out, and the answer is only taken once the
        // clock has moved on from it, so the retries' spacing is exact: an answer that came
        // between the look at the job and the poll would be taken at the request's own time.
        bool opened = false;
        std::vector<double> sent_at;
        bool had_job = false;
        int phase_before = online->lobby_phase;
        // The first request went out on the pass that entered phase 4; its answer may already be
        // in, and the loop's first poll would take it before seeing the job.
        if (online->lobby_phase == 4 && online->lobby_job) {
            sent_at.push_back(online->now_ms);
            had_job = true;
        }
        ASSERT_TRUE(wait_until(
            [&] {
                const bool waiting = online->lobby_job && !online->lobby_job->done.load();
                if (!waiting) {
                    online->now_ms += 250;
                    online->room_poll();
                }
                if (online->lobby_phase == 4 && online->lobby_job && (!had_job || phase_before != 4))
                    sent_at.push_back(online->now_ms);
                had_job = online->lobby_job != nullptr;
                phase_before = online->lobby_phase;
                if (c.opens_after_ms > 0 && !opened && online->now_ms - started >= c.opens_after_ms)
                    opened = player_post("/v1/host", "HOSTY", R"(,"want":"KXQ4M7")").status == 200;
                return online->lobby_phase == 6 || !online->lobby_active;
            },
            30000))
            << c.name;
        ASSERT_GE(sent_at.size(), 2u) << c.name;
        // 4000 ms after each answer, which is taken on the pass after the request went out.
        for (size_t i = 1; i < sent_at.size(); ++i)
            EXPECT_EQ(sent_at[i] - sent_at[i - 1], 250 + 4000) << c.name << ": retry " << i;
        EXPECT_EQ(bodies("/v1/join").size(), sent_at.size()) << c.name;
        if (c.opens_after_ms == 0) {
            EXPECT_FALSE(online->lobby_active) << c.name;
            EXPECT_GE(online->now_ms - started, 60000) << c.name;
            EXPECT_LE(online->now_ms - started, 64500) << c.name;
            EXPECT_EQ(online->status_line.id, tr::LOBBY_NO_ROOM.id) << c.name;
            // The last answer came after the deadline, the one before it within.
            EXPECT_GE(sent_at.back() + 250 - started, 60000) << c.name;
            EXPECT_LT(sent_at[sent_at.size() - 2] + 250 - started, 60000) << c.name;
        } else {
            EXPECT_EQ(online->lobby_phase, 6) << c.name;
            EXPECT_EQ(online->opponent_name, "HOSTY") << c.name;
            EXPECT_GE(sent_at.back() - started, c.opens_after_ms) << c.name;
            EXPECT_LT(sent_at.back() - started, c.opens_after_ms + 4000) << c.name;
        }
        online->stop();
    }
}

TEST_F(room_flow, a_peek_watches_a_watchable_match_and_joins_the_rest) {
    struct Case {
        const char* name;
        const char* answer;  // the script of /v1/peek
        bool joins;
        int line;  // the failure line, -1 while the join or the watch runs
        bool watches = false;
    };
    const std::vector<Case> cases = {
        {"playing and watchable", R"({"path":"/v1/peek","json":{"state":"playing","watch":true}})", false, -1, true},
        {"open and watchable: a room to join", R"({"path":"/v1/peek","json":{"state":"open","watch":true}})", true, -1},
        {"watch given as a text", R"({"path":"/v1/peek","json":{"state":"playing","watch":"true"}})", true, -1},
        {"playing, not watchable", R"({"path":"/v1/peek","json":{"state":"playing","watch":false}})", true, -1},
        {"no such room: the join's own 404 ends it", R"({"path":"/v1/peek","status":404,"json":{"error":"no_room"}})",
         true, tr::LOBBY_NO_ROOM.id},
        {"lobby trouble", R"({"path":"/v1/peek","status":500,"json":{}})", false, tr::LOBBY_PROBLEM.id},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(c.answer);
        if (c.line == -1) script(R"({"path":"/v1/join","status":409,"json":{"queued":1,"of":1}})");
        tr::line error;
        ASSERT_TRUE(online->peek(settings, "kxq-4m7", error)) << c.name;
        EXPECT_EQ(online->lobby_phase, 4) << c.name;
        EXPECT_EQ(online->room_link, nullptr) << c.name;
        ASSERT_TRUE(wait_until([&] {
            online->now_ms += 10;
            online->peek_poll();
            online->room_poll();
            return !online->peek_fetch &&
                   (!online->lobby_active || online->line_position != 0 || online->last_activity == 6);
        })) << c.name;
        const std::vector<qznet::json::Value> peeks = requests("/v1/peek");
        ASSERT_EQ(peeks.size(), 1u) << c.name;
        EXPECT_EQ(peeks[0]["code"].str(), "KXQ4M7") << c.name;
        EXPECT_EQ(bodies("/v1/join").size(), c.joins ? 1u : 0u) << c.name;
        EXPECT_EQ(online->status_line.id, c.line) << c.name;
        EXPECT_EQ(online->last_activity, c.watches ? 6 : 2) << c.name;
        if (c.watches) {
            EXPECT_EQ(online->watch_code, "KXQ4M7") << c.name;
        } else if (!c.joins) {
            EXPECT_EQ(online->status_kind, 4) << c.name;
        }
        online->stop();
    }
}

// --- random opponents -------------------------------------------------------------------------

TEST_F(room_flow, random_search_answers_that_keep_searching) {
    struct Case {
        const char* name;
        const char* answer;
        const char* ticket;
        int players;
    };
    const std::vector<Case> cases = {
        {"players below 0", R"({"ticket":"T1","players":-5})", "T1", 0},
        {"players past a million", R"({"ticket":"T2","players":5000000})", "T2", 1000000},
        {"a host role without a key", R"({"role":"host","code":"KXQ4M7","ticket":"T3","players":3})", "T3", 3},
        {"a guest role without a token", R"({"role":"guest","code":"KXQ4M7","ticket":"T4","players":1})", "T4", 1},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(std::string(R"({"path":"/v1/random","json":)") + c.answer + "}");
        tr::line error;
        ASSERT_TRUE(online->random_begin(settings, error)) << c.name;
        ASSERT_TRUE(passes_until([&] { return !online->lobby_ticket.empty(); })) << c.name;
        EXPECT_EQ(online->lobby_phase, 5) << c.name;
        EXPECT_EQ(online->lobby_ticket, c.ticket) << c.name;
        EXPECT_EQ(online->players_searching, c.players) << c.name;
        EXPECT_FALSE(online->is_host) << c.name;
        EXPECT_EQ(online->status_text(),
                  c.players <= 1
                      ? tr::str(tr::ST_LOOKING)
                      : tr::line(tr::ST_LOOKING_N, {{"n", tr::line::from_text(std::to_string(c.players - 1))}}).text())
            << c.name;
        // The next long poll carries the ticket; the stand-in never gave it, so it answers 404
        // and the search joins the queue again at once.
        ASSERT_TRUE(passes_until([&] { return bodies("/v1/random").size() == 2; })) << c.name;
        const std::vector<qznet::json::Value> waits = requests("/v1/random/wait");
        ASSERT_EQ(waits.size(), 1u) << c.name;
        EXPECT_EQ(waits[0]["ticket"].str(), c.ticket) << c.name;
        EXPECT_EQ(online->lobby_phase, 5) << c.name;
        online->stop();
    }
}

TEST_F(room_flow, random_search_failures_and_retries) {
    struct Case {
        const char* name;
        const char* script;  // "" for the stand-in's busy queue
        int times;           // answers of this kind before the outcome is read
        double retry_ms;     // the next poll after each, 0 when the search fails
        int line;
    };
    const std::vector<Case> cases = {
        {"a busy queue", "", 1, 10000, -1},
        {"lobby trouble", R"({"path":"/v1/random","status":503,"json":{}})", 1, 3000, -1},
        {"an answer that isn't JSON", R"({"path":"/v1/random","body":"<html>"})", 1, 3000, -1},
        {"a bad request", R"({"path":"/v1/random","status":400,"json":{"error":"nope"}})", 1, 0, tr::LOBBY_PROBLEM.id},
        {"no answer three times", R"({"path":"/v1/random","fault":"reset","times":3})", 3, 0,
         tr::ONLINE_UNAVAILABLE.id},
    };
    for (const Case& c : cases) {
        clear_lobby();
        if (*c.script)
            script(c.script);
        else
            set(R"({"busy":true})");
        tr::line error;
        ASSERT_TRUE(online->random_begin(settings, error)) << c.name;
        ASSERT_TRUE(phase_is(5)) << c.name;
        for (int i = 1; i <= c.times; ++i) {
            ASSERT_TRUE(passes_until([&] { return bodies("/v1/random").size() == size_t(i) && !online->lobby_job; }))
                << c.name;
            if (i < c.times) {
                EXPECT_EQ(online->next_poll_ms, online->now_ms + 3000) << c.name << " after " << i;
                online->now_ms = online->next_poll_ms - 10;
            }
        }
        if (c.retry_ms > 0) {
            EXPECT_EQ(online->lobby_phase, 5) << c.name;
            EXPECT_EQ(online->next_poll_ms, online->now_ms + c.retry_ms) << c.name;
        } else {
            EXPECT_FALSE(online->lobby_active) << c.name;
            EXPECT_EQ(online->status_line.id, c.line) << c.name;
            EXPECT_EQ(online->status_kind, 5) << c.name;
        }
        online->stop();
    }
}

TEST_F(room_flow, the_avoid_list_sends_the_newest_eight_of_the_last_ten_minutes) {
    struct Case {
        const char* name;
        int fresh;
        bool one_old;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"nine, one 11 minutes old",
         8,
         true,
         {"AAAAA1", "AAAAA2", "AAAAA3", "AAAAA4", "AAAAA5", "AAAAA6", "AAAAA7", "AAAAA8"}},
        {"ten fresh: the oldest two go",
         10,
         false,
         {"AAAAA3", "AAAAA4", "AAAAA5", "AAAAA6", "AAAAA7", "AAAAA8", "AAAAA9", "AAAAB1"}},
        {"none", 0, false, {}},
    };
    for (const Case& c : cases) {
        clear_lobby();
        online->now_ms = 1000000;
        online->refused_rooms.clear();
        if (c.one_old) online->refused_rooms.push_back({"OLDONE", online->now_ms - 660000});
        for (int i = 1; i <= c.fresh; ++i)
            online->refused_rooms.push_back(
                {i <= 9 ? "AAAAA" + std::to_string(i) : "AAAAB" + std::to_string(i - 9), online->now_ms - 1000 + i});
        tr::line error;
        ASSERT_TRUE(online->random_begin(settings, error)) << c.name;
        ASSERT_TRUE(passes_until([&] { return !bodies("/v1/random").empty(); })) << c.name;
        const std::vector<qznet::json::Value> sent = requests("/v1/random");
        if (c.sent.empty()) {
            EXPECT_EQ(sent[0]["avoid"].kind, 0) << c.name;
        } else {
            EXPECT_EQ(sent[0]["avoid"].strings(), c.sent) << c.name;
        }
        EXPECT_EQ(online->refused_rooms.size(), c.sent.size()) << c.name;
        online->stop();
    }
}

TEST_F(room_flow, a_random_pairing_makes_the_first_searcher_the_host) {
    tk::Tarsus other_board;
    Online other(other_board);
    other.game_id = online->game_id;
    other.version = online->version;
    other.content_hash = online->content_hash;
    other.now_ms = 1000;
    OnlineSettings other_settings = settings;
    other_settings.name = "BOB";

    tr::line error;
    ASSERT_TRUE(online->random_begin(settings, error));
    ASSERT_TRUE(passes_until([&] { return !online->lobby_ticket.empty(); }));
    ASSERT_TRUE(other.random_begin(other_settings, error));
    ASSERT_TRUE(wait_until([&] {
        pass();
        other.now_ms += 10;
        other.room_poll();
        return online->lobby_phase == 6 && other.lobby_phase == 6;
    }));
    EXPECT_TRUE(online->is_host);
    EXPECT_EQ(online->mode, 1);
    EXPECT_FALSE(other.is_host);
    EXPECT_EQ(other.mode, 2);
    EXPECT_EQ(online->room_code, other.room_code);
    EXPECT_EQ(online->lobby_token, other.lobby_token);
    EXPECT_EQ(online->opponent_name, "BOB");
    EXPECT_EQ(other.opponent_name, "ALICE");
    EXPECT_FALSE(online->persist) << "a random room never persists";
    EXPECT_TRUE(upgrades().empty()) << "a random host waits over HTTPS";
}

// --- stops ------------------------------------------------------------------------------------

TEST_F(room_flow, a_stop_leaves_nothing_open_at_the_lobby) {
    struct Case {
        const char* name;
        std::function<bool(tr::line&)> start;
        const char* script;  // a late answer, or ""
        std::function<bool()> stop_when;
        const char* path;  // the farewell expected
        const char* member;
        const char* value;  // "" for the ticket the flow held
    };
    const std::vector<Case> cases = {
        {"a host answer that comes after the stop",
         [&](tr::line& e) { return online->host_with_code(settings, e, ""); },
         R"({"path":"/v1/host","delay_ms":400,"json":{"code":"LATE22","key":"abcd","token":"1"}})",
         [&] { return online->lobby_phase == 2; }, "/v1/close", "key", "abcd"},
        {"a random search with its ticket", [&](tr::line& e) { return online->random_begin(settings, e); }, "",
         [&] { return !online->lobby_ticket.empty(); }, "/v1/random/leave", "ticket", ""},
        {"a random answer that comes after the stop", [&](tr::line& e) { return online->random_begin(settings, e); },
         R"({"path":"/v1/random","delay_ms":400,"json":{"ticket":"LATETICKET","players":2}})",
         [&] { return online->lobby_phase == 5 && online->lobby_job != nullptr; }, "/v1/random/leave", "ticket",
         "LATETICKET"},
    };
    for (const Case& c : cases) {
        clear_lobby();
        if (*c.script) script(c.script);
        tr::line error;
        ASSERT_TRUE(c.start(error)) << c.name;
        ASSERT_TRUE(passes_until(c.stop_when)) << c.name;
        const std::string held = online->lobby_ticket;
        online->stop();
        EXPECT_FALSE(online->lobby_active) << c.name;
        EXPECT_EQ(online->room_link, nullptr) << c.name;
        const std::string expected = *c.value ? c.value : held;
        ASSERT_TRUE(wait_until([&] {
            for (const qznet::json::Value& body : requests(c.path))
                if (body[c.member].str() == expected) return true;
            return false;
        })) << c.name;
        if (std::string(c.path) == "/v1/close") {
            EXPECT_EQ(requests(c.path)[0]["code"].str(), "LATE22") << c.name;
        }
    }
}

// --- the relay --------------------------------------------------------------------------------

TEST_F(room_flow, hide_my_ip_with_a_relay_that_never_answers) {
    // A relay that takes the requests and never answers.
    qznet::UdpLink silent;
    std::string error_text;
    ASSERT_TRUE(silent.host(0, error_text)) << error_text;
    set(R"({"turn":{"country":"SE","servers":[{"host":"127.0.0.1","port":)" + std::to_string(silent.local_port()) +
        R"(,"username":"u","credential":"c"}]}})");
    qznet::set_link_clock_for_tests(link_clock);
    settings.hide_ip = 1;
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    std::vector<std::string> servers;  // the relay asked at each try
    int seen_retries = -1;
    const bool ended = passes_until([&] {
        link_now += 100;
        if (online->room_link && !online->room_link->state().relay_server.empty() &&
            online->relay_retries != seen_retries) {
            seen_retries = online->relay_retries;
            servers.push_back(online->room_link->state().relay_server);
        }
        return !online->lobby_active;
    });
    qznet::set_link_clock_for_tests(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(online->status_line.id, tr::HIDE_IP_NO_RELAY.id);
    EXPECT_EQ(online->status_kind, 1);
    EXPECT_EQ(online->relay_retries, 2);
    EXPECT_EQ(online->own_country, "SE");
    EXPECT_TRUE(bodies("/v1/host").empty()) << "no room without a relay";
    const std::string relay = "127.0.0.1:" + std::to_string(silent.local_port());
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0], relay);
    EXPECT_EQ(servers[1], relay) << "again from a new port";
    EXPECT_EQ(servers[2], "127.0.0.1:53") << "then on its port 53";
}

TEST_F(room_flow, without_a_relay_server) {
    struct Case {
        const char* name;
        bool hide_ip;
        const char* log;  // the line about the relay
    };
    const std::vector<Case> cases = {
        {"Hide my IP: nothing to retry", true, "online: no relay: the online service gave none (500)"},
        {"the room opens without a relay", false, "online: no relay: the online service gave none (500)"},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(R"({"path":"/v1/turn","status":500,"json":{"servers":[]}})");
        settings.hide_ip = c.hide_ip;
        tr::line error;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(online->host_with_code(settings, error, ""));
        const bool settled = passes_until([&] { return !online->lobby_active || online->lobby_phase == 3; });
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(settled) << c.name;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << log;
        if (c.hide_ip) {
            EXPECT_EQ(online->status_line.id, tr::HIDE_IP_NO_RELAY.id) << c.name;
            EXPECT_EQ(online->relay_retries, 0) << c.name;
        } else {
            EXPECT_EQ(online->lobby_phase, 3) << c.name;
        }
        online->stop();
    }
}
