// Layout of small documents: the box model, positioning, inline boxes, lines of text and
// their breaking, scrolling and its clamping.

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

using uitest::page;

Rml::Rectanglef border_box(Rml::Element* e) {
    const Rml::Vector2f p = e->GetAbsoluteOffset();
    const Rml::Vector2f s = e->GetSize();
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}

std::string describe(const Rml::Rectanglef& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class Layout : public uitest::EngineTest {};

struct BoxCase {
    const char* name;
    const char* style;
    const char* body;
    const char* id;
    Rml::Rectanglef expected;  // border box in window pixels
};

// The window is 1280 x 720 at one pixel per dp unless a case says otherwise.
const BoxCase box_cases[] = {
    {"a block fills its parent's width", "#a { height: 10px; }", "<div id='a'></div>", "a", {0, 0, 1280, 10}},
    {"margins, borders and padding",
     "#a { margin: 10px 20px; padding: 5px; border: 2px #fff; height: 20px; }",
     "<div id='a'></div>",
     "a",
     {20, 10, 1260, 44}},
    {"blocks stack with their margins",
     "div { height: 10px; margin: 4px 0; }",
     "<div></div><div id='b'></div>",
     "b",
     {0, 22, 1280, 32}},
    {"a fixed width with auto margins is centred",
     "#a { width: 200px; height: 10px; margin: 0 auto; }",
     "<div id='a'></div>",
     "a",
     {540, 0, 740, 10}},
    {"percent width of the parent",
     "#p { width: 400px; } #a { width: 25%; height: 10px; margin-left: 10%; }",
     "<div id='p'><div id='a'></div></div>",
     "a",
     {40, 0, 140, 10}},
    {"border-box sizing",
     "#a { box-sizing: border-box; width: 100px; height: 50px; padding: 10px; border: 5px #fff; }",
     "<div id='a'></div>",
     "a",
     {0, 0, 100, 50}},
    {"min and max width",
     "#a { width: 50%; max-width: 300px; height: 5px; } #b { width: 10px; min-width: 60px; height: 5px; }",
     "<div id='a'></div><div id='b'></div>",
     "b",
     {0, 5, 60, 10}},
    {"percent height of a definite parent",
     "#p { height: 200px; } #a { height: 25%; }",
     "<div id='p'><div id='a'></div></div>",
     "a",
     {0, 0, 1280, 50}},
    {"percent height without a definite parent is auto",
     "#a { height: 25%; }",
     "<div><div id='a'></div></div>",
     "a",
     {0, 0, 1280, 0}},
    {"absolute from left and top",
     "#a { position: absolute; left: 30px; top: 40px; width: 100px; height: 20px; }",
     "<div id='a'></div>",
     "a",
     {30, 40, 130, 60}},
    {"absolute from right and bottom of the window",
     "#a { position: absolute; right: 30px; bottom: 40px; width: 100px; height: 20px; }",
     "<div style='height: 5000px'><div id='a'></div></div>",
     "a",
     {1150, 660, 1250, 680}},
    {"absolute stretched between its edges",
     "#a { position: absolute; left: 10px; right: 20px; top: 0; bottom: 0; }",
     "<div id='a'></div>",
     "a",
     {10, 0, 1260, 720}},
    {"absolute inside a relative box",
     "#p { position: relative; margin: 100px; height: 50px; padding: 7px; }"
     "#a { position: absolute; right: 0; top: 0; width: 10px; height: 10px; }",
     "<div id='p'><div id='a'></div></div>",
     "a",
     {1170, 100, 1180, 110}},
    {"absolute at its static place",
     "#a { position: absolute; width: 10px; height: 10px; } .x { height: 33px; }",
     "<div class='x'></div><div id='a'></div>",
     "a",
     {0, 33, 10, 43}},
    {"fixed ignores positioned ancestors",
     "#p { position: relative; margin: 50px; } #a { position: fixed; left: 5px; top: 6px; width: 1px; height: 1px; }",
     "<div id='p'><div id='a'></div></div>",
     "a",
     {5, 6, 6, 7}},
    {"relative moves the box only",
     "#a { position: relative; left: 5px; top: -3px; height: 10px; } #b { height: 10px; }",
     "<div id='a'></div><div id='b'></div>",
     "b",
     {0, 10, 1280, 20}},
    {"display none takes no room",
     "#a { display: none; height: 50px; } #b { height: 10px; }",
     "<div id='a'><div id='c'></div></div><div id='b'></div>",
     "b",
     {0, 0, 1280, 10}},
    {"what is inside display none has no box",
     "#a { display: none; } #c { height: 40px; }",
     "<div id='a'><div id='c'></div></div>",
     "c",
     {0, 0, 0, 0}},
    {"an inline-block aligned to the bottom of its line",
     "body { line-height: 20px; font-size: 16px; } #a { display: inline-block; width: 30px; height: 10px; "
     "vertical-align: bottom; }",
     "<div><div id='a'></div></div>",
     "a",
     {0, 10, 30, 20}},
    {"a shrink-to-fit absolute box around inline-blocks",
     "#p { position: absolute; left: 0; top: 0; padding: 3px; font-size: 8px; line-height: 10px; } #a { display: "
     "inline-block; width: 30px; height: 10px; vertical-align: top; }",
     "<div id='p'><div id='a'></div><div id='a2' "
     "style='display:inline-block;width:20px;height:10px;vertical-align:top'></div></div>",
     "p",
     {0, 0, 56, 16}},
};

TEST_F(Layout, boxes_of_the_box_model_and_positioning) {
    for (const BoxCase& c : box_cases) {
        SCOPED_TRACE(c.name);
        auto* doc = load(page(c.style, c.body));
        ASSERT_NE(doc, nullptr);
        Rml::Element* e = doc->GetElementById(c.id);
        ASSERT_NE(e, nullptr);
        const Rml::Rectanglef got = border_box(e);
        EXPECT_EQ(got, c.expected) << describe(got);
        context->UnloadDocument(doc);
    }
}

TEST_F(Layout, dp_ratio_scales_lengths_and_pictures) {
    auto* doc = load_file("overlay.rml");
    ASSERT_NE(doc, nullptr);
    doc->GetElementById("fps")->SetInnerRML("<img id='flag' sprite='flag-fr'/>");
    context->SetDimensions({1920, 1080});
    context->SetDensityIndependentPixelRatio(1.5f);
    Rml::Element* fps = doc->GetElementById("fps");
    EXPECT_EQ(fps->GetAbsoluteLeft(), 24);  // left: 16dp
    Rml::Element* flag = doc->GetElementById("flag");
    EXPECT_EQ(flag->GetOffsetWidth(), 72);  // a 48-pixel sprite at 1.5 pixels a dp
    EXPECT_EQ(flag->GetOffsetHeight(), 48);
    context->SetDensityIndependentPixelRatio(1);
    EXPECT_EQ(flag->GetOffsetWidth(), 48);
}

// The lines of the first text inside an element.
const std::vector<Rml::ElementText::Line>& lines_of(Rml::Element* e) {
    static const std::vector<Rml::ElementText::Line> none;
    for (int i = 0; i < e->GetNumChildren(); ++i)
        if (auto* t = dynamic_cast<Rml::ElementText*>(e->GetChild(i))) return t->GetLines();
    return none;
}

std::vector<std::string> line_texts(Rml::Element* e) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(e)) out.push_back(l.text);
    return out;
}

