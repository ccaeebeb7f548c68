// Inline layout: the inline-level children of a block become items (pieces of text between
// break opportunities, the edges of inline boxes, atomic boxes, forced breaks), the items are
// filled into lines greedily, and each line is aligned and given its height from the fonts
// and boxes on it.

#include <algorithm>
#include <cmath>

#include "ui/font_engine.h"
#include "ui/layout_engine.h"
#include "ui/line_break.h"
#include "ui/utf8.h"

namespace ui {

using Rml::ComputedValues;
using Rml::Element;
using Rml::Vector2f;
namespace Style = Rml::Style;

namespace {

enum class ItemKind { Text, Open, Close, Atomic, Break, Anchor };

struct Item {
    ItemKind kind;
    Element* element;
    uint32_t first_glyph = 0, end_glyph = 0;  // text: its glyphs, a trailing space included
    float width = 0;                          // without a trailing space; the margin box of an atomic box
    float min_width = 0;                      // an atomic box's narrowest width (measuring only)
    float space = 0;                          // the trailing collapsible space's advance
    char32_t first = 0, last = 0;
    bool ends_with_space = false;
    bool break_after = false;
    bool forced_break = false;  // the line ends after this item
    bool nowrap = false;
    bool dropped = false;  // a space at the start of a line, which collapses away
};

const ComputedValues& style_of(const Element& e) {
    const ElementState& s = e.engine_state();
    return s.is_text && s.parent ? s.parent->engine_state().computed : s.computed;
}

struct ItemBuilder {
    LayoutEngine& engine;
    float width;
    std::optional<float> containing_height;
    bool measure_only;
    std::vector<Item>& items;
    bool previous_space = true;  // a leading space at the start of the block collapses

    void add_text(Element& node) {
        ElementState& s = node.engine_state();
        const ComputedValues& style = style_of(node);
        const bool nowrap = style.white_space == Style::WhiteSpace::Nowrap;
        // Collapse white space, also across the edges of inline boxes.
        std::string collapsed;
        collapsed.reserve(s.text.size());
        size_t pos = 0;
        bool space_run = previous_space;
        while (pos < s.text.size()) {
            const size_t at = pos;
            const char32_t cp = utf8_next(s.text, pos);
            if (is_collapsible_space(cp)) {
                if (!space_run) collapsed += ' ';
                space_run = true;
            } else {
                collapsed.append(s.text, at, pos - at);
                space_run = false;
            }
        }
        if (!collapsed.empty()) previous_space = space_run;
        ResolvedFont& font = engine.font_of(node);
        const uint32_t generation = engine.env().fonts->generation();
        if (s.shaped_with != &font || s.shaped_generation != generation || s.collapsed != collapsed) {
            s.collapsed = std::move(collapsed);
            engine.env().fonts->shape(font, s.collapsed, s.shaped);
            s.shaped_with = &font;
            s.shaped_generation = generation;
        }
        if (!measure_only) {
            s.lines.clear();
            s.glyphs.clear();
        }
        const std::vector<ShapedGlyph>& glyphs = s.shaped;
        const std::string& text = s.collapsed;
        auto code_point = [&](size_t i) {
            size_t p = glyphs[i].byte;
            return utf8_next(text, p);
        };
        size_t start = 0;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const char32_t cp = code_point(i);
            const bool space = cp == U' ';
            const bool last = i + 1 == glyphs.size();
            bool cut = space || last;
            if (!cut && !nowrap) {
                const char32_t next = code_point(i + 1);
                cut = next != U' ' && can_break_between(cp, next);
            }
            if (!cut) continue;
            Item item{ItemKind::Text, &node};
            item.first_glyph = static_cast<uint32_t>(start);
            item.end_glyph = static_cast<uint32_t>(i + 1);
            item.nowrap = nowrap;
            item.ends_with_space = space;
            for (size_t g = start; g <= i; ++g) item.width += glyphs[g].advance;
            if (space) {
                item.space = glyphs[i].advance;
                item.width -= item.space;
            }
            item.first = code_point(start);
            item.last = space ? (i > start ? code_point(i - 1) : U' ') : cp;
            item.break_after = (space || !last) && !nowrap;
            items.push_back(item);
            start = i + 1;
        }
    }

