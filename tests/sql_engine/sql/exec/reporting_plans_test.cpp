// The reporting queries over a small schema of order-entry tables: NATION,
// SUPPLIER, CUSTOMER, ORDERS and LINEITEM, every key, foreign key and date
// indexed, in proportions that give the plans the full-size workload gets
// (suppliers many enough that a supplier's lines are few, as they are
// there). Each query's plan (the order of the tables and what each step
// searches) is pinned, so that a plan that turns worse shows here, and its
// rows are those SQLite gives for the same tables.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {
namespace {

using Lines = std::vector<std::string>;

// Columns of each table in the order db.rows() gives them, with the
// SQLite type of each ('i' integer, 'n' number, 't' text, 'd' date).
struct Table {
  // Used three ways: as the table asked for from db_->rows(), as the name in SQLite's CREATE
  // TABLE, and in its INSERT statements.
  const char* name;
  // copyToSqlite() also derives SQLite's column list from this text, taking what lies between the
  // first '(' and the last ')'. A constraint or type added here must therefore be understood by
  // both engines.
  const char* create;  // the engine's CREATE TABLE
  // One letter per column, in the order of the CREATE TABLE: "iti" for NATION is key, name,
  // region. With a letter too few, the copied INSERT has fewer values than the table has columns
  // and SQLite refuses it. Only 't' and 'd' change how a value is written; 'i' and 'n' are both
  // pasted as bare numbers.
  const char* kinds;
};
// load() creates the tables in this order and later copies them in the same order. A table added
// here is created and copied without further code, but it stays empty until load() also fills it.
const Table kTables[] = {
    {"NATION", "CREATE TABLE NATION (N_NATIONKEY INTEGER INDEX, N_NAME CHAR(25), N_REGIONKEY INTEGER INDEX)", "iti"},
    {"SUPPLIER", "CREATE TABLE SUPPLIER (S_SUPPKEY INTEGER INDEX, S_NATIONKEY INTEGER INDEX)", "ii"},
    {"CUSTOMER",
     "CREATE TABLE CUSTOMER (C_CUSTKEY INTEGER INDEX, C_NAME CHAR(25), C_NATIONKEY INTEGER INDEX, C_MKTSEGMENT CHAR(10))",
     "itit"},
    {"ORDERS",
     "CREATE TABLE ORDERS (O_ORDERKEY INTEGER INDEX, O_CUSTKEY INTEGER INDEX, O_TOTALPRICE NUMERIC(15,2), "
     "O_ORDERDATE DATE INDEX, O_ORDERPRIORITY CHAR(15), O_SHIPPRIORITY INTEGER)",
     "iindti"},
    {"LINEITEM",
     "CREATE TABLE LINEITEM (L_ORDERKEY INTEGER INDEX, L_SUPPKEY INTEGER INDEX, L_QUANTITY NUMERIC(15,2), "
     "L_EXTENDEDPRICE NUMERIC(15,2), L_DISCOUNT NUMERIC(15,2), L_TAX NUMERIC(15,2), L_RETURNFLAG CHAR(1), "
     "L_LINESTATUS CHAR(1), L_SHIPDATE DATE INDEX, L_COMMITDATE DATE, L_RECEIPTDATE DATE, L_COMMENT VARCHAR(44))",
     "iinnnnttdddt"},
};

// One query in the two dialects with the plan expected of the engine. The two texts must ask for
// the same columns in the same order, as the rows are compared cell by cell.
struct Query {
  const char* name;
  // Whether this text contains "ORDER BY" anywhere, a subquery included, decides if the order of
  // the rows is compared as well.
  const char* engine;
  const char* sqlite;  // null: the same text
  // Every newline of the engine's plan becomes ';', so the text ends with ';' too, and the two
  // blanks before a condition stay. '!' marks a condition searched through an index, '?' one
  // tested on each row.
  const char* plan;    // the plan, its lines joined by ';'
};

// The queries of the JDBC reporting workload; for SQLite with ANSI joins
// and dates as texts.
// clang-format off
const Query kQueries[] = {
  {"GROUP BY 2 keys over lineitem",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), "
   "SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT) * (1 + L_TAX)), "
   "AVG(L_QUANTITY), AVG(L_EXTENDEDPRICE), AVG(L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE <= {d '1998-09-02'} GROUP BY L_RETURNFLAG, L_LINESTATUS "
   "ORDER BY L_RETURNFLAG, L_LINESTATUS",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), "
   "SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT) * (1 + L_TAX)), "
   "AVG(L_QUANTITY), AVG(L_EXTENDEDPRICE), AVG(L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE <= '1998-09-02' GROUP BY L_RETURNFLAG, L_LINESTATUS "
   "ORDER BY L_RETURNFLAG, L_LINESTATUS",
   "LINEITEM;  !L_SHIPDATE <= D'1998-9-2';"},
  {"one-year range with SUM",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE >= {d '1994-01-01'} AND L_SHIPDATE < {d '1995-01-01'} "
   "AND L_DISCOUNT BETWEEN 0.05 AND 0.07 AND L_QUANTITY < 24",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE >= '1994-01-01' AND L_SHIPDATE < '1995-01-01' "
   "AND L_DISCOUNT BETWEEN 0.05 AND 0.07 AND L_QUANTITY < 24",
   "LINEITEM;  !L_SHIPDATE >= D'1994-1-1' AND L_SHIPDATE < D'1995-1-1';  ?L_QUANTITY < 24;"
   "  ?L_DISCOUNT >= 0.05 AND L_DISCOUNT <= 0.07;"},
  {"3-table join, GROUP BY, ORDER BY",
   "SELECT L.L_ORDERKEY, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), O.O_ORDERDATE, O.O_SHIPPRIORITY "
   "FROM CUSTOMER C, ORDERS O, LINEITEM L WHERE C.C_MKTSEGMENT = 'BUILDING' "
   "AND C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY "
   "AND O.O_ORDERDATE < {d '1995-03-15'} AND L.L_SHIPDATE > {d '1995-03-15'} "
   "GROUP BY L.L_ORDERKEY, O.O_ORDERDATE, O.O_SHIPPRIORITY ORDER BY 2 DESC, 3",
   "SELECT L.L_ORDERKEY, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), O.O_ORDERDATE, O.O_SHIPPRIORITY "
   "FROM CUSTOMER C JOIN ORDERS O ON C.C_CUSTKEY = O.O_CUSTKEY "
   "JOIN LINEITEM L ON L.L_ORDERKEY = O.O_ORDERKEY WHERE C.C_MKTSEGMENT = 'BUILDING' "
   "AND O.O_ORDERDATE < '1995-03-15' AND L.L_SHIPDATE > '1995-03-15' "
   "GROUP BY L.L_ORDERKEY, O.O_ORDERDATE, O.O_SHIPPRIORITY ORDER BY 2 DESC, 3",
   "O;  !O.O_ORDERDATE < D'1995-3-15';C;  !C.C_CUSTKEY = O.O_CUSTKEY;  ?C.C_MKTSEGMENT = 'BUILDING';"
   "L;  !L.L_ORDERKEY = O.O_ORDERKEY;  ?L.L_SHIPDATE > D'1995-3-15';"},
  {"5-table join, GROUP BY",
   "SELECT N.N_NAME, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)) "
   "FROM CUSTOMER C, ORDERS O, LINEITEM L, SUPPLIER S, NATION N "
   "WHERE C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY AND L.L_SUPPKEY = S.S_SUPPKEY "
   "AND C.C_NATIONKEY = S.S_NATIONKEY AND S.S_NATIONKEY = N.N_NATIONKEY AND N.N_REGIONKEY = 2 "
   "AND O.O_ORDERDATE >= {d '1994-01-01'} AND O.O_ORDERDATE < {d '1995-01-01'} "
   "GROUP BY N.N_NAME ORDER BY 2 DESC",
   "SELECT N.N_NAME, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)) "
   "FROM CUSTOMER C JOIN ORDERS O ON C.C_CUSTKEY = O.O_CUSTKEY "
   "JOIN LINEITEM L ON L.L_ORDERKEY = O.O_ORDERKEY "
   "JOIN SUPPLIER S ON L.L_SUPPKEY = S.S_SUPPKEY AND C.C_NATIONKEY = S.S_NATIONKEY "
   "JOIN NATION N ON S.S_NATIONKEY = N.N_NATIONKEY WHERE N.N_REGIONKEY = 2 "
   "AND O.O_ORDERDATE >= '1994-01-01' AND O.O_ORDERDATE < '1995-01-01' "
   "GROUP BY N.N_NAME ORDER BY 2 DESC",
   "O;  !O.O_ORDERDATE >= D'1994-1-1' AND O.O_ORDERDATE < D'1995-1-1';C;  !C.C_CUSTKEY = O.O_CUSTKEY;"
   "L;  !L.L_ORDERKEY = O.O_ORDERKEY;S;  !S.S_SUPPKEY = L.L_SUPPKEY;  ?S.S_NATIONKEY = C.C_NATIONKEY;"
   "N;  !N.N_REGIONKEY = 2;  !N.N_NATIONKEY = S.S_NATIONKEY;"},
  {"IN (SELECT ... GROUP BY ... HAVING SUM > 250)",
   "SELECT C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE, SUM(L.L_QUANTITY) "
   "FROM CUSTOMER C, ORDERS O, LINEITEM L WHERE O.O_ORDERKEY IN "
   "(SELECT L2.L_ORDERKEY FROM LINEITEM L2 GROUP BY L2.L_ORDERKEY HAVING SUM(L2.L_QUANTITY) > 250) "
   "AND C.C_CUSTKEY = O.O_CUSTKEY AND O.O_ORDERKEY = L.L_ORDERKEY "
   "GROUP BY C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE ORDER BY 5 DESC, 4",
   "SELECT C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE, SUM(L.L_QUANTITY) "
   "FROM CUSTOMER C JOIN ORDERS O ON C.C_CUSTKEY = O.O_CUSTKEY "
   "JOIN LINEITEM L ON O.O_ORDERKEY = L.L_ORDERKEY WHERE O.O_ORDERKEY IN "
   "(SELECT L2.L_ORDERKEY FROM LINEITEM L2 GROUP BY L2.L_ORDERKEY HAVING SUM(L2.L_QUANTITY) > 250) "
   "GROUP BY C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE ORDER BY 5 DESC, 4",
   "O;  !O.O_ORDERKEY IN ((SELECT L2.L_ORDERKEY FROM LINEITEM L2 GROUP BY L2.L_ORDERKEY HAVING sum(L2.L_QUANTITY) > 250));"
   "L;  !L.L_ORDERKEY = O.O_ORDERKEY;C;  !C.C_CUSTKEY = O.O_CUSTKEY;"},
  {"outer join, counts per customer",
   "SELECT C.C_CUSTKEY, COUNT(O.O_ORDERKEY) FROM CUSTOMER C, ORDERS O "
   "WHERE C.C_CUSTKEY = O.O_CUSTKEY(+) GROUP BY C.C_CUSTKEY",
   "SELECT C.C_CUSTKEY, COUNT(O.O_ORDERKEY) FROM CUSTOMER C LEFT JOIN ORDERS O "
   "ON C.C_CUSTKEY = O.O_CUSTKEY GROUP BY C.C_CUSTKEY",
   "C;  ?TRUE;O (+);  !(+) O.O_CUSTKEY = C.C_CUSTKEY;"},
  {"outer join, two counts, ORDER BY key",
   "SELECT C_CUSTKEY, COUNT(O_ORDERKEY), COUNT(*) FROM CUSTOMER, ORDERS "
   "WHERE C_CUSTKEY = O_CUSTKEY(+) GROUP BY C_CUSTKEY ORDER BY C_CUSTKEY",
   "SELECT C_CUSTKEY, COUNT(O_ORDERKEY), COUNT(*) FROM CUSTOMER LEFT JOIN ORDERS "
   "ON C_CUSTKEY = O_CUSTKEY GROUP BY C_CUSTKEY ORDER BY C_CUSTKEY",
   "CUSTOMER;  ?TRUE;ORDERS (+);  !(+) ORDERS.O_CUSTKEY = C_CUSTKEY;"},
  {"correlated EXISTS, one quarter",
   "SELECT O.O_ORDERPRIORITY, COUNT(*) FROM ORDERS O "
   "WHERE O.O_ORDERDATE >= {d '1993-07-01'} AND O.O_ORDERDATE < {d '1993-10-01'} AND EXISTS "
   "(SELECT L.L_ORDERKEY FROM LINEITEM L WHERE L.L_ORDERKEY = O.O_ORDERKEY "
   "AND L.L_COMMITDATE < L.L_RECEIPTDATE) GROUP BY O.O_ORDERPRIORITY ORDER BY O.O_ORDERPRIORITY",
   "SELECT O.O_ORDERPRIORITY, COUNT(*) FROM ORDERS O "
   "WHERE O.O_ORDERDATE >= '1993-07-01' AND O.O_ORDERDATE < '1993-10-01' AND EXISTS "
   "(SELECT L.L_ORDERKEY FROM LINEITEM L WHERE L.L_ORDERKEY = O.O_ORDERKEY "
   "AND L.L_COMMITDATE < L.L_RECEIPTDATE) GROUP BY O.O_ORDERPRIORITY ORDER BY O.O_ORDERPRIORITY",
   "O;  !O.O_ORDERDATE >= D'1993-7-1' AND O.O_ORDERDATE < D'1993-10-1';  ?EXISTS (SELECT L.L_ORDERKEY FROM LINEITEM L WHERE L.L_COMMITDATE < L.L_RECEIPTDATE AND L.L_ORDERKEY = O.O_ORDERKEY);"},
  {"DISTINCT of a text column", "SELECT DISTINCT L_COMMENT FROM LINEITEM", nullptr,
   "LINEITEM;  ?TRUE;"},
};
// clang-format on