TEST_F(Layout, lines_break_at_spaces_and_collapse_white_space) {
    auto* doc = load(
        page("div { font-family: 'Barlow Condensed'; font-size: 20px; line-height: 24px; }",
             "<div id='a' style='width: 120px'>  The quick   brown fox\n jumps over the lazy dog  </div>"
             "<div id='b' style='width: 120px; white-space: nowrap'>The quick brown fox jumps over the lazy dog</div>"
             "<div id='c' style='width: 60px'>Averyveryverylongword and more</div>"
             "<div id='d' style='width: 80px'>ten&nbsp;to&nbsp;one&nbsp;against it</div>"));
    Rml::Element* a = doc->GetElementById("a");
    const auto& lines = lines_of(a);
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].width, 120.01f) << lines[i].text;
        EXPECT_EQ(lines[i].position.x, 0);
        EXPECT_FLOAT_EQ(lines[i].position.y - lines[0].position.y, 24.0f * i);
        EXPECT_NE(lines[i].text.front(), ' ');
        EXPECT_NE(lines[i].text.back(), ' ');
        joined += (i ? " " : "") + lines[i].text;
    }
    EXPECT_EQ(joined, "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(a->GetOffsetHeight(), 24.0f * lines.size());

    EXPECT_EQ(line_texts(doc->GetElementById("b")),
              std::vector<std::string>{"The quick brown fox jumps over the lazy dog"});
    // A word longer than the line overflows it rather than breaking.
    const auto& c = lines_of(doc->GetElementById("c"));
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0].text, "Averyveryverylongword");
    EXPECT_GT(c[0].width, 60);
    // No-break spaces hold words together.
    const auto d = line_texts(doc->GetElementById("d"));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], "ten\u00A0to\u00A0one\u00A0against");
}

