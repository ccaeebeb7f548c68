#include "ui/glyph_atlas.h"

#include <cstring>

namespace ui {
namespace {

constexpr int white_size = 4;
constexpr int gap = 1;  // keeps linear filtering from reading a neighbour

}  // namespace

GlyphAtlas::GlyphAtlas() { clear(); }

void GlyphAtlas::clear() {
    pages_.clear();
    add_page();
    Page& first = pages_.front();
    for (int y = 0; y < white_size; ++y) std::memset(&first.pixels[y * page_size], 0xFF, white_size);
    first.cursor_x = white_size + gap;
    first.shelf_height = white_size;
    first.version = ++stamp_;
}

void GlyphAtlas::add_page() {
    Page page;
    page.pixels.assign(static_cast<size_t>(page_size) * page_size, 0);
    page.version = ++stamp_;
    pages_.push_back(std::move(page));
}

Rml::Vector2f GlyphAtlas::white_point() const {
    const float c = (white_size * 0.5f) / page_size;
    return {c, c};
}

bool GlyphAtlas::add(const uint8_t* pixels, int width, int height, int pitch, AtlasGlyph& out) {
    if (width + gap > page_size || height + gap > page_size) return false;
    Page* page = &pages_.back();
    if (page->cursor_x + width + gap > page_size) {
        page->shelf_y += page->shelf_height + gap;
        page->shelf_height = 0;
        page->cursor_x = 0;
    }
    if (page->shelf_y + height + gap > page_size) {
        add_page();
        page = &pages_.back();
    }
    out.page = static_cast<int>(pages_.size()) - 1;
    out.x = page->cursor_x;
    out.y = page->shelf_y;
    out.width = width;
    out.height = height;
    for (int row = 0; row < height; ++row)
        std::memcpy(&page->pixels[(out.y + row) * page_size + out.x], pixels + row * pitch, width);
    page->cursor_x += width + gap;
    if (height > page->shelf_height) page->shelf_height = height;
    page->version = ++stamp_;
    return true;
}

}  // namespace ui
