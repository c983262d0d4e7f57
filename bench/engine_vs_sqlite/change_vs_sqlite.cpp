// Changes of every row in one transaction, the engine next to SQLite: the
// cost of index maintenance and of what a transaction holds for its
// changed rows until it commits.
//
// The table ITEMS (N rows): an integer key ID with an index, a group column GRP
// (0..999) with an index, a number QTY without one, a short text NAME and a
// memo NOTE. Each case loads ITEMS anew in one transaction (not timed), then runs
// one statement over all rows and commits (timed together):
//   UPDATE of the indexed key    UPDATE ITEMS SET ID = ID + 1
//   UPDATE of two indexed columns UPDATE ITEMS SET ID = ID - 1, GRP = GRP + 1
//   UPDATE of an unindexed column UPDATE ITEMS SET QTY = QTY + 1
//   DELETE of all rows           DELETE FROM ITEMS WHERE ID >= 0
// and, a statement a row, each row by its key in the order of the load:
//   UPDATE ITEMS SET GRP = GRP + 1 WHERE ID = ?, DELETE FROM ITEMS WHERE ID = ?
// and then a check that both engines hold the same rows (a checksum of
// SELECT ID, GRP, QTY, NAME FROM ITEMS WHERE ID >= 0, read through the ID index).
// The last case loads a 15-column table of order lines (integers,
// decimals, dates, short texts) in one transaction, timed with its commit,
// and prints the engine heap's peak use per row while the changes are held.
//
// Usage: change_vs_sqlite [--only TEXT]... [--heap-mb MB] [rows ...] (default 100000)
//   --heap-mb MB  the engine heap's limit (the build's default unless set, below 4096)
// SQLite runs through its C API with synchronous=FULL and the rollback
// journal, as engine_vs_sqlite does. Work files go to a new directory
// under /tmp, removed at the end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

const char* const kEngineTable =
    "CREATE TABLE ITEMS (ID INTEGER INDEX, GRP INTEGER INDEX, QTY INTEGER, NAME CHAR(12), NOTE TEXT)";
const char* const kSqliteTable[] = {
    "CREATE TABLE ITEMS (ID INTEGER, GRP INTEGER, QTY INTEGER, NAME CHAR(12) COLLATE NOCASE, NOTE TEXT)",
    "CREATE INDEX ITEMS_K ON ITEMS(ID)",
    "CREATE INDEX ITEMS_G ON ITEMS(GRP)",
};
const char* const kInsert = "INSERT INTO ITEMS (ID, GRP, QTY, NAME, NOTE) VALUES (?, ?, ?, ?, ?)";
const char* const kCheck = "SELECT ID, GRP, QTY, NAME FROM ITEMS WHERE ID >= 0";

std::vector<Param> rowParams(uint32_t i, uint32_t rows) {
  const int32_t id = static_cast<int32_t>((uint64_t{i} * 7919u) % rows) * 2 + 10;
  return {Param::integer(id), Param::integer(id % 1000), Param::integer(i), Param::string("s" + std::to_string(id)),
          Param::string("memo of row " + std::to_string(id))};
}

// The order lines: 15 columns as a TPC-H line item has them.
const char* const kLines =
    "CREATE TABLE LINES (ORDERKEY INTEGER, PARTKEY INTEGER, SUPPKEY INTEGER, LINENUMBER INTEGER, "
    "QUANTITY NUMERIC(12,2), PRICE NUMERIC(12,2), DISCOUNT NUMERIC(12,2), TAX NUMERIC(12,2), RETURNFLAG CHAR(1), "
    "LINESTATUS CHAR(1), SHIPDATE DATE, COMMITDATE DATE, RECEIPTDATE DATE, SHIPMODE CHAR(10), COMMENT CHAR(44))";
#define LINE_COLUMNS                                                                                     \
  "INSERT INTO LINES (ORDERKEY, PARTKEY, SUPPKEY, LINENUMBER, QUANTITY, PRICE, DISCOUNT, TAX, RETURNFLAG, " \
  "LINESTATUS, SHIPDATE, COMMITDATE, RECEIPTDATE, SHIPMODE, COMMENT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
