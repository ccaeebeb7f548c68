#include "localisation/languages.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <SDL3/SDL_locale.h>
#include <SDL3/SDL_stdinc.h>

#include "localisation/lookup.h"

namespace tr {

const lang_info languages[language_count] = {
    {0, "en", "English", false},
    {1, "ko", "한국어", true},
    {2, "ja", "日本語", true},
    {3, "zh-Hans", "简体中文", true},
    {4, "zh-Hant", "繁體中文", true},
    {5, "es", "Español", false},
    {6, "pt-BR", "Português (Brasil)", false},
    {7, "fr", "Français", false},
    {8, "ru", "Русский", false},
    {9, "de", "Deutsch", false},
    {10, "it", "Italiano", false},
    {11, "pl", "Polski", false},
    {12, "tr", "Türkçe", false},
    {13, "pseudo", "Pseudo", false},
};

namespace {

constexpr int pseudo_language = 13;

// The language parts of a system locale that the system recognises, before any '-' or '_'.
const char* const locale_prefixes[] = {"en", "ko", "ja", "zh", "es", "pt", "fr", "ru", "de", "it", "pl", "tr"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A stored setting against a code: '_' in the setting reads as '-', and case is not minded.
bool setting_equals(std::string_view setting, std::string_view code) {
    if (setting.size() != code.size()) return false;
    for (std::size_t i = 0; i < setting.size(); ++i) {
        const char s = setting[i] == '_' ? '-' : lower(setting[i]);
        if (s != lower(code[i])) return false;
    }
    return true;
}

bool is_trimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The index a Chinese locale asks for: its script decides, else its region, else Simplified.
int chinese_variant(std::string_view language, std::string_view country) {
    std::string rest(language.substr(2));
    rest += '-';
    rest += country;
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : rest) {
        if (c == '-' || c == '_') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += lower(c);
        }
    }
    if (!token.empty()) tokens.push_back(token);
    for (const std::string& t : tokens) {
        if (t == "hant") return 4;
        if (t == "hans") return 3;
    }
    for (const std::string& t : tokens) {
        if (t == "tw" || t == "hk" || t == "mo") return 4;
    }
    return 3;
}

int clamp_language(int index) { return index >= 0 && index < language_count ? index : 0; }

}  // namespace

const lang_info& language_info(unsigned index) { return languages[index < language_count ? index : 0]; }

const char* code_of(unsigned index) { return language_info(index).code; }

const char* setting_code(unsigned value) {
    if (value == 0) return "auto";
    if (value <= language_count) return languages[value - 1].code;
    return "en";
}

std::string setting_name(unsigned value) {
    if (value == 0) return str(LANG_AUTO);
    if (value <= language_count) return languages[value - 1].native_name;
    return "English";
}

bool parse_language(const std::string& setting, int& value) {
    std::size_t begin = 0;
    std::size_t end = setting.size();
    while (begin < end && is_trimmed(setting[begin])) ++begin;
    while (end > begin && is_trimmed(setting[end - 1])) --end;
    const std::string_view trimmed(setting.data() + begin, end - begin);
    if (setting_equals(trimmed, "auto")) {
        value = 0;
        return true;
    }
    for (int index = 0; index < pseudo_language; ++index) {
        if (setting_equals(trimmed, languages[index].code)) {
            value = index + 1;
            return true;
        }
    }
    return false;
}

int cycle(int value, int step) { return ((value + step) % language_count + language_count) % language_count; }

int choose(int value) {
    if (const char* forced = std::getenv("QZ_LANG"); forced && forced[0] != '\0') {
        for (const lang_info& row : languages) {
            if (std::strcmp(forced, row.code) == 0) return row.index;
        }
    }
    if (value != 0) return value - 1;
    return from_system_locales();
}

int from_system_locales() {
    int count = 0;
    SDL_Locale** locales = SDL_GetPreferredLocales(&count);
    if (!locales) return 0;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const SDL_Locale* locale = locales[i];
        if (!locale || !locale->language) continue;
        const std::string_view language(locale->language);
        const std::string_view prefix = language.substr(0, language.find_first_of("-_"));
        bool known = false;
        for (const char* p : locale_prefixes) known = known || prefix == p;
        if (known) {
            result = match_locale(locale->language, locale->country);
            break;
        }
    }
    SDL_free(locales);
    return result;
}

int match_locale(const char* language_or_null, const char* country_or_null) {
    const std::string_view language = language_or_null ? language_or_null : "";
    const std::string_view country = country_or_null ? country_or_null : "";
    const bool chinese = language == "zh" || (language.size() > 2 && language.starts_with("zh") &&
                                              (language[2] == '-' || language[2] == '_'));
    if (chinese) return chinese_variant(language, country);
    if (language == "pt") return 6;
    if (language == "ko") return 1;
    for (int index = 2; index < pseudo_language; ++index) {
        if (language == languages[index].code) return index;
    }
    return 0;
}

bool has_language(const char* prefix) {
    if (!prefix) return false;
    for (const char* p : locale_prefixes) {
        if (std::strcmp(prefix, p) == 0) return true;
    }
    return false;
}

bool current_is_cjk() { return languages[clamp_language(current())].cjk; }

std::string body_class() {
    const lang_info& row = languages[clamp_language(current())];
    std::string result = row.cjk ? "cjk lang-" : "lang-";
    for (const char* c = row.code; *c; ++c) result += *c == '-' ? '_' : *c;
    return result;
}

}  // namespace tr
