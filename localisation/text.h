// Text ids: every text the program shows is named by a tr::text and looked up in the current
// language when it is shown (localisation/lookup.h, localisation/line.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tr {

// The number of text ids; the ids are dense, 0 to text_count - 1.
inline constexpr std::size_t text_count = 788;

// Language indexes 0 (English) to 13 (the pseudo-language); see localisation/languages.h.
inline constexpr int language_count = 14;

// A text id, passed by value. An id of text_count or more names no text and looks up as "".
struct text {
    std::uint16_t id = 0;

    constexpr text() = default;
    constexpr text(std::uint16_t id_) : id(id_) {}

    friend constexpr bool operator==(text, text) = default;
};

// One constant per id, named as in the English table: tr::ON is 0, tr::FAIL_TEXTURE is 787.
#define QZ3_TEXT(number, name, english) inline constexpr text name{number};
#include "localisation/lang_en.inc"
#undef QZ3_TEXT

}  // namespace tr
