#include "ui/properties.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ui/ascii.h"

namespace ui {
namespace {

enum class Kind : uint8_t {
    Keyword,
    LengthAuto,
    LengthNone,
    Length,
    BorderWidth,
    Number,
    ZIndex,
    Colour,
    FontFamily,
    FontSize,
    FontWeight,
    LineHeight,
    Decorator,
};

struct PropertyInfo {
    const char* name;
    Kind kind;
    bool inherited;
    const char* keywords;  // blank-separated, in the order of the property's enumeration
};

// Indexed by PropertyId.
constexpr std::array<PropertyInfo, static_cast<size_t>(PropertyId::Count)> properties = {{
    {"display", Kind::Keyword, false, "inline block inline-block none"},
    {"position", Kind::Keyword, false, "static relative absolute fixed"},
    {"top", Kind::LengthAuto, false, nullptr},
    {"right", Kind::LengthAuto, false, nullptr},
    {"bottom", Kind::LengthAuto, false, nullptr},
    {"left", Kind::LengthAuto, false, nullptr},
    {"z-index", Kind::ZIndex, false, nullptr},
    {"width", Kind::LengthAuto, false, nullptr},
    {"height", Kind::LengthAuto, false, nullptr},
    {"min-width", Kind::Length, false, nullptr},
    {"max-width", Kind::LengthNone, false, nullptr},
    {"min-height", Kind::Length, false, nullptr},
    {"max-height", Kind::LengthNone, false, nullptr},
    {"box-sizing", Kind::Keyword, false, "content-box border-box"},
    {"margin-top", Kind::LengthAuto, false, nullptr},
    {"margin-right", Kind::LengthAuto, false, nullptr},
    {"margin-bottom", Kind::LengthAuto, false, nullptr},
    {"margin-left", Kind::LengthAuto, false, nullptr},
    {"padding-top", Kind::Length, false, nullptr},
    {"padding-right", Kind::Length, false, nullptr},
    {"padding-bottom", Kind::Length, false, nullptr},
    {"padding-left", Kind::Length, false, nullptr},
    {"border-top-width", Kind::BorderWidth, false, nullptr},
    {"border-right-width", Kind::BorderWidth, false, nullptr},
    {"border-bottom-width", Kind::BorderWidth, false, nullptr},
    {"border-left-width", Kind::BorderWidth, false, nullptr},
    {"border-top-color", Kind::Colour, false, nullptr},
    {"border-right-color", Kind::Colour, false, nullptr},
    {"border-bottom-color", Kind::Colour, false, nullptr},
    {"border-left-color", Kind::Colour, false, nullptr},
    {"overflow-x", Kind::Keyword, false, "visible hidden auto scroll"},
    {"overflow-y", Kind::Keyword, false, "visible hidden auto scroll"},
    {"visibility", Kind::Keyword, true, "visible hidden"},
    {"opacity", Kind::Number, false, nullptr},
    {"pointer-events", Kind::Keyword, true, "auto none"},
    {"color", Kind::Colour, true, nullptr},
    {"background-color", Kind::Colour, false, nullptr},
    {"decorator", Kind::Decorator, false, nullptr},
    {"font-family", Kind::FontFamily, true, nullptr},
    {"font-size", Kind::FontSize, true, nullptr},
    {"font-weight", Kind::FontWeight, true, nullptr},
    {"font-style", Kind::Keyword, true, "normal italic"},
    {"line-height", Kind::LineHeight, true, nullptr},
    {"text-align", Kind::Keyword, true, "left right center justify"},
    {"white-space", Kind::Keyword, true, "normal nowrap"},
    {"vertical-align", Kind::Keyword, false, "baseline middle top bottom text-top text-bottom"},
}};

// Splits at blanks outside parentheses.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size()) break;
        const size_t start = i;
        int depth = 0;
        while (i < s.size() && (depth > 0 || !std::isspace(static_cast<unsigned char>(s[i])))) {
            if (s[i] == '(') ++depth;
            if (s[i] == ')' && depth > 0) --depth;
            ++i;
        }
        words.push_back(s.substr(start, i - start));
    }
    return words;
}

