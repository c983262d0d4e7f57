// Grouped, DISTINCT and aggregate-only queries give the same rows whether
// their rows are grouped as they arrive or all stored and sorted first: the
// cases where the two could part (keys that compare equal without being the
// same value, HAVING dropping the first and last groups, no rows at all, a
// sum leaving the NUMERIC range, NULL keys, ordering after grouping) run
// both ways against the rows they must give; GROUP BY and HAVING items the
// grouping cannot take are refused with their message, never answered with
// no rows.
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {
namespace {

const std::vector<TableSpec>& groupTables() {
  static const std::vector<TableSpec> tables = {
      {"G",
       {{"GK", 0, true}, {"GN", 0, false, "NUMERIC(15,1)"}, {"GT", 5}},
       {{num(1), dec("1.0"), str("A")},
        {num(2), null(), str("B")},
        {num(1), null(), str("A")},
        {null(), dec("1.5"), str("C")},
        {num(2), dec("3.0"), str("B")},
        {num(3), dec("2.5"), str("A")},
        {null(), dec("-1.5"), str("C")}}},
      {"TK",
       {{"TT", 3}, {"TN", 0, false, "NUMERIC(9,2)"}},
       {{str(" A"), dec("1.25")},
        {str("A"), dec("2.50")},
        {str("a"), dec("-0.75")},
        {str(""), dec("4.00")},
        {str(" A"), dec("0.05")},
        {str("A"), null()},
        {str("  A"), dec("3.00")},
        {str(""), dec("1.00")},
        {str("a"), dec("10.25")}}},
      {"BIG",
       {{"GK", 0}, {"GN", 0, false, "NUMERIC(19,0)"}},
       {{num(1), dec("9900000000000000")}, {num(1), dec("9900000000000000")}, {num(2), dec("5")}}},
  };
  return tables;
}

struct GroupCase {
  const char* sql;
  std::vector<std::string> rows;  // in the query's order
  const char* error;              // "" when the query succeeds
};

TEST(ArrivalGrouping, GivesTheRowsOfStoringEveryRow) {
  testing::SqlSession session;
  loadTables(session, groupTables());
  const GroupCase cases[] = {
      {"SELECT GK, COUNT(*), SUM(GN), MIN(GT) FROM G GROUP BY GK",
       {"NULL|2|0.0|C", "1|2|1.0|A", "2|2|3.0|B", "3|1|2.5|A"}, ""},
      // INTEGER 1 (GN is NULL) and NUMERIC 1.0 are one group, showing the
      // value of its last row.
      {"SELECT NVL(GN, GK) AS V, COUNT(*) FROM G GROUP BY V", {"-1.5|1", "1|2", "1.5|1", "2|1", "2.5|1", "3.0|1"}, ""},
      {"SELECT DISTINCT NVL(GN, GK) FROM G", {"-1.5", "1", "1.5", "2", "2.5", "3.0"}, ""},
      // HAVING drops the first groups, then the last ones.
      {"SELECT GK, COUNT(GN) FROM G GROUP BY GK HAVING SUM(GN) > 1 ORDER BY 2 DESC, 1", {"2|1", "3|1"}, ""},
      {"SELECT GK, MAX(GN) FROM G GROUP BY GK HAVING MAX(GN) < 2", {"NULL|1.5", "1|1.0"}, ""},
      {"SELECT GT, MAX(GN), AVG(GK) FROM G GROUP BY GT ORDER BY 2", {"C|1.5|NULL", "A|2.5|1.666667", "B|3.0|2.0"}, ""},
      {"SELECT COUNT(*), SUM(GN) FROM G WHERE GK > 5", {"0|NULL"}, ""},
      {"SELECT COUNT(*), SUM(GN) FROM G WHERE GK > 1", {"3|5.500"}, ""},
      {"SELECT COUNT(*) FROM G HAVING COUNT(*) > 10", {}, ""},
      {"SELECT DISTINCT GK FROM G", {"NULL", "1", "2", "3"}, ""},
      {"SELECT DISTINCT GT, GK FROM G ORDER BY GK DESC", {"A|3", "B|2", "A|1", "C|NULL"}, ""},
      {"SELECT GK, SUM(GN) FROM BIG GROUP BY GK", {}, "Numeric Overflow"},
      {"SELECT GK FROM BIG GROUP BY GK HAVING SUM(GN) > 0", {}, "Numeric Overflow"},
      // Text keys with leading blanks, of either case and empty, each met
      // again after other keys.
      {"SELECT TT, COUNT(*), SUM(TN), AVG(TN), SUM(TN * 2) FROM TK GROUP BY TT",
       {"NULL|2|5.0|2.500|10.0", "a|7|16.300|2.717|32.600"}, ""},
      // GROUP BY names a select item (a column or a position): an
      // expression written out there is refused, not grouped as nothing.
      {"SELECT NVL(GN, GK), COUNT(*) FROM G GROUP BY NVL(GN, GK)", {}, "Invalid selection reference [-152] at line 1 col 46"},
      {"SELECT NVL(GN, GK) AS V, COUNT(*) FROM G GROUP BY 1 HAVING COUNT(*) > 1", {"1|2"}, ""},
      // HAVING is computed from aggregates and constants: a column beside an
      // aggregate is refused wherever it stands in the condition.
      {"SELECT GK, COUNT(*) FROM G GROUP BY GK HAVING COUNT(*) > 1 AND GK < 2", {},
       "Column reference outside aggregate function not supported [-134] at line 1 col 64"},
      {"SELECT GK, COUNT(*) FROM G GROUP BY GK HAVING GK < 2 OR COUNT(*) > 1", {},
       "Column reference outside aggregate function not supported [-134] at line 1 col 47"},
      // Counts of the columns of a query in FROM, whose rows hold their
      // values: a NULL and the empty text (the NULL of a text) are not counted.
      {"SELECT COUNT(Q.XT), COUNT(Q.XN), COUNT(*) FROM (SELECT DISTINCT TT AS XT, TN AS XN FROM TK) Q", {"7|8|9"}, ""},
      {"SELECT Q.XT, COUNT(Q.XN), COUNT(Q.XT) FROM (SELECT DISTINCT TT AS XT, TN AS XN FROM TK) Q GROUP BY Q.XT",
       {"NULL|2|0", "a|6|7"}, ""},
      {"SELECT G.GK, COUNT(Q.XN) FROM G, (SELECT DISTINCT GK AS XK, GN AS XN FROM G) Q WHERE G.GK = Q.XK(+) GROUP BY G.GK",
       {"NULL|4", "1|2", "2|2", "3|1"}, ""},
      // DISTINCT aggregates, each group with a set of its own: values met
      // again in the group and in other groups, NULLs left out, texts equal
      // in the collation one value, HAVING over a distinct count.
      {"SELECT GK, COUNT(DISTINCT GT), SUM(DISTINCT GN), COUNT(*) FROM G GROUP BY GK",
       {"NULL|1|0.0|2", "1|1|1.0|2", "2|1|3.0|2", "3|1|2.5|1"}, ""},
      {"SELECT COUNT(DISTINCT GK), COUNT(DISTINCT GT), SUM(DISTINCT GN), COUNT(DISTINCT GN) FROM G", {"3|3|6.500|5"}, ""},
      {"SELECT COUNT(DISTINCT TT), COUNT(DISTINCT TN), COUNT(*) FROM TK", {"1|8|9"}, ""},
      {"SELECT GT, COUNT(DISTINCT GK) FROM G GROUP BY GT", {"A|2", "B|1", "C|0"}, ""},
      {"SELECT GK FROM G GROUP BY GK HAVING COUNT(DISTINCT GN) = 1", {"1", "2", "3"}, ""},
      // NULL sorts below every value and NULL < 2 holds, so the NULL group
      // stays (SQLite keeps group 1 alone).
      {"SELECT GK, COUNT(*) FROM G GROUP BY GK HAVING COUNT(*) > 1 AND MAX(GK) < 2", {"NULL|2", "1|2"}, ""},
  };
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    for (const GroupCase& c : cases) {
      SCOPED_TRACE(std::string(c.sql) + (arrival ? " (grouped as rows arrive)" : " (all rows stored)"));
      std::vector<std::string> rows;
      const std::string error = session.query(c.sql, &rows).error;
      if (*c.error == '\0') {
        EXPECT_EQ(error, "");
        EXPECT_EQ(rows, c.rows);
      } else {
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
      }
    }
  }
  SQLQuery::setArrivalGrouping(true);
}

// The columns of the tables of rising keys: K with or without an index.
std::vector<ColumnDef> risingKeyColumns(bool indexed) {
  return {{"K", 0, indexed}, {"N", 0, false, "NUMERIC(15,1)"}, {"TX", 5}};
}

// Keys rising throughout, with runs of equal keys (the specs keep the
// names' pointers: string literals).
TableSpec risingThroughout(bool indexed) {
  return {indexed ? "UPI" : "UP", risingKeyColumns(indexed),
          {{num(1), dec("1.5"), str("A")}, {num(1), dec("2.0"), str("A ")}, {num(2), null(), str("B")},
           {num(5), dec("1.0"), str("C")}, {num(5), dec("3.0"), str("C")}, {num(5), dec("-1.0"), str("A")},
           {num(9), dec("4.5"), str("B")}}};
}

// Keys that arrive in rising order (a table written in the order of its
// key) make their groups without the hashes until a key does not rise; the
// groups made so far must then be found again by the keys that come back,
// by their texts and by their values. Each table is loaded twice, with and
// without an index on the key, and every query runs both ways.
TEST(ArrivalGrouping, KeysArrivingInOrderGiveTheRowsOfStoringEveryRow) {
  testing::SqlSession session;
  std::vector<TableSpec> tables;
  for (const bool indexed : {false, true}) {
    auto name = [indexed](const char* plain, const char* withIndex) { return indexed ? withIndex : plain; };
    const std::vector<ColumnDef> columns = risingKeyColumns(indexed);
    tables.push_back(risingThroughout(indexed));
    // Rising, then keys met before come back (next to and far from their
    // first run), then new ones below and above, a NULL among them.
    tables.push_back({name("BACK", "BACKI"), columns,
                      {{num(1), dec("1.0"), str("A")}, {num(2), dec("2.0"), str("B")}, {num(3), dec("3.0"), str("C")},
                       {num(3), dec("0.5"), str("C")}, {num(1), dec("4.0"), str("A")}, {num(0), dec("1.0"), str("D")},
                       {null(), dec("2.0"), str("E")}, {num(7), null(), str("F")}, {num(2), dec("1.5"), str("B")},
                       {null(), dec("1.0"), str("E")}}});
    // A NULL first, then rising keys; falling keys; one key only.
    tables.push_back({name("NFIRST", "NFIRSTI"), columns,
                      {{null(), dec("1.0"), str("A")}, {num(4), dec("2.0"), str("B")}, {num(6), dec("3.0"), str("C")}}});
    tables.push_back({name("DOWN", "DOWNI"), columns,
                      {{num(9), dec("1.0"), str("A")}, {num(7), dec("2.0"), str("B")}, {num(7), dec("3.0"), str("B")},
                       {num(2), dec("4.0"), str("C")}}});
    tables.push_back({name("ONE", "ONEI"), columns,
                      {{num(4), dec("1.0"), str("A")}, {num(4), dec("2.0"), str("A")}, {num(4), dec("3.5"), str("A")}}});
    tables.push_back({name("NONE", "NONEI"), columns, {}});
  }
  loadTables(session, tables);
  struct Case {
    const char* sql;  // {} stands for the table's name
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT K, COUNT(*), SUM(N), AVG(N), MAX(TX) FROM UP{} GROUP BY K",
       {"1|2|3.500|1.750|A", "2|1|NULL|NULL|B", "5|3|3.0|1.0|C", "9|1|4.5|4.500|B"}},
      {"SELECT K, COUNT(*), SUM(N), AVG(N), MIN(TX) FROM BACK{} GROUP BY K",
       {"NULL|2|3.0|1.500|E", "0|1|1.0|1.0|D", "1|2|5.0|2.500|A", "2|2|3.500|1.750|B", "3|2|3.500|1.750|C",
        "7|1|NULL|NULL|F"}},
      {"SELECT K, COUNT(*) FROM NFIRST{} GROUP BY K", {"NULL|1", "4|1", "6|1"}},
      {"SELECT K, SUM(N) FROM DOWN{} GROUP BY K", {"2|4.0", "7|5.0", "9|1.0"}},
      {"SELECT K, COUNT(*), SUM(N) FROM ONE{} GROUP BY K", {"4|3|6.500"}},
      {"SELECT K, COUNT(*) FROM NONE{} GROUP BY K", {}},
      // HAVING over COUNT, SUM and AVG keeps groups from the middle and the
      // ends; an ORDER BY after the grouping.
      {"SELECT K, COUNT(*) FROM UP{} GROUP BY K HAVING COUNT(*) > 1", {"1|2", "5|3"}},
      {"SELECT K, SUM(N) FROM BACK{} GROUP BY K HAVING SUM(N) > 3", {"1|5.0", "2|3.500", "3|3.500"}},
      {"SELECT K, AVG(N) FROM UP{} GROUP BY K HAVING AVG(N) >= 1.75 ORDER BY 2 DESC", {"9|4.500", "1|1.750"}},
      {"SELECT K FROM ONE{} GROUP BY K HAVING SUM(N) > 10", {}},
      // Keys that are no stored column: equal keys are not known by their
      // text; INTEGER and NUMERIC keys of equal value are one group.
      {"SELECT K + 0 AS V, COUNT(*) FROM UP{} GROUP BY V", {"1|2", "2|1", "5|3", "9|1"}},
      {"SELECT K + 0 AS V, COUNT(*) FROM BACK{} GROUP BY V", {"NULL|2", "0|1", "1|2", "2|2", "3|2", "7|1"}},
      {"SELECT NVL(N, K) AS V, COUNT(*) FROM UP{} GROUP BY V", {"-1.0|1", "1.0|1", "1.5|1", "2|2", "3.0|1", "4.5|1"}},
      // CHAR keys with trailing blanks, and two keys.
      {"SELECT TX, COUNT(*) FROM UP{} GROUP BY TX", {"A|3", "B|2", "C|2"}},
      {"SELECT K, TX, COUNT(*) FROM BACK{} GROUP BY K, TX", {"NULL|E|2", "0|D|1", "1|A|2", "2|B|2", "3|C|2", "7|F|1"}},
      {"SELECT DISTINCT K FROM BACK{}", {"NULL", "0", "1", "2", "3", "7"}},
      // Stored columns beside the key, their values met again in other
      // groups and NULL among them.
      {"SELECT TX, SUM(K), MAX(N), MIN(N), COUNT(N), K FROM BACK{} GROUP BY TX",
       {"A|2|4.0|1.0|2|1", "B|4|2.0|1.5|2|2", "C|6|3.0|0.5|2|3", "D|0|1.0|1.0|1|0", "E|NULL|2.0|1.0|2|NULL", "F|7|NULL|NULL|0|7"}},
      // The grouped subquery of an IN.
      {"SELECT BA.K, BA.TX FROM BACK{} BA WHERE BA.K IN (SELECT UP.K FROM UP{} UP GROUP BY UP.K HAVING SUM(UP.N) > 1) ORDER BY 1, 2",
       {"1|A", "1|A"}},
      {"SELECT UP.K, UP.N FROM UP{} UP WHERE UP.K IN (SELECT BA.K FROM BACK{} BA GROUP BY BA.K HAVING COUNT(*) = 2) ORDER BY 1, 2",
       {"1|1.5", "1|2.0", "2|NULL"}},
  };
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    for (const Case& c : cases) {
      for (const char* suffix : {"", "I"}) {
        std::string sql = c.sql;
        for (size_t at; (at = sql.find("{}")) != std::string::npos;) sql.replace(at, 2, suffix);
        SCOPED_TRACE(sql + (arrival ? " (grouped as rows arrive)" : " (all rows stored)"));
        std::vector<std::string> rows;
        ASSERT_EQ(session.query(sql, &rows).error, "");
        EXPECT_EQ(rows, c.rows);
      }
    }
  }
  SQLQuery::setArrivalGrouping(true);
}

