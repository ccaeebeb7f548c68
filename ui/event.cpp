#include "ui/event.h"

#include <array>

namespace Rml {
namespace {

const std::array<std::string, 8> event_names = {"",          "mouseover", "mouseout", "mousemove",
                                                "mousedown", "mouseup",   "click",    "mousescroll"};

}  // namespace

EventId GetEventId(const std::string& type) {
    for (size_t i = 1; i < event_names.size(); ++i)
        if (event_names[i] == type) return static_cast<EventId>(i);
    return EventId::Invalid;
}

const std::string& GetEventType(EventId id) { return event_names[static_cast<size_t>(id)]; }

Event::Event(EventId id, Element* target, Vector2f mouse, int button, float wheel_delta)
    : id_(id), target_(target), mouse_(mouse), button_(button), wheel_delta_(wheel_delta) {}

float Event::GetParameter(const std::string& name, float default_value) const {
    if (name == "mouse_x") return mouse_.x;
    if (name == "mouse_y") return mouse_.y;
    if (name == "button") return static_cast<float>(button_);
    if (name == "wheel_delta_y") return wheel_delta_;
    return default_value;
}

}  // namespace Rml
