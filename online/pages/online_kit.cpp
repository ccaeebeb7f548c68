#include "online/pages/online_kit.h"

#include "localisation/lookup.h"
#include "menu/markup.h"

namespace online_menu {

std::string flag_image(const std::string& code, const std::string& classes) {
    if (code.size() != 2) return "";
    // Bit 5 lowers letters; any other byte changes too and then matches no entry.
    const char lower[2] = {static_cast<char>(code[0] | 0x20), static_cast<char>(code[1] | 0x20)};
    if (country_index(std::string_view(lower, 2)) < 0) return "";
    return "<img class=\"" + classes + "\" sprite=\"flag-" + std::string(lower, 2) + "\"/>";
}

std::string foot_hints(bool gamepad, std::initializer_list<Hint> hints) {
    std::string out = "<div class=\"foot\">";
    for (const Hint& hint : hints) {
        const char* key = gamepad ? hint.pad_key : hint.keyboard_key;
        if (!key || !*key) continue;
        out += "<div class=\"hint\"><div class=\"key\">" + escaped(key) + "</div><div>" + escaped(hint.label.text()) +
               "</div></div>";
    }
    return out + "</div>";
}

std::string steps_markup(const std::vector<Step>& steps) {
    static const char* const suffix[] = {"", " now", " done", " bad"};
    static const char* const mark[] = {"", "<div class=\"pip\"></div>", "<img src=\"check.bmp\"/>", "\u00D7"};
    std::string out = "<div class=\"steps\">";
    for (size_t i = 0; i < steps.size(); ++i) {
        const int state = steps[i].state >= step_waiting && steps[i].state <= step_bad ? steps[i].state : step_waiting;
        out += std::string("<div class=\"st") + suffix[state] + "\"><div class=\"dot\">" + mark[state] +
               "</div><div class=\"lbl\">" + escaped(steps[i].label) + "</div></div>";
        if (i + 1 < steps.size())
            out += state == step_done ? "<div class=\"ln done\"></div>" : "<div class=\"ln\"></div>";
    }
    return out + "</div>";
}

std::string code_boxes(const std::string& text, size_t count, const std::string& size, bool caret, bool dash,
                       const std::string& filled) {
    std::string out = size == "nm" ? "<div class=\"codes name\">" : "<div class=\"codes\">";
    for (size_t i = 0; i < count; ++i) {
        if (dash && i == 3) out += size == "big" ? "<div class=\"dash y\"></div>" : "<div class=\"dash\"></div>";
        std::string classes = size.empty() ? "box" : "box " + size;
        std::string content;
        if (i < text.size()) {
            if (!filled.empty()) classes += " " + filled;
            content = escaped(std::string_view(text).substr(i, 1));
        } else if (i == text.size() && caret) {
            classes += " on";
            content = "<div class=\"caret\"></div>";
        }
        out += "<div class=\"" + classes + "\">" + content + "</div>";
    }
    return out + "</div>";
}

std::string screen_keyboard(const std::string& alphabet, size_t columns, int selected, bool ok,
                            const std::string& classes) {
    const size_t n = alphabet.size();
    if (columns == 0) columns = 1;
    // The special keys share the last letters' row only while that row stays shorter than a
    // full one; otherwise they get a row of their own.
    const size_t rows = (n + 1 + (ok ? 1 : 0)) / columns + 1;
    std::string out = "<div class=\"kb " + classes + "\">";
    size_t next = 0;
    for (size_t r = 0; r < rows; ++r) {
        out += "<div class=\"kbrow\">";
        for (size_t c = 0; c < columns && next < n; ++c, ++next)
            out += "<div " + row_markup(int(next), selected, "k") + ">" +
                   escaped(std::string_view(alphabet).substr(next, 1)) + "</div>";
        if (r + 1 == rows) {
            out += "<div " + row_markup(int(n), selected, "k wide") + ">" + escaped(tr::str(tr::KEY_DELETE)) + "</div>";
            if (ok)
                out +=
                    "<div " + row_markup(int(n + 1), selected, "k ok") + ">" + escaped(tr::str(tr::KEY_OK)) + "</div>";
        }
        out += "</div>";
    }
    return out + "</div>";
}

std::string filter_button(int index, tr::text label, bool on, int selected) {
    return "<div " + row_markup(index, selected, on ? "bf on" : "bf") + ">" + escaped(tr::str(label)) + "</div>";
}

std::string room_title(const Online::RoomRow& room) {
    if (room.random) return tr::str(tr::QUICK_MATCH_TAG);
    if (!room.name.empty()) return room.name;
    return tr::format(tr::HOSTS_ROOM, {{"name", room.names[0]}});
}

}  // namespace online_menu
