// A listed room's page and what its rows start, program links, and the in-match rows, with the
// real menu and an `Online` at the stand-in lobby.
#include <functional>
#include <string>

#include "tests/online/pages/online_pages_fixture.h"

namespace {

using RoomActionsTest = pages_test::OnlinePagesTest;

Online::RoomRow listed(bool playing, const std::string& code, const std::string& watch, bool room2 = false,
                       bool random = false) {
    Online::RoomRow room;
    room.playing = playing;
    room.code = code;
    room.watch = watch;
    room.is_room2 = room2;
    room.random = random;
    room.names[0] = "BOB";
    return room;
}

// A page build asks the stand-in for its listing, and the reply, taken in by a later build, sets
// `watch_feature`: a case sets that by hand only once no reply is on its way.
void settle_listing(Online& online, const OnlineSettings& settings) {
    EXPECT_TRUE(lobby_test::wait_until([&] {
        online.listing_poll(settings, false);
        return online.listing_fetch == nullptr;
    })) << "the listing's reply never came";
}

TEST_F(RoomActionsTest, the_room_view_offers_watch_and_join_by_the_rooms_state) {
    const struct {
        const char* room;
        Online::RoomRow row;
        bool watching_offered;
        std::string page;
    } cases[] = {
        {"a Quick Match being played", listed(true, "", "QX7KMP", false, true), true, "Room: [WATCH], Back"},
        {"a room waiting for a player", listed(false, "QX7KMP", ""), true, "Room: [JOIN], Back"},
        {"a room being played", listed(true, "QX7KMP", "WX7KMP"), true, "Room: [WATCH], JOIN, Back"},
        {"a room being played, watching off", listed(true, "QX7KMP", "WX7KMP"), false, "Room: [JOIN], Back"},
        {"a Zavid 2 room being played", listed(true, "QX7KMP", "WX7KMP", true), true, "Room: [JOIN], Back"},
        {"a Quick Match, watching off", listed(true, "", "QX7KMP", false, true), false, "Room: [Back]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        settle_listing(*online, settings);
        online->watch_feature = c.watching_offered;
        open_online();
        push(online_menu::room_view(*online, settings, *menu, changed, c.row));
        EXPECT_EQ(shown(), c.page);
        EXPECT_NE(screen_now().find("BOB"), std::string::npos) << "the room screen draws the room";
    }
    // Escape, Backspace and the pad's East go back one page.
    for (const SDL_Event& event : {qz3test::key_down(SDL_SCANCODE_ESCAPE), qz3test::key_down(SDL_SCANCODE_BACKSPACE),
                                   qz3test::pad_button(SDL_GAMEPAD_BUTTON_EAST)}) {
        open_online();
        push(online_menu::room_view(*online, settings, *menu, changed, listed(false, "QX7KMP", "")));
        send(event);
        EXPECT_EQ(page_on_top(), "browser");
    }
}

// Choosing WATCH or JOIN on a room's page: what reached the stand-in, the page on top after it
// and the room page's problem line.
TEST_F(RoomActionsTest, room_act_joins_enters_or_watches_by_the_room) {
    struct Case {
        const char* room;
        Online::RoomRow row;
        bool watching_offered;
        const char* button;
        std::string request;  // "" for none
        std::string after;    // "room page" when it stays
        std::string problem;  // on the room page's screen; "" for none
        std::function<bool(Online&)> state;
    };
    const auto watching = [](const char* code) {
        return [code](Online& o) { return o.mode == 4 && o.watch_code == code; };
    };
    const auto joining = [](const char* code) {
        return [code](Online& o) { return o.mode == 2 && o.room_code == code && !o.room2; };
    };
    const auto entering = [](Online& o) { return o.room2 != nullptr; };
    const Case cases[] = {
        {"an open room", listed(false, "QX7KMP", ""), true, "JOIN", "/v1/join", "Online: [STOP]", "",
         joining("QX7KMP")},
        {"an open Zavid 2 room", listed(false, "QX7KMP", "", true), true, "JOIN", "/v2/room/enter",
         "Online: [LEAVE ROOM]", "", entering},
        {"a room being played", listed(true, "QX7KMP", "WX7KMP"), true, "WATCH", "/v1/watch/seen", "Online: [STOP]", "",
         watching("WX7KMP")},
        {"a Quick Match being played", listed(true, "", "WX7KMP", false, true), true, "WATCH", "/v1/watch/seen",
         "Online: [STOP]", "", watching("WX7KMP")},
        {"a room being played, joined", listed(true, "QX7KMP", "WX7KMP"), true, "JOIN", "/v1/join", "Online: [STOP]",
         "", joining("QX7KMP")},
        {"a Zavid 2 room being played", listed(true, "QX7KMP", "WX7KMP", true), true, "JOIN", "/v2/room/enter",
         "Online: [LEAVE ROOM]", "", entering},
        {"a room being played, watching off", listed(true, "QX7KMP", "WX7KMP"), false, "JOIN", "/v1/join",
         "Online: [STOP]", "", joining("QX7KMP")},
        {"a room whose code is no code", listed(false, "QX7", ""), true, "JOIN", "", "room page",
         tr::str(tr::ROOM_CODE_BAD), [](Online& o) { return o.mode == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        online->stop();
        clear_lobby();
        settle_listing(*online, settings);
        online->watch_feature = c.watching_offered;
        open_online();
        // Two pages over the online page: both go once the start succeeded.
        push(menutest::titled("Rooms", {menutest::labelled("a")}));
        push(online_menu::room_view(*online, settings, *menu, changed, c.row));
        choose(c.button);
        if (c.after == "room page") {
            EXPECT_EQ(menu->top_page().title, "Room");
            EXPECT_EQ(menu->pages.size(), 4u);
        } else {
            EXPECT_EQ(shown(), c.after);
            EXPECT_EQ(menu->pages.size(), 2u);
        }
        if (!c.problem.empty()) {
            EXPECT_NE(screen_now().find(c.problem), std::string::npos) << screen_now();
        }
        EXPECT_TRUE(c.state(*online)) << "mode " << online->mode;
        if (!c.request.empty()) {
            EXPECT_TRUE(lobby_got(c.request)) << c.request;
        }
    }
}

TEST_F(RoomActionsTest, without_watching_a_room_that_cannot_be_joined_says_so) {
    // The browser's room rows act with join set for Zavid 2 rooms only: a Quick Match is watched.
    open_online();
    settle_listing(*online, settings);
    online->watch_feature = false;
    auto problem = std::make_shared<std::string>();
    online_menu::room_act(*online, settings, *menu, changed, listed(true, "", "WX7KMP", false, true), problem, false);
    EXPECT_EQ(*problem, tr::str(tr::WATCH_OFF));
    EXPECT_EQ(online->mode, 0);
    EXPECT_EQ(page_on_top(), "browser");
    EXPECT_EQ(count("/v1/watch/seen") + count("/v1/join"), 0);
}

TEST_F(RoomActionsTest, a_room_with_no_code_at_all_opens_the_code_page) {
    open_online();
    auto problem = std::make_shared<std::string>();
    online_menu::room_act(*online, settings, *menu, changed, listed(false, "", ""), problem, true);
    EXPECT_EQ(menu->pages.size(), 3u);
    EXPECT_NE(menu->top_page().title, "Online");
    EXPECT_TRUE(problem->empty());
    EXPECT_EQ(online->mode, 0);
}

TEST_F(RoomActionsTest, a_room_joined_without_a_name_waits_for_the_name_page) {
    settings.name.clear();
    open_online();
    push(online_menu::room_view(*online, settings, *menu, changed, listed(false, "QX7KMP", "")));
    choose("JOIN");
    EXPECT_EQ(online->mode, 0) << "nothing starts before the name";
    EXPECT_EQ(menu->pages.size(), 4u) << "the name page over the room page";
    EXPECT_TRUE(menu->top_page().text_entry);
}

// A program link: the watch or the entry it starts, what it returns and tells, and the page
// the host's opener shows.
TEST_F(RoomActionsTest, follow_link_watches_or_enters_and_opens_the_online_page) {
    struct Case {
        const char* link;
        std::string kind, code, name;
        bool result;
        int error;  // a text id, -1 for none
        std::string request;
        std::string page;
    };
    const Case cases[] = {
        {"a watch link without a name", "watch", "WX7KMP", "", true, -1, "/v1/watch/seen", "Online: [STOP]"},
        {"a watch link with a bad code", "watch", "WX7", "ALICE", false, tr::WATCH_CODE_BAD.id, "", "browser"},
        {"a room link", "room", "QX7KMP", "ALICE", true, -1, "/v2/room/enter", "Online: [LEAVE ROOM]"},
        {"a link of no kind", "", "QX7KMP", "ALICE", true, -1, "/v2/room/enter", "Online: [LEAVE ROOM]"},
        {"a room link with a bad code", "room", "QX7", "ALICE", false, tr::CODE_BAD.id, "", "browser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        online->stop();
        online->status_line.clear();
        clear_lobby();
        settings.name = c.name;
        menu->close();
        int opened = 0;
        tr::line error;
        const bool result = online_menu::follow_link(
            *online, settings, *menu, changed, c.kind, c.code,
            [&] {
                ++opened;
                open_online();
            },
            error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error.id, c.error) << error.english();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(page_on_top(), c.page);
        if (!c.request.empty()) {
            EXPECT_TRUE(lobby_got(c.request)) << c.request;
        }
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(RoomActionsTest, follow_link_without_a_name_enters_the_room_once_the_name_is_set) {
    settings.name.clear();
    int opened = 0;
    tr::line error;
    // The opener leaves a page of another title over the online page: the name page goes over
    // it, and the entry afterwards goes back past it.
    ASSERT_TRUE(online_menu::follow_link(
        *online, settings, *menu, changed, "room", "QX7KMP",
        [&] {
            ++opened;
            open_online();
            push(menutest::titled("Rooms", {menutest::labelled("a")}));
        },
        error));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(online->room2, nullptr) << "nothing entered before the name";
    ASSERT_TRUE(menu->top_page().text_entry) << shown();
    for (const char* letter : {"c", "a", "t"}) {
        SDL_Event text{};
        text.type = SDL_EVENT_TEXT_INPUT;
        text.text.text = letter;
        send(text);
    }
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(settings.name, "CAT");
    EXPECT_NE(online->room2, nullptr);
    EXPECT_EQ(shown(), "Online: [LEAVE ROOM]");
    EXPECT_EQ(menu->pages.size(), 2u);
    EXPECT_TRUE(lobby_got("/v2/room/enter"));
}

TEST_F(RoomActionsTest, a_refused_entry_after_the_name_page_becomes_the_failure_screen) {
    settings.name.clear();
    tr::line error;
    ASSERT_TRUE(online_menu::follow_link(
        *online, settings, *menu, changed, "room", "QX7", [&] { open_online(); }, error));
    for (const char* letter : {"c", "a", "t"}) {
        SDL_Event text{};
        text.type = SDL_EVENT_TEXT_INPUT;
        text.text.text = letter;
        send(text);
    }
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(online->status_line.id, tr::CODE_BAD.id);
    ASSERT_FALSE(online->notices.empty());
    EXPECT_EQ(online->notices.back().kind, 2);
    EXPECT_EQ(shown(), "Online: [Try again], Back");
}

TEST_F(RoomActionsTest, the_match_rows_follow_the_mode_and_the_room) {
    const struct {
        const char* state;
        int mode;
        bool room2;
        bool quick;
        std::string rows;
    } cases[] = {
        {"in a match", 3, false, false, "Playing, Input delay, Connection display, Leave the match"},
        {"in a Zavid 2 table's match", 3, true, false,
         "Room, Playing, Input delay, Connection display, Leave the match"},
        {"watching a room's match", 4, false, false, "Stop watching, Play next"},
        {"watching a Quick Match", 4, false, true, "Stop watching"},
        {"watching from a Zavid 2 room", 4, true, false, "Room, Stop watching"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        online->mode = c.mode;
        online->watch_random = c.quick;
        if (c.room2) online->room2 = std::make_unique<Online::Room2>();
        std::string rows;
        for (const menu_item& row : online_menu::match_rows(*online, settings, *menu, changed))
            rows += (rows.empty() ? "" : ", ") + row.label;
        EXPECT_EQ(rows, c.rows);
        online->room2.reset();
        online->mode = 0;
    }
}

TEST_F(RoomActionsTest, leave_the_match_asks_first) {
    online->mode = 3;
    menu_page root;
    root.title = "Online match";
    root.rows = online_menu::match_rows(*online, settings, *menu, changed);
    menu->open_root(root);
    ASSERT_EQ(shown(), "Online match: Playing, [Input delay], Connection display, Leave the match");
    choose("Leave the match");
    EXPECT_EQ(shown(), "Leave the match?: [Stay], Leave");
    choose("Stay");
    EXPECT_EQ(menu->top_page().title, "Online match");
    EXPECT_EQ(online->mode, 3);
    const int serial = online->activity_generation;
    choose("Leave the match");
    choose("Leave");
    EXPECT_EQ(shown(), "closed");
    EXPECT_EQ(online->mode, 0);
    EXPECT_EQ(online->activity_generation, serial + 1);
}

// The one Leave action of the in-game rows, on a lobby flow and on a Zavid 2 table: the flow
// stops with its link, the serial moves on (ending a copy hint), a room is left, the menu closes.
TEST_F(RoomActionsTest, leave_stops_the_flow_leaves_the_room_and_closes_the_menu) {
    for (const bool in_room2 : {false, true}) {
        SCOPED_TRACE(in_room2 ? "at a Zavid 2 table" : "joining a room by its code");
        tr::line error;
        if (in_room2) {
            Online& owner = another("BOB");
            ASSERT_TRUE(owner.room2_create(settings_of(owner), error)) << error.english();
            ASSERT_TRUE(passes2_until([&] { return in_room(owner); }));
            ASSERT_TRUE(online->room2_enter(settings, owner.room2->code, error, false)) << error.english();
            ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));
        } else {
            ASSERT_TRUE(online->join_by_code(settings, "KXQ4M7", error, false)) << error.english();
            ASSERT_TRUE(online->lobby_active);
            ASSERT_NE(online->room_link, nullptr);
        }
        online->mode = 3;
        menu_page root;
        root.title = "Online match";
        root.rows = online_menu::match_rows(*online, settings, *menu, changed);
        menu->open_root(root);
        const int serial = online->activity_generation;
        choose("Leave the match");
        choose("Leave");
        EXPECT_EQ(shown(), "closed");
        EXPECT_EQ(online->mode, 0);
        // Leaving the room moves it on once more.
        EXPECT_EQ(online->activity_generation, serial + (in_room2 ? 2 : 1));
        EXPECT_FALSE(online->lobby_active);
        EXPECT_EQ(online->room_link, nullptr);
        EXPECT_EQ(online->room2, nullptr);
        if (in_room2) {
            EXPECT_TRUE(lobby_got("/v2/room/leave"));
        }
    }
}

TEST_F(RoomActionsTest, stop_watching_ends_the_watch_and_closes_the_menu) {
    tr::line error;
    ASSERT_TRUE(online->watch_by_code(settings, "WX7KMP", error)) << error.english();
    menu_page root;
    root.title = "Watching";
    root.rows = online_menu::match_rows(*online, settings, *menu, changed);
    menu->open_root(root);
    choose("Stop watching");
    EXPECT_EQ(shown(), "closed");
    EXPECT_EQ(online->mode, 0);
}

TEST_F(RoomActionsTest, play_next_that_fails_closes_the_menu_onto_the_failure_screen) {
    // A watch whose code the lobby does not know as a room: entering it is refused later, so
    // the refusal is made at once here with a code that is no code.
    online->mode = 4;
    online->watch_code = "QX7";
    menu_page root;
    root.title = "Watching";
    root.rows = online_menu::match_rows(*online, settings, *menu, changed);
    menu->open_root(root);
    choose("Play next");
    EXPECT_EQ(shown(), "closed");
    EXPECT_EQ(online->status_line.id, tr::CODE_BAD.id);
    ASSERT_FALSE(online->notices.empty());
    EXPECT_EQ(online->notices.back().kind, 2);
    online->mode = 0;
    open_online();
    EXPECT_EQ(shown(), "Online: [Try again], Back");
}

TEST_F(RoomActionsTest, play_next_enters_the_watched_room) {
    Online& owner = another("BOB");
    tr::line error;
    ASSERT_TRUE(owner.room2_create(settings_of(owner), error)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(owner); }));
    online->mode = 4;
    online->watch_code = owner.room2->code;
    menu_page root;
    root.title = "Watching";
    root.rows = online_menu::match_rows(*online, settings, *menu, changed);
    menu->open_root(root);
    choose("Play next");
    EXPECT_EQ(shown(), "closed");
    EXPECT_NE(online->room2, nullptr);
    EXPECT_TRUE(lobby_got("/v2/room/enter"));
    EXPECT_TRUE(passes2_until([&] { return in_room(*online); }));
}

TEST_F(RoomActionsTest, the_more_page_opens_play_by_address_and_the_settings) {
    open_online();
    push(online_menu::more_page(*online, settings, *menu, changed));
    EXPECT_EQ(shown(), "More: [Play by address], Settings, Back");
    choose("Play by address");
    EXPECT_EQ(menu->pages.size(), 4u);
    menu->back();
    choose("Settings");
    EXPECT_EQ(menu->pages.size(), 4u);
    menu->back();
    choose("Back");
    EXPECT_EQ(page_on_top(), "browser");
}

}  // namespace
