// Doubles as decimal text the way the C library writes and reads them in
// the "C" locale, whatever locale the process has set. A JVM sets the C
// library's locale from the environment (LC_ALL=de_DE.UTF-8 makes printf
// write "1,5" and strtod stop at the point of "1.5"); the engine's texts
// end up in stored records, index keys and values, so they must always
// carry a point.
#pragma once

#include <cstddef>

namespace lomasql::c_number_text {

// As snprintf(out, capacity, "%.*f", decimals, x) in the "C" locale: the
// length of the whole text; at most capacity - 1 bytes and a NUL are
// written (nothing when capacity is 0). decimals is taken between 0 and 40.
int formatFixed(char* out, size_t capacity, double x, int decimals);

// As strtod(text, end) in the "C" locale for decimal texts: leading white
// space, a sign, digits with a point, an exponent, or inf/nan; reading
// stops at the first character that does not fit. No number reads as 0.0
// with *end = text; beyond the double's range the result is +-HUGE_VAL,
// below it +-0.0. Hexadecimal texts read as their leading "0".
double parse(const char* text, const char** end = nullptr);

}  // namespace lomasql::c_number_text
