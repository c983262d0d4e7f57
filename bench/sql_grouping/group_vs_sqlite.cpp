// Grouping and date ranges, the engine next to SQLite on one table of order
// lines: LINEITEM (N rows) with two one-letter keys, NUMERIC quantities,
// prices, discounts and taxes and a ship date spread over seven years, with
// an index on the ship date. The cases read every row (grouping by two keys
// with sums and averages) or a one-year range of the dates, so that their
// time is the per-row cost of reading a record's NUMERIC and DATE fields,
// testing the dates and summing the decimals. Each case is a query run as
// the JDBC natives run it and as a prepared SQLite statement; the table
// gives the best time of a few runs in each, their ratio (engine / SQLite)
// and the engine's plan.
//
// Prices, discounts and taxes are multiples of 0.25, so SQLite's binary sums
// (of products of three of them too) are exact and equal the engine's
// decimal ones. Two cases are the pricing summary report (a date test, six
// sums and averages a row, grouped by two keys) and the forecast revenue
// query (a one-year range with a discount band) of the decision support
// benchmark's shape; the last is the grouped subquery of its large-volume
// customer query (150,000 keys at 600,000 rows, HAVING keeping a few).
//
// Usage: group_vs_sqlite [rows] [--only <substring>] [--plans] [--runs N]
// [--engine-only] (the engine's side alone, for profiles). Both engines
// must return the same rows (checksum of every column, amounts in cents,
// rows as a multiset); a difference stops the program.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/engine_tables.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "group_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

// ---- the data ----
constexpr int32_t kShipDays = 2557;  // 1992-01-01 to 1998-12-31

struct LineRow {
  int32_t orderKey;
  char returnFlag, lineStatus;
  int32_t quantity;       // 1..50
  int32_t priceQuarters;  // price * 4
  int32_t discountQuarters;  // discount * 4: 0, 1 (0.25) or 2 (0.50)
  uint32_t shipDay;       // day number
  int32_t taxQuarters;    // tax * 4: 0, 1 or 2
};

LineRow lineRowAt(int32_t i) {
  uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  const auto pick = [&h](uint32_t bound) {
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>((h >> 33) % bound);
  };
  static const uint32_t first = Date::toJulian(1, 1, 1992);
  return {i / 4, "ARN"[pick(3)], "FO"[pick(2)], 1 + pick(50), 3600 + pick(400000), pick(3),
          first + static_cast<uint32_t>(pick(kShipDays)), pick(3)};
}

std::string quartersText(int32_t q) {
  static const char* const kFraction[4] = {".00", ".25", ".50", ".75"};
  return std::to_string(q / 4) + kFraction[q % 4];
}

std::string isoDate(uint32_t dayNumber) {
  unsigned m, d, y;
  Date(dayNumber).split(m, d, y);
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", y, m, d);
  return text;
}

struct Query {
  const char* name;
  const char* engine;
  const char* sqlite;
  const char* kinds;
};

