#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_kit.h"
#include "online/pages/online_pages.h"
#include "online/pages/room_browser.h"
#include "tests/online/pages/room_pages_fixture.h"
#include "tests/online/room2_lobby_fixture.h"
#include "tests/support/sdl_events.h"
#include "tests/ui/png_writer.h"

using pages_test::listed;
using pages_test::playing;
using qz3test::key_down;
using qz3test::pad_button;
using qz3test::wheel;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool wait_for(const std::function<bool()>& ready) {
    for (int i = 0; i < 3000 && !ready(); ++i) SDL_Delay(5);
    return ready();
}

int language_of(const std::string& code) {
    for (int i = 0; i < tr::language_count; ++i)
        if (code == tr::code_of(unsigned(i))) return i;
    return 0;
}

std::string code_of_key(const std::string& key) { return key.substr(0, key.find('|')); }

// Rooms R00, R01, ... open, in that order (each older than the next).
std::vector<Online::RoomRow> numbered(int count) {
    std::vector<Online::RoomRow> rooms;
    for (int i = 0; i < count; ++i) {
        const std::string code = (i < 10 ? "R0" : "R") + std::to_string(i);
        rooms.push_back(listed(code, "HOST", "", i * 10));
    }
    return rooms;
}

class room_browser : public testing::Test {
protected:
    void SetUp() override {
        pages_test::reset_browser_state();
        ASSERT_TRUE(ui.open()) << SDL_GetError();
        online = std::make_unique<Online>(board);
        online->game_id = "qz3";
        online->listing_state = 1;
        settings.lobby = "none";  // the listing is what the case puts in
    }
    void TearDown() override {
        online.reset();
        ui.close();
        tr::set_current(0);
    }

    // A new answer of the lobby: its rows under the next generation.
    void answer(std::vector<Online::RoomRow> rows) {
        online->rooms = std::move(rows);
        ++online->listing_version;
    }
    // The browser as the online page builds it.
    menu_page build() {
        menu_page page;
        page.title = tr::str(tr::P_ONLINE);
        online_menu::browser_page(*online, settings, *ui.menu, changed, page, note);
        return page;
    }
    // The browser built and opened as the menu's only page.
    void open() { ui.menu->open_root(build()); }
    // The rooms' codes in row order, as the page's screen sees them; the view state is kept.
    std::vector<std::string> order(const menu_page& page) {
        const auto kept = online_menu::browser_state();
        std::vector<std::string> codes;
        for (int row = 8; row < static_cast<int>(page.rows.size()); ++row) {
            page.screen(row, false);
            codes.push_back(code_of_key(online_menu::browser_state().selected_key));
        }
        online_menu::browser_state() = kept;
        return codes;
    }
    std::string screen(int selected, bool gamepad = false) { return ui.menu->top_page().screen(selected, gamepad); }

    pages_test::MenuWindow ui;
    tk::Tarsus board;
    std::unique_ptr<Online> online;
    OnlineSettings settings;
    int changes = 0;
    online_menu::Changed changed = [this] { ++changes; };
    std::shared_ptr<std::string> note = std::make_shared<std::string>();
};

