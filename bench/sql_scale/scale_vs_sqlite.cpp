// The engine next to SQLite as one table grows: ITEMS (K INTEGER with an index,
// G a group column, S a short text, M a memo on every tenth row) built at
// each row count asked for (100,000 and 1,000,000 unless told) in both
// engines, then the operations that read or change all of it: COUNT(DISTINCT
// S), full-table aggregates, SELECT DISTINCT G ORDER BY 1, ORDER BY over all
// rows, GROUP BY with as many groups as rows up to 1,000,000, a point select
// on K and, last, an UPDATE of K over all rows in one commit. The load is an
// operation too (prepared INSERTs, a commit every 100,000 rows unless told).
//
// Each engine's operation runs in a child process of its own, over the
// files the load left: its time is measured inside the child (best of the
// runs), its peak memory is the child's peak resident set (VmHWM, from
// wait4), so neither engine's caches nor the other engine's memory count in
// the other's figure, and a run past the time limit is stopped by killing
// the child. The engine runs as a Java program drives it through the JDBC
// natives (engine_client.h), with its own heap limit (--heap-kb) and page
// cache; SQLite through its C API in WAL mode with synchronous=FULL and as
// much page cache as the engine's. Both engines' rows are checksummed and
// compared (as a sequence under ORDER BY, as a multiset otherwise; the
// UPDATE by its count and by lookups of the changed keys afterwards): a
// difference stops the program. After the last table a summary gives each
// operation's time per row of the table at every row count.
//
// Usage: scale_vs_sqlite [--rows N[,N...]] [--only TEXT]... [--runs N] [--heap-kb N] [--limit SECONDS]
//                        [--load-commit ROWS] [--dir DIR]
//   --rows N,N...      the row counts, one table each (at least 1,000, no multiple of 1,000,003)
//   --only TEXT        runs only the operations whose name holds TEXT (repeatable); the load always runs
//   --runs N           best of N runs (3); no run starts after 60 s spent in an operation
//   --heap-kb N        the engine heap's limit in KiB (the engine's default unless given)
//   --limit SECONDS    a run past this (300 s) is stopped: "-" and the reason
//   --load-commit ROWS rows a commit in the load (100,000; 0: the whole load in one transaction)
//   --dir DIR          where the databases are made (kept); a new directory in /tmp otherwise
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/jdbc/jni_natives.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

// ---- the table ----
constexpr uint64_t kScramble = 1000003;  // prime: i * kScramble mod rows is a permutation
constexpr uint32_t kMostGroups = 1000000;
constexpr uint32_t kMemoEvery = 10;
constexpr uint32_t kPointLookups = 20000;
constexpr uint32_t kCheckedKeys = 1000;  // looked up after the UPDATE

struct Shape {
  uint32_t rows;
  uint32_t groups;  // distinct values of G
  uint32_t texts;   // distinct values of S

  explicit Shape(uint32_t n) : rows(n), groups(std::min(n, kMostGroups)), texts(n / 2) {}
};

struct Row {
  int32_t k;  // a permutation of 0 .. rows-1 in record order
  int32_t g;
  std::string s;  // upper-case letters and digits: no case or padding difference between the engines
  std::string m;  // empty: NULL
};

Row rowAt(uint32_t i, const Shape& t) {
  const auto k = static_cast<int32_t>(uint64_t{i} * kScramble % t.rows);
  Row r{k, k % static_cast<int32_t>(t.groups), "S" + std::to_string(k % static_cast<int32_t>(t.texts)), {}};
  if (static_cast<uint32_t>(k) % kMemoEvery == 0)
    r.m = "Memo of row " + std::to_string(k) + ": a remark kept beside the record, longer than a field";
  return r;
}

const char* const kEngineTable = "CREATE TABLE ITEMS (K INTEGER INDEX, G INTEGER, S CHAR(12), M TEXT)";
const char* const kSqliteTable[] = {"CREATE TABLE ITEMS (K INTEGER, G INTEGER, S CHAR(12), M TEXT)",
                                    "CREATE INDEX ITEMS_K ON ITEMS(K)"};
