// Two boards playing each other directly by address over loopback UDP, each through its own
// `Online`, and the ways such a match ends: one side leaves, the other stops answering, the
// two games go out of step, a guest is refused, nobody answers; and the ping limit that a
// random match checks first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "net/udp_link.h"
#include "tests/online/match_fixture.h"

namespace {

using match_test::drain;
using match_test::MatchSide;
using match_test::run_until;

uint16_t free_udp_port() {
    qznet::UdpLink probe;
    std::string error;
    if (!probe.host(0, error)) return 0;
    return probe.local_port();
}

bool has_notice(const std::vector<Online::Notice>& notices, int kind, tr::text id) {
    for (const Online::Notice& n : notices)
        if (n.kind == kind && n.line.id == id.id) return true;
    return false;
}

std::string arg(const tr::line& line, const std::string& name) {
    for (const auto& [key, value] : line.args)
        if (key == name) return value.english();
    return "<none>";
}

class DirectMatch : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error;
        ASSERT_TRUE(guest.ok()) << guest.error;
        port = free_udp_port();
        ASSERT_NE(port, 0);
        host.settings.port = port;
        guest.settings.address = "127.0.0.1:" + std::to_string(port);
    }

    void start() {
        tr::line error;
        ASSERT_TRUE(host.online->host_direct(host.settings, error)) << error.english();
        ASSERT_EQ(host.online->mode, 1);
        ASSERT_TRUE(guest.online->join_direct(guest.settings, error)) << error.english();
        ASSERT_EQ(guest.online->mode, 2);
    }

    // Starts, and plays until both sides ran `frames` frames of the match.
    void play(uint32_t frames) {
        start();
        ASSERT_TRUE(run_until(host, guest, [&] { return host.online->mode == 3 && guest.online->mode == 3; }))
            << "host mode " << host.online->mode << ", guest mode " << guest.online->mode;
        ASSERT_TRUE(run_until(host, guest, [&] {
            return (host.inputs_given >= frames && guest.inputs_given >= frames) || host.online->mode != 3 ||
                   guest.online->mode != 3;
        }));
    }

    MatchSide host{"KAI"}, guest{"MIRA"};
    uint16_t port = 0;
};