Lines splitCells(const std::string& row) {
  // Gives at least one cell, even for an empty row, and keeps empty cells: "a||b" gives "a", ""
  // and "b". A '|' inside a value would split it in two, so the loaded texts must not contain one.
  Lines cells;
  size_t start = 0;
  for (;;) {
    const size_t bar = row.find('|', start);
    // Without a further bar the rest of the row is the last cell; the length is then npos, as bar
    // - start would be meaningless.
    cells.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return cells;
    start = bar + 1;
  }
}

// True only if strtod() reads the cell to its very end, so "12x" is no number. *value may be
// written even when the result is false.
bool isNumber(const std::string& cell, double* value) {
  // strtod() stops at once on an empty text, at its terminating NUL, and the test below would take
  // that for the number 0.
  if (cell.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(cell.c_str(), &end);
  return end != nullptr && *end == '\0';
}

// DD.MM.YYYY (the engine's text of a date) as YYYY-MM-DD; other texts as
// they are.
std::string isoDate(const std::string& shown) {
  // Only the length and the two dots are checked, not the digits. "02.09.1998" becomes
  // "1998-09-02"; "NULL" and "4292.50" pass through unchanged.
  if (shown.size() != 10 || shown[2] != '.' || shown[5] != '.') return shown;
  return shown.substr(6, 4) + "-" + shown.substr(3, 2) + "-" + shown.substr(0, 2);
}

// Texts and whole numbers alike; numbers with decimals within a hundredth
// of a per cent (and half a thousandth): SQLite computes in doubles, the
// engine in decimals whose products and averages keep three places.
bool sameRow(const std::string& mine, const std::string& theirs) {
  const Lines a = splitCells(mine);
  const Lines b = splitCells(theirs);
  // Checked first because the loop indexes both rows by the cell count of the first.
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    double x = 0, y = 0;
    // A point on one side is enough: "4292" against "4292.0" is compared as numbers. Without a
    // point on either side, keys and counts must agree to the last digit.
    const bool decimals = a[k].find('.') != std::string::npos || b[k].find('.') != std::string::npos;
    if (decimals && isNumber(a[k], &x) && isNumber(b[k], &y)) {
      // The fixed part matters near zero, where the relative part vanishes. For y = 1000 the
      // allowed difference is 0.0005 + 0.1 = 0.1005; for y = 0 it is 0.0005.
      if (std::fabs(x - y) > 5e-4 + 1e-4 * std::fabs(y)) return false;
    } else if (a[k] != b[k]) {
      return false;
    }
  }
  return true;
}

