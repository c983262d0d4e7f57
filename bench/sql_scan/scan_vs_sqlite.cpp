// Scan-shaped SELECTs through the statement API next to SQLite on the same
// data: a plain scan, a full scan filtered on an unindexed NUMERIC column
// and LIKE prefixes on an unindexed and an indexed text column. Each engine
// run is what the JDBC natives do for a prepared query: executeQuery, then
// every row read through the result-set peer (next and a column value),
// every call inside the native-call guard. SQLite runs the same prepared
// statements through its C API. Prints time per statement and the ratio
// engine / SQLite (best of several runs), with a checksum of the rows read
// that must agree between the two.
//
// Usage: scan_vs_sqlite [rows] [--only <substring>] [--runs <n>]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"
#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"

namespace lomasql::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "scan_vs_sqlite: %s\n", what.c_str());
  std::exit(1);
}

// ---- the data, the same for both engines ----
struct Row {
  int32_t id;        // unique, scrambled
  std::string name;  // "Customer <id>", also in the indexed column LABEL
  int32_t cents;     // AMOUNT * 100
  int32_t group;     // 0..99
};

Row rowAt(uint32_t i, uint32_t rows) {
  const int32_t id = static_cast<int32_t>((uint64_t{i} * 7919u) % rows);  // 7919 is prime: a permutation
  return {id, "Customer " + std::to_string(id), (id % 1000) * 100 + 50, id % 100};
}

// ---- SQLite: the same rows through its client ----
void loadSqlite(SqliteClient& lite, uint32_t rows) {
  lite.execute("CREATE TABLE t(id INTEGER, name VARCHAR(20), label VARCHAR(20), amount NUMERIC(12,2), grp INTEGER)");
  lite.execute("CREATE INDEX t_id ON t(id)");
  lite.execute("CREATE INDEX t_label ON t(label)");
  lite.execute("CREATE INDEX t_grp ON t(grp)");
  sqlite3_stmt* insert = lite.prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
  lite.execute("BEGIN");
  for (uint32_t i = 0; i < rows; ++i) {
    const Row r = rowAt(i, rows);
    lite.update(insert, {Param::integer(r.id), Param::string(r.name), Param::string(r.name),
                         Param::decimal(amountText(r.cents)), Param::integer(r.group)});
  }
  lite.execute("COMMIT");
}

// ---- the engine: the table loaded through the store (not measured) ----
SQLColumn* column(const char* name, uint32_t code, int32_t length, int32_t scale, int32_t flags) {
  return new SQLColumn(nullptr, name, flags, new SQLType(code, length, scale), -1);
}

void setField(SQLDBFFile* file, int32_t index, SQLConst* value) {
  if (file->setField(index, value, 1) == 0) fail("cannot set a field while loading");
  SQLTerm::release(value);
}

void loadEngine(const std::string& dir, uint32_t rows) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Index keys of text keep 8 characters unless told otherwise: every
  // LABEL starts "Customer", so the tag keeps the whole column to be
  // of use to a prefix search.
  setMaxSignificantChars(20);
  JniFrame frame;
  SQLFile* made = newDbfFile(0, (dir + "/kunden.dbf").c_str());
  auto* columns = new SQLTerms(deleteObjects, 5);
  columns->append(column("ID", SQLType::kInteger, 9, 0, SQLColumn::kIndexed));
  columns->append(column("NAME", SQLType::kChar, 20, 0, 0));
  columns->append(column("LABEL", SQLType::kChar, 20, 0, SQLColumn::kIndexed));
  columns->append(column("AMOUNT", SQLType::kNumeric, 12, 2, 0));
  columns->append(column("GRP", SQLType::kInteger, 4, 0, SQLColumn::kIndexed));
  if (made->createTable(columns, nullptr) != 1) fail("cannot create the engine's table in " + dir);
  SQLTerm::release(columns);
  SQLDBFFile* file = made->asDbfFile();
  if (file == nullptr) fail("the table is no dBASE file");
  file->close();
  if (file->open(nullptr, 0) != 1) fail("cannot open the table");
  for (uint32_t i = 0; i < rows; ++i) {
    const Row r = rowAt(i, rows);
    const std::string amount = amountText(r.cents);
    file->blankRecord();
    setField(file, 0, SQLIntConst::fromInt(r.id));
    setField(file, 1, SQLCharConst::create(r.name.c_str(), r.name.size()));
    setField(file, 2, SQLCharConst::create(r.name.c_str(), r.name.size()));
    setField(file, 3, SQLNumConst::fromText(amount.c_str(), static_cast<uint32_t>(amount.size())));
    setField(file, 4, SQLIntConst::fromInt(r.group));
    if (file->appendRecord(i + 1 == rows ? 1 : 0, 0, 0) == 0) fail("cannot append a record while loading");
  }
  file->flush();
  file->close();
  SQLTerm::release(made);
}

