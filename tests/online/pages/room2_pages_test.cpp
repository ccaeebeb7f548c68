// The Zavid 2 room page and its settings page: the buttons a room record gives, with the first
// selection, and what the buttons send to the stand-in lobby's room.
#include <functional>
#include <string>

#include "tests/online/pages/online_pages_fixture.h"

namespace {

using Room2PagesTest = pages_test::OnlinePagesTest;

TEST_F(Room2PagesTest, the_room_record_decides_the_buttons_and_the_first_selection) {
    struct Case {
        const char* member;
        std::function<void(Online::Room2&)> set;
        int mode;
        bool from_glue;
        std::string page;
    };
    const auto both_seats = [](Online::Room2& r) { r.has_seat_a = r.has_seat_b = true; };
    const Case cases[] = {
        {"a watcher who owns the room, both seats taken",
         [&](Online::Room2& r) {
             r.watcher = true;
             r.owner_key = "k";
             both_seats(r);
         },
         0, false, "Online: [JOIN THE LINE], WATCH, Copy code, ROOM SETTINGS, LEAVE ROOM"},
        {"third in line, owner",
         [&](Online::Room2& r) {
             r.pos = 3;
             r.owner_key = "k";
             both_seats(r);
         },
         0, false, "Online: [READY: ON], WATCH, LEAVE LINE, ROOM SETTINGS, LEAVE ROOM"},
        {"seated, owner, AWAY",
         [&](Online::Room2& r) {
             r.pos = 0;
             r.owner_key = "k";
             r.in_line_ready = false;
             both_seats(r);
         },
         0, false, "Online: [READY: OFF], Copy code, ROOM SETTINGS, LEAVE ROOM"},
        {"asked by a ready check",
         [](Online::Room2& r) {
             r.pos = 1;
             r.ready_check_you = true;
             r.ready_deadline = 1e12;
         },
         0, false, "Online: [READY NOW], SKIP THIS TURN, LEAVE LINE, LEAVE ROOM"},
        {"a watcher already watching",
         [&](Online::Room2& r) {
             r.watcher = true;
             both_seats(r);
         },
         4, false, "Online: [JOIN THE LINE], LEAVE ROOM"},
        {"in line with one seat taken",
         [](Online::Room2& r) {
             r.pos = 2;
             r.has_seat_a = true;
         },
         0, false, "Online: [READY: ON], LEAVE LINE, LEAVE ROOM"},
        {"no room state yet", [](Online::Room2& r) { r.has_state = false; }, 0, false, "Online: [LEAVE ROOM]"},
        {"opened by the glue, with WATCH",
         [&](Online::Room2& r) {
             r.watcher = true;
             both_seats(r);
         },
         0, true, "Online: JOIN THE LINE, [WATCH], LEAVE ROOM"},
        {"opened by the glue, without WATCH", [](Online::Room2& r) { r.pos = 2; }, 0, true,
         "Online: READY: ON, LEAVE LINE, [LEAVE ROOM]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        online->room2 = std::make_unique<Online::Room2>();
        online->room2->mid = "0123456789abcdef";
        online->room2->has_state = true;
        c.set(*online->room2);
        online->mode = c.mode;
        online_menu::room2_page_from_glue = c.from_glue;
        open_online();
        online_menu::room2_page_from_glue = false;
        EXPECT_EQ(shown(), c.page);
        const menu_page& top = menu->top_page();
        EXPECT_TRUE(top.shows_notes);
        EXPECT_TRUE(top.redraw_on_resize);
        for (const menu_item& row : top.rows) EXPECT_EQ(row.id.rfind("r2.", 0), 0u) << row.label;
    }
    online->room2.reset();
    online->mode = 0;
}

TEST_F(Room2PagesTest, escape_and_the_pads_east_close_the_menu_and_backspace_goes_back) {
    online->room2 = std::make_unique<Online::Room2>();
    for (const SDL_Event& event :
         {qz3test::key_down(SDL_SCANCODE_ESCAPE), qz3test::pad_button(SDL_GAMEPAD_BUTTON_EAST)}) {
        open_online();
        send(event);
        EXPECT_EQ(shown(), "closed");
    }
    open_online();
    key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(shown(), "Paused: [Online]");
    EXPECT_NE(online->room2, nullptr) << "the room is not left by a key";
    online->room2.reset();
}

// Each button of a room this player created at the stand-in: what reached the lobby, the page
// on top after it and the record.
TEST_F(Room2PagesTest, the_room_buttons_send_their_operation_and_rebuild_the_room_page) {
    struct Case {
        const char* button;
        std::function<void()> act;
        std::string sent;  // an operation, or a path under /v2/room/
        std::string after;
        std::function<bool(Online&)> state;
    };
    const auto press = [this](const char* label) { return [this, label] { choose(label); }; };
    const Case cases[] = {
        {"READY NOW", press("READY NOW"), "ready", "Online: [READY: ON], LEAVE LINE, ROOM SETTINGS, LEAVE ROOM",
         [](Online& o) { return o.room2 && o.room2_ready_seconds() < 0; }},
        {"SKIP THIS TURN", press("SKIP THIS TURN"), "away",
         "Online: [READY: OFF], LEAVE LINE, ROOM SETTINGS, LEAVE ROOM",
         [](Online& o) { return o.room2 && !o.room2->in_line_ready; }},
        {"LEAVE LINE", press("LEAVE LINE"), "leave_line",
         "Online: READY NOW, SKIP THIS TURN, [LEAVE LINE], ROOM SETTINGS, LEAVE ROOM",
         [](Online& o) { return o.room2 != nullptr; }},
        {"LEAVE ROOM", press("LEAVE ROOM"), "leave", "browser", [](Online& o) { return !o.room2; }},
        {"Close the room, from the settings page",
         [this] {
             choose("ROOM SETTINGS");
             ASSERT_EQ(menu->top_page().title, "Room settings");
             choose("Close the room");
         },
         "close", "browser", [](Online& o) { return !o.room2; }},
    };
    set(R"({"room2_ready_ms":600000})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tr::line error;
        ASSERT_TRUE(online->room2_create(settings, error)) << error.english();
        ASSERT_TRUE(passes2_until([&] { return in_room(*online) && online->room2_ready_seconds() >= 0; }));
        open_online();
        ASSERT_EQ(shown(), "Online: [READY NOW], SKIP THIS TURN, LEAVE LINE, ROOM SETTINGS, LEAVE ROOM");
        const std::string toast = menu->toast_text;
        c.act();
        EXPECT_EQ(page_on_top(), c.after);
        EXPECT_EQ(menu->pages.size(), 2u);
        EXPECT_TRUE(c.state(*online));
        if (c.sent == "leave" || c.sent == "close") {
            EXPECT_TRUE(lobby_got("/v2/room/" + c.sent));
        } else {
            EXPECT_TRUE(room_op_sent(c.sent)) << c.sent;
        }
        const bool skipped = std::string(c.button) == "SKIP THIS TURN";
        EXPECT_EQ(menu->toast_text, skipped ? tr::str(tr::ROOM2_AWAY_SAID) : toast);
        online->stop();
        clear_lobby();
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(Room2PagesTest, join_the_line_from_watching_the_room) {
    set(R"({"room2_ready_ms":600000})");
    tr::line error;
    ASSERT_TRUE(online->room2_create(settings, error)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));
    open_online();
    choose("LEAVE LINE");
    ASSERT_TRUE(passes2_until([&] { return online->room2->watcher; }));
    online_menu::refresh(*online, settings, *menu, changed);
    ASSERT_EQ(shown(), "Online: [JOIN THE LINE], Copy code, ROOM SETTINGS, LEAVE ROOM");
    choose("JOIN THE LINE");
    EXPECT_TRUE(room_op_sent("join_line"));
    EXPECT_TRUE(passes2_until([&] { return online->room2->pos > 0; }));
}

TEST_F(Room2PagesTest, the_settings_rows_send_the_rooms_settings_and_leave_the_saved_rules_alone) {
    tr::line error;
    ASSERT_TRUE(online->room2_create(settings, error)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));
    const OnlineSettings saved = settings;
    open_online();
    choose("ROOM SETTINGS");
    ASSERT_EQ(shown(),
              "Room settings: [Listed in Rooms], Winner may change side, Ostrel, Players in the room, "
              "Challenger picks the stage, Winner may change character, Close the room, Back");

    const bool listed = online->room2->listed;
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(online->room2->listed, !listed);
    EXPECT_EQ(menu->top_page().rows[0].value(), tr::str(!listed ? tr::ON : tr::OFF));
    ASSERT_TRUE(lobby_got("/v2/room/settings"));
    EXPECT_NE(bodies("/v2/room/settings").back().find(!listed ? "\"listed\":true" : "\"listed\":false"),
              std::string::npos);

    clear_lobby();
    key(SDL_SCANCODE_DOWN);
    const bool side = online->room2->rules_in_state ? online->room2->rule_side : settings.rule_side;
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(online->room2->rule_side, !side);
    ASSERT_TRUE(lobby_got("/v2/room/settings"));
    EXPECT_NE(bodies("/v2/room/settings").back().find(!side ? "\"side\":true" : "\"side\":false"), std::string::npos);

    EXPECT_EQ(settings, saved);
    EXPECT_EQ(changes, 0);
    choose("Back");
    EXPECT_EQ(menu->top_page().title, "Online");
}

TEST_F(Room2PagesTest, the_room_size_steps_through_its_list_and_wraps) {
    tr::line error;
    ASSERT_TRUE(online->room2_create(settings, error)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));
    open_online();
    choose("ROOM SETTINGS");
    const int max_row = 3;
    const struct {
        int32_t before;
        SDL_Scancode key;
        const char* shown;
    } cases[] = {
        {0, SDL_SCANCODE_RIGHT, "2"},         {2, SDL_SCANCODE_RIGHT, "3"}, {6, SDL_SCANCODE_RIGHT, "8"},
        {16, SDL_SCANCODE_RIGHT, "No limit"}, {0, SDL_SCANCODE_LEFT, "16"}, {8, SDL_SCANCODE_LEFT, "6"},
        {7, SDL_SCANCODE_RIGHT, "2"},         {7, SDL_SCANCODE_LEFT, "16"},
    };
    while (menu->selected < max_row) key(SDL_SCANCODE_DOWN);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + (c.key == SDL_SCANCODE_RIGHT ? " right" : " left"));
        online->room2->rules_in_state = true;
        online->room2->rule_max = c.before;
        key(c.key);
        EXPECT_EQ(menu->top_page().rows[max_row].value(), c.shown);
    }
}

TEST_F(Room2PagesTest, rules_of_a_room_this_player_did_not_create_are_refused) {
    Online& owner = another("BOB");
    tr::line error;
    ASSERT_TRUE(owner.room2_create(settings_of(owner), error)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(owner); }));
    ASSERT_TRUE(online->room2_enter(settings, owner.room2->code, error, false)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));
    // Only the creator sees ROOM SETTINGS; a member who reaches the page all the same is refused.
    open_online();
    push(online_menu::room2_settings_page(*online, settings, *menu, changed));
    const std::string before = menu->top_page().rows[1].value();
    clear_lobby();
    key(SDL_SCANCODE_DOWN);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(menu->top_page().rows[1].value(), before);
    ASSERT_FALSE(online->notices.empty());
    EXPECT_EQ(online->notices.back().line.id, tr::ROOM2_RULES_OWNER_ONLY.id);
    EXPECT_EQ(count("/v2/room/settings"), 0);
}

}  // namespace
