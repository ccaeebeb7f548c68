// Layout of a document: the CSS box model with block and inline flow, line breaking,
// inline-block and image boxes, relative, absolute and fixed positioning, and overflow with
// scrolling. Internal.
#pragma once

#include "ui/types.h"

namespace Rml {
class ElementDocument;
class RenderInterface;
}  // namespace Rml

namespace ui {

class FontEngine;
class TextureRegistry;

struct LayoutEnvironment {
    Rml::Vector2f viewport;  // the context's size: the containing block of the body
    float dp_ratio = 1;
    FontEngine* fonts = nullptr;
    TextureRegistry* textures = nullptr;
    Rml::RenderInterface* render = nullptr;  // makes the pictures whose size layout needs
};

// Lays out the whole document (its styles must be computed).
void layout_document(Rml::ElementDocument& document, const LayoutEnvironment& env);

// Recomputes every element's absolute position, clip rectangle and opacity from the layout
// and the scroll offsets.
void place_document(Rml::ElementDocument& document);

}  // namespace ui
