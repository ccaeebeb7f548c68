#include "ui/element.h"

#include <algorithm>
#include <functional>

#include "ui/context.h"
#include "ui/context_state.h"
#include "ui/core_state.h"
#include "ui/document_builder.h"
#include "ui/document_update.h"
#include "ui/element_document.h"
#include "ui/element_state.h"
#include "ui/selector.h"

namespace Rml {
namespace {

std::vector<std::string> split_classes(const std::string& names) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < names.size()) {
        while (pos < names.size() && (names[pos] == ' ' || names[pos] == '\t' || names[pos] == '\n')) ++pos;
        const size_t start = pos;
        while (pos < names.size() && names[pos] != ' ' && names[pos] != '\t' && names[pos] != '\n') ++pos;
        if (pos > start) {
            std::string cls = names.substr(start, pos - start);
            if (std::find(out.begin(), out.end(), cls) == out.end()) out.push_back(std::move(cls));
        }
    }
    return out;
}

void collect(Element& root, bool include_self, const std::function<bool(Element&)>& visit) {
    struct Walker {
        const std::function<bool(Element&)>& visit;
        bool walk(Element& e) {
            if (!visit(e)) return false;
            for (auto& child : e.engine_state().children)
                if (!walk(*child)) return false;
            return true;
        }
    } walker{visit};
    if (include_self) {
        walker.walk(root);
    } else {
        for (auto& child : root.engine_state().children)
            if (!walker.walk(*child)) return;
    }
}

}  // namespace

Element::Element(const std::string& tag) : state_(std::make_unique<ui::ElementState>()) { state_->tag = tag; }

Element::~Element() {
    for (const ui::ListenerEntry& entry : state_->listeners) entry.listener->OnDetach(this);
}

const std::string& Element::GetTagName() const { return state_->tag; }
const std::string& Element::GetId() const { return state_->id; }

void Element::SetId(const std::string& id) {
    if (state_->id == id) return;
    state_->id = id;
    ui::mark_style_dirty(*this);
}

void Element::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "id") return SetId(value);
    if (name == "class") return SetClassNames(value);
    if (name == "style") {
        state_->inline_style.clear();
        ui::parse_declaration_block(value, state_->inline_style, nullptr);
        ui::mark_style_dirty(*this);
    }
    auto& attributes = state_->attributes;
    auto it = std::find_if(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
    if (it != attributes.end()) {
        if (it->second == value) return;
        it->second = value;
    } else {
        attributes.emplace_back(name, value);
    }
    // Pictures (src, sprite) change the box's size.
    ui::mark_layout_dirty(*this);
}

