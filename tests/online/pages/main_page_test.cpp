// The online main page with the real menu and an `Online` at the stand-in lobby: the page each
// state builds with its first selection, and its buttons and keys as the player uses them.
#include <SDL3/SDL_clipboard.h>

#include <functional>
#include <string>

#include "online/pages/text_entry.h"
#include "tests/online/pages/online_pages_fixture.h"
#include "tests/ui/png_writer.h"

namespace {

using pages_test::OnlinePagesTest;

using MainPageTest = OnlinePagesTest;

// A last match of the given kind: a watched one (with its code or none), or a played one.
Online::LastMatch watched_match(const std::string& code) {
    Online::LastMatch match;
    match.valid = 1;
    match.watched = 1;
    match.watched_terms = code;
    return match;
}
Online::LastMatch played_match(bool random) {
    Online::LastMatch match;
    match.valid = 1;
    match.random = random;
    return match;
}

TEST_F(MainPageTest, each_state_builds_its_page_with_its_first_selection) {
    struct Case {
        const char* state;
        std::function<void(Online&)> set;
        std::string page;
    };
    const Case cases[] = {
        {"a Zavid 2 record whatever the rest",
         [](Online& o) {
             o.room2 = std::make_unique<Online::Room2>();
             o.mode = 3;
             o.status_line = tr::line(tr::NOTHING_TO_TRY);
             o.last_match = played_match(true);
         },
         "Online: [LEAVE ROOM]"},
        {"watching", [](Online& o) { o.mode = 4; }, "Online: [STOP]"},
        {"a random search, through the lobby as well",
         [](Online& o) {
             o.mode = 2;
             o.random_mode = true;
             o.lobby_active = true;
         },
         "Online: [STOP]"},
        {"hosting a room through the lobby",
         [](Online& o) {
             o.mode = 1;
             o.lobby_active = true;
         },
         "Online: [Copy code], STOP"},
        {"joining a room through the lobby",
         [](Online& o) {
             o.mode = 2;
             o.lobby_active = true;
         },
         "Online: [STOP]"},
        {"hosting by address", [](Online& o) { o.mode = 1; }, "Online: [STOP]"},
        {"a failed start", [](Online& o) { o.status_line = tr::line(tr::NOTHING_TO_TRY); },
         "Online: [Try again], Back"},
        {"a failed start in mode 3, over a last match",
         [](Online& o) {
             o.mode = 3;
             o.status_line = tr::line(tr::NOTHING_TO_TRY);
             o.last_match = played_match(false);
         },
         "Online: [Try again], Back"},
        {"a watch over, with its code", [](Online& o) { o.last_match = watched_match("QX7KMP"); },
         "Online: WATCH AGAIN, [Back]"},
        {"a watch over without a code", [](Online& o) { o.last_match = watched_match(""); }, "Online: [Back]"},
        {"a Quick Match over", [](Online& o) { o.last_match = played_match(true); },
         "Online: [Play again], New opponent, Back"},
        {"a room's match over, in mode 3",
         [](Online& o) {
             o.mode = 3;
             o.last_match = played_match(false);
         },
         "Online: [Play again], Back"},
        {"in a match with nothing to show", [](Online& o) { o.mode = 3; }, "browser"},
        {"idle", [](Online&) {}, "browser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        online = std::make_unique<Online>(board);
        c.set(*online);
        open_online();
        EXPECT_EQ(page_on_top(), c.page);
        EXPECT_EQ(menu->pages.size(), 2u);
        online->room2.reset();
        online->mode = 0;
    }
    EXPECT_EQ(changes, 0);
}

// Each button or key on the page of a state: the `Online` call it made (a request the stand-in
// received, or the state left behind), the page on top after it, and the page's problem line.
TEST_F(MainPageTest, buttons_and_keys_act_on_the_state_and_rebuild_the_page) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string before;
        std::function<void()> act;
        std::string request;  // the path the stand-in receives after the action; "" none
        std::string after;
        std::function<bool(Online&)> state;
    };
    const auto start_watching = [this] {
        tr::line error;
        ASSERT_TRUE(online->watch_by_code(settings, "QX7KMP", error)) << error.english();
    };
    const auto start_hosting = [this] {
        tr::line error;
        ASSERT_TRUE(online->host_with_code(settings, error, "")) << error.english();
        ASSERT_TRUE(phase_is(3));
    };
    const auto start_search = [this] {
        tr::line error;
        ASSERT_TRUE(online->random_begin(settings, error)) << error.english();
        ASSERT_TRUE(lobby_got("/v1/random"));
    };
    const auto failed = [this](int activity) {
        return [this, activity] {
            online->status_line = tr::line(tr::ROOM_CODE_BAD);
            online->last_activity = activity;
        };
    };
    const auto over = [this](Online::LastMatch match) { return [this, match] { online->last_match = match; }; };
    const auto press = [this](const char* label) { return [this, label] { choose(label); }; };
    const auto send_key = [this](SDL_Scancode code) { return [this, code] { key(code); }; };
    const auto idle = [](Online& o) { return o.mode == 0 && !o.room2; };
    Online::LastMatch hosted = played_match(false);
    hosted.via_lobby = 1;
    hosted.was_host = 1;
    hosted.room_code = "QX7KMP";
    const Case cases[] = {
        {"STOP while watching", start_watching, "Online: [STOP]", press("STOP"), "", "browser", idle},
        {"STOP while hosting a room", start_hosting, "Online: [Copy code], STOP", press("STOP"), "/v1/close", "browser",
         idle},
        {"STOP while searching", start_search, "Online: [STOP]", press("STOP"), "/v1/random/leave", "browser", idle},
        {"Try again with nothing to try", failed(0), "Online: [Try again], Back", press("Try again"), "",
         "Online: [Try again], Back", [](Online& o) { return o.status_line.id == tr::ROOM_CODE_BAD.id; }},
        {"Try again of a search", failed(5), "Online: [Try again], Back", press("Try again"), "/v1/random",
         "Online: [STOP]", [](Online& o) { return o.mode == 2 && o.random_mode && o.status_line.empty(); }},
        {"Back on a failure", failed(5), "Online: [Try again], Back", press("Back"), "", "browser",
         [](Online& o) { return o.status_line.empty(); }},
        {"Escape on a failure", failed(5), "Online: [Try again], Back", send_key(SDL_SCANCODE_ESCAPE), "", "browser",
         [](Online& o) { return o.status_line.empty(); }},
        {"Backspace on a failure", failed(5), "Online: [Try again], Back", send_key(SDL_SCANCODE_BACKSPACE), "",
         "browser", [](Online& o) { return o.status_line.empty(); }},
        {"the pad's East on a failure", failed(5), "Online: [Try again], Back",
         [this] { pad(SDL_GAMEPAD_BUTTON_EAST); }, "", "browser", [](Online& o) { return o.status_line.empty(); }},
        {"WATCH AGAIN", over(watched_match("QX7KMP")), "Online: WATCH AGAIN, [Back]", press("WATCH AGAIN"),
         "/v1/watch/seen", "Online: [STOP]", [](Online& o) { return o.mode == 4 && o.watch_code == "QX7KMP"; }},
        {"Back on a watch over", over(watched_match("QX7KMP")), "Online: WATCH AGAIN, [Back]", press("Back"), "",
         "browser", [](Online& o) { return !o.last_match.valid; }},
        {"New opponent", over(played_match(true)), "Online: [Play again], New opponent, Back", press("New opponent"),
         "/v1/random", "Online: [STOP]", [](Online& o) { return o.random_mode; }},
        {"Play again of a hosted room", over(hosted), "Online: [Play again], Back", press("Play again"), "/v1/host",
         "Online: [Copy code], STOP", [](Online& o) { return o.mode == 1 && o.is_host; }},
        {"Play again by an address that is not set", over(played_match(false)), "Online: [Play again], Back",
         press("Play again"), "", "Online: [Play again], Back", [](Online& o) { return o.mode == 0; }},
        {"Back on a match over", over(played_match(false)), "Online: [Play again], Back", press("Back"), "", "browser",
         [](Online& o) { return !o.last_match.valid; }},
        {"Escape on a status screen", start_watching, "Online: [STOP]", send_key(SDL_SCANCODE_ESCAPE), "", "closed",
         [](Online& o) { return o.mode == 4; }},
        {"the pad's East on a status screen", start_hosting, "Online: [Copy code], STOP",
         [this] { pad(SDL_GAMEPAD_BUTTON_EAST); }, "", "closed", [](Online& o) { return o.mode == 1; }},
        {"Escape on an over screen", over(played_match(false)), "Online: [Play again], Back",
         send_key(SDL_SCANCODE_ESCAPE), "", "closed", [](Online& o) { return o.last_match.valid; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        online->stop();
        online->status_line.clear();
        online->last_match = Online::LastMatch();
        clear_lobby();
        c.set();
        if (HasFatalFailure()) return;
        open_online();
        ASSERT_EQ(page_on_top(), c.before);
        const int serial = online->activity_generation;
        c.act();
        EXPECT_EQ(page_on_top(), c.after);
        EXPECT_TRUE(c.state(*online)) << "mode " << online->mode;
        if (!c.request.empty()) {
            EXPECT_TRUE(lobby_got(c.request)) << c.request;
        }
        if (std::string(c.what).rfind("STOP", 0) == 0) {
            EXPECT_EQ(online->activity_generation, serial + 1);
        }
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(MainPageTest, a_failed_start_keeps_the_page_with_the_error_as_its_problem_line) {
    // Play again by address with no address: the join fails at once.
    online->last_match = played_match(false);
    open_online();
    choose("Play again");
    EXPECT_EQ(shown(), "Online: [Play again], Back");
    const std::string problem = tr::str(tr::ADDR_TYPE_FIRST);
    ASSERT_TRUE(menu->top_page().screen) << "the match-over screen draws the problem line";
    EXPECT_NE(screen_now().find(problem), std::string::npos) << screen_now();
    // A rebuild (a language change, the glue's upkeep) forgets it.
    online_menu::refresh(*online, settings, *menu, changed);
    EXPECT_EQ(screen_now().find(problem), std::string::npos);
}

TEST_F(MainPageTest, copy_code_puts_the_dashed_code_on_the_clipboard_until_the_activity_stops) {
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, "")) << error.english();
    ASSERT_TRUE(phase_is(3));
    ASSERT_EQ(online->room_code.size(), 6u);
    SDL_SetClipboardText("");
    open_online();
    ASSERT_EQ(shown(), "Online: [Copy code], STOP");
    key(SDL_SCANCODE_RETURN);

    char* clip = SDL_GetClipboardText();
    const std::string copied = clip ? clip : "";
    SDL_free(clip);
    EXPECT_EQ(copied, online->room_code.substr(0, 3) + "-" + online->room_code.substr(3));
    EXPECT_EQ(online_menu::copied_note.until_ms, menutest::now_ms + 4000);
    EXPECT_EQ(online_menu::copied_note.serial, online->activity_generation);
    EXPECT_EQ(shown(), "Online: [Copy code], STOP") << "the page is not rebuilt";
    EXPECT_EQ(menu->rebuild_at, menutest::now_ms + 4000) << "drawn again when the hint runs out";
    // A redraw due sooner stays; one due later is brought forward.
    menu->rebuild_at = menutest::now_ms + 1000;
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menu->rebuild_at, menutest::now_ms + 1000);
    menu->rebuild_at = menutest::now_ms + 9000;
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menu->rebuild_at, menutest::now_ms + 4000);

