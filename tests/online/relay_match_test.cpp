// A whole `Online` match through a real relay: a coturn on 127.0.0.1 that the stand-in lobby's
// /v1/turn hands out with its credentials, both players with "hide my IP" on, so that every
// datagram of the match goes through the relay; coturn's own usage lines count them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "localisation/tr.h"
#include "net/room_link.h"
#include "online/online.h"
#include "tests/net/turn_server.h"
#include "tests/online/lobby_fixture.h"
#include "tests/online/match_fixture.h"
#include "tests/support/files.h"

namespace {

using lobby_test::wait_until;
using match_test::MatchSide;
using match_test::run_until;

// coturn's usage lines of the test user's allocations: packets and bytes it received and sent.
struct Usage {
    uint64_t received_packets = 0, received_bytes = 0, sent_packets = 0, sent_bytes = 0;
    int lines = 0;
};

Usage usage_of(const std::string& log) {
    Usage out;
    static const std::regex line(R"(usage: realm=<[^>]*>, username=<qztest>, rp=(\d+), rb=(\d+), sp=(\d+), sb=(\d+))");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        out.received_packets += std::stoull((*it)[1]);
        out.received_bytes += std::stoull((*it)[2]);
        out.sent_packets += std::stoull((*it)[3]);
        out.sent_bytes += std::stoull((*it)[4]);
        ++out.lines;
    }
    return out;
}

class relay_match : public lobby_test::LobbyTest {};

TEST_F(relay_match, a_room_match_with_hidden_addresses_goes_wholly_through_the_relay) {
    qz3test::TempDir dir;
    qz3test::TurnServer turn;
    std::string error_text;
    ASSERT_TRUE(turn.start(dir.path() / "turn", error_text)) << error_text;
    set(std::string(R"({"wait_ms":2000,"turn":{"country":"DE","servers":[{"host":"127.0.0.1","port":)") +
        std::to_string(turn.port) + R"(,"username":")" + qz3test::TurnServer::user + R"(","credential":")" +
        qz3test::TurnServer::password + R"("}]}})");

    MatchSide host{"KAI"}, guest{"MIRA"};
    ASSERT_TRUE(host.ok()) << host.error;
    ASSERT_TRUE(guest.ok()) << guest.error;
    for (MatchSide* side : {&host, &guest}) {
        side->settings.lobby = url();
        side->settings.hide_ip = 1;
    }
    Online& h = *host.online;
    Online& g = *guest.online;
    tr::line error;
    ASSERT_TRUE(h.host_with_code(host.settings, error, "")) << error.english();
    ASSERT_TRUE(run_until(host, guest, [&] { return h.lobby_phase == 3; })) << "host phase " << h.lobby_phase;
    ASSERT_TRUE(g.join_by_code(guest.settings, h.room_code, error, false)) << error.english();
    ASSERT_TRUE(run_until(
        host, guest,
        [&] { return h.mode == 3 && g.mode == 3 && host.inputs_given >= 600 && guest.inputs_given >= 600; }, 60000))
        << "host mode " << h.mode << " phase " << h.lobby_phase << ", guest mode " << g.mode << " phase "
        << g.lobby_phase << "\n"
        << turn.log_text();

    // Each side handed out only its relayed address and settled on the relay.
    for (Online* side : {&h, &g}) {
        ASSERT_NE(side->room_link, nullptr);
        EXPECT_NE(side->room_link->relayed_address(), "");
        EXPECT_TRUE(side->room_link->own_addresses().empty()) << "hide my IP hands out no address of its own";
        EXPECT_TRUE(side->room_link->settled_on_relay()) << side->room_link->path_text();
    }
    const uint32_t frames = host.inputs_given;

    h.stop();
    ASSERT_TRUE(run_until(host, guest, [&] { return g.mode == 0; }));
    EXPECT_EQ(h.last_match.relayed, 1);
    EXPECT_EQ(g.last_match.relayed, 1);
    EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    // The links are gone with their allocations; coturn writes each allocation's usage as it ends.
    Usage usage;
    EXPECT_TRUE(wait_until([&] { return (usage = usage_of(turn.log_text())).lines >= 2; }, 20000))
        << turn.log_text();
    turn.stop();
    usage = usage_of(turn.log_text());
    std::printf("(relay) %u frames played; coturn relayed %llu datagrams in (%llu bytes) and %llu out (%llu bytes) "
                "over %d allocations\n",
                frames, static_cast<unsigned long long>(usage.received_packets),
                static_cast<unsigned long long>(usage.received_bytes),
                static_cast<unsigned long long>(usage.sent_packets),
                static_cast<unsigned long long>(usage.sent_bytes), usage.lines);
    // At least one datagram each way per frame played went through the relay.
    EXPECT_GE(usage.received_packets, 2u * frames);
    EXPECT_GE(usage.sent_packets, 2u * frames);
}

}  // namespace
