#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "tests/online/pages/room_pages_fixture.h"
#include "tests/online/room2_lobby_fixture.h"
#include "tests/support/sdl_events.h"

using qz3test::key_down;
using qz3test::pad_button;

namespace {

// The page over an online page, in the real menu, with a stand-in lobby to create rooms at.
class create_room_page : public lobby_test::Room2Test {
protected:
    void SetUp() override {
        Room2Test::SetUp();
        ASSERT_TRUE(ui.open()) << SDL_GetError();
        settings.name = "KAI";
    }
    void TearDown() override {
        Room2Test::TearDown();
        ui.close();
    }

    void open() {
        menu_page online_page;
        online_page.title = tr::str(tr::P_ONLINE);
        ui.menu->open_root(online_page);
        ui.menu->push(online_menu::create_room_page(*online, settings, *ui.menu, changed));
    }
    const menu_page& top() { return ui.menu->top_page(); }
    int row_of(tr::text label) {
        const std::vector<menu_item>& rows = top().rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == tr::str(label)) return static_cast<int>(i);
        return -1;
    }
    std::string value_of(tr::text label) {
        const int row = row_of(label);
        return row < 0 ? "(no row)" : top().rows[row].value();
    }
    void press(int row, const SDL_Event& event) {
        ui.menu->select(row);
        ui.menu->handle_event(event);
    }

    pages_test::MenuWindow ui;
    int changes = 0;
    online_menu::Changed changed = [this] { ++changes; };
};

