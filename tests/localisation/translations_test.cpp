// Each language's texts as the menus will show them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include "localisation/languages.h"
#include "localisation/line.h"
#include "localisation/lookup.h"
#include "localisation/places.h"
#include "localisation/text_table.h"
#include "tests/localisation/translation_tables.h"

namespace {

// Texts identical to English are allowed only where the translation says so (AS_ENGLISH), and
// only for a handful of texts: names, units, "OK" and the like.
constexpr std::size_t most_kept_in_english = 40;

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

class each_language : public ::testing::TestWithParam<int> {
protected:
    int language() const { return GetParam(); }
    std::string code() const { return tr::languages[GetParam()].code; }
};

class each_translation : public each_language {};

TEST_P(each_translation, keeps_english_only_where_it_says_so) {
    const tr::entry* entries = tr::translation_tables[language()];
    const std::size_t count = tr::translation_counts[language()];

    std::set<std::uint16_t> kept;
    for (const tr::text id : trtest::kept_in_english[language()]) kept.insert(id.id);
    std::string kept_list;
    std::string unmarked;
    for (std::size_t i = 0; i < count; ++i) {
        const tr::entry& e = entries[i];
        if (e.id >= tr::text_count || !e.str || std::strcmp(e.str, tr::english_texts[e.id]) != 0) continue;
        std::string& list = kept.count(e.id) ? kept_list : unmarked;
        list += list.empty() ? "" : ", ";
        list += tr::id_names[e.id];
    }
    std::cout << code() << ": " << kept.size() << " kept in English on purpose: " << kept_list << "\n";
    EXPECT_EQ(unmarked, "") << code() << ": identical to English, but not marked AS_ENGLISH";
    EXPECT_LE(kept.size(), most_kept_in_english) << code() << ": too many texts kept in English";
}

TEST_P(each_language, renders_every_id_with_its_places_filled) {
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        const char* name = tr::id_names[id];
        ASSERT_STRNE(tr::lookup_in(static_cast<std::uint16_t>(id), language()), "") << code() << ": " << name;
        tr::line line(tr::text(static_cast<std::uint16_t>(id)));
        const std::vector<std::string> places = tr::places_of(tr::english_texts[id]);
        for (const std::string& place : std::set<std::string>(places.begin(), places.end()))
            line.args.emplace_back(place, tr::line::from_text("<" + place + ">"));
        const std::string shown = line.text_in(language());
        EXPECT_FALSE(shown.empty()) << code() << ": " << name;
        // The English texts hold no braces but their places, so none may be left.
        EXPECT_TRUE(tr::places_of(shown.c_str()).empty()) << code() << ": " << name << ": " << shown;
        for (const std::string& place : places) {
            EXPECT_EQ(count_of(shown, "{" + place + "}"), 0u) << code() << ": " << name << ": " << shown;
            const auto times = static_cast<std::size_t>(std::count(places.begin(), places.end(), place));
            EXPECT_EQ(count_of(shown, "<" + place + ">"), times) << code() << ": " << name << ": " << shown;
        }
    }
}

TEST_P(each_language, keeps_the_line_breaks_and_no_break_spaces_of_english) {
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        const std::string text = tr::lookup_in(static_cast<std::uint16_t>(id), language());
        const std::string english = tr::english_texts[id];
        EXPECT_EQ(count_of(text, "\n"), count_of(english, "\n")) << code() << ": " << tr::id_names[id];
        EXPECT_EQ(count_of(text, "\n\n"), count_of(english, "\n\n")) << code() << ": " << tr::id_names[id];
    }
    const std::string versus = tr::lookup_in(tr::P1_VS_P2.id, language());
    EXPECT_EQ(count_of(versus, "\u00A0"), 2u) << code() << ": P1_VS_P2 " << versus;
    // The value of {keys} stands right after the text, which brings its own spacing.
    const std::string paste = tr::lookup_in(tr::CODE_PASTE.id, language());
    const std::size_t keys = paste.find("{keys}");
    ASSERT_NE(keys, std::string::npos);
    EXPECT_TRUE(keys == 0 || paste[keys - 1] != ' ') << code() << ": CODE_PASTE " << paste;
}

std::string language_name(const ::testing::TestParamInfo<int>& info) {
    std::string name = tr::languages[info.param].code;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(languages, each_language, ::testing::Range(0, tr::language_count), language_name);
INSTANTIATE_TEST_SUITE_P(languages, each_translation, ::testing::Range(1, tr::language_count - 1), language_name);

}  // namespace
