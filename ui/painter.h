// Drawing and hit testing of laid-out documents. Both walk a document in painting order (a
// box, then what is in it in tree order, then its positioned descendants by z-index), so
// the element found under the pointer is the one drawn on top there. Internal.
#pragma once

#include "ui/draw_list.h"
#include "ui/types.h"

namespace Rml {
class Element;
class ElementDocument;
}  // namespace Rml

namespace ui {

void paint_document(Rml::ElementDocument& document, DrawList& out);

// The topmost element of the document under a point (window pixels); null for none.
Rml::Element* hit_test(Rml::ElementDocument& document, Rml::Vector2f point);

}  // namespace ui
