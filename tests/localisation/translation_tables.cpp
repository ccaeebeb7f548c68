#include "tests/localisation/translation_tables.h"

#include "localisation/text_table.h"

namespace trtest {

#define TR(name, translation)
#define AS_ENGLISH(name) tr::name,

const std::vector<tr::text> kept_in_english[tr::language_count] = {
    {},
    {
#include "localisation/lang_ko.inc"
    },
    {
#include "localisation/lang_ja.inc"
    },
    {
#include "localisation/lang_zh-Hans.inc"
    },
    {
#include "localisation/lang_zh-Hant.inc"
    },
    {
#include "localisation/lang_es.inc"
    },
    {
#include "localisation/lang_pt-BR.inc"
    },
    {
#include "localisation/lang_fr.inc"
    },
    {
#include "localisation/lang_ru.inc"
    },
    {
#include "localisation/lang_de.inc"
    },
    {
#include "localisation/lang_it.inc"
    },
    {
#include "localisation/lang_pl.inc"
    },
    {
#include "localisation/lang_tr.inc"
    },
    {},
};

#undef TR
#undef AS_ENGLISH

}  // namespace trtest