bool parse_float(std::string_view s, float& out, size_t& used) {
    // from_chars never looks at the locale.
    const char* first = s.data();
    if (!s.empty() && s[0] == '+') ++first;
    const auto result = std::from_chars(first, s.data() + s.size(), out);
    if (result.ec != std::errc() || !std::isfinite(out)) return false;
    used = static_cast<size_t>(result.ptr - s.data());
    return true;
}

// A number with an optional unit: px, dp, % or none.
bool parse_dimension(std::string_view s, PropertyValue& out) {
    float number;
    size_t used;
    if (!parse_float(s, number, used)) return false;
    const std::string unit = lower_ascii(s.substr(used));
    out.number = number;
    if (unit == "px")
        out.unit = Unit::Px;
    else if (unit == "dp")
        out.unit = Unit::Dp;
    else if (unit == "%")
        out.unit = Unit::Percent;
    else if (unit.empty())
        out.unit = Unit::Number;
    else
        return false;
    return true;
}

bool parse_length(std::string_view s, bool allow_percent, PropertyValue& out) {
    if (!parse_dimension(s, out)) return false;
    if (out.unit == Unit::Number) {
        // Only a bare zero needs no unit.
        if (out.number != 0) return false;
        out.unit = Unit::Px;
    }
    return allow_percent || out.unit != Unit::Percent;
}

int keyword_index(const char* keywords, std::string_view word) {
    const std::string w = lower_ascii(word);
    int index = 0;
    const char* p = keywords;
    while (*p) {
        const char* end = std::strchr(p, ' ');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (w.size() == len && std::memcmp(w.data(), p, len) == 0) return index;
        ++index;
        if (!end) break;
        p = end + 1;
    }
    return -1;
}

struct NamedColour {
    const char* name;
    Rml::Colourb colour;
};

constexpr NamedColour named_colours[] = {
    {"transparent", {0, 0, 0, 0}},    {"black", {0, 0, 0, 255}},      {"white", {255, 255, 255, 255}},
    {"red", {255, 0, 0, 255}},        {"green", {0, 128, 0, 255}},    {"blue", {0, 0, 255, 255}},
    {"yellow", {255, 255, 0, 255}},   {"gray", {128, 128, 128, 255}}, {"grey", {128, 128, 128, 255}},
    {"silver", {192, 192, 192, 255}}, {"maroon", {128, 0, 0, 255}},   {"purple", {128, 0, 128, 255}},
    {"fuchsia", {255, 0, 255, 255}},  {"lime", {0, 255, 0, 255}},     {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},       {"teal", {0, 128, 128, 255}},   {"aqua", {0, 255, 255, 255}},
    {"orange", {255, 165, 0, 255}},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_decorator(std::string_view s, PropertyValue& out) {
    const std::string l = lower_ascii(s);
    if (l == "none") {
        out.unit = Unit::Decorator;
        out.decorator = DecoratorKind::None;
        return true;
    }
    const size_t open = s.find('(');
    if (open == std::string_view::npos || s.back() != ')') return false;
    const std::string name = lower_ascii(trim_space(s.substr(0, open)));
    const std::string_view args = trim_space(s.substr(open + 1, s.size() - open - 2));
    out.unit = Unit::Decorator;
    if (name == "image") {
        std::string_view source = args;
        if (source.size() >= 2 && (source.front() == '"' || source.front() == '\'') && source.back() == source.front())
            source = source.substr(1, source.size() - 2);
        if (source.empty()) return false;
        out.decorator = DecoratorKind::Image;
        out.text = std::string(source);
        return true;
    }
    if (name == "vertical-gradient" || name == "horizontal-gradient") {
        const auto colours = split_words(args);
        if (colours.size() != 2 || !parse_colour(colours[0], out.colour) || !parse_colour(colours[1], out.colour2))
            return false;
        out.decorator = name[0] == 'v' ? DecoratorKind::VerticalGradient : DecoratorKind::HorizontalGradient;
        return true;
    }
    return false;
}

std::string normalise_family_list(std::string_view s) {
    std::string out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) comma = s.size();
        std::string_view family = trim_space(s.substr(start, comma - start));
        if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') && family.back() == family.front())
            family = family.substr(1, family.size() - 2);
        if (!family.empty()) {
            if (!out.empty()) out += ',';
            out += family;
        }
        start = comma + 1;
    }
    return out;
}

