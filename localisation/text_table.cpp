// The source tables, all constant-initialised in this one file: the English table and the twelve
// translations are included here, so no table can be read before it is initialised, whichever
// static constructor looks a text up first.

#include "localisation/text_table.h"

#include <initializer_list>
#include <iterator>

namespace tr {

#define QZ3_TEXT(number, name, english) #name,
constexpr const char* const id_names[text_count] = {
#include "localisation/lang_en.inc"
};
#undef QZ3_TEXT

#define QZ3_TEXT(number, name, english) english,
constexpr const char* const english_texts[text_count] = {
#include "localisation/lang_en.inc"
};
#undef QZ3_TEXT

namespace {

// The English table's rows carry their id so that a reader can find "id 184"; the ids must be
// exactly the rows' positions.
#define QZ3_TEXT(number, name, english) number,
constexpr int listed_ids[] = {
#include "localisation/lang_en.inc"
};
#undef QZ3_TEXT

constexpr bool ids_are_positions() {
    for (std::size_t i = 0; i < std::size(listed_ids); ++i) {
        if (listed_ids[i] != static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(std::size(listed_ids) == text_count, "the English table must have one row per id");
static_assert(ids_are_positions(), "the English table's ids must run 0, 1, 2, ... in row order");

// A translation's rows: TR(NAME, "text"), or AS_ENGLISH(NAME) where the English text is right
// in that language as it stands (it is then an entry like any other).
#define TR(name, translation) entry{name, translation},
#define AS_ENGLISH(name) entry{name, english_texts[name.id]},

constexpr std::initializer_list<entry> ko = {
#include "localisation/lang_ko.inc"
};
constexpr std::initializer_list<entry> ja = {
#include "localisation/lang_ja.inc"
};
constexpr std::initializer_list<entry> zh_hans = {
#include "localisation/lang_zh-Hans.inc"
};
constexpr std::initializer_list<entry> zh_hant = {
#include "localisation/lang_zh-Hant.inc"
};
constexpr std::initializer_list<entry> es = {
#include "localisation/lang_es.inc"
};
constexpr std::initializer_list<entry> pt_br = {
#include "localisation/lang_pt-BR.inc"
};
constexpr std::initializer_list<entry> fr = {
#include "localisation/lang_fr.inc"
};
constexpr std::initializer_list<entry> ru = {
#include "localisation/lang_ru.inc"
};
constexpr std::initializer_list<entry> de = {
#include "localisation/lang_de.inc"
};
constexpr std::initializer_list<entry> it = {
#include "localisation/lang_it.inc"
};
constexpr std::initializer_list<entry> pl = {
#include "localisation/lang_pl.inc"
};
constexpr std::initializer_list<entry> tr_tr = {
#include "localisation/lang_tr.inc"
};

#undef TR
#undef AS_ENGLISH

}  // namespace

constexpr const entry* const translation_tables[language_count] = {
    nullptr,    ko.begin(), ja.begin(), zh_hans.begin(), zh_hant.begin(), es.begin(),    pt_br.begin(),
    fr.begin(), ru.begin(), de.begin(), it.begin(),      pl.begin(),      tr_tr.begin(), nullptr,
};

constexpr std::size_t translation_counts[language_count] = {
    0,         ko.size(), ja.size(), zh_hans.size(), zh_hant.size(), es.size(),    pt_br.size(),
    fr.size(), ru.size(), de.size(), it.size(),      pl.size(),      tr_tr.size(), 0,
};

}  // namespace tr