const char* const kInsert = "INSERT INTO ITEMS (K, G, S) VALUES (?, ?, ?)";
const char* const kInsertWithMemo = "INSERT INTO ITEMS (K, G, S, M) VALUES (?, ?, ?, ?)";
const char* const kLookup = "SELECT G, S FROM ITEMS WHERE K = ?";

// ---- the two engines behind the same calls ----
template <class Client>
constexpr bool kIsSqlite = std::is_same_v<Client, SqliteClient>;

template <class Client>
void begin(Client& c) {
  if constexpr (kIsSqlite<Client>) c.execute("BEGIN");
}

template <class Client>
void commit(Client& c) {
  if constexpr (kIsSqlite<Client>) c.execute("COMMIT");
  else c.commit();
}

struct Outcome {
  uint64_t checksum = 0;  // wraps: compared, never read as a number
  uint64_t rows = 0;      // result rows, or rows changed
};

template <class Client>
Outcome query(Client& c, const char* sql, ColumnKinds kinds, bool ordered,
              const std::vector<std::vector<Param>>& executions) {
  const auto statement = c.prepare(sql);
  Outcome out;
  for (const auto& params : executions) {
    Checksum sum(ordered);
    c.query(statement, params, kinds, sum);
    out.checksum += sum.value();
    out.rows += sum.rows();
  }
  return out;
}

std::vector<std::vector<Param>> keys(const std::vector<int32_t>& values, int64_t offset) {
  std::vector<std::vector<Param>> executions;
  for (int32_t v : values) executions.push_back({Param::integer(v + offset)});
  return executions;
}

