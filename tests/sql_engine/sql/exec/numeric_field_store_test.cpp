// NUMERIC values stored into a column that declares fewer decimals than the
// engine computes with: literal and computed values, INSERT ... SELECT and
// UPDATE, as read back and as held in the field bytes of the data file;
// NUMERIC whole numbers stored into an INTEGER column.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>

#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql {
namespace {

using testing::Outcome;
using testing::SqlSession;
using Rows = std::vector<std::string>;

class NumericFieldStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(db_.run("CREATE TABLE tn (id INTEGER, rn NUMERIC(7,1))"), Outcome{}); }
  // The last field of every record as the data file holds it: by default
  // RN of TN (9 characters: 7 digits, the point and the decimal).
  std::vector<std::string> fieldBytes(const std::string& table = "tn", uint32_t width = 9) {
    std::ifstream in(db_.dir().path() + "/" + table + ".dbf", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    const uint16_t header = static_cast<uint8_t>(file[8]) | static_cast<uint8_t>(file[9]) << 8;
    const uint16_t record = static_cast<uint8_t>(file[10]) | static_cast<uint8_t>(file[11]) << 8;
    const uint32_t count = static_cast<uint8_t>(file[4]) | static_cast<uint8_t>(file[5]) << 8;
    for (uint32_t r = 0; r < count; ++r) out.push_back(file.substr(header + r * record + record - width, width));
    return out;
  }
  SqlSession db_;
};

TEST_F(NumericFieldStore, ValuesKeepTheColumnsDecimals) {
  struct Case {
    const char* insert;
    const char* row;
    const char* field;
  } cases[] = {
      {"INSERT INTO tn (id, rn) VALUES (1, 0.5)", "1|0.5", "      0.5"},
      {"INSERT INTO tn (id, rn) VALUES (2, 0.5 + 1)", "2|1.5", "      1.5"},
      {"INSERT INTO tn (id, rn) VALUES (3, 4.5 - 7)", "3|-2.5", "     -2.5"},
      {"INSERT INTO tn (id, rn) VALUES (4, 1.5 * 3)", "4|4.5", "      4.5"},
      {"INSERT INTO tn (id, rn) VALUES (5, 9.0 / 2)", "5|4.5", "      4.5"},
      {"INSERT INTO tn (id, rn) VALUES (6, 123456.5 + 0)", "6|123456.5", " 123456.5"},
      {"INSERT INTO tn (id, rn) VALUES (7, 2.0 * 3)", "7|6.0", "      6.0"},
      {"INSERT INTO tn (id, rn) SELECT 8, rn + 1 FROM tn WHERE id = 1", "8|1.5", "      1.5"},
      // Digits beyond the column's decimals are kept, not rounded away.
      {"INSERT INTO tn (id, rn) VALUES (9, 0.25 * 1)", "9|0.25", "     0.25"},
  };
  Rows rows;
  std::vector<std::string> fields;
  for (const Case& c : cases) {
    EXPECT_EQ(db_.run(c.insert), (Outcome{1, ""})) << c.insert;
    rows.push_back(c.row);
    fields.push_back(c.field);
  }
  EXPECT_EQ(db_.rowsOnDisk("TN"), rows);
  EXPECT_EQ(fieldBytes(), fields);
}

