// Stopping an activity that has the lobby's attention: the farewells it sends at once, and the
// delayed leave that closes a room or leaves the queue that an answer still on its way opens.
#include "tests/online/lobby_fixture.h"

namespace {

using lobby_test::wait_until;

class StopTest : public lobby_test::LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        online->lobby_active = true;
        online->lobby_url = url();
        online->player_name = "KAI";
    }
    bool one_body(const std::string& path, std::string& body) {
        const bool got = wait_until([&] { return !bodies(path).empty(); }, 8000);
        if (got) body = bodies(path).front();
        return got;
    }
};

TEST_F(StopTest, a_room_whose_host_answer_comes_after_the_stop_is_closed) {
    script(R"({"path":"/v1/host","delay_ms":700,"json":{"code":"ABCDEF","key":"k1"}})");
    online->lobby_phase = 2;
    online->start_job(host_job(url(), online->listing_body("")));
    online->stop();
    EXPECT_EQ(online->mode, 0);
    EXPECT_EQ(online->lobby_job, nullptr);
    EXPECT_EQ(farewells_pending(), 1);
    std::string body;
    ASSERT_TRUE(one_body("/v1/close", body));
    EXPECT_EQ(body, R"({"code":"ABCDEF","key":"k1"})");
    EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }, 5000));
}

TEST_F(StopTest, a_random_search_with_a_ticket_leaves_the_queue_at_once) {
    online->random_mode = true;
    online->lobby_phase = 5;
    online->lobby_ticket = "T1";
    const std::string expected = online->listing_body(",\"ticket\":\"T1\"");
    online->stop();
    EXPECT_TRUE(online->lobby_ticket.empty());
    std::string body;
    ASSERT_TRUE(one_body("/v1/random/leave", body));
    EXPECT_EQ(body, expected);
}

TEST_F(StopTest, a_random_answer_after_the_stop_leaves_with_its_ticket) {
    online->random_mode = true;
    online->lobby_phase = 5;
    script(R"({"path":"/v1/random","delay_ms":700,"json":{"ticket":"T2"}})");
    const std::string captured = online->listing_body("");
    online->start_job(posted_job(url() + "/v1/random", captured, 30000));
    online->stop();
    std::string body;
    ASSERT_TRUE(one_body("/v1/random/leave", body));
    EXPECT_EQ(body, captured.substr(0, captured.size() - 1) + ",\"ticket\":\"T2\"}");
}

// The answer is in, but no pass has taken it yet when the stop comes: its room is closed or its
// ticket leaves the queue all the same.
TEST_F(StopTest, an_answer_that_came_but_was_not_taken_is_acted_on_too) {
    struct Case {
        const char* name;
        int phase;
        const char* answer;
        const char* farewell;
        const char* body_end;
    };
    const Case cases[] = {
        {"a hosted room", 2, R"({"path":"/v1/host","json":{"code":"ABCDEF","key":"k1"}})", "/v1/close",
         R"("code":"ABCDEF","key":"k1"})"},
        {"a random search", 5, R"({"path":"/v1/random","json":{"ticket":"T3"}})", "/v1/random/leave",
         R"(,"ticket":"T3"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_lobby();
        online->random_mode = c.phase == 5;
        online->lobby_active = true;
        online->lobby_phase = c.phase;
        script(c.answer);
        const std::string captured = online->listing_body("");
        online->start_job(c.phase == 2 ? host_job(url(), captured) : posted_job(url() + "/v1/random", captured, 30000));
        ASSERT_TRUE(wait_until([&] { return online->lobby_job->done.load(); }, 8000));
        online->stop();
        std::string body;
        ASSERT_TRUE(one_body(c.farewell, body));
        EXPECT_TRUE(body.size() >= std::string(c.body_end).size() &&
                    body.compare(body.size() - std::string(c.body_end).size(), std::string::npos, c.body_end) == 0)
            << body;
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }, 5000));
    }
}

TEST_F(StopTest, an_answer_without_a_room_or_a_ticket_sends_nothing) {
    script(R"({"path":"/v1/host","delay_ms":300,"status":500,"json":{"code":"ABCDEF","key":"k1"}})");
    online->lobby_phase = 2;
    online->start_job(host_job(url(), online->listing_body("")));
    online->stop();
    ASSERT_TRUE(wait_until([] { return farewells_pending() == 0; }, 5000));
    EXPECT_TRUE(bodies("/v1/close").empty());
    EXPECT_TRUE(bodies("/v1/random/leave").empty());
}

}  // namespace
