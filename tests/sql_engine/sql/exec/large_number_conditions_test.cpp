// Conditions against numbers too large for NUMERIC arithmetic (which reads
// them as 0): a comparison must still answer for the written value, on
// INTEGER, NUMERIC and FLOAT columns, as a literal and as a parameter value;
// a minus before such a literal is arithmetic and overflows, an error of the
// statement instead of a lost operand. Values with more decimals than that
// arithmetic keeps compare at their own digits, with and without an index.
#include <cstdlib>
#include <iterator>

#include "sql_engine/foundation/values/num_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

struct Row {
  int k;
  const char* values;  // n, w, f as inserted
  double value;        // the same number in each column
};
constexpr Row kRows[] = {{1, "5.5, 5.5, 5.5", 5.5}, {2, "-7.25, -7.25, -7.25", -7.25}, {3, "0, 0, 0", 0}};

bool holds(const std::string& op, double a, long double b) {
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == "=") return a == b;
  if (op == "<>") return a != b;
  if (op == ">=") return a >= b;
  return a > b;
}

// The overflow error of the number after the first minus sign.
std::string overflowAt(const std::string& sql) {
  return "Numeric Overflow [813] at line 1 col " + std::to_string(sql.find('-') + 2);
}

// Every row of a table holding kRows whose column compares with each large
// value as the written value does, as a literal and as a parameter.
void expectExactRows(testing::SqlSession& db, const char* table) {
  for (const Row& row : kRows) {
    ASSERT_EQ(db.run(std::string("INSERT INTO ") + table + " (k, n, w, f) VALUES (" + std::to_string(row.k) + ", " +
                     row.values + ")")
                  .count,
              1);
  }
  const char* literals[] = {
      "9999999999999999",     "999999999999999999",         "9999999999999999999", "99999999999999999999",
      "-99999999999999999999", "999999999999999999999999999999", "-999999999999999999", "99999999999999999999.5",
      "-99999999999999999999.25",
  };
  for (const char* column : {"K", "N", "W", "F"}) {
    for (const char* op : {"<", "<=", "=", "<>", ">=", ">"}) {
      const std::string select = std::string("SELECT K FROM ") + table + " WHERE " + column + " " + op + " ";
      ASSERT_TRUE(db.prepare(select + "? ORDER BY 1"));
      for (const char* literal : literals) {
        Lines want;
        for (const Row& row : kRows) {
          const double mine = column[0] == 'K' ? row.k : row.value;
          if (holds(op, mine, std::strtold(literal, nullptr))) want.push_back(std::to_string(row.k));
        }
        const std::string sql = select + literal + " ORDER BY 1";
        Lines got;
        if (literal[0] == '-') {
          EXPECT_EQ(db.query(sql, &got).error, overflowAt(sql)) << sql;
        } else {
          EXPECT_EQ(db.query(sql, &got).error, "") << sql;
          EXPECT_EQ(got, want) << sql;
        }
        got.clear();
        EXPECT_EQ(db.executePrepared({SQLNumConst::fromString(literal, 0)}, &got).error, "") << sql;
        EXPECT_EQ(got, want) << sql << " as a parameter";
      }
    }
  }
}

TEST(LargeNumberConditions, KeepExactlyTheRowsOfTheWrittenValue) {
  testing::SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE bignum (k INTEGER, n NUMERIC(12,2), w NUMERIC(8,3), f FLOAT)"), testing::Outcome{});
  expectExactRows(db, "bignum");
  for (const char* sql : {"SELECT K, -99999999999999999999 FROM bignum",
                          "SELECT K FROM bignum WHERE K = 1 AND N > -99999999999999999999.5"}) {
    EXPECT_EQ(db.run(sql).error, overflowAt(sql)) << sql;
  }
  Lines got;
  EXPECT_EQ(db.query("SELECT K, -9999999999999999 FROM bignum WHERE K = 1", &got).error, "");
  EXPECT_EQ(got, (Lines{"1|-9999999999999999.0"}));
}

