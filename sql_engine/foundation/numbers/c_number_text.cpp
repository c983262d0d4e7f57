#include "sql_engine/foundation/numbers/c_number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lomasql::c_number_text {

namespace {

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal text the double cannot hold is too large rather than
// too small: the power of ten of its first significant digit plus its
// exponent decides, far from the boundary as an out-of-range text is.
bool beyondLargest(const char* p, const char* end) {
  long lead = 0;  // power of ten of the first significant digit
  bool significant = false, point = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else if (!significant && *p == '0') {
      if (point) --lead;
    } else if (!significant) {
      significant = true;
      if (point) --lead;
    } else if (!point) {
      ++lead;
    }
  }
  if (p == end) return lead > 0;
  ++p;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  long exponent = 0;
  for (; p < end && isDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 100000L);
  return lead + (negative ? -exponent : exponent) > 0;
}

}  // namespace

int formatFixed(char* out, size_t capacity, double x, int decimals) {
  // 1 sign + 309 whole digits + point + 40 decimals fit.
  char text[360];
  const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, std::clamp(decimals, 0, 40));
  const size_t length = written.ec == std::errc{} ? static_cast<size_t>(written.ptr - text) : 0;
  if (capacity > 0) {
    const size_t kept = std::min(length, capacity - 1);
    std::memcpy(out, text, kept);
    out[kept] = '\0';
  }
  return static_cast<int>(length);
}

double parse(const char* text, const char** end) {
  const char* p = text;
  while (isCSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  double value = 0.0;
  // from_chars takes a minus of its own, which a text has only once.
  auto read = *p == '-' ? std::from_chars_result{p, std::errc::invalid_argument}
                        : std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
  if (read.ec == std::errc::invalid_argument) {
    if (end != nullptr) *end = text;
    return 0.0;
  }
  if (read.ec == std::errc::result_out_of_range) value = beyondLargest(p, read.ptr) ? HUGE_VAL : 0.0;
  if (end != nullptr) *end = read.ptr;
  return negative ? -value : value;
}

}  // namespace lomasql::c_number_text
