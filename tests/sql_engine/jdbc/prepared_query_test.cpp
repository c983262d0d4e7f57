// Prepared queries through the execution core, as the natives run them: a
// prepared statement bound and executed again and again, its rows read
// through the result-set peer. A query with parameters must give, for every
// run, the rows of the same query written with those values as constants;
// a low and a high parameter bound of one indexed column are searched as
// one index range.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/native_frame.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql {
namespace {

using testing_jdbc::inFrame;
using testing_jdbc::peer;

// A value to bind and the same value as SQL text.
struct Param {
  std::function<SQLConst*()> make;
  std::string text;
};

// The values of one run as a trace line.
std::string boundText(const std::vector<Param>& values) {
  std::string text;
  for (const Param& v : values) text += v.text + " ";
  return text;
}

Param I(int32_t v) { return {[v] { return SQLIntConst::fromInt(v); }, std::to_string(v)}; }
Param F(double v, const char* text) { return {[v] { return SQLFloatConst::fromDouble(v); }, text}; }
Param S(const char* v) {
  const std::string s = v;
  return {[s] { return SQLCharConst::create(s.data(), s.size()); }, "'" + s + "'"};
}
Param N(const char* v) {
  const std::string s = v;
  return {[s] { return SQLNumConst::fromString(s.c_str(), 0); }, s};
}
Param Day(unsigned d, unsigned m, unsigned y, const char* text) {
  return {[=] { return SQLDateConst::create(d, m, y); }, text};
}
Param Null(int32_t sqlType) { return {[sqlType] { return SQLPreparedStatement::nullForSqlType(sqlType); }, "NULL"}; }

class PreparedQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    driver_ = inFrame([&] {
      auto* driver = new SQLDriver;
      const jint handle = driver->handle();
      SQLTerm::release(driver);
      return handle;
    });
    connect(&connection_, &statement_);
    ASSERT_NE(connection_, 0);
    // R is searched through its indexes; P holds the same rows without
    // any, so a query over it reads every row.
    run("CREATE TABLE R (K INTEGER INDEX, C CHAR(4) INDEX, V INTEGER, AM NUMERIC(8,2) INDEX, DT DATE INDEX)");
    run("CREATE TABLE P (K INTEGER, C CHAR(4), V INTEGER, AM NUMERIC(8,2), DT DATE)");
    // Keys in no order, a repeated key, NULL keys and negative ones.
    const char* rows[] = {"7, 'g', 1, 2.5, {d '2020-03-01'}",   "-3, 'a', 2, -7.25, {d '1999-12-31'}",
                          "12, 'l', 3, 0, NULL",                  "NULL, NULL, 4, NULL, {d '2020-01-01'}",
                          "5, 'e', 5, -0.5, {d '2021-06-30'}",    "0, '', 6, 100, {d '2020-01-02'}",
                          "5, 'ee', 7, 0.01, NULL",               "2, 'b', 8, -100, {d '1970-01-01'}",
                          "9, 'i', 9, 99.99, {d '2020-01-01'}",   "-1, 'aa', 10, -0.01, {d '2038-01-19'}",
                          "NULL, 'z', 11, 3, {d '2000-02-29'}",   "4, 'd', 12, NULL, {d '2019-12-31'}"};
    for (const char* table : {"R", "P"}) {
      for (const char* r : rows) run(std::string("INSERT INTO ") + table + " (K, C, V, AM, DT) VALUES (" + r + ")");
    }
  }
  void TearDown() override {
    disconnect(connection_, statement_);
    inFrame([&] { return JNIObject::release(driver_), 0; });
  }

  // A connection to the test directory and a plain statement on it (left 0
  // when the driver refuses).
  void connect(jint* connection, jint* statement) {
    inFrame([&] {
      SQLErr* refused = nullptr;
      SQLConnection* c = peer<SQLDriver>(driver_)->connect(("JDBC:ODBC:LOMA:" + dir_.path()).c_str(), &refused);
      delete refused;
      if (c == nullptr) return 0;
      *connection = c->handle();
      auto* s = new SQLStmt(c);
      *statement = s->handle();
      SQLTerm::release(s);
      SQLTerm::release(c);
      return 0;
    });
  }
  static void disconnect(jint connection, jint statement) {
    if (connection == 0) return;
    inFrame([&] {
      peer<SQLStmt>(statement)->close();
      peer<SQLConnection>(connection)->close();
      JNIObject::release(statement);
      JNIObject::release(connection);
      return 0;
    });
  }

  void run(const std::string& text) {
    inFrame([&] {
      EXPECT_EQ(peer<SQLStmt>(statement_)->executeText(text.c_str()), 1) << text << ": " << errors(statement_);
      return 0;
    });
  }

  // A prepared statement's handle; the connection's list and the handle keep it.
  jint prepare(const std::string& sql, bool planned) {
    return inFrame([&] {
      auto* p = new SQLPreparedStatement(peer<SQLConnection>(connection_), sql.c_str());
      if (planned) p->setGeneratePlan(1);
      const jint handle = p->handle();
      SQLTerm::release(p);
      return handle;
    });
  }

  // Binds values and runs the prepared query: 1 when it ran.
  static int runWith(jint prepared, const std::vector<Param>& values) {
    return inFrame([&] {
      SQLPreparedStatement* p = peer<SQLPreparedStatement>(prepared);
      for (uint32_t i = 0; i < values.size(); ++i) p->setParameter(i, values[i].make());
      return p->executeQuery();
    });
  }

  // The errors are read within the call that takes them: a heap object
  // may move once the call has left.
  static std::string errors(jint statement) {
    return inFrame([&] {
      SQLErr* e = peer<SQLStmt>(statement)->pendingErrors();
      std::string out;
      for (SQLErr* i = e; i != nullptr; i = i->next()) out += std::string(i->text() != nullptr ? i->text() : "?") + ";";
      delete e;
      return out;
    });
  }

  // The rows of the statement's open result as "v1|v2", sorted, read as
  // Java reads them: one native call a step.
  static std::vector<std::string> readRows(jint statement) {
    const jint handle = inFrame([&] {
      JNIObject* rs = peer<SQLStmt>(statement)->resultSet();
      return rs != nullptr ? rs->handle() : 0;
    });
    std::vector<std::string> out;
    if (handle == 0) return {"<no result set>"};
    while (inFrame([&] { return peer<SQLResultSet>(handle)->next(); }) != 0) {
      out.push_back(inFrame([&] {
        SQLResultSet* rs = peer<SQLResultSet>(handle);
        SQLQuery* query = rs->query() != nullptr ? rs->query()->asQuery() : nullptr;
        const int32_t columns = query != nullptr ? query->selectCount() : 0;
        std::string row;
        for (int32_t c = 1; c <= columns; ++c) {
          String text;
          SQLConst* v = rs->columnValue(c);
          if (v != nullptr && rs->wasNull() == 0) v->appendText(text);
          row += (c > 1 ? "|" : "") + std::string(rs->wasNull() != 0 ? "NULL" : text.data());
        }
        return row;
      }));
    }
    inFrame([&] { return peer<SQLResultSet>(handle)->close(); });
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string literalText(const std::string& sql, const std::vector<Param>& values) {
    std::string text;
    size_t next = 0;
    for (char ch : sql) {
      if (ch == '?' && next < values.size()) {
        text += values[next++].text;
      } else {
        text += ch;
      }
    }
    return text;
  }

  // The rows of the query written with the values as constants.
  std::vector<std::string> literalRows(const std::string& sql, const std::vector<Param>& values) {
    const std::string text = literalText(sql, values);
    const int ok = inFrame([&] { return peer<SQLStmt>(statement_)->executeQuery(text.c_str()); });
    if (ok == 0) return {"<failed: " + text + ": " + errors(statement_) + ">"};
    return readRows(statement_);
  }

  // The rows of a prepared query run once with the values bound, and its
  // plan.
  std::vector<std::string> preparedRows(const std::string& sql, const std::vector<Param>& values, std::string* plan) {
    const jint prepared = prepare(sql, true);
    std::vector<std::string> rows =
        runWith(prepared, values) == 1 ? readRows(prepared) : std::vector<std::string>{"<failed>" + errors(prepared)};
    *plan = inFrame([&] {
      const char* text = peer<SQLPreparedStatement>(prepared)->plan();
      return std::string(text != nullptr ? text : "");
    });
    inFrame([&] {
      peer<SQLPreparedStatement>(prepared)->close();
      JNIObject::release(prepared);
      return 0;
    });
    return rows;
  }

  testing::TempDir dir_;
  jint driver_ = 0;
  jint connection_ = 0;
  jint statement_ = 0;
};

