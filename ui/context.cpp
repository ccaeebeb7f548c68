#include "ui/context.h"

#include <algorithm>
#include <cmath>

#include "platform/file_read.h"
#include "ui/context_state.h"
#include "ui/core_state.h"
#include "ui/document_builder.h"
#include "ui/document_update.h"
#include "ui/element_state.h"
#include "ui/painter.h"
#include "ui/style_sheet.h"

namespace ui {
namespace {

bool is_inside(const Rml::Element* element, const Rml::Element* root) {
    for (const Rml::Element* e = element; e; e = e->GetParentNode())
        if (e == root) return true;
    return false;
}

// Drops the context's references into a subtree that leaves the tree.
void forget(ContextState& c, const Rml::Element& root) {
    if (c.hover && is_inside(c.hover, &root)) c.hover = nullptr;
    if (c.pressed && is_inside(c.pressed, &root)) c.pressed = nullptr;
    std::erase_if(c.hover_chain, [&](Rml::Element* e) { return is_inside(e, &root); });
}

// Sends an event through capture, target and bubbling phases along the path fixed at its
// start; elements removed meanwhile stay alive until the dispatch is over.
void dispatch(ContextState& c, Rml::EventId id, Rml::Element* target, int button, float wheel) {
    if (!target) return;
    std::vector<Rml::Element*> path;
    for (Rml::Element* e = target; e; e = e->GetParentNode()) path.push_back(e);
    Rml::Event event(id, target, c.mouse, button, wheel);
    ++c.dispatch_depth;
    auto run = [&](Rml::Element* e, Rml::EventPhase phase, bool capture_listeners) {
        // A listener may add or remove listeners: the ones present at this step run.
        std::vector<ListenerEntry> listeners = e->engine_state().listeners;
        event.set_current(e, phase);
        for (const ListenerEntry& l : listeners) {
            if (l.id != id || l.capture != capture_listeners) continue;
            l.listener->ProcessEvent(event);
        }
    };
    for (size_t i = path.size(); i-- > 1 && event.IsPropagating();) run(path[i], Rml::EventPhase::Capture, true);
    if (event.IsPropagating()) {
        run(target, Rml::EventPhase::Target, true);
        run(target, Rml::EventPhase::Target, false);
    }
    for (size_t i = 1; i < path.size() && event.IsPropagating(); ++i) run(path[i], Rml::EventPhase::Bubble, false);
    --c.dispatch_depth;
    collect_removed(c);
}

Rml::Element* hit(ContextState& c) {
    for (size_t i = c.documents.size(); i-- > 0;) {
        Rml::ElementDocument& doc = *c.documents[i];
        if (!doc.IsShown()) continue;
        update_document(doc);
        if (Rml::Element* e = hit_test(doc, c.mouse)) return e;
    }
    return nullptr;
}

void set_hover(Rml::Element* e, bool on) {
    ElementState& s = e->engine_state();
    if (s.hover == on) return;
    s.hover = on;
    if (s.document && s.document->engine_state().doc->style_sheet &&
        s.document->engine_state().doc->style_sheet->uses_hover())
        mark_style_dirty(*e);
}

}  // namespace

void remove_children(Rml::Element& element) {
    auto& children = element.engine_state().children;
    if (children.empty()) return;
    Rml::Context* context = element.GetContext();
    ContextState* c = context ? &context->engine_state() : nullptr;
    for (auto& child : children) {
        if (c) {
            forget(*c, *child);
            c->removed.push_back(std::move(child));
        }
    }
    children.clear();
    if (c) collect_removed(*c);
}

void collect_removed(ContextState& c) {
    if (c.dispatch_depth > 0) return;
    // Destroying can run listeners' OnDetach, which may remove more: take the lists first.
    while (!c.removed.empty() || !c.removed_documents.empty()) {
        auto elements = std::move(c.removed);
        auto documents = std::move(c.removed_documents);
        c.removed.clear();
        c.removed_documents.clear();
    }
}

}  // namespace ui

namespace Rml {

Context::Context(const std::string& name, Vector2i dimensions) : state_(std::make_unique<ui::ContextState>()) {
    state_->name = name;
    state_->dimensions = dimensions;
}

Context::~Context() {
    state_->dispatch_depth = 0;
    state_->hover = nullptr;
    state_->pressed = nullptr;
    state_->hover_chain.clear();
    state_->documents.clear();
    ui::collect_removed(*state_);
}

const std::string& Context::GetName() const { return state_->name; }

void Context::SetDimensions(Vector2i dimensions) { state_->dimensions = dimensions; }
Vector2i Context::GetDimensions() const { return state_->dimensions; }

void Context::SetDensityIndependentPixelRatio(float ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) return;
    state_->dp_ratio = ratio;
}

float Context::GetDensityIndependentPixelRatio() const { return state_->dp_ratio; }

ElementDocument* Context::LoadDocument(const std::string& path) {
    std::string markup, error;
    if (!read_whole_file(path, markup, error)) {
        ui::log_line(Log::Type::Error, "the document: " + error);
        return nullptr;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    auto document = std::make_unique<ElementDocument>(this);
    ui::build_document(*document, markup, folder, path);
    state_->documents.push_back(std::move(document));
    return state_->documents.back().get();
}

ElementDocument* Context::LoadDocumentFromMemory(const std::string& markup, const std::string& source_folder) {
    auto document = std::make_unique<ElementDocument>(this);
    ui::build_document(*document, markup, source_folder, "a document from memory");
    state_->documents.push_back(std::move(document));
    return state_->documents.back().get();
}

void Context::UnloadDocument(ElementDocument* document) {
    auto& docs = state_->documents;
    auto it = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d.get() == document; });
    if (it == docs.end()) return;
    ui::forget(*state_, **it);
    state_->removed_documents.push_back(std::move(*it));
    docs.erase(it);
    ui::collect_removed(*state_);
}

