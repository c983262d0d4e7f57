// Joins and subqueries, the engine next to SQLite on the same tables.
// The first set: ORDERS (N rows), CUSTOMERS (N / 10) and PRODUCTS (1,000),
// each with an index on its key, ORDERS also on CUST and GRP but not on
// PROD (a foreign key left unindexed: only the smaller table can be
// searched on it). The second set, in a database of its own and loaded
// only when one of its cases runs, is shaped as order-entry reports are:
// NATION (25), SUPPLIER (N / 150), CUSTOMER (N / 10), ORDERS (N) and
// LINEITEM (1 to 7 lines an order, about 4 N), with an index on every key
// and foreign key and on the order and ship dates; N = 150,000 gives the
// sizes of the JDBC reporting workload, whose nine queries the set runs
// in the same shapes. Each case is a query run as the JDBC natives run it
// (a prepared statement of the connection, executeQuery, every row read
// through the result-set peer, every call inside the native-call guard)
// and as a prepared SQLite statement; the table gives the best time of a
// few runs in each, their ratio (engine / SQLite) and the engine's plan.
//
// Usage: join_vs_sqlite [rows] [--only <substring>] [--plans] [--runs N]
// [--limit seconds] (an engine run past it is cancelled and the case
// shows "timeout") [--no-hash] [--cache-kb KB] (the engine's page cache, 32
// MiB unless set; the JDBC reporting run sets 262144, room for LINEITEM)
// [--primary-keys] (SQLite's reporting tables have their keys as INTEGER
// PRIMARY KEY, the row id, instead of an index) [--engine-only] (SQLite
// runs once, for the check; the engine's runs follow one another, as a
// profile of the engine alone wants).
// Both engines must return the same rows (a checksum of the columns each
// case reads, rows as a multiset or, under ORDER BY, as a sequence); a
// difference stops the program.
// --no-hash: an inner table without an index on its join column is read
// for every row before it, as it was before its records were grouped by
// that column once a run (the join order then counts it so too).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/engine_vs_sqlite/engine_tables.h"
#include "bench/sql_joins/join_case.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

// Goes out through std::exit, so destructors of local objects do not run. The one call stands in
// run() before the work directory is made, so there is nothing to clean up at that point.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "join_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

// ---- the data ----
constexpr int32_t kProducts = 1000;

// A row of ORDERS in plain integers. Both loaders build their rows from this struct, so the two
// databases hold the same values.
struct OrderRow {
  int32_t id, cust, prod, amount, grp;
};
// Customers above N / 12 have no orders (the outer join's NULL rows).
OrderRow orderRowAt(int32_t i, int32_t rows) {
  // Multiplying by the prime 7919 modulo rows visits each id from 0 to rows - 1 once, as long as
  // rows is not a multiple of 7919, so the orders are stored in scattered key order. With 100,000
  // rows, i = 1 gives id 7919 and i = 13 gives 102947 % 100000 = 2947. The product needs 64 bits:
  // in 32 it would overflow from about i = 271,000.
  const auto s = static_cast<int32_t>((int64_t{i} * 7919) % rows);
  // The other columns follow from the id, so a row does not depend on load order. Id 7919 gives
  // customer 659, product 489, amount 3 and group 19. Twelve orders share a customer, and the
  // highest customer, (rows - 1) / 12, stays below the rows / 10 customers loaded, so an inner
  // join on CUST loses no order. The int products hold up to about 58 million rows.
  return {s, s / 12, (s * 31) % kProducts, (s * 37) % 1000, s % 100};
}
// Regions run from 0 to 49, so REGION = 3 keeps one customer in fifty (3, 53, 103 and so on). The
// join on columns without an index compares these values with AMOUNT, which runs from 0 to 999, so
// they must stay inside that range to find matches.
int32_t customerRegion(int32_t c) { return c % 50; }
std::string productName(int32_t p) { return "Product " + std::to_string(p); }

using Query = JoinQuery;

// P0.PID IN (SELECT P1.PID FROM PRODUCTS P1 WHERE P1.PID IN (... WHERE
// Pn.PID < 5)): the rows of P0.PID < 5 through a nesting of subqueries.
std::string nestedIn(int depth) {
  std::string sql = "SELECT P0.PID FROM PRODUCTS P0";
  // Collects one closing parenthesis for each level opened, to be put after the innermost
  // condition.
  std::string tail;
  for (int d = 1; d <= depth; ++d) {
    const std::string p = "P" + std::to_string(d);
    // Each level tests the alias of the level before it and opens a subquery on its own alias, so
    // the text stays open at the right until the last line adds the innermost condition and the
    // tail.
    sql += " WHERE P" + std::to_string(d - 1) + ".PID IN (SELECT " + p + ".PID FROM PRODUCTS " + p;
    tail += ")";
  }
  // Depth 1 gives SELECT P0.PID FROM PRODUCTS P0 WHERE P0.PID IN (SELECT P1.PID FROM PRODUCTS P1
  // WHERE P1.PID < 5). Depth 0 skips the loop and leaves the flat query on P0, the same one SQLite
  // is given for this case.
  return sql + " WHERE P" + std::to_string(depth) + ".PID < 5" + tail;
}
// Must stay above kQueries, which stores its c_str(): objects of one source file are initialized
// in the order they are defined, and the pointer stays good because the string is const and lives
// until the program ends.
const std::string kNestedIn = nestedIn(20);