const char* const kInsertLine = LINE_COLUMNS "{d '1995-03-15'}, {d '1995-04-01'}, {d '1995-04-10'}, ?, ?)";
const char* const kSqliteInsertLine = LINE_COLUMNS "'1995-03-15', '1995-04-01', '1995-04-10', ?, ?)";
#undef LINE_COLUMNS

std::vector<Param> lineParams(uint32_t i) {
  const int32_t n = static_cast<int32_t>(i);
  return {Param::integer(n / 4),
          Param::integer(n % 20000),
          Param::integer(n % 1000),
          Param::integer(n % 4 + 1),
          Param::decimal(amountText((n % 50 + 1) * 100)),
          Param::decimal(amountText(n % 100000 + 90050)),
          Param::decimal(amountText(n % 11)),
          Param::decimal(amountText(n % 9)),
          Param::string(n % 3 == 0 ? "R" : "N"),
          Param::string(n % 2 == 0 ? "O" : "F"),
          Param::string(n % 7 == 0 ? "TRUCK" : "MAIL"),
          Param::string("carefully final deposits " + std::to_string(n))};
}

struct Engines {
  std::string dir;
  std::unique_ptr<EngineClient> engine;
  std::unique_ptr<SqliteClient> sqlite;
};

uint32_t cacheKiB() { return page_cache::capacity() * page_cache::kPageSize / 1024; }

// A new, empty work directory with the engine's table made by createSql.
void freshEngine(Engines& db, const char* createSql) {
  db.engine.reset();
  db.sqlite.reset();
  std::filesystem::remove_all(db.dir);
  std::filesystem::create_directories(db.dir);
  db.engine = std::make_unique<EngineClient>(db.dir + "/engine");
  db.engine->setAutoCommit(false);
  db.engine->execute(createSql);
  db.engine->commit();
}

void loadItems(Engines& db, uint32_t rows) {
  freshEngine(db, kEngineTable);
  const jint insert = db.engine->prepare(kInsert);
  for (uint32_t i = 0; i < rows; ++i) db.engine->update(insert, rowParams(i, rows));
  db.engine->commit();
  db.sqlite = std::make_unique<SqliteClient>(db.dir + "/sqlite.db", cacheKiB());
  for (const char* sql : kSqliteTable) db.sqlite->execute(sql);
  sqlite3_stmt* sInsert = db.sqlite->prepare(kInsert);
  db.sqlite->execute("BEGIN");
  for (uint32_t i = 0; i < rows; ++i) db.sqlite->update(sInsert, rowParams(i, rows));
  db.sqlite->execute("COMMIT");
}

struct ChangeCase {
  const char* name;
  const char* sql;
  bool eachRow;  // run once a row, its ID bound to the one "?"
};

void printRow(const char* name, uint32_t rows, double engine, double sqlite, const char* mark) {
  std::printf("| %s | %u | %s | %s | %.2f |%s\n", name, rows, timeText(engine).c_str(), timeText(sqlite).c_str(),
              engine / sqlite, mark);
  std::fflush(stdout);
}

void runChange(Engines& db, uint32_t rows, const ChangeCase& c) {
  loadItems(db, rows);
  int32_t engineCount = 0;
  int32_t sqliteCount = 0;
  // The IDs in the order the rows were loaded.
  auto run = [&](auto& client, auto statement) {
    if (!c.eachRow) return client.update(statement, {});
    int32_t count = 0;
    for (uint32_t i = 0; i < rows; ++i) count += client.update(statement, {rowParams(i, rows)[0]});
    return count;
  };
  const jint e = db.engine->prepare(c.sql);
  const double engine = seconds([&] {
    engineCount = run(*db.engine, e);
    db.engine->commit();
  });
  sqlite3_stmt* s = db.sqlite->prepare(c.sql);
  const double sqlite = seconds([&] {
    db.sqlite->execute("BEGIN");
    sqliteCount = run(*db.sqlite, s);
    db.sqlite->execute("COMMIT");
  });
  Checksum engineSum(false);
  Checksum sqliteSum(false);
  db.engine->query(db.engine->prepare(kCheck), {}, "iiis", engineSum);
  db.sqlite->query(db.sqlite->prepare(kCheck), {}, "iiis", sqliteSum);
  const bool same = engineCount == sqliteCount && engineSum.value() == sqliteSum.value();
  printRow(c.name, rows, engine, sqlite, same ? "" : " differ");
}

