// Looking texts up by id in the current language. The per-language tables are built once, on
// the first lookup from any thread, and are immutable afterwards; every returned pointer points
// into static data that stays valid until the program exits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "localisation/places.h"
#include "localisation/text.h"

namespace tr {

// The text of an id in a language (0 to 13); "" for an id of text_count or more. A language
// index outside 0 to 13 reads as English.
const char* lookup_in(std::uint16_t id, int language);

// The same in the current language.
const char* c_str(text id);
const char* lookup(std::uint16_t id);
std::string str(text id);

// The text in the current language with its {name} places filled (tr::fill_places).
std::string format(text id, std::initializer_list<named_value> values);

// The current language index. Read from any thread; written by the main thread at start-up and
// when the player changes the language.
int current();
void set_current(int language);

// The first id whose name equals this one exactly, or -1.
int id_of(const char* name);

}  // namespace tr
