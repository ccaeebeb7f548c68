#include "localisation/tr.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

using MatchOverlay = MenuTest;

vs_banner_text record() {
    vs_banner_text t;
    t.left_label = "PLAYER 1 · HOST";
    t.left_name = "KAI <3";
    t.right_label = "PLAYER 2";
    t.right_name = "ANNA & CO";
    t.line = "Direct, 32 ms";
    t.sub = "";
    t.relay = true;
    t.left_flag = "JP";
    t.right_flag = "zz";
    t.left_foot = "7 wins";
    return t;
}

TEST_F(MatchOverlay, vs_markup_and_its_timing) {
    ASSERT_TRUE(start());
    menu->vs_banner(record(), 3.5);
    EXPECT_EQ(menu->vs_markup,
              "<div class=\"fl left\"><img class=\"vflag\" sprite=\"flag-jp\"/></div><div class=\"pl left\">PLAYER 1 · "
              "HOST</div><div class=\"nm left\">KAI &lt;3</div><div class=\"ft left\">7 wins</div>"
              "<div class=\"fl right\"></div><div class=\"pl right\">PLAYER 2</div><div class=\"nm right\">ANNA &amp; "
              "CO</div><div class=\"badge\"><div>VS</div></div><div class=\"bar one\"><div class=\"line relay\">"
              "<span class=\"dot\"></span>Direct, 32 ms</div><div class=\"sub\"></div></div>");
    const uint64_t start_at = now_ms;
    EXPECT_EQ(menu->vs_start, start_at);
    EXPECT_EQ(menu->vs_until, start_at + 3500);
    // Short names keep the style sheet's size.
    Rml::Element* vs = element(menu->ui->overlay_doc, "vs");
    EXPECT_FLOAT_EQ(vs->GetChild(2)->GetComputedValues().font_size,
                    92 * menu->ui->context->GetDensityIndependentPixelRatio());
    // The same banner again only moves the end later; a shorter one leaves it.
    now_ms += 1000;
    menu->vs_banner(record(), 3.5);
    EXPECT_EQ(menu->vs_until, start_at + 4500);
    menu->vs_banner(record(), 1);
    EXPECT_EQ(menu->vs_until, start_at + 4500);
    // Another record replaces the markup but keeps the start: no second fade-in.
    vs_banner_text other = record();
    other.sub = "through the relay";
    other.relay = false;
    menu->vs_banner(other, 3.5);
    EXPECT_EQ(menu->vs_start, start_at);
    EXPECT_NE(menu->vs_markup.find("<div class=\"bar\"><div class=\"line\">"), std::string::npos);
    // Fade: 100 ms after the start and 100 ms before the end, 0.4.
    menu->vs_until = start_at + 1000;
    now_ms = start_at + 100;
    menu->draw_vs_backdrop(1280, 720);
    EXPECT_FLOAT_EQ(vs->GetComputedValues().opacity, 0.4f);
    now_ms = start_at + 900;
    menu->draw_vs_backdrop(1280, 720);
    EXPECT_FLOAT_EQ(vs->GetComputedValues().opacity, 0.4f);
    now_ms = start_at + 500;
    menu->draw_vs_backdrop(1280, 720);
    EXPECT_FLOAT_EQ(vs->GetComputedValues().opacity, 1);
    // Past the end the banner ends; the next one starts afresh with the same markup.
    now_ms = start_at + 1000;
    menu->update(false);
    EXPECT_EQ(menu->vs_until, 0u);
    EXPECT_EQ(vs->GetComputedValues().visibility, Rml::Style::Visibility::Hidden);
    menu->vs_banner(other, 2);
    EXPECT_EQ(menu->vs_start, now_ms);
    EXPECT_EQ(vs->GetComputedValues().visibility, Rml::Style::Visibility::Visible);
    // The menu opening over it hides it, closing shows it again.
    menu->open_root(menudemo::pause_page(*menu, state));
    frame();
    EXPECT_TRUE(menu->vs_hidden);
    EXPECT_EQ(vs->GetComputedValues().visibility, Rml::Style::Visibility::Hidden);
    menu->close();
    frame();
    EXPECT_FALSE(menu->vs_hidden);
    EXPECT_EQ(vs->GetComputedValues().visibility, Rml::Style::Visibility::Visible);
}

