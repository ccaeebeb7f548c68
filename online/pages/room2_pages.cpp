// The Zavid 2 room page, which is the online page while the player is in a room, and the room
// settings page that the room's creator opens from it. The room page's buttons are fixed when
// it is built from the room record; every action ends with the online page built again.
#include <SDL3/SDL_events.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/screens/online_screens.h"

namespace online_menu {

namespace {

struct RoomArgs {
    Online* online;
    OnlineSettings* settings;
    game_menu* menu;
    Changed changed;

    void back() const { back_to_online(*online, *settings, *menu, changed); }
};

menu_item room_button(tr::text label, const char* id, std::function<void()> action) {
    menu_item row;
    row.label = tr::str(label);
    row.id = id;
    row.activate = std::move(action);
    return row;
}

// The rules a room shows: the room state's once it has given them, else the saved defaults.
struct ruled {
    bool side = false;
    bool ostrel = false;
    int32_t max = 0;
    bool stage = true;
    bool change = false;
};

ruled shown_rules(const Online& online, const OnlineSettings& settings) {
    const Online::Room2* room = online.room2.get();
    if (room && room->rules_in_state)
        return {room->rule_side, room->rule_ostrel, room->rule_max, room->rule_stage, room->rule_change};
    return {settings.rule_side != 0, settings.rule_ostrel != 0, settings.rule_max, settings.rule_stage != 0,
            settings.rule_change != 0};
}

constexpr std::array<int32_t, 10> room_sizes{0, 2, 3, 4, 5, 6, 8, 10, 12, 16};

// The next (+1) or previous room size; a size not in the list counts as its first entry.
int32_t step_room_size(int32_t now, int delta) {
    size_t at = 0;
    for (size_t i = 0; i < room_sizes.size(); ++i)
        if (room_sizes[i] == now) at = i;
    return room_sizes[(at + (delta > 0 ? 1 : room_sizes.size() - 1)) % room_sizes.size()];
}

// The rules sent from a copy of the settings: the player's saved defaults stay as they were.
void send_rules(Online& online, const OnlineSettings& settings, const ruled& rules) {
    OnlineSettings copy = settings;
    copy.rule_side = rules.side;
    copy.rule_ostrel = rules.ostrel;
    copy.rule_max = rules.max;
    copy.rule_stage = rules.stage;
    copy.rule_change = rules.change;
    online.room2_rules(copy);
}

std::string on_off(bool on) { return tr::str(on ? tr::ON : tr::OFF); }

menu_item rule_row(const RoomArgs& args, tr::text label, tr::text help, std::function<std::string(const ruled&)> value,
                   std::function<void(ruled&, int)> step) {
    menu_item row;
    row.label = tr::str(label);
    row.help = tr::str(help);
    row.value = [args, value] { return value(shown_rules(*args.online, *args.settings)); };
    row.change = [args, step](int delta) {
        ruled rules = shown_rules(*args.online, *args.settings);
        step(rules, delta);
        send_rules(*args.online, *args.settings, rules);
    };
    return row;
}

}  // namespace

menu_page room2_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    const RoomArgs args{&online, &settings, &menu, std::move(changed)};
    menu_page page;
    page.title = tr::str(tr::P_ONLINE);
    page.shows_notes = true;
    page.redraw_on_resize = true;

    const Online::Room2* room = online.room2.get();
    const bool usable = room && !room->mid.empty() && room->has_state;
    const bool check = usable && online.room2_ready_seconds() >= 0;
    int ready = -1, watch = -1, join = -1;
    const auto add = [&page](menu_item row) {
        page.rows.push_back(std::move(row));
        return static_cast<int>(page.rows.size()) - 1;
    };

