// Style values, selectors and style sheets as the engine reads them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/computed_values.h"
#include "ui/properties.h"
#include "ui/selector.h"
#include "ui/style_sheet.h"

namespace {

using Rml::Colourb;

TEST(Colours, are_read_in_every_notation) {
    struct Case {
        const char* text;
        Colourb colour;
    } cases[] = {
        {"#f2d14b", {242, 209, 75, 255}},       {"#F2D14B80", {242, 209, 75, 128}},
        {"#fff", {255, 255, 255, 255}},         {"#0008", {0, 0, 0, 136}},
        {"rgb(11, 16, 38)", {11, 16, 38, 255}}, {"rgba(255,255,255,0.5)", {255, 255, 255, 128}},
        {"rgba(0 0 0 / 25%)", {0, 0, 0, 64}},   {"transparent", {0, 0, 0, 0}},
        {"White", {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        Colourb out;
        ASSERT_TRUE(ui::parse_colour(c.text, out)) << c.text;
        EXPECT_EQ(out, c.colour) << c.text;
    }
    for (const char* bad : {"#12", "#ggg", "rgb(1,2)", "chartreuse-ish", ""}) {
        Colourb out;
        EXPECT_FALSE(ui::parse_colour(bad, out)) << bad;
    }
}

// Computes the style of a set of declarations alone.
Rml::ComputedValues compute(const std::string& block, float dp = 1, const Rml::ComputedValues* parent = nullptr) {
    ui::Declarations d;
    std::vector<std::string> warnings;
    ui::parse_declaration_block(block, d, &warnings);
    EXPECT_TRUE(warnings.empty()) << block << ": " << (warnings.empty() ? "" : warnings[0]);
    Rml::ComputedValues v;
    ui::compute_values(d, parent, dp, v);
    return v;
}

TEST(Properties, shorthands_expand_and_dp_scales) {
    const auto v =
        compute("margin: 4dp auto; padding: 1px 2px 3px; border: 2dp solid #f00; overflow: hidden auto", 1.5f);
    EXPECT_EQ(v.margin[0], Rml::LengthValue::px(6));
    EXPECT_TRUE(v.margin[1].is_auto());
    EXPECT_EQ(v.margin[2], Rml::LengthValue::px(6));
    EXPECT_TRUE(v.margin[3].is_auto());
    EXPECT_EQ(v.padding[1], Rml::LengthValue::px(2));
    EXPECT_EQ(v.padding[3], Rml::LengthValue::px(2));
    EXPECT_EQ(v.padding[2], Rml::LengthValue::px(3));
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(v.border_width[e], 3);
        EXPECT_EQ(v.border_color[e], (Colourb{255, 0, 0, 255}));
    }
    EXPECT_EQ(v.overflow_x, Rml::Style::Overflow::Hidden);
    EXPECT_EQ(v.overflow_y, Rml::Style::Overflow::Auto);
}

TEST(Properties, inherit_initial_values_and_units) {
    const auto parent = compute(
        "font-family: 'Barlow Condensed', sans-serif; font-size: 20dp; color: #123; "
        "line-height: 1.2; white-space: nowrap; width: 50%",
        2);
    EXPECT_EQ(parent.font_family, "Barlow Condensed,sans-serif");
    EXPECT_EQ(parent.font_size, 40);
    EXPECT_EQ(parent.width.kind, Rml::LengthValue::Kind::Percent);
    const auto child = compute("font-size: 50%; width: inherit", 2, &parent);
    EXPECT_EQ(child.font_family, parent.font_family);
    EXPECT_EQ(child.font_size, 20);
    EXPECT_EQ(child.color, parent.color);
    EXPECT_EQ(child.line_height.kind, Rml::LineHeight::Kind::Factor);
    EXPECT_EQ(child.white_space, Rml::Style::WhiteSpace::Nowrap);
    EXPECT_EQ(child.width, parent.width);
    // Borders without a colour take the text colour; the default font size is 16 dp.
    const auto plain = compute("color: #ff0000; border-width: 1px", 1.5f);
    EXPECT_EQ(plain.border_color[0], (Colourb{255, 0, 0, 255}));
    EXPECT_EQ(plain.font_size, 24);
    // Absolute boxes are blocks.
    EXPECT_EQ(compute("position: absolute").display, Rml::Style::Display::Block);
}

TEST(Properties, bad_declarations_are_refused_with_a_reason) {
    struct Case {
        const char* name;
        const char* value;
        const char* reason;
    } cases[] = {
        {"colour", "red", "unknown property colour"},
        {"width", "12 px", "is not a value of width"},
        {"width", "12", "is not a value of width"},
        {"display", "flex", "is not a value of display"},
        {"margin", "1px 2px 3px 4px 5px", "is not a value of margin"},
        {"opacity", "half", "is not a value of opacity"},
        {"font-size", "-3px", "is not a value of font-size"},
        {"decorator", "image()", "is not a value of decorator"},
    };
    for (const auto& c : cases) {
        ui::Declarations d;
        std::string error;
        EXPECT_FALSE(ui::parse_declaration(c.name, c.value, d, error)) << c.name << ": " << c.value;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(d.empty());
    }
    // A block keeps its good declarations around a bad one.
    ui::Declarations d;
    std::vector<std::string> warnings;
    ui::parse_declaration_block("width: 10px; height: tall; ;top:0;nonsense", d, &warnings);
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(warnings.size(), 2u);
}

TEST(Properties, decorators) {
    const auto image = compute("decorator: image(flag-fr)");
    EXPECT_EQ(image.decorator.kind, ui::DecoratorKind::Image);
    EXPECT_EQ(image.decorator.source, "flag-fr");
    const auto gradient = compute("decorator: vertical-gradient(#ff0000 #0000ff80)");
    EXPECT_EQ(gradient.decorator.kind, ui::DecoratorKind::VerticalGradient);
    EXPECT_EQ(gradient.decorator.to, (Colourb{0, 0, 255, 128}));
}

uint32_t specificity(const char* text) {
    std::vector<ui::Selector> s;
    std::string error;
    EXPECT_TRUE(ui::parse_selector_list(text, s, error)) << text << ": " << error;
    return s.empty() ? 0 : s[0].specificity;
}

TEST(Selectors, specificity_orders_ids_classes_and_types) {
    EXPECT_LT(specificity("div"), specificity(".row"));
    EXPECT_LT(specificity(".row"), specificity(".row.selected"));
    EXPECT_EQ(specificity(".row:hover"), specificity(".row.selected"));
    EXPECT_LT(specificity("div.row.selected.big.sub.info"), specificity("#rows"));
    EXPECT_EQ(specificity("#rows > div.row span"), (1u << 20) | (1u << 10) | 2u);
    for (const char* bad : {"", ".", "#", "a >", "a,,b", "a + b", "div[x]"}) {
        std::vector<ui::Selector> s;
        std::string error;
        EXPECT_FALSE(ui::parse_selector_list(bad, s, error)) << bad;
    }
}

TEST(StyleSheets, keep_good_rules_and_read_sprite_sheets) {
    ui::StyleSheet sheet;
    std::vector<std::string> warnings;
    sheet.parse(R"(
        /* a comment { with braces } */
        .row, .row:hover > span { color: #fff; }
        @spritesheet flags {
            src: flags.png;
            resolution: 2x;
            flag-fr: 0px 0px 48px 32px;
            flag-xx: 48px 0px 48px 32px;
            flag-bad: 1px 2px;
        }
        div[x] { color: red; }
        @media screen { }
        #note { font-size: 16dp; nonsense: 1; }
    )",
                "/assets/ui", &warnings);
    EXPECT_EQ(sheet.rules().size(), 3u);
    EXPECT_TRUE(sheet.uses_hover());
    const ui::Sprite* fr = sheet.find_sprite("flag-fr");
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(fr->image, "/assets/ui/flags.png");
    EXPECT_EQ(fr->rect, (Rml::Rectanglef{0, 0, 48, 32}));
    EXPECT_EQ(fr->resolution, 2);
    EXPECT_EQ(sheet.find_sprite("flag-xx")->rect.left, 48);
    EXPECT_EQ(sheet.find_sprite("flag-bad"), nullptr);
    // The bad sprite, the attribute selector, the @media block and the unknown property.
    EXPECT_EQ(warnings.size(), 4u);
}

}  // namespace