    void add_atomic(Element& e, bool block) {
        ElementState& s = e.engine_state();
        Item item{ItemKind::Atomic, &e};
        item.nowrap = style_of(*s.parent).white_space == Style::WhiteSpace::Nowrap;
        item.forced_break = block;
        if (measure_only) {
            const IntrinsicWidths w = engine.intrinsic_outer(e);
            item.width = w.max;
            item.min_width = w.min;
        } else {
            BlockRequest request;
            request.containing_width = width;
            request.containing_height = containing_height;
            request.shrink_to_fit = !block;
            request.available_width = width;
            engine.layout_block(e, request);
            item.width = s.box.margin.left + s.box.size.x + s.box.margin.right;
        }
        if (block) mark_forced_before();
        items.push_back(item);
        previous_space = block;
    }

    void mark_forced_before() {
        if (!items.empty()) items.back().forced_break = true;
    }

    void add(Element& e) {
        ElementState& s = e.engine_state();
        if (s.is_text) return add_text(e);
        const ComputedValues& v = s.computed;
        if (v.display == Style::Display::None) {
            if (!measure_only) engine.clear_boxes(e);
            return;
        }
        if (is_absolute(v)) {
            if (!measure_only) items.push_back({ItemKind::Anchor, &e});
            return;
        }
        if (e.GetTagName() == "br") {
            Item item{ItemKind::Break, &e};
            item.forced_break = true;
            items.push_back(item);
            previous_space = true;
            if (!measure_only) {
                s.box = LayoutBox{};
                s.box.offset_parent = s.parent;
            }
            return;
        }
        if (v.display == Style::Display::InlineBlock || e.GetTagName() == "img") return add_atomic(e, false);
        if (v.display != Style::Display::Inline) return add_atomic(e, true);

        const Edges padding{v.padding[0].resolve(width, 0), v.padding[1].resolve(width, 0),
                            v.padding[2].resolve(width, 0), v.padding[3].resolve(width, 0)};
        const float margin_left = v.margin[3].resolve(width, 0), margin_right = v.margin[1].resolve(width, 0);
        if (!measure_only) {
            s.box = LayoutBox{};
            s.box.padding = padding;
            s.box.border = {v.border_width[0], v.border_width[1], v.border_width[2], v.border_width[3]};
            s.box.margin = {0, margin_right, 0, margin_left};
        }
        Item open{ItemKind::Open, &e};
        open.width = margin_left + v.border_width[3] + padding.left;
        items.push_back(open);
        for (auto& child : s.children) add(*child);
        Item close{ItemKind::Close, &e};
        close.width = padding.right + v.border_width[1] + margin_right;
        items.push_back(close);
    }
};

// A break after item i really falls after the inline boxes that close there.
void mark_break_after(std::vector<Item>& items, size_t i) {
    while (i + 1 < items.size() && items[i + 1].kind == ItemKind::Close) ++i;
    items[i].break_after = true;
}

void mark_breaks(std::vector<Item>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        if (item.kind == ItemKind::Text && item.break_after) {
            item.break_after = false;
            mark_break_after(items, i);
        } else if (item.kind == ItemKind::Text && !item.nowrap) {
            // The text's last character against the next text's first, across inline edges.
            for (size_t j = i + 1; j < items.size(); ++j) {
                const ItemKind k = items[j].kind;
                if (k == ItemKind::Open || k == ItemKind::Close || k == ItemKind::Anchor) continue;
                if (k == ItemKind::Text && !items[j].nowrap && can_break_between(item.last, items[j].first))
                    mark_break_after(items, i);
                break;
            }
        } else if (item.kind == ItemKind::Atomic && !item.nowrap) {
            // Lines may break on both sides of an atomic box; the break before goes before the
            // inline boxes that open around it.
            size_t before = i;
            while (before > 0 && items[before - 1].kind == ItemKind::Open) --before;
            if (before > 0) items[before - 1].break_after = true;
            mark_break_after(items, i);
        }
        if (item.forced_break && item.kind != ItemKind::Close) {
            item.forced_break = false;
            size_t j = i;
            while (j + 1 < items.size() && items[j + 1].kind == ItemKind::Close) ++j;
            items[j].forced_break = true;
        }
    }
}

