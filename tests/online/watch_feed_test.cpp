// The host side of a watched match against the stand-in lobby, on a test clock: how the feed's
// answers are read over HTTPS and over the feed socket, the socket's fall-back to HTTPS, the
// lobby switching watching off, the room's keep-alive, player 2's watcher count and what a stop
// drops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/http.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "net/spectate_messages.h"
#include "online/online.h"
#include "tests/online/lobby_fixture.h"

namespace {

using lobby_test::wait_until;

const char* const feed_key_hex = "0123456789abcdef0123456789abcdef";

class watch_feed : public lobby_test::LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        Online& o = *online;
        o.now_ms = 1000;
        o.lobby_url = url();
        o.watch_code = "QX7KMP";
        o.watch_key = feed_key_hex;
        o.mode = 3;
        o.is_host = true;
    }
    void TearDown() override {
        online->stop();
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    }

    // A match of `frames` recorded frames whose feed has just started.
    void start_feed(uint32_t frames = 100) {
        qznet::watch::Start start;
        start.match_id = 0x1122334455667788ull;
        start.header.game = "qz3";
        start.start = {1, 2, 3};
        online->feed.restart(start, online->now_ms);
        for (uint32_t f = 0; f < frames; ++f) {
            online->feed.inputs.push_back(uint16_t(f));
            online->feed.inputs.push_back(uint16_t(f + 1));
        }
    }
    void pass(double step_ms = 10) {
        if (!(lobby_answers_at_once && online->feed.in_flight > 0)) online->now_ms += step_ms;
        online->feed_poll();
    }
    bool passes_until(const std::function<bool()>& ready, double step_ms = 10) {
        return wait_until([&] {
            pass(step_ms);
            return ready();
        });
    }
    // Until the `n`th push was answered (or given up on).
    bool booked(uint64_t n) {
        return passes_until([&] { return online->feed.pushes >= n && online->feed.in_flight == 0; });
    }
    size_t count(const std::string& kind, const std::string& path) {
        size_t n = 0;
        for (const qznet::json::Value& entry : received())
            n += entry["kind"].str() == kind && entry["path"].str() == path;
        return n;
    }
    void https_only() { script(R"({"path":"/v1/watch/feed","fault":"refuse","status":403,"times":0})"); }

    // The test clock stands while a push is on its way: the stand-in answers in real time, and a
    // busy machine would otherwise let the feed's 600 ms for a second push in flight run out.
    bool lobby_answers_at_once = false;
};

TEST_F(watch_feed, the_answers_to_pushes_over_https) {
    struct Case {
        const char* name;
        const char* start_answer;  // scripted, or "" for the stand-in's own
        const char* push_answer;
        bool taken;
        uint32_t acked;
        bool start_again;  // the lobby lost the match: the start goes again
        int32_t watchers;
        double period;
        bool snapshot_asked;
        bool on;
    };
    const std::vector<Case> cases = {
        {"a start taken with \"ok\":false (only its kind counts)", R"({"ok":false})", R"({"has":40})", true, 40, false,
         0, 200, false, true},
        {"a frames answer without \"has\" failed", "", R"({"ok":true})", false, 0, false, 0, 200, false, true},
        {"\"has\" below 0: the start again", "", R"({"has":-5})", true, 0, true, 0, 200, false, true},
        {"watchers clamped above", "", R"({"has":60,"watchers":20000000})", true, 60, false, 10000000, 200, false,
         true},
        {"watchers clamped below", "", R"({"has":60,"watchers":-3})", true, 60, false, 0, 200, false, true},
        {"more than the feed holds", "", R"({"has":5000})", true, 100, false, 0, 200, false, true},
        {"\"every\" sets the period", "", R"({"has":10,"every":1000})", true, 10, false, 0, 1000, false, true},
        {"\"every\" too small", "", R"({"has":10,"every":50})", true, 10, false, 0, 200, false, true},
        {"\"every\" not a number", "", R"({"has":10,"every":"9000"})", true, 10, false, 0, 200, false, true},
        {"a late watcher wants a snapshot", "", R"({"has":10,"snap":true})", true, 10, false, 0, 200, true, true},
        {"\"off\": the feed ends, the match goes on", "", R"({"has":10,"off":true})", true, 0, false, 0, 200, false,
         false},
    };
    lobby_answers_at_once = true;
    for (const Case& c : cases) {
        clear_lobby();
        https_only();
        if (*c.start_answer) script(std::string(R"({"path":"/v1/watch/start","json":)") + c.start_answer + "}");
        // A lost match stays lost: the lobby says so to every push.
        script(std::string(R"({"path":"/v1/watch/push","times":)") + (c.start_again ? "0" : "1") + R"(,"json":)" +
               c.push_answer + "}");
        online->feed_drop();
        online->snapper.reset();
        online->snapper.wanted = false;
        start_feed();
        ASSERT_TRUE(booked(1)) << c.name;
        EXPECT_TRUE(online->feed_ws_given_up) << c.name << ": the refused socket";
        EXPECT_TRUE(online->feed.start_acked) << c.name;
        ASSERT_TRUE(passes_until([&] {
            const qznet::watch::Feed& feed = online->feed;
            return !feed.on || (feed.pushes >= 2 && feed.in_flight == 0);
        })) << c.name;
        const qznet::watch::Feed& feed = online->feed;
        EXPECT_EQ(feed.on, c.on) << c.name;
        if (!c.on) {
            EXPECT_EQ(online->feed_ws, nullptr) << c.name;
            EXPECT_EQ(feed.pushes, 0u) << c.name << ": the feed is back to its start";
            continue;
        }
        EXPECT_EQ(!feed.last_failed, c.taken) << c.name;
        EXPECT_EQ(feed.acked, c.acked) << c.name;
        if (c.start_again) {
            // The start goes at once after such an answer.
            EXPECT_TRUE(passes_until([&] { return count("http", "/v1/watch/start") >= 2; })) << c.name;
        } else {
            EXPECT_TRUE(feed.start_acked) << c.name;
        }
        EXPECT_EQ(feed.watchers, c.watchers) << c.name;
        EXPECT_EQ(feed.period, c.period) << c.name;
        EXPECT_EQ(online->snapper.wanted, c.snapshot_asked) << c.name;
        if (!c.start_again) {
            EXPECT_EQ(count("http", "/v1/watch/push"), 1u) << c.name;
        }
    }
}

