#include "ui/selector.h"

#include <cctype>

#include "ui/ascii.h"
#include "ui/element.h"

namespace ui {
namespace {

bool is_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool parse_compound(std::string_view text, size_t& pos, CompoundSelector& out, std::string& error) {
    const size_t start = pos;
    auto ident = [&]() {
        const size_t s = pos;
        while (pos < text.size() && is_ident_char(text[pos])) ++pos;
        return text.substr(s, pos - s);
    };
    if (pos < text.size() && text[pos] == '*') {
        ++pos;
    } else if (pos < text.size() && is_ident_char(text[pos])) {
        out.tag = lower_ascii(ident());
    }
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '#' || c == '.' || c == ':') {
            ++pos;
            if (c == ':' && pos < text.size() && text[pos] == ':') ++pos;
            const std::string_view name = ident();
            if (name.empty()) {
                error = "a selector has an empty name after '" + std::string(1, c) + "'";
                return false;
            }
            if (c == '#')
                out.id = std::string(name);
            else if (c == '.')
                out.classes.emplace_back(name);
            else if (lower_ascii(name) == "hover")
                out.hover = true;
            else
                out.never = true;
            continue;
        }
        break;
    }
    if (pos == start) {
        error = "a selector cannot start with '" + std::string(1, text[pos]) + "'";
        return false;
    }
    return true;
}

bool parse_one(std::string_view text, Selector& out, std::string& error) {
    size_t pos = 0;
    auto skip_space = [&] {
        bool any = false;
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos, any = true;
        return any;
    };
    skip_space();
    if (pos >= text.size()) {
        error = "an empty selector";
        return false;
    }
    for (;;) {
        CompoundSelector compound;
        if (!parse_compound(text, pos, compound, error)) return false;
        out.parts.push_back(std::move(compound));
        const bool space = skip_space();
        if (pos >= text.size()) break;
        if (text[pos] == '>') {
            ++pos;
            skip_space();
            out.combinators.push_back(Combinator::Child);
        } else if (space) {
            out.combinators.push_back(Combinator::Descendant);
        } else {
            error = "a selector holds '" + std::string(1, text[pos]) + "', which it cannot read";
            return false;
        }
        if (pos >= text.size()) {
            error = "a selector ends with a combinator";
            return false;
        }
    }
    uint32_t ids = 0, classes = 0, types = 0;
    for (const CompoundSelector& c : out.parts) {
        ids += c.id.empty() ? 0 : 1;
        classes += static_cast<uint32_t>(c.classes.size()) + (c.hover ? 1 : 0);
        types += c.tag.empty() ? 0 : 1;
    }
    out.specificity = (ids << 20) | (classes << 10) | types;
    return true;
}

// Whether parts[0..index] match, parts[index] against element.
bool match_from(const Selector& s, int index, const Rml::Element* element) {
    if (!matches(s.parts[index], *element)) return false;
    if (index == 0) return true;
    const Combinator combinator = s.combinators[index - 1];
    for (const Rml::Element* up = element->GetParentNode(); up; up = up->GetParentNode()) {
        if (match_from(s, index - 1, up)) return true;
        if (combinator == Combinator::Child) return false;
    }
    return false;
}

}  // namespace

bool parse_selector_list(std::string_view text, std::vector<Selector>& out, std::string& error) {
    std::vector<Selector> parsed;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        Selector s;
        if (!parse_one(text.substr(start, comma - start), s, error)) return false;
        parsed.push_back(std::move(s));
        start = comma + 1;
    }
    for (Selector& s : parsed) out.push_back(std::move(s));
    return true;
}

bool matches(const CompoundSelector& c, const Rml::Element& element) {
    if (c.never) return false;
    if (!c.tag.empty() && c.tag != element.GetTagName()) return false;
    if (!c.id.empty() && c.id != element.GetId()) return false;
    for (const std::string& cls : c.classes)
        if (!element.IsClassSet(cls)) return false;
    if (c.hover && !element.IsPseudoClassSet("hover")) return false;
    return true;
}

bool matches(const Selector& selector, const Rml::Element& element) {
    return match_from(selector, static_cast<int>(selector.parts.size()) - 1, &element);
}

}  // namespace ui
