// The markup reader of the document engine: a small, forgiving HTML-like parser that reports
// elements and text to a handler. It never fails: what it cannot read becomes text or a warning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct MarkupAttribute {
    std::string name;   // lower case
    std::string value;  // entities decoded
};

// Receives balanced calls: every open_element is matched by one close_element of the same tag.
class MarkupHandler {
public:
    virtual ~MarkupHandler() = default;
    virtual void open_element(const std::string& tag, std::vector<MarkupAttribute>& attributes) = 0;
    virtual void close_element(const std::string& tag) = 0;
    // Entities are decoded; the contents of style and script elements come through raw.
    virtual void text(const std::string& text) = 0;
};

// Void elements (img, br, link, meta, hr, input) and self-closed tags close at once; a closing
// tag that matches no open element is ignored; one that matches an outer element closes the
// elements inside it; elements still open at the end are closed. Problems are appended to
// warnings when it is given.
void parse_markup(std::string_view markup, MarkupHandler& handler, std::vector<std::string>* warnings = nullptr);

// &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric references; an unknown or unterminated
// reference stays as written.
std::string decode_entities(std::string_view text);

}  // namespace ui