TEST_F(NumericFieldStore, UpdateAndTheWidthLimit) {
  ASSERT_EQ(db_.run("INSERT INTO tn (id, rn) VALUES (1, 0.5)"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("INSERT INTO tn (id, rn) VALUES (2, -0.5)"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("UPDATE tn SET rn = rn + 1"), (Outcome{2, ""}));
  EXPECT_EQ(db_.rowsOnDisk("TN"), (Rows{"1|1.5", "2|0.5"}));
  EXPECT_EQ(fieldBytes(), (std::vector<std::string>{"      1.5", "      0.5"}));
  // A value wider than the column is still refused.
  EXPECT_EQ(db_.run("UPDATE tn SET rn = rn + 12345678 WHERE id = 1"),
            (Outcome{0, "constant '12345679.5' too large for column RN in table TN (<dir>/tn.dbf) [811]"}));
  EXPECT_EQ(db_.rowsOnDisk("TN"), (Rows{"1|1.5", "2|0.5"}));
}

// A FLOAT in exponent form (a literal, a product) is written out in decimals
// for an exact-number column; its field could not read the exponent form
// back, and the value became NULL. A FLOAT product beyond the double's
// range is an overflow, never an infinity to store.
TEST_F(NumericFieldStore, FloatsInExponentFormAreStoredAsTheirDecimals) {
  struct Case {
    const char* insert;
    Outcome outcome;
  } cases[] = {
      {"INSERT INTO tn (id, rn) VALUES (2.0E0, 1.25E2)", Outcome{1, ""}},
      {"INSERT INTO tn (id, rn) VALUES (3, 2.5E0 * 2.0E0)", Outcome{1, ""}},
      {"INSERT INTO tn (id, rn) VALUES (1.0E9, -7.5E-1)", Outcome{1, ""}},
      {"INSERT INTO tn (id, rn) VALUES (5, 1.0E300 * 1.0E300)", Outcome{0, "Numeric Overflow [813] at line 1 col 46"}},
      {"INSERT INTO tn (id, rn) VALUES (1.0E10, 1)",
       Outcome{0, "constant '10000000000' too large for column ID in table TN (<dir>/tn.dbf) [811]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(db_.run(c.insert), c.outcome) << c.insert;
  EXPECT_EQ(db_.rowsOnDisk("TN"), (Rows{"2|125.0", "3|5.0", "1000000000|-0.75"}));
  EXPECT_EQ(db_.run("UPDATE tn SET rn = 1.0E300 * 1.0E300 WHERE id = 3"),
            (Outcome{0, "Numeric Overflow [813] at line 1 col 30"}));
  EXPECT_EQ(db_.run("UPDATE tn SET rn = rn * 1.0E308 * 1.0E308 WHERE id = 3"), (Outcome{0, "Numeric Overflow [813]"}));
  EXPECT_EQ(db_.run("UPDATE tn SET rn = 4.5E1 WHERE id = 3"), (Outcome{1, ""}));
  EXPECT_EQ(db_.rowsOnDisk("TN"), (Rows{"2|125.0", "3|45.0", "1000000000|-0.75"}));
}

// A NUMERIC whole number (2.0, 3.5 * 2, n + 0.0) given to an INTEGER column
// is the INTEGER its field reads back, inside the transaction as after the
// commit: arithmetic on it stays INTEGER, COUNT(DISTINCT) counts it with an
// equal INTEGER once, and the field holds "8", not "8.0" beside an "8". A
// fraction that is not zero is stored as written.
TEST_F(NumericFieldStore, WholeNumbersInAnIntegerColumnAreIntegers) {
  ASSERT_EQ(db_.run("CREATE TABLE ti (id INTEGER, n INTEGER)"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO ti (id, n) VALUES (1, 7)"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  const char* changes[] = {
      "INSERT INTO ti (id, n) VALUES (2, 7.0)",   "INSERT INTO ti (id, n) VALUES (3, 3.5 * 2)",
      "INSERT INTO ti (id, n) VALUES (4, -0.00)", "INSERT INTO ti (id, n) VALUES (5, 2.5)",
      "INSERT INTO ti (id, n) VALUES (6, 2147483647.0)", "INSERT INTO ti (id, n) VALUES (7, 9999999999.00)",
  };
  for (const char* change : changes) EXPECT_EQ(db_.run(change), (Outcome{1, ""})) << change;
  EXPECT_EQ(db_.run("UPDATE ti SET n = n + 1 WHERE id <= 3"), (Outcome{3, ""}));
  const auto typed = [](const char* id, const char* n, uint32_t type) {
    return std::string(id) + ":" + std::to_string(SQLType::kInteger) + "|" + n + ":" + std::to_string(type);
  };
  // Past 32 bits the whole number stays a NUMERIC, as its field reads back.
  const Rows expected = {typed("1", "8", SQLType::kInteger),          typed("2", "8", SQLType::kInteger),
                         typed("3", "8", SQLType::kInteger),          typed("4", "0", SQLType::kInteger),
                         typed("5", "2.5", SQLType::kNumeric),        typed("6", "2147483647", SQLType::kInteger),
                         typed("7", "9999999999", SQLType::kNumeric)};
  for (const bool committed : {false, true}) {
    const char* moment = committed ? "after the commit" : "inside the transaction";
    Rows rows;
    db_.setTypedCells(true);
    EXPECT_EQ(db_.query("SELECT id, n FROM ti", &rows), Outcome{}) << moment;
    EXPECT_EQ(rows, expected) << moment;
    db_.setTypedCells(false);
    rows.clear();
    EXPECT_EQ(db_.query("SELECT COUNT(DISTINCT n), COUNT(*) FROM ti WHERE id <= 4", &rows), Outcome{}) << moment;
    EXPECT_EQ(rows, (Rows{"2|4"})) << moment;
    if (!committed) {
      ASSERT_EQ(db_.run("COMMIT"), Outcome{});
    }
  }
  EXPECT_EQ(fieldBytes("ti", 10), (std::vector<std::string>{"         8", "         8", "         8", "         0",
                                                             "       2.5", "2147483647", "9999999999"}));
}

// COUNT and SUM over DISTINCT FLOATs count a value once however its text is
// written, as SELECT DISTINCT and GROUP BY do: 1.5E3 and 1500.0 were two.
TEST_F(NumericFieldStore, DistinctFloatsAreCountedByValue) {
  ASSERT_EQ(db_.run("CREATE TABLE tfl (id INTEGER, f FLOAT)"), Outcome{});
  for (const char* f : {"1.5E3", "1500.0", "1.0E5 * 1.0E5", "1.0E10", "-0.0", "0.0", "NULL"}) {
    EXPECT_EQ(db_.run(std::string("INSERT INTO tfl (id, f) VALUES (1, ") + f + ")"), (Outcome{1, ""})) << f;
  }
  Rows distinct, grouped, counted;
  EXPECT_EQ(db_.query("SELECT DISTINCT f FROM tfl WHERE f IS NOT NULL", &distinct), Outcome{});
  EXPECT_EQ(db_.query("SELECT f FROM tfl WHERE f IS NOT NULL GROUP BY f", &grouped), Outcome{});
  EXPECT_EQ(db_.query("SELECT COUNT(DISTINCT f), SUM(DISTINCT f) FROM tfl", &counted), Outcome{});
  EXPECT_EQ(distinct.size(), 3u);
  EXPECT_EQ(grouped.size(), 3u);
  EXPECT_EQ(counted, Rows{"3|10000001500.0"});
}

// An INTEGER given to a NUMERIC column with decimals or to a FLOAT column,
// and a NUMERIC given to a FLOAT column, read as the column's type inside
// the transaction as after the commit, so arithmetic on them agrees: N / 2
// of an INTEGER 3 was 1 inside the transaction and 1.500 after it.
TEST_F(NumericFieldStore, NumbersReadAsTheirColumnsTypeInsideTheTransaction) {
  ASSERT_EQ(db_.run("CREATE TABLE tf (id INTEGER, n NUMERIC(6,1), f FLOAT)"), Outcome{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO tf (id, n, f) VALUES (1, 3, 3)"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("INSERT INTO tf (id, n, f) VALUES (2, 2.5, 2.5)"), (Outcome{1, ""}));
  Rows inside;
  db_.setTypedCells(true);
  EXPECT_EQ(db_.query("SELECT n, f, n / 2, f / 2 FROM tf", &inside), Outcome{});
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  Rows after;
  EXPECT_EQ(db_.query("SELECT n, f, n / 2, f / 2 FROM tf", &after), Outcome{});
  db_.setTypedCells(false);
  EXPECT_EQ(inside, after);
  Rows values;
  EXPECT_EQ(db_.query("SELECT n / 2, f / 2 FROM tf", &values), Outcome{});
  EXPECT_EQ(values, (Rows{"1.500|1.5", "1.250|1.25"}));
}

// A FLOAT result keeps its magnitude, and a FLOAT column holds every value
// its type does, in a text of its field's 20 characters: 1.5E300 * 2 read as
// its 301 digits and storing it was refused as too large (811), 1.5E-300 / 3
// read and was stored as 0.0, a NUMERIC of 30 digits was refused.
TEST_F(NumericFieldStore, FloatResultsKeepTheirMagnitudeAndFitTheColumn) {
  ASSERT_EQ(db_.run("CREATE TABLE tfx (id INTEGER, f FLOAT)"), Outcome{});
  for (const char* insert : {"INSERT INTO tfx (id, f) VALUES (1, 1.5E300)",
                             "INSERT INTO tfx (id, f) SELECT 2, f * 2 FROM tfx WHERE id = 1",
                             "INSERT INTO tfx (id, f) VALUES (3, 1.5E-300 / 3)",
                             "INSERT INTO tfx (id, f) VALUES (4, 123456789012345678901234567890)",
                             "INSERT INTO tfx (id, f) VALUES (5, 1.0E0 / 3.0E0)",
                             "INSERT INTO tfx (id, f) VALUES (6, 12345678901234.567891)",
                             "INSERT INTO tfx (id, f) VALUES (7, -1.2345678901234567E0 / 1.0E300)",
                             "INSERT INTO tfx (id, f) VALUES (8, 1.7976931348623157E308)"}) {
    EXPECT_EQ(db_.run(insert), (Outcome{1, ""})) << insert;
  }
  EXPECT_EQ(db_.run("UPDATE tfx SET f = f * 2 WHERE id = 2"), (Outcome{1, ""}));
  const Rows stored = {"1|1.5E300", "2|6.0E300", "3|5.0E-301", "4|1.234567890123457E29", "5|0.333333",
                       "6|12345678901234.568", "7|-1.234567890123E-300",
                       // The largest double, rounded down: up it would be past it.
                       "8|1.7976931348623E308"};
  EXPECT_EQ(db_.rowsOnDisk("TFX"), stored);
  EXPECT_EQ(fieldBytes("tfx", 20), (std::vector<std::string>{"             1.5E300", "             6.0E300",
                                                              "            5.0E-301", "1.234567890123457E29",
                                                              "            0.333333", "  12345678901234.568",
                                                              "-1.234567890123E-300", " 1.7976931348623E308"}));
  Rows computed;
  EXPECT_EQ(db_.query("SELECT id, f * 2, f / 1.0E10 FROM tfx WHERE id < 4 ORDER BY 1", &computed), Outcome{});
  EXPECT_EQ(computed, (Rows{"1|3.0E300|1.5E290", "2|1.2E301|6.0E290", "3|1.0E-300|5.0E-311"}));
}

}  // namespace
}  // namespace lomasql