// A font set on an element after it was laid out (an inline font-size, a class that changes the
// weight) measures its text again.
TEST_F(Layout, text_is_measured_again_when_its_font_changes) {
    auto* doc =
        load(page("#n { position: absolute; white-space: nowrap; font-family: 'Barlow Condensed'; "
                  "font-size: 40px; } #n.bold { font-weight: 700; }",
                  "<div id='n'>A NAME TO FIT</div>"));
    Rml::Element* n = doc->GetElementById("n");
    const float wide = n->GetOffsetWidth();
    ASSERT_GT(wide, 100);
    n->SetProperty("font-size", "20px");
    EXPECT_NEAR(n->GetOffsetWidth(), wide / 2, 1.5f);
    EXPECT_NEAR(lines_of(n).front().width, wide / 2, 1.5f);
    const float regular = n->GetOffsetWidth();
    n->SetClass("bold", true);
    EXPECT_GT(n->GetOffsetWidth(), regular + 0.5f);
}

TEST_F(Layout, cjk_lines_break_between_characters_but_not_before_closing_marks) {
    auto* doc = load(page("div { font-family: 'Barlow Condensed'; font-size: 20px; line-height: 28px; width: 130px; }",
                          "<div id='ja'>設定を保存しました。次回の起動時に反映されます。</div>"
                          "<div id='ko'>설정이 저장되었습니다 다음 실행 때 적용됩니다</div>"
                          "<div id='ru'>Настройки сохранены и будут применены при следующем запуске</div>"));
    for (const char* id : {"ja", "ko", "ru"}) {
        SCOPED_TRACE(id);
        const auto& lines = lines_of(doc->GetElementById(id));
        ASSERT_GE(lines.size(), 2u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].width, 130.01f) << lines[i].text;
            // Full lines of CJK (the glyphs came from a fallback face) fill the line closely.
            if (i + 1 < lines.size() && std::string(id) != "ru") {
                EXPECT_GT(lines[i].width, 105) << lines[i].text;
            }
        }
    }
    for (const auto& l : lines_of(doc->GetElementById("ja"))) {
        EXPECT_FALSE(l.text.starts_with("。")) << l.text;
        EXPECT_FALSE(l.text.starts_with("、")) << l.text;
    }
    // Cyrillic breaks only at spaces: every line ends with a whole word.
    std::string joined;
    for (const auto& l : lines_of(doc->GetElementById("ru"))) joined += (joined.empty() ? "" : " ") + l.text;
    EXPECT_EQ(joined, "Настройки сохранены и будут применены при следующем запуске");
}

