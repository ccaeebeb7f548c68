// The markup of the room screen, the Zavid 2 room screen and the create-room screen, in
// English, from states set directly on `Online`, its Zavid 2 record and the page's rows. The
// kit's pieces (flags, the foot, a listed room's title) are its own tests' business: here they
// are written through the kit, so that each case pins what these screens add around them.

#include <SDL3/SDL_timer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"
#include "online/online.h"
#include "online/pages/online_kit.h"
#include "online/pages/online_pages.h"
#include "online/pages/text_entry.h"
#include "online/screens/create_room_parts.h"
#include "online/screens/online_screens.h"

namespace {

using online_menu::flag_image;
using online_menu::foot_hints;

std::string select_back_foot(bool gamepad, tr::text back) {
    return foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)}, {"B", "Esc", tr::line(back)}});
}

bool has(const std::string& markup, const std::string& piece) { return markup.find(piece) != std::string::npos; }

size_t count_of(const std::string& markup, const std::string& piece) {
    size_t n = 0;
    for (size_t at = markup.find(piece); at != std::string::npos; at = markup.find(piece, at + 1)) ++n;
    return n;
}

class RoomScreens : public testing::Test {
protected:
    void SetUp() override { tr::set_current(0); }
    void TearDown() override { online_menu::copied_note = {}; }
};

// --- the room screen ---------------------------------------------------------------------------

Online::RoomRow host_room() {
    Online::RoomRow r;
    r.code = "ABCDEF";
    r.names[0] = "KAI";
    r.countries[0] = "JP";
    return r;
}

std::string room_markup(const Online::RoomRow& room, int watch_row, int join_row, int back_row, int selected,
                        std::shared_ptr<const std::string> problem = nullptr) {
    return online_menu::room_screen(room, watch_row, join_row, back_row, std::move(problem))(selected, false);
}

TEST_F(RoomScreens, an_open_room_by_code_reads_open_then_next_with_join) {
    const Online::RoomRow room = host_room();
    EXPECT_EQ(room_markup(room, -1, 0, 1, 0),
              "<div class=\"scr\"><div class=\"col\"><div class=\"title\">" + escaped(online_menu::room_title(room)) +
                  "</div><div class=\"sub small\">Hosted by " + flag_image("JP", "flag s hb") +
                  "KAI \u00B7 code ABC-DEF</div><div class=\"panes\"><div class=\"pane\"><div class=\"ph\">OPEN</div>"
                  "<div class=\"pvs\">" +
                  flag_image("JP", "flag") +
                  "KAI</div><div class=\"pq\">Waiting for someone to play</div></div><div class=\"pane\">"
                  "<div class=\"ph\">NEXT</div><div class=\"pq\">Join and play now.</div></div></div>"
                  "<div class=\"btns\"><div class=\"row btn selected\" id=\"r0\">JOIN</div>"
                  "<div class=\"row btn\" id=\"r1\">BACK</div></div></div>" +
                  select_back_foot(false, tr::HINT_BACK) + "</div>");
}

TEST_F(RoomScreens, a_playing_room_shows_the_score_between_the_players_and_play_next) {
    Online::RoomRow room = host_room();
    room.playing = true;
    room.names[1] = "MIA";
    room.countries[1] = "FR";
    room.score[0] = 3;
    room.score[1] = 1;
    room.watchers = 5;
    room.line = 2;
    const std::string m = room_markup(room, 0, 1, 2, 2);
    EXPECT_TRUE(has(m, "<div class=\"pane\"><div class=\"ph\">PLAYING</div><div class=\"pvs\">" +
                           flag_image("JP", "flag") + "KAI<span class=\"psc\">3 \u2013 1</span>MIA" +
                           flag_image("FR", "flag r") + "</div><div class=\"pq\">5 watching</div></div>"))
        << m;
    EXPECT_TRUE(
        has(m, "<div class=\"ph\">NEXT</div><div class=\"pq\">2 waiting to play. Join to play after them.</div>"))
        << m;
    EXPECT_TRUE(has(m,
                    "<div class=\"btns\"><div class=\"row btn\" id=\"r0\">WATCH</div><div class=\"row btn\" "
                    "id=\"r1\">PLAY NEXT</div><div class=\"row btn selected\" id=\"r2\">BACK</div></div>"))
        << m;
    room.line = 0;
    EXPECT_TRUE(has(room_markup(room, 0, 1, 2, 2), "<div class=\"pq\">Nobody waiting. Join to play next.</div>"));
}

