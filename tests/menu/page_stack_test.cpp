#include "localisation/tr.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

menu_item row(const std::string& label, const std::string& id = "", bool info = false) {
    menu_item r;
    r.label = label;
    r.id = id;
    r.info = info;
    return r;
}

menu_page page_of(const std::string& title, std::vector<menu_item> rows, int initial = -1) {
    menu_page p;
    p.title = title;
    p.rows = std::move(rows);
    p.initial = initial;
    return p;
}

using PageStack = MenuTest;

TEST(MenuPage, first_selectable) {
    const struct {
        std::vector<bool> info;
        int initial;
        int expected;
    } cases[] = {
        {{true, true, false}, -1, 2}, {{true, true, true}, -1, 0}, {{false, false, false}, 1, 1},
        {{false, true, false}, 1, 0}, {{false, false}, 7, 0},      {{}, -1, 0},
    };
    for (const auto& c : cases) {
        menu_page p;
        for (bool info : c.info) p.rows.push_back(row("x", "", info));
        p.initial = c.initial;
        EXPECT_EQ(p.first_selectable(), c.expected);
    }
}

TEST_F(PageStack, push_back_and_the_root) {
    ASSERT_TRUE(start());
    EXPECT_EQ(&menu->top_page(), &menu->top_page());
    EXPECT_TRUE(menu->top_page().rows.empty());
    menu->open_root(page_of("root", {row("a"), row("b"), row("c")}));
    EXPECT_TRUE(menu->open);
    menu->select(2);
    menu->push(page_of("second", {row("i", "", true), row("x")}));
    EXPECT_EQ(menu->selected, 1);
    EXPECT_EQ(menu->saved_selection, std::vector<int>{2});
    menu->push(page_of("third", {row("y"), row("z")}, 1));
    EXPECT_EQ(menu->selected, 1);
    EXPECT_EQ(menu->saved_selection, (std::vector<int>{2, 1}));
    menu->back();
    EXPECT_EQ(menu->top_page().title, "second");
    EXPECT_EQ(menu->selected, 1);
    menu->back();
    EXPECT_EQ(menu->selected, 2);
    EXPECT_TRUE(menu->saved_selection.empty());
    // Back on the root closes the menu.
    menu->back();
    EXPECT_FALSE(menu->open);
    EXPECT_TRUE(menu->pages.empty());
    EXPECT_TRUE(menu->saved_selection.empty());
}

TEST_F(PageStack, push_on_a_closed_menu_prepares_the_markup_unseen) {
    ASSERT_TRUE(start());
    menu->push(page_of("p", {row("first")}));
    EXPECT_FALSE(menu->open);
    EXPECT_FALSE(menu->ui->menu_doc->IsShown());
    ASSERT_NE(element(menu->ui->menu_doc, "r0"), nullptr);
}

TEST_F(PageStack, replace_keeps_the_row_by_id) {
    ASSERT_TRUE(start());
    const struct {
        const char* name;
        std::vector<menu_item> rows;
        int index;
        int expected;
    } cases[] = {
        {"same id moved", {row("n"), row("m"), row("b2", "b")}, -1, 2},
        {"no such id", {row("n"), row("m")}, -1, 0},
        {"the id is an info row", {row("i", "", true), row("b", "b", true), row("m")}, -1, 2},
        {"index given", {row("n"), row("m"), row("o")}, 1, 1},
        {"index out of range", {row("n"), row("m")}, 9, 0},
        {"index of an info row", {row("n", "", true), row("m")}, 0, 1},
    };
    for (const auto& c : cases) {
        menu->open_root(page_of("root", {row("r")}));
        menu->push(page_of("p", {row("a", "a"), row("b", "b")}));
        menu->select(1);
        menu->replace(page_of("p2", c.rows), c.index);
        EXPECT_EQ(menu->selected, c.expected) << c.name;
        EXPECT_EQ(menu->top_page().title, "p2") << c.name;
        EXPECT_EQ(menu->saved_selection.size(), 1u) << c.name;
    }
    menu->close();
    menu->replace(page_of("dropped", {row("x")}), 0);
    EXPECT_TRUE(menu->pages.empty());
}