// Holds the same tables in the engine and in an SQLite database in memory, both built anew for
// each test of the fixture. The rows are computed once, by the engine, and then copied, so a
// difference in a query's result cannot come from two ways of generating the data.
class ReportingPlans : public ::testing::Test {
 protected:
  // Order counts and the rest in proportion; suppliers chosen as above.
  static constexpr int kSuppliers = 500;
  // Must stay a multiple of 3. Orders take customer 3 * m + 1 or 3 * m + 2 with m from 0 to 374,
  // so the highest is 1124 and keys divisible by 3 have no orders. Those customers give the outer
  // joins their unmatched rows: customer 3 counts 0 orders but 1 row.
  static constexpr int kCustomers = 1125;
  // Order number i picks its customer from MOD(i * 13, 375) and MOD(i, 2), which repeat together
  // after 750 orders. With 3000 orders each of the 750 ordering customers gets exactly 4. The
  // count cannot pass 10000, the number of rows four digits give.
  static constexpr int kOrders = 3000;

  void SetUp() override {
    db_ = new testing::SqlSession;
    // Cleared before the open, so that TearDown(), which GoogleTest calls even after a fatal
    // failure here, finds either null or this test's handle.
    lite_ = nullptr;
    // A failed ASSERT returns from SetUp() at once, so load() never works on a database that did
    // not open.
    ASSERT_EQ(sqlite3_open(":memory:", &lite_), SQLITE_OK);
    load();
  }
  void TearDown() override {
    delete db_;
    db_ = nullptr;
    // Closing a null handle does nothing. An open handle closes only once its statements are
    // finalized, which the test does after reading each result.
    sqlite3_close(lite_);
    lite_ = nullptr;
  }

