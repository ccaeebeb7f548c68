// The builders of the description API: each makes a one-step sequence.
#include "m68000/gen/description.h"

namespace m68kgen {

sequence::sequence(std::initializer_list<sequence> parts) {
    for (const sequence& part : parts) *this += part;
}

sequence::sequence(step s) { steps.push_back(std::make_shared<const step>(std::move(s))); }

sequence& sequence::operator+=(const sequence& more) {
    steps.insert(steps.end(), more.steps.begin(), more.steps.end());
    return *this;
}

namespace {

step make(step_kind kind, std::string text, where location) {
    step s{kind, location, std::move(text)};
    return s;
}

sequence access(bool write, bool byte, space where_to, std::string address, std::string data, access_options options,
                where location) {
    step s = make(step_kind::access, std::move(address), location);
    s.write = write;
    s.byte = byte;
    s.where_to = where_to;
    s.data = std::move(data);
    s.options = std::move(options);
    if (s.options.type.empty())
        s.options.type = write                        ? "0x01"
                         : where_to == space::data    ? "0x11"
                         : where_to == space::program ? "0x12"
                                                      : "0x1b";
    return sequence(std::move(s));
}

}  // namespace

sequence code(std::string text, where location) { return sequence(make(step_kind::code, std::move(text), location)); }

sequence idle(int cycles, where location) { return sequence(make(step_kind::idle, std::to_string(cycles), location)); }

sequence idle(std::string cycles, where location) {
    return sequence(make(step_kind::idle, std::move(cycles), location));
}

sequence read_word(space from, std::string address, access_options options, where location) {
    return access(false, false, from, std::move(address), {}, std::move(options), location);
}

sequence read_byte(space from, std::string address, access_options options, where location) {
    return access(false, true, from, std::move(address), {}, std::move(options), location);
}

sequence write_word(std::string address, std::string data, access_options options, where location) {
    return access(true, false, space::data, std::move(address), std::move(data), std::move(options), location);
}

sequence write_byte(std::string address, std::string data, access_options options, where location) {
    return access(true, true, space::data, std::move(address), std::move(data), std::move(options), location);
}

sequence if_(test condition, sequence then_steps, sequence else_steps, where location) {
    step s = make(step_kind::branch, {}, location);
    s.condition = std::move(condition);
    s.then_steps = std::move(then_steps);
    s.else_steps = std::move(else_steps);
    return sequence(std::move(s));
}

sequence while_(test condition, sequence body, where location) {
    step s = make(step_kind::loop, {}, location);
    s.condition = std::move(condition);
    s.then_steps = std::move(body);
    return sequence(std::move(s));
}

void family::state(std::string stem, sequence body, where location) {
    states_.push_back({std::move(stem), std::move(body), location});
}

void family::preamble(std::string text, where location) { preambles_.emplace_back(std::move(text), location); }

}  // namespace m68kgen
