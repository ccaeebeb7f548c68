#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/online/lobby_fixture.h"

using lobby_test::LobbyTest;

class online_requests : public LobbyTest {};
using lobby_test::wait_until;

namespace {

bool done(const std::shared_ptr<Online::Job>& job) { return job && job->done.load(); }

}  // namespace

TEST(online_record, a_fresh_record_is_idle_and_asks_nothing) {
    tk::Tarsus board;
    Online online(board);
    EXPECT_EQ(online.mode, 0);
    EXPECT_EQ(online.session, nullptr);
    EXPECT_EQ(online.board, &board);
    EXPECT_EQ(online.adapter.board, &board);
    EXPECT_FALSE(online.connect_progress());
    ASSERT_TRUE(online.adapter.pending_inputs);
    for (Online::Mode mode : {0, 1, 2, 3, 4}) {
        online.mode = mode;
        EXPECT_EQ(online.adapter.pending_inputs(), -1) << "mode " << mode << " without a session";
    }
    online.mode = 4;
    EXPECT_TRUE(online.connect_progress()) << "watching and not caught up";
    online.watch_caught_up = true;
    EXPECT_FALSE(online.connect_progress());

    ASSERT_EQ(online.frame_ring.size(), 1024u);
    for (const Online::FrameRecord& record : online.frame_ring) EXPECT_EQ(record.frame, 0xFFFFFFFFu);
    EXPECT_EQ(online.players_count->load(), -1);
    EXPECT_FALSE(online.players_job->load());
    EXPECT_EQ(online.players_asked, -1e18);
    EXPECT_EQ(online.listing_asked_ms, -1e18);
    EXPECT_EQ(online.listing_state, -1);
    EXPECT_TRUE(online.auto_delay);
    EXPECT_EQ(online.settings, OnlineSettings());
    EXPECT_EQ(online.settings.port, 7700);
    EXPECT_EQ(online.line_reported, -2);
    EXPECT_EQ(online.match_result, -1);
    EXPECT_EQ(online.decided_value, -1);
    EXPECT_EQ(online.latched_after_both, 3);
    EXPECT_EQ(online.room2_regather_ms, 18000000.0);
    EXPECT_EQ(online.kept_pick.row, -1);
    EXPECT_EQ(online.kept_pick.fighter, -1);
    EXPECT_DOUBLE_EQ(online.advisor.frame_ms, 17.38400004450304);
    EXPECT_EQ(online.status_line.id, -1);
}

TEST(online_record, codes_show_as_two_halves_only_at_six_characters) {
    tk::Tarsus board;
    Online online(board);
    const struct {
        const char* code;
        const char* text;
    } cases[] = {{"ABCDEF", "ABC-DEF"}, {"ABCDE", ""}, {"ABCDEFG", ""}, {"", ""}};
    for (const auto& c : cases) {
        online.room_code = c.code;
        online.watch_code = c.code;
        EXPECT_EQ(online.room_code_text(), c.text) << c.code;
        EXPECT_EQ(online.watch_code_text(), c.text) << c.code;
    }
}

TEST(online_record, side_countries_follow_who_hosts_and_the_watched_match) {
    tk::Tarsus board;
    Online online(board);
    online.own_country = "DE";
    online.opponent_country = "FR";
    online.is_host = true;
    EXPECT_EQ(online.side_country(0), "DE");
    EXPECT_EQ(online.side_country(1), "FR");
    online.is_host = false;
    EXPECT_EQ(online.side_country(0), "FR");
    EXPECT_EQ(online.side_country(1), "DE");
    online.mode = 4;
    online.watch_countries[0] = "JP";
    online.watch_countries[1] = "usa";
    EXPECT_EQ(online.side_country(0), "JP");
    EXPECT_EQ(online.side_country(1), "");
    EXPECT_EQ(online.side_country(2), "JP") << "sides are taken modulo 2";
}

TEST(online_record, listed_codes_are_zavid_2_rooms_codes_or_watch_codes) {
    tk::Tarsus board;
    Online online(board);
    Online::RoomRow v1, room2;
    v1.code = "AAAAAA";
    room2.is_room2 = true;
    room2.code = "BBBBBB";
    room2.watch = "CCCCCC";
    online.rooms = {v1, room2};
    const struct {
        const char* code;
        bool listed;
    } cases[] = {{"bbb-bbb", true}, {"CCCCCC", true}, {"AAAAAA", false}, {"", false}, {"---", false}};
    for (const auto& c : cases) EXPECT_EQ(online.listed_code(c.code), c.listed) << c.code;
}

