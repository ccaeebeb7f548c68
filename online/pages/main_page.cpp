// The online main page: one page chosen afresh from the state of `Online` on every build (the
// Zavid 2 room page, a status screen while an activity runs, the failure, match-over and
// watch-over screens, or the rooms browser), its buttons, and the way back to it.
#include <SDL3/SDL_clipboard.h>
#include <SDL3/SDL_events.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"

namespace online_menu {

bool room2_page_from_glue = false;

namespace {

// What every button of the page holds: the three long-lived records by pointer and the host's
// `changed` by value.
struct PageArgs {
    Online* online;
    OnlineSettings* settings;
    game_menu* menu;
    Changed changed;

    void refresh() const { online_menu::refresh(*online, *settings, *menu, changed); }
};

menu_item button(tr::text label, std::function<void()> action) {
    menu_item row;
    row.label = tr::str(label);
    row.activate = std::move(action);
    return row;
}

int add(menu_page& page, menu_item row) {
    page.rows.push_back(std::move(row));
    return static_cast<int>(page.rows.size()) - 1;
}

bool key_pressed(const SDL_Event& event, SDL_Scancode code) {
    return event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat && event.key.scancode == code;
}

bool east_pressed(const SDL_Event& event) {
    return event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_EAST;
}

// A status screen's Escape: the menu closes and the activity goes on. Backspace is the menu's.
std::function<bool(const SDL_Event&)> close_hook(game_menu* menu) {
    return [menu](const SDL_Event& event) {
        if (!key_pressed(event, SDL_SCANCODE_ESCAPE) && !east_pressed(event)) return false;
        menu->close();
        return true;
    };
}

// STOP on every activity screen. The new serial ends the copied hint of what was stopped, and a
// Zavid 2 room entered meanwhile is left too.
std::function<void()> stop_action(const PageArgs& args) {
    return [args] {
        ++args.online->activity_generation;
        args.online->stop_activity(false, 0);
        if (args.online->room2) args.online->room2_leave(false);
        args.refresh();
    };
}

using Start = bool (*)(Online&, OnlineSettings&, tr::line&);

// A button that starts something: the new state's page on success; on failure the page stays
// and the error becomes its problem line.
std::function<void()> start_action(const PageArgs& args, std::shared_ptr<std::string> note, Start start) {
    return [args, note, start] {
        tr::line error;
        if (start(*args.online, *args.settings, error))
            args.refresh();
        else
            *note = error.text();
    };
}

void activity_page(menu_page& page, const PageArgs& args) {
    Online& online = *args.online;
    page.on_event = close_hook(args.menu);
    if (online.mode == 4) {
        const int stop = add(page, button(tr::BUTTON_STOP, stop_action(args)));
        page.initial = stop;
        page.screen = watching_screen(online, stop);
        return;
    }
    const bool hosting = online.mode == 1;
    if (online.random_mode) {
        const int stop = add(page, button(tr::BUTTON_STOP, stop_action(args)));
        page.initial = stop;
        page.screen = random_screen(online, stop);
    } else if (online.via_lobby()) {
        int copy = -1;
        if (hosting)
            copy = add(page, button(tr::BUTTON_COPY_CODE, [args] { copy_room_code(*args.online, *args.menu, false); }));
        const int stop = add(page, button(tr::BUTTON_STOP, stop_action(args)));
        page.initial = copy >= 0 ? copy : stop;
        page.screen = room_code_screen(online, hosting, copy, stop);
    } else {
        const int stop = add(page, button(tr::BUTTON_STOP, stop_action(args)));
        page.initial = stop;
        page.screen = direct_screen(online, *args.settings, hosting, stop);
    }
}

void failure_page(menu_page& page, const PageArgs& args, const std::shared_ptr<std::string>& note) {
    const auto dismiss = [args] {
        args.online->status_line.clear();
        args.refresh();
    };
    const Start again = [](Online& online, OnlineSettings& settings, tr::line& error) {
        return online.again(settings, error);
    };
    const int try_again = add(page, button(tr::BUTTON_TRY_AGAIN, start_action(args, note, again)));
    const int back = add(page, button(tr::BACK, dismiss));
    page.initial = try_again;
    page.screen = failure_screen(*args.online, *args.settings, try_again, back, note);
    page.on_event = [dismiss](const SDL_Event& event) {
        if (!key_pressed(event, SDL_SCANCODE_ESCAPE) && !key_pressed(event, SDL_SCANCODE_BACKSPACE) &&
            !east_pressed(event))
            return false;
        dismiss();
        return true;
    };
}

void over_page(menu_page& page, const PageArgs& args, const std::shared_ptr<std::string>& note) {
    Online& online = *args.online;
    const auto forget = [args] {
        args.online->last_match = Online::LastMatch();
        args.refresh();
    };
    page.on_event = close_hook(args.menu);
    if (online.last_match.watched) {
        int watch_again = -1;
        if (!online.last_match.watched_terms.empty()) {
            const Start watch = [](Online& o, OnlineSettings& settings, tr::line& error) {
                return o.watch_by_code(settings, o.last_match.watched_terms, error);
            };
            watch_again = add(page, button(tr::BUTTON_WATCH_AGAIN, start_action(args, note, watch)));
        }
        const int back = add(page, button(tr::BACK, forget));
        page.initial = back;
        page.screen = watch_over_screen(online, watch_again, back, note);
        return;
    }
    const Start play_again = [](Online& o, OnlineSettings& settings, tr::line& error) {
        return o.again_match(settings, error);
    };
    const int again = add(page, button(tr::BUTTON_PLAY_AGAIN, start_action(args, note, play_again)));
    int new_opponent = -1;
    if (online.last_match.random) {
        const Start random = [](Online& o, OnlineSettings& settings, tr::line& error) {
            return o.random_begin(settings, error);
        };
        new_opponent = add(page, button(tr::BUTTON_NEW_OPPONENT, start_action(args, note, random)));
    }
    const int back = add(page, button(tr::BACK, forget));
    page.initial = again;
    page.screen = match_over_screen(online, *args.settings, again, new_opponent, back, note);
}

}  // namespace

menu_page page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    if (online.room2) return room2_page(online, settings, menu, std::move(changed));

    menu_page page;
    page.title = tr::str(tr::P_ONLINE);
    page.initial = -1;
    const PageArgs args{&online, &settings, &menu, changed};
    if (online.mode == 1 || online.mode == 2 || online.mode == 4) {
        activity_page(page, args);
        return page;
    }
    auto note = std::make_shared<std::string>();
    if (!online.status_line.text().empty())
        failure_page(page, args, note);
    else if (online.last_match.valid)
        over_page(page, args, note);
    else
        browser_page(online, settings, menu, std::move(changed), page, note);
    return page;
}

void refresh(Online& online, OnlineSettings& settings, game_menu& menu, const Changed& changed) {
    menu.replace(page(online, settings, menu, changed), -1);
}

void back_to_online(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    const char* title = tr::c_str(tr::P_ONLINE);
    while (menu.pages.size() > 1 && menu.top_page().title != title) menu.back();
    refresh(online, settings, menu, changed);
}

void copy_room_code(Online& online, game_menu& menu, bool even_empty) {
    const std::string code = online.room_code_text();
    if (code.empty() && !even_empty) return;
    SDL_SetClipboardText(code.c_str());
    copied_note.until_ms = menu.ticks() + 4000;
    copied_note.serial = online.activity_generation;
    // The page is drawn again when the hint runs out, unless a redraw is due sooner.
    if (menu.rebuild_at - 1 >= copied_note.until_ms) menu.rebuild_at = copied_note.until_ms;
}

}  // namespace online_menu
