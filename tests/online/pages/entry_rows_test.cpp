// The text entry's event handler on a real menu (the menu's switch from pad to keyboard prompts
// included), the row functions' steps, cycles and clamps, and the settings page driven by the
// menu's keys.

#include <SDL3/SDL_clipboard.h>

#include <memory>
#include <string>
#include <vector>

#include "board/tarsus.h"
#include "localisation/tr.h"
#include "online/pages/online_pages.h"
#include "online/pages/row_functions.h"
#include "online/pages/text_entry.h"
#include "tests/menu/menu_test_support.h"
#include "tests/online/pages/text_events.h"

namespace {

using menutest::key_down;
using menutest::pad_button;
using pages_test::text_event;

SDL_Event key(SDL_Scancode code, SDL_Keycode keycode, SDL_Keymod mod = 0, bool repeat = false) {
    SDL_Event e = key_down(code, repeat);
    e.key.key = keycode;
    e.key.mod = mod;
    return e;
}

// A text-entry screen page whose hook is the entry handler, recording what it did.
class EntryEvents : public menutest::MenuTest {
protected:
    void open(const std::string& alphabet, size_t limit) {
        menu_page p;
        p.title = "Entry";
        p.rows.push_back(menutest::labelled("A"));
        p.rows.push_back(menutest::labelled("B"));
        p.text_entry = true;
        p.screen = [](int selected, bool) {
            return "<div " + row_markup(0, selected, "") + ">A</div><div " + row_markup(1, selected, "") + ">B</div>";
        };
        p.on_event = [this, alphabet, limit](const SDL_Event& e) {
            used = online_menu::entry_event(
                *menu, entry, alphabet, limit, e, [this] { actions += "confirm "; }, [this] { actions += "back "; },
                [this] { actions += "changed "; });
            return used;
        };
        menu->open_root(menudemo::pause_page(*menu, state));
        menu->push(p);
    }

