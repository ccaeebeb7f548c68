// A run of text in a document; after layout it knows the lines it was broken into.
#pragma once

#include <string>
#include <vector>

#include "ui/element.h"

namespace Rml {

class ElementText : public Element {
public:
    // One line of the text as laid out: its text (white space collapsed, without the blank at
    // which the line broke), its start and base line relative to the text's absolute offset,
    // and its width in pixels.
    struct Line {
        std::string text;
        Vector2f position;
        float width = 0;
    };

    explicit ElementText(const std::string& text);

    // The text as the markup wrote it, entities decoded.
    const std::string& GetText() const;
    void SetText(const std::string& text);
    const std::vector<Line>& GetLines();
};

}  // namespace Rml
