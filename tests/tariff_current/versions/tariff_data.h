// What the version tests know of the tariff's data, read independently of
// the kernel: the lookup catalogue (keys, operators, result column, default,
// callers) and the tables the build packed, read back from their CSV files,
// searched by a plain filter instead of the kernel's table search.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tariff_current/model/variables.h"

namespace tarvo_test {

struct catalogue_entry {
  std::string lookup;
  std::string table;
  bool exact = false;
  std::vector<std::pair<std::string, std::string>> keys;  // variable, operator (EQ, GE, ...)
  int result_column = 0;    // range: 1-based among results; exact: record column
  int result_columns = 0;   // range only
  std::string column_name;  // exact only
  std::string on_miss;      // "default:<value>" or "error:<text>"
  std::string callers;      // as listed
};

// Every lookup of the catalogue, by name.
const std::map<std::string, catalogue_entry>& catalogue();

// The versions a callers text names ("10/2018–10/2020", "10/2018, 10/2019",
// each as YYYYMM), and its cover letters ("KH", "VK/TK", or "" for all).
// Callers of the common blocks ("common B ...", "checks", ...) give no version.
std::set<int> caller_versions(const std::string& callers);
std::string caller_covers(const std::string& callers);

// The value a lookup answers for the given variable values, found in the
// table's CSV file: the first row whose key columns satisfy every key (for
// GE/GT/LE/LT the nearest bound in the rows left by the keys before), or
// the catalogue default. `found` tells whether a row matched.
double table_value(const std::string& lookup, const std::map<tarvo_model::var, double>& values,
                   bool* found = nullptr);

// Windows-1252 bytes of a UTF-8 text of Latin-1 characters.
std::string cp1252(const std::string& utf8);

}  // namespace tarvo_test
