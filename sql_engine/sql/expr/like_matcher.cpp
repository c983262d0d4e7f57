// The LIKE matcher (like_matcher.h).
#include "sql_engine/sql/expr/like_matcher.h"

namespace lomasql {

namespace {
// Upper-casing of the "C" locale: only a to z change.
inline unsigned char upperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

bool likeMatches(const char* text, const char* pattern) {
  if (*pattern == '\0') return *text == '\0';
  const char* p = pattern;
  const char* t = text;
  bool sawPercent = false;
  const char* restart = nullptr;  // the pattern character after the last "%"
  const char* mark = nullptr;     // where the text stood when it was met
  while (*p != '\0') {
    if (*p == '%') {
      restart = p + 1;
      mark = t;
      sawPercent = true;
      ++p;
      continue;
    }
    if (*t == '\0') return false;
    bool match = *p == '_' || upperAscii(static_cast<unsigned char>(*p)) == upperAscii(static_cast<unsigned char>(*t));
    // The last pattern character must also end the text.
    if (match && p[1] == '\0' && t[1] != '\0') match = false;
    if (match) {
      ++p;
      ++t;
      continue;
    }
    if (!sawPercent) return false;
    ++mark;
    t = mark;
    p = restart;
  }
  return *t == '\0' || p[-1] == '%';
}

int32_t likePrefixLength(const char* pattern) {
  int32_t n = 0;
  while (pattern[n] != '\0' && pattern[n] != '%' && pattern[n] != '_') ++n;
  return n;
}

}  // namespace lomasql