TEST_F(watch_feed, a_failing_lobby_ends_the_feed_after_a_minute) {
    https_only();
    script(R"({"path":"/v1/watch/start","status":500,"json":{"error":"down"},"times":0})");
    start_feed();
    ASSERT_TRUE(passes_until([&] { return online->feed.pushes >= 2; }));
    EXPECT_FALSE(online->feed.gave_up);
    ASSERT_TRUE(passes_until([&] { return online->feed.gave_up; }, 1000))
        << online->now_ms << " pushes " << online->feed.pushes << " in flight " << online->feed.in_flight;
    EXPECT_GT(online->now_ms, 61000);
    EXPECT_EQ(online->watchers(), -1) << "no count shown once the feed gave up";
    const uint64_t pushes = online->feed.pushes;
    for (int i = 0; i < 20; ++i) pass(1000);
    EXPECT_EQ(online->feed.pushes, pushes) << "nothing more is sent";
}

TEST_F(watch_feed, the_feed_socket_carries_the_pushes) {
    start_feed();
    ASSERT_TRUE(passes_until([&] { return online->feed.acked == 100; }));
    EXPECT_NE(online->feed_ws, nullptr);
    EXPECT_FALSE(online->feed_ws_given_up);
    EXPECT_EQ(count("http", "/v1/watch/start") + count("http", "/v1/watch/push"), 0u);
    EXPECT_GE(count("ws_binary", "/v1/watch/feed"), 2u);
}

