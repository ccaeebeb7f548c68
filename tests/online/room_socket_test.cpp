#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "localisation/tr.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/online/room_flow_fixture.h"

using lobby_test::RoomFlowTest;
using lobby_test::wait_until;

class room_socket : public RoomFlowTest {};

namespace {

const char* const socket_key_hex = "0123456789abcdef0123456789abcdef";

}  // namespace

TEST_F(room_socket, what_the_socket_brings) {
    struct Case {
        const char* name;
        const char* send;  // the messages the socket sends once open
        int phase;         // where the room stands after them
        int line;          // the failure line or -1
        const char* opponent;
    };
    const std::vector<Case> cases = {
        {"a binary message and a text that isn't JSON are skipped",
         R"([{"binary_hex":"00ff"},{"text":"not json"},{"text":"{\"guest\":{\"name\":\"BOB\",\"country\":\"se\",\"cands\":[\"127.0.0.1:9\"]}}"}])",
         6, -1, "BOB"},
        {"a state without a guest changes nothing", R"([{"text":"{\"code\":\"KXQ4M7\",\"line\":0}"}])", 3, -1, ""},
        {"no room", R"([{"text":"{\"error\":\"no_room\"}"}])", 0, tr::ROOM_LOST.id, ""},
        {"a guest whose terms can't be played",
         R"([{"text":"{\"guest\":{\"name\":\"BOB\",\"as\":\"v9.9+zzz\",\"them\":\"v9.9\"}}"}])", 2, -1, "BOB"},
    };
    for (const Case& c : cases) {
        clear_lobby();
        set(std::string(R"({"wait_ms":300,"codes":["KXQ4M7"],"keys":[")") + socket_key_hex + R"("]})");
        script(std::string(R"({"path":"/v1/room/ws","send":)") + c.send + "}");
        // The reopening after unplayable terms, answered at once.
        script(std::string(R"({"path":"/v1/reopen","delay_ms":2000,"json":{"code":"KXQ4M7","key":")") + socket_key_hex +
               R"("}})");
        tr::line error;
        ASSERT_TRUE(online->host_with_code(settings, error, "")) << c.name;
        ASSERT_TRUE(phase_is(3)) << c.name;
        online->notices.clear();
        ASSERT_TRUE(passes_until([&] { return online->room_ws_open() || online->lobby_phase != 3; })) << c.name;
        // The socket's messages come on its own thread: a busy machine takes them in later. A
        // case that moves the room waits for it to get there; one that changes nothing gives the
        // messages a few passes.
        if (c.phase != 3) {
            EXPECT_TRUE(passes_until([&] { return online->lobby_phase == c.phase; })) << c.name;
        } else {
            for (int i = 0; i < 30; ++i) {
                pass();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        EXPECT_EQ(online->lobby_phase, c.phase) << c.name;
        EXPECT_EQ(online->status_line.id, c.line) << c.name;
        EXPECT_EQ(online->opponent_name, c.opponent) << c.name;
        EXPECT_FALSE(online->ws_fallback) << c.name;
        EXPECT_TRUE(bodies("/v1/wait").empty()) << c.name;
        if (c.phase == 2) {
            ASSERT_EQ(online->notices.size(), 1u) << c.name;
            EXPECT_EQ(online->notices[0].line.id, tr::PLAYER_COULDNT_JOIN.id) << c.name;
            ASSERT_EQ(online->notices[0].line.args.size(), 1u) << c.name;
            EXPECT_EQ(online->notices[0].line.args[0].second.id, tr::THEIR_SETTINGS_UNPLAYABLE.id) << c.name;
            // The reopening goes out on a thread of its own: on a slow machine it reaches the
            // lobby after the passes above.
            EXPECT_TRUE(passes_until([&] { return !requests("/v1/reopen").empty(); })) << c.name;
            EXPECT_EQ(requests("/v1/reopen").size(), 1u) << c.name;
        }
        if (c.phase == 6) {
            EXPECT_EQ(online->opponent_country, "") << c.name << ": only two upper-case letters count";
        }
        online->stop();
    }
}

