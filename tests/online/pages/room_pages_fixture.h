// What the room browser's and the create-room page's tests share: the real menu engine in a
// window of its own (the X server the test runs under), an `Online` over a board of its own,
// and the browser's run-long state put back to its start before each case.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "board/tarsus.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/online.h"
#include "online/pages/room_browser.h"
#include "tests/menu/menu_test_support.h"

namespace pages_test {

class MenuWindow {
public:
    ~MenuWindow() { close(); }

    bool open(int width = 1280, int height = 720) {
        if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
        video = true;
        window = SDL_CreateWindow("online pages test", width, height, 0);
        if (!window) return false;
        renderer = SDL_CreateRenderer(window, "software");
        if (!renderer) return false;
        menu = std::make_unique<game_menu>();
        menu->ticks = menutest::test_ticks;
        menu->left_button_held = menutest::test_left_button;
        if (!menu->init(window, renderer, menutest::assets_folder())) return false;
        menu->update(false);
        return true;
    }
    void close() {
        menu.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        renderer = nullptr;
        window = nullptr;
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video = false;
    }
    // One frame over a plain backdrop.
    void frame() {
        SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
        SDL_RenderClear(renderer);
        menu->update(false);
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<game_menu> menu;

private:
    bool video = false;
};

inline void reset_browser_state() { online_menu::browser_state() = {}; }

// A listed room: open unless `watchers` is given, then playing.
inline Online::RoomRow listed(const std::string& code, const std::string& name = "HOST", const std::string& region = "",
                              int since = 0) {
    Online::RoomRow room;
    room.code = code;
    room.names[0] = name;
    room.countries[0] = "DE";
    room.region = region;
    room.since = since;
    return room;
}
inline Online::RoomRow playing(const std::string& code, int watchers, int since = 0) {
    Online::RoomRow room = listed(code, "HOST", "", since);
    room.playing = true;
    room.watchers = watchers;
    room.watch = code.empty() ? std::string() : "W" + code.substr(1);
    room.names[1] = "GUEST";
    room.countries[1] = "JP";
    room.score[0] = 1;
    room.score[1] = 2;
    return room;
}

}  // namespace pages_test