TEST(online_bodies, the_head_and_the_announcing_body_are_exact) {
    tk::Tarsus board;
    Online online(board);
    online.game_id = "qz3";
    online.version = "v0.1.23\"+stage";
    online.content_hash = 0x0123456789abcdefULL;
    online.player_name = "ADA";
    EXPECT_EQ(online.lobby_head(), R"({"game":"qz3","version":"v0.1.23\"+stage","content":"0123456789abcdef"})");
    EXPECT_EQ(online.listing_body(""),
              R"({"game":"qz3","version":"v0.1.23\"+stage","content":"0123456789abcdef","name":"ADA",)"
              R"("cands":[],"relay":"","watchable":true})");
    online.host_pool = "v0.1.23+host1";
    online.accepted_terms = {"stage", "ostrel3"};
    online.random_mode = true;
    online.settings.quick_listed = 0;
    EXPECT_EQ(online.listing_body(R"(,"code":"ABCDEF")"),
              R"({"game":"qz3","version":"v0.1.23\"+stage","content":"0123456789abcdef","name":"ADA",)"
              R"("cands":[],"relay":"","pool":"v0.1.23+host1","accepts":["stage","ostrel3"],"watchable":true,)"
              R"("qm_listed":false,"code":"ABCDEF"})");
    online.settings.quick_listed = 1;
    EXPECT_NE(online.listing_body("").find(R"("watchable":true,"qm_listed":true})"), std::string::npos);
    EXPECT_EQ(hex64(0), "0000000000000000");
    EXPECT_EQ(hex64(~0ULL), "ffffffffffffffff");
}

TEST(online_bodies, a_random_search_announces_no_private_addresses) {
    const std::vector<std::string> own = {"10.0.0.5:7000",    "172.32.0.1:7000",    "172.20.1.1:7000",
                                          "192.168.1.2:7000", "[2001:db8::1]:7000", "169.254.3.4:7000",
                                          "[fe80::1]:7000",   "[fb00::1]:7000",     "[FD00::2]:7000"};
    EXPECT_EQ(announced_addresses(own, false), own);
    EXPECT_EQ(announced_addresses(own, true),
              (std::vector<std::string>{"172.32.0.1:7000", "[2001:db8::1]:7000", "[fb00::1]:7000"}));
}

TEST(online_bodies, the_lobby_base_comes_from_qz_lobby_without_trailing_slashes) {
    const struct {
        const char* value;  // null: unset
        const char* base;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"https://lobby.example", "https://lobby.example"},
        {"https://lobby.example//", "https://lobby.example"},
        {"///", ""},
    };
    for (const auto& c : cases) {
        if (c.value)
            setenv("QZ_LOBBY", c.value, 1);
        else
            unsetenv("QZ_LOBBY");
        EXPECT_EQ(lobby_base_url(), c.base) << (c.value ? c.value : "unset");
    }
    unsetenv("QZ_LOBBY");
    OnlineSettings settings;
    EXPECT_EQ(lobby_address(settings), "") << "the built-in address is empty in this build";
    settings.lobby = "http://127.0.0.1:9";
    EXPECT_EQ(lobby_address(settings), "http://127.0.0.1:9");
}

TEST(online_bodies, the_push_interval_is_clamped) {
    const struct {
        const char* reply;
        double ms;
    } cases[] = {
        {R"({"every":50})", 200},
        {R"({"every":45000})", 30000},
        {R"({"every":"1000"})", 200},
        {R"({"every":1500.5})", 1500.5},
        {R"({})", 200},
        {R"([1])", 200},
    };
    for (const auto& c : cases) {
        qznet::json::Value reply;
        ASSERT_TRUE(parse_json_reply(c.reply, std::strlen(c.reply), reply));
        EXPECT_EQ(every_ms(reply), c.ms) << c.reply;
    }
    qznet::json::Value reply;
    EXPECT_FALSE(parse_json_reply("not json", 8, reply));
    EXPECT_EQ(reply.kind, 0);
}