void Element::RemoveAttribute(const std::string& name) {
    if (name == "id") return SetId("");
    if (name == "class") return SetClassNames("");
    auto& attributes = state_->attributes;
    auto it = std::find_if(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
    if (it == attributes.end()) return;
    attributes.erase(it);
    if (name == "style") {
        state_->inline_style.clear();
        ui::mark_style_dirty(*this);
    }
    ui::mark_layout_dirty(*this);
}

bool Element::HasAttribute(const std::string& name) const { return GetAttribute(name) != nullptr; }

const std::string* Element::GetAttribute(const std::string& name) const {
    if (name == "id") return state_->id.empty() ? nullptr : &state_->id;
    for (const auto& [key, value] : state_->attributes)
        if (key == name) return &value;
    return nullptr;
}

std::string Element::GetAttribute(const std::string& name, const std::string& default_value) const {
    if (name == "class") return state_->classes.empty() ? default_value : GetClassNames();
    const std::string* v = GetAttribute(name);
    return v ? *v : default_value;
}

void Element::SetClass(const std::string& name, bool on) {
    auto& classes = state_->classes;
    auto it = std::find(classes.begin(), classes.end(), name);
    if (on == (it != classes.end()) || name.empty()) return;
    if (on)
        classes.push_back(name);
    else
        classes.erase(it);
    ui::mark_style_dirty(*this);
}

bool Element::IsClassSet(const std::string& name) const {
    return std::find(state_->classes.begin(), state_->classes.end(), name) != state_->classes.end();
}

void Element::SetClassNames(const std::string& names) {
    std::vector<std::string> classes = split_classes(names);
    if (classes == state_->classes) return;
    state_->classes = std::move(classes);
    ui::mark_style_dirty(*this);
}

std::string Element::GetClassNames() const {
    std::string out;
    for (const std::string& c : state_->classes) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

const std::vector<std::string>& Element::GetClassList() const { return state_->classes; }

bool Element::IsPseudoClassSet(const std::string& name) const { return name == "hover" && state_->hover; }

bool Element::SetProperty(const std::string& name, const std::string& value) {
    ui::Declarations parsed;
    std::string error;
    if (!ui::parse_declaration(name, value, parsed, error)) {
        ui::log_line(Log::Type::Warning, "a property is not set: " + error);
        return false;
    }
    auto& style = state_->inline_style;
    bool changed = false;
    for (ui::Declaration& d : parsed) {
        auto it = std::find_if(style.begin(), style.end(), [&](const ui::Declaration& x) { return x.id == d.id; });
        if (it == style.end()) {
            style.push_back(std::move(d));
            changed = true;
        } else if (!(it->value == d.value)) {
            it->value = std::move(d.value);
            changed = true;
        }
    }
    if (changed) ui::mark_style_dirty(*this);
    return true;
}

void Element::RemoveProperty(const std::string& name) {
    std::vector<ui::PropertyId> ids;
    if (!ui::longhands_of(name, ids)) return;
    auto& style = state_->inline_style;
    const size_t before = style.size();
    std::erase_if(style,
                  [&](const ui::Declaration& d) { return std::find(ids.begin(), ids.end(), d.id) != ids.end(); });
    if (style.size() != before) ui::mark_style_dirty(*this);
}

const ComputedValues& Element::GetComputedValues() const {
    ui::update_owner(const_cast<Element&>(*this));
    return state_->computed;
}

bool Element::IsVisible() const {
    const ComputedValues& v = GetComputedValues();
    if (v.display == Style::Display::None || v.visibility != Style::Visibility::Visible) return false;
    if (state_->doc) return state_->doc->shown;
    return true;
}

Element* Element::GetParentNode() const { return state_->parent; }
int Element::GetNumChildren() const { return static_cast<int>(state_->children.size()); }

Element* Element::GetChild(int index) const {
    if (index < 0 || index >= GetNumChildren()) return nullptr;
    return state_->children[index].get();
}

Element* Element::GetFirstChild() const { return GetChild(0); }
Element* Element::GetLastChild() const { return GetChild(GetNumChildren() - 1); }

Element* Element::GetNextSibling() const {
    if (!state_->parent) return nullptr;
    const auto& siblings = state_->parent->state_->children;
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i].get() == this) return siblings[i + 1].get();
    return nullptr;
}

