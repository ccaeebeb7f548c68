// A program link once the host has let it through: a match to watch, or a Zavid 2 room to enter
// (after the name page when the player has no name yet), and the menu opened on the online page.
#include <string>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"

namespace online_menu {

bool follow_link(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, const std::string& kind,
                 const std::string& code, const std::function<void()>& open, tr::line& problem) {
    // The start comes before `open`, so that the page it opens already shows the new state.
    if (kind == "watch") {
        const bool started = online.watch_by_code(settings, code, problem);
        open();
        return started;
    }
    if (settings.name.empty()) {
        open();
        Online* o = &online;
        OnlineSettings* s = &settings;
        game_menu* m = &menu;
        name_first(settings, menu, changed, [o, s, m, changed, code] {
            // Nobody waits for this result: a refusal goes to the failure screen and the log.
            tr::line error;
            if (!o->room2_enter(*s, code, error, false)) {
                o->status_line = error;
                o->status_kind = 0;
                o->notices.push_back({2, error});
            }
            back_to_online(*o, *s, *m, changed);
        });
        return true;
    }
    const bool entered = online.room2_enter(settings, code, problem, false);
    open();
    return entered;
}

}  // namespace online_menu
