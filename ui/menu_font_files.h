// The menu fonts: the faces the menus load, by the file names the menus know them by, mapped
// onto the font files the assets folder really holds. Debian packages the Noto faces for
// Korean, Japanese and Chinese as one collection per weight (with no Medium weight, so Regular
// stands in) and Cyrillic inside Noto Sans itself, so several names lead to one file with a
// face index.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ui/types.h"

namespace ui {

struct MenuFontFile {
    enum class Role { Main, Fallback, Mono };

    const char* name;             // the name the menus use, such as "NotoSansJP-Medium.ttf"
    const char* file;             // the file in the assets' fonts folder
    int face_index;               // the face inside a collection (0 for a single face)
    const char* face_family;      // that face's own family name, as the file declares it
    const char* family;           // the family it is loaded under; null: the file's own
    Rml::Style::FontStyle style;  // ignored when family is null
    Rml::Style::FontWeight weight;
    Role role;
};

extern const std::array<MenuFontFile, 15> menu_font_files;

// The entry of a menu font name; null for a name the table does not hold.
const MenuFontFile* find_menu_font(std::string_view name);

// Loads one entry from the fonts folder through Rml::LoadFontFace (main faces take family,
// style and weight from the file; the others are loaded under the table's names).
bool load_menu_font(const std::string& fonts_folder, const MenuFontFile& font);

}  // namespace ui