  // A negative count, the default, means the number of rows is not checked. Failures are recorded
  // without stopping, so a failed step of load() is reported with its SQL and the later steps
  // still run.
  static void run(const std::string& sql, int32_t count = -1) {
    const testing::Outcome outcome = db_->run(sql);
    EXPECT_EQ(outcome.error, "") << sql;
    if (count >= 0) {
      EXPECT_EQ(outcome.count, count) << sql;
    }
  }
  // The SQLite counterpart of run(): a failure is recorded with the statement and loading goes on.
  static void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(lite_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message != nullptr ? message : "?");
    }
    // The message is allocated by SQLite and must go back through its own free function; after a
    // success it is null, which sqlite3_free() accepts.
    sqlite3_free(message);
  }

  // The tables through INSERT ... SELECT over a table of digits (I runs
  // 0..9999), values spread by multiplying with numbers prime to the
  // counts; then the same rows into SQLite.
  static void load() {
    // Joined four times with itself, this table numbers up to 10000 rows, which lets one INSERT
    // ... SELECT fill a whole table.
    run("CREATE TABLE DIGITS (V INTEGER)");
    for (int v = 0; v < 10; ++v) run("INSERT INTO DIGITS (V) VALUES (" + std::to_string(v) + ")", 1);
    run("CREATE TABLE WORDS (K INTEGER, KIND INTEGER, W CHAR(15))");
    // The index of a list is its KIND and the place in the list its K. A join that fixes KIND and
    // sets K to a MOD picks one word per row, so the row count stays as it was. The modulus must
    // equal the list's length (5, 5, 7, 2): a larger one would drop rows and a smaller one leave
    // words unused.
    const std::vector<std::vector<const char*>> words = {
        {"AUTOMOBILE", "BUILDING", "FURNITURE", "HOUSEHOLD", "MACHINERY"},
        {"1-URGENT", "2-HIGH", "3-MEDIUM", "4-NOT SPECIFIED", "5-LOW"},
        {"AIR", "FOB", "MAIL", "RAIL", "REG AIR", "SHIP", "TRUCK"},
        {"R", "A"}};
    for (size_t kind = 0; kind < words.size(); ++kind) {
      for (size_t k = 0; k < words[kind].size(); ++k) {
        run("INSERT INTO WORDS (K, KIND, W) VALUES (" + std::to_string(k) + ", " + std::to_string(kind) + ", '" +
                words[kind][k] + "')",
            1);
      }
    }
    // Created empty, indexes included, before the inserts below; ORDERS must be filled before
    // LINEITEM, which is selected from it.
    for (const Table& t : kTables) run(t.create);
    // The place in this list is the nation's key, and regions[] below runs parallel to it. The
    // 5-table join asks for region 2, which holds nations 8, 9, 12, 18 and 21.
    const char* const nations[] = {"ALGERIA", "ARGENTINA", "BRAZIL", "CANADA", "EGYPT", "ETHIOPIA", "FRANCE",
                                   "GERMANY", "INDIA", "INDONESIA", "IRAN", "IRAQ", "JAPAN", "JORDAN", "KENYA",
                                   "MOROCCO", "MOZAMBIQUE", "PERU", "CHINA", "ROMANIA", "SAUDI ARABIA",
                                   "VIETNAM", "RUSSIA", "UNITED KINGDOM", "UNITED STATES"};
    const int regions[] = {0, 1, 1, 1, 4, 0, 3, 3, 2, 2, 4, 4, 2, 4, 0, 0, 0, 1, 2, 3, 4, 2, 3, 3, 1};
    for (int n = 0; n < 25; ++n) {
      run("INSERT INTO NATION (N_NATIONKEY, N_NAME, N_REGIONKEY) VALUES (" + std::to_string(n) + ", '" + nations[n] +
              "', " + std::to_string(regions[n]) + ")",
          1);
    }
    // SQL text pasted into the statements below, not a C++ number. The outer parentheses are
    // needed because it is followed by * and +. Digits 0, 4, 9, 9 give 499, the last row that
    // passes "< 500" and thus supplier 500.
    const std::string i = "(N1.V * 1000 + N2.V * 100 + N3.V * 10 + N4.V)";
    const std::string digits = " FROM DIGITS N1, DIGITS N2, DIGITS N3, DIGITS N4";
    // Left open on purpose: each use appends the number of days, the date to count from and ") AS
    // DATE)".
    const std::string day = "CAST(TIMESTAMPADD(SQL_TSI_DAY, ";
    // 7 shares no factor with 25, so the 500 suppliers spread evenly, 20 to a nation. Row 4 gives
    // supplier 5 in nation MOD(28, 25) = 3.
    run("INSERT INTO SUPPLIER (S_SUPPKEY, S_NATIONKEY) SELECT " + i + " + 1, MOD(" + i + " * 7, 25)" + digits + " WHERE " +
            i + " < " + std::to_string(kSuppliers),
        kSuppliers);
    // WORDS is joined twice, as W for the segment and as M for the second half of the name. Row 2
    // gives customer 3, segment MOD(6, 5) = 1 and word 2: "BUILDING MAIL" in nation 22. Names
    // repeat after 35 customers, so only the key tells customers apart.
    run("INSERT INTO CUSTOMER (C_CUSTKEY, C_NAME, C_NATIONKEY, C_MKTSEGMENT) SELECT " + i + " + 1, W.W || ' ' || M.W, MOD(" +
            i + " * 11, 25), W.W" + digits + ", WORDS W, WORDS M WHERE " + i + " < " + std::to_string(kCustomers) +
            " AND W.KIND = 0 AND W.K = MOD(" + i + " * 3, 5) AND M.KIND = 2 AND M.K = MOD(" + i + ", 7)",
        kCustomers);
    // Two customers in three place orders; dates over 2,405 days from 1992.
    run("INSERT INTO ORDERS (O_ORDERKEY, O_CUSTKEY, O_TOTALPRICE, O_ORDERDATE, O_ORDERPRIORITY, O_SHIPPRIORITY) SELECT " +
            i + " + 1, 3 * MOD(" + i + " * 13, " + std::to_string(kCustomers / 3) + ") + 1 + MOD(" + i + ", 2), MOD(" + i +
            " * 101, 50000) * 4.25, " + day + "MOD(" + i + " * 37, 2405), {d '1992-01-01'}) AS DATE), W.W, 0" + digits +
            ", WORDS W WHERE " + i + " < " + std::to_string(kOrders) + " AND W.KIND = 1 AND W.K = MOD(" + i + " * 7, 5)",
        kOrders);
    // 1 to 7 lines an order, stored order by order as an order entry
    // stores them.
    run("INSERT INTO LINEITEM (L_ORDERKEY, L_SUPPKEY, L_QUANTITY, L_EXTENDEDPRICE, L_DISCOUNT, L_TAX, L_RETURNFLAG, "
        "L_LINESTATUS, L_SHIPDATE, L_COMMITDATE, L_RECEIPTDATE, L_COMMENT) SELECT O.O_ORDERKEY, "
        "MOD(O.O_ORDERKEY * 7 + K.V * 131, " + std::to_string(kSuppliers) + ") + 1, MOD(O.O_ORDERKEY * 7919 + K.V * K.V * 131 + O.O_ORDERKEY * K.V * 17, 50) + 1, "
        "(MOD(O.O_ORDERKEY * 31 + K.V * 7, 4000) + 900) * 0.25, MOD(O.O_ORDERKEY + K.V, 11) * 0.01, "
        "MOD(O.O_ORDERKEY + K.V * 3, 9) * 0.01, F.W, 'F', " +
        day + "1 + MOD(O.O_ORDERKEY * 19 + K.V * 23, 121), O.O_ORDERDATE) AS DATE), " +
        day + "30 + MOD(O.O_ORDERKEY * 11 + K.V * 5, 61), O.O_ORDERDATE) AS DATE), " +
        day + "1 + MOD(O.O_ORDERKEY * 19 + K.V * 23, 121) + MOD(O.O_ORDERKEY + K.V * 7, 30), O.O_ORDERDATE) AS DATE), "
        "M.W || ' ' || F.W FROM ORDERS O, DIGITS K, WORDS F, WORDS M WHERE K.V <= MOD(O.O_ORDERKEY * 5, 7) "
        "AND F.KIND = 3 AND F.K = MOD(O.O_ORDERKEY + K.V, 2) AND M.KIND = 2 AND M.K = MOD(O.O_ORDERKEY * 3 + K.V, 7) "
        "ORDER BY 1");
    // The rows were stored with status F and flag R or A; this leaves three groups for the GROUP
    // BY of two keys: A with F, N with O, and R with F. L_COMMENT keeps the flag letter it was
    // built with. It must run before the copy, or SQLite would group other values.
    run("UPDATE LINEITEM SET L_LINESTATUS = 'O', L_RETURNFLAG = 'N' WHERE L_SHIPDATE > {d '1995-06-17'}");
    // Last, since it copies what the engine holds at this moment.
    for (const Table& t : kTables) copyToSqlite(t);
  }

  // Recreates one table in SQLite and fills it from the rows the engine returns as text. SQLite
  // gets no declared indexes; only its rows are compared, not its plans.
  static void copyToSqlite(const Table& t) {
    std::string create = std::string("CREATE TABLE ") + t.name + " (";
    std::string columns = t.create;
    columns = columns.substr(columns.find('(') + 1);
    // The last ')' closes the column list, while earlier ones belong to types such as CHAR(25).
    // NATION's list becomes "N_NATIONKEY INTEGER, N_NAME CHAR(25), N_REGIONKEY INTEGER" once the
    // INDEX words are gone.
    columns = columns.substr(0, columns.rfind(')'));
    // The engine's column list without its INDEX words serves SQLite too.
    for (size_t at; (at = columns.find(" INDEX")) != std::string::npos;) columns.erase(at, 6);
    exec(create + columns + ")");
    // One transaction for the whole table; otherwise each INSERT would be a transaction of its
    // own.
    exec("BEGIN");
    for (const std::string& row : db_->rows(t.name)) {
      const Lines cells = splitCells(row);
      std::string values;
      for (size_t k = 0; k < cells.size() && t.kinds[k] != '\0'; ++k) {
        values += k != 0 ? ", " : "";
        const char kind = t.kinds[k];
        // Tested before the kind, or a NULL in a text column would be stored as the word 'NULL'.
        // Texts are quoted without doubling apostrophes, so the words loaded must contain none.
        // Dates are turned to year-month-day because SQLite compares them as texts, and only that
        // form sorts by time.
        if (cells[k] == "NULL") values += "NULL";
        else if (kind == 't') values += "'" + cells[k] + "'";
        else if (kind == 'd') values += "'" + isoDate(cells[k]) + "'";
        else values += cells[k];
      }
      // No column names are given, so the values rely on the engine returning the columns in the
      // order of the CREATE TABLE.
      exec(std::string("INSERT INTO ") + t.name + " VALUES (" + values + ")");
    }
    exec("COMMIT");
  }

  // Static because the static helpers use it; SetUp() creates the session and TearDown() deletes
  // it, so it is null between tests.
  static testing::SqlSession* db_;
  static sqlite3* lite_;
};

