// A consistency check of the text tables for whoever edits them: the names, the English table
// and each translation against it. Nothing in the running program calls it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "localisation/text_table.h"

namespace tr {

// The tables a check reads: the shipped ones unless a test gives its own (each array as long as
// the shipped one).
struct checked_tables {
    const char* const* names = id_names;
    const char* const* english = english_texts;
    const entry* const* translations = translation_tables;
    const std::size_t* counts = translation_counts;
};

// Every problem found, one English sentence each, in the order found: the names and the
// English texts first, then each translation in language order. Empty when all is well.
std::vector<std::string> self_check(const checked_tables& tables = {});

// The part of the check for one translation ("de", its entries and their number), appended to
// messages.
void check_language(const char* label, const entry* entries, std::size_t count, std::vector<std::string>& messages,
                    const checked_tables& tables = {});

}  // namespace tr
