#include "online/pages/room_browser.h"

#include <algorithm>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"
#include "online/pages/online_kit.h"
#include "online/pages/online_pages.h"

namespace online_menu {
namespace {

constexpr int first_room = browser_first_room_row;

// The scroll bar's track, in dp of the 720-high layout.
constexpr int track_top = 224;
constexpr int track_height = 404;

bool watch_action(const Online& online, const Online::RoomRow& room) {
    return room.playing && online.watch_feature && !room.is_room2;
}

std::string title_cell(const Online::RoomRow& room) {
    if (room.random) return "<span class=\"qm\">" + escaped(tr::str(tr::QUICK_MATCH_TAG)) + "</span>";
    const std::string title = room_title(room);
    if (title.size() <= 16) return escaped(title);
    // Cut where no character is split: the hosts' room titles of some languages are not ASCII.
    return escaped(std::string(utf8_prefix(title, 15)) + "…");
}

std::string player(const Online::RoomRow& room, int side) {
    return flag_image(room.countries[side], "flag s") + escaped(room.names[side]);
}

std::string status_cell(const Online::RoomRow& room) {
    if (!room.playing)
        return "<span class=\"mark open\">○</span><span class=\"wt\">" + escaped(tr::str(tr::ROW_OPEN)) + "</span>";
    return "<span class=\"mark\">●</span><span class=\"pn\">" + player(room, 0) + "</span><span class=\"sc\">" +
           std::to_string(room.score[0]) + "–" + std::to_string(room.score[1]) + "</span><span class=\"pn\">" +
           player(room, 1) + "</span>";
}

std::string room_line(const Online& online, const Online::RoomRow& room, int row, int selected) {
    std::string out = "<div " + row_markup(row, selected, "brow") + "><div class=\"c1\">" + title_cell(room) +
                      "</div><div class=\"c2\">";
    out += room.random ? std::string("<span class=\"nohost\">—</span>") : player(room, 0);
    out += "</div><div class=\"c3\">" + status_cell(room) + "</div><div class=\"c5\">";
    if (room.watchers != 0) out += std::to_string(room.watchers);
    out += "</div><div class=\"c7\">" + escaped(tr::str(watch_action(online, room) ? tr::ROW_WATCH : tr::ROW_JOIN)) +
           "</div></div>";
    return out;
}

// Why the list is empty, from the listing's status and the filter.
std::string empty_block(Online& online, const OnlineSettings& settings) {
    const int status = online.listing_state;
    online.listing_poll(settings, false);
    bool any_room = false;
    for (const Online::RoomRow& room : online.rooms) any_room = any_room || !room.older;
    tr::text first = tr::LOOKING_FOR_ROOMS;
    tr::text second{};
    bool has_second = true;
    const char* suffix = "";
    if (status == 2) {
        first = tr::ONLINE_UNREACHABLE;
        second = tr::ONLINE_UNREACHABLE_MORE;
        suffix = " bad";
    } else if (status == 3) {
        first = tr::ROOMS_OFF;
        second = tr::ROOMS_OFF_MORE;
    } else if (status == 1 && (!any_room || settings.rooms_show == 0)) {
        first = tr::NO_ROOMS;
        second = tr::NO_ROOMS_MORE;
    } else if (status == 1 && settings.rooms_show == 1) {
        first = tr::NO_OPEN_ROOMS;
        second = tr::ALL_SHOWS_EVERY_ROOM;
    } else if (status == 1) {
        first = tr::NO_MATCHES_LISTED;
        second = tr::ALL_SHOWS_EVERY_ROOM;
    } else {
        has_second = false;
    }
    std::string out = std::string("<div class=\"bicon") + suffix +
                      "\"><div style=\"top: 9dp;\"></div><div style=\"top: 19dp; right: 22dp;\"></div></div>" +
                      "<div class=\"bempty" + suffix + "\">" + escaped(tr::str(first)) + "</div>";
    if (has_second) out += "<div class=\"bempty2\">" + escaped(tr::str(second)) + "</div>";
    return out;
}

std::string count_text(int count, int top) {
    if (count == 0) return {};
    if (count == 1) return tr::str(tr::ONE_ROOM);
    if (count <= browser_window) return tr::format(tr::N_ROOMS, {{"n", std::to_string(count)}});
    return tr::format(tr::ROWS_RANGE, {{"from", std::to_string(top + 1)},
                                       {"to", std::to_string(std::min(top + browser_window, count))},
                                       {"n", std::to_string(count)}});
}

// Keeps `top` so that room d shows in the window.
void follow(struct browser_state& state, int d) {
    if (d < state.top)
        state.top = d;
    else if (d > state.top + browser_window - 1)
        state.top = d - (browser_window - 1);
}

}  // namespace

struct browser_state& browser_state() {
    static struct browser_state state;
    return state;
}

std::string room_key(const Online::RoomRow& room) { return room.code + "|" + room.watch + "|" + room.names[0]; }

bool BrowserOrder::operator()(const Online::RoomRow& a, const Online::RoomRow& b) const {
    if (a.playing != b.playing) return !a.playing;
    if (a.playing) {
        if (a.watchers != b.watchers) return a.watchers > b.watchers;
        return a.since < b.since;
    }
    const bool a_home = a.region == own_region;
    const bool b_home = b.region == own_region;
    if (a_home != b_home) return a_home;
    return a.since < b.since;
}

void browser_select(const BrowserList& list, int i) {
    if (list.count <= 0) return;
    i = std::clamp(i, 0, list.count - 1);
    follow(browser_state(), i);
    list.menu->select(i + first_room);
}

std::string browser_screen(const BrowserContext& context, int selected, bool gamepad) {
    Online& online = *context.online;
    const OnlineSettings& settings = *context.settings;
    auto& state = browser_state();
    const int count = context.count;
    const int d = selected - first_room;
    const bool on_room = d >= 0 && d < count;
    if (!on_room) {
        state.selected_key.clear();
        state.last_other = selected;
    } else {
        follow(state, d);
        state.selected_key = room_key(context.rooms[d]);
        state.offset = d - state.top;
    }
    if (state.top == 0) state.new_count = 0;

    auto row = [&](int index, const char* classes) { return "<div " + row_markup(index, selected, classes) + ">"; };
    auto text = [](tr::text id) { return escaped(tr::str(id)); };

    std::string out;
    out.reserve(8192);
    out += "<div class=\"scr\"><div class=\"bhead\"><div class=\"btitle\">" + text(tr::ONLINE) +
           "</div><div class=\"bgame\">" + text(online.game_id == "qz3tm" ? tr::GAME_QZ3TM : tr::GAME_QZ3) + "</div>" +
           row(0, "chip bchip");
    if (settings.name.empty())
        out += "<div class=\"me\">" + text(tr::SET_YOUR_NAME) + "</div>";
    else
        out += "<div class=\"who\">" + text(tr::PLAYING_AS) + "</div>" + flag_image(online.own_country, "flag") +
               "<div class=\"me\">" + escaped(settings.name) + "</div>";
    out += "</div></div>";

    out += "<div class=\"bacts\">" + row(1, "ab") + text(tr::QUICK_MATCH);
    const int players = online.players_online(settings);
    if (players > 0)
        out += "<span class=\"abs\"><span class=\"live\"></span>" +
               escaped(tr::format(tr::N_ONLINE, {{"n", std::to_string(players)}})) + "</span>";
    out += "</div>" + row(2, "ab") + text(tr::CREATE_ROOM) + "</div>" + row(3, "ab") + text(tr::ENTER_CODE) +
           "</div><div class=\"abgap\"></div>" + row(4, "ab abmore") + text(tr::MORE) + "</div></div>";

    out += "<div class=\"bfilt\">" + filter_button(5, tr::FILTER_ALL, settings.rooms_show == 0, selected) +
           filter_button(6, tr::FILTER_OPEN, settings.rooms_show == 1, selected) +
           filter_button(7, tr::FILTER_PLAYING, settings.rooms_show == 2, selected) + "<div class=\"bcount\">" +
           escaped(count_text(count, state.top));
    if (state.new_count >= 1 && state.top >= 1)
        out += "<span class=\"bnewc\">" +
               escaped(tr::format(tr::N_NEW_ABOVE, {{"n", std::to_string(state.new_count)}})) + "</span>";
    out += "</div></div>";

    out += "<div class=\"blist\"><div class=\"bcols\"><div class=\"c1\">" + text(tr::COL_ROOM) +
           "</div><div class=\"c2\">" + text(tr::COL_HOST) + "</div><div class=\"c3\">" + text(tr::COL_STATUS) +
           "</div><div class=\"c5\">" + text(tr::COL_WATCHING) + "</div><div class=\"c7\"></div></div>";
    if (count == 0) {
        out += empty_block(online, settings);
    } else {
        const int last = std::min(state.top + browser_window - 1, count - 1);
        for (int i = state.top; i <= last; ++i) out += room_line(online, context.rooms[i], i + first_room, selected);
    }
    out += "</div>";

    if (count > browser_window) {
        const int thumb = std::max(24, 4040 / count);
        const int thumb_top = (track_height - thumb) * state.top / (count - browser_window) + track_top;
        out += "<div class=\"bsb\" style=\"top: " + std::to_string(track_top) +
               "dp; height: " + std::to_string(track_height) +
               "dp;\"></div><div class=\"bsbt\" style=\"top: " + std::to_string(thumb_top) +
               "dp; height: " + std::to_string(thumb) + "dp;\"></div>";
    }
    if (online.watch_feature) out += "<div class=\"bnote\">" + text(tr::BROWSER_NOTE) + "</div>";
    if (context.problem && !context.problem->empty())
        out += "<div class=\"bproblem\">" + escaped(*context.problem) + "</div>";

    const tr::text first =
        on_room ? (watch_action(online, context.rooms[d]) ? tr::HINT_WATCH : tr::HINT_JOIN) : tr::HINT_SELECT;
    const tr::text second = on_room ? tr::HINT_ROOM : tr::HINT_NAME;
    out += foot_hints(gamepad, {{"A", "Enter", tr::line(first)},
                                {"Y", "Tab", tr::line(second)},
                                {"LB/RB", "PgUp/PgDn", tr::line(tr::HINT_PAGE)},
                                {"B", "Esc", tr::line(tr::HINT_BACK)}});
    out += "</div>";
    return out;
}

bool browser_keys(const BrowserContext& context, const SDL_Event& event) {
    game_menu& menu = *context.menu;
    const int count = context.count;
    const int selected = menu.selected;
    const int d = selected - first_room;
    const bool on_room = d >= 0 && d < count;

    enum Key { none, refresh, details, page_up, page_down, left, right, up, down };
    Key key = none;
    if (event.type == SDL_EVENT_KEY_DOWN) {
        switch (event.key.scancode) {
        case SDL_SCANCODE_F5: key = refresh; break;
        case SDL_SCANCODE_TAB: key = details; break;
        case SDL_SCANCODE_PAGEUP: key = page_up; break;
        case SDL_SCANCODE_PAGEDOWN: key = page_down; break;
        case SDL_SCANCODE_LEFT: key = left; break;
        case SDL_SCANCODE_RIGHT: key = right; break;
        case SDL_SCANCODE_UP: key = up; break;
        case SDL_SCANCODE_DOWN: key = down; break;
        default: break;
        }
    } else if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        switch (event.gbutton.button) {
        case SDL_GAMEPAD_BUTTON_WEST: key = refresh; break;
        case SDL_GAMEPAD_BUTTON_NORTH: key = details; break;
        case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER: key = page_up; break;
        case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER: key = page_down; break;
        case SDL_GAMEPAD_BUTTON_DPAD_LEFT: key = left; break;
        case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: key = right; break;
        case SDL_GAMEPAD_BUTTON_DPAD_UP: key = up; break;
        case SDL_GAMEPAD_BUTTON_DPAD_DOWN: key = down; break;
        default: break;
        }
    } else if (event.type == SDL_EVENT_MOUSE_WHEEL) {
        // A sideways turn moves nothing.
        if (count == 0 || event.wheel.y == 0) return false;
        const int from = on_room ? d : browser_state().top;
        browser_select(context.list, event.wheel.y > 0 ? from - 3 : from + 3);
        return true;
    }