// Reads one longhand value.
bool parse_value(PropertyId id, std::string_view text, PropertyValue& out) {
    const PropertyInfo& info = properties[static_cast<size_t>(id)];
    text = trim_space(text);
    if (text.empty()) return false;
    const std::string l = lower_ascii(text);
    if (l == "inherit") {
        out.unit = Unit::Inherit;
        return true;
    }
    switch (info.kind) {
    case Kind::Keyword: {
        const int index = keyword_index(info.keywords, text);
        if (index < 0) return false;
        out.unit = Unit::Keyword;
        out.number = static_cast<float>(index);
        return true;
    }
    case Kind::LengthAuto:
        if (l == "auto") {
            out.unit = Unit::Auto;
            return true;
        }
        return parse_length(text, true, out);
    case Kind::LengthNone:
        if (l == "none") {
            out.unit = Unit::Auto;
            return true;
        }
        return parse_length(text, true, out);
    case Kind::Length: return parse_length(text, true, out);
    case Kind::BorderWidth: return parse_length(text, false, out) && out.number >= 0;
    case Kind::Number:
        if (!parse_dimension(text, out)) return false;
        if (out.unit == Unit::Percent) out.number /= 100.0f, out.unit = Unit::Number;
        return out.unit == Unit::Number;
    case Kind::ZIndex:
        if (l == "auto") {
            out.unit = Unit::Auto;
            return true;
        }
        return parse_dimension(text, out) && out.unit == Unit::Number && out.number == std::floor(out.number);
    case Kind::Colour: out.unit = Unit::Colour; return parse_colour(text, out.colour);
    case Kind::FontFamily:
        out.unit = Unit::Text;
        out.text = normalise_family_list(text);
        return !out.text.empty();
    case Kind::FontSize: return parse_length(text, true, out) && out.number > 0;
    case Kind::FontWeight:
        if (l == "normal")
            out.number = 400;
        else if (l == "bold")
            out.number = 700;
        else if (!parse_dimension(text, out) || out.unit != Unit::Number || out.number < 1 || out.number > 1000)
            return false;
        out.unit = Unit::Number;
        return true;
    case Kind::LineHeight:
        if (l == "normal") {
            out.unit = Unit::Auto;
            return true;
        }
        return parse_dimension(text, out) && out.number >= 0;
    case Kind::Decorator: return parse_decorator(text, out);
    }
    return false;
}

bool find_longhand(std::string_view name, PropertyId& id) {
    for (size_t i = 0; i < properties.size(); ++i) {
        if (name == properties[i].name) {
            id = static_cast<PropertyId>(i);
            return true;
        }
    }
    return false;
}

constexpr PropertyId margin_ids[] = {PropertyId::MarginTop, PropertyId::MarginRight, PropertyId::MarginBottom,
                                     PropertyId::MarginLeft};
constexpr PropertyId padding_ids[] = {PropertyId::PaddingTop, PropertyId::PaddingRight, PropertyId::PaddingBottom,
                                      PropertyId::PaddingLeft};
constexpr PropertyId border_width_ids[] = {PropertyId::BorderTopWidth, PropertyId::BorderRightWidth,
                                           PropertyId::BorderBottomWidth, PropertyId::BorderLeftWidth};
constexpr PropertyId border_colour_ids[] = {PropertyId::BorderTopColor, PropertyId::BorderRightColor,
                                            PropertyId::BorderBottomColor, PropertyId::BorderLeftColor};

