#include "localisation/tr.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

using Input = MenuTest;

// A page of five rows that records what its callbacks were asked.
struct Recorder {
    std::vector<std::string> calls;
    menu_page page(bool screen = false) {
        menu_page p;
        p.title = "Rec";
        for (int i = 0; i < 5; ++i) {
            menu_item r;
            r.label = "row " + std::to_string(i);
            r.info = i == 3;
            if (i != 2) r.activate = [this, i] { calls.push_back("activate " + std::to_string(i)); };
            r.change = [this, i](int d) { calls.push_back("change " + std::to_string(i) + " " + std::to_string(d)); };
            r.secondary = [this, i] { calls.push_back("secondary " + std::to_string(i)); };
            if (i == 2) r.value = [] { return std::string("v"); };
            p.rows.push_back(r);
        }
        if (screen)
            p.screen = [](int selected, bool) {
                std::string m;
                for (int i = 0; i < 5; ++i) m += "<div " + row_markup(i, selected, "") + ">x</div>";
                return m;
            };
        return p;
    }
};

TEST_F(Input, closed_menu_takes_nothing) {
    ASSERT_TRUE(start());
    for (const SDL_Event& e : {key_down(SDL_SCANCODE_ESCAPE), pad_button(SDL_GAMEPAD_BUTTON_SOUTH), mouse_motion(3, 3)})
        EXPECT_FALSE(menu->handle_event(e));
}

TEST_F(Input, keys_and_pad_buttons) {
    ASSERT_TRUE(start());
    Recorder rec;
    const struct {
        const char* name;
        SDL_Event event;
        int selected_after;
        const char* call;  // "" none
    } cases[] = {
        {"down", key_down(SDL_SCANCODE_DOWN), 1, ""},
        {"down repeated", key_down(SDL_SCANCODE_DOWN, true), 2, ""},
        {"down skips the info row", key_down(SDL_SCANCODE_DOWN), 4, ""},
        {"down wraps", key_down(SDL_SCANCODE_DOWN), 0, ""},
        {"up wraps", key_down(SDL_SCANCODE_UP), 4, ""},
        {"right", key_down(SDL_SCANCODE_RIGHT), 4, "change 4 1"},
        {"left repeated", key_down(SDL_SCANCODE_LEFT, true), 4, "change 4 -1"},
        {"enter", key_down(SDL_SCANCODE_RETURN), 4, "activate 4"},
        {"enter repeated", key_down(SDL_SCANCODE_RETURN, true), 4, ""},
        {"keypad enter", key_down(SDL_SCANCODE_KP_ENTER), 4, "activate 4"},
        {"space", key_down(SDL_SCANCODE_SPACE), 4, "activate 4"},
        {"delete", key_down(SDL_SCANCODE_DELETE), 4, "secondary 4"},
        {"another key", key_down(SDL_SCANCODE_F7), 4, ""},
        {"a key release", key_up(SDL_SCANCODE_DOWN), 4, ""},
        {"d-pad up", pad_button(SDL_GAMEPAD_BUTTON_DPAD_UP), 2, ""},
        {"south on a row without activate", pad_button(SDL_GAMEPAD_BUTTON_SOUTH), 2, "change 2 1"},
        {"d-pad left", pad_button(SDL_GAMEPAD_BUTTON_DPAD_LEFT), 2, "change 2 -1"},
        {"d-pad right", pad_button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), 2, "change 2 1"},
        {"north", pad_button(SDL_GAMEPAD_BUTTON_NORTH), 2, "secondary 2"},
        {"west does nothing", pad_button(SDL_GAMEPAD_BUTTON_WEST), 2, ""},
        {"a release", pad_button(SDL_GAMEPAD_BUTTON_SOUTH, false), 2, ""},
        {"d-pad down", pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN), 4, ""},
        {"wheel up", wheel(1), 2, ""},
        {"wheel down", wheel(-2), 4, ""},
        {"wheel still", wheel(0), 4, ""},
    };
    menu->open_root(rec.page());
    for (const auto& c : cases) {
        rec.calls.clear();
        EXPECT_TRUE(menu->handle_event(c.event)) << c.name;
        EXPECT_EQ(menu->selected, c.selected_after) << c.name;
        EXPECT_EQ(rec.calls.empty() ? "" : rec.calls.front(), std::string(c.call)) << c.name;
    }
    // Prompts follow the device used last.
    EXPECT_TRUE(menu->gamepad_hints);
    menu->handle_event(key_down(SDL_SCANCODE_F7));
    EXPECT_FALSE(menu->gamepad_hints);
    menu->handle_event(pad_axis(SDL_GAMEPAD_AXIS_LEFTX, 16000));
    EXPECT_FALSE(menu->gamepad_hints);
    menu->handle_event(pad_axis(SDL_GAMEPAD_AXIS_LEFTX, 0));
    menu->handle_event(pad_axis(SDL_GAMEPAD_AXIS_LEFTX, -16001));
    EXPECT_TRUE(menu->gamepad_hints);
    // Escape at the root closes; the pad's Start too; another event is not taken.
    menu->handle_event(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(menu->open);
    menu->open_root(rec.page());
    menu->handle_event(pad_button(SDL_GAMEPAD_BUTTON_START));
    EXPECT_FALSE(menu->open);
    menu->open_root(rec.page());
    SDL_Event other{};
    other.type = SDL_EVENT_WINDOW_SHOWN;
    EXPECT_FALSE(menu->handle_event(other));
    menu->handle_event(mouse_button(SDL_BUTTON_RIGHT, true, 1, 1));
    EXPECT_FALSE(menu->open);
}