    switch (key) {
    case none: return false;
    case refresh: context.online->listing_poll(*context.settings, true); return true;
    case details:
        if (on_room)
            menu.push(room_view(*context.online, *context.settings, menu, context.changed, context.rooms[d]));
        else
            menu.push(name_page(*context.settings, menu, context.changed, nullptr));
        return true;
    case page_up:
    case page_down:
        if (count == 0) return false;
        browser_select(context.list, std::max(d, 0) + (key == page_up ? -browser_window : browser_window));
        return true;
    case left:
    case right: {
        if (selected < 1 || selected > 7) return false;
        const int low = selected <= 4 ? 1 : 5;
        const int high = selected <= 4 ? 4 : 7;
        menu.select(std::clamp(selected + (key == left ? -1 : 1), low, high));
        return true;
    }
    case up:
    case down:
        if (on_room) {
            if (key == up && d == 0) {
                browser_state().top = 0;
                menu.select(5 + std::clamp(context.settings->rooms_show, 0, 2));
            } else {
                browser_select(context.list, d + (key == up ? -1 : 1));
            }
            return true;
        }
        if (selected >= 5 && selected <= 7) {
            if (key == up) {
                menu.select(1);
                return true;
            }
            if (count == 0) return false;
            browser_select(context.list, browser_state().top);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace online_menu
