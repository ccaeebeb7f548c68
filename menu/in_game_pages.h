// The in-game pages: the pause page and every page pushed on it (Game, version switch, Arcade
// settings, Cheats, Sound, Controls with its player, keyboard and pad pages, Display with its
// Picture, Quality and Screen filter pages). Each builder returns a fresh page in the language of
// the moment; row values are callbacks read at every render, so a page shows the settings of
// the moment it is drawn. The rows reach the host only through `HostMenu`.
//
//   pause_pages.cpp           the pause page, its title, the Game and version switch pages
//   arcade_pages.cpp          the Arcade settings and Cheats pages
//   sound_controls_pages.cpp  the Sound page and the Controls pages
//   display_pages.cpp         the Display page and its three sub-pages
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "localisation/text.h"
#include "menu/game_menu.h"
#include "menu/host_menu.h"

// Joins the non-empty texts with LIST_PAIR, pairing from the left: "" for none, a lone text as
// it is.
std::string join_texts(const std::vector<std::string>& texts);

class InGamePages {
public:
    explicit InGamePages(HostMenu& host);
    InGamePages(const InGamePages&) = delete;
    InGamePages& operator=(const InGamePages&) = delete;

    // --- the pause page (pause_pages.cpp)
    menu_page pause_menu_page();
    // The player asked for the menu: the title, the pause page as the whole stack when the menu
    // is closed, and the sound paused with it (offline).
    void open_pause_menu();
    // A program link asked for the online pages: the pause page with the online page over it.
    void open_online_pages();
    // After the language or the update check changed: the root page and the Game page again.
    void rebuild_menu_pages();
    void set_menu_title();

    // --- the Game page (pause_pages.cpp)
    menu_page game_page();
    void version_switch_page();
    void switch_version_row();

    // --- Arcade settings and Cheats (arcade_pages.cpp)
    void arcade_page();
    menu_page cheats_page();

    // --- Sound and Controls (sound_controls_pages.cpp)
    menu_page sound_page();
    menu_page controls_page();
    menu_page player_page(int player);
    menu_page keyboard_page(int player, int set, bool combos);
    menu_page pad_page(int player, int set);

    // --- Display (display_pages.cpp)
    menu_page display_page();
    menu_page picture_page();
    menu_page quality_page();
    void screen_page();
    // The colour rows' status line: "Not with this renderer" while a colour setting is not
    // neutral and the pass cannot run (or QZ3_TEST_CRT_FAILED is set).
    std::string crt_status() const;

private:
    void add_arcade_byte_row(menu_page& page, tr::text label, std::string help, int offset, int min, int max,
                             std::function<std::string(int)> name);
    void add_arcade_word_row(menu_page& page, tr::text label, tr::text help, int offset, int min, int max);
    void clear_key_row(int player, int set, int action);
    void clear_pad_row(int player, int set, int action);
    bool online_busy() const;
    bool board_loaded() const;
    void mark_changed();

    HostMenu& host;
    game_menu& menu;
};
