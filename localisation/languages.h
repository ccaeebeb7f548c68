// The languages, the language setting and the choice of the current language.
//
// The setting value is 0 for "auto" (follow the system) or the language index plus 1; in
// settings.ini it is kept as text, "auto" or a language code. The pseudo-language (13) is
// reached only through QZ_LANG and is never stored as a setting.
#pragma once

#include <string>

#include "localisation/text.h"

namespace tr {

struct lang_info {
    int index;                // the language index, equal to the row's position
    const char* code;         // ASCII: "en", "zh-Hans", "pseudo", ...
    const char* native_name;  // the language's own name in UTF-8, as the menus show it
    bool cjk;                 // Korean, Japanese and Chinese
};

extern const lang_info languages[language_count];

// Row 0 (English) for an index of 14 or more.
const lang_info& language_info(unsigned index);
// "en" for an index of 14 or more.
const char* code_of(unsigned index);

// The stored text of a setting value: "auto" for 0, a code for 1 to 14, "en" for anything else.
const char* setting_code(unsigned value);
// What the Language row shows: LANG_AUTO in the current language for 0, a native name for 1 to
// 14, "English" for anything else.
std::string setting_name(unsigned value);

// Reads a stored setting text: "auto" or a code of languages 0 to 12, trimmed of blanks, tabs,
// carriage returns and line feeds, case and '_' / '-' not minded. Leaves value untouched when
// the text names none of them.
bool parse_language(const std::string& setting, int& value);

// The setting value one step (+1 or -1) on, wrapping over 0 to 13.
int cycle(int value, int step);

// The language index to use for a setting value: a QZ_LANG that equals a code exactly, else the
// setting's language, else the system's preferred one.
int choose(int value);

// The language that the system's preferred locales ask for (through SDL), 0 when none is
// supported; and how one locale (either part may be null) maps to a language.
int from_system_locales();
int match_locale(const char* language, const char* country);

// Whether a two-letter code is one of the language prefixes recognised in a system locale.
bool has_language(const char* prefix);

bool current_is_cjk();
// The class the menus put on each document's body: "lang-pt_BR", "cjk lang-ja", ...
std::string body_class();

}  // namespace tr
