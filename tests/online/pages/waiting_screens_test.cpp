// The waiting screens: a Quick Match, a room through the lobby for its host and its guest, and
// play by address, with their steps by lobby phase and connection.
#include <gtest/gtest.h>

#include <SDL3/SDL_timer.h>

#include "localisation/lookup.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"
#include "tests/online/pages/screens_test_support.h"

namespace online_menu {
namespace {

using screenstest::count_of;
using screenstest::Driver;
using screenstest::element_of;
using screenstest::steps_of;

class WaitingScreens : public ::testing::Test {
protected:
    void SetUp() override {
        tr::set_current(0);
        copied_note = {};
    }
    void TearDown() override {
        tr::set_current(0);
        copied_note = {};
    }
    Driver d;
};

TEST_F(WaitingScreens, quick_match_steps_by_phase_and_connection) {
    struct Case {
        int phase;
        bool session, started;
        std::string title, sub, steps;
    } cases[] = {
        {5, false, false, "FINDING AN OPPONENT", "&nbsp;", "SEARCH now, FOUND waiting, CONNECT waiting, FIGHT waiting"},
        {1, false, false, "FINDING AN OPPONENT", "&nbsp;", "SEARCH now, FOUND waiting, CONNECT waiting, FIGHT waiting"},
        {3, false, false, "OPPONENT FOUND", "<img class=\"flag\" sprite=\"flag-de\"/>KAI",
         "SEARCH done, FOUND done, CONNECT now, FIGHT waiting"},
        {6, true, false, "OPPONENT FOUND", "<img class=\"flag\" sprite=\"flag-de\"/>MIRA",
         "SEARCH done, FOUND done, CONNECT now, FIGHT waiting"},
        {6, true, true, "OPPONENT FOUND", "<img class=\"flag\" sprite=\"flag-de\"/>MIRA",
         "SEARCH done, FOUND done, CONNECT done, FIGHT now"},
    };
    for (const Case& c : cases) {
        Driver fresh;
        Online& o = fresh.online;
        o.mode = 2;
        o.random_mode = true;
        o.lobby_active = true;
        o.lobby_phase = c.phase;
        o.opponent_name = "kai";
        o.opponent_country = "DE";
        if (c.session) fresh.with_session("mira", c.started);
        const std::string s = random_screen(o, 0)(0, false);
        EXPECT_EQ(element_of(s, "title"), c.title) << c.phase;
        EXPECT_EQ(element_of(s, "sub"), c.sub) << c.phase;
        EXPECT_EQ(steps_of(s), c.steps) << c.phase << " " << c.started;
        EXPECT_EQ(element_of(s, "status"), o.status_text());
        EXPECT_EQ(element_of(s, "btns"), "<div class=\"row btn selected\" id=\"r0\">STOP</div>");
    }
}

TEST_F(WaitingScreens, quick_match_opponent_without_a_name_and_the_watching_note) {
    Online& o = d.online;
    o.mode = 2;
    o.random_mode = o.lobby_active = true;
    o.lobby_phase = 3;
    o.opponent_name = "<>";  // cleans to nothing
    o.opponent_country = "zz";
    EXPECT_EQ(element_of(random_screen(o, 0)(0, false), "sub"), "Your opponent");
    o.opponent_country = "br";
    const std::string quiet = random_screen(o, 0)(0, true);
    EXPECT_EQ(element_of(quiet, "sub"), "<img class=\"flag\" sprite=\"flag-br\"/>Your opponent");
    EXPECT_EQ(quiet.find("note quiet"), std::string::npos);
    EXPECT_NE(quiet.find("<div class=\"key\">B</div><div>play solo while you wait</div>"), std::string::npos);
    o.watch_feature = true;
    EXPECT_EQ(element_of(random_screen(o, 0)(0, true), "note quiet"), "Quick Match games can be watched by anyone.");
}

TEST_F(WaitingScreens, room_host_steps_by_phase_and_connection) {
    struct Case {
        int phase;
        bool started;
        std::string steps;
    } cases[] = {
        {1, false, "ROOM OPEN now, OPPONENT waiting, CONNECT waiting, FIGHT waiting"},
        {2, false, "ROOM OPEN now, OPPONENT waiting, CONNECT waiting, FIGHT waiting"},
        {3, false, "ROOM OPEN done, OPPONENT now, CONNECT waiting, FIGHT waiting"},
        {6, false, "ROOM OPEN done, OPPONENT done, CONNECT now, FIGHT waiting"},
        {6, true, "ROOM OPEN done, OPPONENT done, CONNECT done, FIGHT now"},
        {3, true, "ROOM OPEN done, OPPONENT now, CONNECT done, FIGHT now"},
    };
    for (const Case& c : cases) {
        Driver fresh;
        Online& o = fresh.online;
        o.mode = 1;
        o.is_host = o.lobby_active = true;
        o.lobby_phase = c.phase;
        o.room_code = "ABCDEF";
        fresh.with_session("", c.started);
        const std::string s = room_code_screen(o, true, 0, 1)(0, false);
        EXPECT_EQ(steps_of(s), c.steps) << c.phase << " " << c.started;
        EXPECT_EQ(element_of(s, "title"), "YOUR ROOM CODE");
        EXPECT_EQ(element_of(s, "btns"),
                  "<div class=\"row btn selected\" id=\"r0\">COPY CODE</div>"
                  "<div class=\"row btn\" id=\"r1\">STOP</div>");
    }
}

TEST_F(WaitingScreens, room_host_code_boxes_listing_and_status) {
    Online& o = d.online;
    o.mode = 1;
    o.is_host = o.lobby_active = true;
    o.lobby_phase = 3;
    o.room_code = "ABCDEF";
    const std::string s = room_code_screen(o, true, 0, 1)(1, false);
    EXPECT_NE(s.find("<div class=\"title\">YOUR ROOM CODE</div><div style=\"margin-top: 28dp\"><div class=\"codes\">"
                     "<div class=\"box big\">A</div><div class=\"box big\">B</div><div class=\"box big\">C</div>"
                     "<div class=\"dash y\"></div><div class=\"box big\">D</div><div class=\"box big\">E</div>"
                     "<div class=\"box big\">F</div></div></div>"),
              std::string::npos)
        << s;
    EXPECT_EQ(element_of(s, "status"), "Send it to your opponent: they choose Online &gt; Enter code and type it");
    o.room_code = "ABC";
    EXPECT_EQ(count_of(room_code_screen(o, true, 0, 1)(1, false), "<div class=\"box big\"></div>"), 6u);

    o.listed_as = "KAI'S <ROOM>";
    EXPECT_EQ(element_of(room_code_screen(o, true, 0, 1)(1, false), "sub"), "Listed in Rooms as KAI'S &lt;ROOM&gt;");

    // A lobby retry shows as a bad status; a copy of this activity's code wins over it, for a while.
    o.join_failure = tr::line(tr::LOBBY_TROUBLE);
    EXPECT_EQ(element_of(room_code_screen(o, true, 0, 1)(1, false), "status bad"),
              "Having trouble reaching the online service: still trying...");
    o.activity_generation = 4;
    copied_note = {4, SDL_GetTicks() + 4000};
    const std::string copied = room_code_screen(o, true, 0, 1)(1, false);
    EXPECT_EQ(element_of(copied, "status good"), "Copied: paste it to your opponent");
    EXPECT_EQ(copied.find("status bad"), std::string::npos);
    // Another activity since, or the time over: no note.
    o.activity_generation = 5;
    EXPECT_EQ(room_code_screen(o, true, 0, 1)(1, false).find("status good"), std::string::npos);
    o.activity_generation = 4;
    copied_note.until_ms = SDL_GetTicks();
    EXPECT_EQ(room_code_screen(o, true, 0, 1)(1, false).find("status good"), std::string::npos);
}

TEST_F(WaitingScreens, room_guest_steps_sub_line_and_reason) {
    struct Case {
        int phase;
        bool session, started;
        std::string opponent, sub, steps, why;
    } cases[] = {
        {4, false, false, "", "&nbsp;", "CODE done, ROOM FOUND now, CONNECT waiting, FIGHT waiting", ""},
        {4, false, false, "kai", "<img class=\"flag\" sprite=\"flag-fr\"/>KAI's room",
         "CODE done, ROOM FOUND now, CONNECT waiting, FIGHT waiting", ""},
        {6, true, false, "kai", "<img class=\"flag\" sprite=\"flag-fr\"/>MIRA's room",
         "CODE done, ROOM FOUND done, CONNECT now, FIGHT waiting",
         "<span class=\"why\">Directly first, then through the relay. Usually a few seconds.</span>"},
        {6, true, true, "", "<img class=\"flag\" sprite=\"flag-fr\"/>MIRA's room",
         "CODE done, ROOM FOUND done, CONNECT done, FIGHT now", ""},
    };
    for (const Case& c : cases) {
        Driver fresh;
        Online& o = fresh.online;
        o.mode = 2;
        o.lobby_active = true;
        o.lobby_phase = c.phase;
        o.room_code = "ABCDEF";
        o.opponent_name = c.opponent;
        o.opponent_country = "FR";
        if (c.session) fresh.with_session("mira", c.started);
        const std::string s = room_code_screen(o, false, -1, 0)(0, true);
        EXPECT_EQ(element_of(s, "title"), "JOINING ABC-DEF");
        EXPECT_EQ(element_of(s, "sub"), c.sub) << c.phase;
        EXPECT_EQ(steps_of(s), c.steps) << c.phase;
        EXPECT_EQ(element_of(s, "status"), o.status_text() + c.why);
        EXPECT_EQ(element_of(s, "btns"), "<div class=\"row btn selected\" id=\"r0\">STOP</div>");
        EXPECT_NE(s.find("<div class=\"key\">B</div><div>back to the game</div>"), std::string::npos);
    }
}

TEST_F(WaitingScreens, direct_host_addresses) {
    Online& o = d.online;
    o.mode = 1;
    o.is_host = true;
    struct Case {
        int port, records;
        std::string own, shown;
    } cases[] = {
        {7700, 1, "192.168.1.20", "<div class=\"address\">192.168.1.20</div>"},
        {7701, 1, "192.168.1.20", "<div class=\"address\">192.168.1.20:7701</div>"},
        {7700, 0, "", "<div class=\"address\">No network</div>"},
    };
    for (const Case& c : cases) {
        o.direct_port = c.port;
        o.direct_status = c.own;
        o.local_addresses.assign(c.records, {c.own, "eth0"});
        const std::string s = direct_screen(o, d.settings, true, 0)(0, false);
        EXPECT_NE(s.find("<div class=\"title\">WAITING FOR A PLAYER</div><div class=\"sub\">On your network, or a VPN: "
                         "they choose Play by address, then Join by address, and type this</div>" +
                         c.shown),
                  std::string::npos)
            << s;
    }
    for (int count : {2, 3, 4, 8}) {
        o.direct_port = 7701;
        o.local_addresses.clear();
        for (int i = 0; i < count; ++i)
            o.local_addresses.push_back(
                {"10.0.0." + std::to_string(i + 1), i == 1 ? "" : "Wi-Fi <" + std::to_string(i) + ">"});
        const std::string s = direct_screen(o, d.settings, true, 0)(0, false);
        const std::string list = element_of(s, count >= 4 ? "addresses many" : "addresses");
        EXPECT_EQ(count_of(list, "<div class=\"addr\">"), size_t(std::min(count, 6))) << count;
        EXPECT_NE(list.find("<div class=\"addr\"><span class=\"ip\">10.0.0.1:7701</span><span class=\"nic\">Wi-Fi "
                            "&lt;0&gt;</span></div><div class=\"addr\"><span class=\"ip\">10.0.0.2:7701</span><span "
                            "class=\"nic\"> </span></div>"),
                  std::string::npos)
            << list;
        EXPECT_EQ(list.find("10.0.0.7"), std::string::npos);
        EXPECT_NE(element_of(s, "sub").find("the one on the network you share"), std::string::npos);
    }
}

TEST_F(WaitingScreens, direct_steps_for_host_and_guest) {
    struct Case {
        bool host, session, started;
        std::string opponent, steps;
    } cases[] = {
        {true, false, false, "", "OPPONENT now, CONNECT waiting, FIGHT waiting"},
        {true, true, false, "", "OPPONENT done, CONNECT now, FIGHT waiting"},
        {true, true, true, "kai", "OPPONENT done, CONNECT done, FIGHT now"},
        {false, false, false, "", "CONNECT now, FIGHT waiting"},
        {false, true, true, "", "CONNECT done, FIGHT now"},
    };
    for (const Case& c : cases) {
        Driver fresh;
        Online& o = fresh.online;
        o.mode = c.host ? 1 : 2;
        o.is_host = c.host;
        o.join_address = "Host.Example:7701";
        fresh.settings.address = "Host.Example:7701";
        if (c.session) fresh.with_session(c.opponent.empty() ? "mira" : c.opponent, c.started);
        const std::string s = direct_screen(o, fresh.settings, c.host, 0)(0, false);
        EXPECT_EQ(steps_of(s), c.steps) << c.host << c.session << c.started;
        EXPECT_EQ(element_of(s, "status"), o.status_text());
        if (!c.host) {
            // The address exactly as it is stored.
            EXPECT_EQ(element_of(s, "title"), "JOINING Host.Example:7701");
            EXPECT_EQ(element_of(s, "sub"), "By address");
        }
    }
}

}  // namespace
}  // namespace online_menu
