// WATCHING and the MATCH OVER screen of a watched match, on `Online` set directly.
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
using screenstest::steps_of;

class WatchingScreens : public ::testing::Test {
protected:
    void SetUp() override {
        tr::set_current(0);
        d.online.mode = 4;
        d.online.watch_code = "ABCDEF";
    }
    void TearDown() override { tr::set_current(0); }
    Driver d;
};

TEST_F(WatchingScreens, steps_follow_the_viewer_and_the_catch_up) {
    struct Case {
        bool viewer;
        int phase;
        bool caught_up;
        std::string steps;
    } cases[] = {
        {false, 0, false, "FIND now, START waiting, CATCH UP waiting, WATCH waiting"},
        {false, 0, true, "FIND now, START waiting, CATCH UP waiting, WATCH waiting"},
        {true, 0, false, "FIND done, START now, CATCH UP waiting, WATCH waiting"},
        {true, 1, true, "FIND done, START now, CATCH UP waiting, WATCH waiting"},
        {true, 2, false, "FIND done, START done, CATCH UP now, WATCH waiting"},
        {true, -1, false, "FIND done, START done, CATCH UP now, WATCH waiting"},
        {true, 4, true, "FIND done, START done, CATCH UP done, WATCH now"},
        {true, 5, true, "FIND done, START done, CATCH UP done, WATCH now"},
    };
    for (const Case& c : cases) {
        d.online.viewer.reset();
        if (c.viewer) {
            d.online.viewer = std::make_unique<qznet::watch::Viewer>(d.online.adapter, qznet::watch::Viewer::Options{});
            d.online.viewer->state = c.phase;
        }
        d.online.watch_caught_up = c.caught_up;
        const std::string m = watching_screen(d.online, 0)(0, false);
        EXPECT_EQ(steps_of(m), c.steps) << c.viewer << " " << c.phase << " " << c.caught_up;
        EXPECT_EQ(element_of(m, "title"), "WATCHING ABC-DEF");
        EXPECT_EQ(element_of(m, "status"), d.online.status_word());
        EXPECT_FALSE(element_of(m, "status").empty());
    }
}

TEST_F(WatchingScreens, sub_line_names_the_players_with_their_flags) {
    struct Case {
        std::string names[2], countries[2], sub;
    } cases[] = {
        {{"", ""}, {"GB", "JP"}, "&nbsp;"},
        {{"kai", "mira"},
         {"GB", "JP"},
         "<img class=\"flag\" sprite=\"flag-gb\"/>KAI \u00A0vs\u00A0 MIRA<img class=\"flag r\" sprite=\"flag-jp\"/>"},
        // A country outside the table, or none, leaves the flag out and keeps the name.
        {{"kai", "mira"}, {"ZZ", ""}, "KAI \u00A0vs\u00A0 MIRA"},
        {{"kai", ""}, {"", ""}, "KAI \u00A0vs\u00A0 "},
    };
    for (const Case& c : cases) {
        for (int side : {0, 1}) {
            d.online.watch_names[side] = c.names[side];
            d.online.watch_countries[side] = c.countries[side];
        }
        const std::string m = watching_screen(d.online, 3)(3, true);
        EXPECT_EQ(element_of(m, "sub"), c.sub) << c.names[0];
        EXPECT_EQ(element_of(m, "btns"), "<div class=\"row btn selected\" id=\"r3\">STOP</div>");
        EXPECT_TRUE(before(m, "class=\"stepsat\"", "class=\"status\""));
        EXPECT_NE(m.find("<div class=\"key\">A</div><div>select</div>"), std::string::npos);
        EXPECT_NE(m.find("<div class=\"key\">B</div><div>close the menu</div>"), std::string::npos);
    }
}

class WatchOver : public WatchingScreens {
protected:
    void SetUp() override {
        WatchingScreens::SetUp();
        d.online.mode = 0;
        Online::LastMatch& m = d.online.last_match;
        m.valid = m.watched = 1;
        m.watched_names[0] = "KAI";
        m.watched_names[1] = "MIRA";
        m.country[0] = "gb";
        m.country[1] = "qq";
        m.reason = tr::line::from_text("The match ended.");
    }
};

TEST_F(WatchOver, names_score_and_the_time_watched) {
    struct Case {
        int wins[2], seconds;
        std::string middle, watched;
    } cases[] = {
        {{0, 0}, 59, "<div class=\"vs\">VS</div>", "You watched 0:59."},
        {{2, 1}, 600, "<div class=\"score\">2 \u2013 1</div>", "You watched 10:00."},
        {{0, 1}, 3725, "<div class=\"score\">0 \u2013 1</div>", "You watched 62:05."},
        {{0, 0}, 0, "<div class=\"vs\">VS</div>", "You watched 0:00."},
    };
    for (const Case& c : cases) {
        Online::LastMatch& m = d.online.last_match;
        m.matches_won[0] = c.wins[0];
        m.matches_won[1] = c.wins[1];
        m.seconds = c.seconds;
        const std::string s = watch_over_screen(d.online, 0, 1, std::make_shared<std::string>())(1, false);
        EXPECT_EQ(element_of(s, "mini"), "<div class=\"n\"><img class=\"flag\" sprite=\"flag-gb\"/>KAI</div>" +
                                             c.middle + "<div class=\"n\">MIRA</div>");
        EXPECT_EQ(element_of(s, "sub"), "The match ended. " + c.watched);
        EXPECT_EQ(element_of(s, "title"), "MATCH OVER");
    }
}

TEST_F(WatchOver, buttons_note_and_problem) {
    auto note = std::make_shared<std::string>();
    const std::string both = watch_over_screen(d.online, 0, 1, note)(1, false);
    EXPECT_EQ(element_of(both, "btns"),
              "<div class=\"row btn\" id=\"r0\">WATCH AGAIN</div>"
              "<div class=\"row btn selected\" id=\"r1\">BACK</div>");
    EXPECT_EQ(both.find("problem"), std::string::npos);
    const std::string alone = watch_over_screen(d.online, -1, 0, note)(0, true);
    EXPECT_EQ(element_of(alone, "btns"), "<div class=\"row btn selected\" id=\"r0\">BACK</div>");
    EXPECT_EQ(element_of(alone, "note"), "Watch again follows the same watch code: their next match, if they play on");
    EXPECT_NE(alone.find("<div class=\"key\">B</div><div>play solo</div>"), std::string::npos);
    // The renderer reads the note on every render.
    *note = "No match <here> & now";
    const std::string failed = watch_over_screen(d.online, -1, 0, note)(0, true);
    EXPECT_EQ(element_of(failed, "problem"), "No match &lt;here&gt; &amp; now");
    EXPECT_TRUE(before(failed, "class=\"sub\"", "class=\"problem\""));
    EXPECT_TRUE(before(failed, "class=\"problem\"", "class=\"btns\""));
}

TEST_F(WatchOver, outside_texts_are_escaped_once) {
    Online::LastMatch& m = d.online.last_match;
    m.watched_names[0] = "A<B";
    m.watched_names[1] = "C&D";
    m.reason = tr::line::from_text("lost <link> & more");
    const std::string s = watch_over_screen(d.online, -1, 0, nullptr)(0, false);
    EXPECT_NE(s.find(">A&lt;B</div>"), std::string::npos);
    EXPECT_NE(s.find("<div class=\"n\">C&amp;D</div>"), std::string::npos);
    EXPECT_EQ(element_of(s, "sub"), "lost &lt;link&gt; &amp; more You watched 0:00.");
    EXPECT_EQ(count_of(s, "&amp;amp;"), 0u);
}

}  // namespace
}  // namespace online_menu