TEST_F(MatchOverlay, names_fit_their_half_down_to_thirty_percent) {
    const std::string overlay =
        "<rml><head><style>body { width: 100%; height: 100%; font-family: \"Barlow Condensed\"; }"
        " #vs { position: absolute; left: 0; top: 0; width: 100%; }"
        " .nm { display: block; white-space: nowrap; } .nm.left { width: 600px; } .nm.right { width: 2000px; }"
        "</style></head><body><div id=\"vs\"></div><div id=\"net\"></div></body></rml>";
    ASSERT_TRUE(start(1280, 720, assets_copy("vs-fit", {}, {{"overlay.rml", overlay}})));
    menu->vs_banner(record(), 3.5);
    Rml::Element* vs = element(menu->ui->overlay_doc, "vs");
    std::vector<Rml::Element*> names;
    vs->GetElementsByClassName(names, "nm");
    ASSERT_EQ(names.size(), 2u);
    // 1280 wide at dp 1: room 640 - 162 = 478 pixels.
    EXPECT_FLOAT_EQ(names[0]->GetComputedValues().font_size, 73.293335f);
    EXPECT_FLOAT_EQ(names[1]->GetComputedValues().font_size, 27.6f);
}

TEST_F(MatchOverlay, names_fit_on_the_real_overlay) {
    ASSERT_TRUE(start(1920, 1080));
    vs_banner_text t = record();
    t.left_name = "AN EXTRAORDINARILY LONG NAME INDEED";
    menu->vs_banner(t, 3.5);
    frame();
    Rml::Element* left = element(menu->ui->overlay_doc, "vs")->GetChild(2);
    const float dp = menu->ui->context->GetDensityIndependentPixelRatio();
    EXPECT_LT(left->GetComputedValues().font_size, 92 * dp);
    EXPECT_LE(left->GetAbsoluteLeft() + left->GetOffsetWidth(), 960 - 100 * dp + 1);
}

TEST_F(MatchOverlay, link_statistics_cells) {
    ASSERT_TRUE(start());
    auto net = [&] { return menu->net_key; };
    link_stats_info s;
    s.name = "ABCDEFGHIJK";
    s.ping = 12000;
    s.delay = 2;
    s.rollback = 3;
    s.quality = 1;
    s.watchers = 123456;
    s.next_name = "NEXTPLAYER";
    menu->link_stats(s);
    const std::string dot = menu->ui->mono_font ? "\u25CF" : "\u2022";
    EXPECT_EQ(
        net(),
        "<div class=\"row\"><div class=\"c name\" style=\"width: 118dp;\"><span class=\"v\">ABCDEFGHI\u2026</span>"
        "<span class=\"dot\">" +
            dot +
            "</span></div>"
            "<div class=\"c \" style=\"width: 86dp;\"><span class=\"l\">PING</span><span class=\"v\">9999</span></div>"
            "<div class=\"c \" style=\"width: 76dp;\"><span class=\"l\">DELAY</span><span class=\"v\">2</span></div>"
            "<div class=\"c \" style=\"width: 50dp;\"><span class=\"l\">RB</span><span class=\"v\">3</span></div>"
            "<div class=\"c via direct\" style=\"width: 78dp;\"><span class=\"v\">DIRECT</span></div>"
            "<div class=\"c eye\" style=\"width: 112dp;\"><span class=\"l\">WATCHING</span><span "
            "class=\"v\">99999</span></div>"
            "<div class=\"c next\" style=\"width: 150dp;\"><span class=\"l\">NEXT</span><span "
            "class=\"v\">NEXTPLAYER</span></div>"
            "</div>\ncells fair");

    const struct {
        const char* name;
        bool lost, details, watching, relay;
        int quality;
        const char* classes;
        std::vector<std::string> has, lacks;
    } cases[] = {
        {"lost",
         true,
         true,
         false,
         false,
         0,
         "cells poor",
         {"<div class=\"c lost\" style=\"width: 222dp;\"><span class=\"v\">CONNECTION INTERRUPTED</span>", "DIRECT"},
         {"PING", "row two"}},
        {"details first",
         false,
         true,
         false,
         true,
         2,
         "cells poor",
         {"<div class=\"row two\"><div class=\"c \" style=\"width: 92dp;\"><span class=\"l\">JITTER</span><span "
          "class=\"v\">4</span></div>",
          "<span class=\"v\">+1.5</span>", "<span class=\"v\">1.3</span>", "c via relay"},
         {}},
        {"watching",
         false,
         false,
         true,
         false,
         5,
         "cells fair",
         {"width: 166dp;\"><span class=\"v\">WATCHING · 3</span>",
          "<div class=\"c mid\" style=\"width: 220dp;\"><span class=\"v\">Final: A vs B</span>"},
         {"PING", "eye", "ABCDEFGHI"}},
        {"good", false, false, false, false, -4, "cells good", {}, {"row two"}},
    };
    for (const auto& c : cases) {
        link_stats_info x;
        x.name = "ABCDEFGHIJK";
        x.lost = c.lost;
        x.details = c.details;
        x.watching = c.watching;
        x.relay = c.relay;
        x.quality = c.quality;
        x.jitter = 3.6;
        x.rollback_avg = 1.26;
        x.ahead = 1.46;
        x.frame = 16.7;
        x.watchers = c.watching ? 3 : 0;
        x.match_line = "Final: A vs B";
        menu->link_stats(x);
        const std::string key = net();
        EXPECT_EQ(key.substr(key.rfind('\n') + 1), c.classes) << c.name;
        for (const std::string& h : c.has) EXPECT_NE(key.find(h), std::string::npos) << c.name << ": " << h;
        for (const std::string& l : c.lacks) EXPECT_EQ(key.find(l), std::string::npos) << c.name << ": " << l;
    }
    EXPECT_EQ(element(menu->ui->overlay_doc, "net")->GetClassNames(), "cells good");
}