// clang-format off
const Query kQueries[] = {
  {"GROUP BY 2 keys, sums and averages",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), "
   "AVG(L_QUANTITY), AVG(L_DISCOUNT), COUNT(*) FROM LINEITEM GROUP BY L_RETURNFLAG, L_LINESTATUS",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), "
   "AVG(L_QUANTITY), AVG(L_DISCOUNT), COUNT(*) FROM LINEITEM GROUP BY L_RETURNFLAG, L_LINESTATUS", "ssnnnnni"},
  {"GROUP BY 2 keys, date test on every row",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), COUNT(*) FROM LINEITEM "
   "WHERE IFNULL(L_SHIPDATE, L_SHIPDATE) <= {d '1998-09-02'} GROUP BY L_RETURNFLAG, L_LINESTATUS",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE <= '1998-09-02' GROUP BY L_RETURNFLAG, L_LINESTATUS", "ssni"},
  {"one-year date range with SUM",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE >= {d '1994-01-01'} AND L_SHIPDATE < {d '1995-01-01'} AND L_QUANTITY < 24",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT), COUNT(*) FROM LINEITEM "
   "WHERE L_SHIPDATE >= '1994-01-01' AND L_SHIPDATE < '1995-01-01' AND L_QUANTITY < 24", "ni"},
  {"pricing summary (date test, 6 sums/avgs)",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), "
   "SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT) * (1 + L_TAX)), AVG(L_QUANTITY), AVG(L_EXTENDEDPRICE), AVG(L_DISCOUNT), "
   "COUNT(*) FROM LINEITEM WHERE L_SHIPDATE <= {d '1998-09-02'} GROUP BY L_RETURNFLAG, L_LINESTATUS "
   "ORDER BY L_RETURNFLAG, L_LINESTATUS",
   "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), "
   "SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT) * (1 + L_TAX)), AVG(L_QUANTITY), AVG(L_EXTENDEDPRICE), AVG(L_DISCOUNT), "
   "COUNT(*) FROM LINEITEM WHERE L_SHIPDATE <= '1998-09-02' GROUP BY L_RETURNFLAG, L_LINESTATUS "
   "ORDER BY L_RETURNFLAG, L_LINESTATUS", "ssnnnnnnni"},
  {"forecast revenue (year, discount band)",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT) FROM LINEITEM WHERE L_SHIPDATE >= {d '1994-01-01'} "
   "AND L_SHIPDATE < {d '1995-01-01'} AND L_DISCOUNT BETWEEN 0.2 AND 0.3 AND L_QUANTITY < 24",
   "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT) FROM LINEITEM WHERE L_SHIPDATE >= '1994-01-01' "
   "AND L_SHIPDATE < '1995-01-01' AND L_DISCOUNT BETWEEN 0.2 AND 0.3 AND L_QUANTITY < 24", "n"},
  // The grouped subquery of the large-volume customer query: a key of its
  // own every four lines, in rising order, HAVING keeping a few of them.
  {"rising key, HAVING SUM keeps few groups",
   "SELECT L_ORDERKEY FROM LINEITEM GROUP BY L_ORDERKEY HAVING SUM(L_QUANTITY) > 180",
   "SELECT L_ORDERKEY FROM LINEITEM GROUP BY L_ORDERKEY HAVING SUM(L_QUANTITY) > 180", "i"},
};
// clang-format on

// ---- SQLite: the same rows through its client ----
void loadSqlite(SqliteClient& lite, int32_t rows) {
  lite.execute("CREATE TABLE LINEITEM(L_ORDERKEY INTEGER, L_RETURNFLAG CHAR(1), L_LINESTATUS CHAR(1), "
               "L_QUANTITY NUMERIC(15,2), L_EXTENDEDPRICE NUMERIC(15,2), L_DISCOUNT NUMERIC(15,2), L_SHIPDATE DATE, L_TAX NUMERIC(15,2))");
  lite.execute("BEGIN");
  sqlite3_stmt* s = lite.prepare("INSERT INTO LINEITEM VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  for (int32_t i = 0; i < rows; ++i) {
    const LineRow r = lineRowAt(i);
    lite.update(s, {Param::integer(r.orderKey), Param::string(std::string(1, r.returnFlag)),
                    Param::string(std::string(1, r.lineStatus)), Param::integer(r.quantity),
                    Param::decimal(quartersText(r.priceQuarters)), Param::decimal(quartersText(r.discountQuarters)),
                    Param::string(isoDate(r.shipDay)), Param::decimal(quartersText(r.taxQuarters))});
  }
  lite.execute("COMMIT");
  lite.execute("CREATE INDEX L_SHIPDATE ON LINEITEM(L_SHIPDATE)");
  lite.execute("ANALYZE");
}

// ---- the engine ----
SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }
SQLConst* decimal(const std::string& s) { return SQLNumConst::fromText(s.data(), static_cast<uint32_t>(s.size())); }