TEST_F(room_socket, an_accepted_socket_that_keeps_closing_gives_way_to_https) {
    script(R"({"path":"/v1/room/ws","fault":"close_early","times":0})");
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    ASSERT_TRUE(phase_is(3));

    // One socket's life: opened, then `lived_ms` of the test clock before its close is seen.
    auto one_socket = [&](double lived_ms) {
        const size_t before = upgrades().size();
        EXPECT_TRUE(passes_until([&] { return online->room_ws != nullptr; }, 500));
        EXPECT_TRUE(wait_until([&] { return upgrades().size() == before + 1; }));
        const double opened = online->ws_opened_ms;
        EXPECT_TRUE(wait_until([&] { return online->room_ws->state() == 2; }));
        online->now_ms = opened + lived_ms;
        online->room_poll();
        EXPECT_EQ(online->room_ws, nullptr);
        EXPECT_EQ(online->ws_retry_ms, online->now_ms + 2000) << "the next socket no sooner than 2 s later";
    };
    for (int close = 1; close <= 5; ++close) {
        one_socket(10000);
        EXPECT_EQ(online->ws_early_closes, close);
        EXPECT_FALSE(online->ws_fallback);
    }
    // One that lived two minutes restarts the count.
    one_socket(120000);
    EXPECT_EQ(online->ws_early_closes, 1);
    EXPECT_FALSE(online->ws_fallback);
    for (int close = 2; close <= 5; ++close) one_socket(10000);
    EXPECT_FALSE(online->ws_fallback);
    one_socket(10000);
    EXPECT_EQ(online->ws_early_closes, 6);
    EXPECT_TRUE(online->ws_fallback) << "the sixth early close in a row";
    EXPECT_EQ(online->next_poll_ms, online->now_ms);
    ASSERT_TRUE(passes_until([&] { return !bodies("/v1/wait").empty(); }));
    const size_t sockets = upgrades().size();
    for (int i = 0; i < 20; ++i) pass(1000);
    EXPECT_EQ(upgrades().size(), sockets) << "no more sockets in this activity";

    // The next activity tries the socket again.
    clear_lobby();
    script(R"({"path":"/v1/room/ws","fault":"refuse","status":404})");
    ASSERT_TRUE(online->host_with_code(settings, error, ""));
    EXPECT_FALSE(online->ws_fallback);
    EXPECT_EQ(online->ws_early_closes, 0);
    ASSERT_TRUE(phase_is(3));
    ASSERT_TRUE(passes_until([&] { return online->ws_fallback; }));
    EXPECT_EQ(upgrades().size(), 1u);
}

// --- the room's line --------------------------------------------------------------------------

