#include "ui/painter.h"

#include <algorithm>
#include <cmath>

#include "ui/core_state.h"
#include "ui/element_document.h"
#include "ui/element_state.h"
#include "ui/layout_engine.h"
#include "ui/style_sheet.h"

namespace ui {

using Rml::Colourb;
using Rml::ComputedValues;
using Rml::Element;
using Rml::Rectanglef;
using Rml::Vector2f;
namespace Style = Rml::Style;

namespace {

constexpr float unclipped = 1e8f;

bool is_positioned(const ElementState& s) { return !s.is_text && s.computed.position != Style::Position::Static; }

// Walks a document in painting order: a box's own painting, its contents in tree order, and
// the positioned boxes of each layer by z-index: negative ones before the layer's other
// contents, the rest after them.
template <typename Visit>
struct PaintOrder {
    Visit& visit;

    void layer(Element& root) {
        std::vector<Element*> positioned;
        flow(root, true, &positioned);
        std::stable_sort(positioned.begin(), positioned.end(), [](Element* a, Element* b) {
            return a->engine_state().computed.z_index < b->engine_state().computed.z_index;
        });
        auto first_non_negative = std::find_if(positioned.begin(), positioned.end(),
                                               [](Element* e) { return e->engine_state().computed.z_index >= 0; });
        for (auto it = positioned.begin(); it != first_non_negative; ++it) layer(**it);
        flow(root, true, nullptr);
        for (auto it = first_non_negative; it != positioned.end(); ++it) layer(**it);
    }

    // With collect, gathers the layer's positioned boxes; without, visits the rest.
    void flow(Element& e, bool is_root, std::vector<Element*>* collect) {
        ElementState& s = e.engine_state();
        if (!s.is_text && s.computed.display == Style::Display::None) return;
        if (!is_root && is_positioned(s)) {
            if (collect) collect->push_back(&e);
            return;
        }
        if (!collect) visit(e);
        for (auto& child : s.children) flow(*child, false, collect);
    }
};

Colourb premultiply(Colourb c, float opacity) {
    const float a = c.alpha * opacity / 255.0f;
    const auto ch = [&](uint8_t v) { return static_cast<uint8_t>(std::lround(v * a)); };
    return {ch(c.red), ch(c.green), ch(c.blue), static_cast<uint8_t>(std::lround(a * 255))};
}

Rectanglef snap(const Rectanglef& r) {
    return {std::round(r.left), std::round(r.top), std::round(r.right), std::round(r.bottom)};
}

struct Painter {
    DrawList& out;
    CoreState& core;
    const StyleSheet& sheet;
    const std::string& folder;

    int atlas_texture(int page) {
        auto& textures = core.atlas_textures;
        while (static_cast<int>(textures.size()) <= page) {
            const int index = static_cast<int>(textures.size());
            CoreState* c = &core;
            const int id = core.textures.add_generated([c, index](std::vector<uint8_t>& rgba, Rml::Vector2i& size) {
                if (index >= c->fonts.atlas().page_count()) return false;
                const std::vector<uint8_t>& alpha = c->fonts.atlas().page_pixels(index);
                rgba.resize(alpha.size() * 4);
                for (size_t i = 0; i < alpha.size(); ++i)
                    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4 + 3] = alpha[i];
                size = {GlyphAtlas::page_size, GlyphAtlas::page_size};
                return true;
            });
            textures.push_back({id, 0});
        }
        return textures[page].first;
    }

    void set_clip(const ElementState& s, int texture) {
        const Rectanglef& c = s.clip;
        const bool clipped = c.left > -unclipped || c.top > -unclipped || c.right < unclipped || c.bottom < unclipped;
        Rml::Rectanglei r;
        if (clipped) {
            r = {static_cast<int>(std::floor(std::max(c.left, -unclipped))),
                 static_cast<int>(std::floor(std::max(c.top, -unclipped))),
                 static_cast<int>(std::ceil(std::min(c.right, unclipped))),
                 static_cast<int>(std::ceil(std::min(c.bottom, unclipped)))};
        }
        out.set_state(texture, clipped, r);
    }

