#include "app/run/plain_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <limits>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

template <typename T>
T read_integer(const char* text) {
    if (!text) return 0;
    while (is_blank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Accumulated towards the sign's side so that the most negative value fits.
    T value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const T digit = T(*text - '0');
        if (negative) {
            if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::numeric_limits<T>::min();
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::numeric_limits<T>::max();
            value = value * 10 + digit;
        }
    }
    return value;
}

locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}  // namespace

int atoi_saturated(const char* text) { return read_integer<int>(text); }

int64_t atoll_saturated(const char* text) { return read_integer<int64_t>(text); }

double atof_plain(const char* text) {
    if (!text) return 0.0;
    return c_locale() ? strtod_l(text, nullptr, c_locale()) : 0.0;
}

unsigned long strtoul_plain(const char* text) {
    if (!text) return 0;
    return c_locale() ? strtoul_l(text, nullptr, 0, c_locale()) : 0;
}
