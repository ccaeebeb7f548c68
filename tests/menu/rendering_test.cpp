#include <cmath>

#include "localisation/tr.h"
#include "menu/markup.h"
#include "menu/page_markup.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

using Rendering = MenuTest;

std::string text_in(Rml::Element* e) {
    std::string out;
    if (!e) return out;
    if (auto* t = dynamic_cast<Rml::ElementText*>(e)) out += t->GetText();
    for (int i = 0; i < e->GetNumChildren(); ++i) out += text_in(e->GetChild(i));
    return out;
}

TEST(RowsMarkup, byte_for_byte) {
    menu_page page;
    menu_item plain;
    plain.label = "A <b> & c";
    menu_item stepped;
    stepped.label = "Volume";
    stepped.value = [] { return std::string("80"); };
    stepped.change = [](int) {};
    menu_item shown;
    shown.label = "Shown";
    shown.value = [] { return std::string("x"); };
    shown.status = [] { return std::string("Not with <this>"); };
    menu_item big;
    big.label = "Big";
    big.heading = true;
    big.big = true;
    big.status = [] { return std::string(""); };
    menu_item good;
    good.label = "Info";
    good.info = true;
    good.sub = true;
    good.status = [] { return std::string("fine"); };
    good.status_good = [] { return true; };
    page.rows = {plain, stepped, shown, big, good};
    const std::string expected =
        "<div class=\"row\" id=\"r0\"><span class=\"label\">A &lt;b&gt; &amp; c</span></div>"
        "<div class=\"row\" id=\"r1\"><span class=\"label\">Volume</span><span class=\"value\">"
        "<span class=\"arrow back\">&lt;&nbsp;&nbsp;</span>80<span class=\"arrow\">&nbsp;&nbsp;&gt;</span></span></div>"
        "<div class=\"row\" id=\"r2\"><span class=\"label\">Shown</span><span class=\"value\">x</span></div>"
        "<div class=\"row info error\"><span class=\"label\">Not with &lt;this&gt;</span></div>"
        "<div class=\"row heading big selected\" id=\"r3\"><span class=\"label\">Big</span></div>"
        "<div class=\"row info sub\" id=\"r4\"><span class=\"label\">Info</span></div>"
        "<div class=\"row info good\"><span class=\"label\">fine</span></div>";
    EXPECT_EQ(rows_markup(page, 3, false), expected);
    // The row whose key is being captured shows its value without arrows; the others keep theirs.
    const std::string capturing = rows_markup(page, 1, true);
    EXPECT_NE(capturing.find("<span class=\"value\">80</span>"), std::string::npos);
    EXPECT_EQ(capturing.find("arrow"), std::string::npos);
    page.rows.push_back(stepped);
    EXPECT_NE(
        rows_markup(page, 1, true)
            .find("id=\"r5\"><span class=\"label\">Volume</span><span class=\"value\"><span class=\"arrow back\">"),
        std::string::npos);
}

TEST(RowsMarkup, notice_and_banner) {
    EXPECT_EQ(notice_markup("", "text", "small"), "");
    EXPECT_EQ(notice_markup("T<", "", ""),
              "<div class=\"card\"><div class=\"spin\"></div><div class=\"title\">T&lt;</div></div>");
    EXPECT_EQ(notice_markup("T", "x", "y"),
              "<div class=\"card\"><div class=\"spin\"></div><div class=\"title\">T</div><div class=\"sub\">x</div>"
              "<div class=\"small\">y</div></div>");
    const struct {
        const char* button;
        const char* k;
    } caps[] = {{"A", "k"}, {"+", "k sign"}, {"?", "k sign"}, {"Esc", "k"}, {"7", "k"}, {"\xC2\xB1", "k"}};
    for (const auto& c : caps)
        EXPECT_EQ(banner_markup("Go", "", c.button),
                  std::string("<div class=\"in\"><div class=\"title\">Go<span class=\"button\"><span class=\"") + c.k +
                      "\">" + c.button + "</span></span></div></div>")
            << c.button;
    EXPECT_EQ(banner_markup("Wait", "for & you", ""),
              "<div class=\"in\"><div class=\"title\">Wait</div><div class=\"sub\">for &amp; you</div></div>");
    EXPECT_EQ(banner_markup("", "sub", "A"), "");
}

