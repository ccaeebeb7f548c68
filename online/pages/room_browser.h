// The room browser's list: the view state that outlives every rebuild of the page, the key that
// finds a room again in a new listing, the rooms' order, and the page's screen markup and keys.
// The page itself (its rows, filter and merging of listings) is built by browser_page.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <SDL3/SDL_events.h>

#include "online/online.h"
#include "online/online_settings.h"

class game_menu;

namespace online_menu {

// What the browser keeps for the whole run; the browser's rows are 0 the name chip, 1 to 4 the
// actions, 5 to 7 the filters and 8 + i room i.
struct browser_state {
    int top = 0;               // the first room shown; the list shows 10 at a time
    int offset = 0;            // the selected room minus `top`
    std::string selected_key;  // room_key of the selected room; empty off the list
    int last_other = 1;        // the last row selected outside the list
    std::set<std::string> seen;
    int new_count = 0;              // rooms first seen since a render last found `top` at 0
    int processed_generation = -1;  // the listing generation last merged into `seen`
    int shown_generation = -1;      // the listing generation the page was last built from
    int shown_players = -2;         // the players-online count last shown
};
// The one record, made on first use.
struct browser_state& browser_state();

inline constexpr int browser_first_room_row = 8;
inline constexpr int browser_window = 10;

std::string room_key(const Online::RoomRow& room);

// The rooms' order for a stable sort: open rooms first, the own region's first among them, then
// the older `since`; playing rooms by more watchers, then the older `since`.
struct BrowserOrder {
    std::string own_region;
    bool operator()(const Online::RoomRow& a, const Online::RoomRow& b) const;
};

// The list the selection moves in: the menu and its number of rooms.
struct BrowserList {
    game_menu* menu = nullptr;
    int count = 0;
};
// Selects room i, clamped to the list, with `top` moved so that it shows; nothing when empty.
void browser_select(const BrowserList& list, int i);

// What the page's screen and event hook work on.
struct BrowserContext {
    Online* online = nullptr;
    OnlineSettings* settings = nullptr;
    game_menu* menu = nullptr;
    std::function<void()> changed;
    std::vector<Online::RoomRow> rooms;  // filtered and sorted, in row order
    int count = 0;
    BrowserList list;
    std::shared_ptr<std::string> problem;
};

std::string browser_screen(const BrowserContext& context, int selected, bool gamepad);
bool browser_keys(const BrowserContext& context, const SDL_Event& event);

}  // namespace online_menu