TEST_F(Layout, text_align_and_inline_boxes_across_lines) {
    auto* doc =
        load(page("div { font-family: 'Barlow Condensed'; font-size: 20px; line-height: 30px; width: 300px; }"
                  ".k { padding: 0 10px; border: 2px #fff; }",
                  "<div id='c' style='text-align: center'>Back</div>"
                  "<div id='r' style='text-align: right'>Back</div>"
                  "<div id='s' style='width: 90px'>one <span id='k' class='k'>two three four</span> five</div>"));
    const auto& c = lines_of(doc->GetElementById("c"));
    const auto& r = lines_of(doc->GetElementById("r"));
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(c[0].position.x, (300 - c[0].width) / 2, 0.01);
    EXPECT_NEAR(r[0].position.x + r[0].width, 300, 0.01);

    // An inline box that spans lines has one piece per line; its left edges only on the first.
    Rml::Element* span = doc->GetElementById("k");
    Rml::Element* s = doc->GetElementById("s");
    EXPECT_GE(s->GetOffsetHeight(), 60);
    EXPECT_EQ(span->GetOffsetParent(), s);
    EXPECT_GE(span->GetOffsetHeight(), 30);  // covers at least two lines' text
    // Text inside the span is measured from the block.
    auto* text = dynamic_cast<Rml::ElementText*>(span->GetChild(0));
    ASSERT_NE(text, nullptr);
    const auto& lines = text->GetLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_GT(lines[0].position.x, 0);  // after "one " and the span's left edge
    EXPECT_EQ(lines[1].position.x, 0);  // a continued piece has no left edge
    EXPECT_EQ(text->GetAbsoluteOffset(), s->GetAbsoluteOffset(Rml::BoxArea::Content));
}

TEST_F(Layout, scrolling_clamps_and_moves_the_contents) {
    auto* doc =
        load(page("#list { position: relative; height: 100px; overflow: auto; padding: 0 5px; }"
                  ".row { height: 30px; }",
                  "<div id='list'><div class='row' id='r0'></div><div class='row'></div><div class='row'></div>"
                  "<div class='row'></div><div class='row'></div><div class='row'></div><div class='row'></div>"
                  "<div class='row'></div><div class='row'></div><div class='row' id='r9'></div></div>"));
    Rml::Element* list = doc->GetElementById("list");
    EXPECT_EQ(list->GetClientHeight(), 100);
    EXPECT_EQ(list->GetScrollHeight(), 300);
    EXPECT_EQ(list->GetScrollWidth(), list->GetClientWidth());
    Rml::Element* r9 = doc->GetElementById("r9");
    EXPECT_EQ(r9->GetOffsetTop(), 270);
    EXPECT_EQ(r9->GetOffsetParent(), list);
    struct Step {
        float set;
        float expected;
    } steps[] = {{50, 50}, {1000, 200}, {-20, 0}, {199.5f, 199.5f}};
    for (const Step& s : steps) {
        list->SetScrollTop(s.set);
        EXPECT_EQ(list->GetScrollTop(), s.expected);
        // Offsets stay; absolute places move with the scrolling.
        EXPECT_EQ(r9->GetOffsetTop(), 270);
        EXPECT_EQ(r9->GetAbsoluteTop(), 270 - s.expected);
    }
    // Shrinking the contents pulls the scroll offset back inside.
    list->SetScrollTop(200);
    list->SetInnerRML("<div class='row'></div><div class='row'></div><div class='row'></div><div class='row'></div>");
    EXPECT_EQ(list->GetScrollHeight(), 120);
    EXPECT_EQ(list->GetScrollTop(), 20);

    // The wheel scrolls the scrolling box under the pointer.
    list->SetScrollTop(0);
    context->ProcessMouseMove(20, 20, 0);
    context->ProcessMouseWheel(1, 0);
    EXPECT_EQ(list->GetScrollTop(), 20);
}

TEST_F(Layout, overflow_hidden_clips_drawing) {
    auto* doc =
        load(page("#clip { position: absolute; left: 10px; top: 20px; width: 50px; height: 40px; overflow: hidden; }"
                  "#in { width: 200px; height: 200px; background-color: #f00; }",
                  "<div id='clip'><div id='in'></div></div>"));
    ASSERT_NE(doc, nullptr);
    context->Update();
    context->Render();
    ASSERT_FALSE(recording.scissors.empty());
    EXPECT_EQ(recording.scissors.back(), (Rml::Rectanglei{10, 20, 60, 60}));
    EXPECT_FALSE(recording.scissor_on);  // switched off again after drawing
}

}  // namespace