// While one INTEGER key rises, HAVING decides on each group as the next key
// comes, and a group it refuses is not kept: the rows must be those of
// storing every row, for groups refused or kept anywhere, a HAVING over
// arithmetic, OR, IS NULL or a subquery, keys that fall after groups were
// dropped (the rows are grouped again) or after they were kept, a NULL key
// last, and a subquery's set with a NULL in it. Each table is loaded with
// and without an index on the key; a prepared query runs again after its
// keys fell, with another HAVING bound.
TEST(ArrivalGrouping, HavingOverRisingKeysGivesTheRowsOfStoringEveryRow) {
  testing::SqlSession session;
  std::vector<TableSpec> tables;
  for (const bool indexed : {false, true}) {
    auto name = [indexed](const char* plain, const char* withIndex) { return indexed ? withIndex : plain; };
    const std::vector<ColumnDef> columns = risingKeyColumns(indexed);
    tables.push_back(risingThroughout(indexed));
    // Rising, then a NULL key.
    tables.push_back({name("UPN", "UPNI"), columns,
                      {{num(1), dec("1.0"), str("A")}, {num(1), dec("1.0"), str("A")}, {num(3), dec("2.0"), str("B")},
                       {num(4), dec("5.0"), str("C")}, {null(), dec("3.0"), str("D")}}});
    // Rising, then the key of the first group, which HAVING keeps as it
    // stands when the second key comes and refuses at the end; then the
    // key of a group it refused.
    tables.push_back({name("KEPT", "KEPTI"), columns,
                      {{num(1), dec("5.0"), str("A")}, {num(2), dec("1.0"), str("B")}, {num(1), dec("-4.0"), str("C")},
                       {num(3), dec("9.0"), str("D")}}});
    tables.push_back({name("FELL", "FELLI"), columns,
                      {{num(1), dec("1.0"), str("A")}, {num(2), dec("1.0"), str("B")}, {num(3), dec("7.0"), str("C")},
                       {num(1), dec("4.0"), str("D")}, {num(4), dec("1.0"), str("E")}}});
  }
  loadTables(session, tables);
  struct Case {
    const char* sql;  // {} stands for the index suffix
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT K, SUM(N) FROM UP{} GROUP BY K HAVING COUNT(*) >= 1", {"1|3.500", "2|NULL", "5|3.0", "9|4.5"}},
      {"SELECT K FROM UP{} GROUP BY K HAVING COUNT(*) > 5", {}},
      {"SELECT K, MAX(TX) FROM UP{} GROUP BY K HAVING MAX(N) > 4", {"9|B"}},
      {"SELECT K, COUNT(*) FROM UP{} GROUP BY K HAVING SUM(N) * 2 > 6 OR COUNT(*) = 1", {"1|2", "2|1", "9|1"}},
      {"SELECT K FROM UP{} GROUP BY K HAVING SUM(N) IS NULL", {"2"}},
      {"SELECT K, AVG(N) FROM UP{} GROUP BY K HAVING AVG(N) < 2 AND MIN(TX) = 'A'", {"1|1.750", "5|1.0"}},
      // A comparison of one aggregate with a constant, of every kind of
      // sum and bound.
      {"SELECT K FROM UP{} GROUP BY K HAVING SUM(K) >= 10", {"5"}},
      {"SELECT K FROM UP{} GROUP BY K HAVING SUM(N) > 3.0001", {"1", "9"}},
      // The sum of NULLs is NULL, which sorts below every value.
      {"SELECT K FROM UP{} GROUP BY K HAVING SUM(N) <= 3", {"2", "5"}},
      {"SELECT K FROM UP{} GROUP BY K HAVING COUNT(*) <> 1.0", {"1", "5"}},
      {"SELECT K FROM UP{} GROUP BY K HAVING NOT (MIN(TX) = 'A')", {"2", "9"}},
      {"SELECT K FROM UP{} GROUP BY K HAVING MAX(N) = 4.5", {"9"}},
      {"SELECT K FROM UP{} GROUP BY K HAVING COUNT(*) > ALL (SELECT COUNT(*) FROM UPN{} P WHERE P.K = 1)", {"5"}},
      {"SELECT K, SUM(N) FROM UPN{} GROUP BY K HAVING SUM(N) > 2.5", {"NULL|3.0", "4|5.0"}},
      {"SELECT K, SUM(N) FROM KEPT{} GROUP BY K HAVING SUM(N) > 3", {"3|9.0"}},
      {"SELECT K, SUM(N), MAX(TX) FROM KEPT{} GROUP BY K HAVING SUM(N) > 0", {"1|1.0|C", "2|1.0|B", "3|9.0|D"}},
      {"SELECT K, SUM(N), COUNT(*) FROM FELL{} GROUP BY K HAVING SUM(N) > 2", {"1|5.0|2", "3|7.0|1"}},
      // The grouped subquery of IN and NOT IN, a NULL key in its set.
      {"SELECT U.K, U.N FROM UP{} U WHERE U.K IN (SELECT P.K FROM UPN{} P GROUP BY P.K HAVING SUM(P.N) >= 2) ORDER BY 2",
       {"1|1.5", "1|2.0"}},
      // Two NULLs compare equal: a NULL in the set leaves every other key out of it.
      {"SELECT U.K FROM UP{} U WHERE U.K NOT IN (SELECT P.K FROM UPN{} P GROUP BY P.K HAVING SUM(P.N) > 2.5) ORDER BY 1",
       {"1", "1", "2", "5", "5", "5", "9"}},
      {"SELECT P.K, P.TX FROM UPN{} P WHERE P.K IN (SELECT Q.K FROM UPN{} Q GROUP BY Q.K HAVING SUM(Q.N) > 2.5) ORDER BY 2",
       {"4|C", "NULL|D"}},
      {"SELECT U.K FROM UP{} U WHERE U.K NOT IN (SELECT F.K FROM FELL{} F GROUP BY F.K HAVING SUM(F.N) > 2) ORDER BY 1",
       {"2", "5", "5", "5", "9"}},
  };
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    for (const Case& c : cases) {
      for (const char* suffix : {"", "I"}) {
        std::string sql = c.sql;
        for (size_t at; (at = sql.find("{}")) != std::string::npos;) sql.replace(at, 2, suffix);
        SCOPED_TRACE(sql + (arrival ? " (grouped as rows arrive)" : " (all rows stored)"));
        std::vector<std::string> rows;
        ASSERT_EQ(session.query(sql, &rows).error, "");
        EXPECT_EQ(rows, c.rows);
      }
    }
    SCOPED_TRACE(arrival ? "prepared, grouped as rows arrive" : "prepared, all rows stored");
    ASSERT_TRUE(session.prepare("SELECT K, SUM(N) FROM FELL GROUP BY K HAVING SUM(N) > ?"));
    const std::pair<const char*, std::vector<std::string>> runs[] = {
        {"2", {"1|5.0", "3|7.0"}}, {"2", {"1|5.0", "3|7.0"}}, {"0.5", {"1|5.0", "2|1.0", "3|7.0", "4|1.0"}}, {"6", {"3|7.0"}}};
    for (const auto& [bound, rows] : runs) {
      std::vector<std::string> got;
      ASSERT_EQ(session.executePrepared({SQLNumConst::fromString(bound, 0)}, &got).error, "") << bound;
      EXPECT_EQ(got, rows) << bound;
    }
  }
  SQLQuery::setArrivalGrouping(true);
}

