#include "ui/document_update.h"

#include "ui/context.h"
#include "ui/context_state.h"
#include "ui/core_state.h"
#include "ui/element_document.h"
#include "ui/element_state.h"
#include "ui/layout.h"
#include "ui/style_sheet.h"

namespace ui {
namespace {

DocumentState* document_of(Rml::Element& e) {
    Rml::ElementDocument* d = e.engine_state().document;
    return d ? d->engine_state().doc.get() : nullptr;
}

// The engine's own defaults, below every author rule.
const StyleSheet& default_sheet() {
    static const StyleSheet sheet = [] {
        StyleSheet s;
        s.parse("body, div, p, h1, h2, h3, h4, h5, h6 { display: block; }", "", nullptr);
        return s;
    }();
    return sheet;
}

struct Restyle {
    const StyleSheet* sheet = nullptr;
    float dp = 1;
    bool layout_changed = false;
    bool paint_changed = false;
    std::vector<const StyleRule*> rules;
    Declarations cascaded;

    void run(Rml::Element& e, const Rml::ComputedValues* parent, bool force) {
        ElementState& s = e.engine_state();
        const bool restyle = force || s.style_dirty;
        if (restyle) {
            Rml::ComputedValues values;
            if (s.is_text) {
                values = parent ? *parent : Rml::ComputedValues{};
            } else {
                cascaded.clear();
                default_sheet().collect(e, rules);
                for (const StyleRule* r : rules)
                    cascaded.insert(cascaded.end(), r->declarations.begin(), r->declarations.end());
                if (sheet) {
                    sheet->collect(e, rules);
                    for (const StyleRule* r : rules)
                        cascaded.insert(cascaded.end(), r->declarations.begin(), r->declarations.end());
                }
                cascaded.insert(cascaded.end(), s.inline_style.begin(), s.inline_style.end());
                compute_values(cascaded, parent, dp, values);
            }
            if (!same_layout(values, s.computed))
                layout_changed = true;
            else if (!(values == s.computed))
                paint_changed = true;
            s.computed = std::move(values);
            s.style_dirty = false;
        }
        // Selectors see ancestors' classes: a restyled element restyles what is inside it.
        for (auto& child : s.children) run(*child, &s.computed, restyle);
    }
};

}  // namespace

void mark_style_dirty(Rml::Element& element) {
    element.engine_state().style_dirty = true;
    if (DocumentState* d = document_of(element)) d->style_dirty = true;
}

void mark_layout_dirty(Rml::Element& element) {
    if (DocumentState* d = document_of(element)) d->layout_dirty = true;
}

void mark_positions_dirty(Rml::Element& element) {
    if (DocumentState* d = document_of(element)) d->positions_dirty = true;
}

void update_document(Rml::ElementDocument& document) {
    DocumentState& d = *document.engine_state().doc;
    CoreState* core = ui::core();
    if (!core || !d.context) return;
    const ContextState& c = d.context->engine_state();

    const bool ratio_changed = d.laid_out_dp != c.dp_ratio;
    if (d.style_dirty || ratio_changed) {
        Restyle restyle;
        restyle.sheet = d.style_sheet.get();
        restyle.dp = c.dp_ratio;
        restyle.run(document, nullptr, ratio_changed);
        d.style_dirty = false;
        if (restyle.layout_changed) d.layout_dirty = true;
        if (restyle.paint_changed) d.positions_dirty = true;
    }
    if (d.layout_dirty || ratio_changed || !(d.laid_out_for == c.dimensions) ||
        d.laid_out_generation != core->fonts.generation()) {
        LayoutEnvironment env;
        env.viewport = {static_cast<float>(c.dimensions.x), static_cast<float>(c.dimensions.y)};
        env.dp_ratio = c.dp_ratio;
        env.fonts = &core->fonts;
        env.textures = &core->textures;
        env.render = core->render;
        layout_document(document, env);
        d.layout_dirty = false;
        d.laid_out_for = c.dimensions;
        d.laid_out_dp = c.dp_ratio;
        d.laid_out_generation = core->fonts.generation();
        d.positions_dirty = true;
    }
    if (d.positions_dirty) {
        place_document(document);
        d.positions_dirty = false;
    }
}

void update_owner(Rml::Element& element) {
    if (Rml::ElementDocument* d = element.engine_state().document) update_document(*d);
}

}  // namespace ui
