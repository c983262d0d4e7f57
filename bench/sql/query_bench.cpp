// SELECT execution over 100,000 rows: a plain scan as the reference, ORDER
// BY on a value column and on a text column, GROUP BY with COUNT / SUM /
// AVG / MAX, DISTINCT over a key column with many repeats, UNION and UNION
// ALL of two tables' key columns, and a join of two tables through the
// index of the inner one.
// The tables are built once per process in a temporary directory; each
// iteration builds, prepares and runs the query as a statement would and
// reads every row of its result.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_bi_query.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/set_function.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"

namespace {

using namespace lomasql;

// Measures whole SELECT statements against two tables filled with computed rows, so the size of
// each result is known in advance. database() creates and fills the tables on its first call. Each
// benchmark hands run() a function that assembles a new query tree from iterator(), col() and
// list(). run() then prepares, executes, reads and releases that tree once per iteration, and
// reports an error if the row count differs from the expected one. The row counts below therefore
// depend on these three constants and on the fill formulas in database().
constexpr int kOrders = 100000;
constexpr int kCustomers = 10000;
constexpr int kRegions = 50;

struct Database {
  std::string dir;
  SQLTables* tables = nullptr;
};

// Each spec gives name, type code, length and flags, in that order; flags is 0 for a column
// without an index.
SQLTerms* columns(std::initializer_list<std::tuple<const char*, uint32_t, int32_t, int32_t>> specs) {
  auto* list = new SQLTerms(deleteObjects, 8);
  for (const auto& [name, code, length, flags] : specs) {
    list->append(new SQLColumn(nullptr, name, flags, new SQLType(code, length, 0), -1));
  }
  return list;
}

// The table must be prepared and executed before takeFile(0) can hand over its file for writing.
// Each row starts from a blanked record, gets its fields from fill, and is then appended; the
// flush comes after the last row. A failure aborts the process, since no benchmark could give a
// meaningful time without its table.
void createTable(Database& db, const char* name, SQLTerms* cols, int rows,
                 const std::function<void(SQLDBFFile*, int)>& fill) {
  auto* create = new SQLTable(name, cols, static_cast<SQLTables*>(db.tables->addRef()), 0, 0);
  create->setOption0(1);
  if (create->prepare() == 0 || create->execute() == 0) std::abort();
  SQLDBFFile* file = create->takeFile(0)->asDbfFile();
  if (file == nullptr || file->open(nullptr, 0) != 1) std::abort();
  for (int i = 0; i < rows; ++i) {
    file->blankRecord();
    fill(file, i);
    file->appendRecord(0, 0, 0);
  }
  file->flush();
  SQLTerm::release(create);
}

// Uses up the caller's reference to value, so callers pass a freshly made constant and must not
// touch it afterwards. The column argument is a position in the file's column list, counted from
// 0; the field itself is addressed by that column's index().
void set(SQLDBFFile* file, int32_t column, SQLConst* value) {
  SQLColumn* c = file->columns()->at(static_cast<uint32_t>(column))->asColumn();
  file->setField(c->index(), value, 1);
  SQLTerm::release(value);
}

SQLConst* text(const std::string& s) { return SQLCharConst::create(s.data(), s.size()); }
std::string customerKey(int n) {
  char key[16];
  // Customer 42 becomes C000042: seven characters, which fit the CHAR(8) key columns. The zero
  // padding makes text order equal to numeric order.
  std::snprintf(key, sizeof key, "C%06d", n);
  return key;
}

Database& database() {
  // A function-local static is built once, on the first call, and later calls return the same
  // object. Both initialize calls come before the first engine object is made.
  static Database db = [] {
    foundationInitialize();
    valuesInitialize();
    Database d;
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/querybenchXXXXXX";
    d.dir = ::mkdtemp(pattern);
    d.tables = new SQLTables(d.dir.c_str(), 300, nullptr);
    // ORDERS: ID, CUST (a customer, each about ten times; indexed), AMOUNT,
    // REGION.
    createTable(d, "ORDERS",
                columns({{"ID", SQLType::kInteger, 10, SQLColumn::kIndexed},
                         {"CUST", SQLType::kChar, 8, SQLColumn::kIndexed},
                         {"AMOUNT", SQLType::kInteger, 10, 0},
                         {"REGION", SQLType::kInteger, 10, 0}}),
                kOrders, [](SQLDBFFile* f, int i) {
                  // 7919 shares no factor with 100,000, so the remainders visit every ID from 0 to
                  // 99,999 exactly once, but out of order: 0, 7919, 15838, and for row 13 it is
                  // 102,947 - 100,000 = 2947. That row gets customer C002947, amount 2947 * 37 %
                  // 100000 = 9039 and region 47. As the IDs are complete, each customer has
                  // exactly ten orders and each region 2,000. A multiplier divisible by 2 or 5
                  // would repeat IDs and break these counts.
                  const int scrambled = static_cast<int>((int64_t{i} * 7919) % kOrders);
                  set(f, 0, SQLIntConst::fromInt(scrambled));
                  set(f, 1, text(customerKey(scrambled % kCustomers)));
                  set(f, 2, SQLIntConst::fromInt((scrambled * 37) % 100000));
                  set(f, 3, SQLIntConst::fromInt(scrambled % kRegions));
                });
    // CUSTOMERS: CUST (indexed), NAME.
    createTable(d, "CUSTOMERS",
                columns({{"CUST", SQLType::kChar, 8, SQLColumn::kIndexed}, {"NAME", SQLType::kChar, 20, 0}}),
                kCustomers, [](SQLDBFFile* f, int i) {
                  set(f, 0, text(customerKey(i)));
                  set(f, 1, text("Customer " + std::to_string(i)));
                });
    return d;
  }();
  return db;
}

SQLIterator* iterator(const char* name) {
  return new SQLIterator(new SQLTable(name, nullptr, static_cast<SQLTables*>(database().tables->addRef()), 1, 0), 1);
}

// Finds a column by its exact name and returns it with a reference added, so the same column can
// be put into several parts of one query. A name that does not exist aborts, as it can only be a
// mistake in a benchmark.
SQLColumn* col(SQLIterator* it, const char* name) {
  SQLTerms* cols = it->columns();
  for (uint32_t i = 0; i < cols->count(); ++i) {
    SQLColumn* c = cols->at(i)->asColumn();
    if (std::string(c->name()) == name) return static_cast<SQLColumn*>(c->addRef());
  }
  std::abort();
}

SQLTerms* list(std::initializer_list<SQLTerm*> items) {
  auto* l = new SQLTerms(deleteObjects, 8);
  for (SQLTerm* t : items) l->append(t);
  return l;
}

// Prepares and runs the query, walks its rows, releases it.
void run(benchmark::State& state, const std::function<SQLQuery*()>& build, uint32_t expectedRows) {
  // Building the tables before the loop keeps their cost out of the timing; otherwise the first
  // call of iterator() would do it inside an iteration.
  database();
  bool labelled = false;
  for (auto _ : state) {
    // build must return a new query each time, because every path through the loop body releases
    // it. Assembling and releasing the tree are part of the measured time.
    SQLQuery* q = build();
    if (q->prepare() == 0) {
      state.SkipWithError("query failed to prepare");
      SQLTerm::release(q);
      break;
    }
    // The plan is printed after prepare() and only in the first iteration, so later ones do not
    // pay for it.
    if (!labelled) {
      labelled = true;
      // The plan on one line as the label: shows which table is read
      // through an index.
      String plan;
      int32_t counter = 0;
      q->printPlan(plan, 0, 0, &counter);
      std::string label = plan.data();
      for (char& c : label) c = c == '\n' ? ';' : c;
      state.SetLabel(label);
    }
    if (q->execute() == 0) {
      state.SkipWithError("query failed");
      SQLTerm::release(q);
      break;
    }
    uint32_t n = 0;
    for (int ok = q->first(); ok != 0; ok = q->next()) ++n;
    if (n != expectedRows) {
      state.SkipWithError(("unexpected row count " + std::to_string(n)).c_str());
    }
    benchmark::DoNotOptimize(n);
    SQLTerm::release(q);
  }
  // The rate counts the rows of ORDERS, not the result rows: BM_Distinct returns 10,000 rows but
  // still counts 100,000 items per iteration. This keeps the rates comparable between queries.
  state.SetItemsProcessed(state.iterations() * int64_t{kOrders});
}

// The reference: the same rows read and materialised without any ordering.
void BM_ScanOnly(benchmark::State& state) {
  run(state, [] {
    SQLIterator* o = iterator("ORDERS");
    return new SQLQuery(0, list({col(o, "ID"), col(o, "AMOUNT")}), list({o}), nullptr, nullptr, nullptr, nullptr);
  }, kOrders);
}

// The sort key is given by its position in the select list, counted from 1, with no expression: 2
// is AMOUNT. 37 shares no factor with 100,000, so all amounts differ and the sort meets no ties.
void BM_OrderBy(benchmark::State& state) {
  run(state, [] {
    SQLIterator* o = iterator("ORDERS");
    return new SQLQuery(0, list({col(o, "ID"), col(o, "AMOUNT")}), list({o}), nullptr, nullptr, nullptr,
                        list({new SQLOrder(nullptr, 2, 0)}));
  }, kOrders);
}

// Here the group key is an expression and its position is 0, the reverse of the ORDER BY cases.
// COUNT takes no column. Each of the 50 groups gathers 2,000 orders.
void BM_GroupByWithAggregates(benchmark::State& state) {
  run(state, [] {
    SQLIterator* o = iterator("ORDERS");
    return new SQLQuery(0,
                        list({col(o, "REGION"), new SQLSetFunc(SQLSetFunc::kCount, nullptr, false),
                              new SQLSetFunc(SQLSetFunc::kSum, col(o, "AMOUNT"), false),
                              new SQLSetFunc(SQLSetFunc::kAvg, col(o, "AMOUNT"), false),
                              new SQLSetFunc(SQLSetFunc::kMax, col(o, "AMOUNT"), false)}),
                        list({o}), nullptr, list({new SQLOrder(col(o, "REGION"), 0, 1)}), nullptr, nullptr);
  }, kRegions);
}

// The leading 1 asks for distinct rows; the other queries pass 0. Ten orders per customer shrink
// to one row.
void BM_Distinct(benchmark::State& state) {
  run(state, [] {
    SQLIterator* o = iterator("ORDERS");
    return new SQLQuery(1, list({col(o, "CUST")}), list({o}), nullptr, nullptr, nullptr, nullptr);
  }, kCustomers);
}

// Unlike the amounts, each text key occurs ten times, so this sort has to deal with ties.
void BM_OrderByText(benchmark::State& state) {
  run(state, [] {
    SQLIterator* o = iterator("ORDERS");
    return new SQLQuery(0, list({col(o, "CUST"), col(o, "ID")}), list({o}), nullptr, nullptr, nullptr,
                        list({new SQLOrder(nullptr, 1, 1)}));
  }, kOrders);
}

// SELECT CUST FROM ORDERS UNION [ALL] SELECT CUST FROM CUSTOMERS: every
// order's customer is a customer, so UNION leaves one row a customer.
SQLQuery* customerUnion(int all) {
  SQLIterator* o = iterator("ORDERS");
  SQLIterator* c = iterator("CUSTOMERS");
  auto* left = new SQLQuery(0, list({col(o, "CUST")}), list({o}), nullptr, nullptr, nullptr, nullptr);
  auto* right = new SQLQuery(0, list({col(c, "CUST")}), list({c}), nullptr, nullptr, nullptr, nullptr);
  return new SQLBiQuery(SQLBiQuery::kUnion, left, all, right);
}

void BM_Union(benchmark::State& state) {
  run(state, [] { return customerUnion(0); }, kCustomers);
}

// With all set to 1 the repeats stay, so the result is the sum of both tables, 110,000 rows.
void BM_UnionAll(benchmark::State& state) {
  run(state, [] { return customerUnion(1); }, kOrders + kCustomers);
}

// Customer numbers in ORDERS run from 0 to 9,999 and CUSTOMERS holds each of them once, so every
// order finds exactly one partner and the join returns 100,000 rows. Changing kCustomers in only
// one of the two fills would break that count.
void BM_IndexedJoin(benchmark::State& state) {
  run(state, [] {
    SQLIterator* o = iterator("ORDERS");
    SQLIterator* c = iterator("CUSTOMERS");
    return new SQLQuery(0, list({col(o, "ID"), col(c, "NAME")}), list({o, c}),
                        new SQLComparison(col(o, "CUST"), cmpop::kEq, col(c, "CUST"), 0), nullptr, nullptr,
                        nullptr);
  }, kOrders);
}

BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderBy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByWithAggregates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Union)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedJoin)->Unit(benchmark::kMillisecond);

// The tables' directory goes when the process ends.
struct Cleanup {
  ~Cleanup() {
    // With an error code remove_all reports a failed removal instead of throwing it, and an
    // exception leaving a destructor would terminate the process.
    std::error_code ec;
    if (!database().dir.empty()) std::filesystem::remove_all(database().dir, ec);
  }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
