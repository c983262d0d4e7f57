// Statements and recoveries whose file operations fail as on a full disk:
// each write, flush, rename, copy, removal, file creation and close of the
// operation fails in turn, once or from there on; and each rename, and each
// close, from there on while every other operation goes through. With the
// disk working again, the operation must have reported its failure with an
// error code, or else have done all of its work; the directory must open
// again (after a recovery when it asks for one with 810); every table must
// hold its state before the operation or after it, the same for the tables
// of one transaction, readable through its index, also for a new process
// that takes the directory as the failure left it; and the connection that
// met the failure, as well as one that was open all along, must serve on:
// no error of the failed operation may stay behind on them, and their next
// commits must last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;
using testing_jdbc::inFrame;
using testing_jdbc::peer;
namespace fs = std::filesystem;

constexpr uint32_t kEveryOperation = file_faults::kWrite | file_faults::kFlush | file_faults::kRename |
                                     file_faults::kRemove | file_faults::kCopy | file_faults::kCreate |
                                     file_faults::kClose;
constexpr const char* kRecover = "RECOVER";
// Kinds that also fail alone from one on while every other operation goes
// through: a disk that refuses new names, or whose closes report lost writes.
constexpr file_faults::Op kFailingAlone[] = {file_faults::kRename, file_faults::kClose};
// Every connection's passphrase: it opens SECRET under either cipher.
constexpr const char* kPassphrase = "PASSPHRASE 'geheim1'";

