// Events of the document engine: the pointer events a context sends to its elements, and the
// listener interface through which the program receives them.
#pragma once

#include <string>

#include "ui/types.h"

namespace Rml {

class Element;

enum class EventId { Invalid, Mouseover, Mouseout, Mousemove, Mousedown, Mouseup, Click, Mousescroll };

enum class EventPhase { None = 0, Capture = 1, Target = 2, Bubble = 4 };

// The event's name as listeners register it ("mouseover", "click", ...); Invalid for others.
EventId GetEventId(const std::string& type);
const std::string& GetEventType(EventId id);

class Event {
public:
    Event(EventId id, Element* target, Vector2f mouse, int button, float wheel_delta);

    EventId GetId() const { return id_; }
    const std::string& GetType() const { return GetEventType(id_); }
    Element* GetTargetElement() const { return target_; }
    Element* GetCurrentElement() const { return current_; }
    EventPhase GetPhase() const { return phase_; }
    void StopPropagation() { propagating_ = false; }
    bool IsPropagating() const { return propagating_; }
    // "mouse_x" and "mouse_y" (window pixels), "button" (0 left, 1 right, 2 middle) and
    // "wheel_delta_y"; default_value for any other name.
    float GetParameter(const std::string& name, float default_value) const;

    // Set by the dispatcher as the event travels.
    void set_current(Element* element, EventPhase phase) {
        current_ = element;
        phase_ = phase;
    }

private:
    EventId id_;
    Element* target_;
    Element* current_ = nullptr;
    EventPhase phase_ = EventPhase::None;
    bool propagating_ = true;
    Vector2f mouse_;
    int button_;
    float wheel_delta_;
};

// Added to elements with Element::AddEventListener. The listener must outlive the elements it
// is attached to, or be removed first; OnDetach tells it when an element lets go of it.
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void ProcessEvent(Event& event) = 0;
    virtual void OnAttach(Element*) {}
    virtual void OnDetach(Element*) {}
};

}  // namespace Rml
