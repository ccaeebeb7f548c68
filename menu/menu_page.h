// The records of the menus: a page and its rows. Page builders fill them with callbacks that
// capture what they need; the menu engine (menu/game_menu.h) keeps them on its stack, turns
// them into markup and routes input to the callbacks. Both are plain values: a copy copies
// every callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <SDL3/SDL_events.h>

// One row of a page. Any callback may be empty: the row then has no such thing.
struct menu_item {
    std::string label;
    // Shown in the note while the row is selected; empty lets the page's help show.
    std::string help;
    // The value text, asked on every render; with change set, arrows are drawn around it.
    std::function<std::string()> value;
    // Steps the value by -1 or +1.
    std::function<void(int)> change;
    std::function<void()> activate;
    // A text line: never selected by navigation or clicks.
    bool info = false;
    std::function<void()> secondary;
    bool heading = false;
    bool sub = false;
    // A non-empty text adds a status line under the row.
    std::function<std::string()> status;
    // Colours the status line: true "good", false or absent "error".
    std::function<bool()> status_good;
    bool big = false;
    // A stable identity that keeps the selection on this row across a replace; empty: none.
    std::string id;
};

struct menu_page {
    // One step of the breadcrumb; also the key of a screen page's remembered scroll.
    std::string title;
    std::string help;
    std::vector<menu_item> rows;
    // The row selected when the page opens; negative, out of range or an info row: the first
    // selectable row.
    int initial = -1;
    // When set the page is a screen page: the whole markup of the screen document, given the
    // selected row and whether gamepad prompts are in force.
    std::function<std::string(int selected, bool gamepad)> screen;
    // A screen page's own event hook, asked before the engine's keys; true: used.
    std::function<bool(const SDL_Event&)> on_event;
    // Screen pages only: the page takes typed text.
    bool text_entry = false;
    // Screen pages only: toasts and notices show in the page's own "pagenote".
    bool shows_notes = false;
    // Screen pages only: a new selection renders the page again at the next update.
    bool redraw_on_select = false;
    // Screen pages only: rendered again when the layout height changes.
    bool redraw_on_resize = false;

    // initial when it names a selectable row; else the first row that is not info; else 0.
    int first_selectable() const;
};
