// Conditions on an indexed CHAR column find the rows the German collation
// calls equal or in range, whatever their spelling: umlauts against their
// base letter and E, sharp s against SS, any case, through ascending and
// descending tags. The same queries over
// an unindexed copy of the table (read by a scan, every row compared by the
// collation) give the expected rows; the texts are code page 850 bytes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/values/char_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"
#include "tests/sql_engine/sql/store/descending_tags.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

// ä 0x84, Ä 0x8E, ö 0x94, Ö 0x99, ü 0x81, Ü 0x9A, ß 0xE1.
const char* const kTexts[] = {
    "\x84x",  "AEX",       "aex",          "\x8Ex",      "\x8E" "X",  "ax",         "AF",       "AD",
    "M\x81ller", "MUELLER", "mueller",     "Muff",       "MUD",       "Ma\xE1",     "MASS",     "masse",
    "Mast",   "MAR",       "Abt",          "\x8Ehre",    "AEHRE",     "\x99l",      "OEL",      "Of",
    "\x9A" "bel", "UEBEL", "Uf",           "stra\xE1" "e", "STRASSE", "Strasse",    "Stras",    "\x8Erger",
    "\x84rger", "\x8E\x99\x9A\xE1", "AEOEUESS", "Zebra", "z",        "",           "a b",      "\x84\x84\x84\x84\x84\x84\x84\x84\x84",
    // Bytes below the blank sort below the blank a stored key is padded
    // with, yet a scan places a text before every longer text it begins.
    "B",      "B\x01",    "B\x05X",      "B\x1F",      "Bb",        "\x01",      "\x01Z",
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Conditions over column C, with the rows of the scan as the expectation.
std::vector<std::string> conditions() {
  std::vector<std::string> out;
  for (const char* t : kTexts) {
    out.push_back("C = " + quoted(t));
    out.push_back("C LIKE " + quoted(std::string(t) + "%"));
  }
  const char* const ranges[][2] = {
      {"A", "B"},       {"AE", "AE"},   {"AE", "AF"},   {"\x84", "\x84z"}, {"AEA", "AEZ"},   {"m", "mz"},
      {"MUE", "MUF"},   {"MU", "MV"},   {"MAS", "MAT"}, {"MASS", "MASS"},  {"Ma\xE1", "MAT"}, {"S", "T"},
      {"STRAS", "STRAT"}, {"o", "P"},   {"U", "UF"},    {"", "A"},         {"Z", "\xFF"},    {"AEZ", "AF"},
      {"\x8E\x99", "\x8E\x9A"}, {"A", "B\x01"},   {"B", "C"},     {"B\x01", "B\x1F"}, {"B\x05", "Bb"},
      {"", "\x01"},   {"\x01", "B"},
  };
  for (const auto& r : ranges) {
    out.push_back("C BETWEEN " + quoted(r[0]) + " AND " + quoted(r[1]));
    out.push_back("C > " + quoted(r[0]) + " AND C < " + quoted(r[1]));
  }
  out.push_back("C IN ('AEX', 'mueller', 'Masse', '\x99l', 'strasse')");
  out.push_back("C = 'AEX' OR C = 'UEBEL'");
  out.push_back("C = 'AEX' AND C BETWEEN 'A' AND 'B'");
  out.push_back("C LIKE 'A_X'");
  out.push_back("C LIKE 'M_ller'");
  return out;
}

class CharIndexCollation : public ::testing::Test {
 protected:
  // With descending, the tag of C is turned descending before any row
  // goes in, as a file made elsewhere may have it.
  void fill(const char* table, const char* column, bool descending = false) {
    ASSERT_EQ(db.run(std::string("CREATE TABLE ") + table + " (K INTEGER, C " + column + ")"), testing::Outcome{});
    if (descending) {
      db.reconnect();  // the index file closed
      ASSERT_TRUE(testing::turnedDescending(db.dir().path() + "/" + table + ".mdx", {"C"}));
      db.reconnect();
    }
    int k = 0;
    for (const char* t : kTexts) {
      const std::string sql = std::string("INSERT INTO ") + table + " (K, C) VALUES (" + std::to_string(++k) + ", " +
                              quoted(t) + ")";
      ASSERT_EQ(db.run(sql).count, 1) << sql;
    }
  }
  Lines rowsOf(const std::string& table, const std::string& where) {
    Lines got;
    const std::string sql = "SELECT K FROM " + table + " WHERE " + where + " ORDER BY 1";
    EXPECT_EQ(db.query(sql, &got).error, "") << sql;
    return got;
  }
  testing::SqlSession db;
};

TEST_F(CharIndexCollation, IndexedConditionsFindWhatAScanFinds) {
  fill("plain", "CHAR(12)");
  fill("keyed", "CHAR(12) INDEX");
  for (const std::string& where : conditions()) {
    EXPECT_EQ(rowsOf("keyed", where), rowsOf("plain", where)) << where;
  }
}

TEST_F(CharIndexCollation, ShortKeysFindWhatAScanFinds) {
  // Keys hold only the first three characters: a spelling may change where
  // a text is cut.
  const int32_t saved = maxSignificantChars();
  setMaxSignificantChars(3);
  fill("shortkeyed", "CHAR(12) INDEX");
  setMaxSignificantChars(saved);
  fill("plain", "CHAR(12)");
  for (const std::string& where : conditions()) {
    EXPECT_EQ(rowsOf("shortkeyed", where), rowsOf("plain", where)) << where;
  }
}

TEST_F(CharIndexCollation, DescendingTagsFindWhatAScanFinds) {
  // A descending tag compared whole keys, blanks and all, against a search
  // key: equality and ranges found nothing or only some spellings.
  fill("plain", "CHAR(12)");
  fill("downward", "CHAR(12) INDEX", true);
  for (const std::string& where : conditions()) {
    EXPECT_EQ(rowsOf("downward", where), rowsOf("plain", where)) << where;
  }
}

TEST_F(CharIndexCollation, SpellingsOfOneWordAreOneValue) {
  fill("keyed", "CHAR(12) INDEX");
  // Row numbers of "M\x81ller", "MUELLER", "mueller"; of "Ma\xE1", "MASS", "masse" only the first two.
  EXPECT_EQ(rowsOf("keyed", "C = 'mueller'"), (Lines{"9", "10", "11"}));
  EXPECT_EQ(rowsOf("keyed", "C = 'MA\xE1'"), (Lines{"14", "15"}));
  EXPECT_EQ(rowsOf("keyed", "C = 'AEX'"), (Lines{"1", "2", "3", "4", "5"}));
}

TEST_F(CharIndexCollation, BoundParametersFindWhatAScanFinds) {
  fill("plain", "CHAR(12)");
  fill("keyed", "CHAR(12) INDEX");
  for (const char* sql : {"SELECT K FROM %s WHERE C = ? ORDER BY 1", "SELECT K FROM %s WHERE C BETWEEN ? AND ? ORDER BY 1",
                          "SELECT K FROM %s WHERE C IN (?, ?) ORDER BY 1"}) {
    for (const char* low : kTexts) {
      const char* high = "MUF";
      Lines want, got;
      for (const char* table : {"plain", "keyed"}) {
        char text[128];
        std::snprintf(text, sizeof text, sql, table);
        ASSERT_TRUE(db.prepare(text)) << text;
        Lines& rows = std::string(table) == "plain" ? want : got;
        EXPECT_EQ(db.executePrepared({SQLCharConst::create(low, std::strlen(low)), SQLCharConst::create(high, std::strlen(high))}, &rows).error, "")
            << text << " with " << low;
      }
      EXPECT_EQ(got, want) << sql << " with " << low;
    }
  }
}

// COUNT, SUM and AVG over DISTINCT values count the values SELECT DISTINCT
// and GROUP BY give: COUNT(DISTINCT C) counted 'abc', 'ABC' and 'Abc' as
// three values.
TEST_F(CharIndexCollation, DistinctAggregatesCountTheValuesDistinctGives) {
  fill("plain", "CHAR(12)");
  fill("keyed", "CHAR(12) INDEX");
  for (const char* table : {"plain", "keyed"}) {
    for (const char* where : {"K > 0", "C LIKE 'M%'", "C BETWEEN 'A' AND 'B'", "C = 'aex'"}) {
      const std::string from = std::string(" FROM ") + table + " WHERE " + where;
      Lines distinct, grouped, counted;
      ASSERT_EQ(db.query("SELECT DISTINCT C" + from, &distinct).error, "");
      ASSERT_EQ(db.query("SELECT C" + from + " GROUP BY C", &grouped).error, "");
      ASSERT_EQ(db.query("SELECT COUNT(DISTINCT C), COUNT(DISTINCT UPPER(C))" + from, &counted).error, "");
      std::erase(distinct, "NULL");  // NULL is no value an aggregate counts
      std::erase(grouped, "NULL");
      EXPECT_EQ(grouped.size(), distinct.size()) << from;
      const std::string n = std::to_string(distinct.size());
      EXPECT_EQ(counted, (Lines{n + "|" + n})) << from;
    }
  }
}

}  // namespace
}  // namespace lomasql::querytest
