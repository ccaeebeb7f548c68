#include <cmath>
#include <cstdlib>
#include <string>

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"
#include "menu/page_markup.h"

namespace {

std::string row_id(int index) { return "r" + std::to_string(index); }

bool holds(const Rml::Element* outer, const Rml::Element* inner) {
    for (const Rml::Element* e = inner; e; e = e->GetParentNode())
        if (e == outer) return true;
    return false;
}

}  // namespace

std::string rows_markup(const menu_page& page, int selected, bool capturing) {
    std::string out;
    for (int i = 0; i < static_cast<int>(page.rows.size()); ++i) {
        const menu_item& row = page.rows[i];
        out += "<div class=\"row";
        if (row.info) out += " info";
        if (row.heading) out += " heading";
        if (row.sub) out += " sub";
        if (row.big) out += " big";
        if (i == selected) out += " selected";
        out += "\" id=\"r" + std::to_string(i) + "\"><span class=\"label\">" + escape_rml(row.label) + "</span>";
        if (row.value) {
            // No arrows on the row whose key is being captured.
            const bool arrows = row.change && !(capturing && i == selected);
            out += "<span class=\"value\">";
            if (arrows) out += "<span class=\"arrow back\">&lt;&nbsp;&nbsp;</span>";
            out += escape_rml(row.value());
            if (arrows) out += "<span class=\"arrow\">&nbsp;&nbsp;&gt;</span>";
            out += "</span>";
        }
        out += "</div>";
        if (row.status) {
            const std::string status = row.status();
            if (!status.empty()) {
                const bool good = row.status_good && row.status_good();
                out += std::string("<div class=\"row info ") + (good ? "good" : "error") + "\"><span class=\"label\">" +
                       escape_rml(status) + "</span></div>";
            }
        }
    }
    return out;
}

std::string breadcrumb(const std::vector<menu_page>& pages) {
    std::string crumb;
    for (size_t i = 1; i < pages.size(); ++i) {
        if (i > 1) crumb += "  /  ";
        crumb += pages[i].title;
    }
    return crumb;
}

void game_menu::render_page() {
    if (pages.empty() || !ui->menu_doc) return;
    const menu_page& page = pages.back();
    rendered_rows.clear();
    for (const menu_item& row : page.rows) rendered_rows.emplace_back(row.id, row.label);
    rendered_depth = pages.size();
    rendered_title = page.title;

    const bool screen_page = page.screen && ui->screen_doc;
    if (open) {
        Rml::ElementDocument* shown = screen_page ? ui->screen_doc : ui->menu_doc;
        Rml::ElementDocument* other = screen_page ? ui->menu_doc : ui->screen_doc;
        shown->Show();
        if (other) other->Hide();
        if (ui->overlay_doc) ui->overlay_doc->PullToFront();
    }
    sync_text_input();

    if (!screen_page) {
        if (Rml::Element* e = ui->menu_doc->GetElementById("crumb")) e->SetInnerRML(escape_rml(breadcrumb(pages)));
        if (Rml::Element* e = ui->menu_doc->GetElementById("rows"))
            e->SetInnerRML(rows_markup(page, selected, static_cast<bool>(capture_handler)));
        mouse_moved = false;
        fit_rows();
        update_note();
        sync_overlay(false);
        return;
    }

    Rml::Element* screen = ui->screen_doc->GetElementById("screen");
    if (!screen) return;
    screen_height = static_cast<int>(std::lround(layout_height()));
    const auto render = page.screen;
    screen->SetInnerRML(render(selected, gamepad_hints));
    mouse_moved = false;
    ui->screen_doc->UpdateDocument();

    // Keep the selection on a row that the markup really shows.
    if (!row_shown(selected)) {
        int target = -1;
        if (page.initial >= 0 && row_shown(page.initial)) {
            target = page.initial;
        } else {
            for (int i = 0; i < static_cast<int>(page.rows.size()) && target < 0; ++i)
                if (!page.rows[i].info && row_shown(i)) target = i;
        }
        if (target >= 0 && target != selected) {
            selected = target;
            screen->SetInnerRML(render(selected, gamepad_hints));
        }
    }

    if (page.title != scroll_title) {
        scroll_title = page.title;
        scroll_top = 0;
    }
    std::vector<Rml::Element*> areas;
    ui->screen_doc->GetElementsByClassName(areas, "scrolls");
    for (Rml::Element* area : areas) {
        ui->screen_doc->UpdateDocument();
        area->SetScrollTop(scroll_top);
        Rml::Element* chosen = ui->screen_doc->GetElementById(row_id(selected));
        const bool inside = chosen && holds(area, chosen);
        const std::string row_attribute = area->GetAttribute("data-row", "");
        if (!row_attribute.empty() && area->GetNumChildren() > 0) {
            area->SetScrollTop(static_cast<float>(std::atoi(row_attribute.c_str())) *
                               area->GetFirstChild()->GetOffsetHeight());
        } else if (inside) {
            const float s = area->GetScrollTop();
            const float p = chosen->GetAbsoluteTop() - area->GetAbsoluteOffset(Rml::BoxArea::Padding).y + s;
            const float h = chosen->GetOffsetHeight();
            const float c = area->GetClientHeight();
            // Scrolling moves in whole steps of the selected element's height; an element of no
            // height gives no step, and the scroll stays where it is.
            if (h > 0) {
                if (s > p)
                    area->SetScrollTop(std::floor(p / h + 0.01f) * h);
                else if (p + h > s + c)
                    area->SetScrollTop(std::ceil((p + h - c) / h - 0.01f) * h);
            }
        }
        scroll_top = area->GetScrollTop();
        const float top = area->GetAbsoluteOffset(Rml::BoxArea::Padding).y;
        const float client = area->GetClientHeight();
        for (int i = 0; i < area->GetNumChildren(); ++i) {
            Rml::Element* child = area->GetChild(i);
            const float child_top = child->GetAbsoluteTop();
            const bool cut = child_top < top - 0.5f || child_top + child->GetOffsetHeight() > top + client + 0.5f;
            child->SetClass("cut", cut);
        }
        const bool more_up = scroll_top > 0.5f;
        const bool more_down = scroll_top + client < area->GetScrollHeight() - 0.5f;
        for (Rml::Element* e : {area, area->GetParentNode()}) {
            if (!e) continue;
            e->SetClass("more-up", more_up);
            e->SetClass("more-down", more_down);
        }
    }
    sync_overlay(true);
}

