#include "menu/game_menu.h"
#include "menu/markup.h"
#include "menu/page_markup.h"

namespace {

std::string span_markup(const std::string& text) { return text.empty() ? "" : "<span>" + escape_rml(text) + "</span>"; }

}  // namespace

std::string banner_markup(const std::string& title, const std::string& sub, const std::string& button) {
    if (title.empty()) return "";
    std::string out = "<div class=\"in\"><div class=\"title\">" + escape_rml(title);
    if (!button.empty()) {
        // A lone sign (+, ?) gets a cap of its own shape.
        const unsigned char c = static_cast<unsigned char>(button[0]);
        const bool sign =
            button.size() == 1 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        out += "<span class=\"button\"><span class=\"k" + std::string(sign ? " sign" : "") + "\">" +
               escape_rml(button) + "</span></span>";
    }
    out += "</div>";
    if (!sub.empty()) out += "<div class=\"sub\">" + escape_rml(sub) + "</div>";
    return out + "</div>";
}

std::string notice_markup(const std::string& title, const std::string& text, const std::string& small) {
    if (title.empty()) return "";
    std::string out =
        "<div class=\"card\"><div class=\"spin\"></div><div class=\"title\">" + escape_rml(title) + "</div>";
    if (!text.empty()) out += "<div class=\"sub\">" + escape_rml(text) + "</div>";
    if (!small.empty()) out += "<div class=\"small\">" + escape_rml(small) + "</div>";
    return out + "</div>";
}

void game_menu::toast(const std::string& text, double seconds) {
    if (!ui->overlay_doc) return;
    if (Rml::Element* e = ui->overlay_doc->GetElementById("toast")) e->SetInnerRML(span_markup(text));
    toast_text = text;
    toast_until = 0;
    toast_left = text.empty() ? 0 : seconds;
    sync_overlay(true);
}

void game_menu::notice(const std::string& title, const std::string& text, const std::string& small) {
    const std::string key = title + "\n" + text + "\n" + small;
    if (!ui->overlay_doc || key == notice_key) return;
    notice_key = key;
    if (Rml::Element* e = ui->overlay_doc->GetElementById("notice")) {
        e->SetInnerRML(notice_markup(title, text, small));
        e->SetProperty("visibility", title.empty() ? "hidden" : "visible");
    }
    sync_overlay(true);
}

void game_menu::banner(const std::string& title, const std::string& sub, const std::string& button, bool high) {
    const std::string key = title + "\n" + sub + "\n" + button + (high ? "\nhigh" : "");
    if (!ui->overlay_doc || key == banner_key) return;
    banner_key = key;
    if (Rml::Element* e = ui->overlay_doc->GetElementById("banner")) {
        e->SetInnerRML(banner_markup(title, sub, button));
        e->SetProperty("visibility", title.empty() ? "hidden" : "visible");
        e->SetClass("high", high);
    }
}

void game_menu::sync_overlay(bool force) {
    if (!ui->overlay_doc) return;
    const bool notice_present = notice_key != "\n\n";
    const bool vs_up = vs_until != 0;
    const bool notes = page_notes();
    const bool toast_seen = !toast_text.empty() && !notice_present && !vs_up && !notes;
    std::string key;
    key += notes ? 'o' : '-';
    key += toast_seen ? 'v' : '-';
    key += notice_present ? 'l' : '-';
    key += vs_up ? 's' : '-';
    key += toast_text + "\n" + notice_key;
    Rml::ElementDocument& o = *ui->overlay_doc;
    // Over an open page the toast and the notice keep clear of its rows: beside the panel of a
    // page of rows, along the top of a full-window screen.
    const bool over_rows = open && !pages.empty() && page_document() == ui->menu_doc;
    const bool over_screen = open && !pages.empty() && !over_rows;
    for (const char* id : {"toast", "notice"})
        if (Rml::Element* e = o.GetElementById(id)) {
            e->SetClass("over-rows", over_rows);
            e->SetClass("over-screen", over_screen);
        }
    if (!force && key == overlay_key) return;
    overlay_key = key;

    if (Rml::Element* e = o.GetElementById("toast")) e->SetProperty("visibility", toast_seen ? "visible" : "hidden");
    if (Rml::Element* e = o.GetElementById("banner")) {
        e->SetClass("low", notice_present);
        e->SetClass("vs", vs_up && !notice_present);
    }
    if (Rml::Element* e = o.GetElementById("notice"))
        e->SetProperty("visibility", notice_present && !notes ? "visible" : "hidden");
    if (!notes || !ui->screen_doc) return;
    std::string note = toast_text;
    const bool from_notice = note.empty() && notice_present;
    if (from_notice) {
        const size_t first = notice_key.find('\n');
        const size_t second = notice_key.find('\n', first + 1);
        note = notice_key.substr(0, first);
        const std::string text = notice_key.substr(first + 1, second - first - 1);
        if (!text.empty()) note += ": " + text;
    }
    if (Rml::Element* e = ui->screen_doc->GetElementById("pagenote")) {
        e->SetInnerRML(span_markup(note));
        e->SetClass("on", !note.empty());
        e->SetClass("notice", from_notice);
    }
    if (Rml::Element* e = ui->screen_doc->GetElementById("pagehelp"))
        e->SetProperty("display", note.empty() ? "block" : "none");
    // The note stands where the help and the key hints were, below the rows.
    if (Rml::Element* e = ui->screen_doc->GetElementById("screen")) e->SetClass("noted", !note.empty());
}
