// A document: the body element of a markup file or string, with its style sheet. A context
// draws its shown documents in their order, the last one on top.
#pragma once

#include <string>

#include "ui/element.h"

namespace Rml {

class ElementDocument : public Element {
public:
    explicit ElementDocument(Context* context);
    ~ElementDocument() override;

    void Show();
    void Hide();
    bool IsShown() const;
    // Draws it above the context's other documents.
    void PullToFront();
    // Brings style and layout up to date now.
    void UpdateDocument();
    // The folder that relative paths of the document (style sheets, images) start from.
    const std::string& GetSourceFolder() const;
    const std::string& GetTitle() const;
};

}  // namespace Rml
