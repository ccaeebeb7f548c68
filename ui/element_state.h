// The engine's record of one element: tree links, identity, style, the box that layout left,
// and for text the lines and glyphs. Internal to the engine; the program uses Rml::Element.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/computed_values.h"
#include "ui/element_text.h"
#include "ui/event.h"
#include "ui/font_engine.h"
#include "ui/properties.h"
#include "ui/types.h"

namespace ui {

class StyleSheet;

struct ListenerEntry {
    Rml::EventId id;
    Rml::EventListener* listener;
    bool capture;
};

// Edges in the order top, right, bottom, left.
struct Edges {
    float top = 0, right = 0, bottom = 0, left = 0;
};

struct LayoutBox {
    // The containing block, which offsets are measured from (null for a document).
    Rml::Element* offset_parent = nullptr;
    // Border-box corner relative to the offset parent's padding box, before its scrolling.
    Rml::Vector2f offset;
    Rml::Vector2f size;  // border box
    Edges margin, border, padding;
    Rml::Vector2f scroll_size;  // what the padding box holds, at least its own size
    bool fixed = false;         // ignores the scrolling of every ancestor
    // An inline box's border boxes, one per line it spans, in the offset parent's frame.
    std::vector<Rml::Rectanglef> fragments;
    // Where a line holding the box as an inline-block aligns it: the base line's distance
    // below the border-box top; line_baseline when that is the last line inside it.
    float baseline = 0;
    bool line_baseline = false;
};

// A glyph of a laid-out text, relative to the text's origin.
struct PlacedGlyph {
    FaceSize* face;
    uint32_t glyph;
    float x;
    float baseline;
};

// What a document adds to its body element's record.
struct DocumentState {
    Rml::Context* context = nullptr;
    std::shared_ptr<StyleSheet> style_sheet;
    std::string source_folder;
    std::string title;
    bool shown = false;
    bool style_dirty = true;
    bool layout_dirty = true;
    bool positions_dirty = true;
    // The viewport and ratio the last layout used.
    Rml::Vector2i laid_out_for{-1, -1};
    float laid_out_dp = -1;
    uint32_t laid_out_generation = 0;
};

struct ElementState {
    Rml::Element* parent = nullptr;
    Rml::ElementDocument* document = nullptr;
    std::vector<std::unique_ptr<Rml::Element>> children;

    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    std::vector<std::pair<std::string, std::string>> attributes;  // in the order set
    Declarations inline_style;
    bool hover = false;
    bool is_text = false;

    Rml::ComputedValues computed;
    bool style_dirty = true;

    std::vector<ListenerEntry> listeners;

    LayoutBox box;
    Rml::Vector2f scroll;
    // Set by the position pass after layout or scrolling: the absolute border-box corner, the
    // clip rectangle that applies to the element's own painting, and the opacity of it and
    // its ancestors together.
    Rml::Vector2f absolute;
    Rml::Rectanglef clip;
    float opacity = 1;

    // Text: the source text, the text after white space collapsed and how it was measured.
    std::string text;
    std::string collapsed;
    std::vector<ShapedGlyph> shaped;
    ResolvedFont* shaped_with = nullptr;
    uint32_t shaped_generation = 0;
    std::vector<Rml::ElementText::Line> lines;
    std::vector<PlacedGlyph> glyphs;

    // The element's font, resolved for its computed style.
    ResolvedFont* font = nullptr;
    uint32_t font_generation = 0;
    // What it was resolved for.
    std::string font_family;
    int font_weight = 0;
    Rml::Style::FontStyle font_style = Rml::Style::FontStyle::Normal;

    std::unique_ptr<DocumentState> doc;  // documents only
};

}  // namespace ui
