// The texts of a match: its terms line, the lines that say why two versions cannot play, the
// lobby's error lines, the address a player types to join, the connection display's dot, and
// the status line and names that the online screens show.
#include <gtest/gtest.h>

#include "localisation/lookup.h"
#include "net/http.h"
#include "net/test_links.h"
#include "online/direct_address.h"
#include "online/online.h"

namespace {

std::string arg(const tr::line& line, const std::string& name) {
    for (const auto& [key, value] : line.args)
        if (key == name) return value.english();
    return "<none>";
}

// A driver over a board that was never loaded: its RAM and backup RAM only, zeroed.
struct Driver {
    Driver() {
        board.ram.assign(0x800000, 0);
        board.backup.assign(tk::backup_size, 0);
    }
    tk::Tarsus board;
    Online online{board};
};

// The terms line as its ids: the outer line, then each item.
std::vector<int> ids_of(const tr::line& line) {
    std::vector<int> out{line.id};
    const tr::line& terms = line.args.at(0).second;
    if (terms.id == tr::TERMS_2.id || terms.id == tr::TERMS_3.id) {
        for (const auto& [key, item] : terms.args) out.push_back(item.id);
    } else {
        out.push_back(terms.id);
    }
    return out;
}

TEST(TermsLine, names_stage_ostrel_and_team_size_as_the_terms_left_them) {
    struct Case {
        const char* what;
        bool stage, patches, older, own_ostrel, troupe, host_tail, is_host;
        int peer_ostrel, team;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"everything on, Troupe Match 1 vs 1",
         true,
         true,
         false,
         true,
         true,
         false,
         false,
         1,
         1,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_ON.id, tr::TERM_OSTREL_BOTH.id, tr::TERM_1V1.id}},
        {"the base game, all off",
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         -1,
         -1,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_OFF.id}},
        {"own Ostrel not played",
         false,
         false,
         false,
         true,
         false,
         false,
         false,
         -1,
         -1,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_OFF.id, tr::TERM_OSTREL_OFF.id}},
        {"the older Ostrel, theirs",
         true,
         true,
         true,
         false,
         false,
         false,
         false,
         1,
         -1,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_ON.id, tr::TERM_OSTREL_OLD_THEIRS.id}},
        {"Ostrel yours",
         false,
         true,
         false,
         true,
         false,
         false,
         false,
         0,
         -1,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_OFF.id, tr::TERM_OSTREL_YOURS.id}},
        {"Ostrel neither's, older",
         false,
         true,
         true,
         false,
         false,
         false,
         false,
         0,
         -1,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_OFF.id, tr::TERM_OSTREL_OLD.id}},
        {"host's settings, as host",
         true,
         false,
         false,
         false,
         false,
         true,
         true,
         -1,
         -1,
         {tr::THIS_MATCH_YOURS.id, tr::TERM_STAGE_ON.id}},
        {"host's settings, as guest",
         true,
         false,
         false,
         false,
         false,
         true,
         false,
         -1,
         -1,
         {tr::THIS_MATCH_HOSTS.id, tr::TERM_STAGE_ON.id}},
        {"Troupe Match 3 vs 3",
         false,
         false,
         false,
         false,
         true,
         false,
         false,
         -1,
         0,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_OFF.id, tr::TERM_3V3.id}},
        {"Troupe Match without a said team size nor the setting",
         false,
         false,
         false,
         false,
         true,
         false,
         false,
         -1,
         -1,
         {tr::THIS_MATCH.id, tr::TERM_STAGE_OFF.id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        d.online.adapter.terms_flag = c.stage;
        d.online.adapter.patches_on = c.patches;
        d.online.adapter.patches_variant = c.older;
        d.online.adapter.expect_tail = c.host_tail;
        d.online.adapter.spare = c.team;
        d.online.tag_ostrel = c.own_ostrel;
        d.online.tag_troupe = c.troupe;
        d.online.peer_ostrel = c.peer_ostrel;
        d.online.is_host = c.is_host;
        EXPECT_EQ(ids_of(d.online.terms_line()), c.ids);
    }
}

