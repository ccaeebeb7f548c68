#include "ui/computed_values.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

using Rml::ComputedValues;
using Rml::LengthValue;

LengthValue to_length(const PropertyValue& v, float dp) {
    switch (v.unit) {
    case Unit::Px: return LengthValue::px(v.number);
    case Unit::Dp: return LengthValue::px(v.number * dp);
    case Unit::Percent: return {LengthValue::Kind::Percent, v.number};
    default: return {};
    }
}

float to_px(const PropertyValue& v, float dp) { return v.unit == Unit::Dp ? v.number * dp : v.number; }

template <typename E>
E keyword(const PropertyValue& v) {
    return static_cast<E>(static_cast<int>(v.number));
}

// Copies one property's computed value from another style (for inherit).
void copy_property(PropertyId id, const ComputedValues& from, ComputedValues& to) {
    switch (id) {
    case PropertyId::Display: to.display = from.display; break;
    case PropertyId::Position: to.position = from.position; break;
    case PropertyId::Top: to.top = from.top; break;
    case PropertyId::Right: to.right = from.right; break;
    case PropertyId::Bottom: to.bottom = from.bottom; break;
    case PropertyId::Left: to.left = from.left; break;
    case PropertyId::ZIndex: to.z_index = from.z_index, to.z_index_auto = from.z_index_auto; break;
    case PropertyId::Width: to.width = from.width; break;
    case PropertyId::Height: to.height = from.height; break;
    case PropertyId::MinWidth: to.min_width = from.min_width; break;
    case PropertyId::MaxWidth: to.max_width = from.max_width; break;
    case PropertyId::MinHeight: to.min_height = from.min_height; break;
    case PropertyId::MaxHeight: to.max_height = from.max_height; break;
    case PropertyId::BoxSizing: to.box_sizing = from.box_sizing; break;
    case PropertyId::MarginTop:
    case PropertyId::MarginRight:
    case PropertyId::MarginBottom:
    case PropertyId::MarginLeft: {
        const int e = static_cast<int>(id) - static_cast<int>(PropertyId::MarginTop);
        to.margin[e] = from.margin[e];
        break;
    }
    case PropertyId::PaddingTop:
    case PropertyId::PaddingRight:
    case PropertyId::PaddingBottom:
    case PropertyId::PaddingLeft: {
        const int e = static_cast<int>(id) - static_cast<int>(PropertyId::PaddingTop);
        to.padding[e] = from.padding[e];
        break;
    }
    case PropertyId::BorderTopWidth:
    case PropertyId::BorderRightWidth:
    case PropertyId::BorderBottomWidth:
    case PropertyId::BorderLeftWidth: {
        const int e = static_cast<int>(id) - static_cast<int>(PropertyId::BorderTopWidth);
        to.border_width[e] = from.border_width[e];
        break;
    }
    case PropertyId::BorderTopColor:
    case PropertyId::BorderRightColor:
    case PropertyId::BorderBottomColor:
    case PropertyId::BorderLeftColor: {
        const int e = static_cast<int>(id) - static_cast<int>(PropertyId::BorderTopColor);
        to.border_color[e] = from.border_color[e];
        break;
    }
    case PropertyId::OverflowX: to.overflow_x = from.overflow_x; break;
    case PropertyId::OverflowY: to.overflow_y = from.overflow_y; break;
    case PropertyId::Visibility: to.visibility = from.visibility; break;
    case PropertyId::Opacity: to.opacity = from.opacity; break;
    case PropertyId::PointerEvents: to.pointer_events = from.pointer_events; break;
    case PropertyId::Color: to.color = from.color; break;
    case PropertyId::BackgroundColor: to.background_color = from.background_color; break;
    case PropertyId::Decorator: to.decorator = from.decorator; break;
    case PropertyId::FontFamily: to.font_family = from.font_family; break;
    case PropertyId::FontSize: to.font_size = from.font_size; break;
    case PropertyId::FontWeight: to.font_weight = from.font_weight; break;
    case PropertyId::FontStyle: to.font_style = from.font_style; break;
    case PropertyId::LineHeight: to.line_height = from.line_height; break;
    case PropertyId::TextAlign: to.text_align = from.text_align; break;
    case PropertyId::WhiteSpace: to.white_space = from.white_space; break;
    case PropertyId::VerticalAlign: to.vertical_align = from.vertical_align; break;
    case PropertyId::Count: break;
    }
}

}  // namespace