    if (usable) {
        const bool owner = !room->owner_key.empty();
        const bool in_line = room->pos > 0;
        if (check) {
            ready = add(room_button(tr::BUTTON_READY_NOW, "r2.ready", [args] {
                args.online->room2_ready();
                args.back();
            }));
            add(room_button(tr::BUTTON_NOT_NOW, "r2.notnow", [args] {
                args.online->room2_set_ready(false, "");
                args.menu->toast(tr::str(tr::ROOM2_AWAY_SAID), 6.0);
                args.back();
            }));
        } else if (!room->watcher) {
            ready =
                add(room_button(room->in_line_ready ? tr::BUTTON_READY_ON : tr::BUTTON_READY_OFF, "r2.ready", [args] {
                    // The room may have been left since the page was built.
                    if (Online::Room2* now = args.online->room2.get())
                        args.online->room2_set_ready(!now->in_line_ready, "");
                    args.back();
                }));
        }
        if (room->watcher)
            join = add(room_button(tr::BUTTON_JOIN_LINE, "r2.join", [args] {
                args.online->room2_set_line(true);
                args.back();
            }));
        if ((room->watcher || in_line) && online.mode != 4 && room->has_seat_a && room->has_seat_b)
            watch = add(room_button(tr::BUTTON_WATCH, "r2.watch", [args] {
                args.online->room2_watch_table(true);
                args.menu->close();
            }));
        if (in_line)
            add(room_button(tr::BUTTON_LEAVE_LINE, "r2.leaveline", [args] {
                args.online->room2_set_line(false);
                args.back();
            }));
        if (owner && !in_line)
            add(room_button(tr::BUTTON_COPY_CODE, "r2.copy",
                            [args] { copy_room_code(*args.online, *args.menu, true); }));
        if (owner)
            add(room_button(tr::BUTTON_ROOM_SETTINGS, "r2.settings", [args] {
                args.menu->push(room2_settings_page(*args.online, *args.settings, *args.menu, args.changed));
            }));
    }
    const int leave = add(room_button(tr::BUTTON_LEAVE_ROOM, "r2.leave", [args] {
        args.online->room2_leave(false);
        args.back();
    }));

    // Opened by the glue (a watch that did not load, or alone at the table), WATCH comes first.
    if (room2_page_from_glue)
        page.initial = watch >= 0 ? watch : leave;
    else
        page.initial = ready >= 0 ? ready : join >= 0 ? join : leave;

    game_menu* m = &menu;
    page.on_event = [m](const SDL_Event& event) {
        const bool escape =
            event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat && event.key.scancode == SDL_SCANCODE_ESCAPE;
        const bool east =
            event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_EAST;
        if (!escape && !east) return false;
        m->close();
        return true;
    };

    std::vector<std::string> ids;
    for (const menu_item& row : page.rows) ids.push_back(row.id);
    page.screen = room2_screen(online, menu, std::move(ids));
    return page;
}

menu_page room2_settings_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    const RoomArgs args{&online, &settings, &menu, std::move(changed)};
    menu_page page;
    page.title = tr::str(tr::ROOM2_SETTINGS);
    page.initial = -1;

    menu_item listed;
    listed.label = tr::str(tr::LISTED_IN_ROOMS);
    listed.help = tr::str(tr::ROOM2_LISTED_HELP);
    listed.value = [args] { return on_off(args.online->room2 && args.online->room2->listed); };
    // The refusal's reason is not shown: the next room state puts the flag right.
    listed.change = [args](int) { args.online->room2_switch_listed(); };
    page.rows.push_back(std::move(listed));

    page.rows.push_back(rule_row(
        args, tr::ROOM2_RULE_SIDE, tr::ROOM2_RULE_SIDE_HELP, [](const ruled& r) { return on_off(r.side); },
        [](ruled& r, int) { r.side = !r.side; }));
    page.rows.push_back(rule_row(
        args, tr::ROOM2_RULE_OSTREL, tr::ROOM2_RULE_OSTREL_HELP, [](const ruled& r) { return on_off(r.ostrel); },
        [](ruled& r, int) { r.ostrel = !r.ostrel; }));
    page.rows.push_back(rule_row(
        args, tr::ROOM2_RULE_MAX, tr::ROOM2_RULE_MAX_HELP,
        [](const ruled& r) { return r.max == 0 ? tr::str(tr::ROOM2_NO_LIMIT) : std::to_string(r.max); },
        [](ruled& r, int delta) { r.max = step_room_size(r.max, delta); }));
    page.rows.push_back(rule_row(
        args, tr::ROOM2_RULE_STAGE, tr::ROOM2_RULE_STAGE_HELP, [](const ruled& r) { return on_off(r.stage); },
        [](ruled& r, int) { r.stage = !r.stage; }));
    page.rows.push_back(rule_row(
        args, tr::ROOM2_RULE_CHANGE, tr::ROOM2_RULE_CHANGE_HELP, [](const ruled& r) { return on_off(r.change); },
        [](ruled& r, int) { r.change = !r.change; }));

    menu_item close;
    close.label = tr::str(tr::ROOM2_CLOSE_ROOM);
    close.help = tr::str(tr::ROOM2_CLOSE_HELP);
    close.activate = [args] {
        args.online->room2_close();
        args.back();
    };
    page.rows.push_back(std::move(close));

    menu_item back;
    back.label = tr::str(tr::BACK);
    game_menu* m = &menu;
    back.activate = [m] { m->back(); };
    page.rows.push_back(std::move(back));
    return page;
}

}  // namespace online_menu