    online_menu::Entry entry;
    bool used = false;
    std::string actions;
};

TEST_F(EntryEvents, each_event_edits_the_text_runs_its_action_and_says_whether_it_was_used) {
    ASSERT_TRUE(start());
    constexpr SDL_Keymod ctrl = SDL_KMOD_LCTRL, gui = SDL_KMOD_RGUI, shift = SDL_KMOD_LSHIFT;
    const struct {
        const char* name;
        const char* start;
        bool after_pad;  // the pad was used last: this key switches the prompts to the keyboard
        SDL_Event event;
        const char* text;
        bool message_cleared;
        bool used;
        const char* actions;
    } cases[] = {
        {"typed text is upper-cased", "", false, text_event("ab c"), "AB C", true, true, "changed "},
        {"typed text outside the alphabet", "AB", false, text_event("_\xc3\xa9"), "AB", false, true, ""},
        {"typed text past the limit", "ABCDEFGHIJ", false, text_event("K"), "ABCDEFGHIJ", false, true, ""},
        {"a null text", "AB", false, text_event(nullptr), "AB", false, true, ""},
        {"backspace", "ABC", false, key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), "AB", true, true, ""},
        {"backspace held", "ABC", false, key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, true), "AB", true, true, ""},
        {"backspace on nothing", "", false, key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), "", true, true, ""},
        {"a held letter", "AB", false, key(SDL_SCANCODE_C, SDLK_C, 0, true), "AB", false, true, ""},
        {"return", "AB", false, key(SDL_SCANCODE_RETURN, SDLK_RETURN), "AB", false, true, "confirm "},
        {"held return", "AB", false, key(SDL_SCANCODE_RETURN, SDLK_RETURN, 0, true), "AB", false, true, ""},
        {"keypad enter", "AB", false, key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), "AB", false, true, "confirm "},
        {"escape", "AB", false, key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), "AB", false, true, "back "},
        {"ctrl+v", "A", false, key(SDL_SCANCODE_V, SDLK_V, ctrl), "AKXQ-4M7", true, true, "changed "},
        {"gui+v", "A", false, key(SDL_SCANCODE_V, SDLK_V, gui), "AKXQ-4M7", true, true, "changed "},
        {"ctrl with another letter", "A", false, key(SDL_SCANCODE_C, SDLK_C, ctrl), "A", false, false, ""},
        {"a plain letter waits for its text", "A", false, key(SDL_SCANCODE_C, SDLK_C), "A", false, true, ""},
        {"an arrow", "A", false, key(SDL_SCANCODE_DOWN, SDLK_DOWN), "A", false, false, ""},
        {"a function key", "A", false, key(SDL_SCANCODE_F2, SDLK_F2), "A", false, false, ""},
        {"the first letter after the pad", "A", true, key(SDL_SCANCODE_K, SDLK_K), "AK", true, true, "changed "},
        {"the first digit after the pad", "A", true, key(SDL_SCANCODE_7, SDLK_7), "A7", true, true, "changed "},
        {"the first letter after the pad, shifted", "A", true, key(SDL_SCANCODE_K, SDLK_K, shift), "A", false, true,
         ""},
        {"the first letter after the pad, with ctrl", "A", true, key(SDL_SCANCODE_K, SDLK_K, ctrl), "A", false, false,
         ""},
        {"pad east", "AB", false, pad_button(SDL_GAMEPAD_BUTTON_EAST), "AB", false, true, "back "},
        {"pad west", "AB", false, pad_button(SDL_GAMEPAD_BUTTON_WEST), "A", true, true, ""},
        {"pad north", "A", false, pad_button(SDL_GAMEPAD_BUTTON_NORTH), "AKXQ-4M7", true, true, "changed "},
        {"pad start", "AB", false, pad_button(SDL_GAMEPAD_BUTTON_START), "AB", false, true, "confirm "},
        {"pad south reaches the menu", "AB", false, pad_button(SDL_GAMEPAD_BUTTON_SOUTH), "AB", false, false, ""},
        {"a key's release", "AB", false, menutest::key_up(SDL_SCANCODE_A), "AB", false, false, ""},
    };
    ASSERT_TRUE(SDL_SetClipboardText("kxq-4m7"));
    open(online_menu::name_alphabet, online_menu::name_length);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Prompts for the pad first (the hook ignores the press), then the case's event.
        if (c.after_pad) menu->handle_event(pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN));
        if (!c.after_pad) menu->handle_event(key_down(SDL_SCANCODE_LSHIFT));
        entry.text = c.start;
        entry.message = "problem";
        used = false;
        actions.clear();
        menu->handle_event(c.event);
        EXPECT_EQ(entry.text, c.text);
        EXPECT_EQ(entry.message, c.message_cleared ? "" : "problem");
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(actions, c.actions);
    }
}

TEST_F(EntryEvents, a_pasted_dashed_code_keeps_its_six_characters_and_an_empty_clipboard_adds_nothing) {
    ASSERT_TRUE(start());
    open(online_menu::code_alphabet, online_menu::code_length);
    ASSERT_TRUE(SDL_SetClipboardText("kxq-4m7 extra"));
    menu->handle_event(key(SDL_SCANCODE_V, SDLK_V, SDL_KMOD_LCTRL));
    EXPECT_EQ(entry.text, "KXQ4M7");
    ASSERT_TRUE(SDL_ClearClipboardData());
    entry.text.clear();
    entry.message = "problem";
    menu->handle_event(pad_button(SDL_GAMEPAD_BUTTON_NORTH));
    EXPECT_EQ(entry.text, "");
    EXPECT_EQ(entry.message, "problem");
}

// The row functions, without pages.
class RowFunctions : public ::testing::Test {
protected:
    tk::Tarsus board;
    Online online{board};
    OnlineSettings settings;
    int changes = 0;
    std::function<void()> changed = [this] { ++changes; };
};

