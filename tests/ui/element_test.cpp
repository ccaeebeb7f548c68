// Elements as the menu code uses them: lookups, classes, attributes, inner markup, inline
// properties and the cascade that computes their values.

#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

using uitest::page;

class Elements : public uitest::EngineTest {};

TEST_F(Elements, lookups_walks_and_selectors) {
    auto* doc = load(page("",
                          "<div id='vs'><div class='fl left'></div><div class='nm left'>A</div>"
                          "<div class='nm right'>B</div></div><div id='notice'><div class='card'>"
                          "<div class='spin'></div></div></div>"));
    ASSERT_NE(doc, nullptr);
    Rml::Element* vs = doc->GetElementById("vs");
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->GetNumChildren(), 3);
    EXPECT_EQ(vs->GetChild(1)->GetClassNames(), "nm left");
    EXPECT_EQ(vs->GetChild(1)->GetParentNode(), vs);
    EXPECT_EQ(vs->GetChild(1)->GetNextSibling(), vs->GetChild(2));
    EXPECT_EQ(vs->GetChild(0)->GetPreviousSibling(), nullptr);
    EXPECT_EQ(vs->GetChild(3), nullptr);
    EXPECT_EQ(vs->GetOwnerDocument(), doc);
    EXPECT_EQ(vs->GetContext(), context);

    Rml::Element* notice = doc->GetElementById("notice");
    EXPECT_NE(notice->QuerySelector(".spin"), nullptr);
    EXPECT_EQ(notice->QuerySelector(".spin"), doc->QuerySelector("#notice .card > .spin"));
    EXPECT_EQ(vs->QuerySelector(".spin"), nullptr);
    EXPECT_EQ(doc->QuerySelector("[broken"), nullptr);
    std::vector<Rml::Element*> found;
    doc->QuerySelectorAll(found, ".nm");
    EXPECT_EQ(found.size(), 2u);
    doc->GetElementsByClassName(found, "left");
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(doc->GetElementById("missing"), nullptr);
}