bool visible(const Item& item) {
    switch (item.kind) {
    case ItemKind::Text: return item.width > 0 || item.end_glyph - item.first_glyph > (item.ends_with_space ? 1u : 0u);
    case ItemKind::Open:
    case ItemKind::Close: return item.width > 0;
    case ItemKind::Atomic:
    case ItemKind::Break: return true;
    case ItemKind::Anchor: return false;
    }
    return false;
}

struct Line {
    size_t begin, end;
    float width;
};

std::vector<Line> break_lines(std::vector<Item>& items, float available) {
    std::vector<Line> lines;
    size_t i = 0;
    while (i < items.size()) {
        Line line{i, i, 0};
        float pending_space = 0;
        bool has_units = false;
        while (i < items.size()) {
            size_t j = i;
            while (j + 1 < items.size() && !items[j].break_after && !items[j].forced_break) ++j;
            float unit = 0;
            bool shows = false;
            for (size_t k = i; k <= j; ++k) {
                unit += items[k].width + (k < j ? items[k].space : 0);
                shows |= visible(items[k]);
            }
            if (has_units && line.width + pending_space + unit > available + 0.01f) break;
            if (!has_units && !shows) {
                // Spaces at the start of a line collapse away.
                for (size_t k = i; k <= j; ++k)
                    if (items[k].kind == ItemKind::Text) items[k].dropped = true;
            } else {
                line.width += (has_units ? pending_space : 0) + unit;
                pending_space = items[j].space;
                has_units = true;
            }
            i = j + 1;
            if (items[j].forced_break) break;
        }
        line.end = i;
        lines.push_back(line);
    }
    return lines;
}

struct Metrics {
    float top = 0, bottom = 0;  // relative to the base line, top negative
    void add(float t, float b) {
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
};

}  // namespace

IntrinsicWidths LayoutEngine::intrinsic_inline(const std::vector<Element*>& run) {
    std::vector<Item> items;
    ItemBuilder builder{*this, 0, std::nullopt, true, items};
    for (Element* e : run) builder.add(*e);
    mark_breaks(items);
    IntrinsicWidths result;
    float line = 0, pending = 0, unit = 0;
    bool started = false;
    for (size_t k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        const bool last = k + 1 == items.size();
        // Spaces at the start of a line collapse away.
        if (started || visible(item)) {
            line += (started ? pending : 0) + item.width;
            pending = item.space;
            unit += item.kind == ItemKind::Atomic ? item.min_width : item.width;
            started = true;
        }
        if (item.break_after || item.forced_break || last) {
            result.min = std::max(result.min, unit);
            unit = 0;
        } else if (started) {
            unit += item.space;
        }
        if (item.forced_break || last) {
            result.max = std::max(result.max, line);
            line = pending = 0;
            started = false;
        }
    }
    return result;
}

