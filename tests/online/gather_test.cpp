#include <gtest/gtest.h>

#include "online/online.h"
#include "tests/online/lobby_fixture.h"

using lobby_test::LobbyTest;
using lobby_test::wait_until;

class online_gather : public LobbyTest {
protected:
    const Online::Job& gathered(const std::string& lobby, const std::string& stun_host) {
        online->start_job(Online::gather(lobby, online->lobby_head(), stun_host));
        EXPECT_TRUE(wait_until([&] { return online->lobby_job->done.load(); }));
        return *online->lobby_job;
    }
};

TEST_F(online_gather, the_first_relay_server_that_resolves_is_taken) {
    const struct {
        const char* name;
        const char* servers;
        const char* turn;
        const char* user;
        const char* credential;
    } cases[] = {
        {"the first does not resolve",
         R"([{"host":"no-such-host.invalid","port":3478,"username":"u1","credential":"c1"},
             {"host":"127.0.0.1","port":3479,"username":"u2","credential":"c2"}])",
         "127.0.0.1:3479", "u2", "c2"},
        {"a port past 65535", R"([{"host":"localhost","port":70000,"username":"u","credential":"c"}])",
         "127.0.0.1:65535", "u", "c"},
        {"a negative port", R"([{"host":"127.0.0.1","port":-4,"username":"u","credential":"c"}])", "127.0.0.1:0", "u",
         "c"},
        {"no port", R"([{"host":"127.0.0.1","username":"u","credential":"c"}])", "127.0.0.1:0", "u", "c"},
        {"a host that is not a text", R"([{"host":7,"port":3478}])", "", "", ""},
        {"no servers", R"([])", "", "", ""},
        {"servers not a list", R"({"host":"127.0.0.1"})", "", "", ""},
    };
    for (const auto& c : cases) {
        set(std::string(R"({"turn":{"country":"SE","servers":)") + c.servers + "}}");
        const Online::Job& job = gathered(url(), "localhost");
        EXPECT_EQ(job.status, 200) << c.name;
        EXPECT_EQ(job.stun, "127.0.0.1:3478") << c.name;
        EXPECT_EQ(job.country, "SE") << c.name;
        EXPECT_EQ(job.turn, c.turn) << c.name;
        EXPECT_EQ(job.user, c.user) << c.name;
        EXPECT_EQ(job.credential, c.credential) << c.name;
    }
    const std::vector<std::string> sent = bodies("/v1/turn");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], online->lobby_head());
}

TEST_F(online_gather, failures_leave_only_the_stun_server_and_the_answer) {
    set(R"({"turn":{"country":7,"servers":[{"host":"127.0.0.1","port":1}]}})");
    const Online::Job& odd = gathered(url(), "localhost");
    EXPECT_EQ(odd.country, "") << "a country that is not a text";
    EXPECT_EQ(odd.turn, "127.0.0.1:1");

    const struct {
        const char* name;
        const char* script;
        int status;
    } cases[] = {
        {"lobby trouble", R"({"path":"/v1/turn","status":500,"json":{"servers":[{"host":"127.0.0.1","port":9}]}})",
         500},
        {"not JSON", R"({"path":"/v1/turn","status":200,"body":"<html>"})", 200},
        {"reset", R"({"path":"/v1/turn","fault":"reset"})", 0},
    };
    for (const auto& c : cases) {
        script(c.script);
        const Online::Job& job = gathered(url(), "localhost");
        EXPECT_EQ(job.status, c.status) << c.name;
        EXPECT_EQ(job.stun, "127.0.0.1:3478") << c.name;
        EXPECT_EQ(job.turn, "") << c.name;
        EXPECT_EQ(job.country, "") << c.name;
    }
    // No lobby there at all: the transport's words, and still the STUN server.
    const Online::Job& unreachable = gathered("http://127.0.0.1:" + std::to_string(qz3test::free_port()), "localhost");
    EXPECT_EQ(unreachable.status, 0);
    EXPECT_EQ(unreachable.error.rfind("couldn't reach the online service", 0), 0u) << unreachable.error;
    EXPECT_EQ(unreachable.stun, "127.0.0.1:3478");
    // A STUN name that does not resolve, and the built-in one (empty in this build), ask nothing.
    EXPECT_EQ(gathered(url(), "no-such-host.invalid").stun, "");
    EXPECT_EQ(Online::builtin_stun_host(), "");
    EXPECT_EQ(gathered(url(), Online::builtin_stun_host()).stun, "");
}
