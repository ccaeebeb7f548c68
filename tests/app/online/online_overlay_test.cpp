// The online glue's overlay on a headless host with the menus in an off-screen window: `Online`'s
// members set by hand, the glue's kept state read back. The banner's rules in their order and
// over the menu in a room, the match-start VS banners, the link statistics and the bottom line,
// the notice card, the table banner's catch-up line, the room's page for a player left alone at
// the table, its closing when a match starts, the player's own opening of the menu in a room,
// and the online page kept in step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/game/game.h"
#include "app/loop/game_inputs.h"
#include "app/online/online_glue.h"
#include "app/online/version_tag.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "display/controls.h"
#include "localisation/tr.h"
#include "net/session.h"
#include "net/spectate_viewer.h"
#include "net/test_links.h"
#include "online/online.h"
#include "online/pages/online_pages.h"
#include "platform/png_writer.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/menu/menu_test_support.h"
#include "tests/net/room_link_fixtures.h"

namespace {

using menutest::now_ms;

std::string fmt(tr::text id, const char* name, const std::string& value) { return tr::format(id, {{name, value}}); }

// The text of the first element of the VS banner's markup that opens with `open`.
std::string vs_part(const std::string& markup, const std::string& open) {
    const size_t at = markup.find(open);
    if (at == std::string::npos) return "<none>";
    const size_t from = at + open.size();
    return markup.substr(from, markup.find("</div>", from) - from);
}

struct VsShown {
    std::string left_label, left_name, right_label, right_name, line, sub;
    bool relay = false;
    std::string left_flag, right_flag;
};

VsShown vs_shown(const std::string& markup) {
    VsShown v;
    v.left_label = vs_part(markup, "<div class=\"pl left\">");
    v.left_name = vs_part(markup, "<div class=\"nm left\">");
    v.right_label = vs_part(markup, "<div class=\"pl right\">");
    v.right_name = vs_part(markup, "<div class=\"nm right\">");
    v.line = vs_part(markup, "<span class=\"dot\"></span>");
    v.sub = vs_part(markup, "<div class=\"sub\">");
    v.relay = markup.find("class=\"line relay\"") != std::string::npos;
    v.left_flag = vs_part(markup, "<div class=\"fl left\">");
    v.right_flag = vs_part(markup, "<div class=\"fl right\">");
    return v;
}

class OnlineOverlay : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_TRUE(start());
        parts.menu = std::move(menu);
        m = parts.menu.get();
        pass.glue = &glue;
        desc = qz3test::mini_game_sound;
        rig.game->board.desc = &desc;
        online.player_name = "ANA";
        clock(now_ms);
        builder.tag = VersionTagInput{&tag_current, &run.settings, rig.game.get(), &online, games};
        builder.settings = &run.settings;
        builder.menu = m;
        builder.settings_changed = &settings_changed;
        builder.tag_current = &tag_current;
        glue.page_builder = &builder;
    }
    void TearDown() override {
        online.viewer.reset();
        online.session.reset();
        online.room_link.reset();
        online.room2.reset();
        parts.menu.reset();
        MenuTest::TearDown();
    }

    // The menu's and `Online`'s clocks at `t` ms.
    void clock(uint64_t t) {
        now_ms = t;
        online.now_ms = static_cast<double>(t);
    }
    qznet::Session& with_session(const std::string& peer) {
        online.is_host = true;
        online.session = std::make_unique<qznet::Session>(&wire.end0(), online.adapter, qznet::Session::Config{},
                                                          qznet::Session::Options{}, true, std::vector<uint8_t>());
        online.session->peer_name = peer;
        return *online.session;
    }
    Online::Room2& with_room() {
        online.room2 = std::make_unique<Online::Room2>();
        online.room2->has_state = true;
        return *online.room2;
    }
    qznet::watch::Viewer& with_viewer(uint64_t match, uint32_t lobby_frames) {
        online.viewer = std::make_unique<qznet::watch::Viewer>(online.adapter, qznet::watch::Viewer::Options{});
        online.viewer->match_id = match;
        online.viewer->started = true;
        online.viewer->state = 2;
        online.viewer->lobby_frames = lobby_frames;
        return *online.viewer;
    }
    // Both seats taken and their match playing, watched from the room.
    void watching_the_table() {
        Online::Room2& room = with_room();
        room.has_seat_a = room.has_seat_b = true;
        room.seat_a = {"ANA", "us", true};
        room.seat_b = {"BO", "fr", true};
        room.phase = "PLAYING";
        online.mode = 4;
    }
    menu_page root_page() {
        std::vector<menu_item> rows;
        for (const char* label : {"Resume", "Display", "Sound", "Game", "Online", "Controls", "Quit"})
            rows.push_back(menutest::labelled(label));
        return menutest::titled("PAUSED", rows);
    }
    // An online page whose row counts its renders.
    menu_page counted_online_page() {
        menu_item row = menutest::labelled("Watch", "", "marker");
        row.value = [this] {
            ++renders;
            return std::string("x");
        };
        return menutest::titled(tr::str(tr::P_ONLINE), {row});
    }
    bool marker_on_top() const {
        return !m->pages.empty() && !m->top_page().rows.empty() && m->top_page().rows[0].id == "marker";
    }
    void fresh_glue() {
        glue = OnlineGlue{};
        glue.page_builder = &builder;
    }
    void overlay(int32_t start_state = 0) { glue_overlay(pass, glue, start_state, now_ms); }

    apptest::HostRig rig;
    tk::GameDesc desc{};
    const tk::GameDesc* games[2] = {&desc, nullptr};
    Online online{rig.game->board};
    FrontEnd run;
    MainLoop loop;
    RunParts parts;
    OnlineGlue glue;
    PassContext pass{loop, parts, *rig.game, online, run};
    qznet::SimWire wire{{}, {}, 1};
    bool tag_current = false;
    bool settings_changed = false;
    OnlinePageBuilder builder;
    game_menu* m = nullptr;
    int renders = 0;
};

