// The exit of the lobby client: the wait for farewells, and a program that ends while requests
// are under way. The quitting flag cannot be cleared, so each case runs in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "localisation/tr.h"
#include "net/http.h"
#include "online/online.h"
#include "tests/online/lobby_fixture.h"

#ifndef QZ3_ONLINE_EXIT_CHECK
#error "QZ3_ONLINE_EXIT_CHECK names the online-exit-check program"
#endif

using lobby_test::LobbyTest;
using lobby_test::wait_until;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class online_exit : public LobbyTest {};

TEST_F(online_exit, the_wait_lets_a_slow_farewell_arrive_then_refuses_new_requests) {
    script(R"({"path":"/v1/close","delay_ms":600})");
    farewell(url() + "/v1/close", R"({"code":"ABCDEF","key":"00ff"})");
    EXPECT_EQ(farewells_pending(), 1);
    const auto start = Clock::now();
    farewell_wait(1500);
    const double waited = ms_since(start);
    EXPECT_GE(waited, 500);
    EXPECT_LT(waited, 1500 + 1200 + 1000);
    EXPECT_EQ(farewells_pending(), 0);
    EXPECT_TRUE(online_quitting());
    EXPECT_EQ(bodies("/v1/close"), std::vector<std::string>{R"({"code":"ABCDEF","key":"00ff"})"});
    auto late = online->fetch("GET", url() + "/v1/online", "", 8000, 1024);
    ASSERT_TRUE(wait_until([&] { return late->done.load(); }));
    EXPECT_EQ(late->status, 0);
    EXPECT_EQ(late->error, "quitting");
}

TEST_F(online_exit, a_room_left_before_its_enter_answer_holds_the_exit_only_until_quitting) {
    // The enter's answer would come long after the exit's wait: the leave that waits for it
    // counts as a farewell, so the exit waits its full time, then the leave stops waiting.
    script(R"({"path":"/v2/room/enter","delay_ms":8000})");
    tr::line error;
    online->now_ms = 1000;
    ASSERT_TRUE(online->room2_enter(settings, "KXQ4M7", error, false)) << error.english();
    ASSERT_TRUE(wait_until([&] {
        online->update(online->now_ms + 10);
        return online->room2 && online->room2->client_phase == 1;
    }));
    online->room2_leave(false);
    EXPECT_EQ(farewells_pending(), 1);
    const auto start = Clock::now();
    farewell_wait(1500);
    EXPECT_GE(ms_since(start), 1400) << "the exit waited for the leave";
    EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }, 500)) << "the leave stopped waiting";
    EXPECT_TRUE(bodies("/v2/room/leave").empty());
}

TEST_F(online_exit, the_wait_returns_at_once_without_farewells_and_waits_little_for_requests) {
    script(R"({"path":"/v1/online","delay_ms":20000})");
    auto slow = online->fetch("GET", url() + "/v1/online", "", 30000, 1024);
    ASSERT_TRUE(wait_until([&] { return bodies("/v1/online").size() == 1; }));
    EXPECT_FALSE(online_quitting());
    const auto start = Clock::now();
    farewell_wait(1500);
    EXPECT_LT(ms_since(start), 1200 + 1000) << "no farewell to wait for, at most 1.2 s for the requests";
    EXPECT_TRUE(online_quitting());
    // A request that a silent lobby holds up is left to run out on its own thread.
    EXPECT_FALSE(slow->done.load());
}

TEST_F(online_exit, a_program_ends_cleanly_with_requests_farewells_and_sockets_under_way) {
    for (const char* path : {"/v1/turn", "/v1/online", "/v1/random/count", "/v1/random/leave", "/v1/close"})
        script(std::string(R"({"path":")") + path + R"(","delay_ms":3000,"times":0})");
    qz3test::TempDir folder;
    for (const char* how : {"wait", "abrupt"}) {
        const std::string output = (folder / (std::string(how) + ".txt")).string();
        std::string error;
        const bool ok = qz3test::run_program(
            {"/bin/sh", "-c", std::string(QZ3_ONLINE_EXIT_CHECK) + " " + url() + " " + how + " > " + output + " 2>&1"},
            error);
        std::ifstream file(output);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_TRUE(ok) << how << ": " << text.str();
        EXPECT_NE(text.str().find("leaving with"), std::string::npos) << how << ": " << text.str();
    }
    // The waiting program's farewell went out before it ended (the other may have left first).
    EXPECT_GE(bodies("/v1/random/leave").size(), 1u);
}

}  // namespace