// A query and its rows (in the query's order) as the tables stand, and
// with the running transaction's changes.
struct CountCase {
  std::string sql;
  std::vector<std::string> rows;
  std::vector<std::string> changed;
};

// Every case grouped as the rows arrive and with all rows stored: its rows,
// then, after BEGIN and the changes, those the transaction's changes give;
// rolled back at the end.
void expectCountCases(testing::SqlSession& session, std::span<const CountCase> cases,
                      std::initializer_list<const char*> changes) {
  for (const bool changed : {false, true}) {
    if (changed) {
      ASSERT_EQ(session.run("BEGIN").error, "");
      for (const char* change : changes) ASSERT_EQ(session.run(change).error, "") << change;
    }
    for (const bool arrival : {false, true}) {
      SQLQuery::setArrivalGrouping(arrival);
      for (const CountCase& c : cases) {
        SCOPED_TRACE(c.sql + (arrival ? " (grouped as rows arrive)" : " (all rows stored)") +
                     (changed ? ", changed in the transaction" : ""));
        std::vector<std::string> rows;
        ASSERT_EQ(session.query(c.sql, &rows).error, "");
        EXPECT_EQ(rows, changed ? c.changed : c.rows);
      }
    }
  }
  ASSERT_EQ(session.run("ROLLBACK").error, "");
  SQLQuery::setArrivalGrouping(true);
}