TEST_F(online_requests, a_second_job_replaces_the_first_which_still_runs_to_its_end) {
    script(R"({"path":"/v1/turn","delay_ms":700,"json":{"n":1}})");
    online->start_job(posted_job(url() + "/v1/turn", "{\"first\":1}", 10000));
    std::weak_ptr<Online::Job> first = online->lobby_job;
    // The slow answer is scripted for whichever request comes first: let the first one arrive.
    ASSERT_TRUE(wait_until([&] { return bodies("/v1/turn").size() == 1; }));
    online->start_job(posted_job(url() + "/v1/turn", "{\"second\":2}", 10000));
    std::shared_ptr<Online::Job> second = online->lobby_job;
    EXPECT_NE(first.lock(), second);
    ASSERT_TRUE(wait_until([&] { return done(second); }));
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->error, "");
    EXPECT_NE(second->body.find("\"servers\""), std::string::npos);
    // The first thread holds the only reference left; it lets go when its slow answer is in.
    EXPECT_TRUE(wait_until([&] { return first.expired(); }));
    EXPECT_EQ(online->lobby_job, second);
    EXPECT_EQ(bodies("/v1/turn").size(), 2u);
}

TEST_F(online_requests, the_room_flows_jobs_post_their_body_to_their_path) {
    online->start_job(host_job(url(), R"({"h":1})"));
    ASSERT_TRUE(wait_until([&] { return done(online->lobby_job); }));
    online->start_job(join_job(url(), R"({"j":1})"));
    ASSERT_TRUE(wait_until([&] { return done(online->lobby_job); }));
    EXPECT_EQ(bodies("/v1/host"), std::vector<std::string>{R"({"h":1})"});
    EXPECT_EQ(bodies("/v1/join"), std::vector<std::string>{R"({"j":1})"});
}

