#include "menu/game_menu.h"

namespace {

bool valid_row(const std::vector<menu_page>& pages, int selected) {
    return !pages.empty() && selected >= 0 && selected < static_cast<int>(pages.back().rows.size());
}

}  // namespace

// Callbacks are called through a copy made just before the call, so that a callback may push,
// replace or pop the very page it belongs to.

void game_menu::push(menu_page page) {
    saved_selection.push_back(selected);
    pages.push_back(std::move(page));
    selected = pages.back().first_selectable();
    // A closed menu prepares its markup without showing it.
    rebuild();
}

void game_menu::open_root(menu_page page) {
    if (toast_until != 0) {
        const uint64_t now = ticks();
        if (now < toast_until) {
            toast_left = static_cast<double>(toast_until - now) / 1000.0;
            toast_until = 0;
        } else {
            toast("", 4);
        }
    }
    if (!ui->menu_doc) return;
    pages.clear();
    pages.push_back(std::move(page));
    saved_selection.clear();
    selected = pages.back().first_selectable();
    open = true;
    rebuild();
    if (ui->overlay_doc) ui->overlay_doc->PullToFront();
    SDL_ShowCursor();
}

void game_menu::replace(menu_page page, int index) {
    if (pages.empty()) return;
    menu_page& top = pages.back();
    if (index < 0 && valid_row(pages, selected) && !top.rows[selected].id.empty()) {
        const std::string& id = top.rows[selected].id;
        for (int i = 0; i < static_cast<int>(page.rows.size()); ++i)
            if (page.rows[i].id == id && !page.rows[i].info) {
                index = i;
                break;
            }
    }
    top = std::move(page);
    if (index < 0 || index >= static_cast<int>(top.rows.size()) || top.rows[index].info) index = top.first_selectable();
    selected = index;
    if (open) rebuild();
}

void game_menu::back() {
    finish_capture();
    if (pages.size() <= 1) {
        close();
        return;
    }
    pages.pop_back();
    selected = saved_selection.empty() ? 0 : saved_selection.back();
    if (!saved_selection.empty()) saved_selection.pop_back();
    rebuild();
}

void game_menu::refresh() {
    if (open) rebuild();
}

void game_menu::rebuild() {
    if (left_down) {
        // The element under the pointer keeps its place between press and release.
        if (left_is_down()) {
            rebuild_deferred = true;
            return;
        }
        left_down = false;
    }
    rebuild_deferred = false;
    render_page();
    if (mouse_known && ui->context) ui->context->ProcessMouseMove(mouse_x, mouse_y, 0);
}

void game_menu::change(int delta) {
    if (!valid_row(pages, selected)) return;
    const menu_item& row = pages.back().rows[selected];
    if (row.change) {
        const auto step = row.change;
        step(delta);
        if (open) rebuild();
    } else if (pages.back().screen) {
        move_spatial(delta, 0);
    }
}

void game_menu::change_wrapping(int delta) {
    if (!valid_row(pages, selected) || !pages.back().rows[selected].value) {
        change(delta);
        return;
    }
    auto value_now = [&](std::string& out) {
        if (!valid_row(pages, selected) || !pages.back().rows[selected].value) return false;
        const auto value = pages.back().rows[selected].value;
        out = value();
        return true;
    };
    std::string before, after;
    value_now(before);
    change(delta);
    if (!value_now(after) || after != before) return;
    // The value is at its end: step the other way until it stops changing.
    for (int step = 0; step < 64; ++step) {
        std::string current, next;
        if (!value_now(current)) return;
        change(-delta);
        if (!value_now(next) || next == current) return;
    }
}

void game_menu::activate() {
    if (!valid_row(pages, selected)) return;
    const menu_item& row = pages.back().rows[selected];
    if (row.activate) {
        const auto action = row.activate;
        action();
        if (open) rebuild();
    } else if (row.change) {
        change(+1);
    }
}

void game_menu::secondary() {
    if (!valid_row(pages, selected) || !pages.back().rows[selected].secondary) return;
    const auto action = pages.back().rows[selected].secondary;
    action();
    if (open) rebuild();
}

void game_menu::end_capture() {
    if (capture_handler) {
        capture_handler = nullptr;
        capture_done = nullptr;
    }
    if (open) rebuild();
}

const menu_page& game_menu::top_page() const {
    static const menu_page empty;
    return pages.empty() ? empty : pages.back();
}