// Counts over an outer join (the null row of a key without partners counts
// for COUNT(*) alone), of INTEGER fields, NULLs, NUMERIC fields and texts
// (the empty text counts as NULL), a count in HAVING alone, a column that
// a count and a sum read or that the select list repeats; then ORDER BY
// after the grouping, in the order of the grouped keys or another. The
// parent table is written in the order of its key, the other table not:
// every query runs grouped as the rows arrive and with all rows stored,
// also while the running transaction holds changed and new rows of the
// counted table.
TEST(ArrivalGrouping, CountsAndOrderAfterGroupingGiveTheRowsOfStoringEveryRow) {
  testing::SqlSession session;
  loadTables(session,
             {{"P", {{"PK", 0, true}, {"PT", 3}}, {{num(1), str("A")}, {num(2), str("B")}, {num(3), str("A")},
                                                    {num(4), str("C")}, {num(5), str("B")}, {num(6), str("A")}}},
              {"C",
               {{"CK", 0, true}, {"CV", 0}, {"CN", 0, false, "NUMERIC(9,2)"}, {"CT", 3}},
               {{num(1), num(10), dec("1.50"), str("X")},
                {num(3), null(), dec("2.00"), str("Y")},
                {num(1), num(11), null(), str("")},
                {num(4), num(12), dec("0.25"), str("Z")},
                {num(3), num(13), null(), str("Y")},
                {num(1), null(), dec("3.75"), str("X")},
                {num(6), num(14), dec("1.00"), null()},
                {num(4), num(15), dec("2.50"), str("Z")},
                {num(4), num(16), null(), null()}}}});
  const auto outer = [](const char* select, const char* rest) {
    return std::string(select) + " FROM P, C WHERE P.PK = C.CK(+) " + rest;
  };
  const CountCase cases[] = {
      {outer("SELECT P.PK, COUNT(C.CV), COUNT(*), COUNT(C.CN), COUNT(C.CT)", "GROUP BY P.PK ORDER BY P.PK"),
       {"1|2|3|2|2", "2|0|1|0|0", "3|1|2|1|2", "4|3|3|2|2", "5|0|1|0|0", "6|1|1|1|0"},
       {"1|2|3|2|2", "2|0|1|0|0", "3|1|2|1|2", "4|2|3|2|2", "5|1|1|0|0", "6|1|1|1|0"}},
      {outer("SELECT P.PK, COUNT(C.CV), COUNT(*)", "GROUP BY P.PK ORDER BY P.PK DESC"),
       {"6|1|1", "5|0|1", "4|3|3", "3|1|2", "2|0|1", "1|2|3"},
       {"6|1|1", "5|1|1", "4|2|3", "3|1|2", "2|0|1", "1|2|3"}},
      {outer("SELECT P.PK, COUNT(*)", "GROUP BY P.PK HAVING COUNT(C.CV) > 1"), {"1|3", "4|3"}, {"1|3", "4|3"}},
      {outer("SELECT P.PT, COUNT(C.CV), COUNT(*)", "GROUP BY P.PT"),
       {"A|4|6", "B|0|2", "C|3|3"},
       {"A|4|6", "B|1|2", "C|2|3"}},
      {outer("SELECT P.PK, COUNT(C.CV)", "GROUP BY P.PK HAVING SUM(C.CV) > 20"), {"1|2", "4|3"}, {"1|2", "4|2"}},
      {outer("SELECT P.PK, P.PT, COUNT(C.CT)", "GROUP BY P.PK, P.PT ORDER BY P.PK"),
       {"1|A|2", "2|B|0", "3|A|2", "4|C|2", "5|B|0", "6|A|0"},
       {"1|A|2", "2|B|0", "3|A|2", "4|C|2", "5|B|0", "6|A|0"}},
      {outer("SELECT P.PT, P.PK, COUNT(C.CV)", "GROUP BY P.PT, P.PK ORDER BY P.PT"),
       {"A|1|2", "A|3|1", "A|6|1", "B|2|0", "B|5|0", "C|4|3"},
       {"A|1|2", "A|3|1", "A|6|1", "B|2|0", "B|5|1", "C|4|2"}},
      {outer("SELECT P.PT, P.PK, COUNT(C.CV)", "GROUP BY P.PT, P.PK ORDER BY P.PT DESC"),
       {"C|4|3", "B|2|0", "B|5|0", "A|1|2", "A|3|1", "A|6|1"},
       {"C|4|2", "B|2|0", "B|5|1", "A|1|2", "A|3|1", "A|6|1"}},
      {outer("SELECT P.PK, COUNT(C.CV)", "GROUP BY P.PK ORDER BY 2, 1"),
       {"2|0", "5|0", "3|1", "6|1", "1|2", "4|3"},
       {"2|0", "3|1", "5|1", "6|1", "1|2", "4|2"}},
      {"SELECT C.CV, COUNT(C.CV) FROM C GROUP BY C.CV",
       {"NULL|0", "10|1", "11|1", "12|1", "13|1", "14|1", "15|1", "16|1"},
       {"NULL|0", "10|1", "11|1", "13|1", "14|1", "15|1", "16|1", "20|1"}},
      {"SELECT C.CK, COUNT(C.CV), COUNT(C.CN), COUNT(*) FROM C GROUP BY C.CK ORDER BY C.CK",
       {"1|2|2|3", "3|1|1|2", "4|3|2|3", "6|1|1|1"},
       {"1|2|2|3", "3|1|1|2", "4|2|2|3", "5|1|0|1", "6|1|1|1"}},
  };
  expectCountCases(session, cases,
                   {"UPDATE C SET CV = NULL WHERE CV = 12", "INSERT INTO C (CK, CV) VALUES (5, 20)"});
}