testing::SqlSession* ReportingPlans::db_ = nullptr;
sqlite3* ReportingPlans::lite_ = nullptr;

// For each query the plan is checked first, then both results are brought to the same text form
// and compared row by row. The tables are only read here, so the order of the queries does not
// matter.
TEST_F(ReportingPlans, EachQueryKeepsItsPlanAndGivesTheRowsOfSqlite) {
  for (const Query& q : kQueries) {
    SCOPED_TRACE(q.name);
    Lines got;
    std::string plan;
    // An engine error ends the whole test, and the queries after it are not run.
    ASSERT_EQ(db_->query(q.engine, &got, &plan).error, "");
    for (char& c : plan) c = c == '\n' ? ';' : c;
    // A changed plan is recorded but does not stop the test, so it also shows whether the rows are
    // still right.
    EXPECT_EQ(plan, q.plan);
    Lines mine;
    for (const std::string& row : got) {
      Lines cells = splitCells(row);
      // SQLite holds dates as year-month-day, so the engine's must take that form before sorting
      // and comparing; the cells are then joined again with '|'.
      for (std::string& cell : cells) cell = isoDate(cell);
      std::string line;
      for (size_t k = 0; k < cells.size(); ++k) line += (k != 0 ? "|" : "") + cells[k];
      mine.push_back(line);
    }
    Lines theirs;
    sqlite3_stmt* s = nullptr;
    // With -1 SQLite reads the text up to its terminating NUL. If this fails, s stays null and
    // there is nothing to finalize.
    ASSERT_EQ(sqlite3_prepare_v2(lite_, q.sqlite != nullptr ? q.sqlite : q.engine, -1, &s, nullptr), SQLITE_OK)
        << sqlite3_errmsg(lite_);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Lines cells;
      for (int k = 0; k < sqlite3_column_count(s); ++k) {
        const unsigned char* text = sqlite3_column_text(s, k);
        // A null pointer stands for SQL NULL and is spelled as the engine spells it. The text
        // belongs to SQLite and lasts only until the next step, so it is copied here.
        cells.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
      }
      std::string line;
      for (size_t k = 0; k < cells.size(); ++k) line += (k != 0 ? "|" : "") + cells[k];
      theirs.push_back(line);
    }
    sqlite3_finalize(s);
    // Without ORDER BY either engine may return the rows in any order, so both lists are sorted as
    // text: "10|4" comes before "2|4" on both sides. With ORDER BY the lists stay as returned and
    // the order is tested too.
    if (std::string(q.engine).find("ORDER BY") == std::string::npos) {
      std::sort(mine.begin(), mine.end());
      std::sort(theirs.begin(), theirs.end());
    }
    // Two empty results would agree without testing anything, for instance if the generated data
    // no longer met a query's conditions.
    EXPECT_FALSE(mine.empty());
    // Fatal, because the loop below indexes both lists by the length of the first.
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t r = 0; r < mine.size(); ++r) EXPECT_TRUE(sameRow(mine[r], theirs[r])) << mine[r] << " / " << theirs[r];
  }
}

}  // namespace
}  // namespace lomasql::querytest