TEST(TermsLine, a_troupe_match_without_said_terms_reads_the_fighters_setting) {
    Driver d;
    tk::GameDesc desc{};
    desc.settings_at = 0x1E000;
    desc.team_size = 35;
    d.board.desc = &desc;
    d.online.tag_troupe = true;
    d.board.backup[0x1E000 + 35] = 1;
    EXPECT_EQ(ids_of(d.online.terms_line()).back(), tr::TERM_1V1.id);
    d.board.backup[0x1E000 + 35] = 0;
    EXPECT_EQ(ids_of(d.online.terms_line()).back(), tr::TERM_3V3.id);
    d.board.backup[0x1E000 + 35] = 7;  // not a team size: no item
    EXPECT_EQ(ids_of(d.online.terms_line()).back(), tr::TERM_STAGE_OFF.id);
    EXPECT_EQ(d.online.terms_line().english(), "This match: Stage select off");
}

TEST(LogTerms, keeps_the_agreed_terms_and_the_other_sides_ostrel_offer) {
    Driver d;
    Online& o = d.online;
    o.version = "v0.1.22-alpha";
    o.tag_stage = true;
    ASSERT_TRUE(o.log_terms("", ""));
    EXPECT_EQ(o.match_terms, "v0.1.22-alpha");
    EXPECT_EQ(o.peer_ostrel, -1);

    ASSERT_TRUE(o.log_terms("v0.1.22-alpha+stage+ostrel3", "v0.1.22-alpha+ostrel3+stage"));
    EXPECT_EQ(o.match_terms, "v0.1.22-alpha+stage+ostrel3");
    EXPECT_EQ(o.peer_ostrel, 1);
    EXPECT_TRUE(o.adapter.patches_on);
    EXPECT_EQ(o.adapter.terms_flag, 1);
    EXPECT_FALSE(o.adapter.expect_tail);

    ASSERT_TRUE(o.log_terms("", "v0.1.22-alpha+stage"));
    EXPECT_EQ(o.peer_ostrel, 0);

    // The host's settings: the stage flag is this machine's own option.
    o.host_pool = "v0.1.22-alpha+host1";
    o.tag_stage = false;
    ASSERT_TRUE(o.log_terms("v0.1.22-alpha+host1", ""));
    EXPECT_TRUE(o.adapter.expect_tail);
    EXPECT_EQ(o.adapter.terms_flag, 0);

    // Refused terms change nothing.
    EXPECT_FALSE(o.log_terms("v0.1.23-alpha", ""));
    EXPECT_EQ(o.match_terms, "v0.1.22-alpha+host1");
}

TEST(VersionLines, the_first_option_difference_decides) {
    struct Case {
        const char* theirs;
        const char* mine;
        int id;
    };
    const Case cases[] = {
        {"v0.1.22-alpha+stage", "v0.1.22-alpha", tr::APART_STAGE_THEIRS.id},
        {"v0.1.22-alpha", "v0.1.22-alpha+stage", tr::APART_STAGE_MINE.id},
        {"v0.1.22-alpha+stage", "v0.1.23-alpha", -1},
        {"v1+ostrel3", "v1", tr::APART_OSTREL_THEIRS.id},
        {"v1+stage", "v1+ostrel2+stage", tr::APART_OSTREL_MINE.id},
        {"v1+ostrel3", "v1+ostrel2", tr::APART_OSTREL_NEWER.id},
        {"v1+ostrel2", "v1+ostrel3", tr::APART_OSTREL_OLDER.id},
        {"v1+ostrel3+stage", "v1+ostrel3", tr::APART_STAGE_THEIRS.id},
        {"v1+ostrel3+1v1", "v1+stage", tr::APART_OSTREL_THEIRS.id},  // Ostrel hides the rest
        {"v1+1v1", "v1", tr::APART_TM_1V1.id},
        {"v1", "v1+1v1", tr::APART_TM_3V3.id},
        {"v1+1v1+stage", "v1+1v1+stage", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theirs) + " against " + c.mine);
        const tr::line line = version_apart_line(c.theirs, c.mine);
        EXPECT_EQ(line.id, c.id);
        EXPECT_TRUE(line.args.empty());
        if (c.id < 0) {
            EXPECT_TRUE(line.empty());
        }
    }
}