TEST_F(RoomScreens, a_quick_match_pair_has_its_sub_line_and_no_next_pane) {
    Online::RoomRow room;
    room.random = true;
    room.playing = true;
    room.watch = "KLMNPQ";
    room.names[0] = "KAI";
    room.names[1] = "MIA";
    room.watchers = 5;
    const std::string m = room_markup(room, 0, 1, 2, 0);
    EXPECT_TRUE(has(m, "<div class=\"title\">" + escaped(online_menu::room_title(room)) +
                           "</div><div class=\"sub small\">Two players matched by Quick match \u00B7 watch code "
                           "KLM-NPQ</div>"))
        << m;
    EXPECT_FALSE(has(m, ">NEXT<")) << m;
    EXPECT_EQ(count_of(m, "<div class=\"pane\">"), 1u) << m;
    EXPECT_TRUE(has(m, "<div class=\"pq\">5 watching</div></div></div>")) << m;
}

TEST_F(RoomScreens, the_shown_code_is_the_code_or_the_watch_code_dashed_else_an_em_dash) {
    struct Case {
        const char* code;
        const char* watch;
        const char* shown;
    };
    const Case cases[] = {
        {"ABCDEF", "", "ABC-DEF"}, {"", "KLMNPQ", "KLM-NPQ"}, {"ABCDEF", "KLMNPQ", "ABC-DEF"},
        {"ABCDE", "", "\u2014"},   {"", "", "\u2014"},
    };
    for (const Case& c : cases) {
        Online::RoomRow room = host_room();
        room.code = c.code;
        room.watch = c.watch;
        EXPECT_TRUE(has(room_markup(room, -1, 0, 1, 0), std::string("code ") + c.shown + "</div>"))
            << c.code << "/" << c.watch;
        room.is_room2 = true;
        EXPECT_TRUE(has(room_markup(room, -1, 0, 1, 0), std::string("Room code ") + c.shown + "</div>"))
            << c.code << "/" << c.watch;
    }
}

TEST_F(RoomScreens, a_zavid_2_room_shows_the_table_its_streak_and_the_line) {
    struct Case {
        const char* first;
        const char* second;
        int streak;
        int watchers;
        int line;
        const char* pvs;  // after the first flag
        const char* table_line;
        const char* line_text;
    };
    const Case cases[] = {
        {"", "", 0, 0, 0, "\u2014", "Waiting for a challenger", "Nobody waiting. Join to play next."},
        {"KAI", "", 0, 0, 1, "KAI", "Waiting for a challenger", "1 waiting to play. Join to play after them."},
        {"KAI", "MIA", 1, 3, 0, "KAI<span class=\"psc\">VS</span>MIA", "1 WIN", "Nobody waiting. Join to play next."},
        {"KAI", "MIA", 4, 3, 2, "KAI<span class=\"psc\">VS</span>MIA", "4 WINS IN A ROW",
         "2 waiting to play. Join to play after them."},
        {"KAI", "MIA", 0, 3, 0, "KAI<span class=\"psc\">VS</span>MIA", "3 watching",
         "Nobody waiting. Join to play next."},
    };
    for (const Case& c : cases) {
        Online::RoomRow room;
        room.is_room2 = true;
        room.playing = true;
        room.code = "ABCDEF";
        room.names[0] = c.first;
        room.names[1] = c.second;
        room.countries[0] = "DE";
        room.countries[1] = "IT";
        room.streak = c.streak;
        room.watchers = c.watchers;
        room.line = c.line;
        std::string pvs = flag_image("DE", "flag") + c.pvs;
        if (*c.second) pvs += flag_image("IT", "flag r");
        const std::string m = room_markup(room, 0, 1, 2, 0);
        EXPECT_TRUE(has(m,
                        "<div class=\"panes\"><div class=\"pane\"><div class=\"ph\">AT THE TABLE</div>"
                        "<div class=\"pvs\">" +
                            pvs + "</div><div class=\"pq\">" + c.table_line +
                            "</div></div><div class=\"pane\"><div class=\"ph\">THE LINE</div><div class=\"pq\">" +
                            c.line_text + "</div></div></div>"))
            << c.first << " " << c.second << " " << c.streak << "\n"
            << m;
        // Always JOIN in a Zavid 2 room, also while a match is on.
        EXPECT_TRUE(has(m, "id=\"r1\">JOIN</div>")) << m;
    }
}

TEST_F(RoomScreens, without_watch_and_join_rows_back_stands_alone_and_a_problem_shows_above_it) {
    const std::string m = room_markup(host_room(), -1, -1, 0, 0, std::make_shared<const std::string>("No <room>"));
    EXPECT_TRUE(has(m,
                    "<div class=\"problem\">No &lt;room&gt;</div><div class=\"btns\"><div class=\"row btn "
                    "selected\" id=\"r0\">BACK</div></div>"))
        << m;
    EXPECT_EQ(count_of(m, "class=\"row btn"), 1u);
    EXPECT_FALSE(has(room_markup(host_room(), -1, 0, 1, 0, std::make_shared<const std::string>()), "problem"));
}