TEST_F(RowFunctions, cycles_wrap_both_ways_and_an_unknown_value_counts_as_the_first) {
    using online_menu::rows::cycle_step;
    using online_menu::rows::ping_cycle_values;
    using online_menu::rows::players_cycle_values;
    const struct {
        const char* name;
        bool ping;
        int32_t value;
        int step;
        int32_t after;
    } cases[] = {
        {"ping any, right", true, 0, +1, 80},
        {"ping any, left", true, 0, -1, 250},
        {"ping 250, right", true, 250, +1, 0},
        {"ping 150, left", true, 150, -1, 100},
        {"ping 300 from the file, right", true, 300, +1, 80},
        {"ping 120 from the file, left", true, 120, -1, 250},
        {"players no limit, left", false, 0, -1, 16},
        {"players 16, right", false, 16, +1, 0},
        {"players 6, right", false, 6, +1, 8},
        {"players 7, right", false, 7, +1, 2},
        {"players 32, left", false, 32, -1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            c.ping ? cycle_step(ping_cycle_values, c.value, c.step) : cycle_step(players_cycle_values, c.value, c.step),
            c.after);
    }
    // The settings' ping row marks the change; a page record's players row does not.
    settings.max_ping = 300;
    online_menu::rows::ping_cycle(settings, changed)(+1);
    EXPECT_EQ(settings.max_ping, 80);
    EXPECT_EQ(changes, 1);
    struct Rules {
        int32_t max = 0;
        bool side = false;
    };
    auto rules = std::make_shared<Rules>();
    online_menu::rows::players_cycle(rules, &Rules::max)(-1);
    online_menu::rows::rule_toggle(rules, &Rules::side)(-1);
    EXPECT_EQ(rules->max, 16);
    EXPECT_TRUE(rules->side);
    EXPECT_EQ(online_menu::rows::on_off_of(rules, &Rules::side)(), tr::str(tr::ON));
    EXPECT_EQ(changes, 1);
}