// Each fault the stand-in can make on an HTTP path, as a fetch sees it.
TEST_F(online_requests, scripted_http_faults_reach_a_fetch_as_status_body_and_error) {
    const struct {
        const char* name;
        const char* script;
        int timeout_ms;
        int status;
        const char* body;
        bool failed;
    } cases[] = {
        {"busy", R"({"path":"/v1/online","status":503,"body":"busy"})", 8000, 503, "busy", false},
        {"refused", R"({"path":"/v1/online","status":404,"json":{"error":"not found"}})", 8000, 404,
         R"({"error": "not found"})", false},
        {"cut JSON", R"({"path":"/v1/online","status":200,"body":"{\"rooms\":["})", 8000, 200, R"({"rooms":[)", false},
        {"reset", R"({"path":"/v1/online","fault":"reset"})", 8000, 0, "", true},
        {"body cut short", R"({"path":"/v1/online","fault":"cut"})", 8000, 0, "", true},
        {"too slow", R"({"path":"/v1/online","delay_ms":3000})", 1000, 0, "", true},
    };
    for (const auto& c : cases) {
        script(c.script);
        auto answer = online->fetch("GET", url() + "/v1/online", "", c.timeout_ms, 1048576);
        ASSERT_TRUE(wait_until([&] { return answer->done.load(); })) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        if (!c.failed) {
            EXPECT_EQ(answer->body, c.body) << c.name;
        }
        EXPECT_EQ(!answer->error.empty(), c.failed) << c.name << ": " << answer->error;
    }
    auto secure = online->fetch("GET", tls_url() + "/v1/online", "", 8000, 1048576);
    ASSERT_TRUE(wait_until([&] { return secure->done.load(); }));
    EXPECT_EQ(secure->status, 200) << secure->error;
    auto capped = online->fetch("GET", url() + "/v1/online", "", 8000, 8);
    ASSERT_TRUE(wait_until([&] { return capped->done.load(); }));
    EXPECT_LE(capped->body.size(), 8u);
    EXPECT_FALSE(capped->error.empty()) << "a reply past the cap is not a success";
}

// Each fault the stand-in can make on a WebSocket path, as the room socket sees it.
TEST_F(online_requests, scripted_websocket_faults_reach_the_socket) {
    const struct {
        const char* name;
        const char* script;
        int state;  // what the socket settles on
        int status;
        const char* message;  // the first message taken, "" for none
        bool binary;
    } cases[] = {
        {"refused", R"({"path":"/v1/room/ws","fault":"refuse","status":403})", 2, 403, "", false},
        {"closes at once", R"({"path":"/v1/room/ws","fault":"close_early"})", 2, 101, "", false},
        {"drops without a close", R"({"path":"/v1/room/ws","fault":"drop"})", 2, 101, "", false},
        {"silent", R"({"path":"/v1/room/ws","fault":"silence"})", 1, 101, "", false},
        {"not JSON", R"({"path":"/v1/room/ws","send":[{"text":"hello?"}]})", 1, 101, "hello?", false},
        {"binary", R"({"path":"/v1/room/ws","send":[{"binary_hex":"00ff"}]})", 1, 101, "\x00\xff", true},
    };
    for (const auto& c : cases) {
        script(c.script);
        auto socket = std::make_shared<qznet::http::Socket>(url() + "/v1/room/ws?code=ABCDEF");
        ASSERT_TRUE(wait_until([&] { return socket->state() == c.state; })) << c.name << ": " << socket->error();
        EXPECT_EQ(socket->status(), c.status) << c.name;
        qznet::http::Socket::Message message;
        if (*c.message || c.binary) {
            ASSERT_TRUE(wait_until([&] { return socket->pop(message); })) << c.name;
            EXPECT_EQ(message.data, std::string(c.message, c.binary ? 2 : std::strlen(c.message))) << c.name;
            EXPECT_EQ(message.binary, c.binary) << c.name;
        }
        if (c.state == 2) {
            EXPECT_FALSE(socket->error().empty()) << c.name;
        }
    }
    // Messages this side sends arrive and are logged.
    auto socket = std::make_shared<qznet::http::Socket>(url() + "/v1/room/ws");
    ASSERT_TRUE(wait_until([&] { return socket->state() == 1; }));
    socket->send("{\"op\":\"hello\"}", false);
    EXPECT_TRUE(wait_until([&] {
        for (const qznet::json::Value& entry : received())
            if (entry["kind"].str() == "ws_text" && entry["data"].str() == "{\"op\":\"hello\"}") return true;
        return false;
    }));
}

TEST_F(online_requests, closing_a_room_says_farewell_only_as_its_lobby_host) {
    const struct {
        const char* name;
        bool lobby_active, is_host;
        const char* key;
        bool farewell;
    } cases[] = {
        {"host", true, true, "00ff", true},
        {"guest", true, false, "00ff", false},
        {"host without a key", true, true, "", false},
        {"direct host", false, true, "00ff", false},
    };
    for (const auto& c : cases) {
        std::string error;
        online = std::make_unique<Online>(board);
        online->lobby_url = url();
        online->lobby_active = c.lobby_active;
        online->is_host = c.is_host;
        online->room_code = "ABCDEF";
        online->room_key = c.key;
        online->room_ws = std::make_shared<qznet::http::Socket>(url() + "/v1/room/ws");
        online->room_ws_id = "ws-1";
        std::weak_ptr<qznet::http::Socket> socket = online->room_ws;
        ASSERT_TRUE(wait_until([&] { return socket.lock()->state() == 1; })) << c.name;
        const size_t closes_before = bodies("/v1/close").size();
        online->close_room();
        EXPECT_EQ(online->room_ws, nullptr) << c.name;
        EXPECT_EQ(online->room_ws_id, "") << c.name;
        EXPECT_TRUE(wait_until([&] { return socket.expired(); })) << c.name << ": released on its thread";
        EXPECT_TRUE(wait_until([&] { return farewells_pending() == 0; })) << c.name;
        const std::vector<std::string> closes = bodies("/v1/close");
        if (c.farewell) {
            ASSERT_EQ(closes.size(), closes_before + 1) << c.name;
            EXPECT_EQ(closes.back(), R"({"code":"ABCDEF","key":"00ff"})") << c.name;
            EXPECT_EQ(online->hosted_code, "ABCDEF") << c.name;
            EXPECT_EQ(online->hosted_key, "00ff") << c.name;
            EXPECT_EQ(online->room_key, "") << c.name;
        } else {
            EXPECT_EQ(closes.size(), closes_before) << c.name;
            EXPECT_EQ(online->room_key, c.key) << c.name;
            EXPECT_EQ(online->hosted_code, "") << c.name;
        }
    }
    // The stand-in saw every socket end.
    EXPECT_TRUE(wait_until([&] {
        int closes = 0;
        for (const qznet::json::Value& entry : received()) closes += entry["kind"].str() == "ws_close";
        return closes == 4;
    }));
}
