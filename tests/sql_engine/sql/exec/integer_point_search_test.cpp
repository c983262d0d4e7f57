// An INTEGER compared for equality with an indexed column answers through the
// index what it answers over an unindexed copy (rows, or the same error),
// however the number is spelled: an INTEGER written as the engine writes
// numbers searches by its number, any other spelling ('007', '+7', '-0') by
// its own text. Literals and bound INTEGERs alike, against INTEGER, NUMERIC
// and CHAR columns.
#include <iterator>
#include <string>
#include <vector>

#include "sql_engine/foundation/values/int_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

// Stored into C (CHAR), and where they are numbers into I and N too.
const char* const kTexts[] = {"7", "007", "+7", "-0", "0", "00", "-7", "70", "2147483647", "-214748364", "x7", ""};
const bool kNumbered[] = {true, true, false, true, true, true, true, true, true, true, false, false};
// The right sides: the engine's own form and other spellings of the numbers.
const char* const kNumbers[] = {"7", "007", "+7", "-0", "0", "00", "-7", "-07", "70", "2147483647",
                                "-2147483647", "-2147483648", "+2147483647", "02147483647"};

class IntegerPointSearch : public ::testing::Test {
 protected:
  void fill(const std::string& table, const char* index) {
    ASSERT_EQ(db.run("CREATE TABLE " + table + " (K INTEGER, C CHAR(12)" + index + ", I INTEGER" + index +
                     ", N NUMERIC(14, 2)" + index + ")"),
              testing::Outcome{});
    for (size_t k = 0; k < std::size(kTexts); ++k) {
      const std::string value = kNumbered[k] ? kTexts[k] : "NULL";
      const std::string sql = "INSERT INTO " + table + " (K, C, I, N) VALUES (" + std::to_string(k + 1) + ", '" +
                              kTexts[k] + "', " + value + ", " + value + ")";
      ASSERT_EQ(db.run(sql).count, 1) << sql;
    }
  }
  // The rows, then the error when there is one.
  Lines answerOf(const std::string& sql) {
    Lines got;
    got.push_back(db.query(sql, &got).error);
    return got;
  }
  Lines boundAnswerOf(const std::string& sql, const char* number) {
    Lines got;
    if (!db.prepare(sql)) return {"cannot prepare"};
    got.push_back(db.executePrepared({SQLIntConst::fromText(number)}, &got).error);
    return got;
  }
  testing::SqlSession db;
};

TEST_F(IntegerPointSearch, EverySpellingFindsWhatAScanFinds) {
  fill("plain", "");
  fill("keyed", " INDEX");
  for (const char* column : {"C", "I", "N"}) {
    for (const char* number : kNumbers) {
      const std::string where = std::string(" WHERE ") + column + " = ";
      const std::string literal = where + number + " ORDER BY 1";
      EXPECT_EQ(answerOf("SELECT K FROM keyed" + literal), answerOf("SELECT K FROM plain" + literal)) << literal;
      const std::string cast = where + "CAST('" + number + "' AS INTEGER) ORDER BY 1";
      EXPECT_EQ(answerOf("SELECT K FROM keyed" + cast), answerOf("SELECT K FROM plain" + cast)) << cast;
      const std::string bound = where + "? ORDER BY 1";
      const Lines want = boundAnswerOf("SELECT K FROM plain" + bound, number);
      EXPECT_EQ(boundAnswerOf("SELECT K FROM keyed" + bound, number), want) << bound << " with " << number;
    }
  }
}

}  // namespace
}  // namespace lomasql::querytest
