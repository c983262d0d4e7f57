// The rows of one query in this engine and in SQLite put side by side: both
// answers brought to one spelling (numbers compared by value, so 4500 and
// 4500.0 or 1.50 and 1.5 are one value, a floating-point residue near zero
// is zero, a date in its ISO spelling) and compared as multisets, or in
// order when the query's ORDER BY fixes the order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {

// Each row as "cell|cell|...|", numbers in one spelling; sorted unless
// ordered.
inline std::vector<std::string> normalised(const Rows& rows, bool ordered) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& cell : row) {
      char* end = nullptr;
      const double value = std::strtod(cell.c_str(), &end);
      std::string text = cell;
      // This engine shows a date as DD.MM.YYYY, SQLite holds it as its ISO
      // text: both are brought to the ISO spelling.
      if (cell.size() == 10 && cell[2] == '.' && cell[5] == '.' &&
          std::all_of(cell.begin(), cell.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
        text = cell.substr(6, 4) + "-" + cell.substr(3, 2) + "-" + cell.substr(0, 2);
      } else if (!cell.empty() && end != nullptr && *end == '\0') {
        char buffer[40];
        // SQLite sums in binary floating point: what should cancel to zero
        // may leave a residue far below any decimal these tests use.
        std::snprintf(buffer, sizeof buffer, "%.10g", std::fabs(value) < 1e-9 ? 0.0 : value);
        text = buffer;
      }
      line += text + "|";
    }
    out.push_back(line);
  }
  if (!ordered) std::sort(out.begin(), out.end());
  return out;
}

}  // namespace lomasql::querytest
