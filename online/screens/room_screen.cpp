// The screen of one listed room: its title, who hosts it or its code, a pane for the table and
// one for the line, and the WATCH, JOIN (or PLAY NEXT) and BACK buttons. It draws the copy of
// the room taken when the page was built and reads nothing else.

#include "localisation/tr.h"
#include "menu/markup.h"
#include "online/pages/online_kit.h"
#include "online/rooms2/room2.h"
#include "online/screens/online_screens.h"

namespace online_menu {
namespace {

// The room's code, or its watch code, as XXX-XXX; an em dash when it is not six characters.
std::string shown_code(const Online::RoomRow& room) {
    const std::string& code = room.code.empty() ? room.watch : room.code;
    return code.size() == 6 ? code.substr(0, 3) + "-" + code.substr(3) : "\u2014";
}

std::string sub_line(const Online::RoomRow& room) {
    const std::string code = shown_code(room);
    if (room.random) return escaped(tr::format(tr::ROOM_QUICK_SUB, {{"code", code}}));
    if (room.is_room2) return escaped(tr::format(tr::ROOM2_CODE, {{"code", code}}));
    // The flag is markup: the escaped text's places are filled after escaping.
    return tr::fill_places(escaped(tr::str(tr::ROOM_HOSTED_BY)), {{"flag", flag_image(room.countries[0], "flag s hb")},
                                                                  {"name", escaped(room.names[0])},
                                                                  {"code", escaped(code)}});
}

std::string div(const char* classes, const std::string& content) {
    return std::string("<div class=\"") + classes + "\">" + content + "</div>";
}

std::string n_text(tr::text id, int n) { return escaped(tr::format(id, {{"n", std::to_string(n)}})); }

// An ordinary room or a Quick Match pair: the table's pane, then (not for a pair) the line's.
std::string first_room_panes(const Online::RoomRow& room) {
    std::string out;
    const std::string first = flag_image(room.countries[0], "flag") + escaped(room.names[0]);
    if (!room.playing) {
        out += div("ph", escaped(tr::str(tr::ROOM_OPEN))) + div("pvs", first) +
               div("pq", escaped(tr::str(tr::WAITING_FOR_PLAYER)));
    } else {
        out += div("ph", escaped(tr::str(tr::ROOM_PLAYING))) +
               div("pvs", first + "<span class=\"psc\">" + std::to_string(room.score[0]) + " \u2013 " +
                              std::to_string(room.score[1]) + "</span>" + escaped(room.names[1]) +
                              flag_image(room.countries[1], "flag r")) +
               div("pq", n_text(tr::N_WATCHING, room.watchers));
    }
    if (room.random) return out;
    std::string next;
    if (!room.playing)
        next = escaped(tr::str(tr::JOIN_AND_PLAY));
    else if (room.line < 1)
        next = escaped(tr::str(tr::NOBODY_WAITING));
    else
        next = n_text(tr::N_WAITING_TO_PLAY, room.line);
    return out + "</div><div class=\"pane\">" + div("ph", escaped(tr::str(tr::ROOM_NEXT))) + div("pq", next);
}

std::string room2_panes(const Online::RoomRow& room) {
    std::string seats =
        flag_image(room.countries[0], "flag") + (room.names[0].empty() ? "\u2014" : escaped(room.names[0]));
    if (!room.names[1].empty())
        seats += "<span class=\"psc\">VS</span>" + escaped(room.names[1]) + flag_image(room.countries[1], "flag r");
    std::string under;
    if (room.streak >= 1)
        under = escaped(room2_streak_text(room.streak));
    else if (room.names[1].empty())
        under = escaped(tr::str(tr::ROOM2_WAITING));
    else
        under = n_text(tr::N_WATCHING, room.watchers);
    const std::string line =
        room.line < 1 ? escaped(tr::str(tr::NOBODY_WAITING)) : n_text(tr::N_WAITING_TO_PLAY, room.line);
    return div("ph", escaped(tr::str(tr::ROOM2_TABLE))) + div("pvs", seats) + div("pq", under) +
           "</div><div class=\"pane\">" + div("ph", escaped(tr::str(tr::ROOM2_LINE))) + div("pq", line);
}

std::string button(int row, int selected, tr::text caption) {
    return "<div " + row_markup(row, selected, "btn") + ">" + escaped(tr::str(caption)) + "</div>";
}

}  // namespace

Screen room_screen(const Online::RoomRow& room, int watch_row, int join_row, int back_row,
                   std::shared_ptr<const std::string> problem) {
    return [room, watch_row, join_row, back_row, problem](int selected, bool gamepad) {
        std::string out = "<div class=\"scr\"><div class=\"col\">" + div("title", escaped(room_title(room))) +
                          div("sub small", sub_line(room)) + "<div class=\"panes\"><div class=\"pane\">";
        out += room.is_room2 ? room2_panes(room) : first_room_panes(room);
        out += "</div></div>";
        if (problem && !problem->empty()) out += div("problem", escaped(*problem));
        out += "<div class=\"btns\">";
        if (watch_row >= 0) out += button(watch_row, selected, tr::BUTTON_WATCH);
        if (join_row >= 0)
            out += button(join_row, selected, room.playing && !room.is_room2 ? tr::BUTTON_PLAY_NEXT : tr::BUTTON_JOIN);
        out += button(back_row, selected, tr::BUTTON_BACK) + "</div></div>";
        out += foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)}, {"B", "Esc", tr::line(tr::HINT_BACK)}});
        return out + "</div>";
    };
}

}  // namespace online_menu
