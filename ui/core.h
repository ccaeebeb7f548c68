// The engine's start and end, its interfaces, its contexts and its fonts. Install the system
// and render interfaces, Initialise, load fonts, create a context, and Shutdown at the end
// (which also releases every texture through the render interface, so that interface must
// still be there).
#pragma once

#include <string>
#include <vector>

#include "ui/render_interface.h"
#include "ui/system_interface.h"
#include "ui/types.h"

namespace Rml {

class Context;

// The interfaces are owned by the program; they must outlive Shutdown.
void SetSystemInterface(SystemInterface* system);
SystemInterface* GetSystemInterface();
void SetRenderInterface(RenderInterface* render);
RenderInterface* GetRenderInterface();

// False when no render interface is installed or FreeType does not start. Calling it while
// initialised does nothing and returns true.
bool Initialise();
// Destroys every context, document, texture and font. Safe to call when not initialised.
void Shutdown();
bool IsInitialised();

// Null when not initialised, when the name is taken or the size is negative.
Context* CreateContext(const std::string& name, Vector2i dimensions);
bool RemoveContext(const std::string& name);
Context* GetContext(const std::string& name);

// Loads a font face, taking family, style and weight from the file (or the given weight).
bool LoadFontFace(const std::string& file_path, bool fallback_face = false,
                  Style::FontWeight weight = Style::FontWeight::Auto);
// Loads face face_index of a file (a TTC collection holds several) under the given family,
// style and weight.
bool LoadFontFace(const std::string& file_path, int face_index, const std::string& family, Style::FontStyle style,
                  Style::FontWeight weight, bool fallback_face);
// The order in which fallback families are tried for a character that the requested faces
// lack; replaces the earlier order. Text is measured again at the next update.
void SetFontFallbackOrder(const std::vector<std::string>& families);

// Releases every texture (after a renderer reset); they are made again when next drawn. The
// render interface argument is accepted for form: there is only the installed one.
void ReleaseTextures(RenderInterface* render = nullptr);
// Drops glyph pictures and measurements (after a change of language or fallback order), so
// that text is measured and drawn again with the fonts of the moment.
void ReleaseFontResources();

}  // namespace Rml