    // STOP moves the serial on, so the hint of the stopped room ends at once.
    choose("STOP");
    EXPECT_NE(online_menu::copied_note.serial, online->activity_generation);
    EXPECT_EQ(page_on_top(), "browser");
}

// The room code screen as the player sees it, on SDL's own clock as the program runs: the
// Copied hint shows after the copy, and the timed redraw takes it off 4 s later (shot at 5 s).
TEST_F(MainPageTest, the_copied_hint_is_gone_from_the_window_five_seconds_after_the_copy) {
    menu->ticks = SDL_GetTicks;
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, "")) << error.english();
    ASSERT_TRUE(phase_is(3));
    open_online();
    ASSERT_EQ(shown(), "Online: [Copy code], STOP");
    const std::string copied = tr::str(tr::COPIED);
    const auto window_shot = [&](const std::string& name) {
        SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
        SDL_RenderClear(renderer);
        menu->update(false);
        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(read);
        ASSERT_NE(rgba, nullptr);
        std::string why;
        EXPECT_TRUE(uitest::write_png(menutest::output_folder() + "/online-copied-" + name + ".png",
                                      static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, why))
            << why;
        SDL_DestroySurface(rgba);
    };
    key(SDL_SCANCODE_RETURN);
    const uint64_t copied_at = SDL_GetTicks();
    window_shot("at-once");
    EXPECT_NE(menu->class_text("status good").find(copied), std::string::npos) << "shown after the copy";
    SDL_Delay(5000);
    ASSERT_GE(SDL_GetTicks(), copied_at + 5000);
    window_shot("after-5s");
    EXPECT_EQ(menu->class_text("status").find(copied), std::string::npos) << "gone after its 4 s";
    EXPECT_EQ(menu->rebuild_at, 0u);
    EXPECT_EQ(shown(), "Online: [Copy code], STOP");
}

