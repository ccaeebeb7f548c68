// Starting and ending match sessions: a lobby match over two room links on loopback, the test
// links that the environment puts under a session, the desync test hook, what a match's end
// records, and stopping.
#include <gtest/gtest.h>

#include <cstdlib>

#include "net/test_links.h"
#include "tests/net/room_link_fixtures.h"
#include "tests/online/match_fixture.h"

namespace {

using match_test::drain;
using match_test::MatchSide;
using match_test::run_until;

std::unique_ptr<qznet::RoomLink> loopback_link() {
    auto link = std::make_unique<qznet::RoomLink>();
    link->set_allow_loopback(true);
    std::string error;
    if (!link->open(0, error)) return nullptr;
    return link;
}

std::string loopback_of(const qznet::RoomLink& link) {
    return "127.0.0.1:" + std::to_string(qznet::RoomLinkTestAccess::local_port(link));
}

// Two sides of a lobby match whose room links know each other, as the room poll leaves them.
void arrange(MatchSide& host, MatchSide& guest) {
    for (MatchSide* side : {&host, &guest}) {
        Online& o = *side->online;
        o.room_link = loopback_link();
        ASSERT_NE(o.room_link, nullptr);
        o.settings = side->settings;
        o.player_name = side->settings.name;
        o.lobby_active = true;
        o.lobby_phase = 6;
        o.match_start_ms = match_test::steady_ms();  // matched now: the host's 30 s wait starts
        o.room_code = "ABCDEF";
        o.lobby_token = 0x1234567890ABCDEFull;
        ASSERT_TRUE(o.log_terms("", ""));
    }
    host.online->is_host = true;
    host.online->mode = 1;
    guest.online->mode = 2;
    host.online->own_country = "FR";
    host.online->opponent_country = "JP";
    guest.online->own_country = "JP";
    guest.online->opponent_country = "FR";
    host.online->room_link->set_peer({loopback_of(*guest.online->room_link)}, "", true);
    guest.online->room_link->set_peer({loopback_of(*host.online->room_link)}, "", false);
}

TEST(SessionStart, a_lobby_match_starts_on_the_room_link_and_records_its_end) {
    MatchSide host{"KAI"}, guest{"MIRA"};
    ASSERT_TRUE(host.ok() && guest.ok());
    ASSERT_NO_FATAL_FAILURE(arrange(host, guest));
    Online& h = *host.online;
    Online& g = *guest.online;
    h.connect_session(true);
    g.connect_session(false);
    ASSERT_NE(h.session, nullptr);
    EXPECT_EQ(host.idle_waits, 1);
    EXPECT_EQ(h.session->link, h.room_link.get());  // no test link asked for
    EXPECT_EQ(h.session->config.version, h.match_terms);
    EXPECT_EQ(h.session->config.name, "KAI");
    EXPECT_EQ(g.session->options.session_id, 0x1234567890ABCDEFull);
    EXPECT_EQ(h.session->options.input_delay, 2);  // automatic starts at 2
    EXPECT_EQ(h.session->options.max_rollback, 7);
    EXPECT_DOUBLE_EQ(h.session->options.give_up_ms, 15000.0);

    ASSERT_TRUE(run_until(host, guest, [&] { return h.mode == 3 && g.mode == 3; }));
    EXPECT_EQ(h.room_code, "ABCDEF");
    EXPECT_TRUE(h.join_failure.empty());
    const std::vector<Online::Notice> notices = drain(g);
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, 0);
    EXPECT_EQ(notices[0].line.id, tr::PLAYING_PRESS_START.id);
    EXPECT_EQ(notices[1].kind, 3);
    EXPECT_EQ(notices[1].line.id, tr::THIS_MATCH.id);
    ASSERT_TRUE(run_until(host, guest, [&] { return host.inputs_given > 30 && guest.inputs_given > 30; }));

    // The guest stops: its end is recorded as its own leaving, with the lobby's fields.
    g.stop();
    EXPECT_EQ(g.mode, 0);
    EXPECT_EQ(g.session, nullptr);
    EXPECT_EQ(g.room_link, nullptr);
    EXPECT_FALSE(g.lobby_active);
    EXPECT_EQ(g.activity_generation, 1);
    const Online::LastMatch& record = g.last_match;
    EXPECT_EQ(record.valid, 1);
    EXPECT_EQ(record.was_host, 0);
    EXPECT_EQ(record.via_lobby, 1);
    EXPECT_EQ(record.reason.id, tr::NET_YOU_LEFT.id);
    EXPECT_EQ(record.opponent, "KAI");
    EXPECT_EQ(record.room_code, "ABCDEF");
    EXPECT_EQ(record.address, "");
    EXPECT_EQ(record.relayed, 0);
    EXPECT_EQ(record.country[0], "FR");  // the host's side
    EXPECT_EQ(record.country[1], "JP");