// Counts beside a rising key of the head: the head's later joined rows
// add to their group's counts without a row of their own. A committed
// delete keeps its index entries, a delete, an update of the joined key and
// an insert of the running transaction change what the search finds, and a
// counted field turns NULL between counted ones; counts listed twice count
// twice each. Every query runs grouped as the rows arrive and with all rows
// stored.
TEST(ArrivalGrouping, CountsBesideARisingHeadKeyFollowDeletesAndChanges) {
  testing::SqlSession session;
  loadTables(session, {{"P", {{"PK", 0, true}}, {{num(1)}, {num(2)}, {num(3)}, {num(4)}}},
                       {"C",
                        {{"CK", 0, true}, {"CV", 0}},
                        {{num(1), num(10)},
                         {num(2), num(20)},
                         {num(1), num(11)},
                         {num(1), num(12)},
                         {num(2), null()},
                         {num(4), num(40)},
                         {num(1), num(13)}}}});
  ASSERT_EQ(session.run("DELETE FROM C WHERE CV = 11").error, "");
  const CountCase cases[] = {
      {"SELECT P.PK, COUNT(C.CV), COUNT(*) FROM P, C WHERE P.PK = C.CK(+) GROUP BY P.PK ORDER BY P.PK",
       {"1|3|3", "2|1|2", "3|0|1", "4|1|1"},
       {"1|0|1", "2|1|2", "3|1|1", "4|2|2"}},
      {"SELECT P.PK, COUNT(*), COUNT(C.CV), COUNT(*), COUNT(C.CV) FROM P, C WHERE P.PK = C.CK(+) GROUP BY P.PK",
       {"1|3|3|3|3", "2|2|1|2|1", "3|1|0|1|0", "4|1|1|1|1"},
       {"1|1|0|1|0", "2|2|1|2|1", "3|1|1|1|1", "4|2|2|2|2"}},
      {"SELECT P.PK, COUNT(C.CV) FROM P, C WHERE P.PK = C.CK(+) GROUP BY P.PK",
       {"1|3", "2|1", "3|0", "4|1"},
       {"1|0", "2|1", "3|1", "4|2"}},
  };
  expectCountCases(session, cases,
                   {"DELETE FROM C WHERE CV = 12", "UPDATE C SET CV = NULL WHERE CV = 13",
                    "UPDATE C SET CK = 4 WHERE CV = 10", "INSERT INTO C (CK, CV) VALUES (3, 30)"});
}

