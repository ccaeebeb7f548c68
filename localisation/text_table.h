// The source tables: the names and English texts of every id (localisation/lang_en.inc) and one
// table of translated entries per language (localisation/lang_<code>.inc). Constant data,
// read-only for the whole run; the lookup builds its per-language tables from them once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "localisation/text.h"

namespace tr {

// One translated text. Tables are written with the id's constant ({tr::ON, "An"}), so an entry
// cannot land on the wrong id; a bare number is for tests that need an id outside the table.
struct entry {
    std::uint16_t id;
    const char* str;  // NUL-terminated UTF-8

    constexpr entry(tr::text id_, const char* str_) : id(id_.id), str(str_) {}
    constexpr entry(std::uint16_t id_, const char* str_) : id(id_), str(str_) {}
};

// Indexed by id: the unique upper-case names and the non-empty English texts.
extern const char* const id_names[text_count];
extern const char* const english_texts[text_count];

// Indexed by language index: each translation's entries and their number. English (0) and the
// pseudo-language (13) have none (a null pointer and 0).
extern const entry* const translation_tables[language_count];
extern const std::size_t translation_counts[language_count];

}  // namespace tr
