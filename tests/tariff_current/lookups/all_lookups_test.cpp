// Every lookup of the current tariff against vectors that an independent
// reference model of the table search computed from the packed tables: hits
// on first, middle and last rows, and a miss answered by the default or by
// code 1 with its exact table-access text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tariff_current/lookups/lookup_directory.h"

namespace {

struct vector_case {
  std::string lookup;
  std::vector<std::pair<int, double>> keys;
  double expected;
  int code;
  std::string message;
};

std::vector<vector_case> read_vectors() {
  std::vector<vector_case> cases;
  std::ifstream in(TARIFF_LOOKUP_VECTORS);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    vector_case c;
    std::string keys, expected, code;
    std::getline(fields, c.lookup, '\t');
    std::getline(fields, keys, '\t');
    std::getline(fields, expected, '\t');
    std::getline(fields, code, '\t');
    std::getline(fields, c.message);
    std::istringstream pairs(keys);
    std::string pair;
    while (std::getline(pairs, pair, ';')) {
      const auto eq = pair.find('=');
      c.keys.emplace_back(std::stoi(pair.substr(0, eq)), std::strtod(pair.c_str() + eq + 1, nullptr));
    }
    c.expected = std::strtod(expected.c_str(), nullptr);
    c.code = std::stoi(code);
    cases.push_back(c);
  }
  return cases;
}

TEST(AllLookups, AnswerAsTheReferenceSearchOfTheirPackedTable) {
  std::map<std::string, tariff_lookup_fn> by_name;
  for (const auto& entry : kTariffLookups) by_name[entry.name] = entry.fn;
  ASSERT_EQ(by_name.size(), 1697u);

  const auto cases = read_vectors();
  ASSERT_GE(cases.size(), 4u * 1697u);
  std::map<std::string, int> covered;
  // Exactly kRowFlagsBytes on the heap, so an overrun shows under the sanitizers.
  auto row_flags = std::make_unique<uint8_t[]>(kRowFlagsBytes);
  for (const auto& c : cases) {
    double values[kTableKeyVarCount] = {};
    const double* key_vars[kTableKeyVarCount];
    for (int i = 0; i < kTableKeyVarCount; ++i) key_vars[i] = &values[i];
    for (const auto& [position, value] : c.keys) values[position] = value;

    // A pending error: a miss with a default leaves it, a reporting miss replaces it.
    error_record error;
    error_set_text(&error, RC_DIVISION_BY_ZERO, "pending");
    const double got = by_name.at(c.lookup)(key_vars, row_flags.get(), &error);
    SCOPED_TRACE(c.lookup);
    EXPECT_EQ(got, c.expected);
    if (c.code == 0) {
      EXPECT_EQ(error.code, RC_DIVISION_BY_ZERO);
      EXPECT_STREQ(error.message, "pending");
    } else {
      EXPECT_EQ(error.code, RC_TABLE_ACCESS);
      EXPECT_EQ(std::string(error.message), c.message);
    }
    ++covered[c.lookup];
  }
  EXPECT_EQ(covered.size(), 1697u) << "every lookup has vectors";
}

}  // namespace
