#include "localisation/languages.h"
#include "localisation/tr.h"
#include "menu/markup.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

using LayoutChecks = MenuTest;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

menu_page rows_page(int count, const std::string& help = "") {
    menu_page p;
    p.title = "Many";
    for (int i = 0; i < count; ++i) p.rows.push_back(labelled("Row " + std::to_string(i), help));
    return p;
}

// A menu document whose panel shows 20 rows of 20 px and a help of three lines.
const char* small_menu =
    "<rml><head><style>"
    "body { width: 100%; height: 100%; font-family: \"Barlow Condensed\"; font-size: 16px; color: white; }"
    "#rows { position: absolute; left: 20px; top: 20px; width: 400px; height: 400px; overflow: auto; }"
    ".row { height: 20px; line-height: 20px; padding-left: 16px; white-space: nowrap; }"
    "#r1.near { padding-left: 16.9px; } #r2.wide { padding-left: 17.1px; }"
    "#note { position: absolute; left: 20px; top: 440px; width: 400px; height: 60px; line-height: 20px; overflow: "
    "hidden; }"
    "#ver { position: absolute; left: 20px; top: 520px; }"
    "</style></head><body><div id=\"crumb\"></div><div id=\"rows\"></div><div id=\"note\"></div>"
    "<div id=\"ver\">v</div></body></rml>";

TEST_F(LayoutChecks, page_fit_reports_the_first_fault) {
    ASSERT_TRUE(start(1280, 720, assets_copy("small-menu", {}, {{"menu.rml", small_menu}})));
    std::string long_help;
    for (int i = 0; i < 40; ++i) long_help += "words that fill the help ";
    menu->open_root(rows_page(30, long_help));
    frame();
    // 30 rows shown as 20: only the rows are reported, though the help is cut too.
    EXPECT_EQ(menu->page_fit(), "the rows need 600dp, 400dp shown: they scroll");
    menu->open_root(rows_page(5, long_help));
    EXPECT_EQ(menu->page_fit(), "the help needs " +
                                    menu->dp_text(element(menu->ui->menu_doc, "note")->GetScrollHeight()) +
                                    ", 60dp shown: it's cut");
    menu->open_root(rows_page(5, "Fits."));
    EXPECT_EQ(menu->page_fit(), "");
    menu->close();
    EXPECT_EQ(menu->page_fit(), "");
    EXPECT_TRUE(menu->misaligned().empty());
    EXPECT_TRUE(menu->boxes("row").empty());
    EXPECT_EQ(menu->class_text("row"), "");
}

TEST_F(LayoutChecks, misaligned_rows_and_leading_spaces) {
    ASSERT_TRUE(start(1280, 720, assets_copy("small-menu-2", {}, {{"menu.rml", small_menu}})));
    menu_page p = rows_page(4);
    menu->open_root(p);
    menu->select(3);
    frame();
    // Row 1 sits 0.9 px off the others: in line; row 2 1.1 px: not.
    element(menu->ui->menu_doc, "r1")->SetClass("near", true);
    EXPECT_TRUE(menu->misaligned().empty()) << joined(menu->misaligned());
    element(menu->ui->menu_doc, "r1")->SetClass("near", false);
    element(menu->ui->menu_doc, "r2")->SetClass("wide", true);
    const std::vector<std::string> found = menu->misaligned();
    ASSERT_EQ(found.size(), 1u) << joined(found);
    EXPECT_EQ(found[0], "\"Row 2\" starts at 37, the rows at 36");
    p.rows[0].label = "\u00A0Spaced";
    menu->open_root(p);
    frame();
    ASSERT_FALSE(menu->misaligned().empty());
    EXPECT_EQ(menu->misaligned()[0], "\"\u00A0Spaced\" starts with a space");
    EXPECT_EQ(menu->class_text("row selected"), p.rows[0].label);
    EXPECT_EQ(menu->boxes("row").size(), 4u);
}