TEST_F(OnlineOverlay, the_banner_takes_the_first_rule_that_applies) {
    GameInputs inputs(pass);
    pass.game_inputs = &inputs;
    const std::string key = start_control_name(run.settings.players[0], parts.pads.pads);
    struct Case {
        const char* name;
        bool room;
        bool make_way;     // mode 3 with a session and a hand-over time
        bool interrupted;  // the session
        int ready_s;       // -1: no ready check
        int room_notice;   // 0 none
        int countdown;
        bool not_now;
        int start_state;
        bool menu_open;
        std::string expected;  // title, sub line, key, "\nhigh"
    };
    const std::string ready =
        fmt(tr::ROOM2_GET_READY_N, "n", "7") + "\n" + fmt(tr::ROOM2_YOU_PLAY, "name", "BO") + "\n";
    const std::string next = tr::str(tr::BANNER_NEXT_IN_LINE) + "\n" + fmt(tr::BANNER_MAKES_WAY, "name", "CLEO") + "\n";
    const std::string lost = fmt(tr::ROOM2_LOST_NEXT, "name", "DEE") + "\n" + tr::str(tr::ROOM2_TO_LINE) + "\n";
    const std::string stage = fmt(tr::OSTREL_STAGE_IN, "n", "4") + "\n" + tr::str(tr::OSTREL_STAGE_IN_SUB) + "\n\nhigh";
    const std::string not_now =
        tr::str(tr::OSTREL_STAGE_NOT_NOW) + "\n" + tr::str(tr::OSTREL_STAGE_NOT_NOW_SUB) + "\n\nhigh";
    const std::string press = tr::str(tr::BANNER_PRESS) + "\n\n" + key;
    const std::string rematch = tr::str(tr::BANNER_PRESS) + "\n" + tr::str(tr::BANNER_FOR_REMATCH) + "\n" + key;
    const std::string waiting =
        fmt(tr::BANNER_WAITING_FOR, "name", "CLEO") + "\n" + tr::str(tr::BANNER_TO_PRESS_START) + "\n";
    const std::string waiting_rematch =
        fmt(tr::BANNER_WAITING_FOR, "name", "CLEO") + "\n" + tr::str(tr::BANNER_TO_PRESS_REMATCH) + "\n";
    const Case cases[] = {
        {"next in line over the ready check", true, true, false, 7, 1, 4, true, 3, false, next},
        {"an interrupted session makes no way", true, true, true, 7, 0, 0, false, 0, false, ready},
        {"the ready check over the notices and Start", true, false, false, 7, 1, 4, true, 3, false, ready},
        {"lost: next is", true, false, false, -1, 1, 4, true, 3, false, lost},
        {"you play after this match", true, false, false, -1, 3, 0, false, 3, false,
         tr::str(tr::ROOM2_YOURE_NEXT) + "\n\n"},
        {"a forfeit", true, false, false, -1, 5, 0, false, 0, false,
         room2_streak_text(2) + "\n" + fmt(tr::ROOM2_FORFEIT, "name", "DEE") + "\n"},
        {"the boss stage's countdown", false, false, false, -1, 0, 4, true, 1, false, stage},
        {"the countdown not over the menu", false, false, false, -1, 0, 4, false, 1, true, press},
        {"no boss stage this time", false, false, false, -1, 0, 0, true, 2, false, not_now},
        {"press", false, false, false, -1, 0, 0, false, 1, false, press},
        {"press for a rematch", false, false, false, -1, 0, 0, false, 3, false, rematch},
        {"waiting for the other", false, false, false, -1, 0, 0, false, 2, false, waiting},
        {"waiting for the other's rematch", false, false, false, -1, 0, 0, false, 4, false, waiting_rematch},
        {"in a room only a rematch press counts", true, false, false, -1, 0, 0, false, 1, false, "\n\n"},
        {"in a room a rematch press", true, false, false, -1, 0, 0, false, 3, false, rematch},
        {"nothing", false, false, false, -1, 0, 0, false, 0, false, "\n\n"},
        {"outside a room over the menu", false, false, false, -1, 0, 0, false, 2, true, waiting},
        {"in a room never over the menu", true, false, false, 7, 0, 0, false, 0, true, "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online.room2.reset();
        online.session.reset();
        online.mode = c.make_way ? 3 : 0;
        online.make_way_ms = c.make_way ? now_ms + 2000.0 : 0;
        with_session("CLEO").interrupted = c.interrupted;
        if (c.room) {
            Online::Room2& room = with_room();
            room.seat_a = {"ANA", "us", true};
            room.seat_b = {"BO", "fr", true};
            room.has_seat_a = room.has_seat_b = true;
            room.holder = "b";
            room.streak = 2;
            room.ready_check_you = c.ready_s >= 0;
            room.ready_deadline = online.now_ms + c.ready_s * 1000.0;
            room.notice_kind = c.room_notice;
            room.notice_name = "DEE";
            room.notice_until = online.now_ms + 5000;
        }
        inputs.inputs.stage_countdown = c.countdown > 0 ? c.countdown : -1;
        inputs.inputs.reporter.not_now_until = c.not_now ? now_ms + 3000 : 0;
        if (c.menu_open)
            m->open_root(root_page());
        else
            m->close();
        overlay(c.start_state);
        EXPECT_EQ(m->banner_key, c.expected);
    }
    pass.game_inputs = nullptr;
}

TEST_F(OnlineOverlay, the_ready_check_names_whom_you_play) {
    struct Case {
        const char* holder;
        bool seat_a, seat_b;
        std::string sub;
    } cases[] = {
        {"a", true, true, fmt(tr::ROOM2_YOU_PLAY, "name", "ANA")},
        {"b", true, true, fmt(tr::ROOM2_YOU_PLAY, "name", "BO")},
        {"", true, true, fmt(tr::ROOM2_YOU_PLAY, "name", "ANA")},
        {"", false, true, fmt(tr::ROOM2_YOU_PLAY, "name", "BO")},
        {"", false, false, tr::str(tr::ROOM2_CHIP_YOUR_TURN)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("holder '") + c.holder + "' seats " + std::to_string(c.seat_a) +
                     std::to_string(c.seat_b));
        Online::Room2& room = with_room();
        room.holder = c.holder;
        room.has_seat_a = c.seat_a;
        room.has_seat_b = c.seat_b;
        if (c.seat_a) room.seat_a.name = "ANA";
        if (c.seat_b) room.seat_b.name = "BO";
        room.ready_check_you = true;
        room.ready_deadline = online.now_ms + 2500;
        overlay();
        EXPECT_EQ(m->banner_key, fmt(tr::ROOM2_GET_READY_N, "n", "3") + "\n" + c.sub + "\n");
    }
    EXPECT_EQ(glue.ready_banner_since, now_ms);

    // QZ3_ROOM2_SHOT asks for one picture of the ready check, just over a second after it showed.
    glue.shot_env_read = true;
    glue.shot_env = "ready";
    const uint64_t since = glue.ready_banner_since;
    for (uint64_t t : {since + 1000, since + 1001, since + 2000}) {
        clock(t);
        online.room2->ready_deadline = online.now_ms + 2500;
        glue.screenshot_request = false;
        overlay();
        EXPECT_EQ(glue.screenshot_request, t == since + 1001) << t - since << " ms";
    }
}

TEST_F(OnlineOverlay, in_a_room_the_banner_goes_under_the_menu_and_comes_back_when_it_closes) {
    Online::Room2& room = with_room();
    room.ready_check_you = true;
    room.ready_deadline = online.now_ms + 5000;
    const std::string shown = fmt(tr::ROOM2_GET_READY_N, "n", "5") + "\n" + tr::str(tr::ROOM2_CHIP_YOUR_TURN) + "\n";
    overlay();
    EXPECT_EQ(m->banner_key, shown);
    m->open_root(root_page());
    overlay();
    EXPECT_EQ(m->banner_key, "\n\n");
    m->close();
    overlay();
    EXPECT_EQ(m->banner_key, shown);
}

TEST_F(OnlineOverlay, the_match_start_banners_say_how_the_match_is_connected) {
    struct Case {
        const char* name;
        int kind;
        bool session;
        double rtt;
        bool relay;
        bool room;
        std::string left_label, line, sub;
    };
    const std::string press = tr::str(tr::VS_BOTH_PRESS_START);
    const std::string host = tr::str(tr::VS_PLAYER_1_HOST);
    const Case cases[] = {
        {"no session", 0, false, 0, false, false, host, tr::str(tr::VS_DIRECT), press},
        {"direct, under a ms", 0, true, 0.4, false, false, host, tr::str(tr::VS_DIRECT), press},
        {"direct", 0, true, 41.6, false, false, host, fmt(tr::VS_DIRECT_MS, "ms", "42"), press},
        {"relay, no round trip yet", 0, true, 0, true, false, host, tr::str(tr::VS_RELAY), press},
        {"relay", 0, true, 12.2, true, false, host, fmt(tr::VS_RELAY_MS, "ms", "12"), press},
        {"at a room's table", 0, true, 30, false, true, host, fmt(tr::VS_DIRECT_MS, "ms", "30"), ""},
        {"watching", 4, false, 0, true, false, tr::str(tr::VS_PLAYER_1), tr::str(tr::WATCHING_BEHIND),
         tr::str(tr::WATCHING_HOW_TO_STOP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online.session.reset();
        online.room2.reset();
        online.room_link.reset();
        m->vs_until = 0;
        online.mode = c.kind == 4 ? 4 : 3;
        online.watch_names[0] = "ANA";
        online.watch_names[1] = "BO";
        if (c.session) with_session("BO").rtt = c.rtt;
        if (c.relay) {
            online.room_link = std::make_unique<qznet::RoomLink>();
            qznet::RoomLink::Impl& impl = qznet::RoomLinkTestAccess::impl(*online.room_link);
            impl.settled = true;
            impl.settled_via_relay = true;
        }
        if (c.room) with_room();
        glue_match_start_banner(pass, glue, c.kind);
        const VsShown v = vs_shown(m->vs_markup);
        EXPECT_EQ(v.left_label, escape_rml(c.left_label));
        EXPECT_EQ(v.right_label, escape_rml(tr::str(tr::VS_PLAYER_2)));
        EXPECT_EQ(v.left_name, c.kind == 4 || c.session ? "ANA" : "");
        EXPECT_EQ(v.right_name, c.kind == 4 || c.session ? "BO" : "");
        EXPECT_EQ(v.line, escape_rml(c.line));
        EXPECT_EQ(v.sub, escape_rml(c.sub));
        EXPECT_EQ(v.relay, c.relay && c.kind == 0);
        EXPECT_EQ(m->vs_until, now_ms + 3500);
    }
}

TEST_F(OnlineOverlay, watching_in_a_room_clears_the_line_notice) {
    Online::Room2& room = with_room();
    room.notice_kind = 1;
    room.notice_until = online.now_ms + 5000;
    online.mode = 4;
    glue_match_start_banner(pass, glue, 4);
    EXPECT_EQ(room.notice_kind, 0);
}

TEST_F(OnlineOverlay, link_statistics_show_in_a_match_only_with_the_connection_display_but_always_while_watching) {
    struct Case {
        const char* name;
        int connection;
        int mode;
        bool vs_up;
        bool shown;
    } cases[] = {
        {"a match, connection off", 0, 3, false, false}, {"a match, connection on", 1, 3, false, true},
        {"a match, detailed", 2, 3, false, true},        {"a match under its VS banner", 1, 3, true, false},
        {"watching, connection off", 0, 4, false, true}, {"watching under the VS banner", 0, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_glue();
        online.viewer.reset();
        online.session.reset();
        run.settings.online.connection = c.connection;
        online.mode = c.mode;
        if (c.mode == 3) with_session("CLEO").rtt = 33;
        if (c.mode == 4) {
            with_viewer(9, 100).state = 3;
            online.watch_caught_up = true;
        }
        m->vs_until = c.vs_up ? now_ms + 1000 : 0;
        m->quality_dots("stale", 2);
        overlay();
        EXPECT_EQ(glue.link_stats_shown, c.shown);
        if (c.shown) {
            EXPECT_EQ(glue.link_stats_at, now_ms);
            EXPECT_EQ(m->net_key.find("plain"), std::string::npos) << m->net_key;
            EXPECT_EQ(glue.shown_link_stats.detailed, c.connection == 2);
        } else {
            EXPECT_EQ(m->net_key, "\nplain good");
        }
    }
}

TEST_F(OnlineOverlay, link_statistics_are_filled_every_250_ms_or_at_once_when_the_link_drops) {
    run.settings.online.connection = 1;
    online.mode = 3;
    qznet::Session& session = with_session("CLEO");
    session.rtt = 20;
    const uint64_t t0 = now_ms;
    overlay();
    ASSERT_TRUE(glue.link_stats_shown);
    EXPECT_EQ(glue.shown_link_stats.ping_ms, 20);
    session.rtt = 80;
    clock(t0 + 249);
    overlay();
    EXPECT_EQ(glue.shown_link_stats.ping_ms, 20);
    EXPECT_EQ(glue.link_stats_at, t0);
    clock(t0 + 250);
    overlay();
    EXPECT_EQ(glue.shown_link_stats.ping_ms, 80);
    session.interrupted = true;
    clock(t0 + 260);
    overlay();
    EXPECT_TRUE(glue.shown_link_stats.interrupted);
    EXPECT_EQ(glue.link_stats_at, t0 + 260);
}

TEST_F(OnlineOverlay, the_bottom_line_names_what_is_hosted_or_the_status) {
    struct Case {
        const char* name;
        int connection;
        int mode;
        bool lobby;
        bool random;
        const char* address;
        const char* code;
        bool contact;
        std::string prefix;  // before the status; "-": no line
    };
    const Case cases[] = {
        {"hosting at an address", 1, 1, false, false, "192.168.1.5:7700", "", false,
         fmt(tr::LINE_HOSTING_AT, "address", "192.168.1.5:7700") + "   "},
        {"hosting without a network", 1, 1, false, false, "", "", false,
         fmt(tr::LINE_HOSTING_AT, "address", tr::str(tr::LINE_NO_NETWORK)) + "   "},
        {"hosting a room", 2, 1, true, false, "", "ABCDEF", false,
         fmt(tr::LINE_HOSTING_ROOM, "code", "ABC-DEF") + "   "},
        {"hosting a room without its code yet", 1, 1, true, false, "", "", false,
         tr::str(tr::LINE_HOSTING_A_ROOM) + "   "},
        {"a random search", 1, 1, true, true, "", "ABCDEF", false, ""},
        {"joining", 1, 2, true, false, "", "ABCDEF", false, ""},
        {"the connection display off", 0, 1, false, false, "192.168.1.5:7700", "", false, "-"},
        {"in contact with the other side", 1, 2, false, false, "", "", true, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online.session.reset();
        run.settings.online.connection = c.connection;
        online.mode = c.mode;
        online.lobby_active = c.lobby;
        online.random_mode = c.random;
        online.direct_status = c.address;
        online.room_code = c.code;
        if (c.contact) with_session("CLEO").started = true;
        overlay();
        const std::string line = c.prefix == "-" ? "" : c.prefix + online.status_text();
        EXPECT_EQ(m->net_key, (line.empty() ? "" : "<span class=\"dot\"></span>" + escape_rml(line)) + "\nplain good");
        // Under the VS banner the line waits.
        m->vs_until = now_ms + 1000;
        overlay();
        EXPECT_EQ(m->net_key, "\nplain good");
        m->vs_until = 0;
    }
}

TEST_F(OnlineOverlay, the_notice_card_follows_the_activity) {
    struct Case {
        const char* name;
        int mode;
        bool room;
        bool drop;
        bool contact;
        bool caught_up;
        bool over;
        std::string expected;
    };
    const std::string starting = tr::str(tr::NOTICE_STARTING) + "\n";
    const Case cases[] = {
        {"the connection dropped", 3, false, true, false, false, false,
         fmt(tr::BANNER_WAITING_FOR, "name", "CLEO") + "\n" + fmt(tr::NOTICE_DROPPED, "n", "4") + "\n" +
             tr::str(tr::NOTICE_CARRIES_ON)},
        {"joining before contact", 2, false, false, false, false, false, "\n\n"},
        {"joining in contact", 2, false, false, true, false, false, starting + "<status>\n"},
        {"a watch starting", 4, false, false, false, false, false, starting + "<status>\n"},
        {"a watch under way", 4, false, false, false, true, false, "\n\n"},
        {"a watch over", 4, false, false, false, true, true, tr::str(tr::MATCH_OVER) + "\n<word>\n"},
        {"a watch starting in a room", 4, true, false, false, false, false, starting + "<status>\n"},
        {"a watch over in a room", 4, true, false, false, true, true, "\n\n"},
        {"idle", 0, false, false, false, false, false, "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online.session.reset();
        online.room2.reset();
        online.viewer.reset();
        online.mode = c.mode;
        glue.drop_notice_on = c.drop;
        qznet::Session& session = with_session("CLEO");
        session.started = c.contact;
        if (c.drop) {
            // Heard 1.5 s ago of a 5 s allowance: 4 whole seconds left.
            session.interrupted = true;
            session.options.lost_ms = 5000;
            session.now = 10000;
            session.last_heard = 8500;
        }
        if (c.room) with_room();
        if (c.mode == 4) with_viewer(5, 100).state = c.over ? 5 : 3;
        online.watch_caught_up = c.caught_up;
        overlay();
        std::string expected = c.expected;
        if (size_t at = expected.find("<status>"); at != std::string::npos)
            expected.replace(at, 8, online.status_text());
        if (size_t at = expected.find("<word>"); at != std::string::npos) expected.replace(at, 6, online.status_word());
        EXPECT_EQ(m->notice_key, expected);
    }
}

TEST_F(OnlineOverlay, the_catch_up_line_only_rises_and_never_shows_for_a_watch_near_the_live_edge) {
    struct Step {
        uint32_t lobby_frames;
        uint32_t played;
        int state;
        std::string line;
    };
    const std::string getting = tr::str(tr::WATCH_GETTING);
    auto pct = [](int n) { return fmt(tr::WATCH_CATCHING_UP, "pct", std::to_string(n)); };
    struct Watch {
        const char* name;
        uint64_t match;
        std::vector<Step> steps;
    };
    const Watch watches[] = {
        {"250 frames behind", 7, {{250, 0, 2, getting}, {250, 100, 2, getting}, {300, 250, 2, getting}}},
        {"1,000 frames behind",
         8,
         {{1000, 0, 2, getting},
          {1000, 300, 2, pct(30)},
          {2000, 400, 2, pct(30)},  // 20 % of a longer match: the shown value stays
          {2000, 1500, 2, pct(75)},
          {2000, 1500, 3, pct(75)}}},  // no longer catching up, not yet caught up
    };
    watching_the_table();
    for (const Watch& w : watches) {
        SCOPED_TRACE(w.name);
        qznet::watch::Viewer& viewer = with_viewer(w.match, w.steps[0].lobby_frames);
        for (const Step& s : w.steps) {
            SCOPED_TRACE(testing::Message() << s.played << " of " << s.lobby_frames);
            viewer.lobby_frames = s.lobby_frames;
            viewer.played = s.played;
            viewer.state = s.state;
            clock(now_ms + 100);
            overlay();
            const VsShown v = vs_shown(m->vs_markup);
            EXPECT_EQ(v.line, escape_rml(s.line));
            EXPECT_EQ(v.sub, escape_rml(tr::str(tr::WATCHING_HOW_TO_STOP)));
            EXPECT_EQ(v.left_name, "ANA");
            EXPECT_EQ(v.right_name, "BO");
            EXPECT_EQ(m->notice_key, "\n\n");
        }
        EXPECT_EQ(glue.catch_up_watch, w.match);
    }
    // Once the watch plays in real time the banner is gone and its state reset.
    online.watch_caught_up = true;
    online.viewer->state = 3;
    online.viewer->last_arrival = online.now_ms;
    overlay();
    EXPECT_EQ(glue.catch_up_shown, -1);
    EXPECT_EQ(glue.table_banner_since, 0u);
}

TEST_F(OnlineOverlay, the_table_banner_waits_3_s_before_the_status_and_steps_aside_for_the_menu) {
    Online::Room2& room = with_room();
    room.has_seat_a = room.has_seat_b = true;
    room.seat_a = {"ANA", "us", true};
    room.seat_b = {"BO", "zz", true};
    room.phase = "CONNECTING";
    room.seated = true;
    online.mode = 2;
    const uint64_t t0 = now_ms;
    overlay();
    VsShown v = vs_shown(m->vs_markup);
    EXPECT_EQ(v.line, "");
    EXPECT_EQ(v.sub, "");
    EXPECT_NE(v.left_flag.find("flag-us"), std::string::npos);
    EXPECT_EQ(v.right_flag, "");
    EXPECT_EQ(m->vs_until, t0 + 1000);
    clock(t0 + 3001);
    overlay();
    EXPECT_EQ(vs_shown(m->vs_markup).line, escape_rml(online.status_text()));
    EXPECT_EQ(glue.table_banner_since, t0);
    m->open_root(root_page());
    m->notice("stale", "card", "");
    clock(t0 + 3100);
    overlay();
    EXPECT_EQ(m->vs_until, t0 + 3100);
    EXPECT_EQ(m->notice_key, "\n\n");
    // A dropped connection's notice takes the banner's place.
    m->close();
    glue.drop_notice_on = true;
    overlay();
    EXPECT_EQ(glue.table_banner_since, 0u);
}

TEST_F(OnlineOverlay, a_player_alone_at_the_table_gets_the_rooms_page_once_per_idle_spell) {
    struct Case {
        const char* name;
        bool board_saved;
        int pos;
        bool seat_a, seat_b;
        bool opens;
    } cases[] = {
        {"alone with the board saved", true, 0, true, false, true},
        {"alone on the other seat", true, 0, false, true, true},
        {"the board no longer holds the match", false, 0, true, false, false},
        {"standing in the line", true, 2, true, false, false},
        {"both seats taken", true, 0, true, true, false},
        {"no one seated", true, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_glue();
        m->close();
        Online::Room2& room = with_room();
        room.pos = c.pos;
        room.has_seat_a = c.seat_a;
        room.has_seat_b = c.seat_b;
        online.mode = 0;
        loop.online_board = c.board_saved;
        const uint64_t t0 = now_ms;
        glue_room_page(pass, glue, t0);
        EXPECT_EQ(glue.room2_idle_since, t0);
        glue_room_page(pass, glue, t0 + 3000);
        EXPECT_FALSE(glue.room2_page_opened);
        testing::internal::CaptureStderr();
        glue_room_page(pass, glue, t0 + 3001);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(glue.room2_page_opened, c.opens);
        EXPECT_EQ(glue.room2_page_by_glue, c.opens);
        EXPECT_EQ(glue.room2_page_autoclose, c.opens);
        EXPECT_EQ(log, c.opens ? "online: Zavid 2: alone at the table: the room's page\n" : "");
    }

    // Once per spell: a later pass of the same spell opens nothing; a new spell opens it again.
    const std::string opened = "online: Zavid 2: alone at the table: the room's page\n";
    fresh_glue();
    m->close();
    Online::Room2& room = with_room();
    room.pos = 0;
    room.has_seat_a = true;
    loop.online_board = true;
    const uint64_t t0 = now_ms;
    glue_room_page(pass, glue, t0);
    testing::internal::CaptureStderr();
    glue_room_page(pass, glue, t0 + 3001);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), opened);
    m->close();
    testing::internal::CaptureStderr();
    glue_room_page(pass, glue, t0 + 20000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    online.mode = 2;
    glue_room_page(pass, glue, t0 + 20100);
    EXPECT_FALSE(glue.room2_page_opened);
    EXPECT_EQ(glue.room2_idle_since, 0u);
    online.mode = 0;
    glue_room_page(pass, glue, t0 + 30000);
    EXPECT_EQ(glue.room2_idle_since, t0 + 30000);
    testing::internal::CaptureStderr();
    glue_room_page(pass, glue, t0 + 33001);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), opened);
}

TEST_F(OnlineOverlay, the_idle_room_banner_shows_the_seats_and_the_room_code) {
    struct Case {
        const char* name;
        bool seat_a, seat_b;
        int pos;
        std::string line;
    };
    const Case cases[] = {
        {"waiting for a challenger", true, false, 0, tr::str(tr::ROOM2_WAITING)},
        {"an empty table", false, false, 3, tr::str(tr::ROOM2_WAITING)},
        {"your turn", true, true, 0, tr::str(tr::ROOM2_CHIP_YOUR_TURN) + " · " + tr::str(tr::ST_CONNECTING_OPPONENT)},
        {"in the line", true, true, 2, ""},
    };
    online.room_code = "ABCDEF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_glue();
        Online::Room2& room = with_room();
        room.has_seat_a = c.seat_a;
        room.has_seat_b = c.seat_b;
        room.seat_a = {"ANA", "us", true};
        room.seat_b = {"BO", "fr", true};
        room.pos = c.pos;
        glue_room_page(pass, glue, now_ms);
        const VsShown v = vs_shown(m->vs_markup);
        EXPECT_EQ(v.left_name, c.seat_a ? "ANA" : "?");
        EXPECT_EQ(v.right_name, c.seat_b ? "BO" : "?");
        EXPECT_EQ(v.left_flag.empty(), !c.seat_a);
        EXPECT_EQ(v.right_flag.empty(), !c.seat_b);
        EXPECT_EQ(v.line, escape_rml(c.line));
        EXPECT_EQ(v.sub, escape_rml(fmt(tr::ROOM2_CODE, "code", "ABC-DEF") + "  ·  " + tr::str(tr::ROOM2_IDLE_HINT)));
        EXPECT_EQ(m->vs_until, now_ms + 1000);
    }
}

TEST_F(OnlineOverlay, a_page_the_glue_opened_closes_when_the_next_match_starts_and_one_the_player_opened_stays) {
    struct Case {
        const char* name;
        bool autoclose;
        int mode;
        bool capture;
        bool third_page;
        bool closes;
    } cases[] = {
        {"opened by the glue, a match", true, 3, false, false, true},
        {"opened by the glue, watching", true, 4, false, false, true},
        {"opened by the player", false, 3, false, false, false},
        {"a key being captured", true, 3, true, false, false},
        {"a page over the online page's parent", true, 3, false, true, false},
        {"connecting, nothing started yet", true, 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_glue();
        with_room();
        m->close();
        m->open_root(root_page());
        if (c.third_page) m->push(menutest::titled("Display", {menutest::labelled("x")}));
        m->push(counted_online_page());
        if (c.capture) m->capture_handler = [](const SDL_Event&) { return true; };
        glue.room2_page_autoclose = c.autoclose;
        glue.room2_page_by_glue = true;
        glue.room2_page_opened = true;
        glue.room2_idle_since = 5;
        online.mode = c.mode;
        glue_room_page(pass, glue, now_ms);
        EXPECT_EQ(m->open, !c.closes);
        EXPECT_FALSE(glue.room2_page_autoclose);
        EXPECT_FALSE(glue.room2_page_by_glue);
        EXPECT_FALSE(glue.room2_page_opened);
        EXPECT_EQ(glue.room2_idle_since, 0u);
        m->capture_handler = nullptr;
    }
}

TEST_F(OnlineOverlay, the_players_own_opening_of_the_menu_in_a_room_pushes_the_rooms_page) {
    struct Case {
        const char* name;
        bool was_open;
        bool by_glue;
        bool deeper;  // a page over the root
        bool pushes;
    } cases[] = {
        {"just opened", false, false, false, true},
        {"open since the last pass", true, false, false, false},
        {"already selected by the glue", false, true, false, false},
        {"not on the root page", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_glue();
        Online::Room2& room = with_room();
        room.pos = 2;
        online.mode = 0;
        glue.menu_was_open = c.was_open;
        glue.room2_page_by_glue = c.by_glue;
        m->close();
        m->open_root(root_page());
        if (c.deeper) m->push(menutest::titled("Display", {menutest::labelled("x")}));
        const size_t depth = m->pages.size();
        glue_room_page(pass, glue, now_ms);
        EXPECT_EQ(m->pages.size(), depth + (c.pushes ? 1 : 0));
        EXPECT_EQ(glue.room2_page_by_glue, c.pushes || c.by_glue);
        EXPECT_FALSE(glue.room2_page_autoclose);
        EXPECT_FALSE(online_menu::room2_page_from_glue);
        EXPECT_TRUE(glue.menu_was_open);
        // The root's Online row was selected under the pushed page.
        if (c.pushes) {
            EXPECT_EQ(m->saved_selection.back(), desc.settings_at != 0 ? 5 : 4);
        }
    }
}

TEST_F(OnlineOverlay, the_online_page_is_rebuilt_for_a_new_view_and_refreshed_on_its_clocks) {
    struct Case {
        const char* name;
        int mode, last_mode;
        bool room;
        int view_serial;
        int view_shown;
        bool ready_check;
        bool capture;
        uint64_t since_refresh;  // ms since the page refresh time
        bool status_changed;
        const char* expected;  // "replace", "refresh" or "none"
    } cases[] = {
        {"a new view", 0, 0, true, 3, 0, false, false, 1000, false, "replace"},
        {"a new view while watching", 4, 4, true, 3, 13, false, false, 0, false, "replace"},
        {"a new view under a key capture", 3, 3, true, 3, 0, false, true, 0, false, "none"},
        {"the ready check, 250 ms", 0, 0, true, 3, 13, true, false, 250, false, "none"},
        {"the ready check, 251 ms", 0, 0, true, 3, 13, true, false, 251, false, "refresh"},
        {"a new mode", 2, 0, false, 0, 0, false, false, 0, false, "replace"},
        {"a new mode under a key capture", 3, 0, false, 0, 0, false, true, 0, false, "none"},
        {"a match, 500 ms", 3, 3, false, 0, 0, false, false, 500, false, "none"},
        {"a match, 501 ms", 3, 3, false, 0, 0, false, false, 501, false, "refresh"},
        {"joining, a new status after 251 ms", 2, 2, false, 0, 0, false, false, 251, true, "refresh"},
        {"joining, the same status", 2, 2, false, 0, 0, false, false, 251, false, "none"},
        {"joining, a new status after 250 ms", 2, 2, false, 0, 0, false, false, 250, true, "none"},
        {"a new mode under a key capture, a new status", 2, 1, false, 0, 0, false, true, 251, true, "refresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_glue();
        online.room2.reset();
        online.mode = c.mode;
        glue.last_mode = c.last_mode;
        glue.last_room_code = online.room_code_text();
        if (c.room) {
            Online::Room2& room = with_room();
            room.view_serial = c.view_serial;
            room.ready_check_you = c.ready_check;
            room.ready_deadline = online.now_ms + 9000;
        }
        glue.room2_view_shown = c.view_shown;
        glue.page_refresh_at = now_ms - c.since_refresh;
        glue.last_status_text = c.status_changed ? "an older status" : online.status_text();
        m->close();
        m->open_root(root_page());
        m->push(counted_online_page());
        if (c.capture) m->capture_handler = [](const SDL_Event&) { return true; };
        renders = 0;
        glue_online_page(pass, glue, now_ms);
        const std::string done = !marker_on_top() ? "replace" : renders > 0 ? "refresh" : "none";
        EXPECT_EQ(done, c.expected);
        if (done == "replace" && c.room) {
            EXPECT_EQ(glue.room2_view_shown, 4 * c.view_serial + 1 + (c.mode == 4 ? 2 : 0));
        }
        if (done == "refresh") {
            EXPECT_EQ(glue.page_refresh_at, now_ms);
        }
        m->capture_handler = nullptr;
    }
}

// Idle, the online page is the room browser's: a new listing builds it again. The listing's
// requests go to a closed port on this machine.
TEST_F(OnlineOverlay, idle_the_browser_builds_the_online_page_again_for_a_new_listing) {
    run.settings.online.lobby = "http://127.0.0.1:9";
    online.mode = 0;
    glue.last_mode = 0;
    glue.last_room_code = online.room_code_text();
    m->open_root(root_page());
    m->push(counted_online_page());
    m->capture_handler = [](const SDL_Event&) { return true; };
    glue_online_page(pass, glue, now_ms);
    EXPECT_TRUE(marker_on_top()) << "not under a key capture";
    m->capture_handler = nullptr;
    glue_online_page(pass, glue, now_ms);
    EXPECT_FALSE(marker_on_top());
}

// The picture of a player waiting in a room for a challenger while the ready check runs,
// written to menu-pictures/online-overlay-room.png.
TEST_F(OnlineOverlay, the_idle_room_banner_and_the_ready_check_are_drawn_over_the_game) {
    Online::Room2& room = with_room();
    room.has_seat_a = true;
    room.seat_a = {"ANA", "us", true};
    room.pos = 0;
    room.ready_check_you = true;
    room.ready_deadline = online.now_ms + 9000;
    online.room_code = "ABCDEF";
    glue_room_page(pass, glue, now_ms);
    overlay();
    clock(now_ms + 400);  // faded in
    SDL_SetRenderDrawColor(renderer, 20, 30, 60, 255);
    SDL_RenderClear(renderer);
    m->update(false);
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(read, nullptr) << SDL_GetError();
    SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(read);
    ASSERT_NE(rgba, nullptr);
    std::vector<uint32_t> pixels(size_t(rgba->w) * size_t(rgba->h));
    size_t changed = 0;
    for (int y = 0; y < rgba->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        std::memcpy(&pixels[size_t(y) * size_t(rgba->w)], row, size_t(rgba->w) * 4);
        for (int x = 0; x < rgba->w; ++x)
            if (row[x * 4] != 20 || row[x * 4 + 1] != 30 || row[x * 4 + 2] != 60) ++changed;
    }
    EXPECT_GT(changed, pixels.size() / 20) << "the banners are drawn";
    EXPECT_TRUE(write_png(menutest::output_folder() + "/online-overlay-room.png", pixels.data(), rgba->w, rgba->h));
    SDL_DestroySurface(rgba);
}

}  // namespace
