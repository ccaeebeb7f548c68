// Style properties as the style sheets and inline styles write them: the property names the
// engine knows, the parsed form of one value, and the parser of declarations (shorthands such
// as margin or border expand into their longhands here).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

enum class PropertyId : uint8_t {
    Display,
    Position,
    Top,
    Right,
    Bottom,
    Left,
    ZIndex,
    Width,
    Height,
    MinWidth,
    MaxWidth,
    MinHeight,
    MaxHeight,
    BoxSizing,
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginLeft,
    PaddingTop,
    PaddingRight,
    PaddingBottom,
    PaddingLeft,
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderTopColor,
    BorderRightColor,
    BorderBottomColor,
    BorderLeftColor,
    OverflowX,
    OverflowY,
    Visibility,
    Opacity,
    PointerEvents,
    Color,
    BackgroundColor,
    Decorator,
    FontFamily,
    FontSize,
    FontWeight,
    FontStyle,
    LineHeight,
    TextAlign,
    WhiteSpace,
    VerticalAlign,
    Count
};

enum class Unit : uint8_t {
    Auto,  // the keyword auto (also none for max-width and max-height)
    Px,
    Dp,  // density-independent pixels: multiplied by the context's ratio
    Percent,
    Number,   // a plain number (opacity, z-index, font-weight, a line-height factor)
    Keyword,  // an enumerator of the property, in number
    Colour,
    Text,  // font-family's list
    Inherit,
    Decorator,
};

enum class DecoratorKind : uint8_t { None, Image, VerticalGradient, HorizontalGradient };

struct PropertyValue {
    Unit unit = Unit::Auto;
    float number = 0;
    Rml::Colourb colour;
    Rml::Colourb colour2;  // a gradient's end
    DecoratorKind decorator = DecoratorKind::None;
    std::string text;  // font-family list, or a decorator's image source
    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;
};

struct Declaration {
    PropertyId id;
    PropertyValue value;
};
using Declarations = std::vector<Declaration>;

// Parses one declaration (name in any case) into longhands, appended to out. False with an
// error text for an unknown property or a value it cannot read; out is then unchanged.
bool parse_declaration(std::string_view name, std::string_view value, Declarations& out, std::string& error);

// Parses "name: value; name: value" (a style attribute or a rule's body); bad declarations are
// skipped and reported in warnings.
void parse_declaration_block(std::string_view text, Declarations& out, std::vector<std::string>* warnings);

// The longhands a property name stands for (itself, or a shorthand's parts); false when unknown.
bool longhands_of(std::string_view name, std::vector<PropertyId>& out);

const char* property_name(PropertyId id);
bool is_inherited(PropertyId id);

// Reads a colour: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba() (alpha 0 to 1) or a name.
bool parse_colour(std::string_view text, Rml::Colourb& out);

}  // namespace ui
