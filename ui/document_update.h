// Bringing a document up to date: restyle what changed, lay out again when a change moves
// boxes, and recompute absolute positions and clips after layout or scrolling. Internal.
#pragma once

namespace Rml {
class Element;
class ElementDocument;
}  // namespace Rml

namespace ui {

void mark_style_dirty(Rml::Element& element);
void mark_layout_dirty(Rml::Element& element);
void mark_positions_dirty(Rml::Element& element);

// Everything the document needs before its geometry is read or it is drawn.
void update_document(Rml::ElementDocument& document);
// The same for the document an element belongs to (nothing for an element outside one).
void update_owner(Rml::Element& element);

}  // namespace ui
