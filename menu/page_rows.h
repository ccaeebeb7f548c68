// Row makers shared by the in-game pages' files.
#pragma once

#include <functional>
#include <string>

#include "localisation/tr.h"
#include "menu/game_menu.h"

namespace pages {

inline menu_item row(tr::text label, tr::text help) {
    menu_item r;
    r.label = tr::str(label);
    r.help = tr::str(help);
    return r;
}

inline menu_item back_row(game_menu& menu) {
    menu_item r = row(tr::BACK, tr::BACK_HELP);
    r.activate = [&menu] { menu.back(); };
    return r;
}

// A row that opens a page built at the moment it is chosen.
inline menu_item page_opener(game_menu& menu, tr::text label, tr::text help, std::function<menu_page()> build) {
    menu_item r = row(label, help);
    r.activate = [&menu, build = std::move(build)] { menu.push(build()); };
    return r;
}

inline std::string on_off(bool on) { return tr::str(on ? tr::ON : tr::OFF); }

// ((value + step) mod n + n) mod n.
inline int wrapped(int value, int step, int n) { return ((value + step) % n + n) % n; }

}  // namespace pages
