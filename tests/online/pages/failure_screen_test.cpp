// COULDN'T CONNECT: the sub-line and the steps by the failed activity and the phase it had
// reached, the failure, the problem line and the buttons.
#include <gtest/gtest.h>

#include "localisation/lookup.h"
#include "online/screens/online_screens.h"
#include "tests/online/pages/screens_test_support.h"

namespace online_menu {
namespace {

using screenstest::before;
using screenstest::Driver;
using screenstest::element_of;
using screenstest::steps_of;

class FailureScreen : public ::testing::Test {
protected:
    void SetUp() override {
        tr::set_current(0);
        d.online.status_line = tr::line::from_text("No room has that code.");
        d.settings.address = "192.168.1.20:7701";
    }
    void TearDown() override { tr::set_current(0); }
    std::string draw(int selected = 0, bool gamepad = false) {
        return failure_screen(d.online, d.settings, 0, 1, note)(selected, gamepad);
    }
    Driver d;
    std::shared_ptr<std::string> note = std::make_shared<std::string>();
};

TEST_F(FailureScreen, steps_and_sub_line_by_activity_and_failed_phase) {
    struct Case {
        int activity, phase;
        std::string room_code, opponent, room2_code, sub, steps;
    } cases[] = {
        {2, 4, "ABCDEF", "", "", "to room ABC-DEF", "CODE done, ROOM FOUND bad, CONNECT waiting, FIGHT waiting"},
        {2, 6, "ABCDEF", "kai", "", "to KAI's room ABC-DEF", "CODE done, ROOM FOUND done, CONNECT bad, FIGHT waiting"},
        {8, 4, "", "", "ABCDEF", "to room ABC-DEF", "CODE done, ROOM FOUND bad, CONNECT waiting, FIGHT waiting"},
        {8, 6, "XYZWVU", "", "ABCD", "to room XYZ-WVU", "CODE done, ROOM FOUND done, CONNECT bad, FIGHT waiting"},
        {1, 2, "", "", "", "Couldn't open a room", "ROOM OPEN bad, OPPONENT waiting, CONNECT waiting, FIGHT waiting"},
        {1, 3, "", "", "", "Couldn't open a room", "ROOM OPEN done, OPPONENT bad, CONNECT waiting, FIGHT waiting"},
        {7, 6, "", "", "", "Couldn't open a room", "ROOM OPEN done, OPPONENT done, CONNECT bad, FIGHT waiting"},
        {4, 0, "", "", "", "to 192.168.1.20:7701", "CONNECT bad, FIGHT waiting"},
        {3, 0, "", "", "", "Hosting by address", "CONNECT bad, FIGHT waiting"},
        {0, 0, "", "", "", "Hosting by address", "CONNECT bad, FIGHT waiting"},
        {9, 6, "", "", "", "Hosting by address", "CONNECT bad, FIGHT waiting"},
        {5, 5, "", "", "", "Finding a random opponent", "SEARCH bad, FOUND waiting, CONNECT waiting, FIGHT waiting"},
        {5, 3, "", "", "", "Finding a random opponent", "SEARCH done, FOUND done, CONNECT waiting, FIGHT waiting"},
        {5, 6, "", "", "", "Finding a random opponent", "SEARCH done, FOUND done, CONNECT bad, FIGHT waiting"},
        {6, 0, "", "", "", "Watching a match", "FIND bad, START waiting, CATCH UP waiting, WATCH waiting"},
        {6, 6, "", "", "", "Watching a match", "FIND bad, START waiting, CATCH UP waiting, WATCH waiting"},
    };
    for (const Case& c : cases) {
        d.online.last_activity = c.activity;
        d.online.status_kind = c.phase;
        d.online.room_code = c.room_code;
        d.online.opponent_name = c.opponent;
        d.online.room2_code = c.room2_code;
        const std::string s = draw();
        EXPECT_EQ(element_of(s, "sub"), c.sub) << c.activity << " " << c.phase;
        EXPECT_EQ(steps_of(s), c.steps) << c.activity << " " << c.phase;
        EXPECT_EQ(element_of(s, "title red"), "COULDN'T CONNECT");
    }
}

TEST_F(FailureScreen, failure_problem_buttons_and_foot) {
    d.online.last_activity = 2;
    d.online.status_kind = 4;
    d.online.room_code = "ABCDEF";
    d.online.opponent_name = "kai";
    EXPECT_EQ(element_of(draw(), "status plain"), "No room has that code.");
    EXPECT_EQ(draw().find("problem"), std::string::npos);
    EXPECT_EQ(element_of(draw(1), "btns"),
              "<div class=\"row btn\" id=\"r0\">TRY AGAIN</div>"
              "<div class=\"row btn selected\" id=\"r1\">BACK</div>");
    *note = "Still <no> room & no code";
    d.online.status_line = tr::line::from_text("a < b & c");
    const std::string s = draw(0, true);
    EXPECT_EQ(element_of(s, "problem"), "Still &lt;no&gt; room &amp; no code");
    EXPECT_EQ(element_of(s, "status plain"), "a &lt; b &amp; c");
    EXPECT_TRUE(before(s, "class=\"status plain\"", "class=\"problem\""));
    EXPECT_TRUE(before(s, "class=\"problem\"", "class=\"btns\""));
    EXPECT_EQ(element_of(s, "foot"),
              "<div class=\"hint\"><div class=\"key\">A</div><div>select</div></div>"
              "<div class=\"hint\"><div class=\"key\">B</div><div>back</div></div>");
    // A typed address that holds markup comes out escaped once.
    d.online.last_activity = 4;
    d.settings.address = "[fe80::1]<x>&";
    EXPECT_EQ(element_of(draw(), "sub"), "to [fe80::1]&lt;x&gt;&amp;");
}

}  // namespace
}  // namespace online_menu
