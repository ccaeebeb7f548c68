// UTF-8 helpers of the document engine: decoding one code point at a time, encoding, and cutting
// a text back to the start of a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// Decodes the code point at text[pos] and advances pos past it. A malformed sequence yields
// U+FFFD and advances by one byte, so decoding always makes progress.
char32_t utf8_next(std::string_view text, size_t& pos);

void utf8_append(std::string& out, char32_t cp);

// The largest length <= max_bytes that does not end inside a multi-byte sequence.
size_t utf8_cut(std::string_view text, size_t max_bytes);

}  // namespace ui
