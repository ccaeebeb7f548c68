// Every online activity started from the online page by keys alone, against the stand-in lobby,
// and stopped again with the STOP of its screen: Quick Match, a new room, a typed code, a listed
// room joined and another watched, and a program link.
#include <SDL3/SDL.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "tests/online/pages/online_pages_fixture.h"
#include "tests/ui/png_writer.h"

namespace {

using ActivitiesTest = pages_test::OnlinePagesTest;

class Activities : public ActivitiesTest {
protected:
    void type(const std::string& text) {
        for (char c : text) {
            const char one[2] = {c, 0};
            SDL_Event event{};
            event.type = SDL_EVENT_TEXT_INPUT;
            event.text.text = one;
            send(event);
        }
    }
    // The window as the player sees it, written where the menu tests write their pictures.
    void picture(const std::string& name) {
        SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
        SDL_RenderClear(renderer);
        menu->update(false);
        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(read);
        ASSERT_NE(rgba, nullptr);
        std::string error;
        EXPECT_TRUE(uitest::write_png(menutest::output_folder() + "/online-" + name + ".png",
                                      static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error))
            << error;
        SDL_DestroySurface(rgba);
    }
};

TEST_F(Activities, every_activity_starts_from_the_pages_by_keys_and_stops_again) {
    // A room waiting for a player and a match being played, in the lobby's listing.
    set(R"({"online":{"features":{"watch":true},"rooms":[)"
        R"({"game":"qz3","name":"FIGHT CLUB","code":"QX7KMP","state":"open","p1":{"name":"BOB","country":"FR"}},)"
        R"({"game":"qz3","name":"DUEL","code":"WX7KMP","watch":"WX7KMQ","state":"playing",)"
        R"("p1":{"name":"CAT","country":"JP"},"p2":{"name":"DOG","country":"BR"},"score":[1,0]}]}})");
    online->listing_poll(settings, true);
    ASSERT_TRUE(lobby_test::wait_until([&] { return online->listing_poll(settings, false).size() == 2; }));

    struct Case {
        const char* activity;
        std::function<void()> start;
        std::string request;  // what the stand-in receives for the start; "" for none
        std::string screen;   // the page on top once started
        std::function<bool(Online&)> started;
        const char* stop;      // the button that stops it
        std::string farewell;  // what the stand-in receives for the stop; "" for none
    };
    const auto press = [this](std::vector<std::string> labels) {
        return [this, labels] {
            for (const std::string& label : labels) choose(label);
        };
    };
    const Case cases[] = {
        {"Quick Match", press({"QUICK MATCH"}), "/v1/random", "Online: [STOP]",
         [](Online& o) { return o.mode == 2 && o.random_mode; }, "STOP", ""},
        {"a new room", press({"Create room", "CREATE"}), "/v2/room/create", "Online: [LEAVE ROOM]",
         [](Online& o) { return o.room2 != nullptr; }, "LEAVE ROOM", "/v2/room/leave"},
        {"a typed code",
         [&] {
             // Another player's Zavid 2 room, its code typed in lower case.
             Online& owner = another("BOB");
             tr::line error;
             ASSERT_TRUE(owner.room2_create(settings_of(owner), error)) << error.english();
             ASSERT_TRUE(passes2_until([&] { return in_room(owner); }));
             std::string code = owner.room2->code;
             for (char& letter : code) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
             choose("Enter code");
             type(code);
         },
         "/v2/room/enter", "Online: [LEAVE ROOM]", [](Online& o) { return o.room2 != nullptr; }, "LEAVE ROOM",
         "/v2/room/leave"},
        {"a listed room joined",
         [&] {
             // The listed room hosted at the stand-in by another copy of the game.
             set(R"({"codes":["QX7KMP"]})");
             ASSERT_EQ(player_post("/v1/host", "BOB", "").status, 200);
             choose("FIGHT CLUB");
         },
         "/v1/join", "Online: [STOP]", [](Online& o) { return o.mode == 2 && o.room_code == "QX7KMP"; }, "STOP", ""},
        {"a listed match watched", press({"DUEL"}), "/v1/watch/seen", "Online: [STOP]",
         [](Online& o) { return o.mode == 4 && o.watch_code == "WX7KMQ"; }, "STOP", ""},
        {"a program link",
         [&] {
             menu->close();
             tr::line error;
             EXPECT_TRUE(online_menu::follow_link(
                 *online, settings, *menu, changed, "watch", "WX7KMQ", [&] { open_online(); }, error))
                 << error.english();
         },
         "/v1/watch/seen", "Online: [STOP]", [](Online& o) { return o.mode == 4; }, "STOP", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        // A refusal that came late for the activity before leaves its failure: dismissed here.
        online->status_line.clear();
        open_online();
        ASSERT_TRUE(browser_on_top()) << shown();
        if (std::string(c.activity) == "Quick Match") picture("browser");
        clear_lobby();
        c.start();
        if (HasFatalFailure()) return;
        EXPECT_EQ(shown(), c.screen);
        EXPECT_EQ(menu->pages.size(), 2u) << "the pages opened for the start are gone";
        EXPECT_TRUE(c.started(*online)) << "mode " << online->mode;
        if (!c.request.empty()) {
            EXPECT_TRUE(lobby_got(c.request)) << c.request;
        }
        if (std::string(c.activity) == "a new room") {
            ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));
            online_menu::refresh(*online, settings, *menu, changed);
            picture("room");
        }
        const int serial = online->activity_generation;
        choose(c.stop);
        EXPECT_GT(online->activity_generation, serial);
        // The page the state now calls for: the browser, or the failure a refusal left.
        EXPECT_EQ(page_on_top(), online->status_line.empty() ? "browser" : "Online: [Try again], Back");
        EXPECT_EQ(online->mode, 0);
        EXPECT_EQ(online->room2, nullptr);
        if (!c.farewell.empty()) {
            EXPECT_TRUE(lobby_got(c.farewell)) << c.farewell;
        }
        online->stop();
    }
}

}  // namespace