TEST_F(DirectMatch, a_guest_joins_by_address_both_play_and_the_host_leaves) {
    ASSERT_NO_FATAL_FAILURE(play(250));
    Online& h = *host.online;
    Online& g = *guest.online;
    ASSERT_EQ(h.mode, 3);
    ASSERT_EQ(g.mode, 3);
    EXPECT_EQ(g.join_address, "127.0.0.1:" + std::to_string(port));
    EXPECT_GE(host.idle_waits, 1);
    EXPECT_GE(guest.idle_waits, 1);  // the guest's start waits for the game thread too

    // Both began with the opponent's name and the terms.
    const std::vector<Online::Notice> host_notices = drain(h), guest_notices = drain(g);
    ASSERT_TRUE(has_notice(host_notices, 0, tr::PLAYING_PRESS_START));
    EXPECT_EQ(arg(host_notices[0].line, "name"), "MIRA");
    EXPECT_TRUE(has_notice(host_notices, 3, tr::THIS_MATCH_YOURS) || has_notice(host_notices, 3, tr::THIS_MATCH));
    ASSERT_TRUE(has_notice(guest_notices, 0, tr::PLAYING_PRESS_START));
    EXPECT_EQ(arg(guest_notices[0].line, "name"), "KAI");
    EXPECT_EQ(h.side_name(0), "KAI");
    EXPECT_EQ(h.side_name(1), "MIRA");
    EXPECT_EQ(g.side_name(0), "KAI");
    EXPECT_EQ(h.status_text(), tr::line(tr::ST_PLAYING, {{"name", tr::line::from_text("MIRA")}}).text());

    // Equal games: the same states at a frame both have confirmed.
    uint32_t hf = 0, gf = 0;
    const std::vector<uint8_t>* hs = h.session->newest_confirmed_state(hf);
    const std::vector<uint8_t>* gs = g.session->newest_confirmed_state(gf);
    ASSERT_NE(hs, nullptr);
    ASSERT_NE(gs, nullptr);
    if (hf == gf) {  // the board's header differs between boards
        EXPECT_TRUE(
            std::equal(hs->begin() + tk::state_header_size, hs->end(), gs->begin() + tk::state_header_size, gs->end()));
    }

    // The connection display while playing.
    Online::LinkStats stats;
    ASSERT_TRUE(h.link_stats(stats, true));
    EXPECT_EQ(stats.name, "MIRA");
    EXPECT_TRUE(stats.detailed);
    EXPECT_GT(stats.frame_cost_ms, 0);
    EXPECT_EQ(stats.quality, 0);

    h.stop();
    EXPECT_EQ(h.mode, 0);
    EXPECT_EQ(h.session, nullptr);
    EXPECT_EQ(h.udp_link, nullptr);
    EXPECT_EQ(h.last_match.valid, 1);
    EXPECT_EQ(h.last_match.was_host, 1);
    EXPECT_EQ(h.last_match.reason.id, tr::NET_YOU_LEFT.id);
    EXPECT_EQ(h.last_match.opponent, "MIRA");
    EXPECT_EQ(h.last_match.address, "");

    ASSERT_TRUE(run_until(host, guest, [&] { return g.mode == 0; }));
    EXPECT_EQ(g.last_match.reason.id, tr::OPPONENT_LEFT.id);
    EXPECT_EQ(arg(g.last_match.reason, "name"), "KAI");
    EXPECT_EQ(g.last_match.address, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(g.last_match.lost, 0);
    EXPECT_TRUE(has_notice(drain(g), 1, tr::OPPONENT_LEFT));
    EXPECT_EQ(g.session, nullptr);
}

TEST_F(DirectMatch, an_opponent_that_stops_answering_is_lost) {
    ASSERT_NO_FATAL_FAILURE(play(60));
    ASSERT_EQ(host.online->mode, 3);
    // The guest is silent from now on: what it sent is taken first, then the host's clock jumps
    // past the 8 s of silence.
    for (int i = 0; i < 100; ++i) {
        host.pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(host.online->mode, 3);
    host.offset_ms = 9000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.online->mode != 0 && std::chrono::steady_clock::now() < deadline) host.pass();
    Online& h = *host.online;
    ASSERT_EQ(h.mode, 0);
    EXPECT_EQ(h.last_match.reason.id, tr::OPPONENT_STOPPED.id);
    EXPECT_EQ(h.last_match.lost, 1);
    EXPECT_TRUE(has_notice(drain(h), 1, tr::OPPONENT_STOPPED));
}

TEST_F(DirectMatch, a_desync_on_purpose_ends_the_match_out_of_step) {
    setenv("QZ3_TEST_DESYNC_AT", "30", 1);
    ASSERT_NO_FATAL_FAILURE(start());
    unsetenv("QZ3_TEST_DESYNC_AT");
    // Only the run's first session is spoiled.
    EXPECT_EQ(host.online->adapter.test_desync_frame, 30u);
    EXPECT_EQ(guest.online->adapter.test_desync_frame, 0u);
    ASSERT_TRUE(run_until(
        host, guest, [&] { return host.online->mode == 0 && guest.online->mode == 0; }, 40000))
        << "host mode " << host.online->mode << ", guest mode " << guest.online->mode;
    const int host_reason = host.online->last_match.reason.id, guest_reason = guest.online->last_match.reason.id;
    EXPECT_TRUE(host_reason == tr::MATCH_OUT_OF_STEP.id || guest_reason == tr::MATCH_OUT_OF_STEP.id)
        << host.online->last_match.reason.english() << " / " << guest.online->last_match.reason.english();
}

TEST_F(DirectMatch, a_refused_guest_leaves_the_host_waiting_for_the_next) {
    guest.online->version = "v9.9.9-elsewhere";
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(run_until(host, guest, [&] { return guest.online->mode == 0; }));
    Online& g = *guest.online;
    EXPECT_EQ(g.status_kind, 6);
    EXPECT_FALSE(g.status_line.empty());
    EXPECT_EQ(drain(g).back().kind, 2);

    ASSERT_TRUE(run_until(host, guest, [&] { return !host.online->notices.empty(); }));
    Online& h = *host.online;
    const std::vector<Online::Notice> notices = drain(h);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, 2);
    EXPECT_EQ(notices[0].line.id, tr::PLAYER_COULDNT_JOIN.id);
    EXPECT_EQ(h.join_failure.id, tr::PLAYER_COULDNT_JOIN.id);
    // Waiting again on the same port, with a new session.
    EXPECT_EQ(h.mode, 1);
    ASSERT_NE(h.session, nullptr);
    EXPECT_EQ(h.session->phase, 0);
    ASSERT_NE(h.udp_link, nullptr);
    EXPECT_EQ(static_cast<qznet::UdpLink*>(h.udp_link.get())->local_port(), port);

    // A guest of the same version now gets in.
    guest.online->version = qz3net::netplay_version;
    tr::line error;
    ASSERT_TRUE(g.join_direct(guest.settings, error));
    EXPECT_TRUE(run_until(host, guest, [&] { return h.mode == 3 && g.mode == 3; }));
}

