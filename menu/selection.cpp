#include <cmath>
#include <cstdio>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"

namespace {

std::string row_id(int index) { return "r" + std::to_string(index); }

std::string px_text(float v) { return fixed_text(v, 6) + "px"; }

}  // namespace

int menu_page::first_selectable() const {
    const int n = static_cast<int>(rows.size());
    if (initial >= 0 && initial < n && !rows[initial].info) return initial;
    for (int i = 0; i < n; ++i)
        if (!rows[i].info) return i;
    return 0;
}

void game_menu::select(int index) {
    if (index < 0 || pages.empty()) return;
    const menu_page& page = pages.back();
    if (index >= static_cast<int>(page.rows.size()) || page.rows[index].info || index == selected) return;
    if (Rml::ElementDocument* doc = page_document()) {
        if (Rml::Element* old = doc->GetElementById(row_id(selected))) old->SetClass("selected", false);
        selected = index;
        if (Rml::Element* now = doc->GetElementById(row_id(index))) now->SetClass("selected", true);
    } else {
        selected = index;
    }
    if (!page.screen) {
        fit_rows();
        update_note();
    } else if (page.redraw_on_select) {
        rebuild_pending = true;
    }
}

void game_menu::move(int delta) {
    if (pages.empty()) return;
    const menu_page& page = pages.back();
    if (page.screen) {
        move_spatial(0, delta);
        return;
    }
    const int n = static_cast<int>(page.rows.size());
    if (n <= 0) return;
    int i = selected;
    for (int step = 0; step < n; ++step) {
        i = ((delta + i) % n + n) % n;
        if (!page.rows[i].info) {
            select(i);
            return;
        }
    }
}

void game_menu::move_spatial(int dx, int dy) {
    if (!ui->screen_doc || pages.empty()) return;
    ui->screen_doc->UpdateDocument();
    Rml::Element* current = ui->screen_doc->GetElementById(row_id(selected));
    if (!current) return;
    const Rml::Vector2f size = current->GetSize();
    if (size.x <= 0 || size.y <= 0) return;
    const Rml::Vector2f at = current->GetAbsoluteOffset();
    const float cx = at.x + size.x * 0.5f, cy = at.y + size.y * 0.5f;
    const menu_page& page = pages.back();
    int best = -1;
    float best_score = 0;
    for (int i = 0; i < static_cast<int>(page.rows.size()); ++i) {
        if (i == selected || page.rows[i].info) continue;
        Rml::Element* e = ui->screen_doc->GetElementById(row_id(i));
        if (!e) continue;
        const Rml::Vector2f s = e->GetSize();
        if (s.x <= 0 || s.y <= 0) continue;
        const Rml::Vector2f o = e->GetAbsoluteOffset();
        const float ex = o.x + s.x * 0.5f - cx, ey = o.y + s.y * 0.5f - cy;
        const float progress = ex * dx + ey * dy;
        if (progress < 4) continue;
        // Sideways distance costs three times as much as distance ahead.
        const float score = (std::fabs(dx * ey) + std::fabs(ex * dy)) * 3 + progress;
        if (best < 0 || score < best_score) best = i, best_score = score;
    }
    if (best >= 0) select(best);
}

int game_menu::row_at(int n) const {
    if (n < 0 || pages.empty()) return -1;
    const menu_page& page = pages.back();
    const int count = static_cast<int>(page.rows.size());
    int row = -1;
    if (!rebuild_deferred) {
        row = n < count ? n : -1;
    } else {
        // What is on screen may be older than the page: it must be the same page, and the row
        // is found again by its id or by its label at the same place.
        if (n >= static_cast<int>(rendered_rows.size()) || pages.size() != rendered_depth ||
            page.title != rendered_title)
            return -1;
        const auto& [id, label] = rendered_rows[n];
        if (!id.empty()) {
            for (int i = 0; i < count && row < 0; ++i)
                if (page.rows[i].id == id) row = i;
        } else if (n < count && page.rows[n].label == label) {
            row = n;
        }
    }
    if (row < 0 || page.rows[row].info) return -1;
    return row;
}

bool game_menu::row_shown(int index) const {
    if (!ui->screen_doc) return false;
    Rml::Element* e = ui->screen_doc->GetElementById(row_id(index));
    return e && e->GetSize().x > 0;
}

bool game_menu::row_box(int index, Rml::Rectanglef& box) const {
    if (!ui->context || !open) return false;
    ui->context->Update();
    Rml::ElementDocument* doc = page_document();
    if (!doc) return false;
    Rml::Element* e = doc->GetElementById(row_id(index));
    if (!e || !e->IsVisible()) return false;
    const Rml::Vector2f o = e->GetAbsoluteOffset(), s = e->GetSize();
    box = {o.x, o.y, o.x + s.x, o.y + s.y};
    return true;
}

void game_menu::fit_rows() {
    if (!ui->menu_doc) return;
    Rml::Element* list = ui->menu_doc->GetElementById("rows");
    Rml::Element* row = ui->menu_doc->GetElementById(row_id(selected));
    if (!list || !row) return;
    ui->menu_doc->UpdateDocument();
    const float top = row->GetOffsetTop(), height = row->GetOffsetHeight();
    const float client = list->GetClientHeight(), scroll = list->GetScrollTop();
    if (list->GetScrollHeight() > client + 1.5f) {
        // Each page is reported once until another page is.
        static std::string reported;
        const std::string& title = top_page().title;
        if (title != reported) {
            reported = title;
            std::fprintf(stderr, "menu: the page \"%s\" doesn't fit: its rows scroll\n", title.c_str());
        }
    }
    float next = scroll;
    if (top < scroll)
        next = top;
    else if (top + height > scroll + client)
        next = top + height - client;
    list->SetScrollTop(next);
}

void game_menu::update_note() {
    if (!ui->menu_doc) return;
    Rml::Element* note = ui->menu_doc->GetElementById("note");
    if (!note) return;
    std::string markup;
    if (capture_handler) {
        markup = key_cap(capture_prompt);
    } else {
        const menu_page& page = top_page();
        if (selected >= 0 && selected < static_cast<int>(page.rows.size()) && !page.rows[selected].help.empty())
            markup = escape_rml(page.rows[selected].help);
        else
            markup = escape_rml(page.help);
    }
    note->SetInnerRML(markup);
    note->RemoveProperty("font-size");
    note->RemoveProperty("line-height");
    // English notes are written to fit; translations shrink step by step to at most 14 dp.
    if (tr::current() == 0 || !ui->context) return;
    const float dp = ui->context->GetDensityIndependentPixelRatio();
    ui->menu_doc->UpdateDocument();
    for (int n = 17; n >= 14 && note->GetScrollHeight() > note->GetClientHeight() + 1; --n) {
        note->SetProperty("font-size", px_text(dp * n));
        note->SetProperty("line-height", px_text(dp * n * 20 / 18));
        ui->menu_doc->UpdateDocument();
    }
}

void game_menu::capture(std::string prompt, std::function<bool(const SDL_Event&)> handler, std::function<void()> done) {
    capture_prompt = std::move(prompt);
    capture_handler = std::move(handler);
    capture_done = std::move(done);
    update_note();
}

void game_menu::finish_capture() {
    capture_handler = nullptr;
    if (std::function<void()> done = std::exchange(capture_done, nullptr)) done();
}
