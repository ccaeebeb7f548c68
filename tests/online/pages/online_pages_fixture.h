// What the online pages' tests share: the real menu in a window (a private X server), an
// `Online` talking to the stand-in lobby on a test clock, the pause page under the online page,
// keys and pad buttons sent as the menu receives them, and the page on top written as one line.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "tests/menu/menu_test_support.h"
#include "tests/online/room2_lobby_fixture.h"
#include "tests/support/sdl_events.h"

namespace pages_test {

class OnlinePagesTest : public lobby_test::Room2Test {
protected:
    void SetUp() override {
        Room2Test::SetUp();
        if (HasFatalFailure()) return;
        if (!SDL_getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        tr::set_current(0);
        menutest::now_ms = 100000;
        window = SDL_CreateWindow("online pages", 1280, 720, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, "software");
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        menu = std::make_unique<game_menu>();
        menu->ticks = menutest::test_ticks;
        ASSERT_TRUE(menu->init(window, renderer, menutest::assets_folder()));
        changed = [this] { ++changes; };
        online->watch_feature = true;
    }
    void TearDown() override {
        Room2Test::TearDown();
        menu.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The pause page alone, then the online page pushed on it, as the pause menu's Online row does.
    void open_online() {
        menu_item online_row;
        online_row.label = tr::str(tr::P_ONLINE);
        menu_page root;
        root.title = "Paused";
        root.rows.push_back(online_row);
        menu->open_root(root);
        menu->push(online_menu::page(*online, settings, *menu, changed));
    }
    // A page pushed over the top one.
    void push(menu_page page) { menu->push(std::move(page)); }

    // One event as the host hands it to the menu.
    bool send(const SDL_Event& event) { return menu->handle_event(event); }
    bool key(SDL_Scancode code) { return send(qz3test::key_down(code)); }
    bool pad(SDL_GamepadButton button) { return send(qz3test::pad_button(button)); }
    // The row with this label chosen with the arrows and Return.
    void choose(const std::string& label) {
        const menu_page& top = menu->top_page();
        int index = -1;
        for (int i = 0; i < static_cast<int>(top.rows.size()); ++i)
            if (top.rows[i].label == label) index = i;
        ASSERT_GE(index, 0) << "no row " << label << " on " << shown();
        // Screen pages move spatially and their hooks move between lines, so each step takes the
        // first arrow that brings the selection nearer, and undoes one that does not.
        const auto distance = [&] { return std::abs(menu->selected - index); };
        for (int tries = 0; tries < 40 && menu->selected != index; ++tries) {
            const bool forward = menu->selected < index;
            const int before = distance();
            bool nearer = false;
            const std::pair<SDL_Scancode, SDL_Scancode> arrows[] = {
                {forward ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP, forward ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN},
                {forward ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT, forward ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT}};
            for (const auto& [go, undo] : arrows) {
                const int from = menu->selected;
                key(go);
                if (distance() < before) {
                    nearer = true;
                    break;
                }
                if (menu->selected != from) key(undo);
                if (menu->selected != from) menu->select(from);
            }
            // Neither arrow helps from here (the end of a line): change lines and go on.
            if (!nearer) key(forward ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP);
        }
        ASSERT_EQ(menu->selected, index) << "the keys do not reach " << label << " on " << shown();
        key(SDL_SCANCODE_RETURN);
    }

    // "Title: row, [selected row], row"; "closed" when the menu is not open; "browser" for the
    // online page of an idle driver (its rows are the browser's own).
    std::string shown() const {
        if (!menu->open) return "closed";
        const menu_page& top = menu->top_page();
        std::string text = top.title + ":";
        for (size_t i = 0; i < top.rows.size(); ++i) {
            const bool on = static_cast<int>(i) == menu->selected;
            text += std::string(i ? ", " : " ") + (on ? "[" : "") + top.rows[i].label + (on ? "]" : "");
        }
        return text;
    }
    bool browser_on_top() const {
        if (!menu->open || menu->top_page().title != tr::str(tr::P_ONLINE)) return false;
        for (const menu_item& row : menu->top_page().rows)
            for (tr::text id :
                 {tr::BUTTON_STOP, tr::BUTTON_COPY_CODE, tr::BUTTON_TRY_AGAIN, tr::BACK, tr::BUTTON_WATCH_AGAIN,
                  tr::BUTTON_PLAY_AGAIN, tr::BUTTON_NEW_OPPONENT, tr::BUTTON_LEAVE_ROOM})
                if (row.label == tr::str(id)) return false;
        return true;
    }
    std::string page_on_top() const { return browser_on_top() ? "browser" : shown(); }

    // The markup of the top page's screen as the menu would draw it now; "" without a screen.
    std::string screen_now() const {
        const menu_page& top = menu->top_page();
        return top.screen ? top.screen(menu->selected, false) : std::string();
    }

    // Passes of the driver (10 ms of its clock each) until the stand-in received `path` over
    // HTTP, or `op` on the room socket.
    bool lobby_got(const std::string& path, int timeout_ms = 15000) {
        return passes2_until([&] { return count(path) > 0; }, 10, timeout_ms);
    }
    bool room_op_sent(const std::string& op, int timeout_ms = 15000) {
        return passes2_until(
            [&] {
                if (count("/v2/room/" + op) > 0) return true;
                for (const qznet::json::Value& entry : received())
                    if (entry["kind"].str() == "ws_text" &&
                        entry["data"].str().find("\"op\":\"" + op + "\"") != std::string::npos)
                        return true;
                return false;
            },
            10, timeout_ms);
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<game_menu> menu;
    online_menu::Changed changed;
    int changes = 0;
};

}  // namespace pages_test
