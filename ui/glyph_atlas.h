// The glyph atlas: pages of 8-bit coverage into which glyph pictures are packed shelf by
// shelf. Each page keeps its pixels, so its texture can be made again at any time. A small
// white square in the first page lets untextured boxes share the glyphs' texture.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/types.h"

namespace ui {

struct AtlasGlyph {
    int page = 0;
    int x = 0, y = 0;           // position in the page
    int width = 0, height = 0;  // size of the picture
    int left = 0, top = 0;      // offset from the pen position on the base line (top upwards)
};

class GlyphAtlas {
public:
    static constexpr int page_size = 1024;

    GlyphAtlas();

    // Copies a coverage picture into a page; false when it is larger than a page.
    bool add(const uint8_t* pixels, int width, int height, int pitch, AtlasGlyph& out);

    int page_count() const { return static_cast<int>(pages_.size()); }
    const std::vector<uint8_t>& page_pixels(int page) const { return pages_[page].pixels; }
    // Changes each time a page gets a picture (never repeating, also across clear), so its
    // texture can be made again.
    uint32_t page_version(int page) const { return pages_[page].version; }
    // Texture coordinates (0 to 1) of the white square's centre in page 0.
    Rml::Vector2f white_point() const;
    void clear();

private:
    struct Page {
        std::vector<uint8_t> pixels;
        int shelf_y = 0, shelf_height = 0, cursor_x = 0;
        uint32_t version = 0;
    };
    void add_page();
    std::vector<Page> pages_;
    uint32_t stamp_ = 0;
};

}  // namespace ui
