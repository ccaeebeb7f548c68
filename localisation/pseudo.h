// The pseudo-language, for layout tests: each English text in square brackets, its Latin letters
// replaced by accented look-alikes, padded by about forty per cent of its length.
#pragma once

#include <string>

namespace tr {

// The pseudo text of an English text. Places ({name}) are kept unchanged so they can still be
// filled, and are not counted towards the padding.
std::string pseudo(const std::string& english);

}  // namespace tr