// clang-format off
const Query kQueries[] = {
  {"2-table join, indexed filter", "SELECT O.OID, C.NAME FROM ORDERS O, CUSTOMERS C WHERE O.CUST = C.CID AND O.GRP = 7", nullptr},
  {"2-table join, all orders", "SELECT O.OID, C.NAME FROM ORDERS O, CUSTOMERS C WHERE O.CUST = C.CID", nullptr},
  {"2-table join, key only in the small table", "SELECT O.OID, P.PNAME FROM ORDERS O, PRODUCTS P WHERE O.PROD = P.PID", nullptr},
  {"3-table join", "SELECT O.OID, C.NAME, P.PNAME FROM ORDERS O, CUSTOMERS C, PRODUCTS P WHERE O.CUST = C.CID AND O.PROD = P.PID", nullptr},
  {"3-table join, filtered customers", "SELECT O.OID, C.NAME, P.PNAME FROM ORDERS O, CUSTOMERS C, PRODUCTS P WHERE O.CUST = C.CID AND O.PROD = P.PID AND C.REGION = 3", nullptr},
  {"join on columns no index holds", "SELECT C.CID, O.OID FROM CUSTOMERS C, ORDERS O WHERE C.CID < 100 AND O.AMOUNT = C.REGION", nullptr, "ii"},
  {"join by key beside a wide range of the inner table", "SELECT C.CID, O.OID FROM CUSTOMERS C, ORDERS O WHERE C.CID < 200 AND O.CUST = C.CID AND O.GRP > 40", nullptr},
  {"outer join", "SELECT C.CID, O.OID FROM CUSTOMERS C, ORDERS O WHERE C.CID = O.CUST(+)",
   "SELECT C.CID, O.OID FROM CUSTOMERS C LEFT JOIN ORDERS O ON C.CID = O.CUST"},
  {"IN (SELECT)", "SELECT O.OID FROM ORDERS O WHERE O.CUST IN (SELECT C.CID FROM CUSTOMERS C WHERE C.REGION = 3)", nullptr},
  {"IN (SELECT) over an indexed subquery filter", "SELECT O.OID FROM ORDERS O WHERE O.OID IN (SELECT W.OID FROM ORDERS W WHERE W.GRP = 3)", nullptr},
  {"IN (SELECT) on an unindexed column", "SELECT O.OID FROM ORDERS O WHERE O.PROD IN (SELECT P.PID FROM PRODUCTS P WHERE P.PID < 20)", nullptr},
  {"correlated EXISTS", "SELECT C.CID FROM CUSTOMERS C WHERE EXISTS (SELECT O.OID FROM ORDERS O WHERE O.CUST = C.CID AND O.AMOUNT > 900)", nullptr},
  {"correlated NOT EXISTS", "SELECT C.CID FROM CUSTOMERS C WHERE NOT EXISTS (SELECT O.OID FROM ORDERS O WHERE O.CUST = C.CID)", nullptr},
  {"IN (SELECT ... GROUP BY ... HAVING SUM)", "SELECT O.OID FROM ORDERS O WHERE O.GRP IN (SELECT W.GRP FROM ORDERS W GROUP BY W.GRP HAVING SUM(W.AMOUNT) > 500 * COUNT(*))", nullptr},
  {"uncorrelated EXISTS beside a row test", "SELECT O.OID FROM ORDERS O WHERE O.AMOUNT > 990 OR EXISTS (SELECT P.PID FROM PRODUCTS P WHERE P.PNAME = 'none')", nullptr},
  {"correlated EXISTS, outer values repeating", "SELECT O.OID FROM ORDERS O WHERE EXISTS (SELECT C.CID FROM CUSTOMERS C WHERE C.CID = O.CUST AND C.REGION = 3)", nullptr},
  // SQLite's parser takes no such nesting: it runs the flat query of the same rows.
  {"nested IN (SELECT), 20 levels (SQLite flat)", kNestedIn.c_str(), "SELECT P0.PID FROM PRODUCTS P0 WHERE P0.PID < 5"},
};
// clang-format on

// ---- the reporting set ----
constexpr int32_t kNations = 25;
// An exclusive bound: order days run from 0 to 2404. A line ships up to 121 days after its order,
// so ship days reach 2525 at most, a little past the 1998-09-02 limit (day 2436) of the first
// reporting query, which therefore drops a small tail of lines.
constexpr int32_t kOrderDays = 2405;  // 1992-01-01 to 1998-08-02
// The bounds given to pick() for these three lists are written as plain numbers (5, 5 and 7), so
// adding or removing an entry means changing the call too. BUILDING is named in a reporting query,
// and the longest segment has 10 characters, the declared width of C_MKTSEGMENT.
const char* const kSegments[] = {"AUTOMOBILE", "BUILDING", "FURNITURE", "HOUSEHOLD", "MACHINERY"};
// The longest entry, 4-NOT SPECIFIED, has 15 characters and just fits O_ORDERPRIORITY.
const char* const kPriorities[] = {"1-URGENT", "2-HIGH", "3-MEDIUM", "4-NOT SPECIFIED", "5-LOW"};
const char* const kShipModes[] = {"AIR", "FOB", "MAIL", "RAIL", "REG AIR", "SHIP", "TRUCK"};

// Derives the table sizes from the row count, in one place for both loaders and the heading.
// 150,000 rows give 1,000 suppliers and 15,000 customers; 1,000 rows would give 6 suppliers and
// are raised to 10.
struct ReportSizes {
  int32_t suppliers, customers, orders;
  explicit ReportSizes(int32_t rows) : suppliers(std::max(10, rows / 150)), customers(rows / 10), orders(rows) {}
};

