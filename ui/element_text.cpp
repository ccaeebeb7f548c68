#include "ui/element_text.h"

#include "ui/document_update.h"
#include "ui/element_state.h"

namespace Rml {

ElementText::ElementText(const std::string& text) : Element("#text") {
    engine_state().is_text = true;
    engine_state().text = text;
}

const std::string& ElementText::GetText() const { return engine_state().text; }

void ElementText::SetText(const std::string& text) {
    if (engine_state().text == text) return;
    engine_state().text = text;
    engine_state().shaped_with = nullptr;
    ui::mark_layout_dirty(*this);
}

const std::vector<ElementText::Line>& ElementText::GetLines() {
    ui::update_owner(*this);
    return engine_state().lines;
}

}  // namespace Rml