void compute_values(const Declarations& cascaded, const ComputedValues* parent, float dp, ComputedValues& out) {
    static const ComputedValues initial = [] {
        ComputedValues v;
        v.font_size = 16;  // scaled by the ratio below
        return v;
    }();
    out = initial;
    out.font_size = 16 * dp;
    if (parent) {
        for (int i = 0; i < static_cast<int>(PropertyId::Count); ++i) {
            const auto id = static_cast<PropertyId>(i);
            if (is_inherited(id)) copy_property(id, *parent, out);
        }
    }
    const float parent_font_size = parent ? parent->font_size : 16 * dp;
    bool border_colour_set[4] = {false, false, false, false};

    for (const Declaration& d : cascaded) {
        const PropertyValue& v = d.value;
        if (v.unit == Unit::Inherit) {
            if (parent)
                copy_property(d.id, *parent, out);
            else
                copy_property(d.id, initial, out);
            if (d.id >= PropertyId::BorderTopColor && d.id <= PropertyId::BorderLeftColor)
                border_colour_set[static_cast<int>(d.id) - static_cast<int>(PropertyId::BorderTopColor)] = true;
            continue;
        }
        switch (d.id) {
        case PropertyId::Display: out.display = keyword<Rml::Style::Display>(v); break;
        case PropertyId::Position: out.position = keyword<Rml::Style::Position>(v); break;
        case PropertyId::Top: out.top = to_length(v, dp); break;
        case PropertyId::Right: out.right = to_length(v, dp); break;
        case PropertyId::Bottom: out.bottom = to_length(v, dp); break;
        case PropertyId::Left: out.left = to_length(v, dp); break;
        case PropertyId::ZIndex:
            out.z_index_auto = v.unit == Unit::Auto;
            out.z_index = out.z_index_auto ? 0 : static_cast<int>(v.number);
            break;
        case PropertyId::Width: out.width = to_length(v, dp); break;
        case PropertyId::Height: out.height = to_length(v, dp); break;
        case PropertyId::MinWidth: out.min_width = to_length(v, dp); break;
        case PropertyId::MaxWidth: out.max_width = to_length(v, dp); break;
        case PropertyId::MinHeight: out.min_height = to_length(v, dp); break;
        case PropertyId::MaxHeight: out.max_height = to_length(v, dp); break;
        case PropertyId::BoxSizing: out.box_sizing = keyword<Rml::Style::BoxSizing>(v); break;
        case PropertyId::MarginTop:
        case PropertyId::MarginRight:
        case PropertyId::MarginBottom:
        case PropertyId::MarginLeft:
            out.margin[static_cast<int>(d.id) - static_cast<int>(PropertyId::MarginTop)] = to_length(v, dp);
            break;
        case PropertyId::PaddingTop:
        case PropertyId::PaddingRight:
        case PropertyId::PaddingBottom:
        case PropertyId::PaddingLeft:
            out.padding[static_cast<int>(d.id) - static_cast<int>(PropertyId::PaddingTop)] = to_length(v, dp);
            break;
        case PropertyId::BorderTopWidth:
        case PropertyId::BorderRightWidth:
        case PropertyId::BorderBottomWidth:
        case PropertyId::BorderLeftWidth:
            out.border_width[static_cast<int>(d.id) - static_cast<int>(PropertyId::BorderTopWidth)] = to_px(v, dp);
            break;
        case PropertyId::BorderTopColor:
        case PropertyId::BorderRightColor:
        case PropertyId::BorderBottomColor:
        case PropertyId::BorderLeftColor: {
            const int e = static_cast<int>(d.id) - static_cast<int>(PropertyId::BorderTopColor);
            out.border_color[e] = v.colour;
            border_colour_set[e] = true;
            break;
        }
        case PropertyId::OverflowX: out.overflow_x = keyword<Rml::Style::Overflow>(v); break;
        case PropertyId::OverflowY: out.overflow_y = keyword<Rml::Style::Overflow>(v); break;
        case PropertyId::Visibility: out.visibility = keyword<Rml::Style::Visibility>(v); break;
        case PropertyId::Opacity: out.opacity = std::clamp(v.number, 0.0f, 1.0f); break;
        case PropertyId::PointerEvents: out.pointer_events = keyword<Rml::Style::PointerEvents>(v); break;
        case PropertyId::Color: out.color = v.colour; break;
        case PropertyId::BackgroundColor: out.background_color = v.colour; break;
        case PropertyId::Decorator: out.decorator = {v.decorator, v.text, v.colour, v.colour2}; break;
        case PropertyId::FontFamily: out.font_family = v.text; break;
        case PropertyId::FontSize:
            out.font_size = v.unit == Unit::Percent ? parent_font_size * v.number / 100.0f : to_px(v, dp);
            break;
        case PropertyId::FontWeight: out.font_weight = static_cast<int>(v.number); break;
        case PropertyId::FontStyle: out.font_style = keyword<Rml::Style::FontStyle>(v); break;
        case PropertyId::LineHeight:
            if (v.unit == Unit::Auto)
                out.line_height = {};
            else if (v.unit == Unit::Number)
                out.line_height = {Rml::LineHeight::Kind::Factor, v.number};
            else if (v.unit == Unit::Percent)
                out.line_height = {Rml::LineHeight::Kind::Factor, v.number / 100.0f};
            else
                out.line_height = {Rml::LineHeight::Kind::Px, to_px(v, dp)};
            break;
        case PropertyId::TextAlign: out.text_align = keyword<Rml::Style::TextAlign>(v); break;
        case PropertyId::WhiteSpace: out.white_space = keyword<Rml::Style::WhiteSpace>(v); break;
        case PropertyId::VerticalAlign: out.vertical_align = keyword<Rml::Style::VerticalAlign>(v); break;
        case PropertyId::Count: break;
        }
    }
    // Borders without a colour of their own take the text colour, as in CSS.
    for (int e = 0; e < 4; ++e)
        if (!border_colour_set[e]) out.border_color[e] = out.color;
    // An absolutely positioned inline box is laid out as a block, as CSS does.
    if ((out.position == Rml::Style::Position::Absolute || out.position == Rml::Style::Position::Fixed) &&
        out.display == Rml::Style::Display::Inline)
        out.display = Rml::Style::Display::Block;
}

bool same_layout(const Rml::ComputedValues& a, const Rml::ComputedValues& b) {
    Rml::ComputedValues x = a;
    // Paint-only properties copied over, so only what layout reads is compared.
    x.color = b.color;
    x.background_color = b.background_color;
    x.decorator = b.decorator;
    x.opacity = b.opacity;
    x.visibility = b.visibility;
    x.pointer_events = b.pointer_events;
    x.z_index = b.z_index;
    x.z_index_auto = b.z_index_auto;
    for (int e = 0; e < 4; ++e) x.border_color[e] = b.border_color[e];
    return x == b;
}

}  // namespace ui
