// The end of a played match: the two sides, the score, the figures, the buttons and what PLAY
// AGAIN will do.
#include <gtest/gtest.h>

#include "localisation/lookup.h"
#include "online/screens/online_screens.h"
#include "tests/online/pages/screens_test_support.h"

namespace online_menu {
namespace {

using screenstest::before;
using screenstest::count_of;
using screenstest::Driver;
using screenstest::element_of;

class MatchOver : public ::testing::Test {
protected:
    void SetUp() override {
        tr::set_current(0);
        Online::LastMatch& m = d.online.last_match;
        m.valid = 1;
        m.reason = tr::line(tr::NET_YOU_LEFT);
        m.opponent = "KAI";
        m.country[0] = "GB";
        m.country[1] = "jp";
        d.settings.name = "mira";
        d.settings.address = "192.168.1.20";
    }
    void TearDown() override { tr::set_current(0); }
    std::string draw(int new_opponent_row = -1, int selected = 0, bool gamepad = false) {
        return match_over_screen(d.online, d.settings, 0, new_opponent_row, new_opponent_row >= 0 ? 2 : 1, note)(
            selected, gamepad);
    }
    Driver d;
    std::shared_ptr<std::string> note = std::make_shared<std::string>();
};

TEST_F(MatchOver, each_side_in_its_place_with_the_flag_outside) {
    Online::LastMatch& m = d.online.last_match;
    m.was_host = 1;
    EXPECT_EQ(element_of(draw(), "mini"),
              "<div class=\"n me\"><img class=\"flag\" sprite=\"flag-gb\"/>mira</div>"
              "<div class=\"vs\">VS</div>"
              "<div class=\"n\">KAI<img class=\"flag\" sprite=\"flag-jp\"/></div>");
    m.was_host = 0;
    m.matches_won[0] = 2;
    m.matches_won[1] = 1;
    m.country[1] = "zz";
    EXPECT_EQ(element_of(draw(), "mini"),
              "<div class=\"n\"><img class=\"flag\" sprite=\"flag-gb\"/>KAI</div>"
              "<div class=\"score\">2 \u2013 1</div>"
              "<div class=\"n me\">mira</div>");
    m.opponent.clear();
    EXPECT_NE(draw().find("/>?</div>"), std::string::npos);
}

TEST_F(MatchOver, figures_and_title) {
    struct Case {
        int seconds, ping;
        bool lost, relayed;
        std::string title, stats;
    } cases[] = {
        {59, 48, false, false, "<div class=\"title\">MATCH OVER</div>",
         "<div class=\"stat\"><div class=\"v\">0:59</div><div class=\"l\">PLAYED</div></div>"
         "<div class=\"stat\"><div class=\"v\">48 ms</div><div class=\"l\">PING</div></div>"
         "<div class=\"stat\"><div class=\"v good\">DIRECT</div><div class=\"l\">CONNECTION</div></div>"},
        {600, 0, false, true, "<div class=\"title\">MATCH OVER</div>",
         "<div class=\"stat\"><div class=\"v\">10:00</div><div class=\"l\">PLAYED</div></div>"
         "<div class=\"stat\"><div class=\"v\">0 ms</div><div class=\"l\">PING</div></div>"
         "<div class=\"stat\"><div class=\"v relay\">RELAY</div><div class=\"l\">CONNECTION</div></div>"},
        {3725, 310, true, false, "<div class=\"title red\">CONNECTION LOST</div>",
         "<div class=\"stat\"><div class=\"v\">62:05</div><div class=\"l\">PLAYED</div></div>"
         "<div class=\"stat\"><div class=\"v\">310 ms</div><div class=\"l\">LAST PING</div></div>"
         "<div class=\"stat\"><div class=\"v good\">DIRECT</div><div class=\"l\">CONNECTION</div></div>"},
    };
    for (const Case& c : cases) {
        Online::LastMatch& m = d.online.last_match;
        m.seconds = c.seconds;
        m.ping_ms = c.ping;
        m.lost = c.lost;
        m.relayed = c.relayed;
        const std::string s = draw();
        EXPECT_NE(s.find("<div class=\"col\">" + c.title + "<div class=\"mini\">"), std::string::npos) << s;
        EXPECT_EQ(element_of(s, "stats"), c.stats);
        EXPECT_EQ(element_of(s, "sub"), "You left the match.");
    }
}

TEST_F(MatchOver, the_note_says_what_play_again_does) {
    struct Case {
        bool via_lobby, was_host, lost;
        std::string opponent, code, note;
    } cases[] = {
        {false, false, false, "KAI", "", "Play again joins 192.168.1.20 again: KAI hosts first"},
        {false, false, false, "", "", "Play again joins 192.168.1.20 again: your opponent hosts first"},
        {false, true, false, "KAI", "", "Play again waits for KAI on the same address"},
        {false, true, false, "", "", "Play again waits for your opponent on the same address"},
        {true, false, false, "KAI", "ABCDEF", "Play again joins ABC-DEF as soon as KAI opens it"},
        {true, false, false, "", "ABCDEF", "Play again joins ABC-DEF as soon as your opponent opens it"},
        {true, false, false, "KAI", "ABCDE", "Play again joins  as soon as KAI opens it"},
        {true, true, false, "KAI", "ABCDEF", "Play again keeps your room code: KAI joins it again"},
        {true, true, false, "", "ABCDEF", "Play again keeps your room code: your opponent joins it again"},
        {true, true, true, "KAI", "ABCDEF",
         "Usually a Wi-Fi drop or a game closed. Play again keeps your room code: KAI joins it again"},
        // The opponent's name goes in as it is and the note is escaped as a whole, once.
        {false, true, false, "K<&>", "", "Play again waits for K&lt;&amp;&gt; on the same address"},
    };
    for (const Case& c : cases) {
        Online::LastMatch& m = d.online.last_match;
        m.via_lobby = c.via_lobby;
        m.was_host = c.was_host;
        m.lost = c.lost;
        m.opponent = c.opponent;
        m.room_code = c.code;
        EXPECT_EQ(element_of(draw(), "note"), c.note);
    }
}

TEST_F(MatchOver, buttons_problem_and_foot) {
    EXPECT_EQ(element_of(draw(), "btns"),
              "<div class=\"row btn selected\" id=\"r0\">PLAY AGAIN</div>"
              "<div class=\"row btn\" id=\"r1\">BACK</div>");
    EXPECT_EQ(element_of(draw(1, 1), "btns"),
              "<div class=\"row btn\" id=\"r0\">PLAY AGAIN</div>"
              "<div class=\"row btn selected\" id=\"r1\">NEW OPPONENT</div>"
              "<div class=\"row btn\" id=\"r2\">BACK</div>");
    EXPECT_EQ(draw().find("problem"), std::string::npos);
    *note = "Couldn't <start> & stop";
    const std::string s = draw(-1, 0, true);
    EXPECT_EQ(element_of(s, "problem"), "Couldn't &lt;start&gt; &amp; stop");
    EXPECT_TRUE(before(s, "class=\"stats\"", "class=\"problem\""));
    EXPECT_TRUE(before(s, "class=\"problem\"", "class=\"btns\""));
    EXPECT_TRUE(before(s, "class=\"btns\"", "class=\"note\""));
    EXPECT_EQ(element_of(s, "foot"),
              "<div class=\"hint\"><div class=\"key\">A</div><div>select</div></div>"
              "<div class=\"hint\"><div class=\"key\">B</div><div>play solo</div></div>");
    // The player's name as entered, escaped.
    d.settings.name = "<me>";
    d.online.last_match.was_host = 1;
    EXPECT_NE(draw().find("/>&lt;me&gt;</div>"), std::string::npos);
    EXPECT_EQ(count_of(draw(), "&amp;lt;"), 0u);
}

}  // namespace
}  // namespace online_menu