// A frames message carries the hash marks of its own frames, whenever they reached the lobby:
// a mark that came after its frame goes to a watcher that asks from that frame or before, and
// none of an earlier frame goes with a message that starts later.
TEST_F(watch_feed, a_frames_message_carries_the_marks_of_its_own_frames) {
    start_feed();
    ASSERT_TRUE(passes_until([&] { return online->feed.acked == 100; }));
    online->feed.marks[40] = 0x8877665544332211ull;
    for (uint32_t f = 100; f < 130; ++f) {
        online->feed.inputs.push_back(uint16_t(f));
        online->feed.inputs.push_back(uint16_t(f + 1));
    }
    online->feed.marks[125] = 0x1122334455667788ull;
    ASSERT_TRUE(passes_until([&] { return online->feed.acked == 130 && online->feed.marks.empty(); }));
    const struct {
        uint32_t from;
        std::vector<qznet::watch::HashMark> marks;
    } cases[] = {
        {0, {{40, 0x8877665544332211ull}, {125, 0x1122334455667788ull}}},
        {40, {{40, 0x8877665544332211ull}, {125, 0x1122334455667788ull}}},
        {41, {{125, 0x1122334455667788ull}}},
        {126, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const qznet::http::Result got = qznet::http::request(
            "GET", url() + "/v1/watch/frames?w=QX7KMP&m=1122334455667788&from=" + std::to_string(c.from), "", 5000,
            65536);
        ASSERT_EQ(got.status, 200) << got.error;
        qznet::watch::WatchFrames frames;
        const auto* bytes = reinterpret_cast<const uint8_t*>(got.body.data());
        ASSERT_TRUE(qznet::watch::read_frames(bytes, bytes + got.body.size(), frames));
        EXPECT_EQ(frames.frames.first, c.from);
        EXPECT_EQ(frames.frames.marks, c.marks);
    }
}

TEST_F(watch_feed, the_feed_socket_falls_back_to_https_for_good) {
    struct Case {
        const char* name;
        const char* socket_script;
        double step_ms;
    };
    const std::vector<Case> cases = {
        {"the socket closes", R"({"path":"/v1/watch/feed","fault":"close_early"})", 10},
        {"the socket is refused", R"({"path":"/v1/watch/feed","fault":"refuse","status":429})", 10},
        {"the socket gives no answer for 3 s", R"({"path":"/v1/watch/feed","fault":"silence"})", 100},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(c.socket_script);
        online->feed_drop();
        start_feed();
        ASSERT_TRUE(passes_until([&] { return online->feed_ws_given_up; }, c.step_ms)) << c.name;
        EXPECT_EQ(online->feed_ws, nullptr) << c.name;
        EXPECT_FALSE(online->ws_push_in_flight) << c.name;
        ASSERT_TRUE(passes_until([&] { return online->feed.acked == 100; })) << c.name;
        EXPECT_GE(count("http", "/v1/watch/start"), 1u) << c.name << ": the start again, over HTTPS";
        // Later runs stay on HTTPS: no second upgrade.
        for (int i = 0; i < 50; ++i) pass(100);
        size_t upgrades = 0;
        for (const qznet::json::Value& entry : received()) upgrades += entry["kind"].str() == "ws_upgrade";
        EXPECT_EQ(upgrades, 1u) << c.name;
    }
}

TEST_F(watch_feed, what_the_feed_socket_answers) {
    struct Case {
        const char* name;
        const char* answer;  // the socket's answer to the start push
        bool start_acked;
        bool failed;
        double period;
        bool on;
    };
    const std::vector<Case> cases = {
        {"an answer", R"({"json":{"ok":true,"has":0,"every":600}})", true, false, 600, true},
        {"\"wake\" is not the answer", R"({"json":{"wake":true,"every":900}})", false, false, 900, true},
        {"a text that isn't JSON fails the push", R"({"body":"what?"})", false, true, 200, true},
        {"\"off\"", R"({"json":{"ok":true,"off":true}})", false, false, 200, false},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(std::string(R"({"path":"/v1/watch/feed/answer",)") + (c.answer + 1));
        online->feed_drop();
        start_feed();
        ASSERT_TRUE(passes_until([&] { return online->ws_push_in_flight; })) << c.name;
        // Until the start's answer was booked (a failed one sends the start again at once), the
        // period moved, or the feed was reset.
        ASSERT_TRUE(passes_until([&] {
            const qznet::watch::Feed& feed = online->feed;
            return !feed.on || feed.period != 200 || feed.pushes >= 2 || (!online->ws_push_in_flight);
        })) << c.name;
        EXPECT_EQ(online->feed.start_acked, c.start_acked) << c.name;
        EXPECT_EQ(online->feed.last_failed, c.failed) << c.name;
        EXPECT_EQ(online->feed.period, c.period) << c.name;
        EXPECT_EQ(online->feed.on, c.on) << c.name;
        EXPECT_EQ(online->feed_ws_given_up, !c.on) << c.name;
        if (!c.on) {
            EXPECT_EQ(online->feed_ws, nullptr) << c.name;
        }
        // A push still on its way over this socket when the next case drops it would take that
        // case's scripted answer at the lobby. The "wake" push never gets an answer, but the lobby
        // has already taken its script.
        if (c.period == 900) {
            EXPECT_TRUE(online->ws_push_in_flight) << c.name << ": still waiting for the answer";
        } else {
            ASSERT_TRUE(passes_until([&] { return !online->ws_push_in_flight; })) << c.name;
        }
    }
}

TEST_F(watch_feed, the_keep_alive_of_a_persisting_room) {
    Online& o = *online;
    o.persist = true;
    o.lobby_active = true;
    o.room_code = "KXQ4M7";
    o.room_key = feed_key_hex;
    o.persist_hold_ms = o.now_ms;             // due at once, as the match begins
    o.ws_fallback = true;                     // no room socket
    for (int i = 0; i < 460; ++i) pass(100);  // 46 s
    ASSERT_TRUE(wait_until([&] { return farewells_pending() == 0; }));
    const std::vector<std::string> holds = bodies("/v1/hold");
    ASSERT_EQ(holds.size(), 4u) << "at 0, 15, 30 and 45 s";
    EXPECT_EQ(holds[0], std::string(R"({"code":"KXQ4M7","key":")") + feed_key_hex + R"("})");

    // With the room socket open, none.
    clear_lobby();
    o.ws_fallback = false;
    ASSERT_TRUE(passes_until([&] { return o.room_ws_open(); }));
    for (int i = 0; i < 200; ++i) pass(100);
    EXPECT_TRUE(o.room_ws_open());
    ASSERT_TRUE(wait_until([&] { return farewells_pending() == 0; }));
    EXPECT_TRUE(bodies("/v1/hold").empty());

    // Not for the guest, nor outside a match.
    clear_lobby();
    o.room_ws_drop();
    o.ws_fallback = true;
    o.is_host = false;
    for (int i = 0; i < 200; ++i) pass(100);
    o.is_host = true;
    o.mode = 1;
    for (int i = 0; i < 200; ++i) pass(100);
    ASSERT_TRUE(wait_until([&] { return farewells_pending() == 0; }));
    EXPECT_TRUE(bodies("/v1/hold").empty());
}

TEST_F(watch_feed, player_two_asks_for_the_count_only_while_it_shows) {
    Online& o = *online;
    o.is_host = false;
    o.next_watchers_ms = o.now_ms + 3000;  // as the match begins
    script(R"({"path":"/v1/watch/count","json":{"watchers":20000000}})");
    for (int i = 0; i < 100; ++i) pass(100);
    EXPECT_EQ(count("http", "/v1/watch/count"), 0u) << "the statistics never shown";

    // Shown from now on: the first request at once (3 s have passed), then once a minute.
    auto shown_pass = [&](double step) {
        o.connection_shown_ms = o.now_ms;
        pass(step);
    };
    ASSERT_TRUE(wait_until([&] {
        shown_pass(10);
        return o.guest_watchers >= 0;
    }));
    EXPECT_EQ(o.guest_watchers, 10000000);
    EXPECT_EQ(o.watchers(), 10000000);
    for (int i = 0; i < 1150; ++i) shown_pass(100);  // 115 s more
    ASSERT_TRUE(wait_until([&] { return !o.count_fetch || o.count_fetch->done.load(); }));
    EXPECT_EQ(count("http", "/v1/watch/count"), 2u) << "at most once per 60 s";
    EXPECT_EQ(count("ws_upgrade", "/v1/watch/feed"), 0u) << "player 2 feeds nothing";
}

TEST_F(watch_feed, a_stop_during_the_feed_drops_its_requests_and_sockets) {
    Online& o = *online;
    script(R"({"path":"/v1/watch/feed","fault":"silence"})");
    start_feed();
    ASSERT_TRUE(passes_until([&] { return o.ws_push_in_flight; }));
    o.push_slots[0].request = std::make_shared<Online::Fetch>();
    o.push_slots[0].client = std::make_shared<qznet::http::Client>();
    o.count_fetch = std::make_shared<Online::Fetch>();
    o.guest_watchers = 3;
    o.feed.period = 900;
    o.feed.give_up = 5000;

    o.stop_activity(false, 0);
    EXPECT_FALSE(o.feed.on);
    EXPECT_EQ(o.feed.period, 200.0);
    EXPECT_EQ(o.feed.give_up, 60000.0);
    EXPECT_EQ(o.feed.last_push, -1e18);
    for (const Online::PushSlot& slot : o.push_slots) {
        EXPECT_EQ(slot.request, nullptr);
        EXPECT_EQ(slot.client, nullptr);
    }
    EXPECT_EQ(o.feed_ws, nullptr);
    EXPECT_FALSE(o.feed_ws_given_up);
    EXPECT_FALSE(o.ws_push_in_flight);
    EXPECT_EQ(o.count_fetch, nullptr);
    EXPECT_EQ(o.guest_watchers, -1);
    EXPECT_TRUE(o.watch_code.empty());
    EXPECT_TRUE(o.watch_key.empty());
}

}  // namespace
