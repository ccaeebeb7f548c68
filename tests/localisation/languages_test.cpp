// The language table, the setting's text form, and the choice of language from QZ_LANG, the
// setting and the system's preferred locales.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <SDL3/SDL_hints.h>

#include "localisation/languages.h"
#include "localisation/lookup.h"

namespace {

// Sets QZ_LANG (or unsets it for null) and the locales SDL reports, and puts both back after.
class language_choice : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("QZ_LANG");
        SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES);
        tr::set_current(0);
    }
    static void qz_lang(const char* value) {
        if (value)
            setenv("QZ_LANG", value, 1);
        else
            unsetenv("QZ_LANG");
    }
    static void system_locales(const char* list) { ASSERT_TRUE(SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, list)); }
};

TEST(languages, table_rows_and_their_lookups) {
    const char* const codes[] = {"en", "ko", "ja", "zh-Hans", "zh-Hant", "es", "pt-BR",
                                 "fr", "ru", "de", "it",      "pl",      "tr", "pseudo"};
    for (int i = 0; i < tr::language_count; ++i) {
        EXPECT_EQ(tr::languages[i].index, i);
        EXPECT_STREQ(tr::languages[i].code, codes[i]);
        EXPECT_EQ(tr::languages[i].cjk, i >= 1 && i <= 4) << codes[i];
        EXPECT_STREQ(tr::code_of(static_cast<unsigned>(i)), codes[i]);
    }
    EXPECT_STREQ(tr::languages[6].native_name, "Português (Brasil)");
    EXPECT_STREQ(tr::languages[4].native_name, "繁體中文");
    EXPECT_STREQ(tr::code_of(14), "en");
    EXPECT_EQ(&tr::language_info(99), &tr::languages[0]);
}

TEST(languages, setting_codes_and_names) {
    EXPECT_STREQ(tr::setting_code(0), "auto");
    EXPECT_STREQ(tr::setting_code(1), "en");
    EXPECT_STREQ(tr::setting_code(4), "zh-Hans");
    EXPECT_STREQ(tr::setting_code(14), "pseudo");
    EXPECT_STREQ(tr::setting_code(15), "en");
    EXPECT_EQ(tr::setting_name(3), tr::languages[2].native_name);
    EXPECT_EQ(tr::setting_name(99), "English");
    EXPECT_EQ(tr::setting_name(0), "Auto");
    tr::set_current(13);
    EXPECT_EQ(tr::setting_name(0), "[Áüţö ~]");
    tr::set_current(0);
}

TEST(languages, parse_language_trims_and_ignores_case_but_never_accepts_pseudo) {
    const struct {
        const char* text;
        bool accepted;
        int value;
    } cases[] = {
        {" DE ", true, 10},   {"zh_hant", true, 5},    {"PT-br", true, 7}, {"Auto", true, 0},
        {"AUTO", true, 0},    {"\t\r\nen\n", true, 1}, {"tr", true, 13},   {"zh-hans", true, 4},
        {"pseudo", false, 0}, {"english", false, 0},   {"", false, 0},     {"   ", false, 0},
        {"de\v", false, 0},   {"d e", false, 0},       {"zh", false, 0},   {"auto!", false, 0},
    };
    for (const auto& c : cases) {
        int value = -7;
        EXPECT_EQ(tr::parse_language(c.text, value), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.accepted ? c.value : -7) << '"' << c.text << '"';
    }
}

TEST(languages, cycle_wraps_over_auto_and_the_thirteen_languages) {
    EXPECT_EQ(tr::cycle(0, -1), 13);
    EXPECT_EQ(tr::cycle(13, 1), 0);
    EXPECT_EQ(tr::cycle(5, 1), 6);
    EXPECT_EQ(tr::cycle(5, -1), 4);
    EXPECT_EQ(tr::cycle(14, 1), 1);
}