TEST_F(RoomScreens, names_and_codes_are_escaped_once_and_the_flag_stays_markup) {
    Online::RoomRow room = host_room();
    room.names[0] = "A<B>&C";
    room.countries[0] = "GB";
    const std::string m = room_markup(room, -1, 0, 1, 0);
    EXPECT_TRUE(has(m, "Hosted by " + flag_image("GB", "flag s hb") + "A&lt;B&gt;&amp;C \u00B7 code ABC-DEF")) << m;
    EXPECT_FALSE(has(m, "&amp;lt;")) << m;
    EXPECT_FALSE(has(m, "&amp;amp;")) << m;
    // A country outside the flag table fills the flag's place with nothing.
    room.countries[0] = "QQ";
    EXPECT_TRUE(has(room_markup(room, -1, 0, 1, 0), "Hosted by A&lt;B&gt;&amp;C \u00B7"));
}

// --- the Zavid 2 room screen -------------------------------------------------------------------

const std::vector<std::string> all_room2_rows = {"r2.ready",     "r2.notnow", "r2.join",     "r2.watch",
                                                 "r2.leaveline", "r2.copy",   "r2.settings", "r2.leave"};

class Room2Screen : public RoomScreens {
protected:
    Room2Screen() {
        board.ram.assign(0x800000, 0);
        board.desc = &desc;
        o.now_ms = 100000;
        o.room2 = std::make_unique<Online::Room2>();
        o.room_code = "ABCDEF";
        room().code = "ABCDEF";
        room().mid = "1a2b";
        room().has_state = true;
    }
    Online::Room2& room() { return *o.room2; }
    Online::Room2Member member(const char* name, const char* country, bool ready = true) {
        return {name, country, ready};
    }
    std::string markup(std::vector<std::string> rows = {"r2.leave"}, int selected = 0, bool gamepad = false) {
        return online_menu::room2_screen(o, menu, std::move(rows))(selected, gamepad);
    }
    // The text between `<div class="cls">` and the next `</div>`.
    static std::string element(const std::string& m, const std::string& open) {
        const size_t at = m.find(open);
        if (at == std::string::npos) return "(none)";
        const size_t from = at + open.size();
        return m.substr(from, m.find("</div>", from) - from);
    }

    tk::Tarsus board;
    tk::GameDesc desc{};
    Online o{board};
    game_menu menu;
};

TEST_F(Room2Screen, before_the_first_state_only_the_title_code_entering_line_and_buttons_show) {
    room().has_state = false;
    room().room_name = "KAI'S ROOM";
    EXPECT_EQ(markup({"r2.leave"}, 0),
              "<div class=\"scr\"><div class=\"r2room\"><div class=\"r2cols\"><div class=\"r2left\"><div "
              "class=\"r2title\">KAI'S ROOM</div><div class=\"r2code\">Room code ABC-DEF</div><div "
              "class=\"r2status\">Entering the room...</div><div class=\"r2btns\"><div class=\"row btn selected\" "
              "id=\"r0\">LEAVE ROOM</div></div></div><div class=\"r2right\"></div></div></div>" +
                  select_back_foot(false, tr::HINT_CLOSE_MENU) + "</div>");
    room().has_state = true;
    room().mid.clear();
    EXPECT_TRUE(has(markup(), "<div class=\"r2right\"></div>"));
    o.room2.reset();
    EXPECT_EQ(markup(), "<div class=\"scr\"></div>");
}

TEST_F(Room2Screen, the_title_is_the_name_else_the_code_else_open_and_long_past_12_bytes) {
    struct Case {
        const char* name;
        const char* code;
        const char* title;
        const char* code_line;
    };
    const Case cases[] = {
        {"", "", "<div class=\"r2title\">OPEN</div>", "<div class=\"r2code\">&nbsp;</div>"},
        {"", "ABCDEF", "<div class=\"r2title\">ABC-DEF</div>", "<div class=\"r2code\">Room code ABC-DEF</div>"},
        {"TWELVE BYTES", "ABCDEF", "<div class=\"r2title\">TWELVE BYTES</div>", "Room code ABC-DEF"},
        {"THIRTEEN BYTE", "", "<div class=\"r2title long\">THIRTEEN BYTE</div>", "<div class=\"r2code\">&nbsp;</div>"},
        {"A&B", "", "<div class=\"r2title\">A&amp;B</div>", "&nbsp;"},
    };
    for (const Case& c : cases) {
        room().room_name = c.name;
        o.room_code = c.code;
        const std::string m = markup();
        EXPECT_TRUE(has(m, c.title)) << c.name << "\n" << m;
        EXPECT_TRUE(has(m, c.code_line)) << c.name << "\n" << m;
    }
}

