// Instructions assembled at test time with the cross assembler, with the options of the fixture
// pipeline, so that tables of cases can be written as assembly text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ppctest {

// Assembles the lines as one program and returns the words of its text.
bool assemble(const std::vector<std::string>& lines, std::vector<uint32_t>& words, std::string& error);

// Each text must be exactly one instruction (or one .long). Results are kept, and everything not
// yet known is assembled in one run. A text the assembler refuses fails the calling test.
std::vector<uint32_t> encode_all(const std::vector<std::string>& texts);
uint32_t encode(const std::string& text);

}  // namespace ppctest
