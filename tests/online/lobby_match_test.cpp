// Two boards running the netplay game, each through its own `Online`, meeting through the
// stand-in lobby and playing over loopback UDP: a room by its code (room socket, and HTTPS
// only), a random pairing, the reopening of a room that persists, and a rejoin that waits for
// the host to open the room again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localisation/tr.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/online/lobby_fixture.h"
#include "tests/online/match_fixture.h"

namespace {

using lobby_test::wait_until;
using match_test::MatchSide;
using match_test::run_until;

class lobby_match : public lobby_test::LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        ASSERT_TRUE(host.ok()) << host.error;
        ASSERT_TRUE(guest.ok()) << guest.error;
        host.settings.lobby = guest.settings.lobby = url();
        set(R"({"wait_ms":2000})");
    }
    void TearDown() override {
        host.online->stop();
        guest.online->stop();
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    }

    bool both_playing(uint32_t frames, int timeout_ms = 30000) {
        return run_until(
            host, guest,
            [&] {
                return host.online->mode == 3 && guest.online->mode == 3 && host.inputs_given >= frames &&
                       guest.inputs_given >= frames;
            },
            timeout_ms);
    }
    // Hosts a room and waits until it is open; its code.
    std::string open_room() {
        tr::line error;
        EXPECT_TRUE(host.online->host_with_code(host.settings, error, "")) << error.english();
        EXPECT_TRUE(run_until(host, guest, [&] { return host.online->lobby_phase == 3; }));
        return host.online->room_code;
    }
    std::vector<qznet::json::Value> requests(const std::string& path) {
        std::vector<qznet::json::Value> out;
        for (const std::string& body : bodies(path)) {
            qznet::json::Value value;
            EXPECT_TRUE(qznet::json::parse(body, value)) << body;
            out.push_back(value);
        }
        return out;
    }
    // The room's own socket; a match that begins also opens the watchers' feed socket.
    size_t socket_upgrades() {
        size_t count = 0;
        for (const qznet::json::Value& entry : received())
            count += entry["kind"].str() == "ws_upgrade" && entry["path"].str() == "/v1/room/ws";
        return count;
    }

    MatchSide host{"KAI"}, guest{"MIRA"};
};

TEST_F(lobby_match, a_room_by_code_is_played_and_both_stop_cleanly) {
    struct Case {
        const char* name;
        bool socket;
    };
    for (const Case& c : {Case{"the room socket brings the player", true}, Case{"HTTPS only", false}}) {
        clear_lobby();
        set(R"({"wait_ms":2000})");
        if (!c.socket) script(R"({"path":"/v1/room/ws","fault":"refuse","status":404})");
        const std::string code = open_room();
        ASSERT_EQ(code.size(), 6u) << c.name;
        host.inputs_given = guest.inputs_given = 0;

        tr::line error;
        ASSERT_TRUE(guest.online->join_by_code(guest.settings, code, error, false)) << c.name;
        ASSERT_TRUE(both_playing(200)) << c.name << ": host mode " << host.online->mode << " phase "
                                       << host.online->lobby_phase << ", guest mode " << guest.online->mode << " phase "
                                       << guest.online->lobby_phase;
        Online& h = *host.online;
        Online& g = *guest.online;
        EXPECT_TRUE(h.is_host) << c.name;
        EXPECT_FALSE(g.is_host) << c.name;
        EXPECT_EQ(h.opponent_name, "MIRA") << c.name;
        EXPECT_EQ(g.opponent_name, "KAI") << c.name;
        EXPECT_EQ(h.peer_name(), "MIRA") << c.name;
        EXPECT_EQ(g.peer_name(), "KAI") << c.name;
        EXPECT_EQ(g.lobby_token, h.lobby_token) << c.name;
        EXPECT_EQ(g.session->session_id, g.lobby_token) << c.name << ": the lobby's token is the session's id";
        EXPECT_EQ(bodies("/v1/wait").empty(), c.socket) << c.name;
        EXPECT_EQ(socket_upgrades(), 1u) << c.name;

        h.stop();
        EXPECT_EQ(h.mode, 0) << c.name;
        EXPECT_EQ(h.room_link, nullptr) << c.name;
        EXPECT_EQ(h.last_match.reason.id, tr::NET_YOU_LEFT.id) << c.name;
        EXPECT_EQ(h.last_match.via_lobby, 1) << c.name;
        EXPECT_EQ(h.last_match.room_code, code) << c.name;
        ASSERT_TRUE(run_until(host, guest, [&] { return g.mode == 0; })) << c.name;
        EXPECT_EQ(g.last_match.reason.id, tr::OPPONENT_LEFT.id) << c.name;
        EXPECT_FALSE(g.lobby_active) << c.name;
        EXPECT_EQ(g.room_link, nullptr) << c.name;
        // The room is closed at the lobby with its code and key.
        ASSERT_TRUE(wait_until([&] { return !bodies("/v1/close").empty(); })) << c.name;
        const qznet::json::Value closed = requests("/v1/close")[0];
        EXPECT_EQ(closed["code"].str(), code) << c.name;
        EXPECT_EQ(closed["key"].str(), h.hosted_key) << c.name;
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    }
}