TEST_F(LayoutChecks, texts_past_their_boxes_and_clashes_on_the_real_menu) {
    ASSERT_TRUE(start());
    menu_page p;
    p.title = "Broken";
    menu_item wide;
    wide.label = "A label far too long for any menu panel, going on and on and on and on past the end of its row";
    menu_item clash;
    clash.label = "A label long enough to run on and on and on and on under the value at its end";
    clash.value = [] { return std::string("VALUE TEXT"); };
    p.rows = {wide, clash};
    menu->open_root(p);
    frame();
    const std::vector<std::string> past = menu->overflow();
    ASSERT_FALSE(past.empty());
    EXPECT_EQ(past[0], "\"" + wide.label.substr(0, 60) + "\" past #r0.row selected");
    const std::string clashes = joined(menu->clashes());
    EXPECT_NE(clashes.find("\"VALUE TEXT\" over \"A label long enough to run on and on and\""), std::string::npos)
        << clashes;
}

TEST_F(LayoutChecks, quotes_are_cut_back_to_a_whole_character) {
    const std::string kana = "\u3042";
    const std::string at59 = std::string(59, 'a') + kana + std::string(8, 'b');
    const std::string at60 = std::string(60, 'a') + kana + std::string(7, 'b');
    ASSERT_EQ(at59.size(), 70u);
    const std::string overlay =
        "<rml><head><style>body { width: 100%; height: 100%; font-family: \"Barlow Condensed\"; font-size: 16px; }"
        " .far { position: absolute; left: 1200px; white-space: nowrap; }</style></head><body>"
        "<div class=\"far\" style=\"top: 10px\">" +
        at59 + "</div><div class=\"far\" style=\"top: 40px\">" + at60 + "</div></body></rml>";
    ASSERT_TRUE(start(1280, 720, assets_copy("far-text", {}, {{"overlay.rml", overlay}})));
    const std::vector<std::string> found = menu->overflow();
    ASSERT_EQ(found.size(), 2u) << joined(found);
    EXPECT_EQ(found[0], "\"" + std::string(59, 'a') + "\" past the window");
    EXPECT_EQ(found[1], "\"" + std::string(60, 'a') + "\" past the window");
}

TEST_F(LayoutChecks, overlaps_of_two_pixels_are_not_reported) {
    const std::string overlay =
        "<rml><head><style>body { width: 100%; height: 100%; font-family: \"Barlow Condensed\"; font-size: 20px; }"
        "</style></head><body><div id=\"t\" style=\"position: absolute; left: 100px; top: 100px;\">Hello</div>"
        "<div id=\"b\" class=\"box\" style=\"position: absolute; left: 0; top: 90px; width: 50px; height: 50px; "
        "background-color: red;\"></div><div class=\"scrolls\" style=\"position: absolute; left: 300px; top: 300px; "
        "width: 40px; height: 30px; overflow: hidden; white-space: nowrap;\">Inside a scrolling list that is wider"
        "</div></body></rml>";
    ASSERT_TRUE(start(1280, 720, assets_copy("overlap", {}, {{"overlay.rml", overlay}})));
    Rml::ElementDocument* o = menu->ui->overlay_doc;
    Rml::Element* text = element(o, "t");
    menu->ui->context->Update();
    const float left = text->GetAbsoluteLeft();
    Rml::Element* box = element(o, "b");
    for (const auto& [overlap, reported] : {std::pair{2.0f, false}, std::pair{3.0f, true}}) {
        box->SetProperty("left", fixed_text(left - 50 + overlap, 3) + "px");
        const std::vector<std::string> found = menu->clashes();
        EXPECT_EQ(!found.empty(), reported) << overlap << ": " << joined(found);
        if (reported) {
            EXPECT_EQ(found[0], "#b.box over \"Hello\"");
        }
    }
    // A text inside a scrolling list is measured against the window only.
    EXPECT_TRUE(menu->overflow().empty()) << joined(menu->overflow());
}

