// The pieces the online screens are written from: flags, the foot of key hints, connection
// steps, letter boxes, the on-screen keyboards, the browser's filter buttons and room titles.
#include <gtest/gtest.h>

#include "localisation/lookup.h"
#include "menu/markup.h"
#include "online/pages/online_kit.h"
#include "online/pages/text_entry.h"
#include "tests/online/pages/screens_test_support.h"

namespace online_menu {
namespace {

class Kit : public ::testing::Test {
protected:
    void SetUp() override { tr::set_current(0); }
    void TearDown() override { tr::set_current(0); }
};

using screenstest::count_of;

TEST_F(Kit, flag_image_takes_two_letters_of_the_table_in_any_case) {
    struct Case {
        std::string code, classes, out;
    } cases[] = {
        {"GB", "flag", "<img class=\"flag\" sprite=\"flag-gb\"/>"},
        {"gb", "flag", "<img class=\"flag\" sprite=\"flag-gb\"/>"},
        {"jP", "flag r", "<img class=\"flag r\" sprite=\"flag-jp\"/>"},
        {"XX", "flag", "<img class=\"flag\" sprite=\"flag-xx\"/>"},
        {"zw", "flag", "<img class=\"flag\" sprite=\"flag-zw\"/>"},
        {"ad", "flag", "<img class=\"flag\" sprite=\"flag-ad\"/>"},
        {"G", "flag", ""},
        {"GBR", "flag", ""},
        {"", "flag", ""},
        {"QQ", "flag", ""},
        {"12", "flag", ""},
        // Bit 5 set on a byte that is no letter makes no letter of it.
        {"\x01\x04", "flag", ""},
        {"g\0", "flag", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(flag_image(c.code, c.classes), c.out) << c.code;
}

TEST_F(Kit, every_flag_code_names_a_sprite_of_the_flag_sheet) {
    // The sheet is drawn from the menu's country list: the two lists must be the same.
    EXPECT_STREQ(flag_codes, country_codes);
    const std::string table = flag_codes;
    ASSERT_EQ(table.size(), 257u * 3 - 1);
    for (size_t i = 0; i < table.size(); i += 3) {
        const std::string code = table.substr(i, 2);
        EXPECT_EQ(flag_image(code, "f"), "<img class=\"f\" sprite=\"flag-" + code + "\"/>");
        EXPECT_GE(country_index(code), 0) << code;
        if (i + 2 < table.size()) {
            EXPECT_EQ(table[i + 2], ' ');
        }
    }
}

TEST_F(Kit, foot_takes_the_hints_of_the_input_in_use) {
    const auto foot = [](bool pad) {
        return foot_hints(pad, {{"A", "Enter", tr::line(tr::HINT_SELECT)},
                                {"B", "Esc", tr::line(tr::HINT_BACK)},
                                {"Y", "", tr::line(tr::HINT_PASTE)},
                                {nullptr, "Backspace", tr::line(tr::HINT_DELETE)}});
    };
    EXPECT_EQ(foot(true),
              "<div class=\"foot\"><div class=\"hint\"><div class=\"key\">A</div><div>select</div></div>"
              "<div class=\"hint\"><div class=\"key\">B</div><div>back</div></div>"
              "<div class=\"hint\"><div class=\"key\">Y</div><div>paste</div></div></div>");
    EXPECT_EQ(foot(false),
              "<div class=\"foot\"><div class=\"hint\"><div class=\"key\">Enter</div><div>select</div></div>"
              "<div class=\"hint\"><div class=\"key\">Esc</div><div>back</div></div>"
              "<div class=\"hint\"><div class=\"key\">Backspace</div><div>delete</div></div></div>");
    EXPECT_EQ(foot_hints(true, {{nullptr, "Enter", tr::line(tr::HINT_SELECT)}}), "<div class=\"foot\"></div>");
    // Keys and labels are texts: escaped once.
    EXPECT_EQ(foot_hints(false, {{"A", "<&>", tr::line::from_text("a & <b>")}}),
              "<div class=\"foot\"><div class=\"hint\"><div class=\"key\">&lt;&amp;&gt;</div><div>a &amp; "
              "&lt;b&gt;</div></div></div>");
}

TEST_F(Kit, steps_have_their_marks_and_a_connector_done_after_a_done_step) {
    const std::string check = "<img src=\"check.bmp\"/>";
    struct Case {
        std::vector<Step> steps;
        std::string out;
    } cases[] = {
        {{}, "<div class=\"steps\"></div>"},
        {{{"FIND", step_now}},
         "<div class=\"steps\"><div class=\"st now\"><div class=\"dot\"><div class=\"pip\"></div></div>"
         "<div class=\"lbl\">FIND</div></div></div>"},
        {{{"FIND", step_done}, {"START", step_now}},
         "<div class=\"steps\"><div class=\"st done\"><div class=\"dot\">" + check +
             "</div><div class=\"lbl\">FIND</div></div><div class=\"ln done\"></div>"
             "<div class=\"st now\"><div class=\"dot\"><div class=\"pip\"></div></div><div class=\"lbl\">START</div>"
             "</div></div>"},
        {{{"CONNECT", step_bad}, {"FIGHT", step_waiting}},
         "<div class=\"steps\"><div class=\"st bad\"><div class=\"dot\">\u00D7</div><div class=\"lbl\">CONNECT</div>"
         "</div><div class=\"ln\"></div><div class=\"st\"><div class=\"dot\"></div><div class=\"lbl\">FIGHT</div>"
         "</div></div>"},
        {{{"A&B", step_waiting}},
         "<div class=\"steps\"><div class=\"st\"><div class=\"dot\"></div><div class=\"lbl\">A&amp;B</div></div>"
         "</div>"},
    };
    for (const Case& c : cases) EXPECT_EQ(steps_markup(c.steps), c.out);
    // Two done steps then one now: both connectors done; the one leaving the current step not.
    const std::string three = steps_markup({{"A", step_done}, {"B", step_done}, {"C", step_now}, {"D", step_waiting}});
    EXPECT_EQ(count_of(three, "<div class=\"ln done\"></div>"), 2u);
    EXPECT_EQ(count_of(three, "<div class=\"ln\"></div>"), 1u);
}

TEST_F(Kit, code_boxes_draw_letters_caret_and_dash) {
    const std::string box = "<div class=\"box\"></div>";
    struct Case {
        std::string text;
        size_t count;
        std::string size;
        bool caret, dash;
        std::string filled, out;
    } cases[] = {
        {"AB", 6, "", true, true, "set",
         "<div class=\"codes\"><div class=\"box set\">A</div><div class=\"box set\">B</div>"
         "<div class=\"box on\"><div class=\"caret\"></div></div><div class=\"dash\"></div>" +
             box + box + box + "</div>"},
        {"ABCDEF", 6, "", true, true, "set",
         "<div class=\"codes\"><div class=\"box set\">A</div><div class=\"box set\">B</div><div class=\"box "
         "set\">C</div><div class=\"dash\"></div><div class=\"box set\">D</div><div class=\"box set\">E</div>"
         "<div class=\"box set\">F</div></div>"},
        {"", 6, "big", false, true, "",
         "<div class=\"codes\"><div class=\"box big\"></div><div class=\"box big\"></div><div class=\"box "
         "big\"></div><div class=\"dash y\"></div><div class=\"box big\"></div><div class=\"box big\"></div>"
         "<div class=\"box big\"></div></div>"},
        {"ABC", 6, "", true, true, "set",
         "<div class=\"codes\"><div class=\"box set\">A</div><div class=\"box set\">B</div><div class=\"box "
         "set\">C</div><div class=\"dash\"></div><div class=\"box on\"><div class=\"caret\"></div></div>" +
             box + box + "</div>"},
        {"", 2, "nm", true, false, "set",
         "<div class=\"codes name\"><div class=\"box nm on\"><div class=\"caret\"></div></div><div class=\"box "
         "nm\"></div></div>"},
        // Letters past the count are not shown; a text that fills the boxes has no caret.
        {"ABCD", 3, "", true, false, "",
         "<div class=\"codes\"><div class=\"box\">A</div><div class=\"box\">B</div><div class=\"box\">C</div>"
         "</div>"},
        {"<&", 2, "", false, false, "set",
         "<div class=\"codes\"><div class=\"box set\">&lt;</div><div class=\"box set\">&amp;</div></div>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(code_boxes(c.text, c.count, c.size, c.caret, c.dash, c.filled), c.out) << c.text << " " << c.count;
    // A full name: ten filled boxes and none with the caret.
    const std::string full = code_boxes("ABCDEFGHIJ", 10, "nm", true, false, "set");
    EXPECT_EQ(count_of(full, "box nm set"), 10u);
    EXPECT_EQ(count_of(full, "caret"), 0u);
}

// The keyboard's rows, each as its keys' captions joined by blanks.
std::vector<std::string> keyboard_rows(const std::string& markup) {
    std::vector<std::string> rows;
    const std::string open = "<div class=\"kbrow\">";
    for (size_t at = markup.find(open); at != std::string::npos; at = markup.find(open, at + 1)) {
        const size_t end = markup.find(open, at + 1);
        const std::string row = markup.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string keys;
        for (size_t k = row.find("id=\"r"); k != std::string::npos; k = row.find("id=\"r", k + 1)) {
            const size_t text = row.find('>', k) + 1;
            if (!keys.empty()) keys += ' ';
            keys += row.substr(text, row.find('<', text) - text);
        }
        rows.push_back(keys);
    }
    return rows;
}

TEST_F(Kit, keyboards_put_the_special_keys_on_the_last_row) {
    struct Case {
        std::string alphabet;
        size_t columns;
        bool ok;
        std::vector<std::string> rows;
    } cases[] = {
        {name_keys,
         14,
         true,
         {"A B C D E F G H I J K L M N", "O P Q R S T U V W X Y Z ! .", "0 1 2 3 4 5 6 7 8 9 - DELETE OK"}},
        // 40 letters: the last row of 12 plus the two keys would fill 14, so they get a row.
        {room_name_keys,
         14,
         true,
         {"A B C D E F G H I J K L M N", "O P Q R S T U V W X Y Z ! .", "0 1 2 3 4 5 6 7 8 9 - '", "DELETE OK"}},
        // 41 letters: 13 on the last row, the two keys on a row of their own.
        {address_alphabet,
         14,
         true,
         {"0 1 2 3 4 5 6 7 8 9 . : A B", "C D E F G H I J K L M N O P", "Q R S T U V W X Y Z - [ ]", "DELETE OK"}},
        {code_alphabet, 11, false, {"A B C D E F G H J K M", "N P Q R S T U V W X Y", "Z 2 3 4 5 6 7 8 9 DELETE"}},
        // Letters that fill their last row exactly, or would with the special key.
        {"ABCD", 4, false, {"A B C D", "DELETE"}},
        {"ABC", 4, false, {"A B C", "DELETE"}},
        {"AB", 4, false, {"A B DELETE"}},
        {"", 4, true, {"DELETE OK"}},
    };
    for (const Case& c : cases) {
        const std::string kb = screen_keyboard(c.alphabet, c.columns, -1, c.ok, "name");
        EXPECT_EQ(keyboard_rows(kb), c.rows) << c.alphabet;
        EXPECT_TRUE(kb.starts_with("<div class=\"kb name\"><div class=\"kbrow\">")) << kb;
        EXPECT_EQ(count_of(kb, "selected"), 0u);
    }
}

TEST_F(Kit, keyboard_keys_carry_their_row_indices) {
    const std::string code = screen_keyboard(code_alphabet, 11, 31, false, "code");
    EXPECT_EQ(count_of(code, " selected"), 1u);
    EXPECT_NE(code.find("<div class=\"row k wide selected\" id=\"r31\">DELETE</div>"), std::string::npos) << code;
    EXPECT_NE(code.find("<div class=\"row k\" id=\"r0\">A</div>"), std::string::npos);
    EXPECT_NE(code.find("<div class=\"row k\" id=\"r30\">9</div>"), std::string::npos);
    EXPECT_EQ(code.find("k ok"), std::string::npos);
    EXPECT_TRUE(code.starts_with("<div class=\"kb code\">"));

    const std::string name = screen_keyboard(name_keys, 14, 40, true, "name");
    EXPECT_NE(name.find("<div class=\"row k wide\" id=\"r39\">DELETE</div>"), std::string::npos);
    EXPECT_NE(name.find("<div class=\"row k ok selected\" id=\"r40\">OK</div>"), std::string::npos);
    EXPECT_NE(screen_keyboard(name_keys, 14, 2, true, "name").find("<div class=\"row k selected\" id=\"r2\">C</div>"),
              std::string::npos);
    // A key that is markup in itself comes out escaped.
    EXPECT_NE(screen_keyboard("<", 14, -1, false, "name").find(">&lt;</div>"), std::string::npos);
}

TEST_F(Kit, filter_buttons_and_room_titles) {
    EXPECT_EQ(filter_button(5, tr::FILTER_ALL, true, 5), "<div class=\"row bf on selected\" id=\"r5\">All</div>");
    EXPECT_EQ(filter_button(6, tr::FILTER_OPEN, false, 5), "<div class=\"row bf\" id=\"r6\">Open</div>");

    Online::RoomRow quick;
    quick.random = true;
    quick.name = "KAI'S DOJO";
    Online::RoomRow named;
    named.name = "A&B <ROOM>";
    named.names[0] = "MIRA";
    Online::RoomRow unnamed;
    unnamed.names[0] = "MIRA";
    EXPECT_EQ(room_title(quick), "QUICK MATCH");
    // Plain text: the caller escapes it where it places it.
    EXPECT_EQ(room_title(named), "A&B <ROOM>");
    EXPECT_EQ(room_title(unnamed), "MIRA'S ROOM");
    tr::set_current(13);
    EXPECT_EQ(room_title(unnamed), tr::format(tr::HOSTS_ROOM, {{"name", "MIRA"}}));
    EXPECT_NE(room_title(unnamed), "MIRA'S ROOM");
}

}  // namespace
}  // namespace online_menu
