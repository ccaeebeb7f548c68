#include "localisation/tr.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

using Overlay = MenuTest;

std::string visibility(Rml::Element* e) {
    return e->GetComputedValues().visibility == Rml::Style::Visibility::Visible ? "visible" : "hidden";
}

menu_page notes_page() {
    menu_page p;
    p.title = "Room";
    p.rows.push_back(labelled("x"));
    p.shows_notes = true;
    p.screen = [](int selected, bool) { return "<div " + row_markup(selected, selected, "") + ">x</div>"; };
    return p;
}

TEST_F(Overlay, visibility_by_case) {
    ASSERT_TRUE(start());
    const struct {
        const char* name;
        bool notice, vs, page_notes, toast;
        const char* toast_vis;
        const char* notice_vis;
        bool low, vs_class;
        const char* pagenote;  // "-": not touched
        bool pagenote_notice;
    } cases[] = {
        {"notice, page notes", true, false, true, false, "hidden", "hidden", true, false, "Wait: for him", true},
        {"notice, page notes, toast", true, false, true, true, "hidden", "hidden", true, false, "Saved", false},
        {"notice, no page notes", true, false, false, true, "hidden", "visible", true, false, "-", false},
        {"vs, page notes", false, true, true, true, "hidden", "hidden", false, true, "Saved", false},
        {"vs, no page notes", false, true, false, true, "hidden", "hidden", false, true, "-", false},
        {"nothing, page notes", false, false, true, false, "hidden", "hidden", false, false, "", false},
        {"nothing, no page notes, toast", false, false, false, true, "visible", "hidden", false, false, "-", false},
        {"nothing at all", false, false, false, false, "hidden", "hidden", false, false, "-", false},
    };
    Rml::ElementDocument* o = menu->ui->overlay_doc;
    Rml::ElementDocument* s = menu->ui->screen_doc;
    for (const auto& c : cases) {
        menu->close();
        menu->notice("", "", "");
        menu->toast("", 4);
        menu->vs_until = 0;
        element(s, "pagenote")->SetInnerRML("untouched");
        if (c.page_notes) menu->open_root(notes_page());
        if (c.notice) menu->notice("Wait", "for him", "small");
        if (c.vs) menu->vs_until = now_ms + 5000;
        if (c.toast) menu->toast("Saved", 4);
        menu->sync_overlay(true);
        EXPECT_EQ(visibility(element(o, "toast")), c.toast_vis) << c.name;
        EXPECT_EQ(visibility(element(o, "notice")), c.notice_vis) << c.name;
        EXPECT_EQ(element(o, "banner")->IsClassSet("low"), c.low) << c.name;
        EXPECT_EQ(element(o, "banner")->IsClassSet("vs"), c.vs_class) << c.name;
        Rml::Element* note = element(s, "pagenote");
        if (std::string(c.pagenote) == "-") {
            EXPECT_EQ(note->GetInnerRML(), "untouched") << c.name;
        } else {
            EXPECT_EQ(note->GetInnerRML(), *c.pagenote ? "<span>" + std::string(c.pagenote) + "</span>" : "") << c.name;
            EXPECT_EQ(note->IsClassSet("on"), *c.pagenote != 0) << c.name;
            EXPECT_EQ(note->IsClassSet("notice"), c.pagenote_notice) << c.name;
            EXPECT_EQ(element(s, "pagehelp")->GetComputedValues().display,
                      *c.pagenote ? Rml::Style::Display::None : Rml::Style::Display::Block)
                << c.name;
        }
    }
}

TEST_F(Overlay, notice_without_text_and_repeats) {
    ASSERT_TRUE(start());
    menu->open_root(notes_page());
    menu->notice("Connecting", "", "Room 1");
    EXPECT_EQ(element(menu->ui->screen_doc, "pagenote")->GetInnerRML(), "<span>Connecting</span>");
    const std::string key = menu->overlay_key;
    // The same three texts again: nothing is written or synchronised.
    element(menu->ui->overlay_doc, "notice")->SetInnerRML("marker");
    menu->notice("Connecting", "", "Room 1");
    EXPECT_EQ(element(menu->ui->overlay_doc, "notice")->GetInnerRML(), "marker");
    // Clearing calls before anything was shown change nothing either.
    menu->banner("", "", "", false);
    EXPECT_EQ(menu->banner_key, "\n\n");
    menu->banner("Press", "to play", "+", true);
    EXPECT_EQ(menu->banner_key, "Press\nto play\n+\nhigh");
    EXPECT_TRUE(element(menu->ui->overlay_doc, "banner")->IsClassSet("high"));
    EXPECT_EQ(visibility(element(menu->ui->overlay_doc, "banner")), "visible");
    EXPECT_EQ(menu->overlay_key, key);
}

