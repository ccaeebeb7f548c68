// The engine's record of a context: its documents in drawing order, the pointer's state, and
// the elements removed while an event was being dispatched. Internal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/element.h"
#include "ui/element_document.h"
#include "ui/types.h"

namespace ui {

struct ContextState {
    std::string name;
    Rml::Vector2i dimensions;
    float dp_ratio = 1;
    std::vector<std::unique_ptr<Rml::ElementDocument>> documents;  // drawing order, last on top

    Rml::Vector2f mouse;
    bool mouse_known = false;
    Rml::Element* hover = nullptr;
    std::vector<Rml::Element*> hover_chain;  // hover and its ancestors
    Rml::Element* pressed = nullptr;         // target of the left button's press

    // Removed elements and documents, kept alive until no event is being dispatched.
    int dispatch_depth = 0;
    std::vector<std::unique_ptr<Rml::Element>> removed;
    std::vector<std::unique_ptr<Rml::ElementDocument>> removed_documents;
};

// Takes an element's children out of the tree; they are destroyed once no event is being
// dispatched (at once when none is).
void remove_children(Rml::Element& element);

// Frees what was removed when no event is being dispatched.
void collect_removed(ContextState& context);

}  // namespace ui