// A fixed pseudo-random value in [0, bound) for (what, i).
int32_t pick(uint32_t what, uint32_t i, uint32_t bound) {
  // The column number fills the upper half and the row the lower, so different columns draw
  // unrelated values for one row. Widening to 64 bits has to come before the shift by 32. Each use
  // in this file has its own number, 1 to 14; reusing one with the same i would tie two columns
  // together.
  uint64_t h = (uint64_t{what} << 32 | i) * 0x9E3779B97F4A7C15ull;
  // The multiplications carry differences upwards and the shifts bring the high bits back down.
  // Both are needed, because the remainder for a small bound leans on the low bits. There is no
  // state between calls, so both loaders can ask for a value in any order and get the same one.
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  // The bound must not be zero, and it must fit in an int32_t so that the result does too.
  return static_cast<int32_t>(h % bound);
}

// An order of the reporting set. priority points into kPriorities, so copies need no ownership.
struct ReportOrder {
  int32_t key, cust, day;  // day: days after 1992-01-01
  const char* priority;
};
// Two customers in three place orders, as in the usual order-entry data.
ReportOrder reportOrderAt(int32_t i, const ReportSizes& s) {
  // Customer keys start at 1, hence the 1 added to a value from 0 to customers - 1.
  int32_t cust = 1 + pick(1, static_cast<uint32_t>(i), static_cast<uint32_t>(s.customers));
  // Keys divisible by 3 are moved to the next key, which leaves those customers without orders:
  // the zero counts of the reporting outer joins. A drawn 9 becomes 10. The last key has no
  // successor and wraps to 1: of 15,000 customers, 15000 becomes 1.
  if (cust % 3 == 0) cust = cust == s.customers ? 1 : cust + 1;
  return {i + 1, cust, pick(2, static_cast<uint32_t>(i), kOrderDays), kPriorities[pick(12, static_cast<uint32_t>(i), 5)]};
}
// Gives 1 to 7 lines, about 4 on average. It takes the order's key, not its row index, and returns
// the same count each time, so the loaders may call it in a loop condition.
int32_t linesOf(int32_t order) { return 1 + pick(3, static_cast<uint32_t>(order), 7); }

// A line item with its money as whole quarters, so that no rounding takes place before
// quartersText() writes the decimal digits.
struct ReportLine {
  int32_t order, supp, quantity, priceQuarters, discountQuarters, shipDay;
  char returnFlag, lineStatus;
  const char* shipMode;
};
// Takes the order as well as the line number, because the ship date is counted from the order's
// day and the order key is part of the random index.
ReportLine reportLineAt(const ReportOrder& o, int32_t line, const ReportSizes& s) {
  const auto n = static_cast<uint32_t>(o.key * 8 + line);
  // Ships 1 to 121 days after the order, never on the same day. The line's status depends on this
  // day and not on the order's.
  const int32_t shipDay = o.day + 1 + pick(8, n, 121);
  // Lines shipped before the middle of 1995 are settled (F), later ones open.
  const char status = shipDay < 1260 ? 'F' : 'O';
  // Supplier keys start at 1, as they do in the loaders. Prices run from 3600 to 403599 quarters,
  // that is 900.00 to 100899.75, and discounts are 0, 0.25 or 0.50. Settled lines get R or A and
  // open ones N, so grouping by flag and status finds at most three pairs: R/F, A/F and N/O.
  return {o.key, 1 + pick(4, n, static_cast<uint32_t>(s.suppliers)), 1 + pick(5, n, 50), 3600 + pick(6, n, 400000),
          pick(7, n, 3), shipDay, status == 'F' ? "RA"[pick(13, n, 2)] : 'N', status, kShipModes[pick(14, n, 7)]};
}
// Nation keys are 0 to 24, unlike the supplier and customer keys, which start at 1. Suppliers and
// customers draw from separate columns (9 and 10), so the five-table join's test for equal nations
// is a real filter.
int32_t nationOfSupplier(int32_t s) { return pick(9, static_cast<uint32_t>(s), kNations); }
int32_t nationOfCustomer(int32_t c) { return pick(10, static_cast<uint32_t>(c), kNations); }
const char* segmentOf(int32_t c) { return kSegments[pick(11, static_cast<uint32_t>(c), 5)]; }
std::string nationName(int32_t n) { return "Nation " + std::to_string(n); }

// Needs a value of zero or more, since a negative remainder would index outside the table. 3601
// gives "900.25". Quarters are exact in binary, and a price times a discount is a multiple of
// 1/16, so SQLite's floating-point sums can be compared with decimal ones.
std::string quartersText(int32_t q) {
  static const char* const kFraction[4] = {".00", ".25", ".50", ".75"};
  return std::to_string(q / 4) + kFraction[q % 4];
}
// Turns days after 1992-01-01 into the engine's day number; day 0 is that date itself. The base is
// worked out once, on the first call.
uint32_t dayNumber(int32_t day) {
  static const uint32_t first = Date::toJulian(1, 1, 1992);
  return first + static_cast<uint32_t>(day);
}
// Year first with zero padding makes text order the same as date order, which SQLite's comparisons
// with literals such as '1995-03-15' depend on. The buffer has room for the ten characters and the
// terminator.
std::string isoDate(int32_t day) {
  unsigned m, d, y;
  Date(dayNumber(day)).split(m, d, y);
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", y, m, d);
  return text;
}