TEST_F(create_room_page, its_rows_with_and_without_the_lobbys_rooms) {
    using tr::str;
    struct Case {
        int listing_state;
        std::vector<std::string> labels;
    } cases[] = {
        {1,
         {str(tr::ROOM_NAME_FIELD), str(tr::LISTED_IN_ROOMS), str(tr::ROOM2_RULE_SIDE), str(tr::ROOM2_RULE_OSTREL),
          str(tr::ROOM2_RULE_MAX), str(tr::ROOM2_RULE_STAGE), str(tr::ROOM2_RULE_CHANGE), str(tr::BUTTON_CREATE)}},
        {3,
         {str(tr::ROOM_NAME_FIELD), str(tr::ROOM2_RULE_SIDE), str(tr::ROOM2_RULE_OSTREL), str(tr::ROOM2_RULE_MAX),
          str(tr::ROOM2_RULE_STAGE), str(tr::ROOM2_RULE_CHANGE), str(tr::BUTTON_CREATE)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing_state);
        online->listing_state = c.listing_state;
        open();
        EXPECT_EQ(top().title, str(tr::P_CREATE_ROOM));
        std::vector<std::string> labels;
        for (const menu_item& row : top().rows) labels.push_back(row.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(ui.menu->selected, static_cast<int>(c.labels.size()) - 1) << "CREATE";
        EXPECT_TRUE(top().redraw_on_select);
        // The screen is told whether the listed row is there.
        const std::string markup = top().screen(ui.menu->selected, false);
        const bool name_last = markup.find("class=\"row crow last\" id=\"r0\"") != std::string::npos;
        EXPECT_EQ(name_last, c.listing_state == 3) << markup;
        EXPECT_EQ(top().rows[0].help, str(tr::CREATE_ROOM_NOTE));
        EXPECT_EQ(top().rows[row_of(tr::ROOM2_RULE_MAX)].help, str(tr::ROOM2_RULE_MAX_HELP));
        // A fresh install's choices.
        EXPECT_EQ(value_of(tr::ROOM_NAME_FIELD), "KAI'S ROOM");
        if (c.listing_state != 3) {
            EXPECT_EQ(value_of(tr::LISTED_IN_ROOMS), "Off");
        }
        EXPECT_EQ(value_of(tr::ROOM2_RULE_SIDE), "Off");
        EXPECT_EQ(value_of(tr::ROOM2_RULE_OSTREL), "Off");
        EXPECT_EQ(value_of(tr::ROOM2_RULE_MAX), "No limit");
        EXPECT_EQ(value_of(tr::ROOM2_RULE_STAGE), "On");
        EXPECT_EQ(value_of(tr::ROOM2_RULE_CHANGE), "Off");
    }
}

TEST_F(create_room_page, the_players_row_steps_through_its_counts_and_wraps) {
    struct Case {
        int32_t stored;
        SDL_Scancode key;
        const char* shown;
    } cases[] = {
        {0, SDL_SCANCODE_RIGHT, "2"},       {0, SDL_SCANCODE_LEFT, "16"},  {16, SDL_SCANCODE_RIGHT, "No limit"},
        {2, SDL_SCANCODE_LEFT, "No limit"}, {6, SDL_SCANCODE_RIGHT, "8"},  {8, SDL_SCANCODE_LEFT, "6"},
        {12, SDL_SCANCODE_RIGHT, "16"},     {7, SDL_SCANCODE_RIGHT, "2"},  {7, SDL_SCANCODE_LEFT, "16"},
        {-3, SDL_SCANCODE_RIGHT, "2"},      {32, SDL_SCANCODE_LEFT, "16"}, {5, SDL_SCANCODE_RETURN, "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " " + SDL_GetScancodeName(c.key));
        settings.rule_max = c.stored;
        open();
        press(row_of(tr::ROOM2_RULE_MAX), key_down(c.key));
        EXPECT_EQ(value_of(tr::ROOM2_RULE_MAX), c.shown);
        EXPECT_EQ(settings.rule_max, c.stored) << "stored only by CREATE";
    }

    // Ten steps go round once, either way.
    for (SDL_Scancode key : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT}) {
        settings.rule_max = 0;
        open();
        std::vector<std::string> seen;
        for (int i = 0; i < 10; ++i) {
            press(row_of(tr::ROOM2_RULE_MAX), key_down(key));
            seen.push_back(value_of(tr::ROOM2_RULE_MAX));
        }
        std::vector<std::string> round = {"2", "3", "4", "5", "6", "8", "10", "12", "16", "No limit"};
        if (key == SDL_SCANCODE_LEFT) round = {"16", "12", "10", "8", "6", "5", "4", "3", "2", "No limit"};
        EXPECT_EQ(seen, round);
    }
}

TEST_F(create_room_page, the_rule_switches_and_the_listed_row) {
    struct Case {
        tr::text row;
        SDL_Event event;
    } toggles[] = {
        {tr::ROOM2_RULE_SIDE, key_down(SDL_SCANCODE_RIGHT)},
        {tr::ROOM2_RULE_OSTREL, key_down(SDL_SCANCODE_LEFT)},
        {tr::ROOM2_RULE_STAGE, key_down(SDL_SCANCODE_RETURN)},
        {tr::ROOM2_RULE_CHANGE, pad_button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)},
    };
    for (const Case& c : toggles) {
        SCOPED_TRACE(tr::str(c.row));
        open();
        const std::string before = value_of(c.row);
        press(row_of(c.row), c.event);
        EXPECT_NE(value_of(c.row), before);
        press(row_of(c.row), c.event);
        EXPECT_EQ(value_of(c.row), before);
    }
    EXPECT_EQ(changes, 0) << "the rules are not settings until CREATE";

    struct Listed {
        int32_t stored;
        const char* shown;
        int32_t after;
        const char* shown_after;
    } listed[] = {{0, "Off", 2, "On"}, {2, "On", 0, "Off"}, {1, "On", 0, "Off"}};
    for (const Listed& c : listed) {
        SCOPED_TRACE(c.stored);
        settings.room_listed = c.stored;
        open();
        EXPECT_EQ(value_of(tr::LISTED_IN_ROOMS), c.shown);
        const int before = changes;
        press(row_of(tr::LISTED_IN_ROOMS), key_down(SDL_SCANCODE_RETURN));
        EXPECT_EQ(settings.room_listed, c.after);
        EXPECT_EQ(value_of(tr::LISTED_IN_ROOMS), c.shown_after);
        EXPECT_EQ(changes, before + 1);
    }
    // Either direction flips it.
    settings.room_listed = 0;
    open();
    press(row_of(tr::LISTED_IN_ROOMS), key_down(SDL_SCANCODE_LEFT));
    EXPECT_EQ(settings.room_listed, 2);
    press(row_of(tr::LISTED_IN_ROOMS), key_down(SDL_SCANCODE_LEFT));
    EXPECT_EQ(settings.room_listed, 0);
}

TEST_F(create_room_page, leaving_forgets_the_rules_chosen) {
    struct Case {
        const char* name;
        SDL_Event event;
        bool leaves;
    } cases[] = {
        {"Escape", key_down(SDL_SCANCODE_ESCAPE), true},
        {"Backspace", key_down(SDL_SCANCODE_BACKSPACE), true},
        {"Backspace held down", key_down(SDL_SCANCODE_BACKSPACE, true), false},
        {"Escape held down", key_down(SDL_SCANCODE_ESCAPE, true), false},
        {"the pad's East", pad_button(SDL_GAMEPAD_BUTTON_EAST), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        press(row_of(tr::ROOM2_RULE_SIDE), key_down(SDL_SCANCODE_RIGHT));
        press(row_of(tr::ROOM2_RULE_MAX), key_down(SDL_SCANCODE_RIGHT));
        ui.menu->handle_event(c.event);
        EXPECT_EQ(ui.menu->pages.size(), c.leaves ? 1u : 2u);
        EXPECT_EQ(settings.rule_side, 0);
        EXPECT_EQ(settings.rule_max, 0);
        EXPECT_TRUE(ui.menu->open);
    }
    // Opened again, the page starts from the stored rules.
    settings.rule_max = 10;
    settings.rule_stage = 0;
    open();
    EXPECT_EQ(value_of(tr::ROOM2_RULE_MAX), "10");
    EXPECT_EQ(value_of(tr::ROOM2_RULE_STAGE), "Off");
}

TEST_F(create_room_page, create_stores_the_choices_and_starts_the_room_at_the_lobby) {
    settings.room_listed = 0;
    open();
    press(row_of(tr::LISTED_IN_ROOMS), key_down(SDL_SCANCODE_RETURN));
    press(row_of(tr::ROOM2_RULE_SIDE), key_down(SDL_SCANCODE_RIGHT));
    press(row_of(tr::ROOM2_RULE_STAGE), key_down(SDL_SCANCODE_RIGHT));
    for (int i = 0; i < 4; ++i) press(row_of(tr::ROOM2_RULE_MAX), key_down(SDL_SCANCODE_RIGHT));
    const int before = changes;
    press(row_of(tr::BUTTON_CREATE), key_down(SDL_SCANCODE_RETURN));

    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(settings.rule_side, 1);
    EXPECT_EQ(settings.rule_ostrel, 0);
    EXPECT_EQ(settings.rule_stage, 0);
    EXPECT_EQ(settings.rule_max, 5);
    EXPECT_EQ(settings.rule_change, 0);
    EXPECT_EQ(settings.room_listed, 2);
    EXPECT_EQ(settings.room_name, "KAI'S ROOM") << "the default name stored";
    ASSERT_NE(online->room2, nullptr);
    EXPECT_TRUE(online->room2->create);
    EXPECT_EQ(ui.menu->pages.size(), 1u) << "the page closed, the online page built again";
    EXPECT_EQ(top().title, tr::str(tr::P_ONLINE));

    ASSERT_TRUE(passes2_until([&] { return count("/v2/room/create") == 1; }));
    const qznet::json::Value create = requests("/v2/room/create")[0];
    EXPECT_TRUE(create["listed"].boolean);
    const qznet::json::Value& rules = create["rules"];
    EXPECT_TRUE(rules["side"].boolean);
    EXPECT_FALSE(rules["ostrel"].boolean);
    EXPECT_FALSE(rules["custom"].boolean);
    EXPECT_EQ(rules["max"].number, 5);
    EXPECT_FALSE(rules["stage"].boolean);
    EXPECT_FALSE(rules["change"].boolean);
    EXPECT_EQ(create["room"].str(), "KAI'S ROOM");
}

TEST_F(create_room_page, a_refused_create_keeps_the_page_with_the_rules_stored) {
    settings.lobby = "http://lobby.example";  // neither https nor this machine
    settings.room_name = "FRIDAY";
    open();
    press(row_of(tr::ROOM2_RULE_OSTREL), key_down(SDL_SCANCODE_RIGHT));
    press(row_of(tr::BUTTON_CREATE), key_down(SDL_SCANCODE_RETURN));
    EXPECT_EQ(online->room2, nullptr);
    EXPECT_EQ(ui.menu->pages.size(), 2u);
    EXPECT_EQ(top().title, tr::str(tr::P_CREATE_ROOM));
    EXPECT_EQ(settings.rule_ostrel, 1);
    EXPECT_EQ(settings.room_name, "FRIDAY");
    EXPECT_EQ(value_of(tr::ROOM2_RULE_OSTREL), "On") << "the choices stay shown";
    const std::string markup = top().screen(ui.menu->selected, false);
    EXPECT_NE(markup.find(tr::str(tr::LOBBY_NOT_HTTPS)), std::string::npos) << markup;
}

}  // namespace