void loadEngine(const std::string& dir, int32_t rows) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  createTable(dir, "LINEITEM",
              {column("L_ORDERKEY", SQLType::kInteger, 9, 0), column("L_RETURNFLAG", SQLType::kChar, 1, 0),
               column("L_LINESTATUS", SQLType::kChar, 1, 0), column("L_QUANTITY", SQLType::kNumeric, 15, 0, 2),
               column("L_EXTENDEDPRICE", SQLType::kNumeric, 15, 0, 2), column("L_DISCOUNT", SQLType::kNumeric, 15, 0, 2),
               column("L_SHIPDATE", SQLType::kDate, 8, SQLColumn::kIndexed), column("L_TAX", SQLType::kNumeric, 15, 0, 2)},
              rows, [](int32_t i) {
                const LineRow r = lineRowAt(i);
                return std::vector<SQLConst*>{SQLIntConst::fromInt(r.orderKey),
                                              text(std::string(1, r.returnFlag)),
                                              text(std::string(1, r.lineStatus)),
                                              SQLNumConst::fromInt(r.quantity, 0),
                                              decimal(quartersText(r.priceQuarters)),
                                              decimal(quartersText(r.discountQuarters)),
                                              SQLDateConst::fromDayNumber(r.shipDay),
                                              decimal(quartersText(r.taxQuarters))};
              });
}

int run(int32_t rows, const std::string& only, bool plans, int runs, bool engineOnly) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  char pattern[] = "/tmp/groupbenchXXXXXX";
  const std::string work = ::mkdtemp(pattern);
  std::printf("group_vs_sqlite: LINEITEM %d rows; SQLite %s; best of %d\n", rows, sqlite3_libversion(), runs);
  loadEngine(work + "/engine", rows);
  auto engine = std::make_unique<EngineClient>(work + "/engine", /*keep=*/true);
  std::unique_ptr<SqliteClient> lite;
  if (!engineOnly) {
    lite = std::make_unique<SqliteClient>(work + "/sqlite.db", 65536);
    loadSqlite(*lite, rows);
  }
  std::printf("%-44s %12s %12s %8s %10s\n", "case", "engine", "SQLite", "ratio", "rows");
  for (const Query& q : kQueries) {
    if (!only.empty() && std::string(q.name).find(only) == std::string::npos) continue;
    const jint s = engine->prepare(q.engine);
    engine->setPlanned(s, true);
    sqlite3_stmt* l = lite ? lite->prepare(q.sqlite) : nullptr;
    std::string plan;
    Checksum mine(false), theirs(false);
    double best = 1e30, bestLite = 1e30;
    for (int k = 0; k < runs; ++k) {
      mine = Checksum(false);
      theirs = Checksum(false);
      best = std::min(best, seconds([&] { engine->query(s, {}, q.kinds, mine); }));
      if (k == 0) plan = engine->plan(s);
      if (lite) bestLite = std::min(bestLite, seconds([&] { lite->query(l, {}, q.kinds, theirs); }));
    }
    if (lite && mine.value() != theirs.value()) {
      fail(differentRows(q.name, mine, theirs));
    }
    std::printf("%-44s %12s %12s %8.2f %10lld\n", q.name, timeText(best).c_str(),
                lite ? timeText(bestLite).c_str() : "-", lite ? best / bestLite : 0.0,
                static_cast<long long>(mine.rows()));
    if (plans) {
      for (char& c : plan) c = c == '\n' ? ';' : c;
      std::printf("    plan: %s\n", plan.c_str());
    }
    std::fflush(stdout);
  }
  lite.reset();
  engine.reset();
  std::filesystem::remove_all(work);
  return 0;
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  int32_t rows = 300000;
  std::string only;
  bool plans = false;
  bool engineOnly = false;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--plans") plans = true;
    else if (a == "--engine-only") engineOnly = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else rows = std::max(1000, std::atoi(a.c_str()));
  }
  return lomasql::bench::run(rows, only, plans, runs, engineOnly);
}