TEST_F(Input, the_stick_steps_once_per_push) {
    ASSERT_TRUE(start());
    Recorder rec;
    menu->open_root(rec.page());
    const struct {
        SDL_GamepadAxis axis;
        int value, selected;
        size_t changes;
    } steps[] = {
        {SDL_GAMEPAD_AXIS_LEFTY, 16000, 0, 0},  {SDL_GAMEPAD_AXIS_LEFTY, 16001, 1, 0},
        {SDL_GAMEPAD_AXIS_LEFTY, 30000, 1, 0},  {SDL_GAMEPAD_AXIS_LEFTY, 30000, 1, 0},
        {SDL_GAMEPAD_AXIS_LEFTY, -16000, 1, 0}, {SDL_GAMEPAD_AXIS_LEFTY, -20000, 0, 0},
        {SDL_GAMEPAD_AXIS_LEFTY, 20000, 1, 0},  {SDL_GAMEPAD_AXIS_LEFTX, 30000, 1, 1},
        {SDL_GAMEPAD_AXIS_LEFTX, 30000, 1, 1},  {SDL_GAMEPAD_AXIS_RIGHTX, 30000, 1, 1},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(menu->handle_event(pad_axis(s.axis, s.value)));
        EXPECT_EQ(menu->selected, s.selected) << s.value;
        EXPECT_EQ(rec.calls.size(), s.changes) << s.value;
    }
}

TEST_F(Input, key_capture) {
    ASSERT_TRUE(start());
    Recorder rec;
    menu->open_root(rec.page());
    int handled = 0, finished = 0;
    auto start_capture = [&](bool accept) {
        menu->capture(
            "Press a key", [&, accept](const SDL_Event&) { return ++handled, accept; }, [&] { ++finished; });
    };
    start_capture(false);
    EXPECT_EQ(element(menu->ui->menu_doc, "note")->GetInnerRML(), "<span class=\"key\">Press a key</span>");
    for (const SDL_Event& e : {wheel(1), mouse_button(SDL_BUTTON_LEFT, true, 9, 9), key_up(SDL_SCANCODE_A),
                               key_down(SDL_SCANCODE_A, true), pad_button(SDL_GAMEPAD_BUTTON_SOUTH, false)})
        EXPECT_TRUE(menu->handle_event(e));
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(menu->selected, 0);
    // A key press the handler refuses is left to the host; the capture goes on.
    EXPECT_FALSE(menu->handle_event(key_down(SDL_SCANCODE_DOWN)));
    EXPECT_TRUE(menu->handle_event(pad_axis(SDL_GAMEPAD_AXIS_LEFTY, 30000)));
    EXPECT_EQ(handled, 2);
    EXPECT_TRUE(menu->capture_handler);
    EXPECT_EQ(menu->selected, 0);
    EXPECT_TRUE(rec.calls.empty());
    // Escape ends it with the finish callback, once.
    EXPECT_TRUE(menu->handle_event(key_down(SDL_SCANCODE_ESCAPE)));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(menu->capture_handler);
    EXPECT_TRUE(menu->open);
    // A handler that answers true ends it without the finish callback.
    start_capture(true);
    EXPECT_TRUE(menu->handle_event(key_down(SDL_SCANCODE_K)));
    EXPECT_FALSE(menu->capture_handler);
    EXPECT_EQ(finished, 1);
    // end_capture calls nothing; back runs the finish callback.
    start_capture(false);
    menu->end_capture();
    EXPECT_EQ(finished, 1);
    start_capture(false);
    menu->back();
    EXPECT_EQ(finished, 2);
}

