// The computed style of one element: every property the engine knows, with dp already turned
// into pixels; percentages and auto stay for layout to resolve.
#pragma once

#include <cstdint>
#include <string>

#include "ui/properties.h"
#include "ui/types.h"

namespace Rml {

namespace Style {
// The enumerators' order is the order of the keywords in the style parser's tables.
enum class Display : uint8_t { Inline, Block, InlineBlock, None };
enum class Position : uint8_t { Static, Relative, Absolute, Fixed };
enum class Overflow : uint8_t { Visible, Hidden, Auto, Scroll };
enum class Visibility : uint8_t { Visible, Hidden };
enum class PointerEvents : uint8_t { Auto, None };
enum class BoxSizing : uint8_t { ContentBox, BorderBox };
enum class TextAlign : uint8_t { Left, Right, Center, Justify };
enum class WhiteSpace : uint8_t { Normal, Nowrap };
enum class VerticalAlign : uint8_t { Baseline, Middle, Top, Bottom, TextTop, TextBottom };
}  // namespace Style

// A length as layout sees it: auto (or none, for the maxima), pixels, or a percentage of the
// containing block.
struct LengthValue {
    enum class Kind : uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0;

    static LengthValue px(float v) { return {Kind::Px, v}; }
    bool is_auto() const { return kind == Kind::Auto; }
    // Pixels; a percentage of base; fallback for auto (and for a percentage without a base).
    float resolve(float base, float fallback, bool base_known = true) const {
        if (kind == Kind::Px) return value;
        if (kind == Kind::Percent && base_known) return value * base / 100.0f;
        return fallback;
    }
    friend bool operator==(const LengthValue&, const LengthValue&) = default;
};

struct LineHeight {
    enum class Kind : uint8_t { Normal, Factor, Px };
    Kind kind = Kind::Normal;
    float value = 0;
    friend bool operator==(const LineHeight&, const LineHeight&) = default;
};

struct DecoratorValue {
    ui::DecoratorKind kind = ui::DecoratorKind::None;
    std::string source;  // a sprite's name or an image file
    Colourb from, to;
    friend bool operator==(const DecoratorValue&, const DecoratorValue&) = default;
};

// Edges are indexed top, right, bottom, left.
struct ComputedValues {
    Style::Display display = Style::Display::Inline;
    Style::Position position = Style::Position::Static;
    LengthValue top, right, bottom, left;
    bool z_index_auto = true;
    int z_index = 0;

    LengthValue width, height;
    LengthValue min_width = LengthValue::px(0), max_width;
    LengthValue min_height = LengthValue::px(0), max_height;
    Style::BoxSizing box_sizing = Style::BoxSizing::ContentBox;
    LengthValue margin[4] = {LengthValue::px(0), LengthValue::px(0), LengthValue::px(0), LengthValue::px(0)};
    LengthValue padding[4] = {LengthValue::px(0), LengthValue::px(0), LengthValue::px(0), LengthValue::px(0)};
    float border_width[4] = {0, 0, 0, 0};
    Colourb border_color[4];

    Style::Overflow overflow_x = Style::Overflow::Visible;
    Style::Overflow overflow_y = Style::Overflow::Visible;
    Style::Visibility visibility = Style::Visibility::Visible;
    float opacity = 1;
    Style::PointerEvents pointer_events = Style::PointerEvents::Auto;

    Colourb color{0, 0, 0, 255};
    Colourb background_color{0, 0, 0, 0};
    DecoratorValue decorator;

    std::string font_family;  // comma-separated family names as written, quotes removed
    float font_size = 16;     // pixels
    int font_weight = 400;
    Style::FontStyle font_style = Style::FontStyle::Normal;
    LineHeight line_height;
    Style::TextAlign text_align = Style::TextAlign::Left;
    Style::WhiteSpace white_space = Style::WhiteSpace::Normal;
    Style::VerticalAlign vertical_align = Style::VerticalAlign::Baseline;

    bool has_decorator() const { return decorator.kind != ui::DecoratorKind::None; }
    bool clips() const { return overflow_x != Style::Overflow::Visible || overflow_y != Style::Overflow::Visible; }
    friend bool operator==(const ComputedValues&, const ComputedValues&) = default;
};

}  // namespace Rml

namespace ui {

// Computes an element's values: inherited properties start from the parent's (initial values
// without a parent), the declarations apply in order (the caller sorts them by the cascade),
// and dp lengths become pixels with the given ratio.
void compute_values(const Declarations& cascaded, const Rml::ComputedValues* parent, float dp_ratio,
                    Rml::ComputedValues& out);

// Whether two computed styles lay out the same (they may still paint differently).
bool same_layout(const Rml::ComputedValues& a, const Rml::ComputedValues& b);

}  // namespace ui
