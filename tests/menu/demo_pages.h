// Menu pages for the menu demo, the tests and the benchmark, built from the program's own texts
// in the current language: the pause page, the Sound page, a Display page with a heading, sub
// rows, an info line and status lines, a room screen whose line of players scrolls, and a
// long page of rows.
#pragma once

#include <string>
#include <vector>

#include "menu/game_menu.h"

namespace menudemo {

// What the demo pages change, so that rows have values to step.
struct DemoState {
    int volume = 80, music = 70, effects = 100;
    int scale = 2, shape = 0;
    bool smooth = true, show_fps = false;
    int activated = 0;  // rows activated that do nothing else
    int room_selected = 0;
};

menu_page pause_page(game_menu& menu, DemoState& state);
menu_page sound_page(game_menu& menu, DemoState& state);
menu_page display_page(game_menu& menu, DemoState& state);
menu_page room_screen(game_menu& menu, DemoState& state);
menu_page long_page(game_menu& menu, DemoState& state, int rows);

// The demo's pages by name, each opened as the menu shows it (the root first, then the pages
// that lead to it): "pause", "sound", "display", "room".
const std::vector<std::string>& page_names();
void open_page(game_menu& menu, DemoState& state, const std::string& name);

// The longest message the program shows as a toast, in the current language: the 3D's notice
// with its longest reason and advice.
std::string longest_toast();

}  // namespace menudemo