void Context::UnloadAllDocuments() {
    while (!state_->documents.empty()) UnloadDocument(state_->documents.back().get());
}

int Context::GetNumDocuments() const { return static_cast<int>(state_->documents.size()); }

ElementDocument* Context::GetDocument(int index) const {
    if (index < 0 || index >= GetNumDocuments()) return nullptr;
    return state_->documents[index].get();
}

void Context::Update() {
    for (auto& doc : state_->documents)
        if (doc->IsShown()) ui::update_document(*doc);
    ui::collect_removed(*state_);
}

void Context::Render() {
    ui::CoreState* core = ui::core();
    if (!core || !core->render) return;
    for (auto& doc : state_->documents) {
        if (!doc->IsShown()) continue;
        ui::update_document(*doc);
        ui::paint_document(*doc, core->draw_list);
    }
    // Glyphs drawn for the first time went into the atlas: its changed pages are made again.
    const ui::GlyphAtlas& atlas = core->fonts.atlas();
    for (size_t page = 0; page < core->atlas_textures.size(); ++page) {
        auto& [id, made_from] = core->atlas_textures[page];
        const uint32_t version =
            static_cast<int>(page) < atlas.page_count() ? atlas.page_version(static_cast<int>(page)) : 0;
        if (version != made_from) {
            core->textures.invalidate(id, core->render);
            made_from = version;
        }
    }
    core->draw_list.flush(*core->render, core->textures);
}

bool Context::ProcessMouseMove(int x, int y, int) {
    ui::ContextState& c = *state_;
    c.mouse = {static_cast<float>(x), static_cast<float>(y)};
    c.mouse_known = true;
    Element* target = ui::hit(c);
    std::vector<Element*> chain;
    for (Element* e = target; e; e = e->GetParentNode()) chain.push_back(e);
    for (Element* e : c.hover_chain)
        if (std::find(chain.begin(), chain.end(), e) == chain.end()) ui::set_hover(e, false);
    for (Element* e : chain) ui::set_hover(e, true);
    c.hover_chain = chain;
    Element* old = c.hover;
    c.hover = target;
    if (old != target) {
        ui::dispatch(c, EventId::Mouseout, old, 0, 0);
        // A listener of mouseout may have changed the markup under the pointer.
        if (c.hover == target) ui::dispatch(c, EventId::Mouseover, target, 0, 0);
    }
    if (c.hover) ui::dispatch(c, EventId::Mousemove, c.hover, 0, 0);
    return target != nullptr;
}

bool Context::ProcessMouseButtonDown(int button_index, int) {
    ui::ContextState& c = *state_;
    // The markup may have changed since the pointer last moved: the press goes to what is
    // under the pointer now.
    Element* target = c.mouse_known ? ui::hit(c) : nullptr;
    if (button_index == 0) c.pressed = target;
    ui::dispatch(c, EventId::Mousedown, target, button_index, 0);
    return target != nullptr;
}

bool Context::ProcessMouseButtonUp(int button_index, int) {
    ui::ContextState& c = *state_;
    Element* target = c.mouse_known ? ui::hit(c) : nullptr;
    ui::dispatch(c, EventId::Mouseup, target, button_index, 0);
    if (button_index == 0) {
        Element* pressed = c.pressed;
        c.pressed = nullptr;
        // The press and the release may have hit different elements: the click goes to the
        // nearest element holding both. The markup may have changed meanwhile; find the
        // target again.
        target = c.mouse_known ? ui::hit(c) : nullptr;
        Element* common = nullptr;
        for (Element* a = pressed; a && !common; a = a->GetParentNode())
            if (ui::is_inside(target, a)) common = a;
        if (common) ui::dispatch(c, EventId::Click, common, 0, 0);
    }
    return target != nullptr;
}

bool Context::ProcessMouseWheel(float wheel_delta, int) {
    ui::ContextState& c = *state_;
    Element* target = c.mouse_known ? ui::hit(c) : nullptr;
    ui::dispatch(c, EventId::Mousescroll, target, 0, wheel_delta);
    target = c.mouse_known ? ui::hit(c) : nullptr;
    for (Element* e = target; e; e = e->GetParentNode()) {
        const ComputedValues& v = e->GetComputedValues();
        const bool scrolls = v.overflow_y == Style::Overflow::Auto || v.overflow_y == Style::Overflow::Scroll;
        if (!scrolls || e->GetScrollHeight() <= e->GetClientHeight() + 0.5f) continue;
        const float line = std::max(1.0f, v.font_size * 1.25f);
        e->SetScrollTop(e->GetScrollTop() + wheel_delta * 3 * line);
        break;
    }
    return target != nullptr;
}

void Context::ProcessMouseLeave() {
    ui::ContextState& c = *state_;
    for (Element* e : c.hover_chain) ui::set_hover(e, false);
    c.hover_chain.clear();
    Element* old = c.hover;
    c.hover = nullptr;
    c.mouse_known = false;
    ui::dispatch(c, EventId::Mouseout, old, 0, 0);
}

Element* Context::GetHoverElement() const { return state_->hover; }

}  // namespace Rml