TEST_F(Elements, classes_attributes_and_inner_markup) {
    auto* doc = load(page("", "<div id='rows'></div>"));
    Rml::Element* rows = doc->GetElementById("rows");
    rows->SetInnerRML(
        "<div class=\"row selected\" id=\"r0\"><span class=\"label\">A &amp; B &lt;C&gt;</span></div>"
        "<div class=\"row\" id=\"r1\" data-row=\"3\">x&nbsp;y</div>");
    Rml::Element* r0 = doc->GetElementById("r0");
    ASSERT_NE(r0, nullptr);
    EXPECT_TRUE(r0->IsClassSet("selected"));
    r0->SetClass("selected", false);
    r0->SetClass("selected", false);
    EXPECT_EQ(r0->GetClassNames(), "row");
    r0->SetClassNames("  a b  a ");
    EXPECT_EQ(r0->GetClassNames(), "a b");
    EXPECT_EQ(r0->GetAttribute("class", ""), "a b");

    Rml::Element* r1 = doc->GetElementById("r1");
    EXPECT_EQ(r1->GetAttribute("data-row", ""), "3");
    EXPECT_EQ(r1->GetAttribute("missing", "none"), "none");
    EXPECT_TRUE(r1->HasAttribute("data-row"));
    r1->RemoveAttribute("data-row");
    EXPECT_FALSE(r1->HasAttribute("data-row"));
    auto* text = dynamic_cast<Rml::ElementText*>(r1->GetChild(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "x\u00A0y");
    EXPECT_EQ(rows->GetInnerRML(),
              "<div id=\"r0\" class=\"a b\"><span class=\"label\">A &amp; B &lt;C&gt;</span></div>"
              "<div id=\"r1\" class=\"row\">x&nbsp;y</div>");

    // Replacing the markup takes the old elements away.
    rows->SetInnerRML("");
    EXPECT_EQ(rows->GetNumChildren(), 0);
    EXPECT_EQ(doc->GetElementById("r0"), nullptr);
}

TEST_F(Elements, cascade_specificity_hover_and_inline_properties) {
    auto* doc =
        load(page("div { color: #010101; } .row { color: #020202; } .row.selected { color: #030303; }"
                  "#r1 { color: #040404; } .row:hover { color: #050505; } .list .row span { color: #060606; }"
                  "div > span { font-weight: bold; }",
                  "<div class='list'><div class='row' id='r0'><span>a</span></div>"
                  "<div class='row selected'>b</div><div class='row selected' id='r1'>c</div>"
                  "<div class='row' style='color: #070707; top: 2dp'>d</div></div>"));
    auto colour = [](Rml::Element* e) { return e->GetComputedValues().color.red; };
    Rml::Element* list = doc->GetChild(0);
    EXPECT_EQ(colour(list), 1);
    EXPECT_EQ(colour(list->GetChild(0)), 2);
    EXPECT_EQ(colour(list->GetChild(1)), 3);
    EXPECT_EQ(colour(list->GetChild(2)), 4);
    EXPECT_EQ(colour(list->GetChild(3)), 7);
    Rml::Element* span = list->GetChild(0)->GetChild(0);
    EXPECT_EQ(colour(span), 6);
    EXPECT_EQ(span->GetComputedValues().font_weight, 700);
    // Text takes its element's values.
    EXPECT_EQ(colour(span->GetChild(0)), 6);

    // A property set in code beats every rule; removing it brings the rules back.
    Rml::Element* r1 = list->GetChild(2);
    EXPECT_TRUE(r1->SetProperty("color", "#080808"));
    EXPECT_EQ(colour(r1), 8);
    EXPECT_FALSE(r1->SetProperty("color", "not a colour"));
    EXPECT_EQ(colour(r1), 8);
    r1->RemoveProperty("color");
    EXPECT_EQ(colour(r1), 4);
    // Values written with "%f", as the menus write them.
    EXPECT_TRUE(r1->SetProperty("font-size", "73.293335px"));
    EXPECT_FLOAT_EQ(r1->GetComputedValues().font_size, 73.293335f);
    EXPECT_TRUE(r1->SetProperty("opacity", "0.400000"));
    EXPECT_FLOAT_EQ(r1->GetComputedValues().opacity, 0.4f);
    EXPECT_TRUE(r1->SetProperty("margin", "1px 2px"));
    r1->RemoveProperty("margin");
    EXPECT_EQ(r1->GetComputedValues().margin[1], Rml::LengthValue::px(0));

    // Hovering a row applies :hover to it and its ancestors.
    context->Update();
    Rml::Element* r0 = list->GetChild(0);
    const Rml::Vector2f p = r0->GetAbsoluteOffset();
    context->ProcessMouseMove(static_cast<int>(p.x + 1), static_cast<int>(p.y + 1), 0);
    EXPECT_TRUE(r0->IsPseudoClassSet("hover"));
    EXPECT_TRUE(list->IsPseudoClassSet("hover"));
    EXPECT_EQ(colour(r0), 5);
    context->ProcessMouseLeave();
    EXPECT_FALSE(r0->IsPseudoClassSet("hover"));
    EXPECT_EQ(colour(r0), 2);
}

TEST_F(Elements, visibility_display_and_document_show) {
    auto* doc =
        load(page(".gone { display: none; } .hid { visibility: hidden; }",
                  "<div id='a' class='gone'></div><div id='b' class='hid'><div id='c' style='visibility: visible'>"
                  "</div></div><div id='d'></div>"));
    EXPECT_FALSE(doc->GetElementById("a")->IsVisible());
    EXPECT_FALSE(doc->GetElementById("b")->IsVisible());
    EXPECT_TRUE(doc->GetElementById("c")->IsVisible());
    EXPECT_TRUE(doc->GetElementById("d")->IsVisible());
    EXPECT_TRUE(doc->IsVisible());
    doc->Hide();
    EXPECT_FALSE(doc->IsVisible());
    EXPECT_FALSE(doc->IsShown());
}

TEST_F(Elements, documents_from_files_with_linked_sheets_and_order) {
    auto* menu = load_file("menu.rml");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetTitle(), "Menu");
    EXPECT_NE(menu->GetElementById("rows"), nullptr);
    // The linked sheet styles it.
    EXPECT_EQ(menu->GetElementById("title")->GetComputedValues().font_weight, 700);
    auto* overlay = load_file("overlay.rml");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(context->GetDocument(1), overlay);
    menu->PullToFront();
    EXPECT_EQ(context->GetDocument(1), menu);
    EXPECT_EQ(context->LoadDocument(uitest::fixture_folder() + "/no-such.rml"), nullptr);
    context->UnloadDocument(overlay);
    EXPECT_EQ(context->GetNumDocuments(), 1);
}

}  // namespace
