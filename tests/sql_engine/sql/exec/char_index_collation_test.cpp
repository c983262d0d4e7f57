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
    // Without a wildcard the index still serves it; the row test keeps
    // only the byte-wise matches.
    out.push_back("C LIKE " + quoted(t));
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

// LIKE matches bytes, folding only a-z, also without a wildcard: a spelling
// the collation calls equal is no match (it was, through an equality).
TEST_F(CharIndexCollation, LikeWithoutWildcardsMatchesOneSpelling) {
  fill("plain", "CHAR(12)");
  fill("keyed", "CHAR(12) INDEX");
  const std::pair<const char*, Lines> cases[] = {
      {"C LIKE 'mueller'", {"10", "11"}},
      {"C LIKE 'M\x81LLER'", {"9"}},
      {"C LIKE 'M\x9Aller'", {}},
      {"C LIKE 'STRASSE'", {"29", "30"}},
      {"C LIKE 'AEX'", {"2", "3"}},
      {"C LIKE '\x8EX'", {"4", "5"}},
      {"C LIKE 'M\x81ller' AND K < 12", {"9"}},
  };
  for (const auto& [where, rows] : cases) {
    EXPECT_EQ(rowsOf("plain", where), rows) << where;
    EXPECT_EQ(rowsOf("keyed", where), rows) << where << " (indexed)";
  }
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

// Every byte of the code page after a letter, before one and between two,
// under every kind of search an indexed column answers: a range that stepped
// its low bound back one byte (to 0x84, 0x81 or 0x94) was searched under the
// key of the umlaut, above the text itself, and lost 'e\x85' (eà), 'e\x82' (eé)
// and 'e\x95' (eò).
class EveryCodePageByte : public CharIndexCollation {
 protected:
  // The byte as a literal character: a quote and a backslash escaped, a line
  // feed (which ends a literal) by its code; no text here puts a hex digit
  // after it.
  static std::string literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'' || c == '\\') out += '\\';
      if (c == '\n') out += "\\x0A";
      else out += c;
    }
    return out + "'";
  }
  static std::string byteText(int c) { return std::string(1, static_cast<char>(c)); }
  void fillAll(const char* table, const char* column) {
    ASSERT_EQ(db.run(std::string("CREATE TABLE ") + table + " (K INTEGER, C " + column + ")"), testing::Outcome{});
    int k = 0;
    for (int c = 1; c < 256; ++c) {
      for (const std::string& t : {"e" + byteText(c), byteText(c) + "z", "e" + byteText(c) + "e"}) {
        const std::string sql = std::string("INSERT INTO ") + table + " (K, C) VALUES (" + std::to_string(++k) + ", " +
                                literal(t) + ")";
        ASSERT_EQ(db.run(sql), (testing::Outcome{1, ""})) << sql;
      }
    }
  }
  static std::vector<std::string> conditionsOf(int c) {
    const std::string after = "e" + byteText(c), before = byteText(c) + "z", within = after + "e";
    return {"C = " + literal(after),
            "C = " + literal(before),
            "C = " + literal(within),
            "C LIKE " + literal(after + "%"),
            "C LIKE " + literal(byteText(c) + "%"),
            "C BETWEEN " + literal(byteText(c)) + " AND " + literal(before),
            "C >= " + literal(after) + " AND C < " + literal(within + "z"),
            "C > " + literal(after) + " AND C <= " + literal(within),
            "C IN (" + literal(after) + ", " + literal(before) + ")"};
  }
};

TEST_F(EveryCodePageByte, IndexedSearchesFindWhatAScanFinds) {
  fillAll("plain", "CHAR(4)");
  fillAll("keyed", "CHAR(4) INDEX");
  const int32_t saved = maxSignificantChars();
  setMaxSignificantChars(2);  // keys cut right after the byte
  fillAll("cut", "CHAR(4) INDEX");
  setMaxSignificantChars(saved);
  for (int c = 1; c < 256; ++c) {
    for (const std::string& where : conditionsOf(c)) {
      const Lines want = rowsOf("plain", where);
      // A stored text reads without its leading and trailing blanks: the
      // texts of the blank itself are found by none of these.
      if (c != ' ') {
        EXPECT_FALSE(want.empty()) << where;
      }
      EXPECT_EQ(rowsOf("keyed", where), want) << where << " (byte " << c << ")";
      EXPECT_EQ(rowsOf("cut", where), want) << where << " (byte " << c << ", cut keys)";
    }
  }
}

TEST_F(EveryCodePageByte, JoinsAndOrderOnTheIndexedColumnAreThoseOfAScan) {
  fillAll("plain", "CHAR(4)");
  fillAll("keyed", "CHAR(4) INDEX");
  fillAll("other", "CHAR(4)");
  Lines want, got;
  ASSERT_EQ(db.query("SELECT O.K, P.K FROM other O, plain P WHERE O.C = P.C ORDER BY 1, 2", &want).error, "");
  ASSERT_EQ(db.query("SELECT O.K, Q.K FROM other O, keyed Q WHERE O.C = Q.C ORDER BY 1, 2", &got).error, "");
  EXPECT_GE(want.size(), static_cast<size_t>(3 * 255));
  EXPECT_EQ(got, want);
  want.clear();
  got.clear();
  ASSERT_EQ(db.query("SELECT C, K FROM plain ORDER BY 1, 2", &want).error, "");
  ASSERT_EQ(db.query("SELECT C, K FROM keyed ORDER BY 1, 2", &got).error, "");
  EXPECT_EQ(got, want);
  want.clear();
  got.clear();
  ASSERT_EQ(db.query("SELECT C, K FROM plain WHERE C >= 'e' ORDER BY 1 DESC, 2", &want).error, "");
  ASSERT_EQ(db.query("SELECT C, K FROM keyed WHERE C >= 'e' ORDER BY 1 DESC, 2", &got).error, "");
  EXPECT_EQ(got, want);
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
