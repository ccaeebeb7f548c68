// Where two save states differ, section by section: the test tools that look for what puts two
// boards out of step compare the states two copies saved at the same frame. A state's sections
// are its memories at their fixed offsets and the tail sections that the index of
// Tarsus::save_state names; written beside a state as text, one "offset name" line a section.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/save_state.h"

namespace tk {

struct NamedSection {
    std::string name;
    uint64_t offset = 0;  // bytes from the state's start
};

// The index as text: "offset name" lines, in the index's order.
std::string state_index_text(const std::vector<StateSection>& index);
// False (with the line that is not one) for text that is not such lines in rising order.
bool parse_state_index(const std::string& text, std::vector<NamedSection>& sections, std::string& error);

// One section that differs: the first and last differing byte from the section's start, how
// many bytes differ, and the section's length in each state when they are not the same.
struct StateDifference {
    std::string section;
    uint64_t first = 0, last = 0, count = 0;
    uint64_t length_a = 0, length_b = 0;
};

// The sections that differ, in state order, from the end of the header (which differs between
// boards and saves) to each state's end; what lies past a state's last section (netplay's
// frame counter) counts as a section "after the board". The two indexes are matched by name in
// order: an index that names other sections makes an entry "(the sections differ)".
std::vector<StateDifference> state_differences(std::span<const uint8_t> a, const std::vector<NamedSection>& index_a,
                                               std::span<const uint8_t> b, const std::vector<NamedSection>& index_b);

// "<section> +<first> .. +<last> (<count> bytes)" a line each, or "the states are equal".
std::string describe_differences(const std::vector<StateDifference>& differences);

}  // namespace tk
