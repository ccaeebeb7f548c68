// One listed room's page (watch or join it), the browser's More page, and the online rows the
// in-game menu shows while a match runs or while the player watches one.
#include <SDL3/SDL_events.h>

#include <memory>
#include <string>
#include <utility>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/screens/online_screens.h"

namespace online_menu {

namespace {

menu_item row_of(tr::text label, tr::text help, std::function<void()> action) {
    menu_item row;
    row.label = tr::str(label);
    row.help = tr::str(help);
    row.activate = std::move(action);
    return row;
}

menu_item plain_row(tr::text label, std::function<void()> action) {
    menu_item row;
    row.label = tr::str(label);
    row.activate = std::move(action);
    return row;
}

// Leave and Stop watching: the activity (and a Zavid 2 membership) ended, the menu closed.
std::function<void()> stop_and_close(Online* online, game_menu* menu) {
    return [online, menu] {
        ++online->activity_generation;
        online->stop_activity(false, 0);
        if (online->room2) online->room2_leave(false);
        menu->close();
    };
}

menu_page leave_page(Online* online, game_menu* menu) {
    menu_page page;
    page.title = tr::str(tr::MR_LEAVE_Q);
    page.help = tr::str(tr::MR_LEAVE_Q_NOTE);
    page.initial = -1;
    page.rows.push_back(plain_row(tr::MR_STAY, [menu] { menu->back(); }));
    page.rows.push_back(plain_row(tr::MR_LEAVE_GO, stop_and_close(online, menu)));
    return page;
}

}  // namespace

menu_page room_view(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, Online::RoomRow room) {
    Online* o = &online;
    OnlineSettings* s = &settings;
    game_menu* m = &menu;
    auto problem = std::make_shared<std::string>();
    const auto act = [o, s, m, changed, room, problem](bool join) {
        return [o, s, m, changed, room, problem, join] { room_act(*o, *s, *m, changed, room, problem, join); };
    };

    menu_page page;
    page.title = tr::str(tr::P_ROOM);
    int watch = -1, join = -1;
    if (room.playing && online.watch_feature && !room.is_room2) {
        watch = static_cast<int>(page.rows.size());
        page.rows.push_back(plain_row(tr::BUTTON_WATCH, act(false)));
    }
    if (!room.random) {
        join = static_cast<int>(page.rows.size());
        page.rows.push_back(plain_row(tr::BUTTON_JOIN, act(true)));
    }
    const int back = static_cast<int>(page.rows.size());
    page.rows.push_back(plain_row(tr::BACK, [m] { m->back(); }));
    // The first of WATCH, JOIN and Back that is there.
    page.initial = 0;
    page.on_event = [m](const SDL_Event& event) {
        const bool key = event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat &&
                         (event.key.scancode == SDL_SCANCODE_ESCAPE || event.key.scancode == SDL_SCANCODE_BACKSPACE);
        const bool east =
            event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_EAST;
        if (!key && !east) return false;
        m->back();
        return true;
    };
    page.screen = room_screen(room, watch, join, back, problem);
    return page;
}

menu_page more_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    Online* o = &online;
    OnlineSettings* s = &settings;
    game_menu* m = &menu;
    menu_page page;
    page.title = tr::str(tr::P_MORE);
    page.initial = -1;
    page.rows.push_back(row_of(tr::PLAY_BY_ADDRESS, tr::PLAY_BY_ADDRESS_HELP,
                               [o, s, m, changed] { m->push(address_page(*o, *s, *m, changed)); }));
    page.rows.push_back(
        row_of(tr::SETTINGS, tr::SETTINGS_HELP, [o, s, m, changed] { m->push(settings_page(*o, *s, *m, changed)); }));
    page.rows.push_back(plain_row(tr::BACK, [m] { m->back(); }));
    return page;
}

std::vector<menu_item> match_rows(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    Online* o = &online;
    OnlineSettings* s = &settings;
    game_menu* m = &menu;
    std::vector<menu_item> rows;
    const auto room_page = [o, s, m, changed] { m->push(room2_page(*o, *s, *m, changed)); };
    if (online.room2) rows.push_back(plain_row(tr::P_ROOM, room_page));

    if (online.mode == 4) {
        if (online.room2) {
            rows.push_back(plain_row(tr::STOP_WATCHING, [o, room_page] {
                o->room2_watch_table(false);
                room_page();
            }));
            return rows;
        }
        rows.push_back(row_of(tr::STOP_WATCHING, tr::STOP_WATCHING_HELP, stop_and_close(o, m)));
        if (!online.watch_random)
            rows.push_back(row_of(tr::PLAY_NEXT, tr::PLAY_NEXT_HELP, [o, s, m, changed] {
                // The code is the one shown now; the dash is dropped by the entry.
                const std::string code = o->watch_code_text();
                name_first(*s, *m, changed, [o, s, m, code] {
                    // true: a code of the first room system is joined at once.
                    tr::line error;
                    if (!o->room2_enter(*s, code, error, true)) {
                        o->status_line = error;
                        o->status_kind = 0;
                        o->notices.push_back({2, error});
                    }
                    m->close();
                });
            }));
        return rows;
    }
    if (online.mode != 3 && online.room2) return rows;

    menu_item playing;
    playing.label = tr::str(tr::MR_PLAYING);
    playing.info = true;
    playing.value = [o] { return o->playing_value(); };
    rows.push_back(std::move(playing));
    rows.push_back(delay_row(online, settings, changed));
    rows.push_back(connection_row(settings, changed));
    rows.push_back(row_of(tr::MR_LEAVE, tr::MR_LEAVE_HELP, [o, m] { m->push(leave_page(o, m)); }));
    return rows;
}

}  // namespace online_menu