TEST(languages, match_locale_by_script_region_and_code) {
    const struct {
        const char* language;
        const char* country;
        int index;
    } cases[] = {
        {"zh", "TW", 4},         {"zh", "CN", 3},       {"zh", "", 3},         {"zh-Hans", "HK", 3},
        {"zh_Hant", nullptr, 4}, {"zh-TW", nullptr, 4}, {"ZH", "TW", 0},       {"pt", "PT", 6},
        {"pt-BR", nullptr, 6},   {"pt-PT", nullptr, 0}, {"es-ES", nullptr, 0}, {"es", "ES", 5},
        {"ko", "KR", 1},         {"en", "GB", 0},       {"zh", "mo", 4},       {"zh-Hant-HK", "CN", 4},
        {"zh-HK", "hans", 3},    {"zh-", "hk", 4},      {"zhx", "TW", 0},      {"ja", "JP", 2},
        {"tr", nullptr, 12},     {nullptr, nullptr, 0}, {"", "DE", 0},         {"de-DE", nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tr::match_locale(c.language, c.country), c.index)
            << (c.language ? c.language : "(null)") << " / " << (c.country ? c.country : "(null)");
    }
}

TEST(languages, has_language_knows_the_twelve_prefixes) {
    for (const char* prefix : {"en", "ko", "ja", "zh", "es", "pt", "fr", "ru", "de", "it", "pl", "tr"})
        EXPECT_TRUE(tr::has_language(prefix)) << prefix;
    for (const char* other : {"EN", "xx", "zh-Hans", "pseudo", ""}) EXPECT_FALSE(tr::has_language(other)) << other;
    EXPECT_FALSE(tr::has_language(nullptr));
}

TEST(languages, body_class_and_cjk_follow_the_current_language) {
    const char* const classes[] = {"lang-en", "cjk lang-ko", "cjk lang-ja", "cjk lang-zh_Hans", "cjk lang-zh_Hant",
                                   "lang-es", "lang-pt_BR",  "lang-fr",     "lang-ru",          "lang-de",
                                   "lang-it", "lang-pl",     "lang-tr",     "lang-pseudo"};
    for (int i = 0; i < tr::language_count; ++i) {
        tr::set_current(i);
        EXPECT_EQ(tr::body_class(), classes[i]);
        EXPECT_EQ(tr::current_is_cjk(), i >= 1 && i <= 4);
    }
    tr::set_current(14);
    EXPECT_EQ(tr::body_class(), "lang-en");
    EXPECT_FALSE(tr::current_is_cjk());
    tr::set_current(0);
}

TEST_F(language_choice, system_locales_pick_the_first_known_language) {
    const struct {
        const char* locales;
        int index;
    } cases[] = {
        {"fr_CA", 7}, {"xx_YY,de_DE", 9}, {"en_US,fr_FR", 0}, {"", 0}, {"zh_TW", 4}, {"pt_PT", 6}, {"xx,yy_ZZ", 0},
    };
    for (const auto& c : cases) {
        system_locales(c.locales);
        EXPECT_EQ(tr::from_system_locales(), c.index) << '"' << c.locales << '"';
    }
}

TEST_F(language_choice, qz_lang_wins_only_when_it_is_a_code_exactly) {
    qz_lang("pseudo");
    EXPECT_EQ(tr::choose(0), 13);
    EXPECT_EQ(tr::choose(7), 13);
    qz_lang("zh-Hant");
    EXPECT_EQ(tr::choose(1), 4);

    system_locales("de_DE");
    for (const char* ignored : {"PSEUDO", "xx", "", "de "}) {
        qz_lang(ignored);
        EXPECT_EQ(tr::choose(7), 6) << '"' << ignored << '"';
        EXPECT_EQ(tr::choose(0), 9) << '"' << ignored << '"';
    }
    qz_lang(nullptr);
    EXPECT_EQ(tr::choose(7), 6);
    EXPECT_EQ(tr::choose(14), 13);
    EXPECT_EQ(tr::choose(0), 9);
    system_locales("ko_KR");
    EXPECT_EQ(tr::choose(0), 1);
}

}  // namespace
