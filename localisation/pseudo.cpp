#include "localisation/pseudo.h"

namespace tr {

namespace {

// Indexed by the letter's place in the alphabet. B F M P Q V X keep their own upper case,
// b m p q v x their lower case; f becomes the hooked ƒ although F stays.
const char* const upper_letters[26] = {
    "Á", "B", "Ç", "Đ", "É", "F", "Ğ", "Ĥ", "Í", "Ĵ", "Ķ", "Ĺ", "M",
    "Ñ", "Ö", "P", "Q", "Ŕ", "Š", "Ţ", "Ü", "V", "Ŵ", "X", "Ý", "Ž",
};
const char* const lower_letters[26] = {
    "á", "b", "ç", "đ", "é", "ƒ", "ğ", "ĥ", "í", "ĵ", "ķ", "ĺ", "m",
    "ñ", "ö", "p", "q", "ŕ", "š", "ţ", "ü", "v", "ŵ", "x", "ý", "ž",
};

}  // namespace

std::string pseudo(const std::string& english) {
    std::string result = "[";
    std::size_t visible = 0;
    std::size_t i = 0;
    while (i < english.size()) {
        const unsigned char c = static_cast<unsigned char>(english[i]);
        if (c == '{') {
            const std::size_t close = english.find('}', i);
            if (close != std::string::npos) {
                result.append(english, i, close - i + 1);
                i = close + 1;
                continue;
            }
        }
        if (c >= 'a' && c <= 'z')
            result += lower_letters[c - 'a'];
        else if (c >= 'A' && c <= 'Z')
            result += upper_letters[c - 'A'];
        else
            result += static_cast<char>(c);
        // A UTF-8 character counts once, by its first byte; control characters never count.
        if (c >= 0x20 && !(c >= 0x80 && c <= 0xBF)) ++visible;
        ++i;
    }
    if (visible > 0) {
        const std::size_t padding = (4 * visible + 9) / 10;
        result += ' ';
        for (std::size_t j = 1; j < padding; ++j) result += j % 5 == 0 ? ' ' : '~';
    }
    result += ']';
    return result;
}

}  // namespace tr
