// Small pieces the status screens share: an element of one class around markup, a button on a
// page row, the status line, and the minutes and seconds of a duration.
#pragma once

#include <cstdio>
#include <string>

#include "localisation/lookup.h"
#include "menu/markup.h"

namespace online_menu {

// <div class="classes">inner</div>; `inner` is markup, placed as it is.
inline std::string element(const char* classes, const std::string& inner) {
    return std::string("<div class=\"") + classes + "\">" + inner + "</div>";
}

// A selectable button for the page's row `row`, its caption escaped.
inline std::string button(int row, int selected, tr::text caption) {
    return "<div " + row_markup(row, selected, "btn") + ">" + escaped(tr::str(caption)) + "</div>";
}

// The frame's outer part: the column's content, then the foot inside the screen.
inline std::string framed(const std::string& column, const std::string& foot) {
    return "<div class=\"scr\"><div class=\"col\">" + column + "</div>" + foot + "</div>";
}

// "m:ss", minutes as many as there are.
inline std::string minutes_seconds(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// The middle of a names line: VS before any match is won, else the two counts.
inline std::string score_middle(int left, int right) {
    if (left + right < 1) return "<div class=\"vs\">VS</div>";
    return "<div class=\"score\">" + std::to_string(left) + " \u2013 " + std::to_string(right) + "</div>";
}

// A problem line when there is one.
inline std::string problem_line(const std::string& text) {
    return text.empty() ? std::string() : element("problem", escaped(text));
}

}  // namespace online_menu
