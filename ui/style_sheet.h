// A document's style sheet: its rules in source order, indexed by the rightmost part of their
// selectors, and the sprite sheets it declares (@spritesheet blocks).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/properties.h"
#include "ui/selector.h"
#include "ui/types.h"

namespace Rml {
class Element;
}

namespace ui {

struct StyleRule {
    Selector selector;
    Declarations declarations;
    int order = 0;  // source order across everything the sheet has read
};

// One named picture of a sprite sheet: a rectangle of an image file, in the image's pixels.
struct Sprite {
    std::string image;  // path of the image file
    Rml::Rectanglef rect;
    float resolution = 1;  // image pixels per dp
};

class StyleSheet {
public:
    // Reads rules and sprite sheets and adds them after what the sheet holds; relative image
    // paths resolve against base_folder. Problems go to warnings; what can be read is kept.
    void parse(std::string_view text, const std::string& base_folder, std::vector<std::string>* warnings);

    // The declarations that apply to element, in cascade order: ascending specificity, then
    // source order.
    void collect(const Rml::Element& element, std::vector<const StyleRule*>& out) const;

    const Sprite* find_sprite(const std::string& name) const;
    const std::vector<StyleRule>& rules() const { return rules_; }
    // Whether any rule uses :hover, so that hovering needs no restyle otherwise.
    bool uses_hover() const { return uses_hover_; }

private:
    void add_rule(Selector selector, const Declarations& declarations);
    void parse_sprite_sheet(std::string_view body, const std::string& base_folder, std::vector<std::string>* warnings);

    std::vector<StyleRule> rules_;
    // Rule indexes by the rightmost compound's id, else its first class, else its tag; the
    // remaining rules match any element.
    std::unordered_map<std::string, std::vector<size_t>> by_id_, by_class_, by_tag_;
    std::vector<size_t> universal_;
    std::unordered_map<std::string, Sprite> sprites_;
    int next_order_ = 0;
    bool uses_hover_ = false;
};

// Joins a relative path to a folder; absolute paths stay as they are.
std::string join_path(const std::string& folder, std::string_view path);

}  // namespace ui
