// Pointer input: hovering, mouseover and click listeners in the bubbling phase, clicks that
// span two elements, markup replaced while an event is on its way, and pointer-events.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

using uitest::page;

std::string name_of(const Rml::Element* e) {
    if (!e) return "-";
    if (!e->GetId().empty()) return e->GetId();
    return e->GetTagName();
}

// Writes "type target@current" for every event it hears.
class Recorder : public Rml::EventListener {
public:
    void ProcessEvent(Rml::Event& event) override {
        heard.push_back(event.GetType() + " " + name_of(event.GetTargetElement()) + "@" +
                        name_of(event.GetCurrentElement()));
        if (on_event) on_event(event);
    }
    void OnDetach(Rml::Element*) override { ++detached; }
    std::vector<std::string> heard;
    std::function<void(Rml::Event&)> on_event;
    int detached = 0;
};

const char* const rows_page =
    "<div id='rows'><div class='row' id='r0'><span id='l0'>Display</span></div>"
    "<div class='row' id='r1'><span id='l1'>Sound</span></div></div>";
const char* const rows_style =
    "#rows { position: absolute; left: 100px; top: 100px; width: 300px; } .row { height: 40px; }";

class Events : public uitest::EngineTest {
protected:
    void SetUp() override {
        uitest::EngineTest::SetUp();
        doc = load(page(rows_style, rows_page));
        ASSERT_NE(doc, nullptr);
        doc->AddEventListener("mouseover", &recorder);
        doc->AddEventListener("click", &recorder);
        context->Update();
    }
    void TearDown() override {
        context->UnloadAllDocuments();
        uitest::EngineTest::TearDown();
    }
    void click_at(int x, int y) {
        context->ProcessMouseMove(x, y, 0);
        context->ProcessMouseButtonDown(0, 0);
        context->ProcessMouseButtonUp(0, 0);
    }
    Rml::ElementDocument* doc = nullptr;
    Recorder recorder;
};

TEST_F(Events, mouseover_and_click_bubble_from_their_target) {
    EXPECT_TRUE(context->ProcessMouseMove(110, 110, 0));
    EXPECT_EQ(context->GetHoverElement(), doc->GetElementById("l0"));
    // Moving inside the same element sends no second mouseover.
    context->ProcessMouseMove(111, 112, 0);
    click_at(110, 150);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"mouseover l0@body", "mouseover l1@body", "click l1@body"}));

    // Listeners along the way see the event as it passes; capture listeners see it first.
    Recorder row, capture;
    doc->GetElementById("r1")->AddEventListener(Rml::EventId::Click, &row);
    doc->GetElementById("rows")->AddEventListener(Rml::EventId::Click, &capture, true);
    recorder.heard.clear();
    click_at(110, 150);
    EXPECT_EQ(capture.heard, std::vector<std::string>{"click l1@rows"});
    EXPECT_EQ(row.heard, std::vector<std::string>{"click l1@r1"});
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"click l1@body"});

    // Stopping it keeps it from the document.
    row.on_event = [](Rml::Event& e) { e.StopPropagation(); };
    recorder.heard.clear();
    click_at(110, 150);
    EXPECT_TRUE(recorder.heard.empty());
    doc->GetElementById("r1")->RemoveEventListener(Rml::EventId::Click, &row);
    EXPECT_EQ(row.detached, 1);
    doc->GetElementById("rows")->RemoveEventListener(Rml::EventId::Click, &capture, true);
}

