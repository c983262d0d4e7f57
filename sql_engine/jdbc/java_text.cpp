// Java's UTF-16 to code page 850, refusing what the code page cannot hold.
#include "sql_engine/jdbc/java_text.h"

#include <algorithm>
#include <cstdio>

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/cp850.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

// The code-page byte of one character, or -1 when it is refused. The
// control characters below 0x80 and DEL are the code page's own bytes and
// are kept as they are; U+0080-U+009F are not in it.
int storedByte(char32_t c) {
  if (c == 0) return -1;
  return unicodeToCp850(c);
}

// UTF-16 units read from a Java string at a time.
constexpr jsize kStretch = 256;

}  // namespace

bool codePageFromUtf16(const jchar* units, size_t count, String& out, char32_t* refused) {
  char bytes[kStretch];  // appended a stretch at a time: one growth of out, not one a character
  size_t filled = 0;
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    const int stored = storedByte(units[i]);
    if (stored < 0) {
      *refused = units[i];
      ok = false;
      break;
    }
    bytes[filled++] = static_cast<char>(stored);
    if (filled == sizeof bytes) {
      out.appendN(bytes, static_cast<uint32_t>(filled));
      filled = 0;
    }
  }
  if (filled > 0) out.appendN(bytes, static_cast<uint32_t>(filled));
  return ok;
}

bool codePageFromJava(JNIEnv* env, jstring text, String& out, char32_t* refused) {
  out.assignText(nullptr);
  const jsize length = env->GetStringLength(text);
  jchar stretch[kStretch];
  char32_t unit = 0;
  bool ok = true;
  for (jsize at = 0; ok && at < length; at += kStretch) {
    const jsize n = std::min(kStretch, length - at);
    env->GetStringRegion(text, at, n, stretch);  // within the length: nothing to throw
    ok = codePageFromUtf16(stretch, static_cast<size_t>(n), out, &unit);
  }
  if (!ok && refused != nullptr) *refused = unit;
  return ok;
}

int readJavaText(JNIEnv* env, jstring text, String& out) {
  if (text == nullptr) {
    throwInvalidArgument(env);
    return 0;
  }
  char32_t refused = 0;
  if (codePageFromJava(env, text, out, &refused)) return 1;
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