class room_line : public RoomFlowTest {
protected:
    // A persisting room with its player in a match that is playing.
    void playing_room() {
        set(std::string(R"({"codes":["KXQ4M7"],"keys":[")") + socket_key_hex + R"("]})");
        tr::line error;
        ASSERT_TRUE(online->host_with_code(settings, error, ""));
        ASSERT_TRUE(phase_is(3));
        ASSERT_EQ(player_post("/v1/join", "BOB", R"(,"code":"KXQ4M7","queue":true)").status, 200);
        ASSERT_TRUE(phase_is(6));
        ASSERT_TRUE(online->persist);
        ASSERT_NE(online->session, nullptr);
        online->mode = 3;
        online->session->phase = 1;
        online->session->peer_name = "BOB";
        online->both_seen = true;
        online->scene_now.fight_state = 3;
    }
    void decide() { online->scene_now.fight_state = 1; }
    bool hold_answered() {
        return wait_until([&] { return online->hold_fetch && online->hold_fetch->done.load(); });
    }
};

TEST_F(room_line, a_decided_match_asks_the_lobby_who_waits) {
    struct Case {
        const char* name;
        const char* answer;  // the script of /v1/hold, or "" for the stand-in's own
        double answer_at;    // test-clock ms after the decision when the answer is taken
        int count;
        double make_way_after;  // ms after the decision; 0 when the guest keeps the seat
    };
    const std::vector<Case> cases = {
        {"nobody waits", R"({"path":"/v1/hold","json":{"queue":0}})", 0, 0, 0},
        {"two wait, answered after 500 ms", R"({"path":"/v1/hold","json":{"queue":2}})", 500, 2, 3000},
        {"two wait, answered after 4 s", R"({"path":"/v1/hold","json":{"queue":2}})", 4000, 2, 6000},
        {"a long line", R"({"path":"/v1/hold","json":{"queue":250}})", 0, 99, 3000},
        {"the lobby didn't say", R"({"path":"/v1/hold","json":{"queue":"2"}})", 0, -1, 0},
        {"the lobby failed", R"({"path":"/v1/hold","status":503,"json":{"queue":2}})", 0, -1, 0},
        {"one in the stand-in's line", "", 0, 1, 3000},
    };
    for (const Case& c : cases) {
        clear_lobby();
        playing_room();
        if (*c.answer) {
            script(c.answer);
        } else {
            ASSERT_EQ(player_post("/v1/join", "CAROL", R"(,"code":"KXQ4M7","queue":true)").status, 409) << c.name;
        }
        online->room_line_poll();
        EXPECT_EQ(online->decided_ms, 0) << c.name << ": still playing";
        EXPECT_EQ(online->hold_fetch, nullptr) << c.name;

        decide();
        const double decided = online->now_ms;
        online->room_line_poll();
        EXPECT_EQ(online->decided_ms, decided) << c.name;
        EXPECT_EQ(online->line_reported, -2) << c.name;
        ASSERT_NE(online->hold_fetch, nullptr) << c.name << ": the first hold goes out at once";
        ASSERT_TRUE(hold_answered()) << c.name;
        online->now_ms = decided + c.answer_at;
        online->room_line_poll();
        EXPECT_EQ(online->line_reported, c.count) << c.name;
        const std::vector<qznet::json::Value> holds = requests("/v1/hold");
        ASSERT_EQ(holds.size(), 1u) << c.name;
        EXPECT_EQ(holds[0]["code"].str(), "KXQ4M7") << c.name;
        EXPECT_EQ(holds[0]["key"].str(), socket_key_hex) << c.name;
        if (c.make_way_after == 0) {
            EXPECT_EQ(online->make_way_ms, 0) << c.name;
            online->now_ms = decided + 9999;
            online->room_line_poll();
            EXPECT_EQ(online->hold_fetch, nullptr) << c.name << ": the next hold 10 s after the last";
            online->now_ms = decided + 10000;
            online->room_line_poll();
            EXPECT_NE(online->hold_fetch, nullptr) << c.name;
            EXPECT_TRUE(hold_answered()) << c.name;
            EXPECT_EQ(online->session->phase, 1) << c.name << ": the guest keeps the seat";
        } else {
            EXPECT_EQ(online->make_way_ms, decided + c.make_way_after) << c.name;
            online->now_ms = online->make_way_ms - 1;
            online->room_line_poll();
            EXPECT_EQ(online->session->phase, 1) << c.name;
            online->now_ms += 1;
            online->room_line_poll();
            EXPECT_EQ(online->session->phase, 2) << c.name << ": the guest was made to leave";
            EXPECT_EQ(online->session->end_reason, 1) << c.name;
            EXPECT_EQ(online->make_way_ms, 0) << c.name;
            EXPECT_EQ(online->last_match.reason.id, tr::MADE_WAY_HOST.id) << c.name;
            EXPECT_EQ(online->last_match.lost, 0) << c.name;
        }
        online->stop();
    }
}

TEST_F(room_line, the_same_count_again_is_not_logged_again) {
    playing_room();
    script(R"({"path":"/v1/hold","json":{"queue":0},"times":2})");
    decide();
    const double decided = online->now_ms;
    testing::internal::CaptureStderr();
    online->room_line_poll();
    EXPECT_TRUE(hold_answered());
    online->room_line_poll();
    online->now_ms = decided + 10000;
    online->room_line_poll();
    EXPECT_TRUE(hold_answered());
    online->room_line_poll();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(requests("/v1/hold").size(), 2u);
    const std::string line = "online: the match decided: nobody in the room's line: the loser's Start plays on";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_EQ(online->line_reported, 0);

    // Back to playing: the decision is forgotten.
    online->scene_now.fight_state = 3;
    online->room_line_poll();
    EXPECT_EQ(online->decided_ms, 0);
}

TEST_F(room_line, only_a_persisting_room_this_side_hosts_has_a_line) {
    struct Case {
        const char* name;
        std::function<void(Online&)> change;
    };
    const std::vector<Case> cases = {
        {"the room doesn't persist", [](Online& o) { o.persist = false; }},
        {"not in a match", [](Online& o) { o.mode = 1; }},
        {"the session isn't playing", [](Online& o) { o.session->phase = 0; }},
        {"a random room", [](Online& o) { o.random_mode = true; }},
        {"no key", [](Online& o) { o.room_key.clear(); }},
    };
    for (const Case& c : cases) {
        clear_lobby();
        playing_room();
        c.change(*online);
        decide();
        online->room_line_poll();
        EXPECT_EQ(online->decided_ms, 0) << c.name;
        EXPECT_EQ(online->hold_fetch, nullptr) << c.name;
        online->random_mode = false;
        online->stop();
    }
}