TEST_F(Input, mouse_hover_and_clicks_on_rows) {
    ASSERT_TRUE(start());
    int value = 0;
    menu_page p;
    p.title = "Mouse";
    menu_item stepper;
    stepper.label = "Stepper";
    stepper.value = [&value] { return std::to_string(value); };
    stepper.change = [&value](int d) { value = std::clamp(value + d, 0, 3); };
    menu_item info;
    info.label = "Info";
    info.info = true;
    menu_item plain;
    plain.label = "Plain";
    p.rows = {stepper, info, plain};
    menu->open_root(p);
    frame();
    Rml::ElementDocument* doc = menu->ui->menu_doc;
    auto centre = [&](Rml::Element* e) {
        const Rml::Vector2f o = e->GetAbsoluteOffset(), s = e->GetSize();
        return std::pair{o.x + s.x / 2, o.y + s.y / 2};
    };
    auto click = [&](Rml::Element* e) {
        const auto [x, y] = centre(e);
        menu->handle_event(mouse_motion(x, y));
        menu->handle_event(mouse_button(SDL_BUTTON_LEFT, true, x, y));
        menu->handle_event(mouse_button(SDL_BUTTON_LEFT, false, x, y));
    };
    // Hover selects a row; the info row is never taken.
    const auto [ix, iy] = centre(element(doc, "r1"));
    menu->handle_event(mouse_motion(ix, iy));
    EXPECT_EQ(menu->selected, 0);
    const auto [px, py] = centre(element(doc, "r2"));
    menu->handle_event(mouse_motion(px, py));
    EXPECT_EQ(menu->selected, 2);
    // A re-render under the resting pointer does not move the selection.
    menu->select(0);
    menu->refresh();
    EXPECT_EQ(menu->selected, 0);
    // A click on the row steps it up; on its left arrow down, wrapping from the first setting.
    click(element(doc, "r0"));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(menu->selected, 0);
    value = 0;
    menu->refresh();
    std::vector<Rml::Element*> arrows;
    doc->GetElementsByClassName(arrows, "back");
    ASSERT_EQ(arrows.size(), 1u);
    click(arrows[0]);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(menu->unmatched_clicks, 0);
}

TEST_F(Input, clicks_on_stale_markup_map_by_id) {
    ASSERT_TRUE(start());
    menu_page p;
    p.title = "T";
    for (const char* id : {"a", "b", "c"}) p.rows.push_back(labelled(id, "", id));
    menu->open_root(p);
    menu->rebuild_deferred = true;
    // Same page, rows of equal ids in another order: the row of equal id.
    std::swap(menu->pages.back().rows[0], menu->pages.back().rows[2]);
    EXPECT_EQ(menu->row_at(0), 2);
    EXPECT_EQ(menu->row_at(5), -1);
    // Another title on top: nothing.
    menu->pages.back().title = "U";
    EXPECT_EQ(menu->row_at(0), -1);
    menu->rebuild_deferred = false;
    EXPECT_EQ(menu->row_at(1), 1);
    EXPECT_EQ(menu->row_at(-1), -1);
}

TEST_F(Input, page_hook_and_text_input_follow_the_mode) {
    ASSERT_TRUE(start());
    bool fresh_seen = false;
    int hooked = 0;
    menu_page p;
    p.title = "Type";
    p.rows.push_back(labelled("x"));
    p.text_entry = true;
    p.screen = [](int selected, bool gamepad) {
        return "<div " + row_markup(0, selected, "") + ">" + std::string(gamepad ? "pad" : "keys") + "</div>";
    };
    p.on_event = [&](const SDL_Event& e) {
        if (e.type != SDL_EVENT_KEY_DOWN) return false;
        fresh_seen = menu->text_input_fresh;
        ++hooked;
        return e.key.scancode == SDL_SCANCODE_A;
    };
    menu->gamepad_hints = true;
    menu->open_root(menudemo::pause_page(*menu, state));
    menu->push(p);
    EXPECT_FALSE(menu->text_input);
    EXPECT_EQ(element(menu->ui->screen_doc, "r0")->GetInnerRML(), "pad");
    EXPECT_TRUE(menu->handle_event(key_down(SDL_SCANCODE_A)));
    EXPECT_FALSE(menu->gamepad_hints);
    EXPECT_TRUE(menu->text_input);
    EXPECT_TRUE(fresh_seen);
    EXPECT_EQ(element(menu->ui->screen_doc, "r0")->GetInnerRML(), "keys");
    menu->handle_event(key_down(SDL_SCANCODE_B));
    EXPECT_FALSE(fresh_seen);
    EXPECT_EQ(hooked, 2);
    menu->close();
    EXPECT_FALSE(menu->text_input);
}

}  // namespace
}  // namespace menutest