TEST_F(lobby_match, a_random_pairing_is_played_and_both_stop_cleanly) {
    tr::line error;
    ASSERT_TRUE(host.online->random_begin(host.settings, error)) << error.english();
    ASSERT_TRUE(run_until(host, guest, [&] { return !host.online->lobby_ticket.empty(); }));
    ASSERT_TRUE(guest.online->random_begin(guest.settings, error)) << error.english();
    ASSERT_TRUE(both_playing(200)) << "modes " << host.online->mode << " and " << guest.online->mode;
    Online& h = *host.online;
    Online& g = *guest.online;
    EXPECT_TRUE(h.is_host) << "the first to search hosts";
    EXPECT_FALSE(g.is_host);
    EXPECT_EQ(h.room_code, g.room_code);
    EXPECT_EQ(h.opponent_name, "MIRA");
    EXPECT_EQ(g.opponent_name, "KAI");
    EXPECT_EQ(socket_upgrades(), 0u) << "a random host waits over HTTPS";
    EXPECT_TRUE(h.lobby_ticket.empty());

    g.stop();
    EXPECT_EQ(g.mode, 0);
    EXPECT_EQ(g.last_match.reason.id, tr::NET_YOU_LEFT.id);
    EXPECT_EQ(g.last_match.random, 1);
    ASSERT_TRUE(run_until(host, guest, [&] { return h.mode == 0; }));
    EXPECT_EQ(h.last_match.reason.id, tr::OPPONENT_LEFT.id);
    EXPECT_FALSE(h.lobby_active) << "a random room doesn't reopen";
    EXPECT_EQ(h.room_link, nullptr);
}

TEST_F(lobby_match, a_persisting_room_opens_again_and_the_guest_rejoins) {
    const std::string code = open_room();
    ASSERT_EQ(code.size(), 6u);
    const std::string key = host.online->room_key;
    tr::line error;
    ASSERT_TRUE(guest.online->join_by_code(guest.settings, code, error, false));
    ASSERT_TRUE(both_playing(120));
    Online& h = *host.online;
    Online& g = *guest.online;
    ASSERT_TRUE(h.persist);

    // The guest leaves; the host's room opens again under its code.
    g.stop();
    ASSERT_TRUE(run_until(host, guest, [&] { return h.mode == 1 && h.lobby_phase == 3; }))
        << "host mode " << h.mode << " phase " << h.lobby_phase;
    EXPECT_EQ(h.room_code, code);
    EXPECT_EQ(h.room_key, key);
    EXPECT_EQ(h.last_match.reason.id, tr::OPPONENT_LEFT.id) << "kept across the reopening";
    const std::vector<qznet::json::Value> hosted = requests("/v1/host");
    ASSERT_EQ(hosted.size(), 2u);
    EXPECT_EQ(hosted[1]["want"].str(), code);
    EXPECT_EQ(hosted[1]["key"].str(), key);
    EXPECT_TRUE(bodies("/v1/close").empty()) << "the room stayed";

    // Play again: the guest rejoins the same room.
    ASSERT_EQ(g.last_match.via_lobby, 1);
    ASSERT_TRUE(g.again_match(guest.settings, error)) << error.english();
    EXPECT_GT(g.join_deadline_ms, 0);
    host.inputs_given = guest.inputs_given = 0;
    ASSERT_TRUE(both_playing(60)) << "host mode " << h.mode << ", guest mode " << g.mode;
    EXPECT_EQ(g.room_code, code);
}

TEST_F(lobby_match, a_rejoin_waits_for_the_host_to_open_the_room_again) {
    const std::string code = open_room();
    tr::line error;
    ASSERT_TRUE(guest.online->join_by_code(guest.settings, code, error, false));
    ASSERT_TRUE(both_playing(60));
    Online& h = *host.online;
    Online& g = *guest.online;

    // The host stops: the room is closed, the guest's match ends.
    h.stop();
    ASSERT_TRUE(run_until(host, guest, [&] { return g.mode == 0; }));
    ASSERT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    ASSERT_TRUE(g.again_match(guest.settings, error)) << error.english();
    const double deadline = g.join_deadline_ms;
    EXPECT_EQ(g.rejoin_name, "KAI");

    // 40 s of the guest's clock go by in jumps of 4 s while the room stays closed.
    int joins_before = 0;
    while (g.now_ms + 20000 < deadline) {
        const size_t sent = bodies("/v1/join").size();
        ASSERT_TRUE(run_until(host, guest, [&] { return bodies("/v1/join").size() > sent && !g.lobby_job; }));
        ASSERT_TRUE(g.lobby_active) << "still trying at " << g.now_ms - (deadline - 60000) << " ms";
        ASSERT_EQ(g.lobby_phase, 4);
        guest.offset_ms += 4000;
        ++joins_before;
    }
    EXPECT_GE(joins_before, 9);

    // The host opens the room again under the same code: the guest gets in.
    ASSERT_TRUE(h.host_with_code(host.settings, error, code)) << error.english();
    host.inputs_given = guest.inputs_given = 0;
    ASSERT_TRUE(both_playing(60)) << "host mode " << h.mode << " phase " << h.lobby_phase << ", guest mode " << g.mode
                                  << " phase " << g.lobby_phase;
    EXPECT_EQ(h.room_code, code);
    EXPECT_EQ(g.opponent_name, "KAI");
}

}  // namespace
