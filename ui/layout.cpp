#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "ui/element_document.h"
#include "ui/font_engine.h"
#include "ui/layout_engine.h"
#include "ui/style_sheet.h"
#include "ui/texture_registry.h"

namespace ui {

using Rml::ComputedValues;
using Rml::Element;
using Rml::Vector2f;
namespace Style = Rml::Style;

namespace {

constexpr float unbounded = 1e9f;

bool is_positioned(const ComputedValues& v) { return v.position != Style::Position::Static; }

Edges resolve_padding(const ComputedValues& v, float base) {
    return {v.padding[0].resolve(base, 0), v.padding[1].resolve(base, 0), v.padding[2].resolve(base, 0),
            v.padding[3].resolve(base, 0)};
}

Edges resolve_border(const ComputedValues& v) {
    return {v.border_width[0], v.border_width[1], v.border_width[2], v.border_width[3]};
}

float clamp_size(float value, const Rml::LengthValue& min, const Rml::LengthValue& max, float base, bool base_known,
                 float extra) {
    // min and max are written for the same box as width and height; extra converts them to
    // the content box when box-sizing is border-box.
    if (!max.is_auto() && (max.kind != Rml::LengthValue::Kind::Percent || base_known))
        value = std::min(value, max.resolve(base, unbounded) - extra);
    if (min.kind != Rml::LengthValue::Kind::Percent || base_known)
        value = std::max(value, min.resolve(base, 0) - extra);
    return std::max(0.0f, value);
}

}  // namespace

bool is_absolute(const ComputedValues& v) {
    return v.position == Style::Position::Absolute || v.position == Style::Position::Fixed;
}

bool is_inline_level(const Element& e) {
    const ElementState& s = e.engine_state();
    if (s.is_text) return true;
    const ComputedValues& v = s.computed;
    return v.display == Style::Display::Inline || v.display == Style::Display::InlineBlock;
}

ResolvedFont& LayoutEngine::font_of(Element& e) {
    ElementState& s = e.engine_state();
    // Text takes its parent's font.
    if (s.is_text && s.parent) return font_of(*s.parent);
    const ComputedValues& v = s.computed;
    // A style change (an inline font-size, a class) can ask for another font within one
    // generation of the font engine.
    if (!s.font || s.font_generation != env_.fonts->generation() || s.font->size != v.font_size ||
        s.font_weight != v.font_weight || s.font_style != v.font_style || s.font_family != v.font_family) {
        s.font_weight = v.font_weight;
        s.font_style = v.font_style;
        s.font_family = v.font_family;
        s.font = env_.fonts->resolve(v.font_family, v.font_weight, v.font_style, v.font_size);
        s.font_generation = env_.fonts->generation();
    }
    return *s.font;
}

float LayoutEngine::line_height_of(Element& e) {
    Element& styled = e.engine_state().is_text && e.engine_state().parent ? *e.engine_state().parent : e;
    const ComputedValues& v = styled.engine_state().computed;
    switch (v.line_height.kind) {
    case Rml::LineHeight::Kind::Factor: return v.line_height.value * v.font_size;
    case Rml::LineHeight::Kind::Px: return v.line_height.value;
    case Rml::LineHeight::Kind::Normal: break;
    }
    const ResolvedFont& f = font_of(styled);
    return f.ascent + f.descent + f.line_gap;
}

bool LayoutEngine::image_size(Element& e, Vector2f& size) {
    ElementState& s = e.engine_state();
    if (const std::string* sprite = e.GetAttribute("sprite")) {
        const Rml::ElementDocument* doc = s.document;
        const Sprite* found = doc ? doc->engine_state().doc->style_sheet->find_sprite(*sprite) : nullptr;
        if (!found) return false;
        const float scale = env_.dp_ratio / found->resolution;
        size = {found->rect.width() * scale, found->rect.height() * scale};
        return true;
    }
    if (const std::string* src = e.GetAttribute("src")) {
        const Rml::ElementDocument* doc = s.document;
        const std::string path = join_path(doc ? doc->engine_state().doc->source_folder : "", *src);
        const int id = env_.textures->add_file(path);
        const Rml::Vector2i px = env_.textures->size(id, env_.render);
        if (px.x <= 0 || px.y <= 0) return false;
        size = {px.x * env_.dp_ratio, px.y * env_.dp_ratio};
        return true;
    }
    return false;
}

void LayoutEngine::clear_boxes(Element& e) {
    ElementState& s = e.engine_state();
    Element* parent = s.parent;
    s.box = LayoutBox{};
    s.box.offset_parent = parent;
    s.lines.clear();
    s.glyphs.clear();
    for (auto& child : s.children) clear_boxes(*child);
}

void LayoutEngine::defer_absolute(Element& e, Element& static_parent, Vector2f static_position) {
    // Fixed boxes wait for the document; absolute ones for the innermost positioned box.
    const bool fixed = e.engine_state().computed.position == Style::Position::Fixed;
    Scope* scope = fixed ? scopes_.front() : scopes_.back();
    scope->pending.push_back({&e, &static_parent, static_position});
}

IntrinsicWidths LayoutEngine::intrinsic_outer(Element& e) {
    ElementState& s = e.engine_state();
    const ComputedValues& v = s.computed;
    if (s.is_text) return {};
    const Edges padding = resolve_padding(v, 0);
    const Edges border = resolve_border(v);
    float frame = padding.left + padding.right + border.left + border.right;
    frame += v.margin[1].resolve(0, 0, false) + v.margin[3].resolve(0, 0, false);
    const float box_extra =
        v.box_sizing == Style::BoxSizing::BorderBox ? padding.left + padding.right + border.left + border.right : 0;
    if (v.width.kind == Rml::LengthValue::Kind::Px) {
        const float w = std::max(0.0f, v.width.value - box_extra);
        return {w + frame, w + frame};
    }
    IntrinsicWidths inner;
    if (e.GetTagName() == "img") {
        Vector2f size;
        if (image_size(e, size)) {
            float w = size.x;
            if (v.height.kind == Rml::LengthValue::Kind::Px && size.y > 0)
                w = (v.height.value - (v.box_sizing == Style::BoxSizing::BorderBox
                                           ? padding.top + padding.bottom + border.top + border.bottom
                                           : 0)) *
                    size.x / size.y;
            inner = {w, w};
        }
    } else {
        inner = intrinsic_contents(e);
    }
    inner.min = clamp_size(inner.min, v.min_width, v.max_width, 0, false, box_extra);
    inner.max = clamp_size(inner.max, v.min_width, v.max_width, 0, false, box_extra);
    return {inner.min + frame, inner.max + frame};
}

IntrinsicWidths LayoutEngine::intrinsic_contents(Element& e) {
    IntrinsicWidths result;
    std::vector<Element*> run;
    auto flush = [&] {
        if (run.empty()) return;
        const IntrinsicWidths w = intrinsic_inline(run);
        result.min = std::max(result.min, w.min);
        result.max = std::max(result.max, w.max);
        run.clear();
    };
    for (auto& child : e.engine_state().children) {
        const ComputedValues& v = child->engine_state().computed;
        if (!child->engine_state().is_text && (v.display == Style::Display::None || is_absolute(v))) continue;
        if (is_inline_level(*child)) {
            run.push_back(child.get());
            continue;
        }
        flush();
        const IntrinsicWidths w = intrinsic_outer(*child);
        result.min = std::max(result.min, w.min);
        result.max = std::max(result.max, w.max);
    }
    flush();
    return result;
}

void LayoutEngine::layout_block(Element& e, const BlockRequest& request) {
    ElementState& s = e.engine_state();
    const ComputedValues& v = s.computed;
    LayoutBox& box = s.box;
    const float cbw = request.containing_width;
    box.padding = resolve_padding(v, cbw);
    box.border = resolve_border(v);
    const float frame_w = box.padding.left + box.padding.right + box.border.left + box.border.right;
    const float frame_h = box.padding.top + box.padding.bottom + box.border.top + box.border.bottom;
    const bool border_box = v.box_sizing == Style::BoxSizing::BorderBox;
    const bool margin_left_auto = v.margin[3].is_auto();
    const bool margin_right_auto = v.margin[1].is_auto();
    box.margin = {v.margin[0].resolve(cbw, 0), v.margin[1].resolve(cbw, 0), v.margin[2].resolve(cbw, 0),
                  v.margin[3].resolve(cbw, 0)};
    const float margins_w = box.margin.left + box.margin.right;

    // Width of the content box.
    float width;
    bool width_auto = v.width.is_auto();
    if (!width_auto) {
        width = v.width.resolve(cbw, 0) - (border_box ? frame_w : 0);
    } else if (request.border_width) {
        width = *request.border_width - frame_w;
    } else if (request.shrink_to_fit) {
        const IntrinsicWidths w = e.GetTagName() == "img" ? intrinsic_outer(e) : intrinsic_contents(e);
        const float room = request.available_width - frame_w - margins_w;
        if (e.GetTagName() == "img")
            width = w.max - frame_w - margins_w;
        else
            width = std::min(std::max(w.min, room), w.max);
    } else {
        width = cbw - frame_w - margins_w;
    }
    width = clamp_size(width, v.min_width, v.max_width, cbw, true, border_box ? frame_w : 0);

    // Auto margins of a block in the flow share what is left.
    if (!request.shrink_to_fit && !request.border_width && !width_auto) {
        const float left_over = cbw - width - frame_w - margins_w;
        if (margin_left_auto && margin_right_auto) {
            box.margin.left = box.margin.right = std::max(0.0f, left_over / 2);
        } else if (margin_left_auto) {
            box.margin.left = std::max(0.0f, left_over);
        } else if (margin_right_auto) {
            box.margin.right = std::max(0.0f, left_over);
        }
    }

    // A definite height, when the style or the containing block gives one.
    std::optional<float> height;
    const bool percent_height = v.height.kind == Rml::LengthValue::Kind::Percent;
    if (v.height.kind == Rml::LengthValue::Kind::Px || (percent_height && request.containing_height)) {
        height = v.height.resolve(request.containing_height.value_or(0), 0) - (border_box ? frame_h : 0);
    } else if (request.border_height) {
        height = *request.border_height - frame_h;
    }
    const float cbh = request.containing_height.value_or(0);
    if (height)
        height = clamp_size(*height, v.min_height, v.max_height, cbh, request.containing_height.has_value(),
                            border_box ? frame_h : 0);

    // Positioned boxes hold the absolute boxes found inside them.
    Scope scope{&e, {}};
    const bool own_scope = is_positioned(v) && !s.doc;
    if (own_scope) scopes_.push_back(&scope);

    if (e.GetTagName() == "img") {
        Vector2f image;
        const bool has_image = image_size(e, image);
        if (width_auto && !request.border_width && has_image) {
            width = image.x;
            if (height && image.y > 0) width = *height * image.x / image.y;
        }
        if (!height) height = has_image && image.x > 0 ? width * image.y / image.x : 0.0f;
        s.box.scroll_size = {};
    }

    float content_height = 0;
    Vector2f extent;
    float last_baseline = 0;
    bool has_baseline = false;
    box.size = {width + frame_w, (height ? *height : 0) + frame_h};
    if (e.GetTagName() != "img") layout_children(e, width, height, content_height, extent, last_baseline, has_baseline);

    float used_height = height ? *height : content_height;
    if (!height)
        used_height = clamp_size(used_height, v.min_height, v.max_height, cbh, request.containing_height.has_value(),
                                 border_box ? frame_h : 0);
    box.size = {width + frame_w, used_height + frame_h};
    // An inline-block sits on its last line's base line; without lines, or when it clips, on
    // its bottom margin edge.
    box.line_baseline = has_baseline && !v.clips();
    box.baseline =
        box.line_baseline ? box.border.top + box.padding.top + last_baseline : box.size.y + box.margin.bottom;

    // Scrollable overflow: what the padding box holds, with the padding beyond the content.
    const Vector2f client{box.size.x - box.border.left - box.border.right,
                          box.size.y - box.border.top - box.border.bottom};
    box.scroll_size = {std::max(client.x, extent.x + box.padding.right),
                       std::max(client.y, extent.y + box.padding.bottom)};

    if (own_scope) {
        scopes_.pop_back();
        place_absolutes(scope, {0, 0, client.x, client.y});
    }
    // A shorter box may have made the scroll offset too large.
    s.scroll.x = std::clamp(s.scroll.x, 0.0f, std::max(0.0f, box.scroll_size.x - client.x));
    s.scroll.y = std::clamp(s.scroll.y, 0.0f, std::max(0.0f, box.scroll_size.y - client.y));
}

void LayoutEngine::layout_children(Element& e, float content_width, std::optional<float> content_height,
                                   float& used_height, Vector2f& extent, float& last_baseline, bool& has_baseline) {
    ElementState& s = e.engine_state();
    // The content box's corner in the padding-box frame that children are placed in.
    const Vector2f origin{s.box.padding.left, s.box.padding.top};
    float y = 0;
    std::vector<Element*> run;
    auto grow = [&](float right, float bottom) {
        extent.x = std::max(extent.x, right);
        extent.y = std::max(extent.y, bottom);
    };
    auto flush = [&] {
        if (run.empty()) return;
        const InlineResult r = layout_inline(e, run, content_width, origin, y, content_height);
        if (r.has_lines) {
            last_baseline = r.last_baseline;
            has_baseline = true;
        }
        grow(origin.x + r.right, origin.y + y + r.height);
        y += r.height;
        run.clear();
    };
    for (auto& child_ptr : s.children) {
        Element& child = *child_ptr;
        ElementState& cs = child.engine_state();
        const ComputedValues& cv = cs.computed;
        if (!cs.is_text && cv.display == Style::Display::None) {
            clear_boxes(child);
            continue;
        }
        if (!cs.is_text && is_absolute(cv)) {
            // Its static place: in a run of lines where it stands among them, else where the
            // next block would start.
            if (!run.empty())
                run.push_back(&child);
            else
                defer_absolute(child, e, {origin.x, origin.y + y});
            continue;
        }
        if (is_inline_level(child)) {
            run.push_back(&child);
            continue;
        }
        flush();
        BlockRequest request;
        request.containing_width = content_width;
        request.containing_height = content_height;
        layout_block(child, request);
        LayoutBox& cb = cs.box;
        cb.offset_parent = &e;
        cb.fixed = false;
        cb.fragments.clear();
        cb.offset = {origin.x + cb.margin.left, origin.y + y + cb.margin.top};
        if (cv.position == Style::Position::Relative) {
            cb.offset.x += !cv.left.is_auto() ? cv.left.resolve(content_width, 0) : -cv.right.resolve(content_width, 0);
            const float h = content_height.value_or(0);
            cb.offset.y += !cv.top.is_auto() ? cv.top.resolve(h, 0, content_height.has_value())
                                             : -cv.bottom.resolve(h, 0, content_height.has_value());
        }
        const bool visible_overflow = !cv.clips();
        const Vector2f reach = visible_overflow
                                   ? Vector2f{std::max(cb.size.x, cb.scroll_size.x + cb.border.left + cb.border.right),
                                              std::max(cb.size.y, cb.scroll_size.y + cb.border.top + cb.border.bottom)}
                                   : cb.size;
        grow(cb.offset.x + reach.x + cb.margin.right, cb.offset.y + reach.y + cb.margin.bottom);
        if (cb.line_baseline) {
            last_baseline = cb.offset.y - origin.y + cb.baseline;
            has_baseline = true;
        }
        y += cb.margin.top + cb.size.y + cb.margin.bottom;
    }
    flush();
    used_height = y;
}

void LayoutEngine::place_absolutes(Scope& scope, Rml::Rectanglef containing) {
    // Laying one out can add more (an absolute box inside a fixed one goes to the document).
    for (size_t i = 0; i < scope.pending.size(); ++i) {
        const PendingAbsolute p = scope.pending[i];
        layout_absolute(p, *scope.container, containing);
    }
}

void LayoutEngine::layout_absolute(const PendingAbsolute& p, Element& container, Rml::Rectanglef cb) {
    Element& e = *p.element;
    ElementState& s = e.engine_state();
    const ComputedValues& v = s.computed;
    const float cbw = cb.width();
    const float cbh = cb.height();

    // The static position, from the static parent's frame to the containing block's.
    Vector2f static_pos = p.static_position;
    for (Element* x = p.static_parent; x && x != &container; x = x->engine_state().box.offset_parent) {
        const LayoutBox& b = x->engine_state().box;
        static_pos.x += b.offset.x + b.border.left;
        static_pos.y += b.offset.y + b.border.top;
    }
    static_pos.x -= cb.left;
    static_pos.y -= cb.top;

    const bool has_left = !v.left.is_auto(), has_right = !v.right.is_auto();
    const bool has_top = !v.top.is_auto(), has_bottom = !v.bottom.is_auto();
    const float left = v.left.resolve(cbw, 0), right = v.right.resolve(cbw, 0);
    const float top = v.top.resolve(cbh, 0), bottom = v.bottom.resolve(cbh, 0);
    const float ml = v.margin[3].resolve(cbw, 0), mr = v.margin[1].resolve(cbw, 0);
    const float mt = v.margin[0].resolve(cbw, 0), mb = v.margin[2].resolve(cbw, 0);

    BlockRequest request;
    request.containing_width = cbw;
    request.containing_height = cbh;
    if (v.width.is_auto()) {
        if (has_left && has_right) {
            request.border_width = std::max(0.0f, cbw - left - right - ml - mr);
        } else {
            request.shrink_to_fit = true;
            request.available_width = cbw - left - right;
        }
    }
    if (v.height.is_auto() && has_top && has_bottom)
        request.border_height = std::max(0.0f, cbh - top - bottom - mt - mb);
    layout_block(e, request);

    LayoutBox& box = s.box;
    float x, y;
    if (has_left)
        x = left + box.margin.left;
    else if (has_right)
        x = cbw - right - box.margin.right - box.size.x;
    else
        x = static_pos.x + box.margin.left;
    if (has_top)
        y = top + box.margin.top;
    else if (has_bottom)
        y = cbh - bottom - box.margin.bottom - box.size.y;
    else
        y = static_pos.y + box.margin.top;
    box.offset_parent = &container;
    box.offset = {cb.left + x, cb.top + y};
    box.fixed = v.position == Style::Position::Fixed;
    box.fragments.clear();

    // The containing block's scrollable overflow reaches the absolute box.
    LayoutBox& cbox = container.engine_state().box;
    cbox.scroll_size.x = std::max(cbox.scroll_size.x, box.offset.x + box.size.x);
    cbox.scroll_size.y = std::max(cbox.scroll_size.y, box.offset.y + box.size.y);
}

void LayoutEngine::run(Rml::ElementDocument& document) {
    Scope root{&document, {}};
    scopes_ = {&root};
    ElementState& s = document.engine_state();
    BlockRequest request;
    request.containing_width = env_.viewport.x;
    request.containing_height = env_.viewport.y;
    layout_block(document, request);
    s.box.offset_parent = nullptr;
    s.box.offset = {s.box.margin.left, s.box.margin.top};
    // The initial containing block is the viewport, here in the body's padding-box frame.
    const Vector2f body_padding{s.box.offset.x + s.box.border.left, s.box.offset.y + s.box.border.top};
    place_absolutes(
        root, {-body_padding.x, -body_padding.y, env_.viewport.x - body_padding.x, env_.viewport.y - body_padding.y});
    scopes_.clear();
}

void layout_document(Rml::ElementDocument& document, const LayoutEnvironment& env) { LayoutEngine(env).run(document); }

namespace {

constexpr float far = 1e9f;

void place(Element& e, const ElementState* parent_state) {
    ElementState& s = e.engine_state();
    LayoutBox& b = s.box;
    Element* op = b.offset_parent;
    if (!op) {
        s.absolute = b.offset;
    } else {
        const ElementState& o = op->engine_state();
        const Vector2f scroll = b.fixed ? Vector2f{} : o.scroll;
        s.absolute = {o.absolute.x + o.box.border.left - scroll.x + b.offset.x,
                      o.absolute.y + o.box.border.top - scroll.y + b.offset.y};
    }
    // The clip that applies to this element's painting comes from its containing block for
    // absolute boxes (the boxes between do not clip them), the viewport for fixed ones, and
    // its parent otherwise.
    const ElementState* clip_from = parent_state;
    if (!s.is_text && is_absolute(s.computed) && op) clip_from = &op->engine_state();
    if (b.fixed || !clip_from) {
        s.clip = {-far, -far, far, far};
    } else {
        s.clip = clip_from->clip;
        if (!clip_from->is_text && clip_from->computed.clips()) {
            const Rml::Vector2f pa{clip_from->absolute.x + clip_from->box.border.left,
                                   clip_from->absolute.y + clip_from->box.border.top};
            const Rml::Rectanglef padding{
                pa.x, pa.y, pa.x + clip_from->box.size.x - clip_from->box.border.left - clip_from->box.border.right,
                pa.y + clip_from->box.size.y - clip_from->box.border.top - clip_from->box.border.bottom};
            Rml::Rectanglef inner = s.clip;
            if (clip_from->computed.overflow_x != Style::Overflow::Visible)
                inner.left = std::max(inner.left, padding.left), inner.right = std::min(inner.right, padding.right);
            if (clip_from->computed.overflow_y != Style::Overflow::Visible)
                inner.top = std::max(inner.top, padding.top), inner.bottom = std::min(inner.bottom, padding.bottom);
            s.clip = inner;
        }
    }
    s.opacity = (parent_state ? parent_state->opacity : 1.0f) * (s.is_text ? 1.0f : s.computed.opacity);
    for (auto& child : s.children) place(*child, &s);
}

}  // namespace

void place_document(Rml::ElementDocument& document) { place(document, nullptr); }

}  // namespace ui
