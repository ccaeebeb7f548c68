// The Zavid 2 room screen: on the left the room's name and code, this member's standing (a
// chip and the table with its two seats) and the page's buttons; on the right the line, the
// number watching and a help line. It is drawn afresh from the record on every render.

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <array>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"
#include "online/pages/online_kit.h"
#include "online/pages/text_entry.h"
#include "online/rooms2/room2.h"
#include "online/screens/online_screens.h"

namespace online_menu {
namespace {

// The buttons in the order the screen draws them, by the ids of the room page's rows.
enum Button { ready, not_now, join_line, watch, leave_line, copy_code, settings, leave_room, button_count };
constexpr const char* button_ids[button_count] = {"r2.ready",     "r2.notnow", "r2.join",     "r2.watch",
                                                  "r2.leaveline", "r2.copy",   "r2.settings", "r2.leave"};

std::string div(const char* classes, const std::string& content) {
    return std::string("<div class=\"") + classes + "\">" + content + "</div>";
}

std::string text(tr::text id) { return escaped(tr::str(id)); }
std::string n_text(tr::text id, int n) { return escaped(tr::format(id, {{"n", std::to_string(n)}})); }

bool in_flag_table(const std::string& code) { return !flag_image(code, "").empty(); }

std::string chip(const Online& online, const Online::Room2& room) {
    if (const int s = online.room2_ready_seconds(); s >= 0)
        return div("r2chip turn", escaped(tr::str(tr::ROOM2_CHIP_YOUR_TURN) + "  \u00B7  " +
                                          tr::format(tr::ROOM2_GET_READY_N, {{"n", std::to_string(s)}})));
    if (room.pos == 0) return div("r2chip", text(tr::ROOM2_CHIP_TABLE));
    if (room.watcher) return div("r2chip watch", text(tr::ROOM2_CHIP_WATCHING));
    if (room.pos > 0)
        return room.in_line_ready ? div("r2chip ready", n_text(tr::ROOM2_CHIP_LINE_READY, room.pos))
                                  : div("r2chip away", n_text(tr::ROOM2_CHIP_LINE_AWAY, room.pos));
    return "";
}

std::string table_card(const Online::Room2& room) {
    const std::string wait = div("pq r2wait", text(room.pos == 0 ? tr::ROOM2_FIRST_PLAYS : tr::ROOM2_WAITING));
    std::string seats;
    if (room.has_seat_a && room.has_seat_b)
        seats = room2_seat_markup(room, room.seat_a, room.holder == "a") + "<div class=\"r2vs\">VS</div>" +
                room2_seat_markup(room, room.seat_b, room.holder == "b");
    else if (room.has_seat_a)
        seats = room2_seat_markup(room, room.seat_a, room.holder == "a") + wait;
    else if (room.has_seat_b)
        seats = room2_seat_markup(room, room.seat_b, room.holder == "b") + wait;
    else
        seats = "<div class=\"r2seat\"><div class=\"r2sn\">\u2014</div></div>" + wait;
    return "<div class=\"r2card\">" + div("ph", text(tr::ROOM2_TABLE)) + seats + "</div>";
}

std::string button_label(Button b, const Online::Room2& room, bool check) {
    switch (b) {
    case ready:
        return text(check ? tr::BUTTON_READY_NOW : room.in_line_ready ? tr::BUTTON_READY_ON : tr::BUTTON_READY_OFF);
    case not_now: return text(tr::BUTTON_NOT_NOW);
    case join_line: return text(tr::BUTTON_JOIN_LINE);
    case watch: return text(tr::BUTTON_WATCH);
    case leave_line: return text(tr::BUTTON_LEAVE_LINE);
    case copy_code: return text(tr::BUTTON_COPY_CODE_CAPS);
    case settings: return text(tr::BUTTON_ROOM_SETTINGS);
    default: return text(tr::BUTTON_LEAVE_ROOM);
    }
}

std::string member_row(const Online::Room2& room, int i, int next) {
    const Online::Room2Member& m = room.line[size_t(i)];
    const bool me = i + 1 == room.pos;
    std::string classes = "r2row";
    if (me) classes += " me";
    if (!m.ready) classes += " away";
    std::string out = "<div class=\"" + classes + "\">" + div("r2n", std::to_string(i + 1));
    out += in_flag_table(m.country) ? flag_image(m.country, "flag r2f") : "<div class=\"r2nf\"></div>";
    out += div("r2nm", escaped(m.name));
    if (me) out += div("r2t you", text(tr::ROOM2_TAG_YOU));
    if (i == next) out += div("r2t next", text(tr::ROOM2_TAG_NEXT));
    out += m.ready ? div("r2t ready", text(tr::ROOM2_TAG_READY)) : div("r2t away", text(tr::ROOM2_TAG_AWAY));
    return out + "</div>";
}

std::string line_part(const Online& online, const Online::Room2& room, int rows, bool has_ready) {
    const int n = int(room.line.size());
    int ready_count = 0, first_ready = -1;
    for (int i = 0; i < n; ++i)
        if (room.line[size_t(i)].ready) {
            ++ready_count;
            if (first_ready < 0) first_ready = i;
        }
    const int next = room.ready_check && room.ready_check_pos > 0 && n >= room.ready_check_pos
                         ? room.ready_check_pos - 1
                         : first_ready;
    std::string out = "<div class=\"r2lh\"><div>" + text(tr::ROOM2_LINE) + "</div>";
    if (n >= 1)
        out += div("r2lc", escaped(std::to_string(n) + "  \u00B7  " +
                                   tr::format(tr::ROOM2_N_READY, {{"n", std::to_string(ready_count)}})));
    out += "</div><div class=\"r2list\">";
    if (n == 0) {
        out += "<div class=\"r2row r2empty\"><div>" + text(tr::ROOM2_LINE_EMPTY) + "</div></div>";
    } else {
        for (const int entry : room2_line_rows(n, room.pos, rows)) {
            if (entry < 0)
                out += "<div class=\"r2row r2more\"><div>" + n_text(tr::ROOM2_MORE_N, -entry) + "</div></div>";
            else if (entry < n)
                out += member_row(room, entry, next);
        }
    }
    out += "</div>";
    if (room.watchers > 0) out += div("r2watch", n_text(tr::N_WATCHING, room.watchers));
    out += "<div class=\"r2foot\">";
    if (SDL_GetTicks() < copied_note.until_ms && copied_note.serial == online.activity_generation)
        out += "<div id=\"pagehelp\" class=\"r2help good\">" + text(tr::COPIED) + "</div>";
    else if (has_ready)
        out += "<div id=\"pagehelp\" class=\"r2help\">" + text(tr::ROOM2_READY_NOTE) + "</div>";
    return out + "<div id=\"pagenote\" class=\"r2note\"></div></div>";
}

}  // namespace

std::string room2_seat_markup(const Online::Room2& record, const Online::Room2Member& member, bool holds_streak) {
    std::string out =
        "<div class=\"r2seat\">" + flag_image(member.country, "flag r2f") + div("r2sn", escaped(member.name));
    if (holds_streak && record.streak >= 1) out += div("r2st", escaped(room2_streak_text_2(record.streak)));
    return out + "</div>";
}

Screen room2_screen(const Online& online, const game_menu& menu, std::vector<std::string> row_ids) {
    int rows[button_count];
    for (int b = 0; b < button_count; ++b) {
        const auto it = std::find(row_ids.begin(), row_ids.end(), button_ids[b]);
        rows[b] = it == row_ids.end() ? -1 : int(it - row_ids.begin());
    }
    // The page shows SKIP THIS TURN exactly while it shows the ready check's buttons.
    const bool check = rows[not_now] >= 0;
    return [&online, &menu, rows = std::to_array(rows), check](int selected, bool gamepad) {
        const Online::Room2* room = online.room2.get();
        if (!room) return std::string("<div class=\"scr\"></div>");
        const std::string code = online.room_code_text();
        const std::string title = !room->room_name.empty() ? room->room_name
                                  : !code.empty()          ? code
                                                           : tr::str(tr::ROOM_OPEN);
        const bool usable = !room->mid.empty() && room->has_state;

        std::string out = "<div class=\"scr\"><div class=\"r2room\"><div class=\"r2cols\"><div class=\"r2left\">";
        out += div(title.size() > 12 ? "r2title long" : "r2title", escaped(title));
        out += div("r2code", code.empty() ? "&nbsp;" : escaped(tr::format(tr::ROOM2_CODE, {{"code", code}})));
        out += usable ? chip(online, *room) + table_card(*room) : div("r2status", text(tr::ROOM2_ENTERING));
        out += "<div class=\"r2btns\">";
        for (int b = 0; b < button_count; ++b)
            if (rows[size_t(b)] >= 0)
                out += "<div " + row_markup(rows[size_t(b)], selected, "btn") + ">" +
                       button_label(Button(b), *room, check) + "</div>";
        out += "</div></div><div class=\"r2right\">";
        if (usable) out += line_part(online, *room, room2_rows_for_height(menu.layout_height()), rows[ready] >= 0);
        out += "</div></div></div>";
        out += foot_hints(gamepad,
                          {{"A", "Enter", tr::line(tr::HINT_SELECT)}, {"B", "Esc", tr::line(tr::HINT_CLOSE_MENU)}});
        return out + "</div>";
    };
}

}  // namespace online_menu
