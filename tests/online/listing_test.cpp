#include <gtest/gtest.h>

#include <string>

#include "online/online.h"
#include "tests/online/lobby_fixture.h"

using lobby_test::LobbyTest;
using lobby_test::wait_until;

class online_listing : public LobbyTest {
protected:
    // Starts a request and waits until its answer has been taken.
    const std::vector<Online::RoomRow>& listed(bool force = true) {
        online->listing_poll(settings, force);
        EXPECT_NE(online->listing_fetch, nullptr);
        EXPECT_TRUE(wait_until([&] {
            online->listing_poll(settings, false);
            return online->listing_fetch == nullptr;
        }));
        return online->rooms;
    }
    void rooms(const std::string& rooms_json) {
        set(R"({"online":{"features":{"watch":true},"rooms":)" + rooms_json + "}}");
    }
};

namespace {

std::string v1_room(const std::string& name, const std::string& extra = "") {
    return R"({"game":"qz3","code":"ABCDEF","name":")" + name + R"(","p1":{"name":")" + name + R"(","country":"DE"})" +
           extra + "}";
}

}  // namespace

TEST_F(online_listing, the_first_call_asks_at_once_and_a_forced_call_in_flight_asks_nothing) {
    script(R"({"path":"/v1/online","delay_ms":500})");
    EXPECT_TRUE(online->listing_poll(settings, false).empty());
    EXPECT_EQ(online->listing_state, 0);
    ASSERT_NE(online->listing_fetch, nullptr);
    online->listing_poll(settings, true);
    online->listing_poll(settings, true);
    ASSERT_TRUE(wait_until([&] {
        online->listing_poll(settings, false);
        return online->listing_fetch == nullptr;
    }));
    EXPECT_EQ(online->listing_state, 1);
    EXPECT_TRUE(online->watch_feature);
    EXPECT_EQ(online->own_region, "EU");
    // Not forced, the next request waits for its 15 s.
    online->listing_poll(settings, false);
    EXPECT_EQ(online->listing_fetch, nullptr);
    EXPECT_EQ(bodies("/v1/online").size(), 1u);
}