// Peak heap use between loaded rows, looked at every few thousand rows.
void runLoad(Engines& db, uint32_t rows) {
  freshEngine(db, kLines);
  const uint32_t before = Heap::hpBytesUsed();
  uint32_t peak = before;
  const jint e = db.engine->prepare(kInsertLine);
  const double engine = seconds([&] {
    for (uint32_t i = 0; i < rows; ++i) {
      db.engine->update(e, lineParams(i));
      if (i % 4096 == 0 && Heap::hpBytesUsed() > peak) peak = Heap::hpBytesUsed();
    }
    if (Heap::hpBytesUsed() > peak) peak = Heap::hpBytesUsed();
    db.engine->commit();
  });
  db.sqlite = std::make_unique<SqliteClient>(db.dir + "/sqlite.db", cacheKiB());
  db.sqlite->execute(kLines);
  sqlite3_stmt* s = db.sqlite->prepare(kSqliteInsertLine);
  const double sqlite = seconds([&] {
    db.sqlite->execute("BEGIN");
    for (uint32_t i = 0; i < rows; ++i) db.sqlite->update(s, lineParams(i));
    db.sqlite->execute("COMMIT");
  });
  char mark[96];
  std::snprintf(mark, sizeof mark, " engine heap %.1f bytes a row held", static_cast<double>(peak - before) / rows);
  printRow("load of 15-column order lines, one transaction", rows, engine, sqlite, mark);
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  using namespace lomasql;
  using namespace lomasql::bench;
  std::vector<std::string> only;
  std::vector<uint32_t> sizes;
  unsigned long heapMiB = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only.emplace_back(argv[++i]);
    else if (std::strcmp(argv[i], "--heap-mb") == 0 && i + 1 < argc) heapMiB = std::strtoul(argv[++i], nullptr, 10);
    else sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
  }
  if (heapMiB >= 4096) {
    std::fprintf(stderr, "change_vs_sqlite: --heap-mb below 4096\n");
    return 1;
  }
  if (sizes.empty()) sizes.push_back(100000);
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) {
    std::fprintf(stderr, "change_vs_sqlite: the engine cannot start\n");
    return 1;
  }
  if (heapMiB != 0) Heap::hpSetLimit(static_cast<uint32_t>(heapMiB << 20));
  auto wanted = [&](const char* name) {
    if (only.empty()) return true;
    for (const std::string& o : only)
      if (std::strstr(name, o.c_str()) != nullptr) return true;
    return false;
  };
  const ChangeCase cases[] = {
      {"UPDATE of the indexed key", "UPDATE ITEMS SET ID = ID + 1", false},
      {"UPDATE of two indexed columns", "UPDATE ITEMS SET ID = ID - 1, GRP = GRP + 1", false},
      {"UPDATE of an unindexed column", "UPDATE ITEMS SET QTY = QTY + 1", false},
      {"DELETE of all rows", "DELETE FROM ITEMS WHERE ID >= 0", false},
      {"UPDATE of each row by its key, a statement a row", "UPDATE ITEMS SET GRP = GRP + 1 WHERE ID = ?", true},
      {"DELETE of each row by its key, a statement a row", "DELETE FROM ITEMS WHERE ID = ?", true},
  };
  Engines db;
  db.dir = "/tmp/change_vs_sqlite." + std::to_string(getpid());
  std::printf("change_vs_sqlite: SQLite %s, engine heap limit %u MiB\n", sqlite3_libversion(), Heap::hpLimit() >> 20);
  std::printf("| case (statement and commit) | rows | engine | SQLite | ratio |\n");
  std::printf("| --- | ---: | ---: | ---: | ---: |\n");
  for (uint32_t rows : sizes) {
    for (const ChangeCase& c : cases)
      if (wanted(c.name)) runChange(db, rows, c);
    if (wanted("load of 15-column order lines")) runLoad(db, rows);
  }
  db.engine.reset();
  db.sqlite.reset();
  std::filesystem::remove_all(db.dir);
  return 0;
}