struct RangeCase {
  const char* where;
  std::vector<std::vector<Param>> runs;  // the values of each run, in turn
  const char* planned;                   // a text of the plan, "" when none is asked for
};

TEST_F(PreparedQuery, ParameterBoundsGiveTheRowsOfTheirConstants) {
  const RangeCase cases[] = {
      {"K BETWEEN ? AND ?",
       {{I(2), I(7)}, {I(7), I(2)}, {I(5), I(5)}, {I(-10), I(100)}, {Null(4), I(5)}, {I(3), Null(4)},
        {F(1.5, "1.5"), F(6.5, "6.5")}, {I(12), I(12)}},
       "!K >= "},
      {"K > ? AND K <= ?", {{I(2), I(7)}, {I(5), I(5)}, {I(4), I(5)}, {Null(4), I(0)}}, "!K > "},
      {"K >= ? AND K < ?", {{I(-3), I(5)}, {I(5), I(5)}, {I(9), I(2)}}, "!K >= "},
      // The parameters on the left are turned round first.
      {"? < K AND ? >= K", {{I(0), I(9)}, {I(9), I(0)}}, "!K > "},
      // Two bounds of one side cannot merge before their values are known;
      // each is a range open at one end.
      {"K < ? AND K < ?", {{I(5), I(9)}, {I(9), I(5)}}, "!K < "},
      {"K = ? AND K > ?", {{I(5), I(4)}, {I(5), I(5)}}, "!K = "},
      {"K BETWEEN ? AND ? AND V > ?", {{I(0), I(9), I(5)}, {I(9), I(0), I(1)}}, "!K >= "},
      {"C BETWEEN ? AND ?", {{S("a"), S("d")}, {S(""), S("b")}, {S("e"), S("ee")}, {Null(12), S("c")}}, "!C >= "},
      {"K BETWEEN ? AND ? OR C = ?", {{I(2), I(4), S("z")}, {I(4), I(2), S("a")}}, ""},
  };
  // The reference itself reads what it should.
  EXPECT_EQ(literalRows("SELECT K, C FROM R WHERE K BETWEEN ? AND ?", {I(2), I(7)}),
            (std::vector<std::string>{"2|b", "4|d", "5|e", "5|ee", "7|g"}));
  for (const RangeCase& c : cases) {
    const std::string sql = std::string("SELECT K, C FROM R WHERE ") + c.where;
    SCOPED_TRACE(sql);
    const jint prepared = prepare(sql, true);
    for (const std::vector<Param>& values : c.runs) {
      SCOPED_TRACE(boundText(values));
      const int ran = runWith(prepared, values);
      ASSERT_EQ(ran, 1) << errors(prepared);
      const std::string plan = inFrame([&] {
        const char* text = peer<SQLPreparedStatement>(prepared)->plan();
        return std::string(text != nullptr ? text : "");
      });
      EXPECT_NE(plan.find(c.planned), std::string::npos) << plan;
      const std::vector<std::string> got = readRows(prepared);
      EXPECT_EQ(got, literalRows(sql, values));
    }
    inFrame([&] {
      peer<SQLPreparedStatement>(prepared)->close();
      JNIObject::release(prepared);
      return 0;
    });
  }
}

