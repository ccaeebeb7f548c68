// The layout pass's working parts, shared by the block layout (layout.cpp) and the inline
// layout (inline_layout.cpp). Internal.
#pragma once

#include <optional>
#include <vector>

#include "ui/element.h"
#include "ui/element_state.h"
#include "ui/layout.h"

namespace ui {

struct IntrinsicWidths {
    float min = 0;  // the widest piece that cannot be broken
    float max = 0;  // the width without any break but forced ones
};

// How a block box finds its width.
struct BlockRequest {
    float containing_width = 0;              // what percentages and auto widths refer to
    std::optional<float> containing_height;  // a definite containing block height
    bool shrink_to_fit = false;              // inline-blocks, absolute boxes without both sides
    float available_width = 0;               // the room a shrink-to-fit box may take
    std::optional<float> border_width;       // set by an absolute box's left and right
    std::optional<float> border_height;      // set by its top and bottom
};

// An absolute box waiting for its containing block's size.
struct PendingAbsolute {
    Rml::Element* element;
    Rml::Element* static_parent;    // the block whose flow it sits in
    Rml::Vector2f static_position;  // in that block's padding-box frame
};

class LayoutEngine {
public:
    explicit LayoutEngine(const LayoutEnvironment& env) : env_(env) {}

    void run(Rml::ElementDocument& document);

    // Lays out a block box's size and contents; the caller places it (box.offset).
    void layout_block(Rml::Element& e, const BlockRequest& request);

    // The font of an element, resolved for its computed style.
    ResolvedFont& font_of(Rml::Element& e);
    // Line height in pixels of an element's computed style.
    float line_height_of(Rml::Element& e);

    // The content-box widths of an element's contents, for shrink-to-fit.
    IntrinsicWidths intrinsic_contents(Rml::Element& e);
    // The margin-box widths of a box inside a line or a block.
    IntrinsicWidths intrinsic_outer(Rml::Element& e);

    // Lays out a run of inline-level children of container as lines from y on (container's
    // content frame); returns the height the lines take. origin is the content box's corner in
    // the container's padding-box frame.
    struct InlineResult {
        float height = 0;
        float last_baseline = 0;  // in the content frame
        bool has_lines = false;
        float right = 0;  // the widest line's right end, content frame
    };
    InlineResult layout_inline(Rml::Element& container, const std::vector<Rml::Element*>& run, float width,
                               Rml::Vector2f origin, float y, std::optional<float> containing_height);
    IntrinsicWidths intrinsic_inline(const std::vector<Rml::Element*>& run);

    // Absolute boxes found while laying out go to the innermost positioned box.
    void defer_absolute(Rml::Element& e, Rml::Element& static_parent, Rml::Vector2f static_position);

    // Sets a subtree's boxes to nothing (for display: none).
    void clear_boxes(Rml::Element& e);

    // The image an img element shows: a sprite of its document's sprite sheets (the
    // sprite attribute) or a file (src); its size in pixels at the current ratio.
    bool image_size(Rml::Element& e, Rml::Vector2f& size);

    const LayoutEnvironment& env() const { return env_; }

private:
    struct Scope {
        Rml::Element* container;
        std::vector<PendingAbsolute> pending;
    };
    void layout_children(Rml::Element& e, float content_width, std::optional<float> content_height,
                         float& content_extent_height, Rml::Vector2f& extent, float& last_baseline, bool& has_baseline);
    // containing is the containing block in the container's padding-box frame.
    void place_absolutes(Scope& scope, Rml::Rectanglef containing);
    void layout_absolute(const PendingAbsolute& p, Rml::Element& container, Rml::Rectanglef containing);

    LayoutEnvironment env_;
    std::vector<Scope*> scopes_;
};

// Whether a box takes part in a line rather than stacking as a block.
bool is_inline_level(const Rml::Element& e);
bool is_absolute(const Rml::ComputedValues& v);

}  // namespace ui