TEST_F(MainPageTest, copy_code_without_a_whole_code_does_nothing) {
    online->mode = 1;
    online->lobby_active = true;
    online->room_code = "QX7KM";
    online_menu::copied_note = {};
    SDL_SetClipboardText("before");
    open_online();
    choose("Copy code");
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "before");
    SDL_free(clip);
    EXPECT_EQ(online_menu::copied_note.until_ms, 0u);
    online->mode = 0;
    online->lobby_active = false;
}

TEST_F(MainPageTest, stop_also_leaves_a_zavid_2_room_entered_meanwhile) {
    tr::line error;
    ASSERT_TRUE(online->host_with_code(settings, error, "")) << error.english();
    ASSERT_TRUE(phase_is(3));
    open_online();
    ASSERT_EQ(shown(), "Online: [Copy code], STOP");

    // The room page is not rebuilt while a Zavid 2 room is created under it.
    Online& other = another("BOB");
    ASSERT_TRUE(other.room2_create(settings_of(other), error)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(other); }));
    ASSERT_TRUE(online->room2_enter(settings, other.room2->code, error, false)) << error.english();
    ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));

    choose("STOP");
    EXPECT_EQ(online->room2, nullptr);
    EXPECT_TRUE(lobby_got("/v2/room/leave"));
    EXPECT_EQ(page_on_top(), "browser");
}

TEST_F(MainPageTest, back_to_online_goes_back_to_the_online_page_and_builds_it_again) {
    online->last_match = played_match(false);
    open_online();
    push(menutest::titled("Settings", {menutest::labelled("a")}));
    push(menutest::titled("Delay", {menutest::labelled("b")}));
    online->last_match = Online::LastMatch();
    online_menu::back_to_online(*online, settings, *menu, changed);
    EXPECT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(page_on_top(), "browser");

    // With no page titled Online left, it stops at the last page and puts the online page there.
    menu->open_root(menutest::titled("Settings", {menutest::labelled("a")}));
    online->status_line = tr::line(tr::NOTHING_TO_TRY);
    online_menu::back_to_online(*online, settings, *menu, changed);
    EXPECT_TRUE(menu->open);
    EXPECT_EQ(menu->pages.size(), 1u);
    EXPECT_EQ(shown(), "Online: [Try again], Back");
}

}  // namespace
