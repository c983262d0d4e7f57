// Checking and normalising the engine's JDBC URL.
#include "sql_engine/jdbc/driver_url.h"

#include <cstring>

#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

// Recognises a connection URL by its prefix and rewrites the directory behind it with one kind of
// separator. The functions that read the directory call acceptsUrl first, so the text after the
// colon is known to be non-empty before it is touched. Case folding covers ASCII letters alone, so
// the locale cannot change which URLs match.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int acceptsUrl(const char* url) {
  if (url == nullptr) return 0;
  for (uint32_t i = 0; i < kUrlPrefixLength; ++i) {
    if (url[i] == 0 || asciiUpper(url[i]) != kUrlPrefix[i]) return 0;
  }
  return url[kUrlPrefixLength] == ':' && url[kUrlPrefixLength + 1] != 0 ? 1 : 0;
}

int urlDirectory(const char* url, String& out) {
  if (acceptsUrl(url) == 0) return 0;
  out.assignText(url + kUrlPrefixLength + 1);
  out.replaceChar('/', '\\');
  return 1;
}

int usableUrlDirectory(const char* url) {
  if (acceptsUrl(url) == 0) return 0;
#ifdef _WIN32
  return 1;
#else
  return std::strchr(url + kUrlPrefixLength + 1, '\\') == nullptr ? 1 : 0;
#endif
}

int normalizeUrl(const char* url, String& out) {
  if (acceptsUrl(url) == 0) return 0;
  out.assignText(kUrlPrefix);
  out.appendChar(':');
  out.append(url + kUrlPrefixLength + 1);
  char last = out.lastChar();
  // Either separator counts as the trailing one, as the replacement below turns both into '/':
  // "jdbc:odbc:loma:C:\db" and the same text ending in '\' both give "JDBC:ODBC:LOMA:C:/db/".
  if (last != '/' && last != '\\') out.appendChar('/');
  out.replaceChar('\\', '/');
  return 1;
}

void driverVersionString(String& out) {
  out.assignText(nullptr);
  out.appendInt(kDriverMajorVersion).appendChar('.').appendInt(kDriverMinorVersion);
}

}  // namespace lomasql
