// Every character that a language shows must be drawable by the menu fonts for that language:
// for each of the menus' three weights, by the Barlow Condensed face or by the language's own
// fallback face (Noto Sans for the Latin, Greek and Cyrillic languages, its Noto Sans CJK face
// for Korean, Japanese and Chinese).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "localisation/languages.h"
#include "localisation/lookup.h"
#include "localisation/text_table.h"
#include "tests/localisation/translation_tables.h"

namespace {

const std::string fonts_dir = QZ3_FONTS_DIR;

class font_library {
public:
    font_library() { ok_ = FT_Init_FreeType(&library_) == 0; }
    ~font_library() {
        for (FT_Face face : faces_) FT_Done_Face(face);
        if (ok_) FT_Done_FreeType(library_);
    }
    font_library(const font_library&) = delete;
    font_library& operator=(const font_library&) = delete;

    // The face of a file whose family is the one given (the first face when family is empty),
    // or null with the reason in error.
    FT_Face open(const std::string& file, const std::string& family, std::string& error) {
        if (!ok_) {
            error = "FreeType didn't start";
            return nullptr;
        }
        const std::string path = fonts_dir + "/" + file;
        for (FT_Long index = 0, count = 1; index < count; ++index) {
            FT_Face face = nullptr;
            if (FT_New_Face(library_, path.c_str(), index, &face) != 0) {
                error = path + " can't be opened (is the assets target built?)";
                return nullptr;
            }
            count = face->num_faces;
            if (family.empty() || (face->family_name && family == face->family_name)) {
                faces_.push_back(face);
                return face;
            }
            FT_Done_Face(face);
        }
        error = path + " has no face of the family " + family;
        return nullptr;
    }

private:
    FT_Library library_ = nullptr;
    bool ok_ = false;
    std::vector<FT_Face> faces_;
};

// The menus draw in three weights; each has a main face and the language's fallback face.
struct weight {
    const char* name;
    FT_Face main;
    FT_Face fallback;
};

struct language_fonts {
    std::vector<weight> weights;
    std::string error;
};

const char* cjk_family(int language) {
    switch (language) {
    case 1: return "Noto Sans CJK KR";
    case 2: return "Noto Sans CJK JP";
    case 3: return "Noto Sans CJK SC";
    case 4: return "Noto Sans CJK TC";
    default: return nullptr;
    }
}

language_fonts fonts_for(font_library& fonts, int language) {
    language_fonts result;
    const char* cjk = cjk_family(language);
    const struct {
        const char* name;
        const char* main;
        const char* latin;
        const char* cjk;
    } files[] = {
        {"medium", "BarlowCondensed-Medium.ttf", "NotoSans-Regular.ttf", "NotoSansCJK-Regular.ttc"},
        {"semibold", "BarlowCondensed-SemiBold.ttf", "NotoSans-Bold.ttf", "NotoSansCJK-Bold.ttc"},
        {"bold italic", "BarlowCondensed-BoldItalic.ttf", "NotoSans-BoldItalic.ttf", "NotoSansCJK-Bold.ttc"},
    };
    for (const auto& f : files) {
        weight w{f.name, fonts.open(f.main, "", result.error), nullptr};
        if (w.main) w.fallback = cjk ? fonts.open(f.cjk, cjk, result.error) : fonts.open(f.latin, "", result.error);
        if (!w.main || !w.fallback) return result;
        result.weights.push_back(w);
    }
    return result;
}

// The code points of a UTF-8 text, without control characters.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
        if (c >= 0x20) points.push_back(c);
        i += length;
    }
    return points;
}

std::string first_few(const std::vector<std::string>& problems) {
    std::string list;
    for (std::size_t i = 0; i < problems.size() && i < 20; ++i) list += "\n  " + problems[i];
    return list;
}

std::string hex(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// For each character of the texts that a weight draws with neither face: the character and the
// first text that uses it.
std::vector<std::string> missing(const language_fonts& fonts, const std::map<char32_t, std::string>& used) {
    std::vector<std::string> problems;
    for (const weight& w : fonts.weights) {
        for (const auto& [c, where] : used) {
            if (FT_Get_Char_Index(w.main, c) == 0 && FT_Get_Char_Index(w.fallback, c) == 0)
                problems.push_back(hex(c) + " in " + w.name + " (" + where + ")");
        }
    }
    return problems;
}

class glyphs : public ::testing::TestWithParam<int> {};

TEST_P(glyphs, every_character_of_the_language_is_in_its_fonts) {
    const int language = GetParam();
    font_library library;
    const language_fonts fonts = fonts_for(library, language);
    ASSERT_EQ(fonts.error, "");

    std::map<char32_t, std::string> used;
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        for (const char32_t c : code_points(tr::lookup_in(static_cast<std::uint16_t>(id), language)))
            used.emplace(c, tr::id_names[id]);
    }
    ASSERT_FALSE(used.empty());
    const std::vector<std::string> problems = missing(fonts, used);
    EXPECT_TRUE(problems.empty()) << tr::languages[language].code << ": " << problems.size()
                                  << " missing:" << first_few(problems);
}

TEST_P(glyphs, the_native_name_is_in_its_own_fonts) {
    const int language = GetParam();
    font_library library;
    const language_fonts fonts = fonts_for(library, language);
    ASSERT_EQ(fonts.error, "");
    std::map<char32_t, std::string> used;
    for (const char32_t c : code_points(tr::languages[language].native_name)) used.emplace(c, "its native name");
    const std::vector<std::string> problems = missing(fonts, used);
    EXPECT_TRUE(problems.empty()) << first_few(problems);
}

std::string language_name(const ::testing::TestParamInfo<int>& info) {
    std::string name = tr::languages[info.param].code;
    for (char& c : name) c = c == '-' ? '_' : c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(languages, glyphs, ::testing::Range(0, tr::language_count), language_name);

}  // namespace