    void solid(const ElementState& s, const Rectanglef& rect, Colourb colour) {
        if (colour.alpha == 0 || rect.empty()) return;
        const Rectanglef r = snap(rect);
        if (r.empty() || r.intersect(s.clip).empty()) return;
        const Colourb c = premultiply(colour, s.opacity);
        if (c.alpha == 0) return;
        set_clip(s, atlas_texture(0));
        const Vector2f white = core.fonts.atlas().white_point();
        const Colourb colours[4] = {c, c, c, c};
        out.add_quad(r, colours, white, white);
    }

    void gradient(const ElementState& s, const Rectanglef& rect, Colourb from, Colourb to, bool vertical) {
        const Rectanglef r = snap(rect);
        if (r.empty()) return;
        const Colourb a = premultiply(from, s.opacity), b = premultiply(to, s.opacity);
        set_clip(s, atlas_texture(0));
        const Vector2f white = core.fonts.atlas().white_point();
        const Colourb vertical_colours[4] = {a, a, b, b};
        const Colourb horizontal_colours[4] = {a, b, b, a};
        out.add_quad(r, vertical ? vertical_colours : horizontal_colours, white, white);
    }

    // A picture: a sprite of the document's sheets, else an image file.
    void picture(const ElementState& s, const std::string& source, const Rectanglef& rect) {
        Rectanglef part{0, 0, 1, 1};
        std::string path;
        bool in_pixels = false;
        if (const Sprite* sprite = sheet.find_sprite(source)) {
            path = sprite->image;
            part = sprite->rect;
            in_pixels = true;
        } else {
            path = join_path(folder, source);
        }
        const int id = core.textures.add_file(path);
        const Rml::Vector2i size = core.textures.size(id, core.render);
        if (size.x <= 0 || size.y <= 0) return;
        Vector2f uv0{part.left, part.top}, uv1{part.right, part.bottom};
        if (in_pixels) {
            uv0 = {part.left / size.x, part.top / size.y};
            uv1 = {part.right / size.x, part.bottom / size.y};
        }
        const Colourb c = premultiply({255, 255, 255, 255}, s.opacity);
        const Colourb colours[4] = {c, c, c, c};
        const Rectanglef r = snap(rect);
        if (r.empty()) return;
        set_clip(s, id);
        out.add_quad(r, colours, uv0, uv1);
    }

    void borders(const ElementState& s, const Rectanglef& b, const Edges& w, bool left_edge, bool right_edge) {
        const ComputedValues& v = s.computed;
        solid(s, {b.left, b.top, b.right, b.top + w.top}, v.border_color[0]);
        solid(s, {b.left, b.bottom - w.bottom, b.right, b.bottom}, v.border_color[2]);
        if (left_edge) solid(s, {b.left, b.top + w.top, b.left + w.left, b.bottom - w.bottom}, v.border_color[3]);
        if (right_edge) solid(s, {b.right - w.right, b.top + w.top, b.right, b.bottom - w.bottom}, v.border_color[1]);
    }

    void box_painting(const ElementState& s, const Rectanglef& border_box, bool left_edge, bool right_edge) {
        const ComputedValues& v = s.computed;
        const Edges& bw = s.box.border;
        solid(s, border_box, v.background_color);
        const Rectanglef padding_box{border_box.left + (left_edge ? bw.left : 0), border_box.top + bw.top,
                                     border_box.right - (right_edge ? bw.right : 0), border_box.bottom - bw.bottom};
        switch (v.decorator.kind) {
        case DecoratorKind::Image: picture(s, v.decorator.source, padding_box); break;
        case DecoratorKind::VerticalGradient: gradient(s, padding_box, v.decorator.from, v.decorator.to, true); break;
        case DecoratorKind::HorizontalGradient:
            gradient(s, padding_box, v.decorator.from, v.decorator.to, false);
            break;
        case DecoratorKind::None: break;
        }
        borders(s, border_box, bw, left_edge, right_edge);
    }