// Searched through an index the same: a bound too long for an exact key
// leaves its side of the range open and each row is tested.
TEST(LargeNumberConditions, ThroughAnIndexKeepTheRowsOfTheWrittenValue) {
  testing::SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE bigkeys (k INTEGER INDEX, n NUMERIC(12,2) INDEX, w NUMERIC(8,3) INDEX, f FLOAT INDEX)"),
            testing::Outcome{});
  expectExactRows(db, "bigkeys");
}

// Values with more decimals than NUMERIC arithmetic keeps (2.2199 and
// 2.2201 around 2.22): a condition answers for the stored digits, the same
// on a scan and through an index (whose keys keep every digit), as a
// literal, an INTEGER, a parameter and a range.
TEST(LargeNumberConditions, FineDecimalsCompareAtTheirDigitsWithAndWithoutAnIndex) {
  testing::SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE fine (k INTEGER, n NUMERIC(12,4), w NUMERIC(13,6))"), testing::Outcome{});
  ASSERT_EQ(db.run("CREATE TABLE fineidx (k INTEGER, n NUMERIC(12,4) INDEX, w NUMERIC(13,6) INDEX)"),
            testing::Outcome{});
  const char* values[] = {"2.2199", "2.2201", "2.22", "2.2195", "2.2205", "-2.2199", "3", "2.9999"};
  for (const char* table : {"fine", "fineidx"}) {
    int k = 0;
    for (const char* v : values) {
      ++k;
      ASSERT_EQ(db.run(std::string("INSERT INTO ") + table + " (k, n, w) VALUES (" + std::to_string(k) + ", " + v +
                       ", " + v + ")")
                    .count,
                1);
    }
  }
  const char* literals[] = {"2.22", "2.2199", "2.2201", "2.21990", "2.2195", "2.2205", "-2.2199", "3", "2.9999", "2.22005"};
  for (const char* column : {"N", "W"}) {
    for (const char* op : {"<", "<=", "=", "<>", ">=", ">"}) {
      for (const char* literal : literals) {
        Lines want;
        for (size_t i = 0; i < std::size(values); ++i) {
          if (holds(op, std::strtod(values[i], nullptr), std::strtod(literal, nullptr)))
            want.push_back(std::to_string(i + 1));
        }
        for (const char* table : {"fine", "fineidx"}) {
          const std::string select = std::string("SELECT K FROM ") + table + " WHERE " + column + " " + op + " ";
          Lines got;
          EXPECT_EQ(db.query(select + literal + " ORDER BY 1", &got).error, "") << select << literal;
          EXPECT_EQ(got, want) << select << literal;
          got.clear();
          ASSERT_TRUE(db.prepare(select + "? ORDER BY 1"));
          EXPECT_EQ(db.executePrepared({SQLNumConst::fromString(literal, 0)}, &got).error, "") << select << literal;
          EXPECT_EQ(got, want) << select << literal << " as a parameter";
        }
      }
    }
    for (const char* table : {"fine", "fineidx"}) {
      Lines got;
      const std::string sql = std::string("SELECT K FROM ") + table + " WHERE " + column +
                              " BETWEEN 2.2199 AND 2.2201 ORDER BY 1";
      EXPECT_EQ(db.query(sql, &got).error, "") << sql;
      EXPECT_EQ(got, (Lines{"1", "2", "3"})) << sql;
      got.clear();
      const std::string whole = std::string("SELECT K FROM ") + table + " WHERE " + column + " < 3 AND " + column +
                                " > 2.9998 ORDER BY 1";
      EXPECT_EQ(db.query(whole, &got).error, "") << whole;
      EXPECT_EQ(got, (Lines{"8"})) << whole;
    }
  }
  // Grouping and DISTINCT keep the values apart as the comparisons do.
  Lines got;
  EXPECT_EQ(db.query("SELECT COUNT(DISTINCT N) FROM fine WHERE N > 2 AND N < 2.3", &got).error, "");
  EXPECT_EQ(got, (Lines{"5"}));
}