// One to four values for the four edges, as CSS repeats them.
bool parse_edges(const PropertyId (&ids)[4], std::string_view text, Declarations& out) {
    const auto words = split_words(text);
    if (words.empty() || words.size() > 4) return false;
    static constexpr int source[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    PropertyValue values[4];
    for (size_t i = 0; i < words.size(); ++i)
        if (!parse_value(ids[i], words[i], values[i])) return false;
    for (int edge = 0; edge < 4; ++edge) out.push_back({ids[edge], values[source[words.size() - 1][edge]]});
    return true;
}

// A border: a width, an optional style word and a colour, in any order.
bool parse_border(std::string_view text, const std::vector<int>& edges, Declarations& out) {
    PropertyValue width, colour;
    bool has_width = false, has_colour = false;
    for (std::string_view word : split_words(text)) {
        const std::string l = lower_ascii(word);
        if (l == "solid" || l == "none") {
            if (l == "none") {
                width.unit = Unit::Px, width.number = 0, has_width = true;
            }
            continue;
        }
        if (!has_width && parse_value(PropertyId::BorderTopWidth, word, width)) {
            has_width = true;
            continue;
        }
        if (!has_colour && parse_colour(word, colour.colour)) {
            colour.unit = Unit::Colour;
            has_colour = true;
            continue;
        }
        return false;
    }
    if (!has_width && !has_colour) return false;
    for (int edge : edges) {
        if (has_width) out.push_back({border_width_ids[edge], width});
        if (has_colour) out.push_back({border_colour_ids[edge], colour});
    }
    return true;
}

bool parse_shorthand(const std::string& name, std::string_view value, Declarations& out, bool& known) {
    known = true;
    if (name == "margin") return parse_edges(margin_ids, value, out);
    if (name == "padding") return parse_edges(padding_ids, value, out);
    if (name == "border-width") return parse_edges(border_width_ids, value, out);
    if (name == "border-color") return parse_edges(border_colour_ids, value, out);
    if (name == "border") return parse_border(value, {0, 1, 2, 3}, out);
    if (name == "border-top") return parse_border(value, {0}, out);
    if (name == "border-right") return parse_border(value, {1}, out);
    if (name == "border-bottom") return parse_border(value, {2}, out);
    if (name == "border-left") return parse_border(value, {3}, out);
    if (name == "overflow") {
        const auto words = split_words(value);
        if (words.empty() || words.size() > 2) return false;
        PropertyValue x, y;
        if (!parse_value(PropertyId::OverflowX, words[0], x) ||
            !parse_value(PropertyId::OverflowY, words.size() > 1 ? words[1] : words[0], y))
            return false;
        out.push_back({PropertyId::OverflowX, x});
        out.push_back({PropertyId::OverflowY, y});
        return true;
    }
    if (name == "background") {
        PropertyValue colour;
        if (!parse_value(PropertyId::BackgroundColor, value, colour)) return false;
        out.push_back({PropertyId::BackgroundColor, colour});
        return true;
    }
    known = false;
    return false;
}

}  // namespace

bool parse_colour(std::string_view text, Rml::Colourb& out) {
    text = trim_space(text);
    if (text.empty()) return false;
    if (text[0] == '#') {
        const std::string_view hex = text.substr(1);
        for (char c : hex)
            if (hex_digit(c) < 0) return false;
        const auto pair = [&](size_t i) {
            return static_cast<uint8_t>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1]));
        };
        const auto single = [&](size_t i) { return static_cast<uint8_t>(hex_digit(hex[i]) * 17); };
        if (hex.size() == 3 || hex.size() == 4) {
            out = {single(0), single(1), single(2), hex.size() == 4 ? single(3) : uint8_t(255)};
            return true;
        }
        if (hex.size() == 6 || hex.size() == 8) {
            out = {pair(0), pair(2), pair(4), hex.size() == 8 ? pair(6) : uint8_t(255)};
            return true;
        }
        return false;
    }
    const std::string l = lower_ascii(text);
    if (l.starts_with("rgb(") || l.starts_with("rgba(")) {
        if (l.back() != ')') return false;
        const size_t open = l.find('(');
        std::string args = l.substr(open + 1, l.size() - open - 2);
        for (char& c : args)
            if (c == ',' || c == '/') c = ' ';
        const auto words = split_words(args);
        if (words.size() != 3 && words.size() != 4) return false;
        float channel[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < words.size(); ++i) {
            PropertyValue v;
            if (!parse_dimension(words[i], v)) return false;
            if (v.unit == Unit::Percent)
                v.number = (i < 3 ? 255.0f : 1.0f) * v.number / 100.0f;
            else if (v.unit != Unit::Number)
                return false;
            channel[i] = v.number;
        }
        const auto byte = [](float v, float scale) {
            return static_cast<uint8_t>(std::lround(std::clamp(v * scale, 0.0f, 255.0f)));
        };
        out = {byte(channel[0], 1), byte(channel[1], 1), byte(channel[2], 1), byte(channel[3], 255)};
        return true;
    }
    for (const NamedColour& named : named_colours) {
        if (l == named.name) {
            out = named.colour;
            return true;
        }
    }
    return false;
}

