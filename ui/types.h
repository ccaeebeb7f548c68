// Small value types of the document engine: vectors, rectangles and colours in window pixels,
// the box areas of an element, and the font style and weight used when faces are loaded.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Rml {

struct Vector2f {
    float x = 0;
    float y = 0;
    friend Vector2f operator+(Vector2f a, Vector2f b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2f operator-(Vector2f a, Vector2f b) { return {a.x - b.x, a.y - b.y}; }
    friend bool operator==(Vector2f, Vector2f) = default;
};

struct Vector2i {
    int x = 0;
    int y = 0;
    friend bool operator==(Vector2i, Vector2i) = default;
};

// Left, top, right, bottom.
struct Rectanglef {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(Vector2f p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rectanglef intersect(const Rectanglef& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    friend bool operator==(const Rectanglef&, const Rectanglef&) = default;
};

struct Rectanglei {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rectanglei&, const Rectanglei&) = default;
};

// An 8-bit RGBA colour. Style values are straight alpha; the vertices handed to the render
// interface carry premultiplied colours.
struct Colourb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    friend bool operator==(Colourb, Colourb) = default;
};

// The areas of the CSS box, outermost first.
enum class BoxArea { Margin, Border, Padding, Content };

namespace Style {
enum class FontStyle : uint8_t { Normal, Italic };
// A CSS weight from 100 to 900; Auto takes the weight that the font file declares.
enum class FontWeight : uint16_t { Auto = 0, Normal = 400, Bold = 700 };
}  // namespace Style

}  // namespace Rml