    void text(Element& e) {
        ElementState& s = e.engine_state();
        const ElementState* parent = s.parent ? &s.parent->engine_state() : nullptr;
        if (!parent || parent->computed.visibility != Style::Visibility::Visible) return;
        const Colourb c = premultiply(parent->computed.color, s.opacity);
        if (c.alpha == 0) return;
        const Colourb colours[4] = {c, c, c, c};
        const float inv = 1.0f / GlyphAtlas::page_size;
        for (const PlacedGlyph& g : s.glyphs) {
            const float x = s.absolute.x + g.x;
            const float base = std::round(s.absolute.y + g.baseline);
            const float left = std::floor(x);
            const int phase = std::min(3, static_cast<int>((x - left) * 4));
            const AtlasGlyph* pic = core.fonts.picture(*g.face, g.glyph, phase);
            if (!pic) continue;
            const Rectanglef r{left + pic->left, base - pic->top, left + pic->left + pic->width,
                               base - pic->top + pic->height};
            if (r.intersect(s.clip).empty()) continue;
            set_clip(s, atlas_texture(pic->page));
            out.add_quad(r, colours, {pic->x * inv, pic->y * inv},
                         {(pic->x + pic->width) * inv, (pic->y + pic->height) * inv});
        }
    }

    void operator()(Element& e) {
        ElementState& s = e.engine_state();
        if (s.is_text) return text(e);
        if (s.computed.visibility != Style::Visibility::Visible) return;
        const Vector2f shift{s.absolute.x - s.box.offset.x, s.absolute.y - s.box.offset.y};
        if (!s.box.fragments.empty()) {
            // An inline box: each line's piece, with the side borders only at its two ends.
            for (size_t i = 0; i < s.box.fragments.size(); ++i) {
                const Rectanglef& f = s.box.fragments[i];
                box_painting(s, {f.left + shift.x, f.top + shift.y, f.right + shift.x, f.bottom + shift.y}, i == 0,
                             i + 1 == s.box.fragments.size());
            }
            return;
        }
        const Rectanglef border_box{s.absolute.x, s.absolute.y, s.absolute.x + s.box.size.x,
                                    s.absolute.y + s.box.size.y};
        box_painting(s, border_box, true, true);
        if (e.GetTagName() == "img") {
            const Edges& b = s.box.border;
            const Edges& p = s.box.padding;
            const Rectanglef content{border_box.left + b.left + p.left, border_box.top + b.top + p.top,
                                     border_box.right - b.right - p.right, border_box.bottom - b.bottom - p.bottom};
            if (const std::string* sprite = e.GetAttribute("sprite"))
                picture(s, *sprite, content);
            else if (const std::string* src = e.GetAttribute("src"))
                picture(s, *src, content);
        }
    }
};

struct HitTester {
    Vector2f point;
    Element* found = nullptr;

    void operator()(Element& e) {
        ElementState& s = e.engine_state();
        if (s.is_text) return;
        const ComputedValues& v = s.computed;
        if (v.visibility != Style::Visibility::Visible || v.pointer_events == Style::PointerEvents::None) return;
        if (!s.clip.contains(point)) return;
        if (!s.box.fragments.empty()) {
            const Vector2f shift{s.absolute.x - s.box.offset.x, s.absolute.y - s.box.offset.y};
            for (const Rectanglef& f : s.box.fragments)
                if (Rectanglef{f.left + shift.x, f.top + shift.y, f.right + shift.x, f.bottom + shift.y}.contains(
                        point))
                    found = &e;
            return;
        }
        const Rectanglef r{s.absolute.x, s.absolute.y, s.absolute.x + s.box.size.x, s.absolute.y + s.box.size.y};
        if (r.contains(point)) found = &e;
    }
};

}  // namespace

void paint_document(Rml::ElementDocument& document, DrawList& out) {
    CoreState* c = core();
    if (!c) return;
    const DocumentState& d = *document.engine_state().doc;
    Painter painter{out, *c, *d.style_sheet, d.source_folder};
    PaintOrder<Painter>{painter}.layer(document);
}

Element* hit_test(Rml::ElementDocument& document, Vector2f point) {
    HitTester tester{point};
    PaintOrder<HitTester>{tester}.layer(document);
    return tester.found;
}

}  // namespace ui
