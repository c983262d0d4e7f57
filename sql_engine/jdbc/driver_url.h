// The engine's JDBC URL: "JDBC:ODBC:LOMA", a colon and the database
// directory ('/' and '\' both separate its parts). The prefix is compared
// without regard to case; a URL without the colon or with an empty
// directory is not the engine's, so no connection is ever made without a
// directory. The driver's version is 4.0.
#pragma once

#include <cstdint>

namespace lomasql {

class String;

constexpr const char* kUrlPrefix = "JDBC:ODBC:LOMA";
constexpr uint32_t kUrlPrefixLength = 14;
constexpr int32_t kDriverMajorVersion = 4;
constexpr int32_t kDriverMinorVersion = 0;

// 1 when url is the prefix, a colon and a non-empty directory; else 0.
int acceptsUrl(const char* url);
// The directory of an accepted URL with every '/' turned into '\'; 0 (out
// unchanged) for a URL acceptsUrl refuses.
int urlDirectory(const char* url, String& out);
// 1 when the engine can work in an accepted URL's directory as the URL
// names it. On POSIX a '\' is a character of a file name, which the rule
// of both separators would read as a separator, leading to another
// directory than the one the caller checked: such a URL gives 0. Windows
// takes every directory.
int usableUrlDirectory(const char* url);
// The form under which recovery files are matched: the prefix in upper
// case, ":", the directory with '/' separators and one trailing '/'. 0 (out
// unchanged) for a URL acceptsUrl refuses.
int normalizeUrl(const char* url, String& out);
// "4.0"
void driverVersionString(String& out);

}  // namespace lomasql