TEST_F(Room2Screen, the_chip_follows_the_first_rule_that_applies) {
    struct Case {
        bool ready_check_you;
        int pos;
        bool watcher;
        bool in_line_ready;
        const char* chip;  // "" for none
    };
    const Case cases[] = {
        {true, 3, false, false, "<div class=\"r2chip turn\">YOUR TURN  \u00B7  GET READY \u2014 2</div>"},
        {false, 0, true, true, "<div class=\"r2chip\">AT THE TABLE</div>"},
        {false, -1, true, true, "<div class=\"r2chip watch\">WATCHING ONLY</div>"},
        {false, 2, false, true, "<div class=\"r2chip ready\">IN LINE: #2 \u00B7 READY</div>"},
        {false, 2, false, false, "<div class=\"r2chip away\">IN LINE: #2 \u00B7 AWAY</div>"},
        {false, -1, false, true, ""},
    };
    for (const Case& c : cases) {
        room().ready_check = c.ready_check_you;
        room().ready_check_you = c.ready_check_you;
        room().ready_deadline = o.now_ms + 1500;  // 1.5 s left read as 2
        room().pos = c.pos;
        room().watcher = c.watcher;
        room().in_line_ready = c.in_line_ready;
        const std::string m = markup();
        if (*c.chip) {
            EXPECT_TRUE(has(m, "</div>" + std::string(c.chip) + "<div class=\"r2card\">")) << c.chip << "\n" << m;
            EXPECT_EQ(count_of(m, "r2chip"), 1u) << m;
        } else {
            EXPECT_FALSE(has(m, "r2chip")) << m;
        }
    }
}

TEST_F(Room2Screen, the_table_card_by_its_seats) {
    const std::string seat_a = "<div class=\"r2seat\">" + flag_image("JP", "flag r2f") +
                               "<div class=\"r2sn\">KAI</div><div class=\"r2st\">3 WINS</div></div>";
    const std::string seat_a_plain =
        "<div class=\"r2seat\">" + flag_image("JP", "flag r2f") + "<div class=\"r2sn\">KAI</div></div>";
    const std::string seat_b =
        "<div class=\"r2seat\">" + flag_image("FR", "flag r2f") + "<div class=\"r2sn\">MIA</div></div>";
    const std::string seat_b_holding = "<div class=\"r2seat\">" + flag_image("FR", "flag r2f") +
                                       "<div class=\"r2sn\">MIA</div><div class=\"r2st\">3 WINS</div></div>";
    const std::string empty_seat = "<div class=\"r2seat\"><div class=\"r2sn\">\u2014</div></div>";
    const std::string first_plays = "<div class=\"pq r2wait\">The first one to join plays you at once.</div>";
    const std::string waiting = "<div class=\"pq r2wait\">Waiting for a challenger</div>";
    struct Expect {
        bool a, b;
        const char* holder;
        int pos;
        std::string seats;
    };
    const Expect cases[] = {
        {true, true, "a", 2, seat_a + "<div class=\"r2vs\">VS</div>" + seat_b},
        {true, true, "b", 2, seat_a_plain + "<div class=\"r2vs\">VS</div>" + seat_b_holding},
        {true, false, "a", 0, seat_a + first_plays},
        {false, true, "", 1, seat_b + waiting},
        {false, false, "", 0, empty_seat + first_plays},
        {false, false, "", 3, empty_seat + waiting},
    };
    room().seat_a = member("KAI", "JP");
    room().seat_b = member("MIA", "FR");
    room().streak = 3;
    for (const Expect& c : cases) {
        room().has_seat_a = c.a;
        room().has_seat_b = c.b;
        room().holder = c.holder;
        room().pos = c.pos;
        const std::string m = markup();
        EXPECT_TRUE(has(
            m, "<div class=\"r2card\"><div class=\"ph\">AT THE TABLE</div>" + c.seats + "</div><div class=\"r2btns\">"))
            << c.a << c.b << c.holder << c.pos << "\n"
            << m;
    }
}

TEST_F(Room2Screen, a_seat_shows_the_streak_only_when_it_holds_one) {
    const Online::Room2Member kai = member("KAI", "JP");
    const std::string head = "<div class=\"r2seat\">" + flag_image("JP", "flag r2f") + "<div class=\"r2sn\">KAI</div>";
    room().streak = 0;
    EXPECT_EQ(online_menu::room2_seat_markup(room(), kai, true), head + "</div>");
    room().streak = 1;
    EXPECT_EQ(online_menu::room2_seat_markup(room(), kai, true), head + "<div class=\"r2st\">1 WIN</div></div>");
    EXPECT_EQ(online_menu::room2_seat_markup(room(), kai, false), head + "</div>");
    room().streak = 5;
    EXPECT_EQ(online_menu::room2_seat_markup(room(), kai, true), head + "<div class=\"r2st\">5 WINS</div></div>");
}