// clang-format off
const Query kReportQueries[] = {
  {"reporting: GROUP BY 2 keys over lineitem",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), "
   "COUNT(*) FROM LINEITEM WHERE L_SHIPDATE <= {d '1998-09-02'} GROUP BY L_RETURNFLAG, L_LINESTATUS",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), "
   "COUNT(*) FROM LINEITEM WHERE L_SHIPDATE <= '1998-09-02' GROUP BY L_RETURNFLAG, L_LINESTATUS", "ssinni"},
  {"reporting: one-year range with SUM",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE >= {d '1994-01-01'} AND L_SHIPDATE < {d '1995-01-01'} AND L_QUANTITY < 24",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE >= '1994-01-01' AND L_SHIPDATE < '1995-01-01' AND L_QUANTITY < 24", "ni"},
  {"reporting: 3-table join, GROUP BY, ORDER BY",
   "SELECT L.L_ORDERKEY, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), O.O_SHIPPRIORITY FROM CUSTOMER C, ORDERS O, LINEITEM L "
   "WHERE C.C_MKTSEGMENT = 'BUILDING' AND C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY "
   "AND O.O_ORDERDATE < {d '1995-03-15'} AND L.L_SHIPDATE > {d '1995-03-15'} "
   "GROUP BY L.L_ORDERKEY, O.O_SHIPPRIORITY ORDER BY 2 DESC, 1",
   "SELECT L.L_ORDERKEY, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), O.O_SHIPPRIORITY FROM CUSTOMER C, ORDERS O, LINEITEM L "
   "WHERE C.C_MKTSEGMENT = 'BUILDING' AND C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY "
   "AND O.O_ORDERDATE < '1995-03-15' AND L.L_SHIPDATE > '1995-03-15' "
   "GROUP BY L.L_ORDERKEY, O.O_SHIPPRIORITY ORDER BY 2 DESC, 1", "ini", true},
  {"reporting: 5-table join, GROUP BY",
   "SELECT N.N_NAME, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), COUNT(*) FROM CUSTOMER C, ORDERS O, LINEITEM L, SUPPLIER S, NATION N "
   "WHERE C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY AND L.L_SUPPKEY = S.S_SUPPKEY "
   "AND C.C_NATIONKEY = S.S_NATIONKEY AND S.S_NATIONKEY = N.N_NATIONKEY AND N.N_REGIONKEY = 2 "
   "AND O.O_ORDERDATE >= {d '1994-01-01'} AND O.O_ORDERDATE < {d '1995-01-01'} GROUP BY N.N_NAME",
   "SELECT N.N_NAME, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), COUNT(*) FROM CUSTOMER C, ORDERS O, LINEITEM L, SUPPLIER S, NATION N "
   "WHERE C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY AND L.L_SUPPKEY = S.S_SUPPKEY "
   "AND C.C_NATIONKEY = S.S_NATIONKEY AND S.S_NATIONKEY = N.N_NATIONKEY AND N.N_REGIONKEY = 2 "
   "AND O.O_ORDERDATE >= '1994-01-01' AND O.O_ORDERDATE < '1995-01-01' GROUP BY N.N_NAME", "sni"},
  {"reporting: IN (SELECT ... GROUP BY ... HAVING SUM)",
   "SELECT O.O_ORDERKEY, C.C_CUSTKEY, SUM(L.L_QUANTITY) FROM CUSTOMER C, ORDERS O, LINEITEM L WHERE O.O_ORDERKEY IN "
   "(SELECT L2.L_ORDERKEY FROM LINEITEM L2 GROUP BY L2.L_ORDERKEY HAVING SUM(L2.L_QUANTITY) > 250) "
   "AND C.C_CUSTKEY = O.O_CUSTKEY AND O.O_ORDERKEY = L.L_ORDERKEY GROUP BY O.O_ORDERKEY, C.C_CUSTKEY",
   nullptr, "iii"},
  {"reporting: outer join, counts per customer",
   "SELECT C.C_CUSTKEY, COUNT(O.O_ORDERKEY) FROM CUSTOMER C, ORDERS O WHERE C.C_CUSTKEY = O.O_CUSTKEY(+) GROUP BY C.C_CUSTKEY",
   "SELECT C.C_CUSTKEY, COUNT(O.O_ORDERKEY) FROM CUSTOMER C LEFT JOIN ORDERS O ON C.C_CUSTKEY = O.O_CUSTKEY GROUP BY C.C_CUSTKEY",
   "ii"},
  {"reporting: outer join, two counts, ORDER BY key",
   "SELECT C_CUSTKEY, COUNT(O_ORDERKEY), COUNT(*) FROM CUSTOMER, ORDERS WHERE C_CUSTKEY = O_CUSTKEY(+) "
   "GROUP BY C_CUSTKEY ORDER BY C_CUSTKEY",
   "SELECT C_CUSTKEY, COUNT(O_ORDERKEY), COUNT(*) FROM CUSTOMER LEFT JOIN ORDERS ON C_CUSTKEY = O_CUSTKEY "
   "GROUP BY C_CUSTKEY ORDER BY C_CUSTKEY", "iii", true},
  {"reporting: correlated EXISTS, one quarter",
   "SELECT O.O_ORDERPRIORITY, COUNT(*) FROM ORDERS O WHERE O.O_ORDERDATE >= {d '1993-07-01'} AND O.O_ORDERDATE < {d '1993-10-01'} "
   "AND EXISTS (SELECT L.L_ORDERKEY FROM LINEITEM L WHERE L.L_ORDERKEY = O.O_ORDERKEY AND L.L_QUANTITY > 45) "
   "GROUP BY O.O_ORDERPRIORITY",
   "SELECT O.O_ORDERPRIORITY, COUNT(*) FROM ORDERS O WHERE O.O_ORDERDATE >= '1993-07-01' AND O.O_ORDERDATE < '1993-10-01' "
   "AND EXISTS (SELECT L.L_ORDERKEY FROM LINEITEM L WHERE L.L_ORDERKEY = O.O_ORDERKEY AND L.L_QUANTITY > 45) "
   "GROUP BY O.O_ORDERPRIORITY", "si"},
  {"reporting: DISTINCT of a text column", "SELECT DISTINCT L_SHIPMODE FROM LINEITEM", nullptr, "s"},
};
// clang-format on

