// A line: a message made in one place and shown later, rendered when it is shown: in the
// current language for the screen, in English for the log. It holds a text id with named
// arguments, or a raw English text (a failure text of the network layers, or a plain value such
// as a player's name).
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "localisation/text.h"

namespace tr {

struct line {
    // A text id, or -1 when the line carries a raw text instead.
    int id = -1;
    // The raw text, used only when id is -1.
    std::string raw;
    // The named arguments in the order given: a place name without braces and its value, which
    // is itself a line (a plain string is a line made by from_text).
    std::vector<std::pair<std::string, line>> args;

    // A cleared line: no id, no text, no arguments; it renders as "".
    line() = default;
    line(tr::text id, std::initializer_list<std::pair<const char*, line>> args = {});

    static line from_text(std::string raw);

    void clear();
    // Whether the line holds anything: an id or a raw text.
    bool empty() const { return id < 0 && raw.empty(); }

    // Rendered in a language (0 to 13): each argument in the same language, then the id's
    // template filled. A raw text is shown as it is in English; in any other language a raw
    // text that is a known network failure (tr::from_net_error) is translated.
    std::string text_in(int language) const;
    // For the screen, in the current language.
    std::string text() const;
    // For the log, in English.
    std::string english() const;
};

}  // namespace tr