// The tables: every one keyed by K. KEYED has an index on K, NOTES a memo
// column and a long character column, SECRET (enciphered) an index and a
// memo column; the view BIG reads KEYED.
std::vector<std::string> baseSetup() {
  std::vector<std::string> s = {kPassphrase,
                                "CREATE TABLE PLAIN (K INTEGER, V INTEGER)", "CREATE TABLE KEYED (K INTEGER INDEX, V INTEGER)",
                                "CREATE TABLE NOTES (K INTEGER, M TEXT, C CHAR(300))",
                                "CREATE ENCODED ('geheim1') TABLE SECRET (K INTEGER INDEX, M TEXT)",
                                "CREATE VIEW BIG (K, V) AS SELECT K, V FROM KEYED WHERE V > 4", "BEGIN"};
  for (int i = 1; i <= 6; ++i) {
    const std::string k = std::to_string(i);
    s.push_back("INSERT INTO PLAIN (K, V) VALUES (" + k + ", " + k + ")");
    s.push_back("INSERT INTO KEYED (K, V) VALUES (" + k + ", " + k + ")");
    s.push_back("INSERT INTO NOTES (K, M, C) VALUES (" + k + ", '" + std::string(40 + i * 30, static_cast<char>('a' + i)) +
                "', 'c" + k + "')");
    s.push_back("INSERT INTO SECRET (K, M) VALUES (" + k + ", '" + std::string(30 + i * 20, static_cast<char>('s' + i)) +
                "')");
  }
  // Committed apart: the records stay in the files, marked deleted.
  for (const char* step : {"COMMIT", "BEGIN", "DELETE FROM KEYED WHERE K = 2", "DELETE FROM NOTES WHERE K = 3",
                           "DELETE FROM SECRET WHERE K = 4", "COMMIT"}) {
    s.push_back(step);
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<std::string> operation;  // run in turn up to the first failure; kRecover: a recovery
  std::vector<std::string> logged;     // a commit left to recover (its first table write fails), before the operation
  bool atomic;                         // the tables change together or not at all
  bool changes = true;                 // whether a reader sees the operation's work
};

Case single(const char* name, std::string statement) { return {name, {std::move(statement)}, {}, false}; }
// An operation that leaves every table reading as before (it rebuilds only).
Case unseen(const char* name, std::string statement) { return {name, {std::move(statement)}, {}, false, false}; }
Case together(const char* name, std::vector<std::string> statements) {
  return {name, std::move(statements), {}, true};
}

const std::vector<std::string> kTables = {"PLAIN", "KEYED", "NOTES", "SECRET", "NEWT", "V:BIG", "V:SMALL"};
const std::vector<std::string> kIndexed = {"KEYED", "SECRET", "NEWT"};  // the tables with an index on K

std::vector<Case> cases() {
  const std::string memo(700, 'q');
  return {
      single("insert", "INSERT INTO KEYED (K, V) VALUES (50, 5)"),
      single("update", "UPDATE KEYED SET K = K + 100, V = 0 WHERE K < 5"),
      single("delete", "DELETE FROM KEYED WHERE K > 5"),
      single("insert of a memo", "INSERT INTO NOTES (K, M, C) VALUES (50, '" + memo + "', 'new')"),
      single("update of a memo", "UPDATE NOTES SET M = '" + memo + "', C = 'changed' WHERE K < 4"),
      single("delete of a memo", "DELETE FROM NOTES WHERE K > 5"),
      together("insert into two tables", {"BEGIN", "INSERT INTO KEYED (K, V) VALUES (50, 5)",
                                          "INSERT INTO NOTES (K, M) VALUES (50, '" + memo + "')", "COMMIT"}),
      together("update of two tables", {"BEGIN", "UPDATE KEYED SET K = K + 100 WHERE K < 5",
                                        "UPDATE NOTES SET M = '" + memo + "' WHERE K < 5", "COMMIT"}),
      together("delete from two tables",
               {"BEGIN", "DELETE FROM KEYED WHERE K > 5", "DELETE FROM NOTES WHERE K > 5", "COMMIT"}),
      single("create table", "CREATE TABLE NEWT (K INTEGER, V INTEGER)"),
      single("create table with an index", "CREATE TABLE NEWT (K INTEGER INDEX, M TEXT)"),
      single("add a column", "ALTER TABLE KEYED ADD W INTEGER"),
      single("drop a column", "ALTER TABLE KEYED DROP V"),
      single("drop a memo column", "ALTER TABLE NOTES DROP M"),
      single("pack", "ALTER TABLE KEYED PACK"),
      single("pack of a memo table", "ALTER TABLE NOTES PACK"),
      single("restore", "ALTER TABLE KEYED RESTORE"),
      unseen("reindex", "ALTER TABLE KEYED REINDEX"),
      single("alter to an index", "ALTER TABLE PLAIN ALTER V INDEX"),
      single("modify a column of a memo table", "ALTER TABLE NOTES MODIFY C CHAR(9) SET C || 'x'"),
      // The cipher swaps: data, memo and index file each enciphered anew.
      single("encoded", "ALTER TABLE SECRET ENCODED ('geheim1', 'XOR')"),
      single("decoded", "ALTER TABLE SECRET DECODED"),
      single("encoding a table", "ALTER TABLE KEYED ENCODED ('geheim1')"),
      single("drop table", "DROP TABLE KEYED"),
      single("drop table with a memo", "DROP TABLE NOTES"),
      single("create view", "CREATE VIEW SMALL (K) AS SELECT K FROM KEYED WHERE K < 3"),
      single("drop view", "DROP VIEW BIG"),
      // The replay of a commit of two tables and the packs that follow it;
      // the replay appends a record to the indexed table.
      {"recover",
       {kRecover},
       {"BEGIN", "DELETE FROM KEYED WHERE K = 4", "INSERT INTO KEYED (K, V) VALUES (60, 6)",
        "UPDATE PLAIN SET V = 0 WHERE K = 5", "COMMIT"},
       true},
      // The same for a memo table, whose pack after the replay swaps data
      // and memo file together (a short memo keeps the log in one sector,
      // so that its second write is the table's).
      {"recover of a memo table",
       {kRecover},
       {"BEGIN", "DELETE FROM NOTES WHERE K = 4", "INSERT INTO NOTES (K, M, C) VALUES (60, 'short', 'r')",
        "COMMIT"},
       true},
  };
}

// What a reader sees of each table and view ("<missing>" when there is none).
using State = std::map<std::string, std::string>;

class WriteFailureCampaign : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    driver_ = testing_jdbc::makeDriver();
    Connection conn(driver_, template_.path());
    ASSERT_TRUE(conn.open());
    for (const std::string& s : baseSetup()) ASSERT_EQ(conn.run(s), "") << s;
  }
  void TearDown() override {
    file_faults::disarm();
    releaseDriver();
  }

  void releaseDriver() {
    if (driver_ == 0) return;
    inFrame([&] { return JNIObject::release(driver_), 0; });
    driver_ = 0;
  }

  // A fresh copy of the template and a new driver over it.
  void freshWork() {
    releaseDriver();
    work_ = std::make_unique<testing::TempDir>();
    for (const auto& e : fs::directory_iterator(template_.path())) {
      fs::copy_file(e.path(), fs::path(work_->path()) / e.path().filename());
    }
    driver_ = testing_jdbc::makeDriver();
  }

  std::string url() const { return "JDBC:ODBC:LOMA:" + work_->path(); }

  // Whether the connection is open, with the passphrase given.
  static bool opened(Connection& conn) { return conn.open() && conn.run(kPassphrase).empty(); }

  std::string recover() {
    return inFrame([&] {
      SQLErr* errors = nullptr;
      const int ok = peer<SQLDriver>(driver_)->recover(url().c_str(), &errors);
      std::string out;
      for (SQLErr* e = errors; e != nullptr; e = e->next()) out += " [" + std::to_string(e->code()) + "];";
      delete errors;
      return ok != 0 ? std::string() : "recover failed" + out;
    });
  }

  // The first bytes of a table's data file header.
  std::vector<unsigned char> headerOf(const std::string& table) {
    std::string lower = table;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::ifstream in(fs::path(work_->path()) / (lower + ".dbf"), std::ios::binary);
    std::vector<unsigned char> header(32, 0);
    in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    return header;
  }
  // The record count of a table's file header, deleted records included:
  // what tells a packed table from one that is not.
  uint32_t recordsInFile(const std::string& table) {
    const std::vector<unsigned char> header = headerOf(table);
    return header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
  }
  // What a reader cannot see in the rows: whether the table has an index
  // and the cipher of its files.
  std::string layoutOf(const std::string& table) {
    const std::vector<unsigned char> header = headerOf(table);
    const std::string cipher = header[15] != 0 ? std::string(reinterpret_cast<const char*>(&header[16]), 3) : "none";
    return "index " + std::to_string(header[28]) + ", cipher " + cipher + "\n";
  }

  static std::string text(const querytest::Rows& rows) {
    std::vector<std::string> lines;
    for (const auto& row : rows) {
      std::string line;
      // A memo shows as its first letter and length: enough to tell them apart.
      for (const std::string& cell : row) {
        line += (cell.size() > 16 && cell.rfind("<failed", 0) != 0 ? cell.substr(0, 1) + "*" + std::to_string(cell.size()) : cell) + "|";
      }
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  static bool missing(const std::string& rows) { return rows.rfind("<failed", 0) == 0; }

  // Every table and view as a reader of the directory sees it, each table
  // checked by VERIFY and through the index of KEYED.
  State inspect(Connection& conn) {
    State out;
    for (const std::string& t : kTables) {
      const bool view = t.rfind("V:", 0) == 0;
      const std::string name = view ? t.substr(2) : t;
      std::string& s = out[t];
      s = text(conn.runQuery("SELECT * FROM " + name));
      if (missing(s)) {
        s = "<missing>";
        continue;
      }
      if (view) continue;
      if (counted_) s += "records in the file " + std::to_string(recordsInFile(name)) + "\n";
      s += layoutOf(name);
      const std::string verified = conn.run("VERIFY TABLE " + name);
      if (!verified.empty()) s += "VERIFY: " + verified + "\n";
      if (std::find(kIndexed.begin(), kIndexed.end(), name) == kIndexed.end()) continue;
      const std::string searched = text(conn.runQuery("SELECT K FROM " + name + " WHERE K > -1000"));
      const std::string scanned = text(conn.runQuery("SELECT K FROM " + name + " WHERE K + 0 > -1000"));
      if (searched != scanned) s += "a search finds\n" + searched + "a scan\n" + scanned;
      for (const std::string key : {"5", "60"}) {
        const std::string one = text(conn.runQuery("SELECT K FROM " + name + " WHERE K = " + key));
        const bool there = ("\n" + scanned).find("\n" + key + "|\n") != std::string::npos;
        if (one != (there ? key + "|\n" : "")) s += "K = " + key + " finds\n" + one;
      }
    }
    return out;
  }

  // Runs the case's operation on conn (a recovery by the driver): "" when
  // it went through, else the failure.
  std::string runOperation(const Case& c, Connection& conn) {
    for (const std::string& s : c.operation) {
      const std::string failed = s == kRecover ? recover() : conn.run(s);
      if (!failed.empty()) return failed;
    }
    return "";
  }

  // The directory as the case leaves it just before its operation, with
  // the connection that runs the operation and one open beside it.
  void prepare(const Case& c, std::unique_ptr<Connection>& runner, std::unique_ptr<Connection>& beside) {
    freshWork();
    runner = std::make_unique<Connection>(driver_, work_->path());
    beside = std::make_unique<Connection>(driver_, work_->path());
    ASSERT_TRUE(opened(*runner) && opened(*beside));
    if (c.logged.empty()) return;
    for (size_t i = 0; i + 1 < c.logged.size(); ++i) ASSERT_EQ(runner->run(c.logged[i]), "") << c.logged[i];
    file_faults::arm(file_faults::kWrite, 2, false);  // the log is written, the table's first write fails
    const std::string failed = runner->run(c.logged.back());
    file_faults::disarm();
    ASSERT_NE(failed.find("[810]"), std::string::npos) << failed;
  }

  // The states before and after the operation, and its file operations.
  void measure(const Case& c) {
    counted_ = c.operation.front().find(" PACK") != std::string::npos;
    freshWork();
    {
      Connection reader(driver_, work_->path());
      ASSERT_TRUE(opened(reader));
      before_ = inspect(reader);
    }
    std::unique_ptr<Connection> runner, beside;
    prepare(c, runner, beside);
    if (HasFatalFailure()) return;
    file_faults::arm(kEveryOperation, 0, false);
    ASSERT_EQ(runOperation(c, *runner), "");
    operations_ = file_faults::count();
    for (file_faults::Op op : kFailingAlone) alone_[op] = file_faults::countOf(op);
    file_faults::disarm();
    Connection reader(driver_, work_->path());
    ASSERT_TRUE(opened(reader));
    after_ = inspect(reader);
    if (c.changes) {
      ASSERT_NE(before_, after_);
    }
  }

  // The changes each connection makes after the failure: a scan, a search
  // finding nothing, INSERT, UPDATE, DELETE of every table there is, and a
  // transaction over two of them. "" when each went through.
  std::string serveOn(Connection& conn, const State& state, int base) {
    std::string wrong;
    const auto step = [&](const std::string& s) {
      const std::string failed = conn.run(s);
      if (!failed.empty()) wrong += s + ": " + failed + "\n";
    };
    const auto query = [&](const std::string& s) {
      const std::string rows = text(conn.runQuery(s));
      if (missing(rows)) wrong += s + ": " + rows;
    };
    for (const auto& [t, rows] : state) {
      if (t.rfind("V:", 0) == 0 || rows == "<missing>") continue;
      query("SELECT K FROM " + t);
      query("SELECT K FROM " + t + " WHERE K = 777");
      step("INSERT INTO " + t + " (K) VALUES (" + std::to_string(base) + ")");
      step("UPDATE " + t + " SET K = " + std::to_string(base + 1) + " WHERE K = " + std::to_string(base));
      step("INSERT INTO " + t + " (K) VALUES (" + std::to_string(base + 2) + ")");
      step("DELETE FROM " + t + " WHERE K = " + std::to_string(base + 2));
    }
    step("BEGIN");
    step("INSERT INTO PLAIN (K) VALUES (" + std::to_string(base + 3) + ")");
    step("UPDATE PLAIN SET K = " + std::to_string(base + 4) + " WHERE K = " + std::to_string(base + 3));
    step("COMMIT");
    return wrong;
  }

  // "" when the directory holds, for a new driver, what the connections'
  // changes left: rows base + 1 of each table there is, base + 4 of P.
  std::string lasted(const State& state, const std::vector<int>& bases) {
    releaseDriver();
    driver_ = testing_jdbc::makeDriver();
    Connection conn(driver_, work_->path());
    if (!opened(conn)) return "no connection after the changes\n";
    std::string wrong;
    for (const auto& [t, rows] : state) {
      if (t.rfind("V:", 0) == 0 || rows == "<missing>") continue;
      querytest::Rows keys = conn.runQuery("SELECT K FROM " + t + " WHERE K > 800");
      std::vector<std::string> found;
      for (const auto& row : keys) found.push_back(row.empty() ? "" : row[0]);
      std::sort(found.begin(), found.end());
      std::vector<std::string> wanted;
      for (int base : bases) wanted.push_back(std::to_string(base + 1));
      if (t == "PLAIN") {
        for (int base : bases) wanted.push_back(std::to_string(base + 4));
      }
      std::sort(wanted.begin(), wanted.end());
      if (found != wanted) {
        wrong += t + " holds";
        for (const std::string& k : found) wrong += " " + k;
        wrong += " of its changes after the failure\n";
      }
      const std::string verified = conn.run("VERIFY TABLE " + t);
      if (!verified.empty()) wrong += t + " does not verify after the changes: " + verified + "\n";
    }
    return wrong;
  }

  // "" when a new process, taking the directory as the failure left it,
  // finds each table before or after the operation too. Only where a swap's
  // marker stayed, which that process acts on (this one settles the swap
  // itself): its files must then let it finish the swap or undo it whole.
  std::string takenAfresh() {
    bool marked = false;
    for (const auto& e : fs::directory_iterator(work_->path())) marked = marked || e.path().extension() == ".dks";
    if (!marked) return "";
    // A copy under another path is no directory this process knows.
    std::unique_ptr<testing::TempDir> copy = std::make_unique<testing::TempDir>();
    for (const auto& e : fs::directory_iterator(work_->path())) {
      // Not the lock file, which this process's connections hold locked.
      if (e.path().filename() != "sql.lck") fs::copy_file(e.path(), fs::path(copy->path()) / e.path().filename());
    }
    std::swap(work_, copy);
    std::string wrong;
    {
      std::unique_ptr<Connection> reader = std::make_unique<Connection>(driver_, work_->path());
      if (!opened(*reader) && recover().empty()) reader = std::make_unique<Connection>(driver_, work_->path());
      if (!opened(*reader)) {
        wrong = "a new process finds no connection\n";
      } else {
        for (const auto& [t, rows] : inspect(*reader)) {
          if (rows != before_.at(t) && rows != after_.at(t)) {
            wrong += "a new process finds table " + t + " reading\n" + rows;
          }
        }
      }
    }
    std::swap(work_, copy);
    return wrong;
  }

  // One failed run: "" when everything holds.
  // Operations of the kinds in ops are counted; the k-th fails, and with
  // sticky every later one.
  std::string failAt(const Case& c, uint32_t ops, int64_t k, bool sticky) {
    std::unique_ptr<Connection> runner, beside;
    prepare(c, runner, beside);
    if (::testing::Test::HasFatalFailure()) return "not prepared";
    file_faults::arm(ops, k, sticky);
    const std::string failed = runOperation(c, *runner);
    file_faults::disarm();
    std::string wrong = takenAfresh();
    const bool recovering = c.operation.front() == kRecover;
    // Not every file operation has to succeed: a leftover that cannot be
    // removed or a temporary name taken are no failure of the operation.
    // A success is one only when every table holds the state after it.
    const bool succeeded = failed.empty();
    if (!succeeded && !std::regex_search(failed, std::regex(R"( \[-?[0-9]+\];)"))) wrong += "no error code of the engine: " + failed + "\n";
    // The directory comes back: at once, or once recovered.
    if (recovering && !failed.empty()) {
      // While the directory needs recovery, connecting says so (810),
      // whatever failed last: an application recovers on that answer.
      Connection refused(driver_, work_->path());
      const int32_t code = refused.lastErrors().empty() ? 0 : refused.lastErrors().front().code;
      if (refused.open() || code != jdbcerr::kRecoveryNeeded) {
        wrong += "after the failed recovery connecting answers " + std::to_string(code) + "\n";
      }
      const std::string again = recover();
      if (!again.empty()) wrong += "a second recovery: " + again + "\n";
    }
    std::unique_ptr<Connection> reader = std::make_unique<Connection>(driver_, work_->path());
    if (!opened(*reader)) {
      const int32_t code = reader->lastErrors().empty() ? 0 : reader->lastErrors().front().code;
      // A log that could not be written or cleared is one left unclean:
      // connecting asks for a recovery (810) until there was one.
      if (code != jdbcerr::kRecoveryNeeded) return wrong + "connecting refused with " + std::to_string(code) + "\n";
      const std::string recovered = recover();
      if (!recovered.empty()) return wrong + "recovery after the refusal: " + recovered + "\n";
      reader = std::make_unique<Connection>(driver_, work_->path());
      if (!opened(*reader)) return wrong + "no connection after the recovery\n";
    }
    // The data is whole.
    const State now = inspect(*reader);
    bool allBefore = true, allAfter = true;
    for (const auto& [t, rows] : now) {
      const bool isBefore = rows == before_.at(t), isAfter = rows == after_.at(t);
      if (!isBefore && !isAfter) wrong += "table " + t + " reads\n" + rows;
      allBefore = allBefore && isBefore;
      allAfter = allAfter && isAfter;
    }
    if (succeeded && !allAfter) wrong += "the operation reported success, yet not every table changed\n";
    if (c.atomic && !allBefore && !allAfter) wrong += "the tables of the transaction differ in whether they changed\n";
    if (!wrong.empty()) return wrong;
    // Both connections serve on, and what they change lasts.
    wrong += serveOn(*runner, now, 900);
    wrong += serveOn(*beside, now, 920);
    runner.reset();
    beside.reset();
    reader.reset();
    wrong += lasted(now, {900, 920});
    return wrong;
  }

  testing::TempDir template_;
  std::unique_ptr<testing::TempDir> work_;
  jint driver_ = 0;
  State before_, after_;
  int64_t operations_ = 0;
  std::map<file_faults::Op, int64_t> alone_;  // the operations of each kind in kFailingAlone
  bool counted_ = false;  // the states tell the records in each file
};

TEST_P(WriteFailureCampaign, EachFailedFileOperationIsReportedAndLeavesTheDirectoryServing) {
  const Case c = cases().at(GetParam());
  SCOPED_TRACE(c.name);
  measure(c);
  if (HasFatalFailure()) return;
  ASSERT_GT(operations_, 0);
  int found = 0;
  for (bool sticky : {false, true}) {
    for (int64_t k = 1; k <= operations_; ++k) {
      const std::string wrong = failAt(c, kEveryOperation, k, sticky);
      EXPECT_EQ(wrong, "") << c.name << ": operation " << k << " of " << operations_ << (sticky ? " and every later one" : "")
                           << " failed";
      if (!wrong.empty() && ++found >= 3) return;
    }
  }
  for (file_faults::Op op : kFailingAlone) {
    for (int64_t k = 1; k <= alone_[op]; ++k) {
      const std::string wrong = failAt(c, op, k, true);
      EXPECT_EQ(wrong, "") << c.name << ": " << (op == file_faults::kRename ? "rename " : "close ") << k << " of "
                           << alone_[op] << " and every later one failed, every other operation going through";
      if (!wrong.empty() && ++found >= 3) return;
    }
  }
  std::printf("%s: %lld file operations\n", c.name, static_cast<long long>(operations_));
}

class HalfDoneRewrite : public WriteFailureCampaign {};

TEST_F(HalfDoneRewrite, ServesNoStatementUntilItIsUndone) {
  // PACK with every file operation failing from one of its last ones on:
  // its swap is left half done. While the disk still fails, a statement on
  // the table is refused, naming the cause; once it works again, the next
  // statement settles the swap first and the table reads as before the
  // PACK (as after it when the PACK reported success).
  const Case c = single("pack", "ALTER TABLE KEYED PACK");
  measure(c);
  if (HasFatalFailure()) return;
  int refused = 0;
  for (int64_t k = operations_ - 3; k <= operations_; ++k) {
    SCOPED_TRACE("every operation failing from " + std::to_string(k) + " of " + std::to_string(operations_));
    std::unique_ptr<Connection> runner, beside;
    prepare(c, runner, beside);
    if (HasFatalFailure()) return;
    file_faults::arm(kEveryOperation, k, true);
    const bool packed = runOperation(c, *runner).empty();
    const std::string failing = beside->run("UPDATE KEYED SET V = 9 WHERE K = 1");
    file_faults::disarm();
    if (failing.find("table files not settled after a failed rewrite") != std::string::npos &&
        failing.find("[812]") != std::string::npos) {
      ++refused;
    }
    EXPECT_EQ(inspect(*beside).at("KEYED"), (packed ? after_ : before_).at("KEYED"));
  }
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, WriteFailureCampaign, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           bool upper = true;
                           for (const char* p = cases().at(info.param).name; *p != 0; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p)) == 0) {
                               upper = true;
                               continue;
                             }
                             name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
                             upper = false;
                           }
                           return name;
                         });

}  // namespace
}  // namespace lomasql