LayoutEngine::InlineResult LayoutEngine::layout_inline(Element& container, const std::vector<Element*>& run,
                                                       float width, Vector2f origin, float y0,
                                                       std::optional<float> containing_height) {
    std::vector<Item> items;
    ItemBuilder builder{*this, width, containing_height, false, items};
    for (Element* e : run) builder.add(*e);
    mark_breaks(items);
    const std::vector<Line> lines = break_lines(items, width);

    InlineResult result;
    const ComputedValues& cv = container.engine_state().computed;
    const ResolvedFont& root_font = font_of(container);
    const float root_line = line_height_of(container);
    auto strut = [](const ResolvedFont& f, float line_height, Metrics& m) {
        const float leading = (line_height - (f.ascent + f.descent)) / 2;
        m.add(-(f.ascent + leading), f.descent + leading);
    };

    std::vector<Element*> open;  // inline boxes open at the start of the current line
    float y = y0;
    for (const Line& line : lines) {
        // The line's height: the block's own strut, every inline box on the line and the
        // atomic boxes by their alignment.
        Metrics m;
        strut(root_font, root_line, m);
        bool content = false;
        std::vector<Element*> active = open;
        float tall_aligned = 0;
        for (size_t k = line.begin; k < line.end; ++k) {
            const Item& item = items[k];
            if (!item.dropped && visible(item)) content = true;
            if (item.kind == ItemKind::Open) active.push_back(item.element);
            if (item.kind != ItemKind::Atomic) continue;
            const LayoutBox& b = item.element->engine_state().box;
            const float h = b.margin.top + b.size.y + b.margin.bottom;
            const float base = b.margin.top + b.baseline;
            switch (item.element->engine_state().computed.vertical_align) {
            case Style::VerticalAlign::Baseline: m.add(-base, h - base); break;
            case Style::VerticalAlign::Middle:
                m.add(-(root_font.x_height / 2 + h / 2), h / 2 - root_font.x_height / 2);
                break;
            case Style::VerticalAlign::TextTop: m.add(-root_font.ascent, h - root_font.ascent); break;
            case Style::VerticalAlign::TextBottom: m.add(root_font.descent - h, root_font.descent); break;
            case Style::VerticalAlign::Top:
            case Style::VerticalAlign::Bottom: tall_aligned = std::max(tall_aligned, h); break;
            }
        }
        for (Element* span : active) strut(font_of(*span), line_height_of(*span), m);
        if (!content) {
            // An empty line takes no room; its boxes still get a place.
            m = Metrics{};
        }
        if (m.bottom - m.top < tall_aligned) m.bottom = m.top + tall_aligned;
        const float line_height = m.bottom - m.top;
        const float baseline = y - m.top;

        // Horizontal placing, from the alignment's start.
        float x = 0;
        if (line.width < width) {
            if (cv.text_align == Style::TextAlign::Center)
                x = (width - line.width) / 2;
            else if (cv.text_align == Style::TextAlign::Right)
                x = width - line.width;
        }
        size_t last_shown = line.begin;
        for (size_t k = line.begin; k < line.end; ++k)
            if (items[k].kind != ItemKind::Close && items[k].kind != ItemKind::Anchor && !items[k].dropped)
                last_shown = k;

        std::vector<std::pair<Element*, float>> starts;  // inline boxes and their left edges on this line
        for (Element* span : open) starts.push_back({span, x});
        auto end_fragment = [&](Element* span, float left, float right) {
            ElementState& s = span->engine_state();
            const ResolvedFont& f = font_of(*span);
            const float top = baseline - f.ascent - s.box.padding.top - s.box.border.top;
            const float bottom = baseline + f.descent + s.box.padding.bottom + s.box.border.bottom;
            s.box.fragments.push_back({origin.x + left, origin.y + top, origin.x + right, origin.y + bottom});
        };
        for (size_t k = line.begin; k < line.end; ++k) {
            Item& item = items[k];
            ElementState& s = item.element->engine_state();
            switch (item.kind) {
            case ItemKind::Open:
                starts.push_back({item.element, x + s.box.margin.left});
                open.push_back(item.element);
                x += item.width;
                break;
            case ItemKind::Close: {
                float left = x;
                for (auto it = starts.rbegin(); it != starts.rend(); ++it)
                    if (it->first == item.element) {
                        left = it->second;
                        starts.erase(std::next(it).base());
                        break;
                    }
                end_fragment(item.element, left, x + item.width - s.box.margin.right);
                std::erase(open, item.element);
                x += item.width;
                break;
            }
            case ItemKind::Text: {
                if (item.dropped) break;
                const bool hang = k >= last_shown;
                const uint32_t end = item.ends_with_space && hang ? item.end_glyph - 1 : item.end_glyph;
                const float start_x = x;
                for (uint32_t g = item.first_glyph; g < end; ++g) {
                    const ShapedGlyph& sg = s.shaped[g];
                    if (sg.face) s.glyphs.push_back({sg.face, sg.glyph, x, baseline});
                    x += sg.advance;
                }
                if (end == item.first_glyph) break;
                const uint32_t byte_begin = s.shaped[item.first_glyph].byte;
                const uint32_t byte_end =
                    end < s.shaped.size() ? s.shaped[end].byte : static_cast<uint32_t>(s.collapsed.size());
                // Pieces of one text on one line make one line of that text.
                auto& text_lines = s.lines;
                if (!text_lines.empty() && text_lines.back().position.y == baseline &&
                    std::abs(text_lines.back().position.x + text_lines.back().width - start_x) < 0.001f) {
                    text_lines.back().text.append(s.collapsed, byte_begin, byte_end - byte_begin);
                    text_lines.back().width = x - text_lines.back().position.x;
                } else {
                    text_lines.push_back(
                        {s.collapsed.substr(byte_begin, byte_end - byte_begin), {start_x, baseline}, x - start_x});
                }
                break;
            }
            case ItemKind::Atomic: {
                LayoutBox& b = s.box;
                const float h = b.margin.top + b.size.y + b.margin.bottom;
                float top;  // margin-box top against the base line
                switch (s.computed.vertical_align) {
                case Style::VerticalAlign::Middle: top = -(root_font.x_height / 2 + h / 2); break;
                case Style::VerticalAlign::TextTop: top = -root_font.ascent; break;
                case Style::VerticalAlign::TextBottom: top = root_font.descent - h; break;
                case Style::VerticalAlign::Top: top = m.top; break;
                case Style::VerticalAlign::Bottom: top = m.bottom - h; break;
                default: top = -(b.margin.top + b.baseline); break;
                }
                b.offset_parent = &container;
                b.fixed = false;
                b.offset = {origin.x + x + b.margin.left, origin.y + baseline + top + b.margin.top};
                if (s.computed.position == Style::Position::Relative) {
                    const ComputedValues& v = s.computed;
                    b.offset.x += !v.left.is_auto() ? v.left.resolve(width, 0) : -v.right.resolve(width, 0);
                    b.offset.y += !v.top.is_auto() ? v.top.resolve(0, 0, false) : -v.bottom.resolve(0, 0, false);
                }
                result.right = std::max(result.right, x + item.width);
                x += item.width;
                break;
            }
            case ItemKind::Anchor: defer_absolute(*item.element, container, {origin.x + x, origin.y + y}); break;
            case ItemKind::Break: break;
            }
        }
        for (auto& [span, left] : starts) end_fragment(span, left, x);
        result.right = std::max(result.right, x);
        if (content) {
            result.has_lines = true;
            result.last_baseline = baseline;
        }
        y += line_height;
    }
    result.height = y - y0;

    // Boxes of the text and the inline boxes: the frame their lines are measured in.
    for (Element* e : run) {
        struct Boxer {
            Element& container;
            Vector2f origin;
            void visit(Element& e) {
                ElementState& s = e.engine_state();
                if (!s.is_text && (s.computed.display != Style::Display::Inline || is_absolute(s.computed) ||
                                   e.GetTagName() == "img"))
                    return;
                s.box.offset_parent = &container;
                s.box.fixed = false;
                if (s.is_text) {
                    s.box.offset = origin;
                    float right = 0, bottom = 0;
                    for (const auto& l : s.lines)
                        right = std::max(right, l.position.x + l.width), bottom = std::max(bottom, l.position.y);
                    s.box.size = {right, bottom};
                    return;
                }
                if (!s.box.fragments.empty()) {
                    Rml::Rectanglef u = s.box.fragments.front();
                    for (const auto& f : s.box.fragments)
                        u = {std::min(u.left, f.left), std::min(u.top, f.top), std::max(u.right, f.right),
                             std::max(u.bottom, f.bottom)};
                    s.box.offset = {u.left, u.top};
                    s.box.size = {u.width(), u.height()};
                }
                s.box.scroll_size = s.box.size;
                for (auto& child : s.children) visit(*child);
            }
        } boxer{container, origin};
        boxer.visit(*e);
    }
    return result;
}

}  // namespace ui