TEST_F(LayoutChecks, a_message_of_any_length_is_one_box_clear_of_the_rows_in_every_language) {
    for (const auto& [width, height] : {std::pair{1366, 768}, std::pair{1024, 768}}) {
        ASSERT_TRUE(start(width, height));
        for (int language = 0; language < tr::language_count; ++language) {
            tr::set_current(language);
            menu->apply_language();
            const std::string toast = menudemo::longest_toast();
            const struct {
                const char* what;
                std::string title, text;
            } messages[] = {
                {"a short toast", "", tr::str(tr::ROOM2_WON_STAYS)},
                {"the longest toast", "", toast},
                {"a notice", tr::str(tr::ROOM2_ENTERING), tr::format(tr::ROOM2_CODE, {{"code", "QZ-4821"}})},
                {"a long notice", tr::str(tr::NOTICE_STARTING), toast},
            };
            std::vector<std::string> places = menudemo::page_names();
            places.insert(places.begin(), "");  // the menu closed, over the game
            places.push_back("room without notes");  // a screen whose messages stay the overlay's
            for (const std::string& place : places) {
                if (place.empty()) {
                    menu->close();
                } else if (place == "room without notes") {
                    menudemo::open_page(*menu, state, "room");
                    menu->pages.back().shows_notes = false;
                    menu->rebuild();
                } else {
                    menudemo::open_page(*menu, state, place);
                }
                for (const auto& m : messages) {
                    if (m.title.empty())
                        menu->toast(m.text, 4);
                    else
                        menu->notice(m.title, m.text, "");
                    frame();
                    const std::string where = std::to_string(width) + "x" + std::to_string(height) + " " +
                                              tr::code_of(language) + " " + (place.empty() ? "game" : place) +
                                              ", " + m.what;
                    EXPECT_EQ(joined(menu->message_faults()), "") << where;
                    EXPECT_EQ(joined(menu->overflow()), "") << where;
                    menu->toast("", 4);
                    menu->notice("", "", "");
                }
            }
            menu->close();
        }
        menu.reset();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        renderer = nullptr;
        window = nullptr;
    }
}

TEST_F(LayoutChecks, every_demo_page_fits_in_every_language) {
    ASSERT_TRUE(start(1280, 720));
    for (int language = 0; language < tr::language_count; ++language) {
        tr::set_current(language);
        menu->apply_language();
        for (const std::string& name : menudemo::page_names()) {
            menudemo::open_page(*menu, state, name);
            for (int step = 0; step < 3; ++step) {
                frame();
                const std::string where = std::string(tr::code_of(language)) + " " + name + " " + std::to_string(step);
                EXPECT_EQ(menu->page_fit(), "") << where;
                EXPECT_EQ(joined(menu->overflow()), "") << where;
                EXPECT_EQ(joined(menu->clashes()), "") << where;
                EXPECT_EQ(joined(menu->misaligned()), "") << where;
                menu->move(+1);
            }
        }
        // The overlay over the game: a notice, a toast, the link statistics, then the VS banner.
        menu->close();
        menu->notice(tr::str(tr::ROOM2_ENTERING), tr::format(tr::ROOM2_CODE, {{"code", "QZ-4821"}}),
                     tr::str(tr::ROOM2_LINE_EMPTY));
        menu->toast(tr::str(tr::ROOM2_WON_STAYS), 4);
        menu->banner(tr::str(tr::ROOM2_YOURE_NEXT), tr::str(tr::ROOM2_WAITING), "A", false);
        link_stats_info s;
        s.name = "VOLKOV";
        s.ping = 48;
        s.delay = 2;
        s.details = true;
        s.watchers = 12;
        s.next_name = "SEO-YUN";
        menu->link_stats(s);
        menu->set_fps("60 FPS");
        frame();
        const std::string where = std::string(tr::code_of(language)) + " overlay";
        EXPECT_EQ(joined(menu->overflow()), "") << where;
        EXPECT_EQ(joined(menu->clashes()), "") << where;
        menu->notice("", "", "");
        vs_banner_text t;
        t.left_label = tr::str(tr::VS_PLAYER_1_HOST);
        t.left_name = "MARISOL";
        t.right_label = tr::str(tr::VS_PLAYER_2);
        t.right_name = "LINDQVIST";
        t.line = tr::str(tr::CELL_DIRECT) + " · 32 ms";
        t.sub = tr::str(tr::ROOM2_WAITING);
        t.left_flag = "mx";
        t.right_flag = "se";
        t.left_foot = tr::format(tr::ROOM2_STREAK, {{"n", "3"}});
        menu->vs_banner(t, 3.5);
        frame();
        EXPECT_EQ(joined(menu->overflow()), "") << where << " vs";
        EXPECT_EQ(joined(menu->clashes()), "") << where << " vs";
        // The banner ends by itself.
        now_ms += 4000;
        frame();
        menu->banner("", "", "", false);
        menu->toast("", 4);
    }
}

}  // namespace
}  // namespace menutest