    ASSERT_TRUE(run_until(host, guest, [&] { return h.mode == 0; }));
    EXPECT_EQ(h.last_match.reason.id, tr::OPPONENT_LEFT.id);
    EXPECT_EQ(h.last_match.country[0], "FR");
    EXPECT_EQ(h.last_match.country[1], "JP");
    EXPECT_EQ(h.room_link, nullptr);
}

TEST(SessionStart, stopping_quietly_or_before_the_match_records_nothing) {
    MatchSide host{"KAI"}, guest{"MIRA"};
    ASSERT_TRUE(host.ok() && guest.ok());
    ASSERT_NO_FATAL_FAILURE(arrange(host, guest));
    host.online->connect_session(true);
    host.online->stop();  // before the match began
    EXPECT_EQ(host.online->last_match.valid, 0);
    EXPECT_EQ(host.online->session, nullptr);

    guest.online->connect_session(false);
    guest.online->mode = 3;
    guest.online->stop_activity(true, 0);
    EXPECT_EQ(guest.online->last_match.valid, 0);
    EXPECT_EQ(guest.online->mode, 0);
    EXPECT_EQ(guest.online->activity_generation, 0);  // only stop raises it
}

// What QZ3_TEST_NET_DROP gives the sessions of one run: whether each of the first three got a
// DropLink, as bits of the exit code; each case in a process of its own, the budget being the
// run's.
int drop_links_made(const char* value) {
    setenv("QZ3_TEST_NET_DROP", value, 1);
    tk::Tarsus board;
    Online online(board);
    qznet::SimWire wire({}, {}, 1);
    int bits = 0;
    for (int i = 0; i < 3; ++i) {
        qznet::Link* link = online.test_links(&wire.end0());
        if (online.drop_link) {
            bits |= 1 << i;
            if (link != online.drop_link.get()) return 64;
            const auto* drop = static_cast<DropLink*>(online.drop_link.get());
            if (drop->until_ms - drop->from_ms != 3000.0) return 65;
        } else if (link != &wire.end0()) {
            return 66;
        }
    }
    return bits;
}

TEST(TestLinks, the_drop_budget_covers_the_first_sessions_of_a_run) {
    struct Case {
        const char* value;
        int bits;
    };
    for (const Case c : {Case{"5,3", 0b001}, Case{"5,3,2", 0b011}, Case{"0,3,5", 0b111}, Case{"5,0,2", 0b000}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(std::exit(drop_links_made(c.value)), testing::ExitedWithCode(c.bits), "");
    }
}

TEST(TestLinks, lag_wraps_the_link_and_a_new_session_ends_the_old) {
    setenv("QZ3_NET_LAG", "80,10", 1);
    tk::Tarsus board;
    Online online(board);
    qznet::SimWire wire({}, {}, 1);
    online.session = std::make_unique<qznet::Session>(&wire.end0(), online.adapter, qznet::Session::Config{},
                                                      qznet::Session::Options{}, true, std::vector<uint8_t>());
    qznet::Link* link = online.test_links(&wire.end0());
    unsetenv("QZ3_NET_LAG");
    EXPECT_EQ(online.session, nullptr);
    ASSERT_NE(online.test_link, nullptr);
    EXPECT_EQ(link, online.test_link.get());
    const auto* lag = static_cast<qznet::LagLink*>(online.test_link.get());
    EXPECT_EQ(lag->inner, &wire.end0());
    EXPECT_DOUBLE_EQ(lag->delay_ms, 80);

    // Without the variable the link is used as it is.
    EXPECT_EQ(online.test_links(&wire.end1()), &wire.end1());
    EXPECT_EQ(online.test_link, nullptr);
}

TEST(TestLinks, the_desync_hook_spoils_the_first_session_only_from_frame_one_at_least) {
    tk::Tarsus board;
    Online online(board);
    setenv("QZ3_TEST_DESYNC_AT", "0", 1);
    online.desync_test();
    EXPECT_EQ(online.adapter.test_desync_frame, 1u);
    online.desync_test();
    EXPECT_EQ(online.adapter.test_desync_frame, 0u);
    unsetenv("QZ3_TEST_DESYNC_AT");
}

TEST(Notices, come_out_oldest_first_once) {
    tk::Tarsus board;
    Online online(board);
    Online::Notice out;
    EXPECT_FALSE(online.next_notice(out));
    online.notices.push_back({2, tr::line::from_text("first")});
    online.notices.push_back({1, tr::line(tr::NET_YOU_LEFT)});
    ASSERT_TRUE(online.next_notice(out));
    EXPECT_EQ(out.kind, 2);
    EXPECT_EQ(out.line.raw, "first");
    ASSERT_TRUE(online.next_notice(out));
    EXPECT_EQ(out.line.id, tr::NET_YOU_LEFT.id);
    EXPECT_FALSE(online.next_notice(out));
}

}  // namespace