bool parse_declaration(std::string_view name, std::string_view value, Declarations& out, std::string& error) {
    const std::string l = lower_ascii(trim_space(name));
    value = trim_space(value);
    PropertyId id;
    if (find_longhand(l, id)) {
        PropertyValue parsed;
        if (!parse_value(id, value, parsed)) {
            error = "'" + std::string(value) + "' is not a value of " + l;
            return false;
        }
        out.push_back({id, std::move(parsed)});
        return true;
    }
    bool known;
    const size_t before = out.size();
    if (parse_shorthand(l, value, out, known)) return true;
    out.resize(before);
    error = known ? "'" + std::string(value) + "' is not a value of " + l : "unknown property " + l;
    return false;
}

void parse_declaration_block(std::string_view text, Declarations& out, std::vector<std::string>* warnings) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = trim_space(text.substr(pos, end - pos));
        pos = end + 1;
        if (item.empty()) continue;
        const size_t colon = item.find(':');
        std::string error;
        if (colon == std::string_view::npos) {
            error = "'" + std::string(item) + "' is not a declaration";
        } else {
            std::string_view value = trim_space(item.substr(colon + 1));
            if (value.size() >= 10 && lower_ascii(value.substr(value.size() - 10)) == "!important")
                value = trim_space(value.substr(0, value.size() - 10));
            if (parse_declaration(item.substr(0, colon), value, out, error)) continue;
        }
        if (warnings) warnings->push_back(error);
    }
}

bool longhands_of(std::string_view name, std::vector<PropertyId>& out) {
    out.clear();
    const std::string l = lower_ascii(trim_space(name));
    PropertyId id;
    if (find_longhand(l, id)) {
        out.push_back(id);
        return true;
    }
    auto edges = [&](const PropertyId(&ids)[4]) { out.insert(out.end(), std::begin(ids), std::end(ids)); };
    auto border_edge = [&](int edge) {
        out.push_back(border_width_ids[edge]);
        out.push_back(border_colour_ids[edge]);
    };
    if (l == "margin")
        edges(margin_ids);
    else if (l == "padding")
        edges(padding_ids);
    else if (l == "border-width")
        edges(border_width_ids);
    else if (l == "border-color")
        edges(border_colour_ids);
    else if (l == "border")
        edges(border_width_ids), edges(border_colour_ids);
    else if (l == "border-top")
        border_edge(0);
    else if (l == "border-right")
        border_edge(1);
    else if (l == "border-bottom")
        border_edge(2);
    else if (l == "border-left")
        border_edge(3);
    else if (l == "overflow")
        out = {PropertyId::OverflowX, PropertyId::OverflowY};
    else if (l == "background")
        out = {PropertyId::BackgroundColor};
    return !out.empty();
}

const char* property_name(PropertyId id) { return properties[static_cast<size_t>(id)].name; }

bool is_inherited(PropertyId id) { return properties[static_cast<size_t>(id)].inherited; }

}  // namespace ui