void game_menu::apply_language() {
    if (!ui->context) return;
    switch (tr::current()) {
    case 1:
        Rml::SetFontFallbackOrder({"Noto Sans KR", "Noto Sans JP", "Noto Sans SC", "Noto Sans TC", "Noto Sans Cyr"});
        break;
    case 2:
        Rml::SetFontFallbackOrder({"Noto Sans JP", "Noto Sans SC", "Noto Sans TC", "Noto Sans KR", "Noto Sans Cyr"});
        break;
    case 3:
        Rml::SetFontFallbackOrder({"Noto Sans SC", "Noto Sans TC", "Noto Sans JP", "Noto Sans KR", "Noto Sans Cyr"});
        break;
    case 4:
        Rml::SetFontFallbackOrder({"Noto Sans TC", "Noto Sans SC", "Noto Sans JP", "Noto Sans KR", "Noto Sans Cyr"});
        break;
    default:
        Rml::SetFontFallbackOrder({"Noto Sans Cyr", "Noto Sans JP", "Noto Sans KR", "Noto Sans SC", "Noto Sans TC"});
    }
    const std::string body = tr::body_class();
    for (Rml::ElementDocument* doc : {ui->menu_doc, ui->overlay_doc, ui->screen_doc})
        if (doc) doc->SetClassNames(body);
    if (Rml::Element* hint = ui->menu_doc ? ui->menu_doc->GetElementById("hint") : nullptr) {
        auto t = [](tr::text id) { return escape_rml(tr::c_str(id)); };
        hint->SetInnerRML(key_cap(tr::c_str(tr::KEYS_ARROWS)) + " / " + key_cap(tr::c_str(tr::KEYS_DPAD)) + " " +
                          t(tr::HINT_CHOOSE) + " &nbsp;&nbsp;" + key_cap(tr::c_str(tr::KEYS_LEFT_RIGHT)) + " " +
                          t(tr::HINT_CHANGE) + " &nbsp;&nbsp;" + key_cap("Enter") + " / " + key_cap("A") + " " +
                          t(tr::HINT_SELECT) + " &nbsp;&nbsp;" + key_cap("Esc") + " / " + key_cap("B") + " " +
                          t(tr::HINT_BACK));
    }
    Rml::ReleaseFontResources();
    if (open) rebuild();
}
