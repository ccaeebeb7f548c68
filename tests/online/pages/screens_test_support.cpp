#include "tests/online/pages/screens_test_support.h"

namespace screenstest {

std::string steps_of(const std::string& markup) {
    std::string out;
    const std::string open = "<div class=\"st";
    for (size_t at = markup.find(open); at != std::string::npos; at = markup.find(open, at + 1)) {
        const size_t classes_end = markup.find('"', at + open.size());
        std::string state = markup.substr(at + open.size(), classes_end - at - open.size());
        if (state.empty())
            state = "waiting";
        else if (state[0] == ' ')
            state = state.substr(1);
        else
            continue;  // "steps", "stepsat", "stat", ...
        const std::string lbl = "<div class=\"lbl\">";
        const size_t label = markup.find(lbl, at) + lbl.size();
        if (!out.empty()) out += ", ";
        out += markup.substr(label, markup.find('<', label) - label) + " " + state;
    }
    return out;
}

std::string element_of(const std::string& markup, const std::string& classes) {
    const std::string open = "<div class=\"" + classes + "\">";
    const size_t at = markup.find(open);
    if (at == std::string::npos) return "<none>";
    // Counts nested divs to find the matching close.
    int depth = 1;
    size_t pos = at + open.size();
    const size_t start = pos;
    while (depth > 0) {
        const size_t next_open = markup.find("<div", pos), next_close = markup.find("</div>", pos);
        if (next_close == std::string::npos) return "<unclosed>";
        if (next_open != std::string::npos && next_open < next_close) {
            ++depth;
            pos = next_open + 4;
        } else {
            if (--depth == 0) return markup.substr(start, next_close - start);
            pos = next_close + 6;
        }
    }
    return "<none>";
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool before(const std::string& text, const std::string& first, const std::string& second) {
    const size_t a = text.find(first), b = text.find(second);
    return a != std::string::npos && b != std::string::npos && a < b;
}

}  // namespace screenstest