struct Case {
  const char* name;
  const char* engineSql;  // "?" bound to the NUMERIC 900.00 when present
  const char* sqliteSql;
};

int run(uint32_t rows, const std::string& work, const std::string& only, int runs) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) fail("the engine cannot start");
  std::printf("scan_vs_sqlite: %u rows, SQLite %s, load average %s\n", rows, sqlite3_libversion(), [] {
    static char text[64] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fgets(text, sizeof text, f) == nullptr) text[0] = 0;
      std::fclose(f);
      if (char* cut = std::strchr(text, ' ')) if ((cut = std::strchr(cut + 1, ' '))) if ((cut = std::strchr(cut + 1, ' '))) *cut = 0;
    }
    return text;
  }());
  SqliteClient lite(work + "/sqlite.db", page_cache::capacity() * page_cache::kPageSize / 1024);
  loadSqlite(lite, rows);
  loadEngine(work + "/engine", rows);
  EngineClient engine(work + "/engine", /*keep=*/true);

  const Case cases[] = {
      {"plain scan", "SELECT id FROM kunden", "SELECT id FROM t"},
      {"full scan, filter on unindexed NUMERIC", "SELECT id FROM kunden WHERE amount > ?",
       "SELECT id FROM t WHERE amount > ?"},
      {"LIKE prefix, unindexed", "SELECT id FROM kunden WHERE name LIKE 'Customer 12%'",
       "SELECT id FROM t WHERE name LIKE 'Customer 12%'"},
      {"LIKE prefix, indexed", "SELECT id FROM kunden WHERE label LIKE 'Customer 12%'",
       "SELECT id FROM t WHERE label >= 'Customer 12' AND label < 'Customer 13'"},
  };
  std::printf("\n%-42s %12s %12s %8s\n", "case", "engine", "SQLite", "ratio");
  for (const Case& c : cases) {
    if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
    const jint s = engine.prepare(c.engineSql);
    sqlite3_stmt* l = lite.prepare(c.sqliteSql);
    std::vector<Param> params;
    if (std::strchr(c.engineSql, '?') != nullptr) params.push_back(Param::decimal("900.00"));
    Checksum engineSum(false), liteSum(false);
    double engineBest = 1e30, liteBest = 1e30;
    for (int k = 0; k < runs; ++k) {
      engineSum = Checksum(false);
      liteSum = Checksum(false);
      engineBest = std::min(engineBest, seconds([&] { engine.query(s, params, "i", engineSum); }));
      liteBest = std::min(liteBest, seconds([&] { lite.query(l, params, "i", liteSum); }));
    }
    std::printf("%-42s %12s %12s %8.2f%s\n", c.name, timeText(engineBest).c_str(), timeText(liteBest).c_str(),
                engineBest / liteBest, engineSum.value() != liteSum.value() ? "  (results differ!)" : "");
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  uint32_t rows = 100000;
  std::string only;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else rows = static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10));
  }
  if (rows < 1000) {
    std::fprintf(stderr, "usage: scan_vs_sqlite [rows >= 1000] [--only <substring>] [--runs <n>]\n");
    return 2;
  }
  char pattern[] = "/tmp/scan_vs_sqliteXXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string work = made;
  const int rc = lomasql::bench::run(rows, work, only, runs);
  if (std::getenv("KEEP") == nullptr) std::filesystem::remove_all(work);
  else std::fprintf(stderr, "kept %s\n", work.c_str());
  return rc;
}