TEST_F(Rendering, breadcrumbs_of_one_to_three_pages) {
    ASSERT_TRUE(start());
    menu_page root, second, third;
    root.title = "Root";
    second.title = "Display";
    third.title = "Picture & more";
    for (menu_page* p : {&root, &second, &third}) p->rows.push_back(labelled("row"));
    Rml::Element* crumb = element(menu->ui->menu_doc, "crumb");
    menu->open_root(root);
    EXPECT_EQ(text_in(crumb), "");
    menu->push(second);
    EXPECT_EQ(text_in(crumb), "Display");
    menu->push(third);
    EXPECT_EQ(text_in(crumb), "Display  /  Picture & more");
    EXPECT_EQ(crumb->GetInnerRML(), "Display  /  Picture &amp; more");
}

TEST_F(Rendering, rows_on_the_menu_document_after_layout) {
    ASSERT_TRUE(start());
    menudemo::open_page(*menu, state, "display");
    frame();
    Rml::ElementDocument* doc = menu->ui->menu_doc;
    EXPECT_TRUE(doc->IsShown());
    // The heading is an info row: the first selectable row is the render scale.
    EXPECT_EQ(menu->selected, 1);
    EXPECT_EQ(element(doc, "r0")->GetClassNames(), "row info heading");
    EXPECT_EQ(element(doc, "r1")->GetClassNames(), "row sub selected");
    EXPECT_EQ(element(doc, "r5")->GetClassNames(), "row big");
    EXPECT_EQ(text_in(element(doc, "r1")), "Render scale<\u00A0\u00A02x\u00A0\u00A0>");
    EXPECT_EQ(text_in(element(doc, "note")), tr::str(tr::D_SCALE_HELP));
    // The status line of smooth motion follows its row, good, without an id.
    Rml::Element* status = element(doc, "r3")->GetNextSibling();
    EXPECT_EQ(status->GetClassNames(), "row info good");
    EXPECT_EQ(status->GetId(), "");
    // Moving the selection moves the class without a render.
    menu->handle_event(key_down(SDL_SCANCODE_DOWN));
    EXPECT_EQ(menu->selected, 2);
    EXPECT_FALSE(element(doc, "r1")->IsClassSet("selected"));
    EXPECT_TRUE(element(doc, "r2")->IsClassSet("selected"));
    const Rml::Vector2f size = element(doc, "r2")->GetSize();
    EXPECT_GT(size.x, 500);
    EXPECT_GE(size.y, 30);  // 29 dp and its rule
}

TEST_F(Rendering, screen_page_repairs_its_selection_and_remembers_its_scroll) {
    ASSERT_TRUE(start());
    int calls = 0;
    std::vector<int> asked;
    auto screen = [&](bool hide_second) {
        menu_page p;
        p.title = "Screen";
        for (int i = 0; i < 12; ++i) p.rows.push_back(labelled("row " + std::to_string(i)));
        p.initial = 4;
        p.screen = [&, hide_second](int selected, bool) {
            ++calls;
            asked.push_back(selected);
            std::string m = "<div class=\"scrolls\" style=\"height: 144dp; overflow: hidden;\">";
            for (int i = 0; i < 12; ++i)
                m += "<div " + row_markup(i, selected, "") + " style=\"height: 48dp;" +
                     ((hide_second && i == 2) || i == 0 ? " display: none;" : "") + "\">x</div>";
            return m + "</div>";
        };
        return p;
    };
    menu->open_root(titled("root", {labelled("r")}));
    menu_page first = screen(true);
    first.initial = 2;  // hidden as well: the first shown row (1) is taken
    menu->push(first);
    EXPECT_EQ(menu->selected, 1);
    EXPECT_EQ(asked, (std::vector<int>{2, 1}));
    menu->back();
    menu->push(screen(false));
    // Row 4 is its initial row and shows.
    EXPECT_EQ(menu->selected, 4);
    Rml::Element* area = nullptr;
    std::vector<Rml::Element*> areas;
    menu->ui->screen_doc->GetElementsByClassName(areas, "scrolls");
    ASSERT_EQ(areas.size(), 1u);
    area = areas[0];
    // Row 4 is the fourth shown row (row 0 is hidden): its top is 3 x 48 in the list, the list
    // shows three: the scroll moves by whole rows until the row's bottom shows.
    EXPECT_FLOAT_EQ(menu->scroll_top, 48.0f * menu->ui->context->GetDensityIndependentPixelRatio());
    EXPECT_TRUE(area->IsClassSet("more-up"));
    EXPECT_TRUE(area->IsClassSet("more-down"));
    const float kept = menu->scroll_top;
    menu->refresh();
    EXPECT_FLOAT_EQ(menu->scroll_top, kept);
    // Another title starts at the top.
    menu_page other = screen(false);
    other.title = "Other";
    other.initial = 1;
    menu->push(other);
    EXPECT_FLOAT_EQ(menu->scroll_top, 0);
}