// ---- SQLite: the same rows through its client ----
void loadSqlite(SqliteClient& lite, int32_t rows) {
  // The column order must match the parameter order of the inserts below, which name no columns.
  lite.execute("CREATE TABLE ORDERS(OID INTEGER, CUST INTEGER, PROD INTEGER, AMOUNT INTEGER, GRP INTEGER)");
  lite.execute("CREATE TABLE CUSTOMERS(CID INTEGER, NAME VARCHAR(20), REGION INTEGER)");
  lite.execute("CREATE TABLE PRODUCTS(PID INTEGER, PNAME VARCHAR(20))");
  // One transaction spans all three tables; without it SQLite would commit after every single
  // insert.
  lite.execute("BEGIN");
  // Prepared once and given new values for each row, so the text is parsed a single time.
  sqlite3_stmt* o = lite.prepare("INSERT INTO ORDERS VALUES (?, ?, ?, ?, ?)");
  for (int32_t i = 0; i < rows; ++i) {
    const OrderRow r = orderRowAt(i, rows);
    lite.update(o, {Param::integer(r.id), Param::integer(r.cust), Param::integer(r.prod), Param::integer(r.amount),
                    Param::integer(r.grp)});
  }
  sqlite3_stmt* c = lite.prepare("INSERT INTO CUSTOMERS VALUES (?, ?, ?)");
  // Customer ids are the loop index itself, from 0, which is what CUST (id / 12) refers to.
  for (int32_t i = 0; i < rows / 10; ++i)
    lite.update(c, {Param::integer(i), Param::string(customerName(i)), Param::integer(customerRegion(i))});
  sqlite3_stmt* p = lite.prepare("INSERT INTO PRODUCTS VALUES (?, ?)");
  for (int32_t i = 0; i < kProducts; ++i) lite.update(p, {Param::integer(i), Param::string(productName(i))});
  lite.execute("COMMIT");
  // Built after the rows are in, so SQLite can sort each column once instead of updating the trees
  // for every scattered insert. The indexed columns are those marked kIndexed in loadEngine(); a
  // change on one side belongs on the other too, or the comparison is no longer even.
  lite.execute("CREATE INDEX O_OID ON ORDERS(OID)");
  lite.execute("CREATE INDEX O_CUST ON ORDERS(CUST)");
  lite.execute("CREATE INDEX O_GRP ON ORDERS(GRP)");
  lite.execute("CREATE INDEX C_CID ON CUSTOMERS(CID)");
  lite.execute("CREATE INDEX P_PID ON PRODUCTS(PID)");
  // Has to follow the inserts and the indexes, since it records their statistics for SQLite's
  // planner.
  lite.execute("ANALYZE");
}

