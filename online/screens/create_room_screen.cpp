// The create-room screen: the title, the name and listed rows, a box of rule rows six high that
// scrolls with markers for the rows out of view, a note about the selected row, the problem
// line, and a bar with the foot hints and the CREATE button. The box's scroll position belongs
// to the page and survives renders, so the box stays put while the selection is outside it.

#include <algorithm>

#include "localisation/tr.h"
#include "menu/markup.h"
#include "online/pages/online_kit.h"
#include "online/pages/online_pages.h"
#include "online/screens/create_room_parts.h"
#include "online/screens/online_screens.h"

namespace online_menu {
namespace {

constexpr int box_rows = 6;
constexpr int row_height_dp = 44;

std::string value_of(const std::vector<menu_item>& rows, int index) {
    if (index < 0 || index >= int(rows.size()) || !rows[size_t(index)].value) return "";
    return rows[size_t(index)].value();
}

std::string note_text(const OnlineSettings& settings, const std::vector<menu_item>& rows, int listed, int create,
                      int sel) {
    if (sel == create) return tr::format(tr::CREATE_RULES_LATER, {{"settings", tr::str(tr::BUTTON_ROOM_SETTINGS)}});
    if (listed >= 0 && sel == listed)
        return tr::str(settings.room_listed != 0 ? tr::LISTED_ON : tr::LISTED_OFF) + ". " +
               tr::str(tr::CREATE_ROOM_NOTE);
    const int row = std::min(std::max(sel, 0), create);
    return row < int(rows.size()) ? rows[size_t(row)].help : "";
}

}  // namespace

std::string create_row(const std::vector<menu_item>& rows, int selected, int index, const std::string& value,
                       bool arrows, const char* classes) {
    const std::string label = index >= 0 && index < int(rows.size()) ? rows[size_t(index)].label : "";
    const std::string cell = arrows ? "<span class=\"arrow back\">\u2039&nbsp;&nbsp;</span>" + escaped(value) +
                                          "<span class=\"arrow\">&nbsp;&nbsp;\u203A</span>"
                                    : value;
    return "<div " + row_markup(index, selected, classes) + "><div class=\"cl\">" + escaped(label) +
           "</div><div class=\"cv\">" + cell + "</div></div>";
}

std::string more_marker(const char* direction, int count, tr::text id) {
    std::string out = std::string("<div class=\"crmore ") + direction + (count >= 1 ? " on" : "") + "\">";
    if (count >= 1)
        out += "<div class=\"chev\"></div><div class=\"crmt\">" +
               escaped(tr::format(id, {{"n", std::to_string(count)}})) + "</div>";
    return out + "</div>";
}

Screen create_room_screen(const OnlineSettings& settings, std::shared_ptr<const std::string> note, int listed_row,
                          int first_rule_row, int create_row_index, std::shared_ptr<int> scroll,
                          std::vector<menu_item> rows) {
    if (!scroll) scroll = std::make_shared<int>(0);
    return [&settings, note, listed_row, first = first_rule_row, create = create_row_index, scroll,
            rows = std::move(rows)](int sel, bool gamepad) {
        std::string out = "<div class=\"scr\"><div class=\"title crtitle\">" + escaped(tr::str(tr::CREATE_ROOM_TITLE)) +
                          "</div><div class=\"crcol\">";
        out += create_row(rows, sel, 0, "<span class=\"fbox\">" + escaped(room_name_or_default(settings)) + "</span>",
                          false, listed_row >= 0 ? "crow" : "crow last");
        if (listed_row >= 0) out += create_row(rows, sel, listed_row, value_of(rows, listed_row), true, "crow last");

        const int n = std::max(0, create - first);
        const int visible = std::min(n, box_rows);
        int& top = *scroll;
        if (sel >= first && sel < create) top = std::min(std::max(top, sel - first - visible + 1), sel - first);
        top = std::clamp(top, 0, n - visible);
        const int above = top, below = n - visible - top;
        const bool markers = n > box_rows;

        out += "<div class=\"crbox\">";
        if (markers) out += more_marker("up", above, tr::CREATE_MORE_ABOVE);
        out += "<div class=\"crlist scrolls\" data-row=\"" + std::to_string(top) +
               "\" style=\"height: " + std::to_string(visible * row_height_dp) + "dp;\">";
        for (int i = first; i < create; ++i) out += create_row(rows, sel, i, value_of(rows, i), true, "crow");
        out += "</div>";
        if (markers) out += more_marker("down", below, tr::CREATE_MORE_BELOW);
        out += "</div>";

        out += "<div class=\"crstrip\"><div>" + escaped(note_text(settings, rows, listed_row, create, sel)) +
               "</div></div>";
        if (note && !note->empty()) out += "<div class=\"problem crproblem\">" + escaped(*note) + "</div>";

        Hint first_hint{"A", "Enter", tr::line(tr::HINT_CHANGE_NAME)};
        if (sel == create)
            first_hint.label = tr::line(tr::HINT_CREATE);
        else if (sel != 0)
            first_hint = {"\u2039 \u203A", "\u2039 \u203A", tr::line(tr::HINT_CHANGE)};
        const std::string foot = foot_hints(gamepad, {first_hint, {"B", "Esc", tr::line(tr::HINT_BACK)}});
        const size_t open_end = foot.find('>');
        out += "</div><div class=\"crbar\"><div class=\"foot crfoot\"" +
               (open_end == std::string::npos ? std::string("></div>") : foot.substr(open_end));
        out +=
            "<div " + row_markup(create, sel, "btn crgo") + ">" + escaped(tr::str(tr::BUTTON_CREATE)) + "</div></div>";
        return out + "</div>";
    };
}

}  // namespace online_menu
