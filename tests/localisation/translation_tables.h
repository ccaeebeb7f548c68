// What the tests read of the translation files beyond the shipped tables: the ids that each
// language keeps in English on purpose (its AS_ENGLISH rows).
#pragma once

#include <vector>

#include "localisation/text.h"

namespace trtest {

extern const std::vector<tr::text> kept_in_english[tr::language_count];

}  // namespace trtest
