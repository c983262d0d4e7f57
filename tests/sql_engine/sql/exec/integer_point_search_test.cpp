// An INTEGER compared for equality with an indexed column answers through the
// index what it answers over an unindexed copy (rows, or the same error),
// however the number is spelled: an INTEGER written as the engine writes
// numbers searches by its number, any other spelling ('007', '+7', '-0') by
// its own text. Literals and bound INTEGERs alike, against INTEGER, NUMERIC
// and CHAR columns. A record the index names under a key its field no
// longer holds is a row only where the field says so.
#include <fstream>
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
  // Writes text right-aligned into field K (the first, 10 bytes) of record
  // recNo of the closed table file at path, as another program would: the
  // index keeps the record's old key.
  static void rewriteK(const std::string& path, uint32_t recNo, const std::string& text) {
    ASSERT_LE(text.size(), 10u);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    unsigned char header[64] = {};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t headerLength = header[8] | (header[9] << 8);
    const uint32_t recordLength = header[10] | (header[11] << 8);
    const uint32_t fieldOffset = header[44] | (header[45] << 8);
    ASSERT_EQ(header[48], 10) << "K is 10 bytes wide";
    std::string field(10, ' ');
    field.replace(10 - text.size(), text.size(), text);
    f.seekp(headerLength + recordLength * (recNo - 1) + fieldOffset);
    f.write(field.data(), 10);
    ASSERT_TRUE(f.good()) << path;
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

// A record whose K another program rewrote after its key was made: the
// index still names it under the old key 3, and its field alone decides
// whether it is a row of K = 3, as over a table without the index, also
// while the transaction holds changes of its own to the table. The key has
// a record before it, so that the search meets more than one.
TEST_F(IntegerPointSearch, AFieldRewrittenBehindItsKeyDecides) {
  const struct {
    const char* field;  // the bytes of K's field, right-aligned
    Lines committed;    // V of K = 3 with no change pending
  } fields[] = {
      {"9", {"2"}}, {"-3", {"2"}}, {"", {"2"}}, {"x3", {"2"}}, {"3x", {"2"}}, {"30", {"2"}},
      {"03", {"2", "3"}}, {"3", {"2", "3"}}, {"+3", {"2", "3"}}, {"2147483651", {"2"}},
  };
  const struct {
    const char* name;
    std::vector<const char*> changes;  // "@" names the table; inside one transaction
  } pending[] = {
      {"none", {}},
      {"an own insert of K 3", {"INSERT INTO @ (K, V) VALUES (3, 30)"}},
      {"an own update to K 3", {"UPDATE @ SET K = 3 WHERE V = 4"}},
      {"an own update of the rewritten record", {"UPDATE @ SET V = 33 WHERE V = 3"}},
      {"an own delete of another record", {"DELETE FROM @ WHERE V = 5"}},
  };
  for (const auto& f : fields) {
    for (const auto& p : pending) {
      SCOPED_TRACE(std::string("field '") + f.field + "', pending change: " + p.name);
      db.reconnect();
      for (const char* table : {"keyed", "plain"}) {
        db.run(std::string("DROP TABLE ") + table);
        const std::string index = table == std::string("keyed") ? " INDEX" : "";
        ASSERT_EQ(db.run(std::string("CREATE TABLE ") + table + " (K INTEGER" + index + ", V INTEGER)").error, "");
        for (const char* row : {"1, 1", "3, 2", "3, 3", "4, 4", "5, 5"}) {
          ASSERT_EQ(db.run(std::string("INSERT INTO ") + table + " (K, V) VALUES (" + row + ")").count, 1);
        }
      }
      db.reconnect();
      for (const char* file : {"keyed.dbf", "plain.dbf"}) rewriteK(db.dir().file(file), 3, f.field);
      if (!p.changes.empty()) {
        ASSERT_EQ(db.run("BEGIN").error, "");
      }
      for (const char* table : {"keyed", "plain"}) {
        for (std::string change : p.changes) {
          for (size_t at = change.find('@'); at != std::string::npos; at = change.find('@')) change.replace(at, 1, table);
          ASSERT_EQ(db.run(change).error, "") << change;
        }
      }
      const Lines want = answerOf("SELECT V FROM plain WHERE K = 3 ORDER BY 1");
      if (p.changes.empty()) {
        Lines committed = f.committed;
        committed.push_back("");
        EXPECT_EQ(want, committed);
      }
      EXPECT_EQ(answerOf("SELECT V FROM keyed WHERE K = 3 ORDER BY 1"), want);
      EXPECT_EQ(boundAnswerOf("SELECT V FROM keyed WHERE K = ? ORDER BY 1", "3"), want);
      if (!p.changes.empty()) {
        ASSERT_EQ(db.run("ROLLBACK").error, "");
      }
    }
  }
}

// The same rewritten record reached by a join on K from another table,
// inner and outer, the equality written either way round and the other
// side an INTEGER or a NUMERIC: the row of the other table's K = 3 (whose
// search meets two records) is joined to the records whose field says so,
// as over the table without the index (whose records are grouped by their
// fields), also while the transaction holds changes of its own.
TEST_F(IntegerPointSearch, AJoinedFieldRewrittenBehindItsKeyDecides) {
  const char* const queries[] = {
      "SELECT P.K, J.V FROM PI P, @ J WHERE J.K = P.K ORDER BY 1, 2",
      "SELECT P.K, J.V FROM PI P, @ J WHERE P.K = J.K ORDER BY 1, 2",
      "SELECT P.K, COUNT(J.V), COUNT(*) FROM PI P, @ J WHERE P.K = J.K(+) GROUP BY P.K ORDER BY P.K",
      "SELECT P.K, COUNT(J.V) FROM PN P, @ J WHERE P.K = J.K(+) GROUP BY P.K ORDER BY P.K",
  };

  for (const char* field : {"9", "-3", "", "x3", "30", "03", "3", "+3", "2147483651"}) {
    for (const bool pending : {false, true}) {
      SCOPED_TRACE(std::string("field '") + field + (pending ? "', a change pending" : "'"));
      db.reconnect();
      for (const char* table : {"keyed", "plain", "PI", "PN"}) db.run(std::string("DROP TABLE ") + table);
      for (const char* table : {"keyed", "plain"}) {
        const std::string index = table == std::string("keyed") ? " INDEX" : "";
        ASSERT_EQ(db.run(std::string("CREATE TABLE ") + table + " (K INTEGER" + index + ", V INTEGER)").error, "");
        for (const char* row : {"1, 1", "3, 2", "3, 3", "4, 4", "5, 5"}) {
          ASSERT_EQ(db.run(std::string("INSERT INTO ") + table + " (K, V) VALUES (" + row + ")").count, 1);
        }
        // Enough other keys that the join searches the index.
        for (int k = 100; k < 300; ++k) {
          ASSERT_EQ(db.run(std::string("INSERT INTO ") + table + " (K, V) VALUES (" + std::to_string(k) + ", 0)").count, 1);
        }
      }
      ASSERT_EQ(db.run("CREATE TABLE PI (K INTEGER)").error, "");
      ASSERT_EQ(db.run("CREATE TABLE PN (K NUMERIC(8,2))").error, "");
      for (const char* k : {"3", "4", "5"}) {
        ASSERT_EQ(db.run(std::string("INSERT INTO PI (K) VALUES (") + k + ")").count, 1);
        ASSERT_EQ(db.run(std::string("INSERT INTO PN (K) VALUES (") + k + ")").count, 1);
      }
      db.reconnect();
      for (const char* file : {"keyed.dbf", "plain.dbf"}) rewriteK(db.dir().file(file), 3, field);
      if (pending) {
        ASSERT_EQ(db.run("BEGIN").error, "");
        for (const char* table : {"keyed", "plain"}) {
          ASSERT_EQ(db.run(std::string("UPDATE ") + table + " SET K = 3 WHERE V = 4").error, "");
        }
      }
      for (std::string query : queries) {
        std::string plain = query;
        query.replace(query.find('@'), 1, "keyed");
        plain.replace(plain.find('@'), 1, "plain");
        const Lines want = answerOf(plain);
        EXPECT_EQ(want.back(), "") << plain;
        EXPECT_GT(want.size(), 2u) << plain;
        EXPECT_EQ(answerOf(query), want) << query;
      }
      if (pending) {
        ASSERT_EQ(db.run("ROLLBACK").error, "");
      }
    }
  }
}

}  // namespace
}  // namespace lomasql::querytest
