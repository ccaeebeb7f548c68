#include "ui/element_document.h"

#include <algorithm>

#include "ui/context.h"
#include "ui/context_state.h"
#include "ui/document_update.h"
#include "ui/element_state.h"
#include "ui/style_sheet.h"

namespace Rml {

ElementDocument::ElementDocument(Context* context) : Element("body") {
    ui::ElementState& s = engine_state();
    s.doc = std::make_unique<ui::DocumentState>();
    s.doc->context = context;
    s.doc->style_sheet = std::make_shared<ui::StyleSheet>();
    s.document = this;
}

ElementDocument::~ElementDocument() {
    // Children go first, while the document record they point to is still there.
    engine_state().children.clear();
}

void ElementDocument::Show() { engine_state().doc->shown = true; }
void ElementDocument::Hide() { engine_state().doc->shown = false; }
bool ElementDocument::IsShown() const { return engine_state().doc->shown; }

void ElementDocument::PullToFront() {
    Context* context = engine_state().doc->context;
    if (!context) return;
    auto& docs = context->engine_state().documents;
    auto it = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d.get() == this; });
    if (it == docs.end() || it + 1 == docs.end()) return;
    std::rotate(it, it + 1, docs.end());
}

void ElementDocument::UpdateDocument() { ui::update_document(*this); }
const std::string& ElementDocument::GetSourceFolder() const { return engine_state().doc->source_folder; }
const std::string& ElementDocument::GetTitle() const { return engine_state().doc->title; }

}  // namespace Rml
