#include "ui/menu_font_files.h"

#include "ui/core.h"

namespace ui {

using Rml::Style::FontStyle;
using Rml::Style::FontWeight;
using Role = MenuFontFile::Role;

const std::array<MenuFontFile, 15> menu_font_files = {{
    {"BarlowCondensed-Medium.ttf", "BarlowCondensed-Medium.ttf", 0, "Barlow Condensed", nullptr, FontStyle::Normal,
     FontWeight::Auto, Role::Main},
    {"BarlowCondensed-SemiBold.ttf", "BarlowCondensed-SemiBold.ttf", 0, "Barlow Condensed", nullptr, FontStyle::Normal,
     FontWeight::Auto, Role::Main},
    {"BarlowCondensed-BoldItalic.ttf", "BarlowCondensed-BoldItalic.ttf", 0, "Barlow Condensed", nullptr,
     FontStyle::Normal, FontWeight::Auto, Role::Main},
    {"NotoSansKR-Medium.ttf", "NotoSansCJK-Regular.ttc", 1, "Noto Sans CJK KR", "Noto Sans KR", FontStyle::Normal,
     FontWeight(500), Role::Fallback},
    {"NotoSansKR-Bold.ttf", "NotoSansCJK-Bold.ttc", 1, "Noto Sans CJK KR", "Noto Sans KR", FontStyle::Normal,
     FontWeight(700), Role::Fallback},
    {"NotoSansJP-Medium.ttf", "NotoSansCJK-Regular.ttc", 0, "Noto Sans CJK JP", "Noto Sans JP", FontStyle::Normal,
     FontWeight(500), Role::Fallback},
    {"NotoSansJP-Bold.ttf", "NotoSansCJK-Bold.ttc", 0, "Noto Sans CJK JP", "Noto Sans JP", FontStyle::Normal,
     FontWeight(700), Role::Fallback},
    {"NotoSansSC-Medium.ttf", "NotoSansCJK-Regular.ttc", 2, "Noto Sans CJK SC", "Noto Sans SC", FontStyle::Normal,
     FontWeight(500), Role::Fallback},
    {"NotoSansSC-Bold.ttf", "NotoSansCJK-Bold.ttc", 2, "Noto Sans CJK SC", "Noto Sans SC", FontStyle::Normal,
     FontWeight(700), Role::Fallback},
    {"NotoSansTC-Medium.ttf", "NotoSansCJK-Regular.ttc", 3, "Noto Sans CJK TC", "Noto Sans TC", FontStyle::Normal,
     FontWeight(500), Role::Fallback},
    {"NotoSansTC-Bold.ttf", "NotoSansCJK-Bold.ttc", 3, "Noto Sans CJK TC", "Noto Sans TC", FontStyle::Normal,
     FontWeight(700), Role::Fallback},
    {"NotoSansCyr-Medium.ttf", "NotoSans-Regular.ttf", 0, "Noto Sans", "Noto Sans Cyr", FontStyle::Normal,
     FontWeight(500), Role::Fallback},
    {"NotoSansCyr-SemiBold.ttf", "NotoSans-Bold.ttf", 0, "Noto Sans", "Noto Sans Cyr", FontStyle::Normal,
     FontWeight(600), Role::Fallback},
    {"NotoSansCyr-BoldItalic.ttf", "NotoSans-BoldItalic.ttf", 0, "Noto Sans", "Noto Sans Cyr", FontStyle::Italic,
     FontWeight(700), Role::Fallback},
    {"JetBrainsMono-SemiBold.ttf", "JetBrainsMono-SemiBold.ttf", 0, "JetBrains Mono", "JetBrains Mono",
     FontStyle::Normal, FontWeight::Auto, Role::Mono},
}};

const MenuFontFile* find_menu_font(std::string_view name) {
    for (const MenuFontFile& f : menu_font_files)
        if (name == f.name) return &f;
    return nullptr;
}

bool load_menu_font(const std::string& fonts_folder, const MenuFontFile& font) {
    const std::string path = fonts_folder + "/" + font.file;
    if (!font.family) return Rml::LoadFontFace(path, false, font.weight);
    return Rml::LoadFontFace(path, font.face_index, font.family, font.style, font.weight, font.role == Role::Fallback);
}

}  // namespace ui
