#include "board/state_diff.h"

#include <algorithm>
#include <charconv>

namespace tk {
namespace {

struct Span {
    std::string name;
    uint64_t from = 0, to = 0;
};

// The sections as spans over one state, the header left out and the rest past the last one
// named "after the board".
std::vector<Span> spans_of(const std::vector<NamedSection>& index, uint64_t length) {
    std::vector<Span> spans;
    for (size_t i = 0; i < index.size(); ++i) {
        if (index[i].name == "end") break;
        const uint64_t from = std::clamp<uint64_t>(index[i].offset, state_header_size, length);
        const uint64_t to = i + 1 < index.size() ? std::min(index[i + 1].offset, length) : length;
        spans.push_back({index[i].name, from, std::max(from, to)});
    }
    const uint64_t tail = spans.empty() ? state_header_size : spans.back().to;
    if (tail < length || spans.empty()) spans.push_back({"after the board", std::min(tail, length), length});
    return spans;
}

}  // namespace

std::string state_index_text(const std::vector<StateSection>& index) {
    std::string text;
    for (const StateSection& section : index) text += std::to_string(section.offset) + " " + section.name + "\n";
    return text;
}

bool parse_state_index(const std::string& text, std::vector<NamedSection>& sections, std::string& error) {
    sections.clear();
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        NamedSection section;
        const std::from_chars_result read = std::from_chars(line.data(), line.data() + line.size(), section.offset);
        if (read.ec != std::errc() || read.ptr == line.data() + line.size() || *read.ptr != ' ' ||
            (!sections.empty() && section.offset < sections.back().offset)) {
            error = "not a section line: " + line;
            return false;
        }
        section.name.assign(read.ptr + 1, line.data() + line.size());
        sections.push_back(std::move(section));
    }
    return true;
}

std::vector<StateDifference> state_differences(std::span<const uint8_t> a, const std::vector<NamedSection>& index_a,
                                               std::span<const uint8_t> b, const std::vector<NamedSection>& index_b) {
    const std::vector<Span> spans_a = spans_of(index_a, a.size()), spans_b = spans_of(index_b, b.size());
    std::vector<StateDifference> out;
    const size_t shared = std::min(spans_a.size(), spans_b.size());
    for (size_t i = 0; i < shared; ++i) {
        const Span &sa = spans_a[i], &sb = spans_b[i];
        if (sa.name != sb.name) {
            out.push_back({"(the sections differ) " + sa.name + " / " + sb.name});
            return out;
        }
        StateDifference d{sa.name};
        d.length_a = sa.to - sa.from;
        d.length_b = sb.to - sb.from;
        const uint64_t common = std::min(d.length_a, d.length_b);
        for (uint64_t k = 0; k < common; ++k) {
            if (a[sa.from + k] == b[sb.from + k]) continue;
            if (d.count++ == 0) d.first = k;
            d.last = k;
        }
        if (d.length_a != d.length_b) {
            if (d.count == 0) d.first = common;
            d.last = std::max(d.length_a, d.length_b) - 1;
            d.count += std::max(d.length_a, d.length_b) - common;
        }
        if (d.count != 0) out.push_back(d);
    }
    if (spans_a.size() != spans_b.size()) out.push_back({"(the sections differ) one state has more"});
    return out;
}

std::string describe_differences(const std::vector<StateDifference>& differences) {
    if (differences.empty()) return "the states are equal\n";
    std::string text;
    for (const StateDifference& d : differences) {
        text += d.section;
        if (d.count != 0) {
            text += " +" + std::to_string(d.first) + " .. +" + std::to_string(d.last) + " (" + std::to_string(d.count) +
                    (d.count == 1 ? " byte)" : " bytes)");
            if (d.length_a != d.length_b)
                text += ", " + std::to_string(d.length_a) + " bytes against " + std::to_string(d.length_b);
        }
        text += "\n";
    }
    return text;
}

}  // namespace tk
