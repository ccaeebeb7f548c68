// An element of a document: its identity, classes, attributes and inline style, its place in
// the tree, its geometry after layout (in window pixels) and its event listeners.
//
// Geometry calls bring the document's layout up to date first, so they always describe the
// markup and style of the moment. Element pointers stay valid until the element is removed
// (by SetInnerRML of an ancestor, or its document's unloading); removed elements live on until
// the event being dispatched, or the context's next update, is over.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/computed_values.h"
#include "ui/event.h"
#include "ui/types.h"

namespace ui {
struct ElementState;
}

namespace Rml {

class Context;
class ElementDocument;

class Element {
public:
    explicit Element(const std::string& tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Identity and attributes. The attributes id, class and style are the element's id, class
    // list and inline style: setting them through SetAttribute sets those.
    const std::string& GetTagName() const;
    const std::string& GetId() const;
    void SetId(const std::string& id);
    void SetAttribute(const std::string& name, const std::string& value);
    void RemoveAttribute(const std::string& name);
    bool HasAttribute(const std::string& name) const;
    // Null when the element has no such attribute.
    const std::string* GetAttribute(const std::string& name) const;
    std::string GetAttribute(const std::string& name, const std::string& default_value) const;

    // Classes.
    void SetClass(const std::string& name, bool on);
    bool IsClassSet(const std::string& name) const;
    // Replaces every class with the blank-separated names.
    void SetClassNames(const std::string& names);
    std::string GetClassNames() const;
    const std::vector<std::string>& GetClassList() const;
    // "hover" while the pointer is over the element or one of its descendants.
    bool IsPseudoClassSet(const std::string& name) const;

    // Inline style: a property set here wins over every style sheet rule. False (and nothing
    // set) when the property or its value cannot be read.
    bool SetProperty(const std::string& name, const std::string& value);
    void RemoveProperty(const std::string& name);
    const ComputedValues& GetComputedValues() const;
    // Displayed and not hidden: display is not none and visibility is visible (the element's
    // own values; a document also needs to be shown).
    bool IsVisible() const;

    // The tree.
    Element* GetParentNode() const;
    int GetNumChildren() const;
    Element* GetChild(int index) const;
    Element* GetFirstChild() const;
    Element* GetLastChild() const;
    Element* GetNextSibling() const;
    Element* GetPreviousSibling() const;
    ElementDocument* GetOwnerDocument() const;
    Context* GetContext() const;

    // Searches this element and its descendants, depth first.
    Element* GetElementById(const std::string& id);
    void GetElementsByClassName(std::vector<Element*>& out, const std::string& class_name);
    // The first descendant (not the element itself) that matches a selector such as ".spin" or
    // "div.row > span"; null for none or for a selector that cannot be read.
    Element* QuerySelector(const std::string& selector);
    void QuerySelectorAll(std::vector<Element*>& out, const std::string& selector);

    // Replaces the children with the elements and text of a markup fragment.
    void SetInnerRML(const std::string& markup);
    std::string GetInnerRML() const;

    // Geometry, after layout, in window pixels. The absolute position of a box counts every
    // scrolled ancestor; offsets are relative to the offset parent (the containing block:
    // the nearest block box for boxes in the flow, the nearest positioned box for absolute
    // ones) and do not count its scrolling. Inline boxes report the box around their pieces.
    Vector2f GetAbsoluteOffset(BoxArea area = BoxArea::Border);
    float GetAbsoluteLeft();
    float GetAbsoluteTop();
    Vector2f GetSize(BoxArea area = BoxArea::Border);
    // The edge widths of one area (margin, border or padding): top, right, bottom, left.
    Rectanglef GetEdges(BoxArea area);
    Element* GetOffsetParent();
    float GetOffsetLeft();
    float GetOffsetTop();
    float GetOffsetWidth();
    float GetOffsetHeight();
    // The padding box's size.
    float GetClientWidth();
    float GetClientHeight();
    // The size of everything inside the padding box, at least the client size.
    float GetScrollWidth();
    float GetScrollHeight();
    float GetScrollLeft();
    float GetScrollTop();
    // Clamped to 0 .. scroll size - client size.
    void SetScrollLeft(float value);
    void SetScrollTop(float value);

    // Events: listeners of the bubbling phase (in_capture_phase false) see an event at its
    // target and on its way up.
    void AddEventListener(const std::string& event, EventListener* listener, bool in_capture_phase = false);
    void AddEventListener(EventId id, EventListener* listener, bool in_capture_phase = false);
    void RemoveEventListener(const std::string& event, EventListener* listener, bool in_capture_phase = false);
    void RemoveEventListener(EventId id, EventListener* listener, bool in_capture_phase = false);

    // The engine's own record of the element.
    ui::ElementState& engine_state() { return *state_; }
    const ui::ElementState& engine_state() const { return *state_; }

private:
    std::unique_ptr<ui::ElementState> state_;
};

}  // namespace Rml