TEST_F(Room2Screen, the_buttons_keep_their_order_and_the_ready_label_follows_the_check) {
    // The room page's rows in the order it appends them; the screen draws them in its own.
    const std::vector<std::string> check_rows = {"r2.ready", "r2.notnow", "r2.watch", "r2.leaveline", "r2.leave"};
    std::string m = markup(check_rows, 1);
    EXPECT_TRUE(has(m,
                    "<div class=\"r2btns\"><div class=\"row btn\" id=\"r0\">READY NOW</div><div class=\"row btn "
                    "selected\" id=\"r1\">SKIP THIS TURN</div><div class=\"row btn\" id=\"r2\">WATCH</div><div "
                    "class=\"row btn\" id=\"r3\">LEAVE LINE</div><div class=\"row btn\" id=\"r4\">LEAVE "
                    "ROOM</div></div>"))
        << m;
    room().in_line_ready = true;
    EXPECT_TRUE(has(markup({"r2.ready", "r2.copy", "r2.settings", "r2.leave"}, 0),
                    "<div class=\"r2btns\"><div class=\"row btn selected\" id=\"r0\">READY: ON</div><div class=\"row "
                    "btn\" id=\"r1\">COPY CODE</div><div class=\"row btn\" id=\"r2\">ROOM SETTINGS</div><div "
                    "class=\"row btn\" id=\"r3\">LEAVE ROOM</div></div>"));
    room().in_line_ready = false;
    EXPECT_TRUE(has(markup({"r2.ready", "r2.leave"}), ">READY: OFF</div>"));
    m = markup({"r2.join", "r2.watch", "r2.leave"}, 0);
    EXPECT_TRUE(has(m,
                    "<div class=\"r2btns\"><div class=\"row btn selected\" id=\"r0\">JOIN THE LINE</div><div "
                    "class=\"row btn\" id=\"r1\">WATCH</div><div class=\"row btn\" id=\"r2\">LEAVE ROOM</div></div>"))
        << m;
}

TEST_F(Room2Screen, the_next_mark_goes_where_the_ready_check_asks_else_to_the_first_ready) {
    struct Case {
        bool ready_check;
        int ready_check_pos;
        bool ready[4];
        int next;  // -1: nobody
    };
    const Case cases[] = {
        {false, 0, {false, true, true, false}, 1}, {true, 3, {true, true, true, true}, 2},
        {true, 5, {false, false, true, true}, 2},  // the line is shorter than the check's place
        {true, 0, {true, false, false, false}, 0}, {false, 0, {false, false, false, false}, -1},
    };
    for (const Case& c : cases) {
        room().line.clear();
        const char* names[] = {"ANA", "BEN", "CAL", "DOT"};
        for (int i = 0; i < 4; ++i) room().line.push_back(member(names[i], "", c.ready[i]));
        room().ready_check = c.ready_check;
        room().ready_check_pos = c.ready_check_pos;
        room().pos = -1;
        const std::string m = markup();
        EXPECT_EQ(count_of(m, "<div class=\"r2t next\">NEXT</div>"), c.next < 0 ? 0u : 1u) << m;
        if (c.next >= 0) {
            EXPECT_TRUE(has(
                m, std::string("<div class=\"r2nm\">") + names[c.next] + "</div><div class=\"r2t next\">NEXT</div>"))
                << m;
        }
    }
}

TEST_F(Room2Screen, line_rows_carry_place_flag_name_and_tags) {
    room().line = {member("ANA", "se"), member("B<N", "Q1", false), member("CAL", "")};
    room().pos = 2;
    room().watchers = 4;
    const std::string m = markup({"r2.ready", "r2.leaveline", "r2.leave"});
    EXPECT_TRUE(has(m,
                    "<div class=\"r2right\"><div class=\"r2lh\"><div>THE LINE</div><div class=\"r2lc\">3  \u00B7  "
                    "2 READY</div></div><div class=\"r2list\"><div class=\"r2row\"><div class=\"r2n\">1</div>" +
                        flag_image("se", "flag r2f") +
                        "<div class=\"r2nm\">ANA</div><div class=\"r2t next\">NEXT</div><div class=\"r2t "
                        "ready\">READY</div></div><div class=\"r2row me away\"><div class=\"r2n\">2</div><div "
                        "class=\"r2nf\"></div><div class=\"r2nm\">B&lt;N</div><div class=\"r2t you\">YOU</div><div "
                        "class=\"r2t away\">AWAY</div></div><div class=\"r2row\"><div class=\"r2n\">3</div><div "
                        "class=\"r2nf\"></div><div class=\"r2nm\">CAL</div><div class=\"r2t "
                        "ready\">READY</div></div></div><div class=\"r2watch\">4 watching</div><div "
                        "class=\"r2foot\"><div id=\"pagehelp\" class=\"r2help\">READY: you play as soon as it's "
                        "your turn. AWAY: you keep your place; the READY ones go first.</div><div id=\"pagenote\" "
                        "class=\"r2note\"></div></div></div>"))
        << m;
}