// The joined rows a head record's search finds are counted from the
// search's hits once a table shows no deleted record, whole numbers in the
// searched and counted fields and a tag that holds each record under its
// number (from the second run on, under an unchanged table): the counts
// stay those of reading every row when a record is deleted, a counted
// field is NULL, the running transaction changed the table, the table
// changed since the count was proven, and when the tag holds records under
// numbers their fields no longer spell (bytes written by another program).
TEST(ArrivalGrouping, JoinedRowsCountedFromTheSearchAreTheRowsRead) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE P (PK INTEGER INDEX)").error, "");
  ASSERT_EQ(session.run("CREATE TABLE C (CV INTEGER, CK INTEGER INDEX)").error, "");
  for (int k = 1; k <= 5; ++k) ASSERT_EQ(session.run("INSERT INTO P (PK) VALUES (" + std::to_string(k) + ")").error, "");
  const int keys[] = {1, 1, 2, 1, 3, 1, 2, 4, 1, 3, 2, 1};
  for (int i = 0; i < static_cast<int>(std::size(keys)); ++i) {
    ASSERT_EQ(session.run("INSERT INTO C (CV, CK) VALUES (" + std::to_string(10 + i) + ", " + std::to_string(keys[i]) + ")").error,
              "");
  }
  const char* const queries[] = {
      "SELECT P.PK, COUNT(C.CV), COUNT(*) FROM P, C WHERE P.PK = C.CK(+) GROUP BY P.PK ORDER BY P.PK",
      "SELECT P.PK, COUNT(*), COUNT(C.CK), COUNT(*) FROM P, C WHERE P.PK = C.CK(+) GROUP BY P.PK",
      "SELECT P.PK, COUNT(C.CV) FROM P, C WHERE C.CK = P.PK GROUP BY P.PK",
      "SELECT P.PK, COUNT(C.CV), COUNT(*) FROM P, P Q, C WHERE P.PK = Q.PK AND Q.PK = C.CK(+) GROUP BY P.PK",
  };
  // Each query's rows with every row stored, then three runs grouped as the
  // rows arrive.
  auto expectCountsOfTheRowsRead = [&](const char* state) {
    for (const char* sql : queries) {
      SCOPED_TRACE(std::string(sql) + " (" + state + ")");
      std::vector<std::string> stored;
      SQLQuery::setArrivalGrouping(false);
      ASSERT_EQ(session.query(sql, &stored).error, "");
      SQLQuery::setArrivalGrouping(true);
      for (int run = 0; run < 3; ++run) {
        std::vector<std::string> rows;
        ASSERT_EQ(session.query(sql, &rows).error, "");
        EXPECT_EQ(rows, stored) << "run " << run;
      }
    }
  };
  const std::vector<std::string> allLive = {"1|6|6", "2|3|3", "3|2|2", "4|1|1", "5|0|1"};
  EXPECT_EQ(session.rowsOrError(queries[0]), allLive);
  expectCountsOfTheRowsRead("every record live");
  EXPECT_EQ(session.rowsOrError(queries[0]), allLive);
  ASSERT_EQ(session.run("UPDATE C SET CV = NULL WHERE CV = 13").error, "");
  expectCountsOfTheRowsRead("a NULL counted");
  EXPECT_EQ(session.rowsOrError(queries[0]), (std::vector<std::string>{"1|5|6", "2|3|3", "3|2|2", "4|1|1", "5|0|1"}));
  ASSERT_EQ(session.run("UPDATE C SET CV = 13 WHERE CV IS NULL").error, "");
  ASSERT_EQ(session.run("DELETE FROM C WHERE CV = 20").error, "");
  expectCountsOfTheRowsRead("a record deleted");
  ASSERT_EQ(session.run("ALTER TABLE C PACK").error, "");
  expectCountsOfTheRowsRead("packed");
  ASSERT_EQ(session.run("BEGIN").error, "");
  ASSERT_EQ(session.run("INSERT INTO C (CV, CK) VALUES (30, 5)").error, "");
  ASSERT_EQ(session.run("UPDATE C SET CK = 4 WHERE CV = 10").error, "");
  ASSERT_EQ(session.run("DELETE FROM C WHERE CV = 21").error, "");
  expectCountsOfTheRowsRead("changed by the transaction");
  EXPECT_EQ(session.rowsOrError(queries[0]), (std::vector<std::string>{"1|4|4", "2|2|2", "3|2|2", "4|2|2", "5|1|1"}));
  ASSERT_EQ(session.run("COMMIT").error, "");
  expectCountsOfTheRowsRead("committed");
  EXPECT_EQ(session.rowsOrError(queries[0]), (std::vector<std::string>{"1|4|4", "2|2|2", "3|2|2", "4|2|2", "5|1|1"}));
  // CK is the last field: two of the first four even records get another
  // key, spelt behind the tag, which still holds their old numbers.
  ASSERT_EQ(session.run("ALTER TABLE C PACK").error, "");
  session.reconnect();
  const char* const spelt[] = {"         1", "         2", "         1", "         1"};
  ASSERT_TRUE(testing::writeOverEverySecondRecord(session.dir().path() + "/c.dbf", spelt, 10));
  expectCountsOfTheRowsRead("keys written behind the tag");
  EXPECT_EQ(session.rowsOrError(queries[0]), (std::vector<std::string>{"1|3|3", "2|2|2", "3|2|2", "4|1|1", "5|1|1"}));
  ASSERT_EQ(session.run("ALTER TABLE C REINDEX").error, "");
  expectCountsOfTheRowsRead("reindexed");
  EXPECT_EQ(session.rowsOrError(queries[0]), (std::vector<std::string>{"1|4|4", "2|3|3", "3|2|2", "4|1|1", "5|1|1"}));
}