// With primaryKeys each table's key but LINEITEM's (two columns) is its
// INTEGER PRIMARY KEY, the table's row id, which every other index holds.
void loadReportSqlite(SqliteClient& lite, int32_t rows, bool primaryKeys) {
  const ReportSizes s(rows);
  // Pasted straight after a column name, so the leading space is part of it: N_NATIONKEY becomes
  // N_NATIONKEY INTEGER PRIMARY KEY or N_NATIONKEY INTEGER.
  const std::string key = primaryKeys ? " INTEGER PRIMARY KEY" : " INTEGER";
  lite.execute("CREATE TABLE NATION(N_NATIONKEY" + key + ", N_NAME VARCHAR(25), N_REGIONKEY INTEGER)");
  lite.execute("CREATE TABLE SUPPLIER(S_SUPPKEY" + key + ", S_NATIONKEY INTEGER)");
  lite.execute("CREATE TABLE CUSTOMER(C_CUSTKEY" + key + ", C_NATIONKEY INTEGER, C_MKTSEGMENT VARCHAR(10))");
  lite.execute("CREATE TABLE ORDERS(O_ORDERKEY" + key + ", O_CUSTKEY INTEGER, O_ORDERDATE DATE, O_SHIPPRIORITY INTEGER, "
               "O_ORDERPRIORITY VARCHAR(15))");
  // L_ORDERKEY repeats for the lines of one order, so it cannot be a primary key and stays a plain
  // column in both modes.
  lite.execute("CREATE TABLE LINEITEM(L_ORDERKEY INTEGER, L_SUPPKEY INTEGER, L_QUANTITY INTEGER, "
               "L_EXTENDEDPRICE NUMERIC(15,2), L_DISCOUNT NUMERIC(15,2), L_SHIPDATE DATE, L_RETURNFLAG VARCHAR(1), "
               "L_LINESTATUS VARCHAR(1), L_SHIPMODE VARCHAR(10))");
  lite.execute("BEGIN");
  sqlite3_stmt* n = lite.prepare("INSERT INTO NATION VALUES (?, ?, ?)");
  // Dividing by 5 puts five nations in each of the regions 0 to 4. Region 2, which the five-table
  // join asks for, is nations 10 to 14.
  for (int32_t i = 0; i < kNations; ++i)
    lite.update(n, {Param::integer(i), Param::string(nationName(i)), Param::integer(i / 5)});
  sqlite3_stmt* sp = lite.prepare("INSERT INTO SUPPLIER VALUES (?, ?)");
  // Starts at 1 to match the supplier keys that reportLineAt() draws.
  for (int32_t i = 1; i <= s.suppliers; ++i) lite.update(sp, {Param::integer(i), Param::integer(nationOfSupplier(i))});
  sqlite3_stmt* c = lite.prepare("INSERT INTO CUSTOMER VALUES (?, ?, ?)");
  for (int32_t i = 1; i <= s.customers; ++i)
    lite.update(c, {Param::integer(i), Param::integer(nationOfCustomer(i)), Param::string(segmentOf(i))});
  sqlite3_stmt* o = lite.prepare("INSERT INTO ORDERS VALUES (?, ?, ?, ?, ?)");
  sqlite3_stmt* l = lite.prepare("INSERT INTO LINEITEM VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Orders and their lines are written in one pass, through two statements that are both open at
  // the same time.
  for (int32_t i = 0; i < s.orders; ++i) {
    const ReportOrder r = reportOrderAt(i, s);
    // The ship priority is 0 for all orders, as in loadReportEngine(), so grouping by it beside
    // the order key adds no groups.
    lite.update(o, {Param::integer(r.key), Param::integer(r.cust), Param::string(isoDate(r.day)), Param::integer(0),
                    Param::string(r.priority)});
    for (int32_t k = 0; k < linesOf(r.key); ++k) {
      const ReportLine x = reportLineAt(r, k, s);
      lite.update(l, {Param::integer(x.order), Param::integer(x.supp), Param::integer(x.quantity),
                      Param::decimal(quartersText(x.priceQuarters)), Param::decimal(quartersText(x.discountQuarters)),
                      Param::string(isoDate(x.shipDay)), Param::string(std::string(1, x.returnFlag)),
                      Param::string(std::string(1, x.lineStatus)), Param::string(x.shipMode)});
    }
  }
  lite.execute("COMMIT");
  if (!primaryKeys) {  // else the row id is the key's index
    // Each string is the index name, the table and the column. Index names equal their column
    // names.
    for (const char* index : {"N_NATIONKEY ON NATION(N_NATIONKEY)", "S_SUPPKEY ON SUPPLIER(S_SUPPKEY)",
                              "C_CUSTKEY ON CUSTOMER(C_CUSTKEY)", "O_ORDERKEY ON ORDERS(O_ORDERKEY)"}) {
      lite.execute(std::string("CREATE INDEX ") + index);
    }
  }
  // Needed with or without primary keys: these are the foreign keys, the two dates and L_ORDERKEY,
  // which has no primary key to stand in for an index.
  for (const char* index : {"N_REGIONKEY ON NATION(N_REGIONKEY)", "S_NATIONKEY ON SUPPLIER(S_NATIONKEY)",
                            "C_NATIONKEY ON CUSTOMER(C_NATIONKEY)", "O_CUSTKEY ON ORDERS(O_CUSTKEY)",
                            "O_ORDERDATE ON ORDERS(O_ORDERDATE)", "L_ORDERKEY ON LINEITEM(L_ORDERKEY)",
                            "L_SUPPKEY ON LINEITEM(L_SUPPKEY)", "L_SHIPDATE ON LINEITEM(L_SHIPDATE)"}) {
    lite.execute(std::string("CREATE INDEX ") + index);
  }
  lite.execute("ANALYZE");
}

// ---- the engine ----
SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }

// Clears the directory first, so no table from an earlier load is mixed in. It must finish before
// run() opens an EngineClient on the same directory.
void loadEngine(const std::string& dir, int32_t rows) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  createTable(dir, "ORDERS",
              {column("OID", SQLType::kInteger, 9, SQLColumn::kIndexed),
               column("CUST", SQLType::kInteger, 9, SQLColumn::kIndexed), column("PROD", SQLType::kInteger, 9, 0),
               column("AMOUNT", SQLType::kInteger, 9, 0), column("GRP", SQLType::kInteger, 4, SQLColumn::kIndexed)},
              rows, [rows](int32_t i) {
                // Builds row i as constants in the order of the column list above; the vector
                // carries no names, so the two lists have to be changed together.
                const OrderRow r = orderRowAt(i, rows);
                return std::vector<SQLConst*>{SQLIntConst::fromInt(r.id), SQLIntConst::fromInt(r.cust),
                                              SQLIntConst::fromInt(r.prod), SQLIntConst::fromInt(r.amount),
                                              SQLIntConst::fromInt(r.grp)};
              });
  createTable(dir, "CUSTOMERS",
              {column("CID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("NAME", SQLType::kChar, 20, 0),
               column("REGION", SQLType::kInteger, 4, 0)},
              rows / 10, [](int32_t i) {
                return std::vector<SQLConst*>{SQLIntConst::fromInt(i), text(customerName(i)),
                                              SQLIntConst::fromInt(customerRegion(i))};
              });
  createTable(dir, "PRODUCTS",
              {column("PID", SQLType::kInteger, 9, SQLColumn::kIndexed), column("PNAME", SQLType::kChar, 20, 0)},
              kProducts, [](int32_t i) {
                return std::vector<SQLConst*>{SQLIntConst::fromInt(i), text(productName(i))};
              });
}