TEST_F(Room2Screen, an_empty_line_and_a_long_one_fitted_to_the_layout_height) {
    room().line.clear();
    std::string m = markup();
    EXPECT_TRUE(has(m,
                    "<div class=\"r2lh\"><div>THE LINE</div></div><div class=\"r2list\"><div class=\"r2row "
                    "r2empty\"><div>Nobody in line</div></div></div><div class=\"r2foot\"><div id=\"pagenote\" "
                    "class=\"r2note\"></div></div>"))
        << m;
    // 40 members, this one 30th: at 720 the list has 15 rows, the gaps say how many are hidden.
    for (int i = 0; i < 40; ++i) room().line.push_back(member("P", "", true));
    room().pos = 30;
    m = markup();
    EXPECT_EQ(count_of(m, "<div class=\"r2row"), 15u) << m;
    EXPECT_TRUE(has(m, "<div class=\"r2row r2more\"><div>\u2026 17 more</div></div>")) << m;
    EXPECT_TRUE(has(m, "<div class=\"r2row r2more\"><div>\u2026 10 more</div></div>")) << m;
    EXPECT_TRUE(has(m, "<div class=\"r2row me\"><div class=\"r2n\">30</div>")) << m;
    EXPECT_TRUE(has(m, "<div class=\"r2lc\">40  \u00B7  40 READY</div>")) << m;
}

TEST_F(Room2Screen, the_copied_note_shows_for_its_activity_only_and_wins_over_the_ready_help) {
    const std::string copied = "<div id=\"pagehelp\" class=\"r2help good\">Copied: paste it to your opponent</div>";
    o.activity_generation = 7;
    online_menu::copied_note = {7, SDL_GetTicks() + 4000};
    EXPECT_TRUE(has(markup({"r2.ready", "r2.copy", "r2.leave"}), copied));
    EXPECT_FALSE(has(markup({"r2.ready", "r2.copy", "r2.leave"}), "class=\"r2help\""));
    o.activity_generation = 8;  // left the room since
    EXPECT_FALSE(has(markup({"r2.ready", "r2.copy", "r2.leave"}), copied));
    EXPECT_TRUE(has(markup({"r2.ready", "r2.copy", "r2.leave"}), "class=\"r2help\""));
    online_menu::copied_note = {8, 0};  // its time is over
    EXPECT_FALSE(has(markup({"r2.copy", "r2.leave"}), "pagehelp"));
}

TEST_F(Room2Screen, member_names_are_escaped_once) {
    room().has_seat_a = true;
    room().seat_a = member("<&>", "JP");
    room().line = {member("A&B", "")};
    const std::string m = markup();
    EXPECT_TRUE(has(m, "<div class=\"r2sn\">&lt;&amp;&gt;</div>")) << m;
    EXPECT_TRUE(has(m, "<div class=\"r2nm\">A&amp;B</div>")) << m;
    EXPECT_FALSE(has(m, "&amp;amp;")) << m;
}

// --- the create-room screen --------------------------------------------------------------------

// Name, listed (or not), `rules` rule rows and CREATE, with help texts that name the row.
std::vector<menu_item> create_rows(int rules, bool listed) {
    std::vector<menu_item> rows;
    auto add = [&](const std::string& label, std::string value) {
        menu_item r;
        r.label = label;
        r.help = label + " help";
        if (!value.empty()) r.value = [value] { return value; };
        rows.push_back(r);
    };
    add("Name", "");
    if (listed) add("Listed in Rooms", "Off");
    for (int i = 0; i < rules; ++i) add("Rule " + std::to_string(i), i % 2 ? "On" : "Off");
    add("CREATE", "");
    return rows;
}

class CreateRoomScreen : public RoomScreens {
protected:
    std::string render(int rules, bool listed, int selected, bool gamepad = false) {
        const int first = listed ? 2 : 1;
        return online_menu::create_room_screen(settings, problem, listed ? 1 : -1, first, first + rules, scroll,
                                               create_rows(rules, listed))(selected, gamepad);
    }
    std::string rule_row(int index, int rule, int selected) {
        return online_menu::create_row(create_rows(9, true), selected, index, rule % 2 ? "On" : "Off", true, "crow");
    }