TEST_F(MatchOverlay, names_are_cut_at_a_character) {
    ASSERT_TRUE(start());
    const struct {
        std::string name, shown;
    } cases[] = {
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},                              // 10 bytes: whole
        {"ABCDEFGHIJK", "ABCDEFGHI\u2026"},                        // 11: 9 and an ellipsis
        {"ABCDEFGH\u00C9X", "ABCDEFGH\u2026"},                     // É at bytes 8 and 9
        {"\u4E00\u4E8C\u4E09\u56DB", "\u4E00\u4E8C\u4E09\u2026"},  // 12 bytes of three-byte characters
    };
    for (const auto& c : cases) {
        link_stats_info s;
        s.name = c.name;
        s.next_name = c.name;
        menu->link_stats(s);
        EXPECT_NE(menu->net_key.find("<span class=\"v\">" + c.shown + "</span><span class=\"dot\">"), std::string::npos)
            << c.name;
        EXPECT_NE(menu->net_key.find("<span class=\"l\">NEXT</span><span class=\"v\">" + c.shown + "</span>"),
                  std::string::npos)
            << c.name;
    }
}

TEST_F(MatchOverlay, quality_dots_and_set_net_write_only_changes) {
    ASSERT_TRUE(start());
    Rml::Element* net = element(menu->ui->overlay_doc, "net");
    const struct {
        const char* text;
        int level;
        const char* markup;
        const char* classes;
    } cases[] = {
        {"KAI 48 ms", -3, "<span class=\"dot\"></span>KAI 48 ms", "plain good"},
        {"A&B", 1, "<span class=\"dot\"></span>A&amp;B", "plain fair"},
        {"x", 7, "<span class=\"dot\"></span>x", "plain poor"},
        {"", 0, "", "plain good"},
    };
    for (const auto& c : cases) {
        menu->quality_dots(c.text, c.level);
        EXPECT_EQ(net->GetClassNames(), c.classes);
        EXPECT_EQ(menu->net_key, std::string(c.markup) + "\n" + c.classes);
    }
    menu->set_net("<span>a</span>", "plain good");
    net->SetInnerRML("marker");
    menu->set_net("<span>a</span>", "plain good");
    EXPECT_EQ(net->GetInnerRML(), "marker");
    menu->set_net("<span>a</span>", "plain poor");
    EXPECT_EQ(net->GetInnerRML(), "<span>a</span>");
}

}  // namespace
}  // namespace menutest
