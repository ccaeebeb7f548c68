// A context: a set of documents drawn together into one area of the window, with its size in
// pixels, its density-independent pixel ratio (the size of one dp), and the pointer input that
// the program feeds it.
#pragma once

#include <memory>
#include <string>

#include "ui/types.h"

namespace ui {
struct ContextState;
}

namespace Rml {

class Element;
class ElementDocument;

class Context {
public:
    Context(const std::string& name, Vector2i dimensions);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const std::string& GetName() const;
    void SetDimensions(Vector2i dimensions);
    Vector2i GetDimensions() const;
    void SetDensityIndependentPixelRatio(float ratio);
    float GetDensityIndependentPixelRatio() const;

    // Loads a document from a markup file; null (and a log line) when it cannot be read. The
    // document starts hidden.
    ElementDocument* LoadDocument(const std::string& path);
    // The same from a markup text; relative paths start from source_folder.
    ElementDocument* LoadDocumentFromMemory(const std::string& markup, const std::string& source_folder = "");
    void UnloadDocument(ElementDocument* document);
    void UnloadAllDocuments();
    int GetNumDocuments() const;
    ElementDocument* GetDocument(int index) const;

    // Restyles and lays out what changed in the shown documents.
    void Update();
    // Draws the shown documents, back to front, through the render interface.
    void Render();

    // Pointer input in window pixels. Each returns whether the pointer is over an element of a
    // shown document. The documents in front take the pointer wherever they have a box (their
    // body too, when it has a size); a document or element with pointer-events: none lets it
    // through to what lies behind. Buttons are 0 left, 1 right, 2 middle; a click is a press
    // and a release of the left button, sent to the nearest element that holds both targets.
    bool ProcessMouseMove(int x, int y, int key_modifier_state);
    bool ProcessMouseButtonDown(int button_index, int key_modifier_state);
    bool ProcessMouseButtonUp(int button_index, int key_modifier_state);
    // Positive delta scrolls down, in lines.
    bool ProcessMouseWheel(float wheel_delta, int key_modifier_state);
    void ProcessMouseLeave();
    Element* GetHoverElement() const;

    ui::ContextState& engine_state() { return *state_; }

private:
    std::unique_ptr<ui::ContextState> state_;
};

}  // namespace Rml