TEST_F(online_listing, no_request_without_a_lobby_a_game_or_with_none) {
    settings.lobby = "none";
    online->listing_poll(settings, true);
    EXPECT_EQ(online->players_online(settings), -1);
    settings.lobby = url();
    online->game_id.clear();
    online->listing_poll(settings, true);
    EXPECT_EQ(online->players_online(settings), -1);
    EXPECT_EQ(online->listing_fetch, nullptr);
    EXPECT_FALSE(online->players_job->load());
    EXPECT_EQ(online->listing_state, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(received().empty());
}

TEST_F(online_listing, an_answer_of_150_rooms_keeps_the_first_100_in_order) {
    std::string list = "[";
    for (int i = 0; i < 150; ++i) list += (i ? "," : "") + v1_room("P" + std::to_string(i));
    rooms(list + "]");
    const auto& rows = listed();
    ASSERT_EQ(rows.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(rows[size_t(i)].names[0], "P" + std::to_string(i));
}

TEST_F(online_listing, rooms_are_kept_or_skipped_by_their_kind) {
    const struct {
        const char* name;
        const char* room;
        bool kept;
    } cases[] = {
        {"another game", R"({"game":"qz3tm","code":"ABCDEF","p1":{"name":"A"}})", false},
        {"v1 without code, watch or lock", R"({"game":"qz3","code":"","p1":{"name":"A"}})", false},
        {"v1 locked without codes", R"({"game":"qz3","locked":true,"p1":{"name":"A"}})", true},
        {"v1 with only a watch code", R"({"game":"qz3","watch":"WWWWWW","p1":{"name":"A"}})", true},
        {"v1 without a first player", R"({"game":"qz3","code":"ABCDEF","p2":{"name":"B"}})", false},
        {"random, not playing", R"({"game":"qz3","random":true,"watch":"WWWWWW","p1":{"name":"A"}})", false},
        {"random, playing, watchable",
         R"({"game":"qz3","random":true,"state":"playing","watch":"WWWWWW","p1":{"name":"A"},"p2":{"name":"B"}})",
         true},
        {"playing v1 with one name", R"({"game":"qz3","state":"playing","code":"ABCDEF","p1":{"name":"A"}})", false},
        {"Zavid 2 without a code", R"({"game":"qz3","v":2,"room2":{"code":"ABC"},"table":[{"name":"A"}]})", false},
        {"Zavid 2 locked without a code", R"({"game":"qz3","v":2,"locked":true,"table":[]})", true},
        {"Zavid 2 with a code", R"({"game":"qz3","v":2,"room2":{"code":"zzz-zzz"}})", true},
        {"no game", R"({"code":"ABCDEF","p1":{"name":"A"}})", false},
    };
    for (const auto& c : cases) {
        rooms(std::string("[") + c.room + "]");
        EXPECT_EQ(listed().size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST_F(online_listing, fields_are_cleaned_and_clamped) {
    rooms(R"([
      {"game":"qz3","code":"abcde","watch":"wwwwww","locked":false,"name":"  my room! ",
       "p1":{"name":"  ada  ","country":"de"},"p2":{"name":"bo","country":"FR"},"queue":-3,
       "score":[1],"round":150,"watchers":20000000,"since":12.9,"region":"EUW","older":true},
      {"game":"qz3","code":"ABCDEF","p1":{"name":"A"},"score":[3,120],"region":"AS","queue":7,"locked":"yes"},
      {"game":"qz3","code":"ABCDEF","p1":{"name":"A"},"score":[1,2,3]},
      {"game":"qz3","random":true,"state":"playing","code":"ABCDEF","watch":"WWWWWW","name":"hidden",
       "p1":{"name":"A"},"p2":{"name":"B"}},
      {"game":"qz3","v":2,"state":"playing","room2":{"code":"ABCDEF","watch":"WWWW"},"name":"two",
       "table":[{"name":"","country":""},{"name":"eve","country":"SE"}],"line":5,"streak":12345,"queue":9,
       "random":true}
    ])");
    const auto& rows = listed();
    ASSERT_EQ(rows.size(), 5u);
    const Online::RoomRow& a = rows[0];
    EXPECT_EQ(a.code, "") << "5 characters after cleaning";
    EXPECT_EQ(a.watch, "WWWWWW");
    EXPECT_EQ(a.name, "MY ROOM!");
    EXPECT_EQ(a.names[0], "ADA");
    EXPECT_EQ(a.countries[0], "");
    EXPECT_EQ(a.names[1], "BO");
    EXPECT_EQ(a.countries[1], "FR");
    EXPECT_EQ(a.line, 0);
    EXPECT_EQ(a.score[0], 0);
    EXPECT_EQ(a.score[1], 0);
    EXPECT_EQ(a.round, 99);
    EXPECT_EQ(a.watchers, 10000000);
    EXPECT_EQ(a.since, 12);
    EXPECT_EQ(a.region, "");
    EXPECT_TRUE(a.older);
    EXPECT_FALSE(a.is_room2);
    const Online::RoomRow& b = rows[1];
    EXPECT_EQ(b.score[0], 3);
    EXPECT_EQ(b.score[1], 99);
    EXPECT_EQ(b.region, "AS");
    EXPECT_EQ(b.line, 7);
    EXPECT_FALSE(b.locked) << "a text is not a bool";
    EXPECT_EQ(rows[2].score[0], 0) << "three numbers";
    const Online::RoomRow& random = rows[3];
    EXPECT_TRUE(random.random);
    EXPECT_EQ(random.code, "") << "random rooms are watched, never joined";
    EXPECT_EQ(random.name, "");
    const Online::RoomRow& two = rows[4];
    EXPECT_TRUE(two.is_room2);
    EXPECT_EQ(two.names[0], "EVE") << "the second seat moves up";
    EXPECT_EQ(two.countries[0], "SE");
    EXPECT_EQ(two.names[1], "");
    EXPECT_FALSE(two.playing) << "a playing table needs two names";
    EXPECT_EQ(two.watch, "");
    EXPECT_EQ(two.line, 5);
    EXPECT_EQ(two.streak, 9999);
    EXPECT_FALSE(two.random);
}

TEST_F(online_listing, the_version_moves_when_the_pages_would_show_something_new) {
    rooms("[" + v1_room("A", R"(,"since":5)") + "]");
    listed();
    const int32_t first = online->listing_version;
    EXPECT_EQ(first, 1) << "the first answer changes the state";
    rooms("[" + v1_room("A", R"(,"since":9)") + "]");
    listed();
    EXPECT_EQ(online->listing_version, first) << "a change of since only";
    EXPECT_EQ(online->rooms[0].since, 9);
    rooms("[" + v1_room("A", R"(,"since":9,"watchers":1)") + "]");
    listed();
    EXPECT_EQ(online->listing_version, first + 1);
    set(R"({"online":{"features":{"watch":true},"rooms":"none"}})");
    listed();
    EXPECT_EQ(online->listing_state, 3);
    EXPECT_TRUE(online->rooms.empty());
    EXPECT_EQ(online->listing_version, first + 2);
    set(R"({"online":{"features":{"watch":false},"rooms":"none"}})");
    listed();
    EXPECT_EQ(online->listing_version, first + 3) << "the watch feature";
    set(R"({"online":{"features":{"watch":false},"rooms":"none","you":"NA"}})");
    listed();
    EXPECT_EQ(online->own_region, "NA");
    set(R"({"online":{"features":{"watch":false},"rooms":"none","you":"NAM"}})");
    const int32_t before = online->listing_version;
    listed();
    EXPECT_EQ(online->own_region, "NA") << "three characters leave it";
    EXPECT_EQ(online->listing_version, before);
}

TEST_F(online_listing, one_failure_keeps_the_rows_and_a_second_clears_them) {
    rooms("[" + v1_room("A") + "," + v1_room("B") + "]");
    ASSERT_EQ(listed().size(), 2u);
    const int32_t version = online->listing_version;
    script(R"({"path":"/v1/online","status":502,"body":"bad gateway","times":2})");
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(online->listing_state, 2);
    EXPECT_EQ(online->listing_failures, 1);
    EXPECT_EQ(online->listing_version, version + 1) << "the state changed";
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(online->listing_failures, 2);
    EXPECT_EQ(online->listing_version, version + 2);
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(online->listing_failures, 0);
    EXPECT_EQ(online->listing_state, 1);
    // A reply that does not read as JSON counts as a failure too.
    script(R"({"path":"/v1/online","status":200,"body":"<html>"})");
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(online->listing_state, 2);
}

TEST_F(online_listing, the_players_count_is_asked_only_while_idle) {
    online->host_pool = "v0.1.23+host1";
    online->accepted_terms = {"stage"};
    const struct {
        const char* name;
        const char* script;  // "" for the stand-in's own answer
        int players;         // set on the stand-in
        int count;           // what the count reads afterwards
    } cases[] = {
        {"an answer", "", 7, 7},
        {"too many", "", 2000000, 1000000},
        {"below zero", "", -5, 0},
        {"a failure keeps the last count", R"({"path":"/v1/random/count","status":500,"body":"{}"})", 3, 0},
        {"not a number", R"({"path":"/v1/random/count","json":{"players":"9"}})", 3, 0},
    };
    for (const auto& c : cases) {
        set("{\"players\":" + std::to_string(c.players) + "}");
        if (*c.script) script(c.script);
        online->players_asked = -1e18;
        online->players_online(settings);
        EXPECT_TRUE(online->players_job->load()) << c.name;
        ASSERT_TRUE(wait_until([&] { return !online->players_job->load(); })) << c.name;
        EXPECT_EQ(online->players_online(settings), c.count) << c.name;
    }
    const std::vector<std::string> sent = bodies("/v1/random/count");
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], R"({"game":"qz3","version":"v0.1.23+stage","content":"00000000000000ab",)"
                       R"("pool":"v0.1.23+host1","accepts":["stage"]})");
    // Asked again only after 30 s, and never outside mode 0.
    online->players_online(settings);
    EXPECT_FALSE(online->players_job->load());
    online->players_asked = -1e18;
    for (Online::Mode mode : {1, 2, 3, 4}) {
        online->mode = mode;
        EXPECT_EQ(online->players_online(settings), 0);
        EXPECT_FALSE(online->players_job->load()) << "mode " << mode;
    }
    EXPECT_EQ(bodies("/v1/random/count").size(), 5u);
}
