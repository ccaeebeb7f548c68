// The per-language lookup tables that the lookups of localisation/lookup.h read, and how they are
// built from the source tables.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "localisation/text_table.h"

namespace tr {

struct lookup_tables {
    // One pointer per id for each language index; translations fall back to English.
    std::array<std::vector<const char*>, language_count> by_language;
    // Owns the pseudo-language's texts, which by_language[13] points into. Declared last so that
    // it goes first when the tables are destroyed.
    std::vector<std::string> pseudo_store;

    lookup_tables() = default;
    lookup_tables(lookup_tables&&) = default;
    lookup_tables& operator=(lookup_tables&&) = default;
    lookup_tables(const lookup_tables&) = delete;
    lookup_tables& operator=(const lookup_tables&) = delete;
};

// Builds the tables from the English texts and, for each language 1 to 12, its entries
// (translations[L], counts[L] entries). An entry with an id outside the table, or a null or
// empty text, is skipped; of two entries for one id the later wins.
lookup_tables build_tables(const entry* const translations[language_count], const std::size_t counts[language_count]);

}  // namespace tr