TEST(VersionLines, a_refusal_text_names_the_other_version) {
    struct Case {
        const char* text;
        int id;
    };
    const Case cases[] = {
        {"Your opponent has v1+stage, you have v1.", tr::APART_STAGE_THEIRS.id},
        {"The host has v1+ostrel3, you have v1.", tr::APART_OSTREL_THEIRS.id},
        {"The host has v2, you have v1.", -1},
        {", you have v1. The host has v1+stage", -1},  // the mark before the prefix
        {"Something else went wrong.", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const tr::line line = version_error_line(c.text, "v1");
        EXPECT_EQ(line.id, c.id);
        if (c.id < 0) {
            EXPECT_EQ(line.raw, c.text);
        }
    }
}

TEST(LobbyErrorLine, reads_the_lobbys_error_word) {
    struct Case {
        int status;
        const char* body;
        int id;
        const char* arg_name;
        const char* arg_value;
    };
    const std::string sixty(60, 'a'), forty(40, 'a');
    const std::string long_version = "{\"error\":\"version\",\"host_version\":\"" + sixty + "\"}";
    const Case cases[] = {
        {0, "{\"error\":\"full\"}", tr::ONLINE_DOWN.id, nullptr, nullptr},
        {500, "<html>", tr::LOBBY_PROBLEM.id, "status", "500"},
        {404, "{\"error\":\"no_room\"}", tr::LOBBY_NO_ROOM.id, "code", "ABC-DEF"},
        {409, "{\"error\":\"full\"}", tr::LOBBY_ROOM_FULL.id, "code", "ABC-DEF"},
        {400, "{\"error\":\"version\",\"host_version\":\"v0.1.22-alpha+stage\"}", tr::APART_STAGE_THEIRS.id, nullptr,
         nullptr},
        {400, "{\"error\":\"version\",\"host_version\":\"v0.1.23-alpha+stage\"}", tr::LOBBY_HOST_VERSION.id, "theirs",
         "v0.1.23-alpha+stage"},
        {400, "{\"error\":\"version\",\"host_version\":\"v0.1 <b>23</b>\"}", tr::LOBBY_HOST_VERSION.id, "theirs",
         "v0.1b23b"},
        {400, long_version.c_str(), tr::LOBBY_HOST_VERSION.id, "theirs", forty.c_str()},
        {400, "{\"error\":\"version\",\"host_version\":\"<>\"}", tr::LOBBY_HOST_OTHER_VERSION.id, "mine",
         "v0.1.22-alpha"},
        {400, "{\"error\":\"rom\"}", tr::LOBBY_HOST_OTHER_ROM.id, nullptr, nullptr},
        {400, "{\"error\":\"game\"}", tr::LOBBY_OTHER_GAME.id, nullptr, nullptr},
        {429, "{\"error\":\"busy\"}", tr::LOBBY_BUSY.id, nullptr, nullptr},
        {403, "{}", tr::LOBBY_PROBLEM.id, "status", "403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        qznet::http::Result answer;
        answer.status = c.status;
        answer.body = c.body;
        const tr::line line = lobby_error_line(answer, "ABC-DEF", "v0.1.22-alpha");
        EXPECT_EQ(line.id, c.id);
        if (c.arg_name) {
            EXPECT_EQ(arg(line, c.arg_name), c.arg_value);
        }
    }
}

TEST(DirectAddress, three_forms_and_port_7700_when_none_is_given) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        bool checked, missing;
    };
    const Case cases[] = {
        {"192.168.1.5", "192.168.1.5", 7700, false, false},
        {"192.168.1.5:7000", "192.168.1.5", 7000, true, false},
        {"192.168.1.5:", "192.168.1.5", 0, true, false},
        {"192.168.1.5:x", "192.168.1.5", 0, true, false},
        {":7000", "", 7000, true, false},
        {"[fe80::1]:7000", "fe80::1", 7000, true, false},
        {"[fe80::1]", "fe80::1", 7700, true, false},
        {"[fe80::1]:", "fe80::1", 7700, true, false},
        {"[fe80::1", "", 7700, true, true},
        {"fe80::1", "fe80::1", 7700, false, false},
        {"host.example:70000", "host.example", 70000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DirectAddress address = read_direct_address(c.text);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.port_form, c.checked);
        EXPECT_EQ(address.bracket_missing, c.missing);
    }
}