TEST_F(DirectMatch, a_host_that_never_answers_fails_with_the_direct_kind) {
    tr::line error;
    ASSERT_TRUE(guest.online->join_direct(guest.settings, error));
    guest.pass();
    guest.offset_ms = 16000;  // past the 15 s allowed for connecting
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (guest.online->mode != 0 && std::chrono::steady_clock::now() < deadline) {
        guest.pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Online& g = *guest.online;
    ASSERT_EQ(g.mode, 0);
    EXPECT_EQ(g.status_kind, 6);
    EXPECT_FALSE(g.status_line.empty());
    EXPECT_EQ(g.last_match.valid, 0);
    const std::vector<Online::Notice> notices = drain(g);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, 2);
}

// The first ping of a random match is compared with the player's limit; QZ3_NET_LAG sets it.
TEST_F(DirectMatch, a_ping_over_the_limit_searches_again_and_one_within_it_plays) {
    struct Case {
        int limit;
        bool plays;
    };
    for (const Case c : {Case{40, false}, Case{2000, true}}) {
        SCOPED_TRACE(c.limit);
        MatchSide h{"KAI"}, g{"MIRA"};
        h.settings.port = free_udp_port();
        g.settings.address = "127.0.0.1:" + std::to_string(h.settings.port);
        tr::line error;
        ASSERT_TRUE(h.online->host_direct(h.settings, error));
        setenv("QZ3_NET_LAG", "60", 1);
        ASSERT_TRUE(g.online->join_direct(g.settings, error));
        unsetenv("QZ3_NET_LAG");
        ASSERT_NE(g.online->test_link, nullptr);
        // Both sides of a random match check the ping before they play; the host's limit is
        // far above this ping, so the guest's decides.
        for (MatchSide* side : {&h, &g}) {
            side->online->lobby_active = true;
            side->online->random_mode = true;
        }
        h.online->settings.max_ping = 5000;
        g.online->settings.max_ping = c.limit;

        ASSERT_TRUE(run_until(
            h, g, [&] { return g.online->ping_check; }, 40000));
        EXPECT_NE(g.online->mode, 3);  // held until the ping is known
        ASSERT_TRUE(run_until(
            h, g, [&] { return !g.online->ping_check; }, 15000));
        if (c.plays) {
            EXPECT_EQ(g.online->mode, 3);
        } else {
            EXPECT_EQ(g.online->mode, 2);
            EXPECT_EQ(g.online->lobby_phase, 5);
            EXPECT_EQ(g.online->session, nullptr);
            EXPECT_EQ(g.online->join_failure.id, tr::TOO_FAR_FOR_YOU.id);
            EXPECT_EQ(arg(g.online->join_failure, "limit"), "40");
            EXPECT_GT(std::atoi(arg(g.online->join_failure, "ms").c_str()), 40);
        }
    }
}

// The host begins before the guest has sent anything it can time; when the check's ten seconds
// are up then, the ping is still unknown, not 0 ms, and the host's own limit still holds.
TEST_F(DirectMatch, a_ping_not_yet_measured_when_the_check_is_due_is_waited_for) {
    tr::line error;
    ASSERT_TRUE(host.online->host_direct(host.settings, error));
    setenv("QZ3_NET_LAG", "60", 1);
    ASSERT_TRUE(guest.online->join_direct(guest.settings, error));
    unsetenv("QZ3_NET_LAG");
    for (MatchSide* side : {&host, &guest}) {
        side->online->lobby_active = true;
        side->online->random_mode = true;
    }
    host.online->settings.max_ping = 40;
    guest.online->settings.max_ping = 5000;

    ASSERT_TRUE(run_until(host, guest, [&] { return host.online->ping_check; }, 40000));
    Online& h = *host.online;
    ASSERT_NE(h.session, nullptr);
    ASSERT_EQ(h.session->rtt_samples, 0u) << "the guest's inputs come 120 ms after the host begins at the soonest";
    h.ping_check_since -= 10000;
    ASSERT_TRUE(run_until(host, guest, [&] { return !h.ping_check; }, 15000));
    EXPECT_EQ(h.mode, 2);
    EXPECT_EQ(h.join_failure.id, tr::TOO_FAR_FOR_YOU.id);
    EXPECT_EQ(arg(h.join_failure, "limit"), "40");
    EXPECT_GT(std::atoi(arg(h.join_failure, "ms").c_str()), 40);
}

}  // namespace