// A stored result stops sharing the values of a column that proved nearly
// all distinct over its first few thousand rows: the equal values that come
// later are separate constants, and grouping, DISTINCT and ordering must
// still treat them as equal.
TEST(ArrivalGrouping, ValuesMetAgainAfterALongDistinctRunAreEqual) {
  constexpr int32_t kDistinct = 5000;
  constexpr int32_t kRows = 6000;  // keys 0..999 come twice, the second time past the first 5,000 rows
  testing::SqlSession session;
  // A few statements make the rows (each statement costs a heap compaction
  // in the checked build): doubling up to 4,096 keys, the rest up to 5,000,
  // then the first 1,000 again.
  const std::vector<std::string> statements = {
      "CREATE TABLE R (RK INTEGER, RN INTEGER)", "INSERT INTO R (RK, RN) VALUES (0, -1)"};
  for (const std::string& s : statements) ASSERT_EQ(session.run(s).error, "") << s;
  for (int32_t n = 1; n < 4096; n *= 2) {
    const std::string s = "INSERT INTO R (RK, RN) SELECT RK + " + std::to_string(n) + ", RN - " + std::to_string(n) + " FROM R";
    ASSERT_EQ(session.run(s).error, "") << s;
  }
  ASSERT_EQ(session.run("INSERT INTO R (RK, RN) SELECT RK + 4096, RN - 4096 FROM R WHERE RK < 904").error, "");
  ASSERT_EQ(session.run("INSERT INTO R (RK, RN) SELECT RK, RN FROM R WHERE RK < 1000").error, "");
  struct Case {
    const char* sql;
    size_t count;
    std::vector<std::string> head;  // the first rows
  };
  const Case cases[] = {
      {"SELECT RK, COUNT(*) FROM R GROUP BY RK HAVING COUNT(*) > 1", 1000, {"0|2", "1|2"}},
      // A column beside the key whose values prove nearly all distinct.
      {"SELECT RK, MIN(RN), SUM(RN), COUNT(*) FROM R GROUP BY RK HAVING COUNT(*) > 1", 1000, {"0|-1|-2|2", "1|-2|-4|2"}},
      {"SELECT RN, COUNT(*) FROM R GROUP BY RN HAVING COUNT(*) > 1 ORDER BY 1", 1000, {"-1000|2", "-999|2"}},
      {"SELECT DISTINCT RN FROM R ORDER BY 1 DESC", kDistinct, {"-1", "-2"}},
      {"SELECT RN, RK FROM R ORDER BY RN DESC, RK", kRows, {"-1|0", "-1|0", "-2|1", "-2|1"}},
  };
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.sql) + (arrival ? " (grouped as rows arrive)" : " (all rows stored)"));
      std::vector<std::string> rows;
      ASSERT_EQ(session.query(c.sql, &rows).error, "");
      EXPECT_EQ(rows.size(), c.count);
      rows.resize(std::min(rows.size(), c.head.size()));
      EXPECT_EQ(rows, c.head);
    }
  }
  SQLQuery::setArrivalGrouping(true);
}

// A key without a value on some rows (YEAR of a TIME has none) among keys
// that rise and then fall: grouped as the rows arrived, the group of no
// value broke the query once the keys fell; it is one group, as it is when
// every row is stored first.
TEST(ArrivalGrouping, KeyWithoutAValueAmongRisingKeys) {
  testing::SqlSession session;
  ASSERT_EQ(session.run("CREATE TABLE NK (K INTEGER, TI TIME)").error, "");
  for (const char* k : {"2", "3", "1", "2", "5"}) {
    ASSERT_EQ(session.run(std::string("INSERT INTO NK (K, TI) VALUES (") + k + ", {t '10:11:12'})").error, "");
  }
  const GroupCase cases[] = {
      {"SELECT DISTINCT DECODE(K, 1, YEAR(TI), K) FROM NK", {"NULL", "2", "3", "5"}, ""},
      {"SELECT DECODE(K, 1, YEAR(TI), K), COUNT(*) FROM NK GROUP BY 1", {"NULL|1", "2|2", "3|1", "5|1"}, ""},
  };
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    for (const GroupCase& c : cases) {
      std::vector<std::string> rows;
      EXPECT_EQ(session.query(c.sql, &rows).error, c.error) << c.sql;
      EXPECT_EQ(rows, c.rows) << c.sql << (arrival ? " (grouped as rows arrive)" : " (all rows stored)");
    }
  }
  SQLQuery::setArrivalGrouping(true);
}

// Each group's set of distinct values grows far past its first buckets,
// one group's set after another's and all at once, keeping every value:
// the counts and sums of the distinct values, in the order of the groups,
// are those of the values themselves, grouped both ways.
TEST(ArrivalGrouping, DistinctSetsGrowingWithTheirGroupsKeepEveryValue) {
  testing::SqlSession session;
  TableSpec d{"DSETS", {{"DK", 0}, {"DV", 0}, {"DT", 8}}, {}};
  constexpr int32_t kRows = 2400;
  std::vector<std::set<int32_t>> seen(3);
  for (int32_t i = 0; i < kRows; ++i) {
    const int32_t value = (i * 7) % 1500;
    d.rows.push_back({num(i % 3), num(value), str(("t" + std::to_string(value % 700)).c_str())});
    seen[static_cast<size_t>(i % 3)].insert(value);
  }
  loadTables(session, {d});
  std::vector<std::string> expected;
  std::set<int32_t> all;
  for (size_t k = 0; k < seen.size(); ++k) {
    int64_t sum = 0;
    for (const int32_t v : seen[k]) sum += v;
    expected.push_back(std::to_string(k) + "|" + std::to_string(seen[k].size()) + "|" + std::to_string(sum));
    all.insert(seen[k].begin(), seen[k].end());
  }
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    SCOPED_TRACE(arrival ? "grouped as rows arrive" : "all rows stored");
    std::vector<std::string> rows;
    const char* grouped = "SELECT DK, COUNT(DISTINCT DV), SUM(DISTINCT DV) FROM DSETS GROUP BY DK ORDER BY 1";
    EXPECT_EQ(session.query(grouped, &rows).error, "");
    EXPECT_EQ(rows, expected);
    rows.clear();
    EXPECT_EQ(session.query("SELECT COUNT(DISTINCT DV), COUNT(DISTINCT DT), COUNT(*) FROM DSETS", &rows).error, "");
    EXPECT_EQ(rows, std::vector<std::string>{std::to_string(all.size()) + "|700|" + std::to_string(kRows)});
  }
  SQLQuery::setArrivalGrouping(true);
}