TEST_F(PageStack, change_wrapping_steps_back_to_the_other_end) {
    ASSERT_TRUE(start());
    const struct {
        int settings, start, delta, expected;
    } cases[] = {
        {5, 4, +1, 0},      // at the last setting: back to the first
        {5, 0, -1, 4},      // at the first going down: on to the last
        {5, 2, +1, 3},      // a plain step
        {100, 99, +1, 35},  // only 64 steps back
    };
    for (const auto& c : cases) {
        int value = c.start;
        const int last = c.settings - 1;
        menu_item r = row("v");
        r.value = [&value] { return std::to_string(value); };
        r.change = [&value, last](int d) { value = std::clamp(value + d, 0, last); };
        menu->open_root(page_of("root", {r}));
        menu->change_wrapping(c.delta);
        EXPECT_EQ(value, c.expected) << c.settings << " " << c.start;
    }
}

TEST_F(PageStack, activate_falls_back_to_change_and_callbacks_may_pop_their_page) {
    ASSERT_TRUE(start());
    int changed = 0, activated = 0;
    menu_item only_change = row("c");
    only_change.change = [&changed](int d) { changed += d; };
    menu_item neither = row("n");
    menu_item pops = row("p");
    pops.activate = [&] {
        ++activated;
        menu->back();
    };
    menu->open_root(page_of("root", {row("r")}));
    menu->push(page_of("p", {only_change, neither, pops}));
    menu->activate();
    EXPECT_EQ(changed, 1);
    menu->select(1);
    menu->activate();
    EXPECT_EQ(changed, 1);
    menu->select(2);
    menu->activate();
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(menu->top_page().title, "root");
}

TEST_F(PageStack, rebuild_waits_for_the_left_button) {
    ASSERT_TRUE(start());
    int value = 0;
    menu_item r = row("v");
    r.value = [&value] { return std::to_string(value); };
    r.change = [&value](int d) { value += d; };
    menu->open_root(page_of("root", {r, row("other")}));
    menu->left_down = true;
    left_held = true;
    menu->change(+1);
    EXPECT_TRUE(menu->rebuild_deferred);
    EXPECT_NE(menu->class_text("value").find('0'), std::string::npos) << "rendered while held";
    // The release over the menu renders it.
    left_held = false;
    EXPECT_TRUE(menu->handle_event(mouse_button(SDL_BUTTON_LEFT, false, 5, 5)));
    EXPECT_FALSE(menu->rebuild_deferred);
    EXPECT_NE(menu->class_text("value").find('1'), std::string::npos);
}

// A timed redraw: the open page is drawn again once its time has come, once; a closed menu
// only forgets it.
TEST_F(PageStack, the_timed_redraw_draws_the_open_page_again_when_its_time_comes) {
    ASSERT_TRUE(start());
    int value = 0;
    menu_item r = row("v");
    r.value = [&value] { return std::to_string(value); };
    menu->open_root(page_of("root", {r}));
    value = 1;
    menu->rebuild_at = now_ms + 500;
    menu->update(false);
    EXPECT_NE(menu->class_text("value").find('0'), std::string::npos) << "not yet";
    EXPECT_EQ(menu->rebuild_at, now_ms + 500);
    now_ms += 500;
    menu->update(false);
    EXPECT_NE(menu->class_text("value").find('1'), std::string::npos) << "drawn again";
    EXPECT_EQ(menu->rebuild_at, 0u);

    menu->close();
    menu->rebuild_at = now_ms + 10;
    now_ms += 10;
    menu->update(false);
    EXPECT_EQ(menu->rebuild_at, 0u);
    EXPECT_FALSE(menu->open);
}

TEST_F(PageStack, close_ends_a_capture_once_and_only_with_documents) {
    int finished = 0;
    {
        game_menu bare;
        bare.open = true;
        bare.capture(
            "Press a key", [](const SDL_Event&) { return false; }, [&] { ++finished; });
        bare.close();
        EXPECT_EQ(finished, 0);
        EXPECT_TRUE(bare.open);
    }
    ASSERT_TRUE(start());
    bool pages_there = false;
    menu->open_root(page_of("root", {row("r")}));
    menu->capture(
        "Press a key", [](const SDL_Event&) { return false; },
        [&] {
            ++finished;
            pages_there = !menu->pages.empty();
        });
    menu->close();
    menu->close();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(pages_there);
    EXPECT_FALSE(menu->ui->menu_doc->IsShown());
}

}  // namespace
}  // namespace menutest
