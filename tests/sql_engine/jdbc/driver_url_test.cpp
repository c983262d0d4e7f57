// The engine's JDBC URL: the prefix without regard to case, then a colon and
// a directory, which must not be empty.
#include <gtest/gtest.h>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/driver_url.h"

namespace lomasql {
namespace {

// Puts each row through acceptsUrl, urlDirectory and normalizeUrl, so the three must agree on
// which URLs are accepted.
TEST(DriverUrl, AcceptanceTable) {
  foundationInitialize();
  struct Case {
    const char* url;
    // Compared by equality with the three return values, so an accepted URL must give exactly 1,
    // not just nonzero.
    int accepted;
    // Slashes become backslashes and a trailing one stays as given: /srv/db/ gives \srv\db\, while
    // c:/data gains none.
    const char* directory;
    // The reverse direction, with the prefix in capitals and a closing slash added only where
    // missing: d:\kfz ends as d:/kfz/.
    const char* normalized;
  };
  const Case cases[] = {
      {"jdbc:odbc:loma:c:/data", 1, "c:\\data", "JDBC:ODBC:LOMA:c:/data/"},
      {"JDBC:ODBC:LOMA:/srv/db/", 1, "\\srv\\db\\", "JDBC:ODBC:LOMA:/srv/db/"},
      {"Jdbc:Odbc:Loma:d:\\kfz", 1, "d:\\kfz", "JDBC:ODBC:LOMA:d:/kfz/"},
      {"JDBC:ODBC:LOMA:x", 1, "x", "JDBC:ODBC:LOMA:x/"},
      {"JDBC:ODBC:LOMA:", 0, nullptr, nullptr},   // no directory
      {"JDBC:ODBC:LOMA", 0, nullptr, nullptr},    // no colon
      {"JDBC:ODBC:LOMAX", 0, nullptr, nullptr},   // another name, not a directory
      {"JDBC:ODBC:LOM", 0, nullptr, nullptr},
      {"ODBC:LOMA:c:/data", 0, nullptr, nullptr},
      {"jdbc:sqlite:/tmp/x", 0, nullptr, nullptr},
      {"", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, acceptsUrl(c.url)) << c.url;
    // The preset text shows that a refused URL leaves the output argument untouched.
    String directory("unchanged");
    String normalized("unchanged");
    EXPECT_EQ(c.accepted, urlDirectory(c.url, directory)) << c.url;
    EXPECT_EQ(c.accepted, normalizeUrl(c.url, normalized)) << c.url;
    EXPECT_STREQ(c.accepted ? c.directory : "unchanged", directory.data()) << c.url;
    EXPECT_STREQ(c.accepted ? c.normalized : "unchanged", normalized.data()) << c.url;
  }
  EXPECT_EQ(0, acceptsUrl(nullptr));
}

TEST(DriverUrl, VersionText) {
  foundationInitialize();
  // Starts non-empty so that appending would show, as old4.0.
  String version("old");
  driverVersionString(version);
  EXPECT_STREQ("4.0", version.data());
}

}  // namespace
}  // namespace lomasql