// Sums that change their form within a group, each group's state kept
// apart while others grow: an INTEGER sum passing the 32-bit range goes on
// as a NUMERIC, an average of NUMERICs passing their range goes on in
// doubles, a NUMERIC sum takes INTEGERs; the groups interleave, so each
// state is put away and taken up again in every form.
TEST(ArrivalGrouping, SumsChangingFormInEachGroup) {
  testing::SqlSession session;
  TableSpec t{"SUMS", {{"SK", 0}, {"SI", 0}, {"SN", 0, false, "NUMERIC(18,1)"}}, {}};
  const std::vector<std::vector<Cell>> rows = {
      {num(1), num(2147483647), dec("0.5")},  {num(2), num(5), dec("99999999999999990.0")},
      {num(3), null(), dec("1.5")},           {num(1), num(1), dec("1.0")},
      {num(2), num(-7), dec("99999999999999990.0")}, {num(3), num(4), null()},
      {num(1), num(2147483647), dec("-0.5")}, {num(2), num(3), dec("99999999999999990.0")},
  };
  t.rows = rows;
  loadTables(session, {t});
  const GroupCase cases[] = {
      {"SELECT SK, SUM(SI), AVG(SI), COUNT(SI), AVG(SN), COUNT(*) FROM SUMS GROUP BY SK",
       {"1|4294967295.0|1431655765.0|3|0.333|3", "2|1|0.333333|3|99999999999999984.0|3", "3|4|4.0|1|1.500|2"}, ""},
      {"SELECT SK, SUM(SN + SI) FROM SUMS WHERE SK <> 2 GROUP BY SK", {"1|4294967296.0", "3|NULL"}, ""},
  };
  for (const bool arrival : {false, true}) {
    SQLQuery::setArrivalGrouping(arrival);
    for (const GroupCase& c : cases) {
      SCOPED_TRACE(std::string(c.sql) + (arrival ? " (grouped as rows arrive)" : " (all rows stored)"));
      std::vector<std::string> got;
      EXPECT_EQ(session.query(c.sql, &got).error, c.error);
      EXPECT_EQ(got, c.rows);
    }
  }
  SQLQuery::setArrivalGrouping(true);
}

// One INTEGER key finds its group by number: keys rising at first (groups
// made without a look into any table), then falling back to keys met before
// and new ones, past the tables' first sizes, with NULLs, negative keys and
// keys of nine digits among them; the same key as an expression, as a
// column of a query in FROM, beside a text key of the same digits and a key
// with decimals (which keep the way of constants). Each query gives the rows
// it gives with every row stored first.
TEST(ArrivalGrouping, IntegerKeysFoundByNumberGiveTheRowsOfStoringEveryRow) {
  testing::SqlSession session;
  TableSpec t{"NUMK", {{"NK", 0}, {"NV", 0}, {"NT", 12}, {"ND", 0, false, "NUMERIC(9,1)"}}, {}};
  constexpr int32_t kRising = 150;
  constexpr int32_t kRows = 900;
  for (int32_t i = 0; i < kRows; ++i) {
    int32_t key = i < kRising ? i * 3 : (i * 37) % 500 - 100;
    if (i % 97 == 5) key = i % 2 == 0 ? 999999999 : -999999999;
    const bool noKey = i > kRising && i % 41 == 0;
    t.rows.push_back({noKey ? null() : num(key), num(i), str(std::to_string(key % 250).c_str()),
                      dec((std::to_string(key % 60) + ".5").c_str())});
  }
  loadTables(session, {t});
  const char* const queries[] = {
      "SELECT NK, COUNT(*), SUM(NV), MIN(NT) FROM NUMK GROUP BY NK",
      "SELECT NK, COUNT(*) FROM NUMK GROUP BY NK ORDER BY 2 DESC, 1",
      "SELECT DISTINCT NK FROM NUMK",
      "SELECT DISTINCT NK FROM NUMK ORDER BY 1 DESC",
      "SELECT NK * 2 AS E, COUNT(*), MAX(NV) FROM NUMK GROUP BY E",
      "SELECT DISTINCT NK - 1 FROM NUMK ORDER BY 1",
      "SELECT Q.XK, COUNT(*) FROM (SELECT NK AS XK FROM NUMK WHERE NV > 10) Q GROUP BY Q.XK",
      "SELECT NT, COUNT(*), SUM(NV) FROM NUMK GROUP BY NT",
      "SELECT ND, COUNT(*) FROM NUMK GROUP BY ND",
      "SELECT NVL(NK, ND) AS M, COUNT(*) FROM NUMK GROUP BY M",
      "SELECT NK, COUNT(*) FROM NUMK GROUP BY NK HAVING COUNT(*) > 2",
  };
  for (const char* sql : queries) expectSameRowsBothWays(session, sql, 40);
}

// Counts and sums of whole number fields over many groups, each group's
// values changing form at another place: a NULL first or between them, an
// INTEGER sum passing the 32-bit range, a value of more than 32 bits first,
// last or between INTEGERs. The table is read with its keys scrambled and
// with them rising; the aggregates are shown, kept by HAVING and ordered
// by, and give the rows they give with every row stored first.
TEST(ArrivalGrouping, CountsAndSumsChangingFormAtEveryPlaceOfTheirGroups) {
  testing::SqlSession session;
  const std::vector<ColumnDef> columns = {{"TK", 0}, {"TI", 0}, {"TV", 0, false, "NUMERIC(12,0)"}};
  TableSpec scrambled{"TALLYS", columns, {}};
  TableSpec rising{"TALLYR", columns, {}};
  constexpr int32_t kGroups = 300;
  for (int32_t g = 0; g < kGroups; ++g) {
    const int32_t last = g % 5;
    for (int32_t r = 0; r <= last; ++r) {
      Cell i = num(g * 10 + r);
      if (g % 7 == 0 && r == 1) i = num(2147483000);
      if (g % 11 == 3 && r == 0) i = null();
      Cell v = num(-g + r * 3);
      if ((g % 6 == 2 && r == last) || (g % 6 == 4 && r == 0) || (g % 6 == 5 && r == 1)) v = dec("99999999999");
      if (g % 13 == 6 && r == last / 2) v = null();
      rising.rows.push_back({num(g), i, v});
    }
  }
  for (size_t k = 0; k < rising.rows.size(); ++k) scrambled.rows.push_back(rising.rows[(k * 7919) % rising.rows.size()]);
  loadTables(session, {scrambled, rising});
  const char* const queries[] = {
      "SELECT TK, COUNT(*), COUNT(TI), SUM(TI), AVG(TI), COUNT(TV), SUM(TV), AVG(TV) FROM {t} GROUP BY TK",
      "SELECT TK, SUM(TI), SUM(TV) FROM {t} GROUP BY TK HAVING SUM(TV) > 100",
      "SELECT TK, COUNT(TV), SUM(TI) FROM {t} GROUP BY TK HAVING COUNT(*) > 2",
      "SELECT TK, SUM(TV), COUNT(*) FROM {t} GROUP BY TK ORDER BY 2 DESC, 1",
      "SELECT COUNT(*), COUNT(TI), SUM(TI), SUM(TV) FROM {t}",
  };
  for (const char* table : {"TALLYS", "TALLYR"}) {
    for (const char* query : queries) expectSameRowsBothWays(session, replaceMarks(query, {{"{t}", table}}));
  }
}

}  // namespace
}  // namespace lomasql::querytest