TEST_F(Events, a_press_and_release_on_different_rows_click_their_common_parent) {
    context->ProcessMouseMove(110, 110, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseMove(110, 150, 0);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(recorder.heard.back(), "click rows@body");
    // Outside every element there is nothing to click, and no mouseover.
    recorder.heard.clear();
    EXPECT_FALSE(context->ProcessMouseMove(900, 600, 0));
    EXPECT_EQ(context->GetHoverElement(), nullptr);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_TRUE(recorder.heard.empty());
    // Other buttons send no click.
    context->ProcessMouseMove(110, 110, 0);
    recorder.heard.clear();
    context->ProcessMouseButtonDown(1, 0);
    context->ProcessMouseButtonUp(1, 0);
    EXPECT_TRUE(recorder.heard.empty());
}

TEST_F(Events, markup_replaced_by_a_listener_while_the_event_travels) {
    // The menu rebuilds its rows when a row is clicked: the clicked element goes away while
    // the click is still on its way up.
    Rml::Element* rows = doc->GetElementById("rows");
    Recorder row;
    doc->GetElementById("r0")->AddEventListener(Rml::EventId::Click, &row);
    row.on_event = [&](Rml::Event&) {
        rows->SetInnerRML("<div class='row' id='n0'>New</div><div class='row' id='n1'>Rows</div>");
    };
    click_at(110, 110);
    EXPECT_EQ(row.heard, std::vector<std::string>{"click l0@r0"});
    EXPECT_EQ(recorder.heard.back(), "click l0@body");
    EXPECT_EQ(row.detached, 1);  // the old row let go of its listener when it was destroyed
    EXPECT_EQ(doc->GetElementById("r0"), nullptr);
    EXPECT_EQ(context->GetHoverElement(), nullptr);

    // Feeding the resting pointer again finds the new row under it.
    recorder.heard.clear();
    context->ProcessMouseMove(110, 110, 0);
    EXPECT_EQ(context->GetHoverElement(), doc->GetElementById("n0"));
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"mouseover n0@body"});
    // A press now goes to what is under the pointer even without a move.
    rows->SetInnerRML("<div class='row' id='m0'>Again</div>");
    recorder.heard.clear();
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"click m0@body"});
}

TEST_F(Events, documents_in_front_take_the_pointer_unless_they_let_it_through) {
    auto* overlay =
        load(page("body { width: 100%; height: 100%; } #toast { height: 50px; }", "<div id='toast'></div>"));
    Recorder over;
    overlay->AddEventListener("mouseover", &over);
    context->ProcessMouseMove(110, 110, 0);
    EXPECT_EQ(name_of(context->GetHoverElement()), "body");
    EXPECT_EQ(context->GetHoverElement()->GetOwnerDocument(), overlay);
    overlay->SetProperty("pointer-events", "none");
    context->ProcessMouseMove(110, 112, 0);
    EXPECT_EQ(context->GetHoverElement(), doc->GetElementById("l0"));
    // A hidden document takes nothing either.
    overlay->SetProperty("pointer-events", "auto");
    overlay->Hide();
    context->ProcessMouseMove(110, 150, 0);
    EXPECT_EQ(context->GetHoverElement(), doc->GetElementById("l1"));
    context->UnloadDocument(overlay);
}

TEST_F(Events, hidden_and_clipped_elements_are_not_hit) {
    auto* d =
        load(page("#clip { position: absolute; left: 500px; top: 0; width: 50px; height: 50px; overflow: hidden; }"
                  "#big { width: 200px; height: 200px; } #ghost { position: absolute; left: 700px; top: 0; width: "
                  "50px; height: 50px; visibility: hidden; }",
                  "<div id='clip'><div id='big'></div></div><div id='ghost'></div>"));
    context->ProcessMouseMove(520, 20, 0);
    EXPECT_EQ(name_of(context->GetHoverElement()), "big");
    // Inside #big's box but outside the clip; then over the hidden box. The body around them
    // has no height (its boxes are absolute), so nothing is there.
    context->ProcessMouseMove(620, 20, 0);
    EXPECT_EQ(name_of(context->GetHoverElement()), "-");
    context->ProcessMouseMove(720, 20, 0);
    EXPECT_EQ(name_of(context->GetHoverElement()), "-");
    context->UnloadDocument(d);
}

}  // namespace
