#include "ui/style_sheet.h"

#include <algorithm>
#include <cctype>

#include "ui/ascii.h"
#include "ui/element.h"

namespace ui {
namespace {

std::string strip_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find("/*", pos);
        if (start == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, start - pos));
        const size_t end = text.find("*/", start + 2);
        pos = end == std::string_view::npos ? text.size() : end + 2;
        out += ' ';
    }
    return out;
}

bool parse_px(std::string_view word, float& out) {
    Declarations d;
    std::string error;
    if (!parse_declaration("width", word, d, error) || d[0].value.unit != Unit::Px) return false;
    out = d[0].value.number;
    return true;
}

}  // namespace

std::string join_path(const std::string& folder, std::string_view path) {
    if (path.empty() || path[0] == '/' || folder.empty()) return std::string(path);
    return folder + (folder.back() == '/' ? "" : "/") + std::string(path);
}

void StyleSheet::parse(std::string_view raw, const std::string& base_folder, std::vector<std::string>* warnings) {
    const std::string text = strip_comments(raw);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        if (open == std::string::npos) {
            if (!trim_space(std::string_view(text).substr(pos)).empty() && warnings)
                warnings->push_back("the style sheet ends in the middle of a rule");
            break;
        }
        // Declarations hold no braces, so the next '}' ends the block.
        const size_t close = text.find('}', open);
        const size_t end = close == std::string::npos ? text.size() : close;
        const std::string_view prelude = trim_space(std::string_view(text).substr(pos, open - pos));
        const std::string_view body = std::string_view(text).substr(open + 1, end - open - 1);
        pos = end + 1;
        if (prelude.starts_with("@spritesheet")) {
            parse_sprite_sheet(body, base_folder, warnings);
            continue;
        }
        if (prelude.starts_with("@")) {
            if (warnings) warnings->push_back("the style sheet's " + std::string(prelude) + " is not read");
            continue;
        }
        std::vector<Selector> selectors;
        std::string error;
        if (!parse_selector_list(prelude, selectors, error)) {
            if (warnings) warnings->push_back("a rule is skipped: " + error);
            continue;
        }
        Declarations declarations;
        parse_declaration_block(body, declarations, warnings);
        for (Selector& s : selectors) add_rule(std::move(s), declarations);
    }
}

void StyleSheet::add_rule(Selector selector, const Declarations& declarations) {
    const size_t index = rules_.size();
    const CompoundSelector& key = selector.parts.back();
    if (!key.id.empty())
        by_id_[key.id].push_back(index);
    else if (!key.classes.empty())
        by_class_[key.classes.front()].push_back(index);
    else if (!key.tag.empty())
        by_tag_[key.tag].push_back(index);
    else
        universal_.push_back(index);
    for (const CompoundSelector& c : selector.parts) uses_hover_ |= c.hover;
    rules_.push_back({std::move(selector), declarations, next_order_++});
}

void StyleSheet::parse_sprite_sheet(std::string_view body, const std::string& base_folder,
                                    std::vector<std::string>* warnings) {
    std::string image;
    float resolution = 1;
    std::vector<std::pair<std::string, Rml::Rectanglef>> sprites;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find(';', pos);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view item = trim_space(body.substr(pos, end - pos));
        pos = end + 1;
        if (item.empty()) continue;
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            if (warnings) warnings->push_back("a sprite sheet line '" + std::string(item) + "' is not read");
            continue;
        }
        const std::string name(trim_space(item.substr(0, colon)));
        const std::string_view value = trim_space(item.substr(colon + 1));
        if (name == "src") {
            image = join_path(base_folder, value);
        } else if (name == "resolution") {
            std::string_view v = value;
            if (v.ends_with("x")) v.remove_suffix(1);
            float r = 0;
            if (!parse_px(std::string(v) + "px", r) || r <= 0) {
                if (warnings)
                    warnings->push_back("a sprite sheet's resolution '" + std::string(value) + "' is not read");
            } else {
                resolution = r;
            }
        } else {
            float v[4];
            int n = 0;
            size_t p = 0;
            bool ok = true;
            while (p < value.size() && ok) {
                while (p < value.size() && std::isspace(static_cast<unsigned char>(value[p]))) ++p;
                const size_t s = p;
                while (p < value.size() && !std::isspace(static_cast<unsigned char>(value[p]))) ++p;
                if (p == s) break;
                ok = n < 4 && parse_px(value.substr(s, p - s), v[n++]);
            }
            if (!ok || n != 4) {
                if (warnings) warnings->push_back("the sprite " + name + " needs four pixel values");
                continue;
            }
            sprites.push_back({name, {v[0], v[1], v[0] + v[2], v[1] + v[3]}});
        }
    }
    if (image.empty()) {
        if (warnings) warnings->push_back("a sprite sheet has no src");
        return;
    }
    for (auto& [name, rect] : sprites) sprites_[name] = {image, rect, resolution};
}

void StyleSheet::collect(const Rml::Element& element, std::vector<const StyleRule*>& out) const {
    out.clear();
    auto consider = [&](const std::vector<size_t>& indexes) {
        for (size_t i : indexes)
            if (matches(rules_[i].selector, element)) out.push_back(&rules_[i]);
    };
    if (!element.GetId().empty()) {
        if (auto it = by_id_.find(element.GetId()); it != by_id_.end()) consider(it->second);
    }
    for (const std::string& cls : element.GetClassList()) {
        if (auto it = by_class_.find(cls); it != by_class_.end()) consider(it->second);
    }
    if (auto it = by_tag_.find(element.GetTagName()); it != by_tag_.end()) consider(it->second);
    consider(universal_);
    std::sort(out.begin(), out.end(), [](const StyleRule* a, const StyleRule* b) {
        if (a->selector.specificity != b->selector.specificity)
            return a->selector.specificity < b->selector.specificity;
        return a->order < b->order;
    });
}

const Sprite* StyleSheet::find_sprite(const std::string& name) const {
    const auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : &it->second;
}

}  // namespace ui