TEST_F(Rendering, a_selected_element_without_height_keeps_the_scroll) {
    ASSERT_TRUE(start());
    menu_page p;
    p.title = "Flat";
    for (int i = 0; i < 8; ++i) p.rows.push_back(labelled("x"));
    p.initial = 6;
    p.screen = [](int selected, bool) {
        std::string m = "<div class=\"scrolls\" style=\"height: 100dp; overflow: hidden;\">";
        for (int i = 0; i < 8; ++i)
            m += "<div " + row_markup(i, selected, "") + " style=\"width: 100dp; height: " + (i == 6 ? "0" : "50dp") +
                 ";\"></div>";
        return m + "</div>";
    };
    menu->open_root(titled("root", {labelled("r")}));
    menu->scroll_title = "Flat";
    menu->scroll_top = 50;
    menu->push(p);
    EXPECT_EQ(menu->selected, 6);
    EXPECT_TRUE(std::isfinite(menu->scroll_top));
    EXPECT_FLOAT_EQ(menu->scroll_top, 50);
}

TEST_F(Rendering, apply_language_sets_body_classes_and_the_hint_bar) {
    ASSERT_TRUE(start());
    const struct {
        int language;
        const char* body;
    } cases[] = {{0, "lang-en"}, {2, "cjk lang-ja"}, {6, "lang-pt_BR"}, {4, "cjk lang-zh_Hant"}, {13, "lang-pseudo"}};
    for (const auto& c : cases) {
        tr::set_current(c.language);
        menu->apply_language();
        for (Rml::ElementDocument* doc : {menu->ui->menu_doc, menu->ui->overlay_doc, menu->ui->screen_doc})
            EXPECT_EQ(doc->GetClassNames(), c.body);
        const std::string hint = element(menu->ui->menu_doc, "hint")->GetInnerRML();
        EXPECT_EQ(hint.find(key_cap(tr::c_str(tr::KEYS_ARROWS)) + " / " + key_cap(tr::c_str(tr::KEYS_DPAD)) + " " +
                            escape_rml(tr::c_str(tr::HINT_CHOOSE))),
                  0u)
            << c.body;
        EXPECT_NE(hint.find(key_cap("Esc") + " / " + key_cap("B") + " " + escape_rml(tr::c_str(tr::HINT_BACK))),
                  std::string::npos);
    }
}

TEST_F(Rendering, update_note_shrinks_translations_only) {
    ASSERT_TRUE(start());
    std::string long_help;
    for (int i = 0; i < 60; ++i) long_help += "A help text that goes on and on. ";
    menu_page p;
    p.rows.push_back(labelled("x", long_help));
    menu->open_root(p);
    frame();
    Rml::Element* note = element(menu->ui->menu_doc, "note");
    const float english = note->GetComputedValues().font_size;
    tr::set_current(5);
    menu->update_note();
    const float dp = menu->ui->context->GetDensityIndependentPixelRatio();
    EXPECT_FLOAT_EQ(note->GetComputedValues().font_size, 14 * dp);
    EXPECT_GT(english, 14 * dp);
    tr::set_current(0);
    menu->update_note();
    EXPECT_FLOAT_EQ(note->GetComputedValues().font_size, english);
}

}  // namespace
}  // namespace menutest
