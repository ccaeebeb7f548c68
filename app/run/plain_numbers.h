// Numbers read from the command line and the environment the way the C library's atoi, atoll,
// atof and strtoul read them (leading blanks, an optional sign, as many digits as there are, 0
// for none), but never through the user's locale, and with a number too large for its type
// saturating instead of being undefined.
#pragma once

#include <cstdint>

int atoi_saturated(const char* text);
int64_t atoll_saturated(const char* text);
// atof in the "C" locale.
double atof_plain(const char* text);
// strtoul with base 0 (decimal, 0x hexadecimal or 0 octal) in the "C" locale.
unsigned long strtoul_plain(const char* text);