// The toast's time runs only while it can be read.
TEST_F(Overlay, toast_budget) {
    ASSERT_TRUE(start());
    struct Step {
        const char* what;
        uint64_t advance;  // ms before the step
        double left;       // toast_left afterwards
        uint64_t until;    // toast_until afterwards, relative to the start (0: none)
        bool shown;        // toast_text not empty
    };
    const uint64_t t0 = now_ms;
    auto run = [&](const char* name, const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            now_ms += s.advance;
            const std::string what = s.what;
            if (what == "toast 4") menu->toast("Saved", 4);
            if (what == "clear 12") menu->toast("", 12);
            if (what == "notice") menu->notice("Wait", "", "");
            if (what == "no notice") menu->notice("", "", "");
            if (what == "open") menu->open_root(menudemo::pause_page(*menu, state));
            if (what == "close") menu->close();
            if (what == "open notes") menu->open_root(notes_page());
            if (what != "frame" && what != "") menu->update(false);
            if (what == "frame") menu->update(false);
            EXPECT_DOUBLE_EQ(menu->toast_left, s.left) << name << ": " << what << " +" << s.advance;
            EXPECT_EQ(menu->toast_until, s.until ? t0 + s.until : 0) << name << ": " << what;
            EXPECT_EQ(!menu->toast_text.empty(), s.shown) << name << ": " << what;
        }
        menu->close();
        menu->notice("", "", "");
        menu->toast("", 4);
        now_ms = t0;
    };
    run("closed menu counts down",
        {{"toast 4", 0, 0, 4000, true}, {"frame", 3999, 0, 4000, true}, {"frame", 1, 0, 0, false}});
    run("behind a notice it waits with its whole time", {{"notice", 0, 0, 0, false},
                                                         {"toast 4", 0, 4, 0, true},
                                                         {"frame", 9000, 4, 0, true},
                                                         {"no notice", 0, 0, 13000, true},
                                                         {"frame", 4000, 0, 0, false}});
    run("a notice pauses a running toast", {{"toast 4", 0, 0, 4000, true},
                                            {"frame", 1500, 0, 4000, true},
                                            {"notice", 0, 2.5, 0, true},
                                            {"no notice", 5000, 0, 6500 + 2500, true}});
    run("past its time when the notice came: 10 ms", {{"toast 4", 0, 0, 4000, true},
                                                      {"notice", 4000, 0.01, 0, true},
                                                      {"no notice", 0, 0, 4010, true},
                                                      {"frame", 10, 0, 0, false}});
    run("an open page holds it, closing gives it its whole time", {{"toast 4", 0, 0, 4000, true},
                                                                   {"open", 1000, 3, 0, true},
                                                                   {"frame", 20000, 3, 0, true},
                                                                   {"close", 0, 0, 24000, true},
                                                                   {"frame", 3000, 0, 0, false}});
    run("a page that shows notes counts down",
        {{"open notes", 0, 0, 0, false}, {"toast 4", 0, 0, 4000, true}, {"frame", 4000, 0, 0, false}});
    run("opening after its time clears it", {{"toast 4", 0, 0, 4000, true}, {"open", 4000, 0, 0, false}});
    run("an empty toast clears and holds nothing", {{"toast 4", 0, 0, 4000, true}, {"clear 12", 0, 0, 0, false}});
}

TEST_F(Overlay, fps_text_and_its_visibility) {
    ASSERT_TRUE(start());
    Rml::Element* fps = element(menu->ui->overlay_doc, "fps");
    menu->set_fps("60 FPS");
    fps->SetInnerRML("marker");
    menu->set_fps("60 FPS");
    EXPECT_EQ(fps->GetInnerRML(), "marker");
    menu->set_fps("");
    EXPECT_EQ(fps->GetInnerRML(), "");
    menu->set_fps("59 FPS");
    const struct {
        bool show, open;
        const char* vis;
    } cases[] = {{true, false, "visible"}, {false, false, "hidden"}, {true, true, "hidden"}};
    for (const auto& c : cases) {
        if (c.open)
            menu->open_root(menudemo::pause_page(*menu, state));
        else
            menu->close();
        menu->update(c.show);
        EXPECT_EQ(visibility(fps), c.vis);
    }
    menu->set_title("A < B & C");
    EXPECT_EQ(element(menu->ui->menu_doc, "title")->GetInnerRML(), "A &lt; B &amp; C");
}

}  // namespace
}  // namespace menutest