// ---- the operations ----
// 1234567 -> "1,234,567".
std::string thousands(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// One engine's steps of an operation: run r (from 0), then with the number
// of runs made an untimed check whose rows are compared too (may be empty).
template <class Client>
struct Steps {
  std::function<Outcome(Client&, int)> run;
  std::function<Outcome(Client&, int)> check;
};

struct Operation {
  std::string name;
  uint64_t perRun;  // operations in a run: the time shown is per operation
  bool load;        // makes the table in a new database, one run
  Steps<EngineClient> engine;
  Steps<SqliteClient> sqlite;
};

// The same steps in both engines.
template <class Run, class Check = std::nullptr_t>
Operation operation(std::string name, uint64_t perRun, Run run, Check check = nullptr) {
  Operation op{std::move(name), perRun, false, {run, nullptr}, {run, nullptr}};
  if constexpr (!std::is_same_v<Check, std::nullptr_t>) {
    op.engine.check = check;
    op.sqlite.check = check;
  }
  return op;
}

Operation queryOperation(std::string name, const char* sql, ColumnKinds kinds, bool ordered) {
  return operation(std::move(name), 1,
                   [sql, kinds, ordered](auto& c, int) { return query(c, sql, kinds, ordered, {{}}); });
}

std::vector<Operation> operations(const Shape& t, uint32_t loadCommitRows) {
  std::vector<Operation> ops;
  const std::string commits = loadCommitRows == 0 || loadCommitRows >= t.rows
                                  ? "one transaction"
                                  : "a commit every " + thousands(loadCommitRows) + " rows";
  Operation load = operation("load by INSERT, " + commits, 1, [t, loadCommitRows](auto& c, int) {
    const auto plain = c.prepare(kInsert);
    const auto withMemo = c.prepare(kInsertWithMemo);
    begin(c);
    for (uint32_t i = 0; i < t.rows; ++i) {
      const Row r = rowAt(i, t);
      std::vector<Param> params{Param::integer(r.k), Param::integer(r.g), Param::string(r.s)};
      if (!r.m.empty()) params.push_back(Param::string(r.m));
      c.update(r.m.empty() ? plain : withMemo, params);
      if (loadCommitRows != 0 && (i + 1) % loadCommitRows == 0 && i + 1 < t.rows) {
        commit(c);
        begin(c);
      }
    }
    commit(c);
    return Outcome{t.rows, t.rows};
  });
  load.load = true;
  ops.push_back(std::move(load));
  const std::vector<int32_t> points = probeValues(kPointLookups, t.rows);
  ops.push_back(operation("point select on K (per lookup)", kPointLookups,
                          [points](auto& c, int) { return query(c, kLookup, "is", false, keys(points, 0)); }));
  ops.push_back(queryOperation("full-table aggregates: COUNT(*), SUM(G), MIN(K), MAX(S)",
                               "SELECT COUNT(*), SUM(G), MIN(K), MAX(S) FROM ITEMS", "inis", false));
  ops.push_back(queryOperation("COUNT(DISTINCT S)", "SELECT COUNT(DISTINCT S) FROM ITEMS", "i", false));
  ops.push_back(queryOperation("SELECT DISTINCT G ORDER BY 1", "SELECT DISTINCT G FROM ITEMS ORDER BY 1", "i", true));
  ops.push_back(queryOperation("ORDER BY over all rows: K, G, S, M by S, K", "SELECT K, G, S, M FROM ITEMS ORDER BY S, K",
                               "iiss", true));
  ops.push_back(queryOperation("GROUP BY G: COUNT(*), SUM(K)", "SELECT G, COUNT(*), SUM(K) FROM ITEMS GROUP BY G", "iin",
                               false));
  // Each run moves every key past the ones before; the keys looked up
  // afterwards are those the runs made, so the check is the same whatever
  // the number of runs.
  const std::vector<int32_t> checked = probeValues(kCheckedKeys, t.rows);
  ops.push_back(operation(
      "UPDATE ITEMS SET K = K + n, all rows, one commit", 1,
      [t](auto& c, int) {
        begin(c);
        const int32_t changed = c.update(c.prepare("UPDATE ITEMS SET K = K + ?"), {Param::integer(t.rows)});
        commit(c);
        return Outcome{static_cast<uint64_t>(changed), static_cast<uint64_t>(changed)};
      },
      [t, checked](auto& c, int runs) {
        return query(c, kLookup, "is", false, keys(checked, int64_t{runs} * t.rows));
      }));
  return ops;
}

bool selected(const Operation& op, const std::vector<std::string>& only) {
  if (op.load || only.empty()) return true;
  for (const std::string& part : only)
    if (op.name.find(part) != std::string::npos) return true;
  return false;
}

// ---- in the child: one engine's side of an operation ----
struct Options {
  std::vector<uint32_t> rows{100000, 1000000};
  std::vector<std::string> only;
  int runs = 3;
  int32_t heapKB = 0;  // 0: the engine's default
  double limitSeconds = 300;
  uint32_t loadCommitRows = 100000;
  std::string dir;
};

// Past this much time in an operation's runs no further run starts.
constexpr double kRepeatBudgetSeconds = 60;

void report(int out, const char* tag, double seconds, const Outcome& o) {
  char line[128];
  const int n = std::snprintf(line, sizeof line, "%s %.9g %" PRIu64 " %" PRIu64 "\n", tag, seconds, o.checksum, o.rows);
  if (::write(out, line, static_cast<size_t>(n)) != n) std::exit(3);
}

template <class Client>
void runSteps(Client& c, const Operation& op, const Steps<Client>& steps, int runs, int out) {
  double spent = 0;
  int made = 0;
  for (int r = 0; r < (op.load ? 1 : runs) && spent < kRepeatBudgetSeconds; ++r) {
    Outcome o;
    const double once = seconds([&] { o = steps.run(c, r); });
    report(out, "run", once, o);
    spent += once;
    ++made;
  }
  if (steps.check) report(out, "check", 0, steps.check(c, made));
}

[[noreturn]] void engineChild(const Operation& op, const std::string& work, const Options& options, int out) {
  foundationInitialize();
  if (valuesInitialize() != 1 || sqlInitialize() != 1) {
    std::fprintf(stderr, "the engine cannot start\n");
    std::exit(1);
  }
  if (options.heapKB != 0) jni::SQL_setHeapLimitKB(nullptr, nullptr, options.heapKB);
  report(out, "heap", 0, Outcome{static_cast<uint64_t>(jni::SQL_getHeapLimitKB(nullptr, nullptr)), 0});
  {
    EngineClient c(work + "/engine", /*keep=*/!op.load);
    c.setAutoCommit(false);
    if (op.load) {
      c.execute(kEngineTable);
      c.commit();
    }
    runSteps(c, op, op.engine, options.runs, out);
  }
  std::exit(0);
}

[[noreturn]] void sqliteChild(const Operation& op, const std::string& work, const Options& options, int out) {
  {
    SqliteClient c(work + "/sqlite.db", page_cache::capacity() * page_cache::kPageSize / 1024,
                   SqliteClient::Journal::kWal, /*keep=*/!op.load);
    if (op.load)
      for (const char* ddl : kSqliteTable) c.execute(ddl);
    runSteps(c, op, op.sqlite, options.runs, out);
  }
  std::exit(0);
}

// ---- in the parent: the children and their figures ----
struct Side {
  bool done = false;
  std::string reason;      // why not done
  double best = 1e30;      // seconds of the best run
  Outcome result;          // of the last run
  Outcome check;           // the untimed check's
  uint64_t heapKB = 0;     // the engine's heap limit, as its child reports it
  long peakKiB = 0;        // the child's peak resident set
};

// The last line the child wrote to its standard error, or "".
std::string lastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// Runs one side in a child and reads its lines until it ends, is stopped at
// the time limit or dies.
Side runChild(bool engine, const Operation& op, const std::string& work, const Options& options) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const std::string errors = work + "/child-stderr.txt";
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (std::freopen(errors.c_str(), "w", stderr) == nullptr) std::_Exit(1);
    if (engine) engineChild(op, work, options, pipeEnds[1]);
    sqliteChild(op, work, options, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  Side side;
  std::string pending;
  bool stopped = false;
  const int limitMs = static_cast<int>(options.limitSeconds * 1000);
  for (;;) {
    pollfd p{pipeEnds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, limitMs > 0 ? limitMs : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {  // no run ended within the limit
      ::kill(child, SIGKILL);
      stopped = true;
      break;
    }
    char buffer[512];
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      char tag[8] = {};
      double secs = 0;
      Outcome o;
      if (std::sscanf(pending.c_str(), "%7s %lf %" SCNu64 " %" SCNu64, tag, &secs, &o.checksum, &o.rows) != 4) continue;
      if (std::strcmp(tag, "run") == 0) {
        side.best = std::min(side.best, secs);
        side.result = o;
        side.done = true;
      } else if (std::strcmp(tag, "check") == 0) {
        side.check = o;
      } else if (std::strcmp(tag, "heap") == 0) {
        side.heapKB = o.checksum;
      }
    }
  }
  ::close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  side.peakKiB = usage.ru_maxrss;
  if (stopped) {
    char text[64];
    std::snprintf(text, sizeof text, "stopped at the time limit (%g s a run)", options.limitSeconds);
    side.reason = text;
  } else if (WIFSIGNALED(status)) {
    side.reason = "killed by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0) {
    side.reason = lastLine(errors);
    if (side.reason.empty()) side.reason = "failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  if (!side.reason.empty()) side.done = false;
  std::filesystem::remove(errors);
  return side;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

std::string memoryText(long kib) {
  char text[32];
  if (kib == 0) return "-";  // not run
  if (kib >= 1024 * 1024) std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(kib) / (1024.0 * 1024.0));
  else std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024.0);
  return text;
}

// An operation's line of the summary across the row counts: its time per
// row of the table (per operation where a run makes many) at each count,
// so that a cost growing faster than the rows shows as a growing figure.
struct Growth {
  std::string name;                // up to the first comma or colon: the same at every count
  std::vector<std::string> cells;  // "engine / SQLite"
};

std::string perRowText(double seconds) {
  if (seconds >= 1e-6) return timeText(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
  return text;
}

void printGrowth(const std::vector<Growth>& growth, const std::vector<uint32_t>& rows) {
  std::printf("\ntime per row of the table (the point select per lookup), engine / SQLite:\n%-32s", "operation");
  for (uint32_t n : rows) std::printf(" %23s", (thousands(n) + " rows").c_str());
  std::printf("\n");
  for (const Growth& g : growth) {
    std::printf("%-32s", g.name.c_str());
    for (const std::string& cell : g.cells) std::printf(" %23s", cell.c_str());
    std::printf("\n");
  }
}

// One table's operations, each adding its cell to growth; false when the
// engines' rows differ.
bool runTable(const Shape& t, const std::string& work, const Options& options, bool& heapShown,
              std::vector<Growth>& growth) {
  std::printf("\n%s rows, %s groups, %s distinct S (load average %s)\n", thousands(t.rows).c_str(),
              thousands(t.groups).c_str(), thousands(t.texts).c_str(), loadAverage().c_str());
  std::printf("%-56s %10s %10s %6s %11s %11s %6s %10s\n", "operation", "engine", "SQLite", "ratio", "engine peak",
              "SQLite peak", "ratio", "rows");
  std::fflush(stdout);
  bool loaded[2] = {false, false};  // engine, SQLite
  size_t line = 0;
  for (const Operation& op : operations(t, options.loadCommitRows)) {
    if (!selected(op, options.only)) continue;
    Side sides[2];
    for (int e = 1; e >= 0; --e) {  // SQLite first
      if (!op.load && !loaded[e]) {
        sides[e].reason = "no table (its load did not finish)";
        continue;
      }
      sides[e] = runChild(e == 0, op, work, options);
      if (op.load) loaded[e] = sides[e].done;
    }
    const Side& mine = sides[0];
    const Side& theirs = sides[1];
    if (!heapShown && mine.heapKB != 0) {
      std::printf("(engine heap limit %s KiB)\n", thousands(mine.heapKB).c_str());
      heapShown = true;
    }
    auto timeOf = [&](const Side& s) { return s.done ? timeText(s.best / static_cast<double>(op.perRun)) : "-"; };
    char timeRatio[16] = "-", peakRatio[16] = "-";
    if (mine.done && theirs.done) std::snprintf(timeRatio, sizeof timeRatio, "%.2f", mine.best / theirs.best);
    if (mine.peakKiB > 0 && theirs.peakKiB > 0)
      std::snprintf(peakRatio, sizeof peakRatio, "%.2f", static_cast<double>(mine.peakKiB) / static_cast<double>(theirs.peakKiB));
    const std::string rows = theirs.done || mine.done
                                 ? thousands((theirs.done ? theirs.result.rows : mine.result.rows) / op.perRun)
                                 : "-";
    std::printf("%-56s %10s %10s %6s %11s %11s %6s %10s\n", op.name.c_str(), timeOf(mine).c_str(),
                timeOf(theirs).c_str(), timeRatio, memoryText(mine.peakKiB).c_str(),
                memoryText(theirs.peakKiB).c_str(), peakRatio, rows.c_str());
    for (int e = 0; e < 2; ++e)
      if (!sides[e].done) std::printf("    %s: %s\n", e == 0 ? "engine" : "SQLite", sides[e].reason.c_str());
    std::fflush(stdout);
    if (line == growth.size()) growth.push_back({op.name.substr(0, op.name.find_first_of(",:")), {}});
    const double per = static_cast<double>(op.perRun > 1 ? op.perRun : t.rows);
    auto cellOf = [per](const Side& s) { return s.done ? perRowText(s.best / per) : std::string("-"); };
    growth[line++].cells.push_back(cellOf(mine) + " / " + cellOf(theirs));
    if (mine.done && theirs.done &&
        (mine.result.checksum != theirs.result.checksum || mine.result.rows != theirs.result.rows ||
         mine.check.checksum != theirs.check.checksum || mine.check.rows != theirs.check.rows)) {
      std::fprintf(stderr,
                   "scale_vs_sqlite: %s: the engines' rows differ: the engine %" PRIu64 " rows (checksum %" PRIu64
                   ", check %" PRIu64 " rows, %" PRIu64 "), SQLite %" PRIu64 " (checksum %" PRIu64 ", check %" PRIu64
                   " rows, %" PRIu64 ")\n",
                   op.name.c_str(), mine.result.rows, mine.result.checksum, mine.check.rows, mine.check.checksum,
                   theirs.result.rows, theirs.result.checksum, theirs.check.rows, theirs.check.checksum);
      return false;
    }
  }
  return true;
}

int run(const Options& options) {
  std::string work = options.dir;
  if (work.empty()) {
    char pattern[] = "/tmp/scale_vs_sqliteXXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    work = made;
  }
  std::filesystem::create_directories(work);
  std::printf("scale_vs_sqlite: SQLite %s (WAL, synchronous=FULL), best of %d, a run stopped after %g s\n",
              sqlite3_libversion(), options.runs, options.limitSeconds);
  std::printf("each engine's operation in a child process: time inside it, peak = its peak resident set\n");
  bool heapShown = false;
  bool same = true;
  std::vector<Growth> growth;
  for (uint32_t rows : options.rows) {
    same = runTable(Shape(rows), work, options, heapShown, growth);
    std::filesystem::remove_all(work + "/engine");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(work + "/sqlite.db" + suffix);
    if (!same) break;
  }
  if (same && options.rows.size() > 1) printGrowth(growth, options.rows);
  std::printf("\nload average after: %s\n", loadAverage().c_str());
  if (options.dir.empty()) std::filesystem::remove_all(work);
  return same ? 0 : 1;
}

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  lomasql::bench::Options options;
  bool usable = true;
  for (int i = 1; i < argc && usable; ++i) {
    const std::string a = argv[i];
    const bool valued = i + 1 < argc;
    if (a == "--rows" && valued) {
      options.rows.clear();
      for (const char* p = argv[++i]; *p != '\0';) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(p, &end, 10);
        if (end == p || n < 1000 || n > 100000000 || n % lomasql::bench::kScramble == 0) usable = false;
        if (end == p) break;
        options.rows.push_back(static_cast<uint32_t>(n));
        p = *end == ',' ? end + 1 : end;
      }
      usable = usable && !options.rows.empty();
    } else if (a == "--only" && valued) {
      options.only.emplace_back(argv[++i]);
    } else if (a == "--runs" && valued) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--heap-kb" && valued) {
      options.heapKB = std::atoi(argv[++i]);
      usable = options.heapKB > 0;
    } else if (a == "--limit" && valued) {
      options.limitSeconds = std::strtod(argv[++i], nullptr);
    } else if (a == "--load-commit" && valued) {
      options.loadCommitRows = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--dir" && valued) {
      options.dir = argv[++i];
    } else {
      usable = false;
    }
  }
  if (!usable) {
    std::fprintf(stderr,
                 "usage: scale_vs_sqlite [--rows N[,N...]] [--only TEXT]... [--runs N] [--heap-kb N] "
                 "[--limit SECONDS] [--load-commit ROWS] [--dir DIR]\n"
                 "  rows from 1,000 to 100,000,000, no multiple of 1,000,003\n");
    return 2;
  }
  return lomasql::bench::run(options);
}