Element* Element::GetPreviousSibling() const {
    if (!state_->parent) return nullptr;
    const auto& siblings = state_->parent->state_->children;
    for (size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return siblings[i - 1].get();
    return nullptr;
}

ElementDocument* Element::GetOwnerDocument() const { return state_->document; }

Context* Element::GetContext() const {
    return state_->document ? state_->document->engine_state().doc->context : nullptr;
}

Element* Element::GetElementById(const std::string& id) {
    Element* found = nullptr;
    if (id.empty()) return nullptr;
    collect(*this, true, [&](Element& e) {
        if (e.state_->id == id) found = &e;
        return found == nullptr;
    });
    return found;
}

void Element::GetElementsByClassName(std::vector<Element*>& out, const std::string& class_name) {
    out.clear();
    collect(*this, false, [&](Element& e) {
        if (e.IsClassSet(class_name)) out.push_back(&e);
        return true;
    });
}

Element* Element::QuerySelector(const std::string& selector) {
    std::vector<ui::Selector> selectors;
    std::string error;
    if (!ui::parse_selector_list(selector, selectors, error)) return nullptr;
    Element* found = nullptr;
    collect(*this, false, [&](Element& e) {
        for (const ui::Selector& s : selectors)
            if (!e.state_->is_text && ui::matches(s, e)) found = &e;
        return found == nullptr;
    });
    return found;
}

void Element::QuerySelectorAll(std::vector<Element*>& out, const std::string& selector) {
    out.clear();
    std::vector<ui::Selector> selectors;
    std::string error;
    if (!ui::parse_selector_list(selector, selectors, error)) return;
    collect(*this, false, [&](Element& e) {
        for (const ui::Selector& s : selectors) {
            if (!e.state_->is_text && ui::matches(s, e)) {
                out.push_back(&e);
                break;
            }
        }
        return true;
    });
}

void Element::SetInnerRML(const std::string& markup) {
    ui::remove_children(*this);
    ui::build_fragment(*this, markup);
    ui::mark_style_dirty(*this);
    ui::mark_layout_dirty(*this);
}

std::string Element::GetInnerRML() const { return ui::inner_markup(*this); }

Vector2f Element::GetAbsoluteOffset(BoxArea area) {
    ui::update_owner(*this);
    const ui::LayoutBox& b = state_->box;
    Vector2f p = state_->absolute;
    switch (area) {
    case BoxArea::Margin: return {p.x - b.margin.left, p.y - b.margin.top};
    case BoxArea::Border: return p;
    case BoxArea::Padding: return {p.x + b.border.left, p.y + b.border.top};
    case BoxArea::Content: return {p.x + b.border.left + b.padding.left, p.y + b.border.top + b.padding.top};
    }
    return p;
}

float Element::GetAbsoluteLeft() { return GetAbsoluteOffset().x; }
float Element::GetAbsoluteTop() { return GetAbsoluteOffset().y; }

Vector2f Element::GetSize(BoxArea area) {
    ui::update_owner(*this);
    const ui::LayoutBox& b = state_->box;
    Vector2f s = b.size;
    switch (area) {
    case BoxArea::Margin: return {s.x + b.margin.left + b.margin.right, s.y + b.margin.top + b.margin.bottom};
    case BoxArea::Border: return s;
    case BoxArea::Padding: return {s.x - b.border.left - b.border.right, s.y - b.border.top - b.border.bottom};
    case BoxArea::Content:
        return {s.x - b.border.left - b.border.right - b.padding.left - b.padding.right,
                s.y - b.border.top - b.border.bottom - b.padding.top - b.padding.bottom};
    }
    return s;
}

Rectanglef Element::GetEdges(BoxArea area) {
    ui::update_owner(*this);
    if (area == BoxArea::Content) return {};
    const ui::LayoutBox& b = state_->box;
    const ui::Edges& e = area == BoxArea::Margin ? b.margin : area == BoxArea::Padding ? b.padding : b.border;
    return {e.left, e.top, e.right, e.bottom};
}

Element* Element::GetOffsetParent() {
    ui::update_owner(*this);
    return state_->box.offset_parent;
}

float Element::GetOffsetLeft() {
    ui::update_owner(*this);
    return state_->box.offset.x;
}

float Element::GetOffsetTop() {
    ui::update_owner(*this);
    return state_->box.offset.y;
}

float Element::GetOffsetWidth() { return GetSize(BoxArea::Border).x; }
float Element::GetOffsetHeight() { return GetSize(BoxArea::Border).y; }
float Element::GetClientWidth() { return GetSize(BoxArea::Padding).x; }
float Element::GetClientHeight() { return GetSize(BoxArea::Padding).y; }

float Element::GetScrollWidth() {
    ui::update_owner(*this);
    return state_->box.scroll_size.x;
}

float Element::GetScrollHeight() {
    ui::update_owner(*this);
    return state_->box.scroll_size.y;
}

float Element::GetScrollLeft() {
    ui::update_owner(*this);
    return state_->scroll.x;
}

float Element::GetScrollTop() {
    ui::update_owner(*this);
    return state_->scroll.y;
}

void Element::SetScrollLeft(float value) {
    const float limit = std::max(0.0f, GetScrollWidth() - GetClientWidth());
    const float v = std::clamp(value, 0.0f, limit);
    if (v == state_->scroll.x) return;
    state_->scroll.x = v;
    ui::mark_positions_dirty(*this);
}

void Element::SetScrollTop(float value) {
    const float limit = std::max(0.0f, GetScrollHeight() - GetClientHeight());
    const float v = std::clamp(value, 0.0f, limit);
    if (v == state_->scroll.y) return;
    state_->scroll.y = v;
    ui::mark_positions_dirty(*this);
}

void Element::AddEventListener(const std::string& event, EventListener* listener, bool in_capture_phase) {
    AddEventListener(GetEventId(event), listener, in_capture_phase);
}

void Element::AddEventListener(EventId id, EventListener* listener, bool in_capture_phase) {
    if (id == EventId::Invalid || !listener) return;
    for (const ui::ListenerEntry& e : state_->listeners)
        if (e.id == id && e.listener == listener && e.capture == in_capture_phase) return;
    state_->listeners.push_back({id, listener, in_capture_phase});
    listener->OnAttach(this);
}

void Element::RemoveEventListener(const std::string& event, EventListener* listener, bool in_capture_phase) {
    RemoveEventListener(GetEventId(event), listener, in_capture_phase);
}

void Element::RemoveEventListener(EventId id, EventListener* listener, bool in_capture_phase) {
    auto& listeners = state_->listeners;
    auto it = std::find_if(listeners.begin(), listeners.end(), [&](const ui::ListenerEntry& e) {
        return e.id == id && e.listener == listener && e.capture == in_capture_phase;
    });
    if (it == listeners.end()) return;
    listeners.erase(it);
    listener->OnDetach(this);
}

}  // namespace Rml
