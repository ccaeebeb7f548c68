// The layout self-checks: measurements over what the document engine laid out, reported as
// plain English lines. Sizes are written in dp.

#include <algorithm>
#include <cmath>
#include <functional>

#include "menu/game_menu.h"
#include "menu/markup.h"

namespace {

using Rml::Element;
using Rml::ElementText;
using Rml::Rectanglef;

ElementText* as_text(Element* e) { return dynamic_cast<ElementText*>(e); }

// Depth first over visible elements; an invisible element hides everything inside it.
void walk_visible(Element* e, const std::function<void(Element*)>& visit) {
    if (!e->IsVisible()) return;
    visit(e);
    for (int i = 0; i < e->GetNumChildren(); ++i) walk_visible(e->GetChild(i), visit);
}

void walk_all(Element* e, const std::function<bool(Element*)>& visit) {
    struct Walker {
        const std::function<bool(Element*)>& visit;
        bool run(Element* e) {
            if (!visit(e)) return false;
            for (int i = 0; i < e->GetNumChildren(); ++i)
                if (!run(e->GetChild(i))) return false;
            return true;
        }
    } walker{visit};
    walker.run(e);
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\n") == std::string::npos; }

bool is_ancestor(const Element* ancestor, const Element* e) {
    for (const Element* p = e ? e->GetParentNode() : nullptr; p; p = p->GetParentNode())
        if (p == ancestor) return true;
    return false;
}

Rectanglef border_box(Element* e) {
    const Rml::Vector2f o = e->GetAbsoluteOffset(), s = e->GetSize();
    return {o.x, o.y, o.x + s.x, o.y + s.y};
}

// Cut to the padding boxes of the ancestors that clip, in the directions they clip.
Rectanglef clipped(Rectanglef r, Element* e) {
    for (Element* p = e->GetParentNode(); p; p = p->GetParentNode()) {
        const Rml::ComputedValues& v = p->GetComputedValues();
        const bool cx = v.overflow_x != Rml::Style::Overflow::Visible;
        const bool cy = v.overflow_y != Rml::Style::Overflow::Visible;
        if (!cx && !cy) continue;
        const Rml::Vector2f o = p->GetAbsoluteOffset(Rml::BoxArea::Padding);
        const Rml::Vector2f s = p->GetSize(Rml::BoxArea::Padding);
        if (cx) r.left = std::max(r.left, o.x), r.right = std::min(r.right, o.x + s.x);
        if (cy) r.top = std::max(r.top, o.y), r.bottom = std::min(r.bottom, o.y + s.y);
    }
    return r;
}

bool overlap(const Rectanglef& a, const Rectanglef& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > 2 &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 2;
}

std::string name_of(Element* e) { return "#" + e->GetId() + "." + e->GetClassNames(); }

std::string quote(const std::string& text, size_t bytes) { return std::string(utf8_prefix(text, bytes)); }

}  // namespace

std::string game_menu::dp_text(float px) const {
    const float dp = ui->context ? ui->context->GetDensityIndependentPixelRatio() : 1.0f;
    return std::to_string(std::lround(px / dp)) + "dp";
}

std::string game_menu::page_fit() const {
    if (!ui->context || !open || (!pages.empty() && pages.back().screen) || !ui->menu_doc) return "";
    ui->context->Update();
    Element* rows = ui->menu_doc->GetElementById("rows");
    Element* ver = ui->menu_doc->GetElementById("ver");
    if (!rows || !ver) return "";
    if (rows->GetScrollHeight() > rows->GetClientHeight() + 1.5f)
        return "the rows need " + dp_text(rows->GetScrollHeight()) + ", " + dp_text(rows->GetClientHeight()) +
               " shown: they scroll";
    if (Element* note = ui->menu_doc->GetElementById("note")) {
        if (note->GetScrollWidth() > note->GetClientWidth() + 1.5f)
            return "the help is " + dp_text(note->GetScrollWidth()) + " wide, the panel " +
                   dp_text(note->GetClientWidth());
        float longest = 0;
        walk_all(note, [&](Element* e) {
            if (ElementText* t = as_text(e))
                for (const ElementText::Line& line : t->GetLines())
                    longest = std::max(longest, line.position.x + line.width);
            return true;
        });
        if (longest > note->GetClientWidth() + 1.5f)
            return "the help's longest line is " + dp_text(longest) + " wide, the panel " +
                   dp_text(note->GetClientWidth());
        if (note->GetScrollHeight() > note->GetClientHeight() + 1.5f)
            return "the help needs " + dp_text(note->GetScrollHeight()) + ", " + dp_text(note->GetClientHeight()) +
                   " shown: it's cut";
    }
    const float bottom = ver->GetAbsoluteTop() + ver->GetOffsetHeight();
    const float window = static_cast<float>(ui->context->GetDimensions().y);
    if (bottom > window + 1.5f)
        return "the panel ends at " + dp_text(bottom) + ", past the window's " + dp_text(window);
    return "";
}

std::vector<std::string> game_menu::overflow() const {
    std::vector<std::string> found;
    if (!ui->context) return found;
    ui->context->Update();
    const float window = static_cast<float>(ui->context->GetDimensions().x);
    std::vector<Rml::ElementDocument*> docs;
    if (open) docs.push_back(page_document());
    docs.push_back(ui->overlay_doc);
    for (Rml::ElementDocument* doc : docs) {
        if (!doc || !doc->IsShown()) continue;
        walk_visible(doc, [&](Element* e) {
            ElementText* t = as_text(e);
            if (!t) return;
            const Rml::Vector2f at = t->GetAbsoluteOffset();
            const float font_size = t->GetComputedValues().font_size;
            for (const ElementText::Line& line : t->GetLines()) {
                if (blank(line.text)) continue;
                const float x = at.x + line.position.x, right = x + line.width;
                const float baseline = at.y + line.position.y, top = baseline - 0.8f * font_size;
                std::string place;
                if (x < -1 || right > window + 1) {
                    place = "the window";
                } else {
                    for (Element* p = t->GetParentNode(); p; p = p->GetParentNode()) {
                        const Rml::ComputedValues& v = p->GetComputedValues();
                        if (v.display == Rml::Style::Display::Inline || p->GetOffsetWidth() <= 0) continue;
                        // A scrolling list is meant to hold more than it shows.
                        if (p->IsClassSet("scrolls")) break;
                        const Rectanglef box = border_box(p);
                        bool past = x < box.left - 1.5f || right > box.right + 1.5f;
                        if (v.overflow_y != Rml::Style::Overflow::Visible && p->GetId() != "rows")
                            past = past || top < box.top - 1.5f || baseline > box.bottom + 1.5f;
                        if (past) {
                            place = name_of(p);
                            break;
                        }
                        if (v.position == Rml::Style::Position::Absolute || v.position == Rml::Style::Position::Fixed)
                            break;
                    }
                }
                if (!place.empty()) found.push_back("\"" + quote(line.text, 60) + "\" past " + place);
            }
        });
    }
    return found;
}

std::vector<std::string> game_menu::clashes() const {
    std::vector<std::string> found;
    if (!ui->context) return found;
    ui->context->Update();
    const Rml::Vector2i window = ui->context->GetDimensions();
    std::vector<Rml::ElementDocument*> docs;
    if (open) docs.push_back(page_document());
    docs.push_back(ui->overlay_doc);
    struct TextEntry {
        Rectanglef rect;
        std::string text;
        Element* node;
    };
    struct BoxEntry {
        Rectanglef rect;
        Element* element;
    };
    for (Rml::ElementDocument* doc : docs) {
        if (!doc || !doc->IsShown()) continue;
        std::vector<TextEntry> texts;
        std::vector<BoxEntry> boxes;
        walk_visible(doc, [&](Element* e) {
            if (ElementText* t = as_text(e)) {
                const Rml::Vector2f at = t->GetAbsoluteOffset();
                const float font_size = t->GetComputedValues().font_size;
                for (const ElementText::Line& line : t->GetLines()) {
                    if (blank(line.text) || line.width <= 0) continue;
                    const float left = at.x + line.position.x, baseline = at.y + line.position.y;
                    const Rectanglef r = clipped({left, baseline - 0.7f * font_size, left + line.width, baseline}, t);
                    if (!r.empty()) texts.push_back({r, quote(line.text, 40), t});
                }
                return;
            }
            const Rml::ComputedValues& v = e->GetComputedValues();
            if (!v.has_decorator() && v.background_color.alpha == 0) return;
            const Rectanglef b = border_box(e);
            if (b.width() <= 4 || b.height() <= 4) return;
            if (b.width() > 0.9f * window.x && b.height() > 0.9f * window.y) return;
            const Rectanglef r = clipped(b, e);
            if (!r.empty()) boxes.push_back({r, e});
        });
        for (size_t b = 0; b < texts.size(); ++b)
            for (size_t a = 0; a < b; ++a)
                if (texts[a].node != texts[b].node && overlap(texts[a].rect, texts[b].rect))
                    found.push_back("\"" + texts[b].text + "\" over \"" + texts[a].text + "\"");
        for (const BoxEntry& box : boxes)
            for (const TextEntry& text : texts) {
                // A box behind its own text, or inside the element that holds the text.
                if (box.element == text.node || is_ancestor(box.element, text.node)) continue;
                if (is_ancestor(text.node->GetParentNode(), box.element)) continue;
                if (overlap(box.rect, text.rect)) found.push_back(name_of(box.element) + " over \"" + text.text + "\"");
            }
    }
    return found;
}

std::vector<std::string> game_menu::misaligned() const {
    std::vector<std::string> found;
    if (!ui->context || !open || (!pages.empty() && pages.back().screen) || !ui->menu_doc) return found;
    ui->context->Update();
    Element* rows = ui->menu_doc->GetElementById("rows");
    if (!rows) return found;
    std::vector<std::pair<float, std::string>> plain;
    for (int i = 0; i < rows->GetNumChildren(); ++i) {
        Element* row = rows->GetChild(i);
        if (!row->IsVisible() || !row->IsClassSet("row")) continue;
        bool is_plain = true;
        for (const char* c : {"selected", "sub", "heading", "info", "error", "good", "big"})
            if (row->IsClassSet(c)) is_plain = false;
        Element* label = row;
        for (int k = 0; k < row->GetNumChildren(); ++k)
            if (row->GetChild(k)->IsClassSet("label")) {
                label = row->GetChild(k);
                break;
            }
        ElementText* text = nullptr;
        walk_all(label, [&](Element* e) {
            ElementText* t = as_text(e);
            if (t && !t->GetLines().empty()) text = t;
            return text == nullptr;
        });
        if (!text) continue;
        const ElementText::Line& line = text->GetLines().front();
        const std::string shown = quote(line.text, 40);
        if (line.text.starts_with(" ") || line.text.starts_with("\u00A0") || line.text.starts_with("\u3000"))
            found.push_back("\"" + shown + "\" starts with a space");
        if (is_plain) plain.emplace_back(text->GetAbsoluteLeft() + line.position.x, shown);
    }
    if (plain.size() > 1) {
        std::vector<float> xs;
        for (const auto& p : plain) xs.push_back(p.first);
        std::sort(xs.begin(), xs.end());
        const float column = xs[xs.size() / 2];
        for (const auto& [x, shown] : plain)
            if (std::fabs(x - column) > 1)
                found.push_back("\"" + shown + "\" starts at " + std::to_string(std::lround(x)) + ", the rows at " +
                                std::to_string(std::lround(column)));
    }
    return found;
}

std::vector<std::string> game_menu::message_faults() const {
    std::vector<std::string> found;
    if (!ui->context) return found;
    ui->context->Update();
    Rml::ElementDocument* page = open ? page_document() : nullptr;
    std::vector<std::pair<Rectanglef, std::string>> rows;
    if (page && page->IsShown())
        for (int i = 0; i < static_cast<int>(pages.back().rows.size()); ++i) {
            Element* row = page->GetElementById("r" + std::to_string(i));
            if (!row || !row->IsVisible()) continue;
            const Rectanglef r = clipped(border_box(row), row);
            std::string label;
            walk_all(row, [&](Element* e) {
                if (ElementText* t = as_text(e)) label += t->GetText();
                return label.size() < 40;
            });
            if (!r.empty()) rows.emplace_back(r, quote(label, 40));
        }
    const std::pair<Rml::ElementDocument*, const char*> messages[] = {
        {ui->overlay_doc, "toast"}, {ui->overlay_doc, "notice"}, {page, "pagenote"}};
    for (const auto& [doc, id] : messages) {
        Element* message = doc && doc->IsShown() ? doc->GetElementById(id) : nullptr;
        if (!message) continue;
        const std::string name = std::string("the ") + (std::string(id) == "pagenote" ? "page's note" : id);
        walk_visible(message, [&](Element* e) {
            if (as_text(e)) return;
            const Rml::ComputedValues& v = e->GetComputedValues();
            bool edged = false;
            for (int side = 0; side < 4; ++side) edged = edged || (v.border_width[side] > 0 && v.border_color[side].alpha);
            if (!v.has_decorator() && v.background_color.alpha == 0 && !edged) return;
            // An inline box draws one box per line it spans: a message of two lines would show
            // as two boxes of their own.
            if (v.display == Rml::Style::Display::Inline) {
                size_t lines = 0;
                walk_all(e, [&](Element* inner) {
                    if (ElementText* t = as_text(inner))
                        for (const ElementText::Line& line : t->GetLines()) lines += blank(line.text) ? 0 : 1;
                    return true;
                });
                if (lines > 1)
                    found.push_back(name + "'s " + std::to_string(lines) + " lines are drawn as " +
                                    std::to_string(lines) + " boxes");
            }
            const Rectanglef box = border_box(e);
            if (box.width() <= 4 || box.height() <= 4) return;
            for (const auto& [row, label] : rows)
                if (overlap(box, row)) found.push_back(name + " covers the row \"" + label + "\"");
        });
    }
    return found;
}

std::string game_menu::class_text(const std::string& classes) const {
    if (!ui->context || !open) return "";
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < classes.size()) {
        const size_t end = std::min(classes.find(' ', pos), classes.size());
        if (end > pos) names.push_back(classes.substr(pos, end - pos));
        pos = end + 1;
    }
    Rml::ElementDocument* doc = page_document();
    if (names.empty() || !doc) return "";
    ui->context->Update();
    Element* found = nullptr;
    walk_all(doc, [&](Element* e) {
        bool all = true;
        for (const std::string& n : names) all = all && e->IsClassSet(n);
        if (all) found = e;
        return found == nullptr;
    });
    std::string text;
    if (found)
        walk_all(found, [&](Element* e) {
            if (ElementText* t = as_text(e)) text += t->GetText();
            return true;
        });
    return text;
}

std::vector<Rml::Rectanglef> game_menu::boxes(const std::string& cls) const {
    std::vector<Rml::Rectanglef> found;
    Rml::ElementDocument* doc = page_document();
    if (!ui->context || !open || !doc) return found;
    ui->context->Update();
    walk_visible(doc, [&](Element* e) {
        if (e->IsClassSet(cls)) found.push_back(border_box(e));
    });
    return found;
}