// Passes the number as digits, with no double in between. quartersText() writes two decimals,
// which is the scale of the NUMERIC columns.
SQLConst* decimal(const std::string& s) { return SQLNumConst::fromText(s.data(), static_cast<uint32_t>(s.size())); }

// The counterpart of loadReportSqlite(): the same generators with the same arguments, so the rows
// agree. Any change to a key, bound or constant here has to be made there too, or the checksums
// differ and the program stops.
void loadReportEngine(const std::string& dir, int32_t rows) {
  const ReportSizes s(rows);
  constexpr int32_t kIndexed = SQLColumn::kIndexed;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  createTable(dir, "NATION",
              {column("N_NATIONKEY", SQLType::kInteger, 9, kIndexed), column("N_NAME", SQLType::kChar, 25, 0),
               column("N_REGIONKEY", SQLType::kInteger, 9, kIndexed)},
              kNations, [](int32_t i) {
                return std::vector<SQLConst*>{SQLIntConst::fromInt(i), text(nationName(i)), SQLIntConst::fromInt(i / 5)};
              });
  createTable(dir, "SUPPLIER",
              {column("S_SUPPKEY", SQLType::kInteger, 9, kIndexed), column("S_NATIONKEY", SQLType::kInteger, 9, kIndexed)},
              s.suppliers, [](int32_t i) {
                // The row index starts at 0 but the keys at 1. The nation has to be drawn for the
                // key, i + 1, as the SQLite loader does; drawing it for i would give the supplier
                // a different nation.
                return std::vector<SQLConst*>{SQLIntConst::fromInt(i + 1), SQLIntConst::fromInt(nationOfSupplier(i + 1))};
              });
  createTable(dir, "CUSTOMER",
              {column("C_CUSTKEY", SQLType::kInteger, 9, kIndexed), column("C_NATIONKEY", SQLType::kInteger, 9, kIndexed),
               column("C_MKTSEGMENT", SQLType::kChar, 10, 0)},
              s.customers, [](int32_t i) {
                return std::vector<SQLConst*>{SQLIntConst::fromInt(i + 1), SQLIntConst::fromInt(nationOfCustomer(i + 1)),
                                              text(segmentOf(i + 1))};
              });
  createTable(dir, "ORDERS",
              {column("O_ORDERKEY", SQLType::kInteger, 9, kIndexed), column("O_CUSTKEY", SQLType::kInteger, 9, kIndexed),
               column("O_ORDERDATE", SQLType::kDate, 8, kIndexed), column("O_SHIPPRIORITY", SQLType::kInteger, 9, 0),
               column("O_ORDERPRIORITY", SQLType::kChar, 15, 0)},
              s.orders, [&s](int32_t i) {
                // Uses the row index, not the key: reportOrderAt() adds the 1 itself.
                const ReportOrder r = reportOrderAt(i, s);
                return std::vector<SQLConst*>{SQLIntConst::fromInt(r.key), SQLIntConst::fromInt(r.cust),
                                              SQLDateConst::fromDayNumber(dayNumber(r.day)), SQLIntConst::fromInt(0),
                                              text(r.priority)};
              });
  // createTable() wants a row count and a function of the row index, but orders have differing
  // numbers of lines, so the lines are laid out flat first. Orders with 3 and 5 lines take rows 0
  // to 2 and 3 to 7. The whole list, about four entries an order, is held in memory during the
  // load.
  std::vector<ReportLine> lines;
  for (int32_t i = 0; i < s.orders; ++i) {
    const ReportOrder r = reportOrderAt(i, s);
    for (int32_t k = 0; k < linesOf(r.key); ++k) lines.push_back(reportLineAt(r, k, s));
  }
  createTable(dir, "LINEITEM",
              {column("L_ORDERKEY", SQLType::kInteger, 9, kIndexed), column("L_SUPPKEY", SQLType::kInteger, 9, kIndexed),
               column("L_QUANTITY", SQLType::kInteger, 9, 0), column("L_EXTENDEDPRICE", SQLType::kNumeric, 15, 0, 2),
               column("L_DISCOUNT", SQLType::kNumeric, 15, 0, 2), column("L_SHIPDATE", SQLType::kDate, 8, kIndexed),
               column("L_RETURNFLAG", SQLType::kChar, 1, 0), column("L_LINESTATUS", SQLType::kChar, 1, 0),
               column("L_SHIPMODE", SQLType::kChar, 10, 0)},
              static_cast<int32_t>(lines.size()), [&lines](int32_t i) {
                // A reference is enough, because the vector no longer grows once the table is
                // being written.
                const ReportLine& x = lines[static_cast<size_t>(i)];
                return std::vector<SQLConst*>{SQLIntConst::fromInt(x.order), SQLIntConst::fromInt(x.supp),
                                              SQLIntConst::fromInt(x.quantity), decimal(quartersText(x.priceQuarters)),
                                              decimal(quartersText(x.discountQuarters)),
                                              SQLDateConst::fromDayNumber(dayNumber(x.shipDay)),
                                              text(std::string(1, x.returnFlag)), text(std::string(1, x.lineStatus)),
                                              text(x.shipMode)};
              });
}