    OnlineSettings settings;
    std::shared_ptr<std::string> problem = std::make_shared<std::string>();
    std::shared_ptr<int> scroll = std::make_shared<int>(0);
};

TEST_F(CreateRoomScreen, a_row_is_a_label_and_a_value_cell_with_or_without_arrows) {
    const std::vector<menu_item> rows = create_rows(1, true);
    EXPECT_EQ(online_menu::create_row(rows, 1, 1, "On & off", true, "crow last"),
              "<div class=\"row crow last selected\" id=\"r1\"><div class=\"cl\">Listed in Rooms</div><div "
              "class=\"cv\"><span class=\"arrow back\">\u2039&nbsp;&nbsp;</span>On &amp; off<span "
              "class=\"arrow\">&nbsp;&nbsp;\u203A</span></div></div>");
    EXPECT_EQ(online_menu::create_row(rows, 1, 0, "<span class=\"fbox\">X</span>", false, "crow"),
              "<div class=\"row crow\" id=\"r0\"><div class=\"cl\">Name</div><div class=\"cv\"><span "
              "class=\"fbox\">X</span></div></div>");
}

TEST_F(CreateRoomScreen, a_marker_counts_rows_out_of_view_and_is_empty_at_the_end) {
    struct Case {
        const char* direction;
        int count;
        tr::text id;
        const char* markup;
    };
    const Case cases[] = {
        {"up", 2, tr::CREATE_MORE_ABOVE,
         "<div class=\"crmore up on\"><div class=\"chev\"></div><div class=\"crmt\">2 MORE ABOVE</div></div>"},
        {"down", 1, tr::CREATE_MORE_BELOW,
         "<div class=\"crmore down on\"><div class=\"chev\"></div><div class=\"crmt\">1 MORE BELOW</div></div>"},
        {"up", 0, tr::CREATE_MORE_ABOVE, "<div class=\"crmore up\"></div>"},
    };
    for (const Case& c : cases) EXPECT_EQ(online_menu::more_marker(c.direction, c.count, c.id), c.markup);
}

TEST_F(CreateRoomScreen, five_rules_fit_the_box_without_markers) {
    settings.room_listed = 0;
    const std::string m = render(5, true, 0);
    std::string rules;
    const std::vector<menu_item> rows = create_rows(5, true);
    for (int i = 0; i < 5; ++i) rules += online_menu::create_row(rows, 0, 2 + i, i % 2 ? "On" : "Off", true, "crow");
    const std::string foot =
        foot_hints(false, {{"A", "Enter", tr::line(tr::HINT_CHANGE_NAME)}, {"B", "Esc", tr::line(tr::HINT_BACK)}});
    EXPECT_EQ(
        m,
        "<div class=\"scr\"><div class=\"title crtitle\">CREATE ROOM</div><div class=\"crcol\">" +
            online_menu::create_row(
                rows, 0, 0, "<span class=\"fbox\">" + escaped(online_menu::room_name_or_default(settings)) + "</span>",
                false, "crow") +
            online_menu::create_row(rows, 0, 1, "Off", true, "crow last") +
            "<div class=\"crbox\"><div class=\"crlist scrolls\" data-row=\"0\" style=\"height: 220dp;\">" + rules +
            "</div></div><div class=\"crstrip\"><div>Name help</div></div></div><div "
            "class=\"crbar\"><div class=\"foot crfoot\"" +
            (foot.find('>') == std::string::npos ? std::string("></div>") : foot.substr(foot.find('>'))) +
            "<div class=\"row btn crgo\" id=\"r7\">CREATE</div></div></div>");
}

