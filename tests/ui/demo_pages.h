// Menu pages for the demo, the rendering tests and the benchmark: the fixture menu, overlay
// and screen documents filled the way the menus fill them (rows with ids "r" + index and the
// class "selected", a notice card, a toast, the link line, a room-code screen), in English,
// Japanese or Russian.
#pragma once

#include <string>

#include "ui/rml.h"

namespace uitest {

enum class Language { English, Japanese, Russian };
const char* language_code(Language language);

// The language's fallback order and document class, and the fonts' caches dropped.
void apply_language(Language language, Rml::ElementDocument* const* documents, int count);

// The pause menu with the given number of rows (extra rows repeat the settings).
void fill_menu(Rml::ElementDocument& menu, Language language, int rows, int selected);
void fill_overlay(Rml::ElementDocument& overlay, Language language);
std::string room_code_screen(Language language, int selected);

}  // namespace uitest
