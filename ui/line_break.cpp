#include "ui/line_break.h"

#include <algorithm>
#include <iterator>

namespace ui {
namespace {

enum class BreakClass { Alphabetic, Ideographic, Glue, Opening, Closing, Hyphen };

// Marks that may not start a line: closing brackets, stops and commas, small kana, the
// prolonged sound mark and the iteration marks. Sorted for binary search.
constexpr char32_t no_break_before[] = {
    U'!',   U')',   U',',   U'.',   U':',   U';',   U'?',   U']',   U'}',   0x2026, 0x3001, 0x3002, 0x3005, 0x3009,
    0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x303B, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049,
    0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF09, 0xFF0C,
    0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63, 0xFF64, 0xFF65,
};

// Marks that may not end a line: opening brackets.
constexpr char32_t no_break_after[] = {
    U'(',   U'[',   U'{',   0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
    0x3014, 0x3016, 0x3018, 0x301A, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62,
};

bool in(const char32_t* first, const char32_t* last, char32_t cp) { return std::binary_search(first, last, cp); }

bool is_ideographic(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x11FF) ||  // Hangul jamo
           (cp >= 0x2E80 && cp <= 0x2FFF) ||  // CJK radicals
           (cp >= 0x3000 && cp <= 0x303F) ||  // CJK symbols and punctuation
           (cp >= 0x3040 && cp <= 0x31FF) ||  // kana, bopomofo, compatibility jamo
           (cp >= 0x3200 && cp <= 0x4DBF) ||  // enclosed CJK, extension A
           (cp >= 0x4E00 && cp <= 0x9FFF) ||  // CJK unified ideographs
           (cp >= 0xA960 && cp <= 0xA97F) ||  // Hangul jamo extended A
           (cp >= 0xAC00 && cp <= 0xD7FF) ||  // Hangul syllables, jamo extended B
           (cp >= 0xF900 && cp <= 0xFAFF) ||  // compatibility ideographs
           (cp >= 0xFE30 && cp <= 0xFE4F) ||  // compatibility forms
           (cp >= 0xFF00 && cp <= 0xFFEF) ||  // full-width and half-width forms
           (cp >= 0x20000 && cp <= 0x3FFFF);  // supplementary ideographic planes
}

BreakClass classify(char32_t cp) {
    if (cp == 0x00A0 || cp == 0x202F || cp == 0x2007 || cp == 0x2060 || cp == 0xFEFF) return BreakClass::Glue;
    if (in(std::begin(no_break_before), std::end(no_break_before), cp)) return BreakClass::Closing;
    if (in(std::begin(no_break_after), std::end(no_break_after), cp)) return BreakClass::Opening;
    if (cp == U'-') return BreakClass::Hyphen;
    if (is_ideographic(cp)) return BreakClass::Ideographic;
    return BreakClass::Alphabetic;
}

bool is_letter(char32_t cp) {
    return (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || (cp >= 0xC0 && cp <= 0x24F) ||
           (cp >= 0x370 && cp <= 0x52F);
}

}  // namespace

bool is_collapsible_space(char32_t cp) {
    return cp == U' ' || cp == U'\t' || cp == U'\n' || cp == U'\r' || cp == U'\f';
}

bool can_break_between(char32_t before, char32_t after) {
    const BreakClass b = classify(before);
    const BreakClass a = classify(after);
    if (b == BreakClass::Glue || a == BreakClass::Glue) return false;
    if (a == BreakClass::Closing || b == BreakClass::Opening) return false;
    // A full-width closing mark (a CJK stop) ends a phrase: the line may break after it.
    if (b == BreakClass::Closing && before >= 0x3000) return true;
    if (b == BreakClass::Ideographic || a == BreakClass::Ideographic) return true;
    if (b == BreakClass::Hyphen) return is_letter(after);
    return false;
}

}  // namespace ui
