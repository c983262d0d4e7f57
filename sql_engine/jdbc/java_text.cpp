// Modified UTF-8 from Java to code page 850, refusing what the code page
// cannot hold.
#include "sql_engine/jdbc/java_text.h"

#include <cstdio>

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/cp850.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

constexpr char32_t kMalformed = 0xFFFD;

// The code-page byte of one character, or -1 when it is refused.
int storedByte(char32_t c) {
  if (c == 0) return -1;
  if (c == '\t' || c == '\n' || c == '\r') return static_cast<int>(c);
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return ' ';  // other controls
  return unicodeToCp850(c);
}

}  // namespace

bool codePageFromModifiedUtf8(const char* utf, size_t length, String& out, char32_t* refused) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf);
  size_t i = 0;
  while (i < length) {
    unsigned char b = p[i];
    char32_t c;
    if (b < 0x80) {
      c = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < length && (p[i + 1] & 0xC0) == 0x80) {
      c = (char32_t{b & 0x1Fu} << 6) | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < length && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      c = (char32_t{b & 0x0Fu} << 12) | (char32_t{p[i + 1] & 0x3Fu} << 6) | (p[i + 2] & 0x3Fu);
      i += 3;
    } else {
      *refused = kMalformed;
      return false;
    }
    int stored = storedByte(c);
    if (stored < 0) {
      *refused = c;
      return false;
    }
    out.appendChar(static_cast<char>(stored));
  }
  return true;
}

int readJavaText(JNIEnv* env, jstring text, String& out) {
  if (text == nullptr) {
    throwInvalidArgument(env);
    return 0;
  }
  const char* utf = env->GetStringUTFChars(text, nullptr);
  if (utf == nullptr) return 0;  // the VM's OutOfMemoryError is pending
  jsize length = env->GetStringUTFLength(text);
  out.assignText(nullptr);
  char32_t refused = 0;
  bool ok = codePageFromModifiedUtf8(utf, static_cast<size_t>(length), out, &refused);
  env->ReleaseStringUTFChars(text, utf);
  if (ok) return 1;
  // A surrogate half stands for a character beyond the Basic Multilingual Plane.
  char detail[64];
  if (refused >= 0xD800 && refused <= 0xDFFF) {
    std::snprintf(detail, sizeof detail, "character not in code page 850: beyond U+FFFF");
  } else {
    std::snprintf(detail, sizeof detail, "character not in code page 850: U+%04X", static_cast<unsigned>(refused));
  }
  throwSQLException(env, sqlerr::kNotInCodePage, detail);
  return 0;
}

}  // namespace lomasql
