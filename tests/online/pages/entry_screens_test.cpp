// The four text-entry screens: the typed text, the keyboard or the typing line, the problem line
// and the foot, in both input modes.
#include <gtest/gtest.h>

#include "localisation/languages.h"
#include "localisation/lookup.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"
#include "tests/online/pages/screens_test_support.h"

namespace online_menu {
namespace {

using screenstest::before;
using screenstest::count_of;
using screenstest::element_of;

class EntryScreens : public ::testing::Test {
protected:
    void SetUp() override { tr::set_current(0); }
    void TearDown() override { tr::set_current(0); }
    std::string draw(Screen (*make)(std::shared_ptr<const Entry>, size_t), size_t limit, const std::string& text,
                     bool gamepad, const std::string& message = "", int selected = -1) {
        entry->text = text;
        entry->message = message;
        return make(entry, limit)(selected, gamepad);
    }
    std::shared_ptr<Entry> entry = std::make_shared<Entry>();
};

TEST_F(EntryScreens, code_screen_without_a_gamepad_reads_whole) {
    EXPECT_EQ(draw(code_screen, 6, "ABC", false),
              "<div class=\"scr\"><div class=\"col\"><div class=\"title\">ENTER THE CODE</div>"
              "<div class=\"sub\">A room's code: you join it, or watch the match in it</div>"
              "<div style=\"margin-top: 64dp\"><div class=\"codes\"><div class=\"box set\">A</div>"
              "<div class=\"box set\">B</div><div class=\"box set\">C</div><div class=\"dash\"></div>"
              "<div class=\"box on\"><div class=\"caret\"></div></div><div class=\"box\"></div>"
              "<div class=\"box\"></div></div></div>"
              "<div class=\"typed\"><div class=\"line\"><div>Type it, or paste with</div><div class=\"key\">Ctrl</div>"
              "<div>+</div><div class=\"key\">V</div></div><div class=\"small\">It joins by itself at the 6th "
              "letter</div></div></div>"
              "<div class=\"foot\"><div class=\"hint\"><div class=\"key\">Backspace</div><div>delete</div></div>"
              "<div class=\"hint\"><div class=\"key\">Esc</div><div>back</div></div></div></div>");
}

TEST_F(EntryScreens, typed_text_as_each_screen_shows_it) {
    struct Case {
        Screen (*make)(std::shared_ptr<const Entry>, size_t);
        size_t limit;
        std::string text, classes, shown;
    } cases[] = {
        {address_screen, address_length, "", "address", "&nbsp;"},
        {address_screen, address_length, "192.168.1.20", "address", "192.168.1.20"},
        {address_screen, address_length, "A<B&", "address", "A&lt;B&amp;"},
        {room_name_screen, room_name_length, "", "roomname", "<span class=\"caret\"></span>"},
        {room_name_screen, room_name_length, "ABCDEFGHIJKLMNOP", "roomname",
         "ABCDEFGHIJKLMNOP<span class=\"caret\"></span>"},
        {name_screen, name_length, "", "codes name",
         "<div class=\"box nm on\"><div class=\"caret\"></div></div>" +
             [] {
                 std::string rest;
                 for (int i = 0; i < 9; ++i) rest += "<div class=\"box nm\"></div>";
                 return rest;
             }()},
        {name_screen, name_length, "ABCDEFGHIJ", "codes name",
         [] {
             std::string all;
             for (char c = 'A'; c <= 'J'; ++c) all += std::string("<div class=\"box nm set\">") + c + "</div>";
             return all;
         }()},
    };
    for (const Case& c : cases)
        for (bool gamepad : {false, true}) {
            const std::string m = draw(c.make, c.limit, c.text, gamepad);
            EXPECT_EQ(element_of(m, c.classes), c.shown) << c.text << " " << gamepad;
        }
    // The address has no caret at all.
    EXPECT_EQ(count_of(draw(address_screen, address_length, "10.0.0.1", false), "caret"), 0u);
}

TEST_F(EntryScreens, the_gamepad_shows_the_keyboard_and_the_keys_the_typing_line) {
    struct Case {
        Screen (*make)(std::shared_ptr<const Entry>, size_t);
        size_t limit;
        std::string keyboard_class;
        int keys;  // letters, DELETE and OK
        bool boxes;
        std::string small;
    } cases[] = {
        {name_screen, name_length, "kb name", 41, true, "Letters, numbers and  !  .  -"},
        {room_name_screen, room_name_length, "kb name", 42, false, "Letters, numbers and  !  .  -  '"},
        {code_screen, code_length, "kb code", 32, true, "It joins by itself at the 6th letter"},
        {address_screen, address_length, "kb name", 43, false, "Numbers, dots, a name, :port"},
    };
    for (const Case& c : cases) {
        const std::string pad = draw(c.make, c.limit, "", true, "", c.keys - 1);
        EXPECT_NE(pad.find("<div class=\"" + c.keyboard_class + "\">"), std::string::npos) << c.keyboard_class;
        EXPECT_EQ(count_of(pad, "class=\"row k"), size_t(c.keys));
        EXPECT_EQ(count_of(pad, " selected\""), 1u);
        EXPECT_EQ(pad.find("typed"), std::string::npos);
        EXPECT_EQ(count_of(pad, "margin-top: 36dp"), c.boxes ? 1u : 0u);

        const std::string keys = draw(c.make, c.limit, "", false);
        EXPECT_EQ(keys.find("class=\"kb"), std::string::npos);
        EXPECT_EQ(count_of(keys, "margin-top: 64dp"), c.boxes ? 1u : 0u);
        EXPECT_EQ(element_of(keys, "small"), c.small);
        const bool plain_line = c.make != code_screen;
        EXPECT_EQ(keys.find("<div class=\"typed\"><div>Just type it</div>") != std::string::npos, plain_line);
    }
}

TEST_F(EntryScreens, feet_by_screen_and_input) {
    const auto hints = [](const std::string& m) {
        std::string out;
        const std::string key = "<div class=\"key\">";
        const std::string foot = element_of(m, "foot");
        for (size_t at = foot.find(key); at != std::string::npos; at = foot.find(key, at + 1)) {
            const size_t k = at + key.size(), label = foot.find("<div>", k) + 5;
            if (!out.empty()) out += ", ";
            out += foot.substr(k, foot.find('<', k) - k) + " " + foot.substr(label, foot.find('<', label) - label);
        }
        return out;
    };
    struct Case {
        Screen (*make)(std::shared_ptr<const Entry>, size_t);
        std::string pad, keys;
    } cases[] = {
        {name_screen, "A type, X delete, Start save, B cancel", "Enter save, Backspace delete, Esc cancel"},
        {room_name_screen, "A type, X delete, Start save, B cancel", "Enter save, Backspace delete, Esc cancel"},
        {code_screen, "A type, X delete, Y paste, B back", "Backspace delete, Esc back"},
        {address_screen, "A type, X delete, Start join, B cancel", "Enter join, Backspace delete, Esc cancel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hints(draw(c.make, 6, "", true)), c.pad);
        EXPECT_EQ(hints(draw(c.make, 6, "", false)), c.keys);
    }
}

TEST_F(EntryScreens, a_problem_line_stands_after_the_keys_and_before_the_foot_escaped_once) {
    for (auto make : {name_screen, room_name_screen, code_screen, address_screen})
        for (bool gamepad : {false, true}) {
            const std::string quiet = draw(make, 6, "AB", gamepad);
            EXPECT_EQ(quiet.find("problem"), std::string::npos);
            const std::string m = draw(make, 6, "AB", gamepad, "Can't use <that> & this");
            EXPECT_EQ(element_of(m, "problem"), "Can't use &lt;that&gt; &amp; this");
            EXPECT_TRUE(before(m, gamepad ? "class=\"kb" : "class=\"typed\"", "class=\"problem\""));
            EXPECT_TRUE(before(m, "class=\"problem\"", "class=\"foot\""));
        }
}

TEST_F(EntryScreens, the_paste_line_leaves_no_empty_element_in_any_language) {
    for (int language = 0; language < tr::language_count; ++language) {
        tr::set_current(language);
        const std::string line = element_of(draw(code_screen, 6, "", false), "line");
        EXPECT_EQ(line.find("<div></div>"), std::string::npos) << tr::code_of(language) << ": " << line;
        EXPECT_EQ(count_of(line, "<div class=\"key\">Ctrl</div><div>+</div><div class=\"key\">V</div>"), 1u)
            << tr::code_of(language);
        EXPECT_EQ(line.find("{keys}"), std::string::npos);
    }
}

}  // namespace
}  // namespace online_menu
