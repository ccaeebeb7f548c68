// The room browser: the online page while nothing runs. It lists the lobby's rooms under the
// player's actions, and puts the player back on the room they had selected whenever a new
// listing or an action builds the page again.
#include <algorithm>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_kit.h"
#include "online/pages/online_pages.h"
#include "online/pages/room_browser.h"

namespace online_menu {
namespace {

bool passes_filter(const Online::RoomRow& room, int filter) {
    if (room.older) return false;
    if (filter == 1) return !room.playing;
    if (filter == 2) return room.playing;
    return true;
}

// The online page built again from the state, in place of the top page.
void rebuild_online(Online& online, OnlineSettings& settings, game_menu& menu, const Changed& changed) {
    menu.replace(page(online, settings, menu, changed), -1);
}

menu_item row_of(tr::text label, std::function<void()> activate) {
    menu_item row;
    row.label = tr::str(label);
    row.activate = std::move(activate);
    return row;
}

// Counts the rooms of a listing not merged before; the first listing only fills `seen`.
void merge_listing(struct browser_state& state, const std::vector<Online::RoomRow>& rooms, int generation) {
    state.shown_generation = generation;
    if (state.processed_generation == generation) return;
    const bool first = state.processed_generation < 0 || state.seen.empty();
    if (!rooms.empty()) {
        for (const Online::RoomRow& room : rooms)
            if (state.seen.insert(room_key(room)).second && !first) ++state.new_count;
    }
    state.processed_generation = generation;
}

}  // namespace

void browser_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, menu_page& into,
                  std::shared_ptr<std::string> problem) {
    auto& state = browser_state();
    std::vector<Online::RoomRow> rooms;
    for (const Online::RoomRow& room : online.listing_poll(settings, false))
        if (passes_filter(room, settings.rooms_show)) rooms.push_back(room);
    std::stable_sort(rooms.begin(), rooms.end(), BrowserOrder{online.own_region});
    merge_listing(state, rooms, online.listing_version);

    const int count = static_cast<int>(rooms.size());
    int found = -1;
    if (!state.selected_key.empty()) {
        for (int i = count - 1; i >= 0 && found < 0; --i)
            if (room_key(rooms[i]) == state.selected_key) found = i;
        if (found < 0) state.selected_key.clear();
    }
    const int max_top = std::max(0, count - browser_window);
    if (found >= 0) state.top = std::clamp(found - state.offset, 0, max_top);
    state.top = std::clamp(state.top, 0, max_top);

    Online* on = &online;
    OnlineSettings* set = &settings;
    game_menu* m = &menu;
    into.rows.push_back(row_of(tr::P_YOUR_NAME, [set, m, changed] { m->push(name_page(*set, *m, changed, nullptr)); }));
    into.rows.push_back(row_of(tr::QUICK_MATCH, [on, set, m, changed, problem] {
        name_first(*set, *m, changed, [on, set, m, changed, problem] {
            tr::line error;
            if (on->random_begin(*set, error))
                rebuild_online(*on, *set, *m, changed);
            else
                *problem = error.text();
        });
    }));
    into.rows.push_back(row_of(tr::P_CREATE_ROOM, [on, set, m, changed] {
        name_first(*set, *m, changed, [on, set, m, changed] { m->push(create_room_page(*on, *set, *m, changed)); });
    }));
    into.rows.push_back(row_of(tr::P_ENTER_CODE, [on, set, m, changed] {
        name_first(*set, *m, changed, [on, set, m, changed] {
            menu_page code = code_page(*on, *set, *m, changed);
            code.title = tr::str(tr::P_ENTER_CODE);
            m->push(std::move(code));
        });
    }));
    into.rows.push_back(row_of(tr::P_MORE, [on, set, m, changed] { m->push(more_page(*on, *set, *m, changed)); }));
    const tr::text filters[3] = {tr::FILTER_ALL, tr::FILTER_OPEN, tr::FILTER_PLAYING};
    for (int k = 0; k < 3; ++k)
        into.rows.push_back(row_of(filters[k], [on, set, m, changed, k] {
            set->rooms_show = k;
            changed();
            auto& kept = browser_state();
            kept.top = 0;
            kept.selected_key.clear();
            rebuild_online(*on, *set, *m, changed);
        }));
    for (const Online::RoomRow& room : rooms) {
        menu_item row;
        row.label = room_title(room);
        row.activate = [on, set, m, changed, room, problem] {
            room_act(*on, *set, *m, changed, room, problem, room.is_room2);
        };
        into.rows.push_back(std::move(row));
    }

    into.initial = found >= 0 ? found + browser_first_room_row : std::min(state.last_other, 7);

    auto context = std::make_shared<BrowserContext>();
    context->online = on;
    context->settings = set;
    context->menu = m;
    context->changed = changed;
    context->rooms = std::move(rooms);
    context->count = count;
    context->list = BrowserList{m, count};
    context->problem = std::move(problem);
    into.screen = [context](int selected, bool gamepad) { return browser_screen(*context, selected, gamepad); };
    into.on_event = [context](const SDL_Event& event) { return browser_keys(*context, event); };
}

}  // namespace online_menu

bool Online::browser_refresh(OnlineSettings& listing_settings, game_menu& menu,
                             const std::function<menu_page()>& build) {
    if (mode != 0 || !status_line.empty() || last_match.valid) return false;
    listing_poll(listing_settings, false);
    auto& state = online_menu::browser_state();
    if (listing_version != state.shown_generation) {
        menu.replace(build(), -1);
        // A page built without the browser (a Zavid 2 room) is not built again every frame.
        state.shown_generation = listing_version;
        return true;
    }
    const int32_t players = players_online(listing_settings);
    if (players != state.shown_players) {
        state.shown_players = players;
        menu.refresh();
    }
    return false;
}
