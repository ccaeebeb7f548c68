// What choosing a listed room does: join it, enter it (a Zavid 2 room) or watch its match, from
// the room's state and whether the lobby offers watching; a refusal's text goes into the
// calling page's note.
#include <memory>
#include <string>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"

namespace online_menu {

void room_act(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, const Online::RoomRow& room,
              std::shared_ptr<std::string> problem, bool join) {
    Online* o = &online;
    OnlineSettings* s = &settings;
    game_menu* m = &menu;
    const std::string target = !room.code.empty() ? room.code : room.watch;

    // Neither code: the player types it.
    if (target.empty()) {
        name_first(settings, menu, changed, [o, s, m, changed] { m->push(code_page(*o, *s, *m, changed)); });
        return;
    }

    const auto join_or_enter = [&] {
        const bool room2 = room.is_room2;
        name_first(settings, menu, changed, [o, s, m, changed, target, problem, room2] {
            tr::line error;
            // false: a new join, not a replay; a code that proves not to be a Zavid 2 room is
            // asked about at the lobby.
            const bool started =
                room2 ? o->room2_enter(*s, target, error, false) : o->join_by_code(*s, target, error, false);
            if (started)
                back_to_online(*o, *s, *m, changed);
            else
                *problem = error.text();
        });
    };

    if (room.playing && !join) {
        if (!online.watch_feature) {
            if (!room.random && !room.code.empty())
                join_or_enter();
            else
                *problem = tr::str(tr::WATCH_OFF);
            return;
        }
        if (room.is_room2 && room.watch.empty()) {
            join_or_enter();
            return;
        }
        const std::string code = !room.watch.empty() ? room.watch : target;
        tr::line error;
        if (online.watch_by_code(settings, code, error))
            back_to_online(online, settings, menu, changed);
        else
            *problem = error.text();
        return;
    }
    join_or_enter();
}

}  // namespace online_menu