// Results beyond the range of their type are the statement's overflow
// error, in every arithmetic path: never 0 (an INTEGER power wrapped) and
// never an infinity (a FLOAT). INTEGER results beyond 32 bits go on as
// exact NUMERIC values; an average of values in range is in range.
TEST(LargeNumberConditions, ResultsBeyondTheirRangeAreAnOverflowError) {
  testing::SqlSession db;
  ASSERT_EQ(db.run("CREATE TABLE big (k INTEGER, f FLOAT, n NUMERIC(12,2))"), testing::Outcome{});
  ASSERT_EQ(db.run("INSERT INTO big (k, f, n) VALUES (1, 1.0E300, 2.5)").count, 1);
  ASSERT_EQ(db.run("INSERT INTO big (k, f, n) VALUES (2, 1.7E308, 3.5)").count, 1);
  ASSERT_EQ(db.run("INSERT INTO big (k, f, n) VALUES (3, 1.7E308, 4.5)").count, 1);
  const std::string overflow = "Numeric Overflow [813]";
  struct Case {
    const char* sql;
    const char* error;  // null: the rows
    Lines rows;
  } cases[] = {
      {"SELECT POWER(K * 10, 400) FROM big", "", {}},
      {"SELECT POWER(K + 9, 19) FROM big", "", {}},
      {"SELECT F * F FROM big", "", {}},
      {"SELECT F + F FROM big WHERE K = 2", "", {}},
      {"SELECT 0 - F - F FROM big WHERE K = 2", "", {}},
      {"SELECT F / 1.0E-300 FROM big WHERE K = 1", "", {}},
      {"SELECT POWER(F, 2) FROM big WHERE K = 1", "", {}},
      {"SELECT EXP(K * 1000) FROM big", "", {}},
      {"SELECT N * F FROM big WHERE K = 2", "", {}},
      {"SELECT SUM(F) FROM big", "", {}},
      {"SELECT K, SUM(F * 10) FROM big GROUP BY K", "", {}},
      {"SELECT K FROM big WHERE F * 10 > 0", "", {}},
      {"SELECT K FROM big WHERE POWER(K * 10, 400) = 0", "", {}},
      {"SELECT POWER(2, 29 + K), K * 65536 * 65536 FROM big ORDER BY 1", nullptr,
       {"1073741824|4294967296.0", "2147483648.0|8589934592.0", "4294967296.0|12884901888.0"}},
      {"SELECT K FROM big WHERE K * 2147483647 * 2 > 0 ORDER BY 1", nullptr, {"1", "2", "3"}},
      {"SELECT SQRT(0 - F), LOG(F - F) FROM big WHERE K = 1", nullptr, {"NULL|NULL"}},
      // Values within range have their average, though their sum is not.
      {"SELECT AVG(F) FROM big", nullptr, {"1.1333333366666665E308"}},
  };
  for (const Case& c : cases) {
    Lines got;
    const std::string error = db.query(c.sql, &got).error;
    if (c.error != nullptr) {
      EXPECT_NE(error.find(overflow), std::string::npos) << c.sql << ": " << error;
    } else {
      EXPECT_EQ(error, "") << c.sql;
      EXPECT_EQ(got, c.rows) << c.sql;
    }
  }
  // Stored, nothing of a failed change is kept.
  for (const char* change : {"UPDATE big SET f = f * 10 WHERE K > 1", "INSERT INTO big (k, f) SELECT k + 10, f * f FROM big"}) {
    const std::string error = db.run(change).error;
    EXPECT_NE(error.find(overflow), std::string::npos) << change << ": " << error;
  }
  Lines got;
  EXPECT_EQ(db.query("SELECT K, F FROM big ORDER BY 1", &got).error, "");
  EXPECT_EQ(got.size(), 3u);
}

}  // namespace
}  // namespace lomasql::querytest