// Grouping items the grouping cannot take fail the run with their message,
// through a plain and a prepared statement alike: the caller never reads an
// empty result in their place.
TEST_F(PreparedQuery, GroupingItemsTheGroupingCannotTakeFailTheRun) {
  const struct {
    const char* sql;
    const char* error;
  } cases[] = {
      {"SELECT NVL(K, V), COUNT(*) FROM P GROUP BY NVL(K, V)", "Invalid selection reference"},
      {"SELECT K, COUNT(*) FROM P GROUP BY K HAVING COUNT(*) > 1 AND K < 2", "Column reference outside aggregate function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> plain = literalRows(c.sql, {});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NE(plain[0].find(c.error), std::string::npos) << plain[0];
    std::string plan;
    const std::vector<std::string> prepared = preparedRows(c.sql, {}, &plan);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_NE(prepared[0].find(c.error), std::string::npos) << prepared[0];
  }
}

// A subquery or a join naming its tables by alias, run again and again as a
// prepared statement and as the same text through a plain statement: every
// run reads the aliases as aliases, never as table names.
TEST_F(PreparedQuery, AliasedSubqueriesGiveTheSameRowsOnEveryRun) {
  run("CREATE TABLE Q (Y INTEGER INDEX, Z INTEGER, W CHAR(4))");
  const char* rows[] = {"7, 1, 'q7'", "5, 2, 'q5'", "2, 3, 'q2'", "NULL, 4, 'qn'", "7, 5, 'q77'", "40, 6, 'q40'"};
  for (const char* r : rows) run(std::string("INSERT INTO Q (Y, Z, W) VALUES (") + r + ")");
  struct Case {
    const char* sql;
    std::vector<std::vector<Param>> runs;
  };
  const Case cases[] = {
      {"SELECT E.K, E.C FROM R E WHERE E.K IN (SELECT P.Y FROM Q P WHERE P.Z > ?)", {{I(0)}, {I(2)}, {I(9)}, {I(2)}}},
      {"SELECT K, C FROM R WHERE K IN (SELECT P.Y FROM Q P WHERE P.Z <= ?)", {{I(1)}, {I(3)}, {I(1)}}},
      {"SELECT E.K, E.C FROM R E WHERE E.K NOT IN (SELECT Y FROM Q WHERE Y IS NOT NULL AND Z < ?)",
       {{I(3)}, {I(9)}, {I(3)}}},
      {"SELECT E.K, E.C FROM R E WHERE EXISTS (SELECT P.Y FROM Q P WHERE P.Y = E.K AND P.Z >= ?)",
       {{I(1)}, {I(3)}, {I(6)}, {I(1)}}},
      {"SELECT K, C FROM R WHERE NOT EXISTS (SELECT P.W FROM Q P WHERE P.Y = R.K AND P.Z < ?)", {{I(2)}, {I(9)}}},
      {"SELECT E.K, E.C FROM R E WHERE E.V > ? AND EXISTS (SELECT P.Y FROM Q P WHERE P.Z = ?)",
       {{I(6), I(1)}, {I(2), I(99)}, {I(6), I(1)}}},
      {"SELECT E.K, P.W FROM R E, Q P WHERE E.K = P.Y AND P.Z > ?", {{I(0)}, {I(4)}, {I(0)}}},
      {"SELECT E.K, E.C FROM R E WHERE E.K IN (SELECT P.Y FROM Q P WHERE P.Y IN (SELECT F.K FROM R F WHERE F.V < ?))",
       {{I(3)}, {I(9)}, {I(3)}}},
      // The inner alias hides the outer one of the same name.
      {"SELECT P.K, P.C FROM R P WHERE P.K IN (SELECT P.Y FROM Q P WHERE P.Z > ?)", {{I(1)}, {I(4)}, {I(1)}}},
      {"SELECT E.K, E.C FROM R E WHERE E.V < ? UNION SELECT P.Y, P.W FROM Q P WHERE P.Z > ?",
       {{I(3), I(4)}, {I(6), I(1)}, {I(3), I(4)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const jint prepared = prepare(c.sql, false);
    for (const std::vector<Param>& values : c.runs) {
      SCOPED_TRACE(boundText(values));
      const int ran = runWith(prepared, values);
      ASSERT_EQ(ran, 1) << errors(prepared);
      const std::vector<std::string> got = readRows(prepared);
      const std::vector<std::string> want = literalRows(c.sql, values);
      EXPECT_EQ(got, want);
      EXPECT_EQ(literalRows(c.sql, values), want);  // the same text again through the plain statement
    }
    inFrame([&] {
      peer<SQLPreparedStatement>(prepared)->close();
      JNIObject::release(prepared);
      return 0;
    });
  }
}

// A query kept between runs names the tables its run locks without a walk
// of its terms: the very entries the walk gives, read only as the walk
// marks them, lent without a reference (the run's table list forgets them
// through clearTables), for every kind of single-table query that may run
// again. A query over more than one table leaves it to the walk.
TEST_F(PreparedQuery, KeptQueriesNameTheTablesTheWalkNames) {
  const struct {
    const char* sql;
    int kept;
  } cases[] = {
      {"SELECT K, C FROM R WHERE K = ?", 1},
      {"SELECT DISTINCT V FROM R WHERE AM > ? ORDER BY V", 1},
      {"SELECT C, COUNT(*), SUM(AM) FROM R WHERE V < ? GROUP BY C HAVING COUNT(*) > 0", 1},
      {"SELECT C, V FROM R WHERE K >= ? OR C = 'a' ORDER BY C", 1},
      {"SELECT K FROM R WHERE V > ? UNION SELECT K FROM P", 0},
      {"SELECT R.K FROM R, P WHERE R.K = P.K AND P.V > ?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const jint prepared = prepare(c.sql, false);
    ASSERT_EQ(runWith(prepared, {I(3)}), 1) << errors(prepared);
    readRows(prepared);
    inFrame([&] {
      SQLStatement* statement = peer<SQLPreparedStatement>(prepared)->statement();
      EXPECT_EQ(statement->readyToRunAgain(), c.kept);
      SQLTerms walked(deleteObjects, 4), named(deleteObjects, 4);
      Vector walkedMarks(keepObjects, 4), namedMarks(keepObjects, 4);
      walkedMarks.setRelocateItems(0);
      namedMarks.setRelocateItems(0);
      statement->collectTables(&walked, &walkedMarks, 1);
      EXPECT_EQ(statement->collectRunTables(&named, &namedMarks), c.kept);
      if (c.kept != 0) {
        EXPECT_EQ(walked.count(), 1u);
        EXPECT_EQ(named.count(), walked.count());
        EXPECT_EQ(namedMarks.count(), walkedMarks.count());
        for (uint32_t i = 0; i < walked.count() && i < named.count() && i < namedMarks.count(); ++i) {
          EXPECT_EQ(named.at(i), walked.at(i));
          EXPECT_NE(walkedMarks.items()[i], nullptr);
          EXPECT_EQ(namedMarks.items()[i], kBorrowedRead);
        }
      }
      clearTables(&named, &namedMarks);
      statement->reset();
      peer<SQLPreparedStatement>(prepared)->close();
      JNIObject::release(prepared);
      return 0;
    });
  }
}

// A statement prepared just after its table was made is kept after a run
// that went well, as one over a table opened from the disk is: its next run
// does not read its text again. Inside a transaction that changed the
// table, the table's lock pins the file object the statement ran over.
TEST_F(PreparedQuery, StatementsOverATableJustMadeAreKeptAfterTheirRun) {
  const struct {
    const char* what;
    const char* table;
    std::vector<const char*> before;  // run between CREATE TABLE and the prepare; "@off" ends auto-commit
    const char* sql;
  } cases[] = {
      {"query over an empty table", "NT0", {}, "SELECT K, C FROM NT0 WHERE K = ?"},
      {"query after an insert", "NT1", {"INSERT INTO NT1 (K, C) VALUES (4, 'x')"}, "SELECT K, C FROM NT1 WHERE K = ?"},
      {"insert", "NT2", {}, "INSERT INTO NT2 (K) VALUES (?)"},
      {"insert in a transaction", "NT3", {"@off"}, "INSERT INTO NT3 (K) VALUES (?)"},
      {"query in a transaction that changed the table", "NT4", {"@off", "INSERT INTO NT4 (K, C) VALUES (4, 'y')"},
       "SELECT K, C FROM NT4 WHERE K = ?"},
      {"insert in a transaction after queries", "NT5", {"SELECT K FROM NT5", "@off", "SELECT K FROM NT5"},
       "INSERT INTO NT5 (K) VALUES (?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run(std::string("CREATE TABLE ") + c.table + " (K INTEGER INDEX, C CHAR(4))");
    for (const std::string step : c.before) {
      if (step == "@off") inFrame([&] { return delete peer<SQLConnection>(connection_)->setAutoCommit(0), 0; });
      else run(step);
    }
    const jint prepared = prepare(c.sql, false);
    const bool query = std::string(c.sql).rfind("SELECT", 0) == 0;
    // The runs in one native call, so that the statement cannot move: one
    // read again is a new object, made while the old one still lives.
    inFrame([&] {
      SQLPreparedStatement* p = peer<SQLPreparedStatement>(prepared);
      const SQLStatement* first = nullptr;
      for (int round = 1; round <= 3; ++round) {
        p->setParameter(0, SQLIntConst::fromInt(4));
        const int ran = query ? p->executeQuery() : (p->executeUpdate() == 1 ? 1 : 0);
        EXPECT_EQ(ran, 1) << "run " << round;
        if (ran == 0) break;
        if (query) static_cast<SQLResultSet*>(p->resultSet())->close();
        if (round == 1) first = p->statement();
        else EXPECT_EQ(p->statement(), first) << "run " << round << " read the text again";
      }
      return 0;
    });
    inFrame([&] {
      peer<SQLPreparedStatement>(prepared)->close();
      JNIObject::release(prepared);
      delete peer<SQLConnection>(connection_)->commit();
      return delete peer<SQLConnection>(connection_)->setAutoCommit(1), 0;
    });
  }
  // What the inserts wrote, once each run.
  EXPECT_EQ(literalRows("SELECT K FROM NT3", {}), (std::vector<std::string>{"4", "4", "4"}));
}

// A prepared query is kept between runs only while that reads what reading
// its text anew reads. Each step changes something (by this connection or
// another one) and then runs the prepared queries, comparing rows, plan and
// failure with the same texts written with constants and read afresh.
class KeptQuery : public PreparedQuery {
 protected:
  void SetUp() override {
    PreparedQuery::SetUp();
    run("CREATE TABLE Q (K INTEGER, C CHAR(4), V INTEGER)");
    run("INSERT INTO Q (K, C, V) VALUES (50, 'q', 1)");
    connect(&other_, &otherStatement_);
    ASSERT_NE(other_, 0);
  }
  void TearDown() override {
    inFrame([&] {
      for (jint p : prepared_) {
        peer<SQLPreparedStatement>(p)->close();
        JNIObject::release(p);
      }
      return 0;
    });
    disconnect(other_, otherStatement_);
    PreparedQuery::TearDown();
  }

  void runOther(const std::string& text) {
    inFrame([&] {
      EXPECT_EQ(peer<SQLStmt>(otherStatement_)->executeText(text.c_str()), 1) << text << ": " << errors(otherStatement_);
      return 0;
    });
  }

  // Rows (sorted) and plan of a run, or its failure as the error codes.
  static std::string outcome(jint statement, int ran) {
    if (ran == 0) {
      return inFrame([&] {
        SQLErr* e = peer<SQLStmt>(statement)->pendingErrors();
        std::string codes = "<failed:";
        for (SQLErr* i = e; i != nullptr; i = i->next()) codes += " " + std::to_string(i->code());
        delete e;
        return codes + ">";
      });
    }
    std::string out = inFrame([&] {
      const char* plan = peer<SQLStmt>(statement)->plan();
      return std::string(plan != nullptr ? plan : "<no plan>");
    });
    for (const std::string& row : readRows(statement)) out += "\n" + row;
    return out;
  }

  // Runs the kept query with values, then the same text prepared anew
  // (read now) with the same values; their rows, plans and failures agree.
  void expectAsFresh(jint prepared, const std::string& sql, const std::vector<Param>& values) {
    const std::string got = outcome(prepared, runWith(prepared, values));
    const jint fresh = prepare(sql, true);
    // A text that cannot be read now fails at once, as the kept one must.
    const bool read = inFrame([&] { return peer<SQLStmt>(fresh)->hasPendingErrors(); }) == 0;
    EXPECT_EQ(got, outcome(fresh, read ? runWith(fresh, values) : 0)) << literalText(sql, values);
    inFrame([&] {
      peer<SQLPreparedStatement>(fresh)->close();
      JNIObject::release(fresh);
      return 0;
    });
  }

  jint keep(const std::string& sql) {
    const jint p = prepare(sql, true);
    prepared_.push_back(p);
    return p;
  }

  jint other_ = 0;
  jint otherStatement_ = 0;
  std::vector<jint> prepared_;
};

TEST_F(KeptQuery, ReadsWhatANewReadingReadsAfterEveryChange) {
  SQLConnection* own = nullptr;
  const auto connection = [&] { return own = peer<SQLConnection>(connection_); };
  jint held = 0;
  struct Step {
    const char* what;
    std::function<void()> change;
    Param key;    // for K >= ?
    Param value;  // for V = ?
  };
  const Step steps[] = {
      {"first run", [] {}, I(0), I(5)},
      {"run again, same values", [] {}, I(0), I(5)},
      // A statement read and not yet run holds a file object of the table:
      // the one the kept queries let go of, or another.
      {"the table's file held by a statement read and not yet run", [&] { held = prepare("SELECT K FROM R", false); },
       I(0), I(5)},
      {"that statement closed",
       [&] {
         inFrame([&] {
           peer<SQLPreparedStatement>(held)->close();
           return JNIObject::release(held), 0;
         });
       },
       I(0), I(5)},
      {"other values", [] {}, I(5), I(12)},
      {"NULL values", [] {}, Null(4), Null(4)},
      {"a FLOAT for an INTEGER", [] {}, F(4.5, "4.5"), F(7.0, "7.0")},
      {"heap compacted between runs", [] { Heap::hpCompact(); }, I(-3), I(1)},
      {"rows added by another connection",
       [&] { runOther("INSERT INTO R (K, C, V) VALUES (6, 'f', 5)"); }, I(5), I(5)},
      {"rows changed by another connection", [&] { runOther("UPDATE R SET K = K + 100 WHERE V < 4"); }, I(5), I(2)},
      {"rows deleted by another connection", [&] { runOther("DELETE FROM R WHERE V > 9"); }, I(0), I(11)},
      {"own change not yet committed",
       [&] {
         inFrame([&] { return delete connection()->setAutoCommit(0), 0; });
         run("INSERT INTO R (K, C, V) VALUES (8, 'h', 5)");
         run("DELETE FROM R WHERE V = 7");
       },
       I(5), I(5)},
      {"own change rolled back", [&] { inFrame([&] { return connection()->rollback(1), 0; }); }, I(5), I(5)},
      {"own change committed",
       [&] {
         run("INSERT INTO R (K, C, V) VALUES (8, 'h', 5)");
         inFrame([&] {
           delete connection()->commit();
           return delete connection()->setAutoCommit(1), 0;
         });
       },
       I(5), I(5)},
      {"column added by another connection", [&] { runOther("ALTER TABLE R ADD W INTEGER"); }, I(0), I(5)},
      {"index added by another connection", [&] { runOther("ALTER TABLE R MODIFY V INDEX"); }, I(0), I(5)},
      {"column dropped by another connection", [&] { runOther("ALTER TABLE R DROP C"); }, I(0), I(5)},
      {"table packed by another connection",
       [&] {
         runOther("DELETE FROM R WHERE V = 3");
         runOther("ALTER TABLE R PACK");
       },
       I(0), I(5)},
      {"table reindexed by another connection", [&] { runOther("ALTER TABLE R REINDEX"); }, I(0), I(5)},
      {"table dropped and made anew by another connection",
       [&] {
         runOther("DROP TABLE R");
         runOther("CREATE TABLE R (V INTEGER INDEX, K INTEGER, C CHAR(2))");
         runOther("INSERT INTO R (V, K, C) VALUES (5, 1, 'x')");
         runOther("INSERT INTO R (V, K, C) VALUES (6, 9, 'y')");
       },
       I(0), I(5)},
      {"table dropped, a view of that name made by another connection",
       [&] {
         runOther("DROP TABLE R");
         runOther("CREATE VIEW R (K, C, V) AS SELECT K, C, V FROM Q WHERE V > 0");
       },
       I(0), I(1)},
      {"view dropped, table made again by another connection",
       [&] {
         runOther("DROP VIEW R");
         runOther("CREATE TABLE R (K INTEGER INDEX, C CHAR(4), V INTEGER)");
         runOther("INSERT INTO R (K, C, V) VALUES (3, 'c', 5)");
       },
       I(0), I(5)},
      {"table enciphered by another connection", [&] { runOther("ALTER TABLE R ENCODED ('geheim1')"); }, I(0), I(5)},
      {"passphrase given", [&] { run("PASSPHRASE 'geheim1' FOR R"); }, I(0), I(5)},
      {"passphrase made stale by another connection", [&] { runOther("ALTER TABLE R ENCODED ('anders1')"); }, I(0),
       I(5)},
  };
  const std::string byKey = "SELECT * FROM R WHERE K >= ?";
  const std::string byValue = "SELECT * FROM R WHERE V = ?";
  const jint keyQuery = keep(byKey);
  const jint valueQuery = keep(byValue);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    expectAsFresh(keyQuery, byKey, {step.key});
    expectAsFresh(valueQuery, byValue, {step.value});
  }
}

// A commit, of either connection, closes and opens again every file object
// of the table, forgetting the tags opened through it; the fields being as
// they were, the column list stays, and so does a prepared query read with
// it. A statement run between takes the object and opens the tags it
// searches, not all of the query's. The query's next run, its first or a
// later one, reads what the text read now reads: conditions over indexed
// columns joined by OR unite searches, each through its own column's tag.
TEST_F(KeptQuery, RunsOverAFileObjectACommitOpenedAgainReadWhatANewReadingReads) {
  const auto ownCommit = [&](const std::string& change) {
    inFrame([&] { return delete peer<SQLConnection>(connection_)->setAutoCommit(0), 0; });
    run(change);
    inFrame([&] {
      delete peer<SQLConnection>(connection_)->commit();
      return delete peer<SQLConnection>(connection_)->setAutoCommit(1), 0;
    });
  };
  const struct {
    const char* what;
    std::function<void()> commit;
  } commits[] = {
      {"another connection's insert", [&] { runOther("INSERT INTO R (K, C, V, AM) VALUES (1, 'x', 20, 1.5)"); }},
      {"another connection's update", [&] { runOther("UPDATE R SET AM = AM + 1 WHERE V > 10"); }},
      {"own transaction committed", [&] { ownCommit("INSERT INTO R (K, C, V, AM) VALUES (-2, 'y', 21, 0)"); }},
      {"own change without a transaction", [&] { run("DELETE FROM R WHERE V = 21"); }},
  };
  const struct {
    const char* sql;
    std::vector<Param> values;
  } queries[] = {
      {"SELECT K, C FROM R WHERE K < ? OR C = ?", {I(3), S("l")}},
      {"SELECT K, AM FROM R WHERE K = ? OR C = ? OR AM >= ?", {I(9), S("g"), N("50")}},
      {"SELECT V FROM R WHERE (DT = ? OR K IN (?, ?)) AND V > ?",
       {Day(1, 1, 2020, "{d '2020-01-01'}"), I(5), I(1), I(0)}},
  };
  // Searches every index but that of K.
  const std::string between = "SELECT V FROM R WHERE C = 'zz' OR AM = -1 OR DT = {d '1900-01-01'}";
  for (const auto& q : queries) {
    for (const auto& c : commits) {
      SCOPED_TRACE(std::string(q.sql) + ", after " + c.what);
      const jint kept = keep(q.sql);
      c.commit();
      run(between);
      expectAsFresh(kept, q.sql, q.values);
      c.commit();
      run(between);
      expectAsFresh(kept, q.sql, q.values);
    }
  }
}

// A cancel that reaches a kept query between its runs is forgotten by the
// next run, which reads its rows.
TEST_F(KeptQuery, ACancelBetweenRunsIsForgottenByTheNextRun) {
  const jint kept = keep("SELECT K FROM Q WHERE V = ?");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(runWith(kept, {I(1)}), 1) << errors(kept);
    EXPECT_EQ(readRows(kept), std::vector<std::string>{"50"});
    inFrame([&] { return peer<SQLStmt>(kept)->cancel(); });
  }
}

// A statement prepared and not yet run, whose table is dropped and made
// anew (by its own connection or another) before its first run, reads the
// new definition as the text read now does: the new rows, or the failure
// of a column it names that is gone. A prepared INSERT puts its values in
// the new table's own fields.
TEST_F(KeptQuery, FirstRunReadsWhatANewReadingReadsAfterTheTableIsMadeAnew) {
  struct Case {
    const char* what;
    std::vector<const char*> change;  // "@" stands for the table's name
  };
  const Case cases[] = {
      {"made anew, other order and widths",
       {"DROP TABLE @", "CREATE TABLE @ (C CHAR(30), W NUMERIC(12,3), V INTEGER INDEX, K INTEGER)",
        "INSERT INTO @ (V, K, C) VALUES (5, 1, 'x')", "INSERT INTO @ (V, K, C) VALUES (6, 60, 'y')"}},
      {"made anew with a column in front",
       {"DROP TABLE @", "CREATE TABLE @ (PAD CHAR(50), K INTEGER, C CHAR(4), V INTEGER)",
        "INSERT INTO @ (K, C, V) VALUES (3, 'z', 9)"}},
      {"made anew without the named column",
       {"DROP TABLE @", "CREATE TABLE @ (C CHAR(1), K INTEGER)", "INSERT INTO @ (K, C) VALUES (1, 'x')"}},
      {"a view of the name", {"DROP TABLE @", "CREATE VIEW @ (K, C, V) AS SELECT K, C, V + 40 FROM Q"}},
  };
  const char* queries[] = {"SELECT K, V FROM @ WHERE V > ?", "SELECT @.K, Q.V FROM @, Q WHERE @.V > ? AND Q.K > @.K"};
  int tables = 0;
  for (const Case& c : cases) {
    for (const char* query : queries) {
      for (const bool byOther : {false, true}) {
        const std::string name = "M" + std::to_string(tables++);
        const auto named = [&](std::string text) {
          for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) text.replace(at, 1, name);
          return text;
        };
        SCOPED_TRACE(std::string(c.what) + ", " + named(query) + (byOther ? ", by another connection" : ""));
        run(named("CREATE TABLE @ (K INTEGER, C CHAR(4), V INTEGER)"));
        run(named("INSERT INTO @ (K, C, V) VALUES (1, 'a', 3)"));
        run(named("INSERT INTO @ (K, C, V) VALUES (2, 'b', -3)"));
        const jint kept = keep(named(query));
        for (const char* step : c.change) byOther ? runOther(named(step)) : run(named(step));
        expectAsFresh(kept, named(query), {I(0)});
      }
    }
  }
  run("CREATE TABLE MI (K INTEGER, C CHAR(4), V INTEGER)");
  const jint insert = keep("INSERT INTO MI (K, V) VALUES (?, ?)");
  runOther("DROP TABLE MI");
  runOther("CREATE TABLE MI (V NUMERIC(9,2), PAD CHAR(20), K INTEGER)");
  EXPECT_EQ(inFrame([&] {
              SQLPreparedStatement* p = peer<SQLPreparedStatement>(insert);
              p->setParameter(0, SQLIntConst::fromInt(7));
              p->setParameter(1, SQLIntConst::fromInt(-2));
              return p->executeUpdate();
            }),
            1)
      << errors(insert);
  EXPECT_EQ(literalRows("SELECT K, V, PAD FROM MI", {}), (std::vector<std::string>{"7|-2|NULL"}));
}

// A run that failed or was cancelled leaves nothing that the next run of
// the kept query would read.
TEST_F(KeptQuery, RunsAfterAFailedOrCancelledRunReadWhatANewReadingReads) {
  const std::string sql = "SELECT K, V * ? FROM R WHERE K >= ?";
  const jint kept = keep(sql);
  expectAsFresh(kept, sql, {I(3), I(0)});
  expectAsFresh(kept, sql, {N("99999999999999999999999999999999999999"), I(0)});  // fails on the value
  expectAsFresh(kept, sql, {N("2.5"), I(2)});
  // Cancelled from within the run, at its first progress report.
  const auto cancelAtOnce = [](void* statement, int32_t) {
    return static_cast<SQLStmt*>(statement)->cancel();
  };
  inFrame([&] {
    auto* p = peer<SQLPreparedStatement>(kept);
    return p->setPercentSink(cancelAtOnce, p), 0;
  });
  EXPECT_EQ(outcome(kept, runWith(kept, {I(3), I(-5)})), "<failed: 820>");
  inFrame([&] { return peer<SQLPreparedStatement>(kept)->setPercentSink(nullptr, nullptr), 0; });
  expectAsFresh(kept, sql, {I(3), I(-5)});
  expectAsFresh(kept, sql, {I(4), I(5)});
}

// Every shape of single-table query, kept and run with changing values,
// reads what the text with those values read afresh reads.
TEST_F(KeptQuery, EveryQueryShapeReadsWhatANewReadingReads) {
  struct Case {
    const char* sql;
    std::vector<std::vector<Param>> runs;
  };
  const Case cases[] = {
      {"SELECT C, COUNT(*) FROM R WHERE K > ? GROUP BY C HAVING COUNT(*) >= ?", {{I(0), I(1)}, {I(5), I(1)}, {I(-9), I(2)}}},
      {"SELECT SUM(V), MIN(K), MAX(C) FROM R WHERE V < ?", {{I(5)}, {I(100)}, {I(-1)}, {Null(4)}}},
      {"SELECT COUNT(*) FROM R", {{}, {}}},
      {"SELECT DISTINCT K FROM R WHERE C >= ?", {{S("b")}, {S("")}, {S("zz")}}},
      {"SELECT K, V FROM R WHERE C LIKE ? ORDER BY V DESC", {{S("e%")}, {S("%a%")}, {S("_")}, {S("g")}}},
      {"SELECT K, C FROM R WHERE K IN (?, ?, 7) OR C IS NULL", {{I(5), I(-3)}, {Null(4), I(12)}, {I(7), I(7)}}},
      {"SELECT K + ?, C || ? FROM R WHERE V BETWEEN ? AND ?", {{I(1), S("x"), I(2), I(6)}, {I(-1), S(""), I(6), I(2)}}},
      {"SELECT K, NVL(C, ?) FROM R WHERE K IS NULL OR K = ?", {{S("none"), I(5)}, {S("-"), Null(4)}}},
      {"SELECT C FROM R WHERE K <> ? AND NOT (V = ?) ORDER BY C", {{I(5), I(3)}, {I(0), I(12)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const jint kept = keep(c.sql);
    for (const std::vector<Param>& values : c.runs) expectAsFresh(kept, c.sql, values);
  }
}

// A one-sided bound of an indexed column searches its index while the
// range is narrow and reads the table when it is wide: either way the rows
// are those a scan of the unindexed copy finds, whatever the bound's type,
// a NULL bound, negative and NULL values included (NULL sorts below every
// value, so "below" bounds take NULL rows).
TEST_F(PreparedQuery, OneSidedBoundsGiveTheRowsOfAScan) {
  struct OneSided {
    const char* where;
    std::vector<std::vector<Param>> runs;
  };
  const OneSided cases[] = {
      {"K > ?", {{I(5)}, {I(9)}, {I(-100)}, {I(12)}, {Null(4)}, {F(1.5, "1.5")}, {F(-1.5, "-1.5")},
                 {F(1e300, "9999999999")}, {F(-1e300, "-9999999999")}}},
      {"K <= ?", {{I(-2)}, {I(-3)}, {I(100)}, {Null(4)}, {F(-0.5, "-0.5")}, {F(2147483648.0, "2147483648")}}},
      {"? < K", {{I(4)}, {I(11)}}},
      {"K >= ? AND V > ?", {{I(9), I(2)}, {I(0), I(5)}}},
      {"K < ? OR K > ?", {{I(0), I(9)}, {I(-5), I(100)}}},
      {"AM < ?", {{I(0)}, {F(-0.5, "-0.5")}, {Null(3)}, {F(-1e20, "-9999999999")}}},
      {"AM >= ?", {{I(-3)}, {F(99.99, "99.99")}, {I(3)}}},
      {"DT > ?", {{Day(1, 1, 2020, "{d '2020-01-01'}")}, {Day(1, 1, 2030, "{d '2030-01-01'}")}}},
      {"DT <= ?", {{Day(31, 12, 1999, "{d '1999-12-31'}")}, {Null(91)}}},
  };
  for (const OneSided& c : cases) {
    const std::string sql = std::string("SELECT V, K FROM R WHERE ") + c.where;
    SCOPED_TRACE(sql);
    for (const std::vector<Param>& values : c.runs) {
      SCOPED_TRACE(boundText(values));
      std::string plan;
      const std::vector<std::string> got = preparedRows(sql, values, &plan);
      EXPECT_EQ(got, literalRows(std::string("SELECT V, K FROM P WHERE ") + c.where, values));
      EXPECT_NE(plan.find("  !"), std::string::npos) << plan;
    }
  }
}

// UPDATE and DELETE through a one-sided bound change the rows a scan would,
// also when the update moves the searched key and within a transaction.
TEST_F(PreparedQuery, OneSidedBoundsChangeTheRowsOfAScan) {
  const char* changes[] = {"UPDATE # SET K = K + 20 WHERE K > 4", "UPDATE # SET AM = AM - 1 WHERE AM <= 0",
                           "DELETE FROM # WHERE K >= 20", "DELETE FROM # WHERE DT < {d '2000-01-01'}",
                           "UPDATE # SET V = V + 100 WHERE K < 3"};
  for (int autoCommit : {0, 1}) {
    SCOPED_TRACE(autoCommit);
    inFrame([&] {
      delete peer<SQLConnection>(connection_)->setAutoCommit(autoCommit);
      return 0;
    });
    for (const char* change : changes) {
      SCOPED_TRACE(change);
      for (const char* table : {"R", "P"}) {
        std::string text = change;
        text.replace(text.find('#'), 1, table);
        run(text);
      }
      EXPECT_EQ(literalRows("SELECT V, K FROM R", {}), literalRows("SELECT V, K FROM P", {}));
      EXPECT_EQ(literalRows("SELECT V, AM FROM R WHERE AM < 1", {}), literalRows("SELECT V, AM FROM P WHERE AM < 1", {}));
    }
    SQLErr* failed = inFrame([&] { return peer<SQLConnection>(connection_)->commit(); });
    EXPECT_EQ(failed, nullptr);
    delete failed;
  }
}

// An INTEGER bound again as setInt binds it is written over the value the
// cell holds only while nothing else holds that value. Each run gives the
// rows of its own values (texts longer and shorter than the last, the
// shared small ones, a value bound by another setter in between), and a
// result still open keeps the values of its run when the next are bound.
TEST_F(PreparedQuery, IntegersBoundAgainGiveTheirRunsRows) {
  struct Bind {
    int32_t value;
    bool asInt;  // setIntParameter, else setParameter of a new constant
  };
  const std::vector<std::vector<Bind>> runs = {
      {{7, true}, {5, true}},          {{2147483647, true}, {-3, true}}, {{-2147483647, true}, {12, true}},
      {{3, false}, {9, true}},          {{0, true}, {5, false}},          {{44, true}, {2, true}},
      {{-1, true}, {-1, true}},
  };
  const std::string sql = "SELECT K, V, ? FROM R WHERE K = ?";
  const jint prepared = prepare(sql, false);
  for (const std::vector<Bind>& binds : runs) {
    std::vector<Param> values;
    for (const Bind& b : binds) values.push_back(I(b.value));
    SCOPED_TRACE(boundText(values));
    const int ran = inFrame([&] {
      SQLPreparedStatement* p = peer<SQLPreparedStatement>(prepared);
      for (uint32_t i = 0; i < binds.size(); ++i) {
        EXPECT_EQ(binds[i].asInt ? p->setIntParameter(i, binds[i].value)
                                 : p->setParameter(i, SQLIntConst::fromInt(binds[i].value)),
                  1);
      }
      return p->executeQuery();
    });
    ASSERT_EQ(ran, 1) << errors(prepared);
    // The run's result is open while the next values are bound.
    inFrame([&] { return peer<SQLStmt>(prepared)->resultSet() != nullptr ? 1 : 0; });
    inFrame([&] {
      SQLPreparedStatement* p = peer<SQLPreparedStatement>(prepared);
      return p->setIntParameter(0, 1000) + p->setIntParameter(1, 1001);
    });
    EXPECT_EQ(readRows(prepared), literalRows(sql, values));
  }
  // A cell of another type refuses the INTEGER and keeps its value.
  const jint typed = prepare("SELECT K FROM R WHERE C = ?", false);
  inFrame([&] {
    SQLPreparedStatement* p = peer<SQLPreparedStatement>(typed);
    EXPECT_EQ(p->setParameter(0, SQLCharConst::create("g", 1)), 1);
    EXPECT_EQ(p->setIntParameter(0, 7), 0);
    EXPECT_EQ(p->executeQuery(), 1);
    return 0;
  });
  EXPECT_EQ(readRows(typed), std::vector<std::string>{"7"});
  inFrame([&] {
    for (jint p : {prepared, typed}) {
      peer<SQLPreparedStatement>(p)->close();
      JNIObject::release(p);
    }
    return 0;
  });
}

}  // namespace
}  // namespace lomasql