TEST_F(RowFunctions, steps_hold_at_their_ends_and_mark_every_change) {
    using namespace online_menu::rows;
    const struct {
        const char* name;
        int32_t OnlineSettings::*field;
        std::function<void(int)> (*make)(OnlineSettings&, Changed);
        int32_t before;
        int step;
        int32_t after;
    } cases[] = {
        {"port at 1024, down", &OnlineSettings::port, port_step, 1024, -1, 1024},
        {"port at 65535, up", &OnlineSettings::port, port_step, 65535, +1, 65535},
        {"port up", &OnlineSettings::port, port_step, 7700, +1, 7701},
        {"connection off, right", &OnlineSettings::connection, connection_step, 0, +1, 1},
        {"connection detailed, right", &OnlineSettings::connection, connection_step, 2, +1, 0},
        {"connection off, left", &OnlineSettings::connection, connection_step, 0, -1, 2},
        {"connection on, left", &OnlineSettings::connection, connection_step, 1, -1, 0},
        {"listed from 1", &OnlineSettings::room_listed,
         [](OnlineSettings& s, Changed c) { return room_listed_toggle(s, std::move(c)); }, 1, +1, 0},
        {"listed from 0", &OnlineSettings::room_listed,
         [](OnlineSettings& s, Changed c) { return room_listed_toggle(s, std::move(c)); }, 0, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.*c.field = c.before;
        changes = 0;
        c.make(settings, changed)(c.step);
        EXPECT_EQ(settings.*c.field, c.after);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(RowFunctions, input_delay_holds_between_auto_and_ten_and_reaches_a_running_match) {
    const struct {
        const char* name;
        int mode;
        int32_t before;
        int step;
        int32_t after;
        bool auto_after;  // what the match runs with afterwards
        const char* shown;
    } cases[] = {
        {"ten, up", 0, 10, +1, 10, true, "10 frames"},
        {"auto, down", 0, -1, -1, -1, true, "Auto"},
        {"auto, up, idle: the match is not told", 0, -1, +1, 0, true, "0 frames"},
        {"zero, up", 0, 0, +1, 1, true, "1 frame"},
        {"auto, up, in a match", 3, -1, +1, 0, false, "0 frames"},
        {"one, down, while watching", 4, 1, -1, 0, false, "0 frames"},
        {"zero, down, in a match: back to auto", 3, 0, -1, -1, true, "Auto (0)"},
        {"two, up, hosting", 1, 2, +1, 3, true, "3 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        online.mode = c.mode;
        online.auto_delay = c.mode == 3 || c.mode == 4 ? c.before < 0 : true;
        settings.delay = c.before;
        changes = 0;
        menu_item row = online_menu::delay_row(online, settings, changed);
        row.change(c.step);
        EXPECT_EQ(settings.delay, c.after);
        EXPECT_EQ(online.auto_delay, c.auto_after);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(row.value(), c.shown);
    }
}

TEST_F(RowFunctions, stage_select_changes_only_while_idle) {
    auto toggle = online_menu::rows::stage_select_toggle(online, settings, changed);
    for (int mode : {1, 2, 3, 4}) {
        online.mode = mode;
        toggle(+1);
    }
    EXPECT_EQ(settings.stage_select, 1);
    EXPECT_EQ(changes, 0);
    online.mode = 0;
    toggle(-1);
    EXPECT_EQ(settings.stage_select, 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(RowFunctions, value_texts) {
    using namespace online_menu::rows;
    EXPECT_EQ(ping_text(0), "Any");
    EXPECT_EQ(ping_text(-5), "Any");
    EXPECT_EQ(ping_text(300), "300 ms");
    EXPECT_EQ(players_text(0), "No limit");
    EXPECT_EQ(players_text(12), "12");
    EXPECT_EQ(connection_text(0), "Off");
    EXPECT_EQ(connection_text(1), "On");
    EXPECT_EQ(connection_text(2), "Detailed");
    online.mode = 4;
    EXPECT_EQ(delay_text(online, -1), "Auto (0)");
    online.mode = 2;
    EXPECT_EQ(delay_text(online, -1), "Auto");
}

TEST_F(RowFunctions, the_link_objection_stands_while_hosting_joining_or_playing) {
    for (int mode = 0; mode <= 4; ++mode) {
        online.mode = mode;
        const tr::line why = online.link_busy_reason();
        EXPECT_EQ(why.id, mode >= 1 && mode <= 3 ? tr::LINK_FINISH_FIRST.id : -1) << mode;
        EXPECT_TRUE(why.args.empty());
    }
}

TEST_F(RowFunctions, the_default_room_name_is_the_players_cut_to_sixteen) {
    const struct {
        const char* name;
        const char* room;
        const char* shown;
    } cases[] = {
        {"ABCDEFGHIJ", "", "ABCDEFGHIJ'S ROO"},
        {"", "", "'S ROOM"},
        {"ZED", "", "ZED'S ROOM"},
        {"ZED", "THE DOJO", "THE DOJO"},
    };
    for (const auto& c : cases) {
        settings.name = c.name;
        settings.room_name = c.room;
        EXPECT_EQ(online_menu::room_name_or_default(settings), c.shown) << c.name << " / " << c.room;
    }
}

// The key hooks on a real menu.
using PageKeys = menutest::MenuTest;

TEST_F(PageKeys, back_and_close_hooks_take_their_keys_only) {
    ASSERT_TRUE(start());
    const struct {
        const char* name;
        SDL_Event event;
        bool back_used;
        bool close_used;
    } cases[] = {
        {"escape", key_down(SDL_SCANCODE_ESCAPE), true, true},
        {"backspace", key_down(SDL_SCANCODE_BACKSPACE), true, false},
        {"held escape", key_down(SDL_SCANCODE_ESCAPE, true), false, false},
        {"held backspace", key_down(SDL_SCANCODE_BACKSPACE, true), false, false},
        {"pad east", pad_button(SDL_GAMEPAD_BUTTON_EAST), true, true},
        {"pad south", pad_button(SDL_GAMEPAD_BUTTON_SOUTH), false, false},
        {"return", key_down(SDL_SCANCODE_RETURN), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu->open_root(menudemo::pause_page(*menu, state));
        menu->push(menutest::titled("One", {menutest::labelled("x")}));
        menu->push(menutest::titled("Two", {menutest::labelled("y")}));
        EXPECT_EQ(online_menu::rows::back_on_keys(*menu)(c.event), c.back_used);
        EXPECT_EQ(menu->pages.size(), c.back_used ? 2u : 3u);
        EXPECT_EQ(online_menu::rows::close_on_keys(*menu)(c.event), c.close_used);
        EXPECT_EQ(menu->open, !c.close_used);
        EXPECT_EQ(menu->pages.empty(), c.close_used);
    }
}

// The settings page, stepped with the menu's arrow keys.
class SettingsPage : public menutest::MenuTest {
protected:
    tk::Tarsus board;
    Online online{board};
    OnlineSettings settings;
    int changes = 0;
};

TEST_F(SettingsPage, rows_in_order_each_stepped_by_the_arrows) {
    ASSERT_TRUE(start());
    menu->open_root(menudemo::pause_page(*menu, state));
    menu->push(menutest::titled("More", {menutest::labelled("x")}));
    menu->push(online_menu::settings_page(online, settings, *menu, [this] { ++changes; }));
    const menu_page& page = menu->top_page();
    EXPECT_EQ(page.title, "Settings");
    EXPECT_EQ(page.help, "");
    const std::vector<std::string> labels = {"Input delay",
                                             "Connection display",
                                             "Hide my IP address",
                                             "Random: max ping",
                                             "Stage select",
                                             "Match found chime",
                                             "Show my Quick Match games in Rooms",
                                             "Back"};
    ASSERT_EQ(page.rows.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(page.rows[i].label, labels[i]) << i;
    EXPECT_EQ(menu->selected, 0);

    const struct {
        const char* name;
        int row;
        int mode;
        SDL_Scancode key;
        const char* shown;
        int changes;
    } cases[] = {
        {"delay right", 0, 0, SDL_SCANCODE_RIGHT, "0 frames", 1},
        {"delay left", 0, 0, SDL_SCANCODE_LEFT, "Auto", 1},
        {"connection right", 1, 0, SDL_SCANCODE_RIGHT, "Detailed", 1},
        {"hide ip left", 2, 0, SDL_SCANCODE_LEFT, "On", 1},
        {"ping left", 3, 0, SDL_SCANCODE_LEFT, "250 ms", 1},
        {"stage select while hosting", 4, 1, SDL_SCANCODE_RIGHT, "On", 0},
        {"stage select while idle", 4, 0, SDL_SCANCODE_RIGHT, "Off", 1},
        {"chime", 5, 0, SDL_SCANCODE_RIGHT, "Off", 1},
        {"quick match listed", 6, 0, SDL_SCANCODE_LEFT, "Off", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        online.mode = c.mode;
        changes = 0;
        menu->select(c.row);
        menu->handle_event(key_down(c.key));
        EXPECT_EQ(menu->top_page().rows[c.row].value(), c.shown);
        EXPECT_EQ(changes, c.changes);
    }
    EXPECT_EQ(settings.delay, -1);
    EXPECT_EQ(settings.connection, 2);
    EXPECT_EQ(settings.hide_ip, 1);
    EXPECT_EQ(settings.max_ping, 250);
    EXPECT_EQ(settings.stage_select, 0);
    EXPECT_EQ(settings.chime, 0);
    EXPECT_EQ(settings.quick_listed, 0);

    menu->select(7);
    menu->handle_event(key_down(SDL_SCANCODE_RETURN));
    EXPECT_EQ(menu->top_page().title, "More");
}

}  // namespace