TEST_F(CreateRoomScreen, nine_rules_scroll_to_the_selection_and_keep_the_position_outside_the_box) {
    // Rule 7 (row 9) selected from the top: the box moves by two.
    std::string m = render(9, true, 9);
    EXPECT_EQ(*scroll, 2);
    EXPECT_TRUE(has(m,
                    "<div class=\"crbox\"><div class=\"crmore up on\"><div class=\"chev\"></div><div "
                    "class=\"crmt\">2 MORE ABOVE</div></div><div class=\"crlist scrolls\" data-row=\"2\" "
                    "style=\"height: 264dp;\">"))
        << m;
    EXPECT_TRUE(has(m,
                    "</div><div class=\"crmore down on\"><div class=\"chev\"></div><div class=\"crmt\">1 MORE "
                    "BELOW</div></div></div>"))
        << m;
    // Every rule row is in the markup, not only the six in view.
    EXPECT_EQ(count_of(m, "class=\"row crow"), 11u) << m;
    EXPECT_TRUE(has(m, rule_row(2, 0, 9))) << m;
    EXPECT_TRUE(has(m, rule_row(10, 8, 9))) << m;
    EXPECT_TRUE(has(m, "<div class=\"crstrip\"><div>Rule 7 help</div></div>")) << m;

    // On CREATE the box stays where it was, and the note says the rules can change later.
    m = render(9, true, 11);
    EXPECT_EQ(*scroll, 2);
    EXPECT_TRUE(has(m, "data-row=\"2\"")) << m;
    EXPECT_TRUE(has(m,
                    "<div class=\"crstrip\"><div>Every rule can be changed later in ROOM SETTINGS. Changes count "
                    "from the next pair seated.</div></div>"))
        << m;
    EXPECT_TRUE(has(m, "<div class=\"row btn crgo selected\" id=\"r11\">CREATE</div>")) << m;

    // Back to the first rule: the box follows up to the top, where the up marker is empty.
    m = render(9, true, 2);
    EXPECT_EQ(*scroll, 0);
    EXPECT_TRUE(has(m,
                    "<div class=\"crbox\"><div class=\"crmore up\"></div><div class=\"crlist scrolls\" "
                    "data-row=\"0\""))
        << m;
    EXPECT_TRUE(has(m,
                    "<div class=\"crmore down on\"><div class=\"chev\"></div><div class=\"crmt\">3 MORE "
                    "BELOW</div></div>"))
        << m;
    // A position kept from a longer list is clamped to this one.
    *scroll = 40;
    render(9, true, 0);
    EXPECT_EQ(*scroll, 3);
}

TEST_F(CreateRoomScreen, the_note_and_the_first_hint_follow_the_selected_row) {
    struct Case {
        int listed_setting;
        int selected;
        const char* note;
        tr::text hint;
        const char* pad_key;
    };
    const Case cases[] = {
        {0, 0, "Name help", tr::HINT_CHANGE_NAME, "A"},
        {2, 1,
         "Anyone can see it and join. Anyone with the code can watch or get in line. The winner stays on; the next in "
         "line plays the winner.",
         tr::HINT_CHANGE, "\u2039 \u203A"},
        {0, 1,
         "Only players with the code. Anyone with the code can watch or get in line. The winner stays on; the next in "
         "line plays the winner.",
         tr::HINT_CHANGE, "\u2039 \u203A"},
        {0, 3, "Rule 1 help", tr::HINT_CHANGE, "\u2039 \u203A"},
        {0, 7, "Every rule can be changed later in ROOM SETTINGS. Changes count from the next pair seated.",
         tr::HINT_CREATE, "A"},
        {0, -1, "Name help", tr::HINT_CHANGE, "\u2039 \u203A"},
    };
    for (const Case& c : cases) {
        settings.room_listed = c.listed_setting;
        for (bool gamepad : {false, true}) {
            const std::string m = render(5, true, c.selected, gamepad);
            EXPECT_TRUE(has(m, std::string("<div class=\"crstrip\"><div>") + c.note + "</div></div>"))
                << c.selected << "\n"
                << m;
            const char* key = gamepad ? c.pad_key : (std::string(c.pad_key) == "A" ? "Enter" : c.pad_key);
            std::string foot =
                foot_hints(gamepad, {{key, key, tr::line(c.hint)}, {"B", "Esc", tr::line(tr::HINT_BACK)}});
            foot = foot.find('>') == std::string::npos ? "></div>" : foot.substr(foot.find('>'));
            EXPECT_TRUE(has(m, "<div class=\"foot crfoot\"" + foot)) << c.selected << " " << gamepad << "\n" << m;
        }
    }
}

TEST_F(CreateRoomScreen, without_a_listed_row_the_name_row_is_last_and_a_problem_shows_above_the_bar) {
    *problem = "Can't <create>";
    const std::string m = render(3, false, 0);
    EXPECT_TRUE(has(m, "<div class=\"crcol\"><div class=\"row crow last selected\" id=\"r0\">")) << m;
    EXPECT_EQ(count_of(m, "crow last"), 1u) << m;
    EXPECT_TRUE(has(m, "style=\"height: 132dp;\"")) << m;
    EXPECT_TRUE(has(m,
                    "</div></div><div class=\"problem crproblem\">Can't &lt;create&gt;</div></div><div "
                    "class=\"crbar\">"))
        << m;
}

TEST_F(CreateRoomScreen, the_name_row_shows_the_room_name_escaped) {
    settings.room_name = "KAI'S <ROOM>";
    const std::string m = render(5, true, 0);
    EXPECT_TRUE(has(m, "<span class=\"fbox\">" + escaped(online_menu::room_name_or_default(settings)) + "</span>"))
        << m;
    EXPECT_FALSE(has(m, "<ROOM>")) << m;
}

}  // namespace
