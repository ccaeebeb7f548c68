// Style sheet selectors: compound selectors of a type, an id, classes and :hover, joined by
// descendant (blank) and child (>) combinators, with their specificity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Rml {
class Element;
}

namespace ui {

struct CompoundSelector {
    std::string tag;                   // empty: any element
    std::string id;                    // empty: any id
    std::vector<std::string> classes;  // all must be set
    bool hover = false;
    bool never = false;  // holds a pseudo-class the engine does not know
};

enum class Combinator : uint8_t { Descendant, Child };

struct Selector {
    // Leftmost first; combinators[i] joins parts[i] and parts[i + 1].
    std::vector<CompoundSelector> parts;
    std::vector<Combinator> combinators;
    // Ids, classes and pseudo-classes, types, as one comparable number.
    uint32_t specificity = 0;
};

// Parses a comma-separated list; false with an error text when any selector cannot be read.
bool parse_selector_list(std::string_view text, std::vector<Selector>& out, std::string& error);

bool matches(const Selector& selector, const Rml::Element& element);
bool matches(const CompoundSelector& compound, const Rml::Element& element);

}  // namespace ui