TEST(DirectAddress, a_join_checks_the_address_before_any_socket) {
    struct Case {
        const char* text;
        int id;
    };
    const Case cases[] = {
        {"", tr::ADDR_TYPE_FIRST.id},
        {"[fe80::1", tr::ADDR_NO_BRACKET.id},
        {"192.168.1.5:", tr::ADDR_BAD_PORT.id},
        {"192.168.1.5:x", tr::ADDR_BAD_PORT.id},
        {":7000", tr::ADDR_TYPE_FIRST.id},
        {"[]:7000", tr::ADDR_TYPE_FIRST.id},
        {"1.2.3.4:65536", tr::ADDR_BAD_PORT.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Driver d;
        d.online.last_match.valid = 1;
        OnlineSettings settings;
        settings.address = c.text;
        settings.delay = 3;
        tr::line error;
        EXPECT_FALSE(d.online.join_direct(settings, error));
        EXPECT_EQ(error.id, c.id);
        EXPECT_EQ(d.online.udp_link, nullptr);
        EXPECT_EQ(d.online.session, nullptr);
        // The common start stays.
        EXPECT_EQ(d.online.last_match.valid, 0);
        EXPECT_EQ(d.online.last_activity, 4);
        EXPECT_FALSE(d.online.auto_delay);
        EXPECT_EQ(d.online.settings.address, c.text);
    }
}

TEST(DirectAddress, the_joined_address_keeps_a_port_other_than_7700) {
    struct Case {
        const char* text;
        const char* stored;
    };
    for (const Case c : {Case{"localhost", "localhost"}, Case{"localhost:7000", "localhost:7000"},
                         Case{"localhost:7700", "localhost"}}) {
        SCOPED_TRACE(c.text);
        Driver d;
        OnlineSettings settings;
        settings.address = c.text;
        tr::line error;
        ASSERT_TRUE(d.online.join_direct(settings, error)) << error.english();
        EXPECT_EQ(d.online.join_address, c.stored);
        EXPECT_EQ(d.online.mode, 2);
        EXPECT_FALSE(d.online.session->host);
        EXPECT_EQ(d.online.session->options.session_id, 0u);
        d.online.stop();
    }
}

TEST(DirectHost, the_port_is_clamped_to_1024_65535) {
    struct Case {
        int setting, port;
    };
    for (const Case c : {Case{80, 1024}, Case{70000, 65535}, Case{40123, 40123}}) {
        SCOPED_TRACE(c.setting);
        Driver d;
        OnlineSettings settings;
        settings.port = c.setting;
        tr::line error;
        const bool ok = d.online.host_direct(settings, error);
        EXPECT_EQ(d.online.direct_port, c.port);
        if (ok) {
            EXPECT_EQ(d.online.mode, 1);
            EXPECT_TRUE(d.online.is_host);
            EXPECT_EQ(d.online.last_activity, 3);
            ASSERT_NE(d.online.session, nullptr);
            EXPECT_TRUE(d.online.session->host);
        } else {
            // Another program holds the port: the link's own text, and no session.
            EXPECT_EQ(error.id, -1);
            EXPECT_FALSE(error.raw.empty());
            EXPECT_EQ(d.online.udp_link, nullptr);
            EXPECT_EQ(d.online.session, nullptr);
        }
    }
}

TEST(DirectHost, a_taken_port_fails_with_the_links_text) {
    Driver first, second;
    OnlineSettings settings;
    settings.port = 40567;
    tr::line error;
    if (!first.online.host_direct(settings, error)) GTEST_SKIP() << "port 40567 is taken here";
    EXPECT_FALSE(second.online.host_direct(settings, error));
    EXPECT_EQ(error.id, -1);
    EXPECT_FALSE(error.raw.empty());
    EXPECT_EQ(second.online.udp_link, nullptr);
    EXPECT_EQ(second.online.mode, 0);
}

TEST(LinkQuality, the_dot_follows_delay_rollback_stalls_and_interruption) {
    struct Case {
        int delay, rollback;
        bool interrupted;
        double stalls;
        int quality;
    };
    const Case cases[] = {
        {2, 0, false, 0, 0},    {8, 0, false, 0, 1},    {7, 7, false, 0, 0},   {11, 0, false, 0, 2},
        {0, 11, false, 0, 2},   {2, 0, true, 0, 2},     {2, 0, false, 3.0, 0}, {2, 0, false, 3.1, 1},
        {2, 0, false, 10.0, 1}, {2, 0, false, 10.5, 2}, {10, 10, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " " << c.rollback << " " << c.interrupted << " " << c.stalls);
        EXPECT_EQ(link_quality(c.delay, c.rollback, c.interrupted, c.stalls), c.quality);
    }
}

TEST(LinkQuality, the_stall_sample_restarts_after_gaps_and_rates_each_second) {
    Driver d;
    Online& o = d.online;
    o.sample_stalls(5000, 40);  // the first call restarts
    EXPECT_EQ(o.quality_stalls_per_s, 0);
    o.sample_stalls(5500, 90);  // under a second: kept
    EXPECT_EQ(o.quality_stalls_per_s, 0);
    EXPECT_EQ(o.quality_stall_ms, 40);
    o.sample_stalls(6000, 140);
    EXPECT_NEAR(o.quality_stalls_per_s, 100.0 / 1000 * 1000 / 17.391304347826086, 1e-9);  // about 5.75
    EXPECT_EQ(link_quality(2, 0, false, o.quality_stalls_per_s), 1);
    o.sample_stalls(9001, 400);  // over 3 s since the sample
    EXPECT_EQ(o.quality_stalls_per_s, 0);
    o.sample_stalls(9500, 300);  // less stalled than sampled: restart
    EXPECT_EQ(o.quality_stall_ms, 300);
    EXPECT_EQ(o.quality_sampled_ms, 9500);
}

TEST(LinkStats, nothing_to_show_outside_a_match_leaves_the_record) {
    Driver d;
    Online::LinkStats out;
    out.name = "KEPT";
    for (int mode : {0, 1, 2, 3}) {
        d.online.mode = mode;
        EXPECT_FALSE(d.online.link_stats(out, true));
        EXPECT_EQ(out.name, "KEPT");
    }
}

TEST(LinkStats, a_match_fills_the_record_and_detail_only_when_asked) {
    Driver d;
    Online& o = d.online;
    qznet::SimWire wire({}, {}, 1);
    o.session = std::make_unique<qznet::Session>(&wire.end0(), o.adapter, qznet::Session::Config{},
                                                 qznet::Session::Options{}, true, std::vector<uint8_t>());
    qznet::Session& s = *o.session;
    o.mode = 3;
    o.is_host = true;
    s.peer_name = "mira";
    s.rtt = 47.5;
    s.options.input_delay = 8;
    s.max_depth = 3;
    s.jitter = 4.5;
    s.rollbacks = 4;
    s.rerun_frames = 10;
    s.skew = 0.5;
    s.frames = 100;
    s.save_ms = 50;
    s.run_ms = 100;
    s.rerun_ms = 40;
    s.hash_ms = 10;

    Online::LinkStats out;
    ASSERT_TRUE(o.link_stats(out, false));
    EXPECT_EQ(out.name, "MIRA");
    EXPECT_EQ(out.ping_ms, 48);
    EXPECT_EQ(out.delay, 8);
    EXPECT_EQ(out.rollback, 3);
    EXPECT_EQ(out.quality, 1);  // a delay of 8
    EXPECT_FALSE(out.detailed);
    EXPECT_EQ(out.jitter_ms, 0);
    EXPECT_EQ(out.frame_cost_ms, 0);
    EXPECT_EQ(out.watchers, -1);
    // A watchable match on the guest's side shows the lobby's count, never below 0.
    o.watch_code = "WATCH1";
    o.is_host = false;
    o.guest_watchers = -1;
    ASSERT_TRUE(o.link_stats(out, false));
    EXPECT_EQ(out.watchers, 0);
    o.guest_watchers = 4;
    ASSERT_TRUE(o.link_stats(out, false));
    EXPECT_EQ(out.watchers, 4);
    o.is_host = true;
    o.watch_code.clear();

    s.interrupted = true;
    ASSERT_TRUE(o.link_stats(out, true));
    EXPECT_EQ(out.quality, 2);
    EXPECT_TRUE(out.interrupted);
    EXPECT_TRUE(out.detailed);
    EXPECT_DOUBLE_EQ(out.jitter_ms, 4.5);
    EXPECT_DOUBLE_EQ(out.rollback_avg, 2.5);
    EXPECT_DOUBLE_EQ(out.ahead, 0.5);
    EXPECT_DOUBLE_EQ(out.frame_cost_ms, 2.0);
}

// The status line and the names, over a session on an in-memory wire.
class StatusText : public testing::Test {
protected:
    void with_session(const std::string& peer) {
        o.session = std::make_unique<qznet::Session>(&wire.end0(), o.adapter, qznet::Session::Config{},
                                                     qznet::Session::Options{}, o.is_host, std::vector<uint8_t>());
        o.session->peer_name = peer;
    }
    std::string named(tr::text id, const std::string& name) {
        return tr::line(id, {{"name", tr::line::from_text(name)}}).text();
    }

    tk::Tarsus board;
    Online o{board};
    qznet::SimWire wire{{}, {}, 1};
};

TEST_F(StatusText, the_lobby_phases) {
    o.lobby_active = true;
    o.room_code = "ABCDEF";
    struct Case {
        int phase;
        bool random;
        std::string opponent;
        std::string expected;
    };
    const tr::line code = tr::line::from_text("ABC-DEF");
    const Case cases[] = {
        {1, false, "", tr::str(tr::ST_GETTING_READY)},
        {2, false, "", tr::str(tr::ST_OPENING_ROOM)},
        {3, false, "", tr::str(tr::SEND_THE_CODE)},
        {3, true, "kai", named(tr::ST_CONNECTING_TO, "KAI")},
        {3, true, "", tr::str(tr::ST_CONNECTING_OPPONENT)},
        {4, false, "", tr::line(tr::ST_FINDING_ROOM, {{"code", code}}).text()},
        {5, true, "", tr::str(tr::ST_LOOKING)},
        {6, false, "kai", named(tr::ST_CONNECTING_TO, "KAI")},
        {6, false, "", tr::str(tr::ST_CONNECTING_OTHER)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.random << " " << c.opponent);
        o.lobby_phase = c.phase;
        o.random_mode = c.random;
        o.opponent_name = c.opponent;
        EXPECT_EQ(o.status_text(), c.expected);
    }

    o.lobby_phase = 4;
    o.line_position = 2;
    o.line_total = 3;
    EXPECT_EQ(o.status_text(),
              tr::line(tr::IN_LINE, {{"code", code}, {"n", tr::line::from_text("2")}, {"of", tr::line::from_text("3")}})
                  .text());
    o.line_position = 0;
    o.now_ms = 1000;
    o.join_deadline_ms = 5000;
    o.rejoin_name = "kai";
    EXPECT_EQ(o.status_text(),
              tr::line(tr::ST_WAITING_REOPEN, {{"name", tr::line::from_text("kai")}, {"code", code}}).text());
    o.rejoin_name.clear();
    EXPECT_EQ(o.status_text(), tr::line(tr::ST_WAITING_HOST_REOPEN, {{"code", code}}).text());

    o.lobby_phase = 5;
    o.players_searching = 4;
    EXPECT_EQ(o.status_text(), tr::line(tr::ST_LOOKING_N, {{"n", tr::line::from_text("3")}}).text());
    o.join_failure = tr::line::from_text("searching again");
    EXPECT_EQ(o.status_text(), "searching again");

    // The ping check comes before every phase.
    o.ping_check = true;
    o.opponent_name = "kai";
    EXPECT_EQ(o.status_text(), named(tr::ST_CHECKING_PING, "KAI"));
    o.opponent_name.clear();
    EXPECT_EQ(o.status_text(), tr::str(tr::ST_CHECKING_PING_ANON));
    o.ping_check = false;

    o.lobby_phase = 6;
    with_session("");
    o.session->started = true;
    EXPECT_EQ(o.status_text(), tr::str(tr::ST_STARTING));
}

TEST_F(StatusText, direct_play_by_mode) {
    EXPECT_EQ(o.status_text(), "");  // no session
    o.is_host = true;
    o.mode = 1;
    with_session("");
    EXPECT_EQ(o.status_text(), tr::str(tr::ST_WAITING_PLAYER));
    o.session->peer_name = "mira";
    EXPECT_EQ(o.status_text(), named(tr::ST_JOINING_YOU, "MIRA"));

    o.is_host = false;
    o.mode = 2;
    o.join_address = "host.example:7000";
    with_session("");
    EXPECT_EQ(o.status_text(), named(tr::ST_CONNECTING_TO, "host.example:7000"));  // as typed
    o.session->peer_name = "kai";
    EXPECT_EQ(o.status_text(), named(tr::ST_GETTING_SETTINGS, "KAI"));
    o.session->started = true;
    EXPECT_EQ(o.status_text(), tr::str(tr::ST_STARTING));
    o.mode = 3;
    EXPECT_EQ(o.status_text(), named(tr::ST_PLAYING, "KAI"));
    o.mode = 0;
    EXPECT_EQ(o.status_text(), "");
}

TEST_F(StatusText, names_of_the_opponent_and_the_sides) {
    EXPECT_EQ(o.peer_name(), "");
    EXPECT_EQ(o.side_name(0), "");
    EXPECT_EQ(o.side_name(1), "");
    o.opponent_name = "lobby kai";
    EXPECT_EQ(o.opponent_shown_name(), "LOBBY KAI");  // no session: the lobby's name

    o.is_host = true;
    o.player_name = "kai";
    with_session("###");  // cleans to nothing
    o.opponent_name.clear();
    EXPECT_EQ(o.peer_name(), "PLAYER 2");
    EXPECT_EQ(o.opponent_shown_name(), "PLAYER 2");
    EXPECT_EQ(o.side_name(0), "KAI");
    EXPECT_EQ(o.side_name(1), "PLAYER 2");
    o.is_host = false;
    EXPECT_EQ(o.peer_name(), "PLAYER 1");
    EXPECT_EQ(o.side_name(1), "KAI");

    o.mode = 4;
    o.watch_names[0] = "ann";
    o.watch_names[1] = "bo";
    EXPECT_EQ(o.side_name(0), "ANN");
    EXPECT_EQ(o.side_name(3), "BO");
}

TEST_F(StatusText, the_playing_rows_value) {
    const std::string blanks = "   ";
    EXPECT_EQ(o.playing_value(), blanks + tr::line(tr::N_MS, {{"n", tr::line::from_text("0")}}).text());
    with_session("kai");
    o.session->rtt = 47.6;
    o.session->interrupted = true;
    EXPECT_EQ(o.playing_value(), "KAI" + blanks + tr::line(tr::N_MS, {{"n", tr::line::from_text("48")}}).text() +
                                     blanks + tr::str(tr::MR_INTERRUPTED));
}

}  // namespace
