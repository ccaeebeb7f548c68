// Turns markup into elements: fragments set as an element's inner markup, and whole documents
// with a head (title, style sheets, style blocks) and a body. Internal.
#pragma once

#include <string>
#include <string_view>

namespace Rml {
class Context;
class Element;
class ElementDocument;
}  // namespace Rml

namespace ui {

// Appends the fragment's elements and text to parent.
void build_fragment(Rml::Element& parent, std::string_view markup);

// Fills an empty document from a whole markup text; source_folder is where its relative paths
// start. Problems are logged, never fatal.
void build_document(Rml::ElementDocument& document, std::string_view markup, const std::string& source_folder,
                    const std::string& source_name);

// Serialises an element's children as markup.
std::string inner_markup(const Rml::Element& element);

}  // namespace ui