// Starts the engine, loads the sets that have a selected case, measures the cases in table order
// and removes the work directory. Returns 0; a difference between the engines ends the program
// earlier, inside measureCase().
int run(int32_t rows, const std::string& only, bool plans, int runs, double limit, bool primaryKeys, bool engineOnly) {
  // The layers start from the bottom up, before any loader creates a constant. The || below means
  // sqlInitialize() is not called when the values layer fails.
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  // A writable array and not a pointer to a literal, since mkdtemp() replaces the six X characters
  // in place.
  char pattern[] = "/tmp/joinbenchXXXXXX";
  const std::string work = ::mkdtemp(pattern);
  // A case-sensitive substring test; an empty filter takes every case. "reporting" selects the
  // second set alone, as all its names begin with that word, while "outer join" finds cases in
  // both.
  const auto selected = [&only](const Query& q) { return only.empty() || std::string(q.name).find(only) != std::string::npos; };
  // Decided before loading, with the same test that measure() applies later, so a client is null
  // only when none of its cases will run.
  const bool basic = std::any_of(std::begin(kQueries), std::end(kQueries), selected);
  const bool reporting = std::any_of(std::begin(kReportQueries), std::end(kReportQueries), selected);
  const ReportSizes sizes(rows);
  std::printf("join_vs_sqlite: ORDERS %d rows, CUSTOMERS %d, PRODUCTS %d; reporting: SUPPLIER %d, CUSTOMER %d, ORDERS %d; "
              "SQLite %s; best of %d\n",
              rows, rows / 10, kProducts, sizes.suppliers, sizes.customers, sizes.orders, sqlite3_libversion(), runs);
  // The sets have separate databases because both contain a table named ORDERS, with different
  // columns.
  std::unique_ptr<EngineClient> engine, reportEngine;
  std::unique_ptr<SqliteClient> lite, reportLite;
  if (basic) {
    loadEngine(work + "/engine", rows);
    engine = std::make_unique<EngineClient>(work + "/engine", /*keep=*/true);
    lite = std::make_unique<SqliteClient>(work + "/sqlite.db", 32768);
    loadSqlite(*lite, rows);
  }
  if (reporting) {
    loadReportEngine(work + "/reporting", rows);
    reportEngine = std::make_unique<EngineClient>(work + "/reporting", /*keep=*/true);
    reportLite = std::make_unique<SqliteClient>(work + "/reporting.db", 65536);
    loadReportSqlite(*reportLite, rows, primaryKeys);
  }
  std::printf("%-44s %12s %12s %8s %10s\n", "case", "engine", "SQLite", "ratio", "rows");
  const MeasureOptions options{runs, limit, engineOnly};
  // Runs one case and prints its row, or does nothing when the filter leaves it out. The client
  // pair must be the one whose tables the query names.
  const auto measure = [&](const Query& q, EngineClient& mineClient, SqliteClient& theirClient) {
    if (!selected(q)) return;
    const Measured m = measureCase(q, mineClient, theirClient, options);
    if (m.finished) {
      // A ratio below 1 means the engine was faster: 2 ms against 4 ms prints 0.50.
      std::printf("%-44s %12s %12s %8.2f %10lld\n", q.name, timeText(m.engine).c_str(), timeText(m.sqlite).c_str(),
                  m.engine / m.sqlite, static_cast<long long>(m.rows));
    } else {
      // After a cancelled run there is no engine time and no ratio. The row count shown is
      // SQLite's, which measureCase() returns in that case; SQLite still has a time because it
      // runs in the first round even when the engine's run was cut off.
      std::printf("%-44s %12s %12s %8s %10lld\n", q.name, "timeout", timeText(m.sqlite).c_str(), "-",
                  static_cast<long long>(m.rows));
    }
    if (plans) printPlan(m.plan);
    // Output to a pipe or a file is buffered, so without this a long run would show nothing for
    // some time.
    std::fflush(stdout);
  };
  if (basic) {
    for (const Query& q : kQueries) measure(q, *engine, *lite);
  }
  if (reporting) {
    for (const Query& q : kReportQueries) measure(q, *reportEngine, *reportLite);
  }
  // The clients are closed before the directory is deleted, because their database files lie
  // inside it.
  reportLite.reset();
  reportEngine.reset();
  lite.reset();
  engine.reset();
  std::filesystem::remove_all(work);
  return 0;
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  int32_t rows = 100000;
  std::string only;
  bool plans = false;
  // --runs is raised to at least 1, since measureCase() takes the checksums, the plan and the best
  // times from its runs and would otherwise have nothing to report.
  int runs = 3;
  double limit = 0;
  bool primaryKeys = false;
  bool engineOnly = false;
  // Options with a value step i past it. --no-hash and --cache-kb act at once through static
  // calls, while the others are kept for run(). The cache size is turned into pages: KB times
  // 1024, in 32 bits (so below 4,194,304 KB), divided by the page size. An argument that matches
  // no option is read as the row count, 1,000 at least, which still gives 100 customers.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--plans") plans = true;
    else if (a == "--primary-keys") primaryKeys = true;
    else if (a == "--engine-only") engineOnly = true;
    else if (a == "--no-hash") lomasql::SQLIterator::setJoinHashing(false);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--limit" && i + 1 < argc) limit = std::atof(argv[++i]);
    else if (a == "--cache-kb" && i + 1 < argc)
      lomasql::page_cache::setCapacity(static_cast<uint32_t>(std::max(1, std::atoi(argv[++i]))) * 1024 /
                                       lomasql::page_cache::kPageSize);
    else rows = std::max(1000, std::atoi(a.c_str()));
  }
  return lomasql::bench::run(rows, only, plans, runs, limit, primaryKeys, engineOnly);
}