TEST_F(room_browser, orders_open_rooms_by_region_and_age_and_playing_rooms_by_watchers) {
    Online::RoomRow older = listed("OLD");
    older.older = true;
    struct Case {
        const char* name;
        std::string own_region;
        int filter;
        std::vector<Online::RoomRow> rooms;
        std::vector<std::string> order;
    } cases[] = {
        {"open rooms before playing ones", "", 0, {playing("PLA", 5), listed("OPN")}, {"OPN", "PLA"}},
        {"the own region first even when newer",
         "EU",
         0,
         {listed("FAR", "A", "US", 1), listed("NEA", "B", "EU", 9)},
         {"NEA", "FAR"}},
        {"no own region: rooms without a region first",
         "",
         0,
         {listed("REG", "A", "EU", 1), listed("NON", "B", "", 5)},
         {"NON", "REG"}},
        {"both in the region: the older first",
         "EU",
         0,
         {listed("NEW", "A", "EU", 9), listed("OLD", "B", "EU", 2)},
         {"OLD", "NEW"}},
        {"more watchers first", "", 0, {playing("P05", 5), playing("P12", 12)}, {"P12", "P05"}},
        {"equal watchers: the older first", "", 0, {playing("PNW", 3, 9), playing("POL", 3, 2)}, {"POL", "PNW"}},
        {"rooms equal in every key keep the lobby's order",
         "",
         0,
         {listed("X01"), listed("X02"), listed("X03")},
         {"X01", "X02", "X03"}},
        {"an older room is never listed", "", 0, {older, listed("NOW")}, {"NOW"}},
        {"open only", "", 1, {playing("PLA", 1), listed("OPN"), older}, {"OPN"}},
        {"playing only", "", 2, {playing("PLA", 1), listed("OPN"), older}, {"PLA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages_test::reset_browser_state();
        online->own_region = c.own_region;
        settings.rooms_show = c.filter;
        answer(c.rooms);
        const menu_page page = build();
        EXPECT_EQ(page.rows.size(), 8 + c.order.size());
        EXPECT_EQ(order(page), c.order);
    }
}

TEST_F(room_browser, a_rebuild_finds_the_selected_room_again_or_falls_back_to_the_last_row_outside_the_list) {
    struct Case {
        const char* name;
        int count;
        int selected_room;  // in the first listing; -1 none
        int moved_to;       // its place in the second listing; -1 gone
        int offset, top, last_other;
        int expect_top, expect_initial;
    } cases[] = {
        {"moved from 3 to 20 of 40 with offset 2", 40, 3, 20, 2, 1, 1, 18, 28},
        {"kept at 5 of 12 with offset 5", 12, 5, 5, 5, 0, 1, 0, 13},
        {"moved near the end: the window stops at the last room", 25, 2, 24, 1, 1, 1, 15, 32},
        {"the room left: back to the last other row", 30, 3, -1, 2, 1, 4, 1, 4},
        {"the room left: a far row is capped at the last filter", 30, 3, -1, 0, 3, 12, 3, 7},
        {"nothing selected before: QUICK MATCH", 30, -1, -1, 0, 0, 1, 0, 1},
        {"7 rooms never scroll", 7, -1, -1, 0, 5, 1, 0, 1},
        {"25 rooms scroll to 15 at most", 25, -1, -1, 0, 22, 1, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages_test::reset_browser_state();
        std::vector<Online::RoomRow> rooms = numbered(c.count);
        auto& state = online_menu::browser_state();
        std::string key;
        if (c.selected_room >= 0) key = online_menu::room_key(rooms[c.selected_room]);
        state.selected_key = key;
        state.offset = c.offset;
        state.top = c.top;
        state.last_other = c.last_other;
        if (c.selected_room >= 0) {
            Online::RoomRow moved = rooms[c.selected_room];
            rooms.erase(rooms.begin() + c.selected_room);
            if (c.moved_to >= 0) rooms.insert(rooms.begin() + c.moved_to, moved);
            for (size_t k = 0; k < rooms.size(); ++k) rooms[k].since = int(k) * 10;  // the order as placed
        }
        answer(rooms);
        const menu_page page = build();
        EXPECT_EQ(state.top, c.expect_top);
        EXPECT_EQ(page.initial, c.expect_initial);
        EXPECT_EQ(state.selected_key, c.moved_to >= 0 ? key : std::string());
    }
}

TEST_F(room_browser, an_empty_listing_has_the_eight_fixed_rows_and_says_why_it_is_empty) {
    struct Case {
        const char* name;
        int status;
        std::vector<Online::RoomRow> rooms;
        int filter;
        tr::text first;
        int second;  // a text id, or -1 for no second line
        const char* suffix;
    } cases[] = {
        {"not answered yet", 0, {}, 0, tr::LOOKING_FOR_ROOMS, -1, ""},
        {"the last request failed", 2, {}, 0, tr::ONLINE_UNREACHABLE, tr::ONLINE_UNREACHABLE_MORE.id, " bad"},
        {"rooms are off at the lobby", 3, {}, 0, tr::ROOMS_OFF, tr::ROOMS_OFF_MORE.id, ""},
        {"answered with no room", 1, {}, 0, tr::NO_ROOMS, tr::NO_ROOMS_MORE.id, ""},
        {"no room at all under the Open filter", 1, {}, 1, tr::NO_ROOMS, tr::NO_ROOMS_MORE.id, ""},
        {"rooms hidden by the Open filter",
         1,
         {playing("PLA", 1)},
         1,
         tr::NO_OPEN_ROOMS,
         tr::ALL_SHOWS_EVERY_ROOM.id,
         ""},
        {"rooms hidden by the Playing filter",
         1,
         {listed("OPN")},
         2,
         tr::NO_MATCHES_LISTED,
         tr::ALL_SHOWS_EVERY_ROOM.id,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages_test::reset_browser_state();
        online_menu::browser_state().selected_key = "GONE|GONE|NOBODY";
        online_menu::browser_state().top = 4;
        settings.rooms_show = c.filter;
        answer(c.rooms);
        online->listing_state = c.status;
        open();
        EXPECT_EQ(ui.menu->top_page().rows.size(), 8u);
        EXPECT_EQ(ui.menu->selected, 1) << "QUICK MATCH";
        EXPECT_EQ(online_menu::browser_state().top, 0);
        EXPECT_TRUE(online_menu::browser_state().selected_key.empty());
        const std::string markup = screen(ui.menu->selected);
        std::string block = std::string("<div class=\"bempty") + c.suffix + "\">" + tr::str(c.first) + "</div>";
        if (c.second >= 0) block += "<div class=\"bempty2\">" + tr::str(tr::text(uint16_t(c.second))) + "</div>";
        EXPECT_TRUE(has(markup, block)) << markup;
        EXPECT_TRUE(has(markup, std::string("<div class=\"bicon") + c.suffix + "\">"));
        if (c.second < 0) {
            EXPECT_FALSE(has(markup, "bempty2"));
        }
        EXPECT_FALSE(has(markup, "brow"));
    }
}

TEST_F(room_browser, new_rooms_count_from_the_second_listing_and_clear_at_the_top) {
    answer({});
    build();  // an empty first answer counts nothing and leaves the next as the first
    answer({listed("AAA"), listed("BBB"), playing("PPP", 1)});
    build();
    auto& state = online_menu::browser_state();
    EXPECT_EQ(state.new_count, 0) << "the first listing only fills what was seen";
    EXPECT_EQ(state.seen.size(), 3u);

    // Two new rooms, one gone; and the same generation built again counts nothing twice.
    answer({listed("AAA"), listed("CCC"), listed("DDD")});
    build();
    build();
    EXPECT_EQ(state.new_count, 2);

    // A room the filter hid is counted once a filter first shows it.
    settings.rooms_show = 1;
    answer({listed("AAA"), playing("QQQ", 1)});
    build();
    EXPECT_EQ(state.new_count, 2);
    settings.rooms_show = 0;
    answer({listed("AAA"), playing("QQQ", 2)});
    build();
    EXPECT_EQ(state.new_count, 3);

    // Shown while scrolled down; a render at the top clears it.
    std::vector<Online::RoomRow> many = numbered(20);
    answer(many);
    build();
    EXPECT_EQ(state.new_count, 23);
    state.top = 5;
    open();
    std::string markup = screen(8 + 7);
    EXPECT_TRUE(has(markup, "<span class=\"bnewc\">" + tr::format(tr::N_NEW_ABOVE, {{"n", "23"}}) + "</span>"));
    markup = screen(1);
    EXPECT_TRUE(has(markup, "bnewc")) << "scrolled, the selection off the list";
    state.top = 0;
    markup = screen(8);
    EXPECT_FALSE(has(markup, "bnewc"));
    EXPECT_EQ(state.new_count, 0);
}

TEST_F(room_browser, keys_move_between_the_action_filter_and_room_lines_and_through_the_list) {
    struct Case {
        const char* name;
        int selected, top;
        SDL_Event event;
        int expect_selected, expect_top;
    } cases[] = {
        {"Page Down from an action row goes to room 10", 3, 0, key_down(SDL_SCANCODE_PAGEDOWN), 18, 1},
        {"Page Down from room 0", 8, 0, key_down(SDL_SCANCODE_PAGEDOWN), 18, 1},
        {"Page Down stops at the last room", 28, 11, key_down(SDL_SCANCODE_PAGEDOWN), 32, 15},
        {"Page Up from room 12", 20, 5, key_down(SDL_SCANCODE_PAGEUP), 10, 2},
        {"Page Up from an action row stops at room 0", 2, 3, key_down(SDL_SCANCODE_PAGEUP), 8, 0},
        {"the right shoulder pages down", 8, 0, pad_button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER), 18, 1},
        {"the left shoulder pages up", 30, 13, pad_button(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER), 20, 12},
        {"the wheel away from the user: 3 up", 13, 0, wheel(1), 10, 0},
        {"the wheel toward the user: 3 down", 13, 0, wheel(-1), 16, 0},
        {"the wheel off the list starts from the first room shown", 1, 4, wheel(-2), 15, 4},
        {"the wheel stops at the last room", 31, 15, wheel(-1), 32, 15},
        {"the wheel above the window scrolls it", 12, 4, wheel(1), 9, 1},
        {"Left on the first action stays", 1, 0, key_down(SDL_SCANCODE_LEFT), 1, 0},
        {"Right on MORE stays", 4, 0, key_down(SDL_SCANCODE_RIGHT), 4, 0},
        {"Right between actions", 2, 0, key_down(SDL_SCANCODE_RIGHT), 3, 0},
        {"Left on the first filter stays", 5, 0, key_down(SDL_SCANCODE_LEFT), 5, 0},
        {"the d-pad between filters", 6, 0, pad_button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), 7, 0},
        {"Right on the last filter stays", 7, 0, key_down(SDL_SCANCODE_RIGHT), 7, 0},
        {"Up from room 0 lands on the filter in use", 8, 0, key_down(SDL_SCANCODE_UP), 5, 0},
        {"Up between rooms", 13, 3, key_down(SDL_SCANCODE_UP), 12, 3},
        {"Up above the window scrolls it", 11, 3, pad_button(SDL_GAMEPAD_BUTTON_DPAD_UP), 10, 2},
        {"Down below the window scrolls it", 17, 0, key_down(SDL_SCANCODE_DOWN), 18, 1},
        {"Down on the last room stays", 32, 15, key_down(SDL_SCANCODE_DOWN), 32, 15},
        {"Down from a filter lands on the first room shown", 6, 4, key_down(SDL_SCANCODE_DOWN), 12, 4},
        {"Up from a filter goes to QUICK MATCH", 7, 0, key_down(SDL_SCANCODE_UP), 1, 0},
    };
    answer(numbered(25));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        online_menu::browser_state().top = c.top;
        ui.menu->select(c.selected);
        ASSERT_EQ(ui.menu->selected, c.selected);
        EXPECT_TRUE(ui.menu->top_page().on_event(c.event)) << "used";
        EXPECT_EQ(ui.menu->selected, c.expect_selected);
        EXPECT_EQ(online_menu::browser_state().top, c.expect_top);
    }

    // Up from the first room follows the filter.
    settings.rooms_show = 1;
    answer(numbered(25));
    open();
    ui.menu->select(8);
    EXPECT_TRUE(ui.menu->handle_event(key_down(SDL_SCANCODE_UP)));
    EXPECT_EQ(ui.menu->selected, 6);
}

TEST_F(room_browser, keys_the_browser_leaves_to_the_menu) {
    struct Case {
        const char* name;
        int rooms, selected;
        SDL_Event event;
    } cases[] = {
        {"Left on the name chip", 5, 0, key_down(SDL_SCANCODE_LEFT)},
        {"Right on a room", 5, 9, key_down(SDL_SCANCODE_RIGHT)},
        {"Up on an action", 5, 2, key_down(SDL_SCANCODE_UP)},
        {"Down on an action", 5, 3, pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN)},
        {"Down on the name chip", 5, 0, key_down(SDL_SCANCODE_DOWN)},
        {"Down on a filter with no room", 0, 5, key_down(SDL_SCANCODE_DOWN)},
        {"Page Down with no room", 0, 1, key_down(SDL_SCANCODE_PAGEDOWN)},
        {"the left shoulder with no room", 0, 1, pad_button(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER)},
        {"the wheel with no room", 0, 1, wheel(1)},
        {"a sideways wheel", 5, 9, wheel(0)},
        {"Enter", 5, 9, key_down(SDL_SCANCODE_RETURN)},
        {"Escape", 5, 9, key_down(SDL_SCANCODE_ESCAPE)},
        {"the pad's A", 5, 9, pad_button(SDL_GAMEPAD_BUTTON_SOUTH)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages_test::reset_browser_state();
        answer(numbered(c.rooms));
        open();
        ui.menu->select(c.selected);
        EXPECT_FALSE(ui.menu->top_page().on_event(c.event));
        EXPECT_EQ(ui.menu->selected, c.selected);
    }
}

TEST_F(room_browser, tab_and_the_pads_north_open_a_page_and_f5_asks_for_a_listing_now) {
    answer(numbered(3));
    for (const SDL_Event& event : {key_down(SDL_SCANCODE_TAB), pad_button(SDL_GAMEPAD_BUTTON_NORTH)})
        for (int selected : {9, 2}) {
            open();
            ui.menu->select(selected);
            EXPECT_TRUE(ui.menu->top_page().on_event(event));
            EXPECT_EQ(ui.menu->pages.size(), 2u) << "the room's page on a room, else the name page";
        }

    // With a lobby to ask, F5 and the pad's West each start a request at once.
    settings.lobby = "http://127.0.0.1:9";
    for (const SDL_Event& event : {key_down(SDL_SCANCODE_F5), pad_button(SDL_GAMEPAD_BUTTON_WEST)}) {
        open();
        online->listing_fetch.reset();
        online->listing_asked_ms = 1e300;  // a request just went out
        EXPECT_TRUE(ui.menu->top_page().on_event(event));
        EXPECT_NE(online->listing_fetch, nullptr);
    }
    const std::shared_ptr<Online::Fetch> asked = online->listing_fetch;
    EXPECT_TRUE(wait_for([&] { return asked->done.load(); }));
}

TEST_F(room_browser, choosing_a_filter_stores_it_and_starts_the_list_from_the_top) {
    answer(numbered(30));
    auto& state = online_menu::browser_state();
    for (int filter : {1, 2, 0}) {
        SCOPED_TRACE(filter);
        settings.rooms_show = 0;
        open();
        ui.menu->select(20);
        ui.menu->refresh();
        EXPECT_FALSE(state.selected_key.empty());
        EXPECT_GT(state.top, 0);
        ui.menu->select(5 + filter);
        const int before = changes;
        ui.menu->activate();
        EXPECT_EQ(settings.rooms_show, filter);
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(state.top, 0);
        EXPECT_TRUE(state.selected_key.empty());
    }
}

TEST_F(room_browser, the_screen_draws_ten_rooms_from_the_top_with_the_range_and_the_scroll_bar) {
    answer(numbered(25));
    open();
    ui.menu->select(8 + 14);
    const std::string markup = screen(8 + 14);
    auto& state = online_menu::browser_state();
    EXPECT_EQ(state.top, 5);
    EXPECT_EQ(state.offset, 9);
    EXPECT_EQ(state.selected_key, online_menu::room_key(numbered(25)[14]));
    for (int row = 8; row < 33; ++row)
        EXPECT_EQ(has(markup, "id=\"r" + std::to_string(row) + "\""), row >= 13 && row <= 22) << row;
    EXPECT_TRUE(
        has(markup, "<div class=\"bcount\">" + tr::format(tr::ROWS_RANGE, {{"from", "6"}, {"to", "15"}, {"n", "25"}})));
    EXPECT_TRUE(has(markup,
                    "<div class=\"bsb\" style=\"top: 224dp; height: 404dp;\"></div>"
                    "<div class=\"bsbt\" style=\"top: 305dp; height: 161dp;\"></div>"));
    EXPECT_TRUE(has(markup,
                    "<div class=\"scr\"><div class=\"bhead\"><div class=\"btitle\">ONLINE</div>"
                    "<div class=\"bgame\">Quazar 3</div>"));

    // Ten rooms or fewer: the count alone, no scroll bar.
    struct Case {
        int count;
        std::string text;
    } counts[] = {{1, "1 room"}, {3, "3 rooms"}, {10, "10 rooms"}};
    for (const Case& c : counts) {
        answer(numbered(c.count));
        open();
        const std::string few = screen(1);
        EXPECT_TRUE(has(few, "<div class=\"bcount\">" + c.text + "</div>")) << few;
        EXPECT_FALSE(has(few, "bsb"));
    }
}

TEST_F(room_browser, the_screen_shows_each_rooms_state_and_action) {
    Online::RoomRow table = playing("ZZZ", 3);
    table.is_room2 = true;
    Online::RoomRow quick = playing("", 7);
    quick.random = true;
    quick.watch = "QWATCH";
    answer({listed("OPN", "ANNA", "EU", 1), playing("PLA", 4, 2), table, quick});
    online->game_id = "qz3tm";
    settings.name = "KAI";
    for (bool watching : {false, true}) {
        SCOPED_TRACE(watching);
        online->watch_feature = watching;
        open();
        const std::string markup = screen(1);
        const std::string open_room =
            "<div class=\"c3\"><span class=\"mark open\">○</span><span class=\"wt\">Open</span>"
            "</div><div class=\"c5\"></div><div class=\"c7\">JOIN</div>";
        EXPECT_TRUE(has(markup, open_room)) << markup;
        const std::string match = "<span class=\"mark\">●</span><span class=\"pn\">" +
                                  online_menu::flag_image("DE", "flag s") + "HOST</span><span class=\"sc\">1–2" +
                                  "</span><span class=\"pn\">" + online_menu::flag_image("JP", "flag s") +
                                  "GUEST</span></div><div class=\"c5\">4</div><div class=\"c7\">" +
                                  std::string(watching ? "WATCH" : "JOIN") + "</div>";
        EXPECT_TRUE(has(markup, match)) << markup;
        EXPECT_TRUE(has(markup, "<div class=\"c5\">3</div><div class=\"c7\">JOIN</div>")) << "the Zavid 2 table";
        EXPECT_TRUE(has(markup,
                        "<div class=\"c1\"><span class=\"qm\">QUICK MATCH</span></div>"
                        "<div class=\"c2\"><span class=\"nohost\">—</span></div>"));
        EXPECT_EQ(has(markup, "<div class=\"bnote\">" + tr::str(tr::BROWSER_NOTE) + "</div>"), watching);
        EXPECT_TRUE(has(markup, "<div class=\"bgame\">QZ3 Troupe Match</div>"));
        EXPECT_TRUE(has(markup, "<div class=\"who\">Playing as</div><div class=\"me\">KAI</div>"));
        EXPECT_FALSE(has(markup, "bproblem"));
    }

    settings.name.clear();
    *note = "No <lobby> here";
    open();
    const std::string markup = screen(1);
    EXPECT_TRUE(has(markup, "<div class=\"row chip bchip\" id=\"r0\"><div class=\"me\">Set your name</div></div>"));
    EXPECT_TRUE(has(markup, "<div class=\"bproblem\">No &lt;lobby&gt; here</div>"));
}

// Whether a text is whole UTF-8: no character cut at its end or inside.
bool whole_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST_F(room_browser, room_titles_are_cut_after_16_bytes_and_rows_carry_them) {
    struct Case {
        const char* name;
        const char* language;
        Online::RoomRow room;
        std::string cell;
    } cases[] = {
        {"16 characters whole", "en",
         [] {
             Online::RoomRow r = listed("AAA");
             r.name = "SIXTEEN LETTERS!";
             return r;
         }(),
         "SIXTEEN LETTERS!"},
        {"17 characters cut to 15", "en",
         [] {
             Online::RoomRow r = listed("AAA");
             r.name = "SEVENTEEN LETTERS";
             return r;
         }(),
         "SEVENTEEN LETTE…"},
        {"a host's room", "en", listed("AAA", "KAI"), "KAI'S ROOM"},
        {"a long host's room", "en", listed("AAA", "ABCDEFGHIJ"), "ABCDEFGHIJ'S RO…"},
        {"a host's room in Japanese cut between characters", "ja", listed("AAA", "ABCDEFGHIJ"), "ABCDEFGHIJの…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tr::set_current(language_of(c.language));
        pages_test::reset_browser_state();
        answer({c.room});
        open();
        EXPECT_EQ(ui.menu->top_page().rows[8].label, online_menu::room_title(c.room)) << "the row's label is whole";
        const std::string markup = screen(1);
        EXPECT_TRUE(has(markup, "<div class=\"c1\">" + c.cell + "</div>")) << markup;
        EXPECT_TRUE(whole_utf8(markup));
    }
    tr::set_current(0);
}

TEST_F(room_browser, the_foot_names_what_enter_and_tab_do_on_the_selected_row) {
    answer({listed("OPN"), playing("PLA", 2)});
    online->watch_feature = true;
    open();
    struct Case {
        int selected;
        bool gamepad;
        std::vector<std::pair<std::string, tr::text>> hints;
    } cases[] = {
        {1,
         false,
         {{"Enter", tr::HINT_SELECT}, {"Tab", tr::HINT_NAME}, {"PgUp/PgDn", tr::HINT_PAGE}, {"Esc", tr::HINT_BACK}}},
        {6, true, {{"A", tr::HINT_SELECT}, {"Y", tr::HINT_NAME}, {"LB/RB", tr::HINT_PAGE}, {"B", tr::HINT_BACK}}},
        {8,
         false,
         {{"Enter", tr::HINT_JOIN}, {"Tab", tr::HINT_ROOM}, {"PgUp/PgDn", tr::HINT_PAGE}, {"Esc", tr::HINT_BACK}}},
        {9, true, {{"A", tr::HINT_WATCH}, {"Y", tr::HINT_ROOM}, {"LB/RB", tr::HINT_PAGE}, {"B", tr::HINT_BACK}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        std::string foot = "<div class=\"foot\">";
        for (const auto& [key, label] : c.hints)
            foot += "<div class=\"hint\"><div class=\"key\">" + key + "</div><div>" + tr::str(label) + "</div></div>";
        foot += "</div></div>";
        const std::string markup = screen(c.selected, c.gamepad);
        EXPECT_EQ(markup.substr(markup.size() - std::min(markup.size(), foot.size())), foot);
    }
    // With watching off at the lobby the playing room is joined.
    online->watch_feature = false;
    open();
    EXPECT_TRUE(has(screen(9), "<div class=\"key\">Enter</div><div>" + tr::str(tr::HINT_JOIN) + "</div>"));
}

TEST_F(room_browser, the_refresh_hook_builds_the_page_again_only_for_a_new_listing_while_idle) {
    int builds = 0;
    auto builder = [&] {
        ++builds;
        return build();
    };
    answer(numbered(2));
    open();
    EXPECT_FALSE(online->browser_refresh(settings, *ui.menu, builder)) << "the page shows this listing";
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(online_menu::browser_state().shown_players, -1) << "no count known yet";

    answer(numbered(3));
    EXPECT_TRUE(online->browser_refresh(settings, *ui.menu, builder));
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(ui.menu->top_page().rows.size(), 11u);
    EXPECT_FALSE(online->browser_refresh(settings, *ui.menu, builder));
    EXPECT_EQ(builds, 1);

    // A build that is not the browser's is not made again on every call.
    answer(numbered(4));
    auto other = [&] {
        ++builds;
        return menu_page{};
    };
    EXPECT_TRUE(online->browser_refresh(settings, *ui.menu, other));
    EXPECT_FALSE(online->browser_refresh(settings, *ui.menu, other));
    EXPECT_EQ(builds, 2);

    struct Case {
        const char* name;
        int mode;
        bool failed, match_over;
    } busy[] = {
        {"hosting", 1, false, false},
        {"watching", 4, false, false},
        {"a start failed", 0, true, false},
        {"a match is over", 0, false, true},
    };
    for (const Case& c : busy) {
        SCOPED_TRACE(c.name);
        online->mode = c.mode;
        online->status_line = c.failed ? tr::line(tr::NO_LOBBY) : tr::line();
        online->last_match.valid = c.match_over;
        answer(numbered(5));
        EXPECT_FALSE(online->browser_refresh(settings, *ui.menu, builder));
        EXPECT_EQ(builds, 2);
    }
    online->mode = 0;
    online->status_line.clear();
    online->last_match.valid = false;
}

// The browser in English and Japanese at 1280x720, written for a look.
TEST_F(room_browser, pictures_of_the_browser) {
    Online::RoomRow quick = playing("", 12, 3);
    quick.random = true;
    quick.watch = "QWATCH";
    Online::RoomRow table = playing("ZAV", 2, 4);
    table.is_room2 = true;
    table.name = "FRIDAY NIGHT";
    Online::RoomRow named = listed("NMD", "MIKA", "EU", 2);
    named.name = "KEN'S DOJO";
    named.countries[0] = "JP";
    answer({listed("OPN", "ANNA", "EU", 1), named, playing("PLA", 4, 2), table, quick});
    online->own_region = "EU";
    online->own_country = "FR";
    online->watch_feature = true;
    settings.name = "KAI";
    for (int language : {0, language_of("ja")}) {
        SCOPED_TRACE(language);
        tr::set_current(language);
        ui.menu->apply_language();
        pages_test::reset_browser_state();
        open();
        ui.menu->select(9);
        ui.menu->refresh();
        ui.frame();
        ui.frame();
        EXPECT_TRUE(ui.menu->row_shown(9));
        SDL_Surface* read = SDL_RenderReadPixels(ui.renderer, nullptr);
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(read);
        ASSERT_NE(rgba, nullptr);
        EXPECT_EQ(rgba->w, 1280);
        const std::string path =
            menutest::output_folder() + "/online-browser-" + tr::code_of(language) + "-1280x720.png";
        std::string error;
        EXPECT_TRUE(uitest::write_png(path, static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error))
            << error;
        SDL_DestroySurface(rgba);
    }
}

// The browser as the online page builds it, in the real menu, with the stand-in lobby behind
// the activities its rows start.
class browser_at_lobby : public lobby_test::Room2Test {
protected:
    void SetUp() override {
        Room2Test::SetUp();
        pages_test::reset_browser_state();
        ASSERT_TRUE(ui.open()) << SDL_GetError();
        // The listing is what the case puts in: no request is due.
        online->listing_asked_ms = 1e300;
        online->listing_state = 1;
    }
    void TearDown() override {
        Room2Test::TearDown();
        ui.close();
    }
    void open() {
        ++online->listing_version;
        ui.menu->open_root(online_menu::page(*online, settings, *ui.menu, changed));
    }
    void choose(int row) {
        ui.menu->select(row);
        ui.menu->handle_event(key_down(SDL_SCANCODE_RETURN));
    }
    const menu_page& top() { return ui.menu->top_page(); }

    pages_test::MenuWindow ui;
    int changes = 0;
    online_menu::Changed changed = [this] { ++changes; };
};

TEST_F(browser_at_lobby, the_action_rows_ask_for_a_name_first_then_open_their_pages) {
    const std::string name_title = online_menu::name_page(settings, *ui.menu, changed, nullptr).title;
    struct Case {
        const char* name;
        int row;
        bool named;
        std::string title;
    } cases[] = {
        {"the name chip", 0, true, name_title},
        {"create room", 2, true, tr::str(tr::P_CREATE_ROOM)},
        {"enter code", 3, true, tr::str(tr::P_ENTER_CODE)},
        {"more", 4, true, tr::str(tr::P_MORE)},
        {"more needs no name", 4, false, tr::str(tr::P_MORE)},
        {"create room without a name", 2, false, name_title},
        {"enter code without a name", 3, false, name_title},
        {"quick match without a name", 1, false, name_title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.name = c.named ? "KAI" : "";
        open();
        ASSERT_EQ(top().title, tr::str(tr::P_ONLINE));
        choose(c.row);
        EXPECT_EQ(ui.menu->pages.size(), 2u);
        EXPECT_EQ(top().title, c.title);
        EXPECT_EQ(online->mode, 0) << "nothing started";
    }
}

TEST_F(browser_at_lobby, quick_match_starts_the_search_or_says_why_not) {
    settings.name = "KAI";
    open();
    choose(1);
    EXPECT_EQ(online->mode, 2);
    EXPECT_TRUE(online->random_mode);
    ASSERT_EQ(ui.menu->pages.size(), 1u);
    ASSERT_FALSE(top().rows.empty());
    EXPECT_EQ(top().rows[0].label, tr::str(tr::BUTTON_STOP)) << "the search's screen in the browser's place";
    online->stop();

    settings.lobby = "http://lobby.example";  // neither https nor this machine
    open();
    choose(1);
    EXPECT_EQ(online->mode, 0);
    EXPECT_EQ(top().rows.size(), 8u) << "still the browser";
    const std::string markup = top().screen(ui.menu->selected, false);
    EXPECT_NE(markup.find("<div class=\"bproblem\">" + tr::str(tr::LOBBY_NOT_HTTPS) + "</div>"), std::string::npos)
        << markup;
}

TEST_F(browser_at_lobby, a_playing_zavid_2_room_is_entered_and_a_playing_room_watched) {
    settings.name = "KAI";
    online->watch_feature = true;
    Online::RoomRow table = playing("ZAVDAB", 2);
    table.is_room2 = true;
    Online::RoomRow match = playing("PRTYAB", 1);
    online->rooms = {table, match};
    open();
    choose(8);
    EXPECT_NE(online->room2, nullptr) << "entered";
    EXPECT_NE(online->mode, 4);
    online->stop();

    open();
    choose(9);
    EXPECT_EQ(online->room2, nullptr);
    EXPECT_EQ(online->mode, 4) << "watched";
    EXPECT_EQ(online->watch_code, match.watch);
}

TEST_F(browser_at_lobby, a_filter_builds_the_browser_again_on_that_filter) {
    std::vector<Online::RoomRow> rooms = numbered(30);
    for (int i = 0; i < 5; ++i) rooms.push_back(playing("P0000" + std::to_string(i), i));
    online->rooms = rooms;
    struct Case {
        int filter;
        size_t rows;
    } cases[] = {{2, 13}, {1, 38}, {0, 43}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        open();
        ui.menu->select(8 + 25);
        ui.menu->refresh();
        ui.menu->select(5 + c.filter);
        ui.menu->refresh();
        ui.menu->activate();
        EXPECT_EQ(settings.rooms_show, c.filter);
        EXPECT_EQ(top().rows.size(), c.rows);
        EXPECT_EQ(ui.menu->selected, 5 + c.filter) << "the filter stays selected";
        EXPECT_EQ(online_menu::browser_state().top, 0);
    }
}

}  // namespace
