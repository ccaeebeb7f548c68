// Helpers that build the pieces of markup the menus share. Every text that comes from outside
// the markup (translations, player and room names, key names, help texts) goes through
// escape_rml (or escaped) exactly once, where it enters the markup; markup made here is never
// escaped again.
#pragma once

#include <string>
#include <string_view>

// "&", "<" and ">" as entities; every other byte, quotes and UTF-8 included, unchanged.
std::string escape_rml(std::string_view text);
// The same; the name the online screens use.
std::string escaped(std::string_view text);
// A key or button name as a key cap: <span class="key">name</span>.
std::string key_cap(std::string_view name);
// The attributes of one selectable element of a screen page, to stand between "<div " and
// ">": class="row[ extra][ selected]" id="r<index>".
std::string row_markup(int index, int selected, std::string_view classes);
// The flag picture of a two-letter country code (any case), or "" for a code the country list
// does not hold.
std::string flag_img(std::string_view code);

// The 257 country codes in lower case, sorted, one blank between them; "flag-" + a code names
// its sprite, and a code's position in the list is its cell in flags.png.
extern const char country_codes[];
inline constexpr int country_count = 257;
// The index of a lower-case code in the list, or -1.
int country_index(std::string_view code);

// A number with a fixed count of decimals, as "%.*f" writes it in the C locale (whatever
// locale the process has).
std::string fixed_text(double value, int decimals);

// The first bytes of a UTF-8 text, at most max_bytes, never cutting a character in two.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);
