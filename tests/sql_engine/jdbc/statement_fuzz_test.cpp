// Random statement fuzzer: a seed fixes a small database (tables of every
// column type with indexes, an enciphered table, views, a probe table) and a
// sequence of random statements (statement_fuzz_generator.h), mostly wrong,
// which run through the JDBC core as Java drives it: as plain statement
// texts, as queries whose rows are read, and as prepared statements;
// auto-commit, commit, rollback and new connections come between them.
// After every statement: an error must be a well-formed engine error (a
// code, a message, never the internal-error code), and
// the connection must still answer a query. At checkpoints (a step of the
// sequence, and its end) the running transaction ends, VERIFY TABLE must
// find every table file sound, and a search through each index must find
// what a scan of the same table finds.
//
// Each seed runs in a child process, so that a crash, a sanitizer report or
// a hang (a step over the time limit ends the child) is seen like any other
// failure; a failing sequence is cut down to the steps that still fail in
// the same way and printed, ready for --replay. Without arguments it is the
// bounded run of the test suite; a long run is one command:
//   statement_fuzz_tests --seed 1 --seeds 500 --statements 400
// (--verbose prints each step as it is taken, the errors it gives and the
// first rows of a query).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/random_run_arguments.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"
#include "tests/sql_engine/jdbc/statement_fuzz_generator.h"
#include "tests/sql_engine/sql/exec/differential_rows.h"

namespace lomasql {
namespace {

using fuzzsql::Random;
using testing_jdbc::Connection;
using testing_jdbc::EngineError;
using testing_jdbc::inFrame;

struct RunSettings {
  uint64_t firstSeed = 1;
#if defined(__SANITIZE_ADDRESS__)
  uint64_t seeds = 2;
  int statements = 60;
  unsigned stepSeconds = 300;  // a step taking longer hangs
#else
  uint64_t seeds = 8;
  int statements = 150;
  unsigned stepSeconds = 60;
#endif
  bool verbose = false;
  std::string replay;
};
RunSettings& settings() {
  static RunSettings s;
  return s;
}

constexpr size_t kRowsRead = 200;  // of a query's result
constexpr int kCheckpointEvery = 25;
constexpr int kInternalError = 815;

// ---- the steps ----

// A step is a statement text run as a plain statement, or one of these
// prefixes: a query whose rows are read, a prepared statement, or an act of
// the connection.
const char* const kQueryStep = "-- query: ";
const char* const kPreparedStep = "-- prepared: ";
const char* const kAutoCommitOff = "-- auto-commit off";
const char* const kAutoCommitOn = "-- auto-commit on";
const char* const kCommit = "-- commit";
const char* const kRollback = "-- rollback";
const char* const kReconnect = "-- reconnect";
const char* const kCheckpoint = "-- checkpoint";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> stepsOf(uint64_t seed, int count) {
  fuzzsql::StatementMaker maker(seed);
  Random r(seed ^ 0x5bd1e995u);
  std::vector<std::string> steps;
  for (int i = 1; i <= count; ++i) {
    if (i % kCheckpointEvery == 0) {
      steps.push_back(kCheckpoint);
      continue;
    }
    const int k = r.below(100);
    if (k < 7) {
      static const char* const kActs[] = {kAutoCommitOff, kAutoCommitOff, kAutoCommitOn, kCommit, kRollback, kReconnect};
      steps.push_back(r.among(kActs));
      continue;
    }
    const std::string text = maker.next();
    if (k < 22 && startsWith(text, "SELECT")) {
      steps.push_back(kQueryStep + text);
    } else if (k < 30) {
      steps.push_back(kPreparedStep + text);
    } else {
      steps.push_back(text);
    }
  }
  return steps;
}

// Long steps shown cut, with their length.
std::string shown(const std::string& text) {
  if (text.size() <= 400) return text;
  return text.substr(0, 300) + "...(" + std::to_string(text.size()) + " bytes)..." + text.substr(text.size() - 60);
}

// ---- the database ----

std::string createText(const fuzzsql::FuzzTable& t) {
  std::string out = "CREATE ";
  if (t.enciphered) out += "ENCODED ('" + fuzzsql::passphrases()[0] + "') ";
  out += std::string("TABLE ") + t.name + " (";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    out += (i > 0 ? ", " : "") + std::string(t.columns[i].name) + " " + t.columns[i].type +
           (t.columns[i].indexed ? " INDEX" : "");
  }
  return out + ")";
}

// The rows a seed starts its tables with.
std::vector<std::string> startRows(uint64_t seed) {
  Random r(seed ^ 0x27d4eb2fu);
  std::vector<std::string> out;
  for (const fuzzsql::FuzzTable& t : fuzzsql::baseTables()) {
    for (int row = r.within(8, 20); row > 0; --row) {
      std::string names, values;
      for (const fuzzsql::FuzzColumn& c : t.columns) {
        names += (names.empty() ? "" : ", ") + std::string(c.name);
        values += (values.empty() ? "" : ", ") + fuzzsql::startValue(r, c);
      }
      out.push_back(std::string("INSERT INTO ") + t.name + " (" + names + ") VALUES (" + values + ")");
    }
  }
  return out;
}

// What made a step fail, for telling whether a cut-down sequence still
// fails the same way.
enum class Ending { kPassed, kFailed, kCrashed, kHung };

struct Outcome {
  Ending ending = Ending::kPassed;
  std::string kind;  // of a failure: the check that failed, or the signal
  std::string what;
  int lastStep = -1;  // the last step started (-1: the setup)
};

// A failure found by a check: its kind and what it saw.
struct Finding {
  std::string kind, what;
  bool found() const { return !kind.empty(); }
};

std::string malformed(const std::vector<EngineError>& errors) {
  if (errors.empty()) return "failed without an error";
  for (const EngineError& e : errors) {
    if (e.code == 0) return "an error without a code: " + e.shown;
    if (e.code == kInternalError) return "an internal error: " + e.shown;
    // The message may quote the statement's own bytes; it must begin with
    // the engine's words.
    if (e.text.empty()) return "an error without a message, code " + std::to_string(e.code);
    if (static_cast<unsigned char>(e.text[0]) < 0x20) return "an error message of no words: " + e.shown;
  }
  return "";
}

// The engine side of a run: a directory with the database, the fuzzed
// connection, the steps.
class FuzzSession {
 public:
  FuzzSession(jint driver, const std::string& dir, uint64_t seed) : driver_(driver), dir_(dir), seed_(seed) {}

  Finding setUp() {
    Connection setup(driver_, dir_);
    if (!setup.open()) return {"setup", "cannot connect"};
    std::vector<std::string> texts;
    for (const fuzzsql::FuzzTable& t : fuzzsql::baseTables()) texts.push_back(createText(t));
    texts.push_back("CREATE TABLE PROBE (K INTEGER)");
    texts.push_back("INSERT INTO PROBE (K) VALUES (1)");
    for (const auto& view : fuzzsql::baseViews()) texts.push_back(view.second);
    for (const std::string& row : startRows(seed_)) texts.push_back(row);
    for (const std::string& text : texts) {
      if (std::string e = setup.run(text); !e.empty()) return {"setup", shown(text) + ": " + e};
    }
    return connect();
  }

  // "" or the failure the step shows.
  Finding take(const std::string& step) {
    Finding f = run(step);
    if (f.found()) return f;
    return usable(step);
  }

  Finding checkpoint() {
    ++checkpoints_;
    // The running transaction ends; what it changed is checked committed.
    if (manual_) {
      connection_->commit();
      if (!connection_->lastErrors().empty()) {
        if (std::string e = malformed(connection_->lastErrors()); !e.empty()) return {"error", "commit: " + e};
      }
    }
    connection_->run("COMMIT");
    if (!connection_->lastErrors().empty()) {
      if (std::string e = malformed(connection_->lastErrors()); !e.empty()) return {"error", "COMMIT: " + e};
    }
    std::vector<std::string> tables;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
      std::string name = entry.path().filename().string();
      if (name.size() < 5) continue;
      std::string suffix = name.substr(name.size() - 4);
      for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (suffix != ".dbf") continue;
      name.resize(name.size() - 4);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      tables.push_back(name);
    }
    std::sort(tables.begin(), tables.end());
    for (const std::string& table : tables) {
      if (Finding f = verify(table); f.found()) return f;
    }
    for (const fuzzsql::FuzzTable& t : fuzzsql::baseTables()) {
      if (Finding f = indexAgainstScan(t); f.found()) return f;
    }
    return keepSmall();
  }

  long statements() const { return statements_; }
  long failedStatements() const { return failed_; }
  long checkpoints() const { return checkpoints_; }
  long probes() const { return probes_; }
  long indexed() const { return indexed_; }
  const std::map<int32_t, long>& codes() const { return codes_; }

 private:
  Finding connect() {
    connection_.reset();
    connection_ = std::make_unique<Connection>(driver_, dir_);
    manual_ = false;
    if (!connection_->open()) {
      std::string why;
      for (const EngineError& e : connection_->lastErrors()) why += " " + e.shown;
      return {"connect", "cannot connect:" + why};
    }
    // The enciphered table under the first passphrase that opens it (the
    // statements may have enciphered it anew or deciphered it); one that
    // none opens is found by VERIFY TABLE at the next checkpoint.
    for (const fuzzsql::FuzzTable& t : fuzzsql::baseTables()) {
      if (!t.enciphered) continue;
      for (const std::string& p : fuzzsql::passphrases()) {
        if (connection_->run("PASSPHRASE '" + p + "' FOR " + t.name).empty()) break;
      }
    }
    return {};
  }

  Finding errorCheck(const std::string& what) {
    const std::vector<EngineError>& errors = connection_->lastErrors();
    ++failed_;
    for (const EngineError& e : errors) {
      ++codes_[e.code];
      if (settings().verbose) std::printf("   -> %s\n", shown(e.shown).c_str());
    }
    if (std::string e = malformed(errors); !e.empty()) return {"error", what + ": " + e};
    return {};
  }

  Finding run(const std::string& step) {
    if (step == kAutoCommitOff) {
      connection_->setAutoCommit(0);
      manual_ = true;
      return {};
    }
    if (step == kAutoCommitOn) {
      connection_->setAutoCommit(1);
      manual_ = false;
      return {};
    }
    if (step == kCommit) {
      if (std::string e = connection_->commit(); !e.empty()) return {"commit", "the commit failed: " + e};
      return {};
    }
    if (step == kRollback) {
      connection_->rollback();
      return {};
    }
    if (step == kReconnect) return connect();
    if (step == kCheckpoint) return checkpoint();
    ++statements_;
    if (startsWith(step, kQueryStep)) {
      const querytest::Rows rows = connection_->runQuery(step.substr(std::strlen(kQueryStep)), nullptr, kRowsRead);
      if (rows.size() == 1 && !rows[0].empty() && startsWith(rows[0][0], "<failed")) return errorCheck("the query");
      if (settings().verbose) {
        for (size_t i = 0; i < rows.size() && i < 5; ++i) {
          std::string line;
          for (const std::string& cell : rows[i]) line += cell + "|";
          std::printf("   <- %s\n", shown(line).c_str());
        }
      }
      if (rows.size() == 1 && !rows[0].empty() && rows[0][0] == "<no result set>") {
        return {"result", "a query that ran gives no result set"};
      }
      return {};
    }
    if (startsWith(step, kPreparedStep)) {
      const std::string text = step.substr(std::strlen(kPreparedStep));
      const jint prepared = connection_->prepared(0, text);
      int count = 0;
      struct NoValue {
        SQLConst* make() const { return nullptr; }
      };
      const querytest::Rows rows =
          connection_->runPrepared(prepared, std::vector<NoValue>{}, startsWith(text, "SELECT"), &count, kRowsRead);
      if (rows.size() == 1 && !rows[0].empty() && startsWith(rows[0][0], "<failed")) return errorCheck("the prepared statement");
      return {};
    }
    int count = 0;
    if (!connection_->run(step, &count).empty()) return errorCheck("the statement");
    return {};
  }

  // The connection still answers a query after the step.
  Finding usable(const std::string& step) {
    const querytest::Rows rows = connection_->runQuery("SELECT K FROM PROBE");
    if (rows.size() == 1 && rows[0].size() == 1 && rows[0][0] == "1") return {};
    std::string seen;
    for (const auto& row : rows) {
      for (const std::string& cell : row) seen += cell + " ";
    }
    (void)step;
    return {"unusable", "the connection no longer reads PROBE: " + seen};
  }

  // VERIFY TABLE finds the table sound, under the first passphrase that
  // opens it when it is enciphered.
  Finding verify(const std::string& table) {
    const std::string text = "VERIFY TABLE " + table;
    std::string e = connection_->run(text);
    if (e.empty()) return {};
    if (std::string bad = malformed(connection_->lastErrors()); !bad.empty()) return {"error", text + ": " + bad};
    const bool passphraseWanted =
        std::any_of(connection_->lastErrors().begin(), connection_->lastErrors().end(),
                    [](const EngineError& err) { return err.code == -103; });
    if (passphraseWanted) {
      for (const std::string& p : fuzzsql::passphrases()) {
        if (!connection_->run("PASSPHRASE '" + p + "' FOR " + table).empty()) continue;
        e = connection_->run(text);
        if (e.empty()) return {};
      }
    }
    return {"verify", text + ": " + e};
  }

  // Each column of the table searched for a few of its own values, through
  // its index where it has one, against a scan: the scan's condition is
  // joined by OR to one that holds for no row and that no index can serve.
  Finding indexAgainstScan(const fuzzsql::FuzzTable& t) {
    const std::string never = t.name == std::string("T1")   ? "U + 0 = -999999"
                              : t.name == std::string("T2") ? "S + 0 = -9999"
                                                            : "H + 0 = -77777.7";
    Random r(seed_ + static_cast<uint64_t>(checkpoints_) * 7919u);
    for (const fuzzsql::FuzzColumn& c : t.columns) {
      const std::string type = c.type;
      const bool number = type == "INTEGER" || type.rfind("NUMERIC", 0) == 0;
      const bool text = type.rfind("CHAR", 0) == 0;
      if (!number && !text) continue;
      const querytest::Rows values =
          connection_->runQuery(std::string("SELECT ") + c.name + " FROM " + t.name + " WHERE " + c.name +
                                " IS NOT NULL OR " + never);
      if (values.size() == 1 && !values[0].empty() && startsWith(values[0][0], "<")) continue;  // changed by the run
      std::vector<std::string> conditions = {std::string(c.name) + " IS NULL"};
      const auto literal = [&](const std::string& v) {
        if (number) return v;
        std::string q = "'";
        for (char ch : v) q += ch == '\'' ? std::string("''") : std::string(1, ch);
        return q + "'";
      };
      for (int i = 0; i < 3 && !values.empty(); ++i) {
        const std::string& v = values[static_cast<size_t>(r.below(static_cast<int>(values.size())))][0];
        const std::string& w = values[static_cast<size_t>(r.below(static_cast<int>(values.size())))][0];
        if (v == "NULL" || w == "NULL") continue;
        conditions.push_back(std::string(c.name) + " = " + literal(v));
        conditions.push_back(std::string(c.name) + " BETWEEN " + literal(std::min(v, w)) + " AND " + literal(std::max(v, w)));
        conditions.push_back(std::string(c.name) + (r.percent(50) ? " > " : " <= ") + literal(v));
        if (text && !v.empty()) conditions.push_back(std::string(c.name) + " LIKE " + literal(v.substr(0, 1) + "%"));
      }
      for (const std::string& condition : conditions) {
        const std::string head = std::string("SELECT * FROM ") + t.name + " WHERE ";
        std::string plan, scanPlan;
        const querytest::Rows searched = connection_->runQuery(head + condition, &plan);
        const querytest::Rows scanned = connection_->runQuery(head + "(" + condition + ") OR " + never, &scanPlan);
        const bool searchFailed = searched.size() == 1 && !searched[0].empty() && startsWith(searched[0][0], "<");
        const bool scanFailed = scanned.size() == 1 && !scanned[0].empty() && startsWith(scanned[0][0], "<");
        if (searchFailed || scanFailed || scanPlan.find('!') != std::string::npos) continue;
        ++probes_;
        if (plan.find('!') != std::string::npos) ++indexed_;
        const std::vector<std::string> a = querytest::normalised(searched, false);
        const std::vector<std::string> b = querytest::normalised(scanned, false);
        if (a != b) {
          std::string out = head + condition + " gives " + std::to_string(a.size()) + " rows, a scan " +
                            std::to_string(b.size()) + "\n-- plan\n" + plan;
          for (const std::string& row : a) out += "\n   found: " + shown(row);
          for (const std::string& row : b) out += "\n   scan:  " + shown(row);
          return {"index", out};
        }
      }
    }
    return {};
  }

  // Tables that grew large are emptied and given their first rows again,
  // so that the work of a statement stays small.
  Finding keepSmall() {
    bool refill = false;
    for (const fuzzsql::FuzzTable& t : fuzzsql::baseTables()) {
      const querytest::Rows n = connection_->runQuery(std::string("SELECT COUNT(*) FROM ") + t.name);
      if (n.size() == 1 && n[0].size() == 1 && std::atol(n[0][0].c_str()) > 400) {
        connection_->run(std::string("DELETE FROM ") + t.name);
        refill = true;
      }
    }
    if (refill) {
      for (const std::string& row : startRows(seed_)) connection_->run(row);
    }
    return {};
  }

  jint driver_;
  std::string dir_;
  uint64_t seed_;
  std::unique_ptr<Connection> connection_;
  bool manual_ = false;
  long statements_ = 0, failed_ = 0, checkpoints_ = 0, probes_ = 0, indexed_ = 0;
  std::map<int32_t, long> codes_;
};

// ---- running steps in a child process ----

struct Tally {
  long statements = 0, failed = 0, checkpoints = 0, probes = 0, indexed = 0;
  std::map<int32_t, long> codes;
};

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The child's side: takes the steps on a new database, writes "@N\n" before
// step N and, at the end, "=kind\n" and what the failure saw (nothing when
// every check held) and the tally, then ends without the parent's exit
// work.
[[noreturn]] void childRun(jint driver, const std::string& dir, uint64_t seed, const std::vector<std::string>& steps,
                           int out) {
  FuzzSession session(driver, dir, seed);
  const unsigned seconds = settings().stepSeconds;
  alarm(seconds * 4);
  Finding f = session.setUp();
  for (size_t i = 0; !f.found() && i < steps.size(); ++i) {
    writeAll(out, "@" + std::to_string(i) + "\n");
    if (settings().verbose) {
      std::printf("%s\n", steps[i].c_str());
      std::fflush(stdout);
    }
    alarm(seconds);
    f = session.take(steps[i]);
  }
  if (!f.found()) {
    writeAll(out, "@" + std::to_string(steps.size()) + "\n");
    alarm(seconds * 4);
    f = session.checkpoint();
  }
  alarm(0);
  std::string tally = "#" + std::to_string(session.statements()) + " " + std::to_string(session.failedStatements()) +
                      " " + std::to_string(session.checkpoints()) + " " + std::to_string(session.probes()) + " " +
                      std::to_string(session.indexed());
  for (const auto& [code, count] : session.codes()) tally += " " + std::to_string(code) + ":" + std::to_string(count);
  writeAll(out, tally + "\n");
  if (f.found()) writeAll(out, "=" + f.kind + "\n" + f.what);
  std::fflush(stdout);
  ::_exit(f.found() ? 3 : 0);
}

Outcome takeInChild(jint driver, uint64_t seed, const std::vector<std::string>& steps, bool quiet, Tally* tally) {
  testing::TempDir dir;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {Ending::kFailed, "pipe", "cannot make a pipe"};
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) return {Ending::kFailed, "fork", "cannot fork"};
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    childRun(driver, dir.path(), seed, steps, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    said.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  Outcome o;
  // The progress lines, the tally and the finding.
  size_t at = 0;
  while (at < said.size() && (said[at] == '@' || said[at] == '#')) {
    const size_t end = said.find('\n', at);
    const std::string line = said.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line[0] == '@') {
      o.lastStep = std::atoi(line.c_str() + 1);
    } else if (tally != nullptr) {
      long values[5] = {0, 0, 0, 0, 0};
      const char* p = line.c_str() + 1;
      for (long& v : values) v = std::strtol(p, const_cast<char**>(&p), 10);
      tally->statements += values[0];
      tally->failed += values[1];
      tally->checkpoints += values[2];
      tally->probes += values[3];
      tally->indexed += values[4];
      while (*p == ' ') {
        const long code = std::strtol(p, const_cast<char**>(&p), 10);
        if (*p != ':') break;
        tally->codes[static_cast<int32_t>(code)] += std::strtol(p + 1, const_cast<char**>(&p), 10);
      }
    }
    if (end == std::string::npos) {
      at = said.size();
      break;
    }
    at = end + 1;
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    o.ending = signal == SIGALRM ? Ending::kHung : Ending::kCrashed;
    o.kind = signal == SIGALRM ? "hang" : std::string("signal ") + std::to_string(signal);
    o.what = signal == SIGALRM ? "a step ran over " + std::to_string(settings().stepSeconds) + " s"
                               : "the process ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return o;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 0) return o;
  if (code != 3 || at >= said.size() || said[at] != '=') {
    o.ending = Ending::kCrashed;
    o.kind = "exit " + std::to_string(code);
    o.what = "the process ended with code " + std::to_string(code) + " (a sanitizer report, or an abort)";
    return o;
  }
  const size_t end = said.find('\n', at);
  o.ending = Ending::kFailed;
  o.kind = said.substr(at + 1, end - at - 1);
  o.what = end == std::string::npos ? "" : said.substr(end + 1);
  return o;
}

// ---- cutting down ----

bool sameFailure(const Outcome& a, const Outcome& b) { return a.ending == b.ending && a.kind == b.kind; }

// The steps with every piece dropped that the failure does not need:
// first everything after the step it happened in, then runs of steps of
// halving length.
std::vector<std::string> cutDown(jint driver, uint64_t seed, std::vector<std::string> steps, const Outcome& failure) {
  if (failure.lastStep >= 0 && static_cast<size_t>(failure.lastStep) + 1 < steps.size()) {
    std::vector<std::string> head(steps.begin(), steps.begin() + failure.lastStep + 1);
    if (sameFailure(takeInChild(driver, seed, head, true, nullptr), failure)) steps = head;
  }
  int tries = failure.ending == Ending::kHung ? 12 : 600;  // a hang costs the time limit each try
  for (size_t chunk = std::max<size_t>(1, steps.size() / 2); chunk >= 1 && tries > 0; chunk /= 2) {
    for (size_t start = steps.size(); start-- > 0 && tries > 0;) {
      if (start % chunk != 0 && start + 1 != steps.size()) continue;
      const size_t from = start - start % chunk;
      const size_t to = std::min(steps.size(), from + chunk);
      std::vector<std::string> fewer(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(from));
      fewer.insert(fewer.end(), steps.begin() + static_cast<std::ptrdiff_t>(to), steps.end());
      --tries;
      if (sameFailure(takeInChild(driver, seed, fewer, true, nullptr), failure)) {
        steps = fewer;
        start = std::min(start, steps.size());
      }
    }
    if (chunk == 1) break;
  }
  return steps;
}

std::string report(jint driver, uint64_t seed, const std::vector<std::string>& steps, const Outcome& o) {
  std::string out = "seed " + std::to_string(seed) + ", step " + std::to_string(o.lastStep) + " (" +
                    (o.lastStep >= 0 && static_cast<size_t>(o.lastStep) < steps.size()
                         ? shown(steps[static_cast<size_t>(o.lastStep)])
                         : std::string("the setup or the last checkpoint")) +
                    "): " + o.kind + ": " + o.what;
  const std::vector<std::string> few = cutDown(driver, seed, steps, o);
  out += "\n-- the " + std::to_string(few.size()) + " of " + std::to_string(steps.size()) +
         " steps that still show it (save from the next line on for --replay):\n-- seed " + std::to_string(seed);
  for (const std::string& s : few) out += "\n" + s;
  return out;
}

// A replay file: "-- seed N" and then one step a line.
bool readSteps(const std::string& path, uint64_t* seed, std::vector<std::string>* steps) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (startsWith(line, "-- seed ")) {
      *seed = std::strtoull(line.c_str() + 8, nullptr, 10);
    } else if (!line.empty()) {
      steps->push_back(line);
    }
  }
  return true;
}

std::string describe(const Outcome& o) { return o.ending == Ending::kPassed ? "" : o.kind + ": " + o.what; }

// Sequences the fuzzer found, cut down: each must now run through with every
// check holding.
struct FoundCase {
  const char* what;
  uint64_t seed;
  std::vector<std::string> steps;
};

std::string nested(const std::string& open, const std::string& inner, const std::string& close, int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(StatementFuzz, FoundCasesRunClean) {
  const jint driver = testing_jdbc::makeDriver();
  const FoundCase cases[] = {
      // Function calls nested thousands deep ran the parser out of stack
      // (seen in the sanitizer build); they are refused past a limit now.
      {"function calls nested thousands deep", 100,
       {"SELECT COUNT(*) + MAX(" + nested("NVL(NULL, ", "K", ")", 2000) + ") FROM T1",
        "-- query: SELECT " + nested("ABS(", "K", ")", 10000) + " FROM T1",
        "SELECT K FROM T1 WHERE " + nested("(NOT ", "K > 0", ")", 10000)}},
      // A column of length 0 made a table file its own reader refused, left
      // behind by the failed CREATE: unopenable, and its name taken.
      {"a table of a column of length 0", 1046,
       {"CREATE TABLE Z2 (A NUMERIC(0) INDEX)", "CREATE TABLE Z1 (A CHAR(0))",
        "CREATE ENCODED ('geheim1') TABLE Z3 (A VARCHAR(0) INDEX)", kCheckpoint, "CREATE TABLE Z1 (A CHAR(1))",
        "ALTER TABLE Z1 ADD B CHAR(0)", "ALTER TABLE Z1 MODIFY A CHAR(0)", kCheckpoint}},
      // A statement with an outer-join mark that failed while it was read
      // left the parser's outer-join pairs pointing at its released tables;
      // the next heap compaction followed them (use after free, seen by the
      // sanitizer build).
      {"an outer-join mark in a statement that fails", 329,
       {"SELECT 2.5E10 FROM (SELECT COUNT(*) AS A, MIN(NULL) AS BB FROM T1, Z3 GROUP BY Z3.BB HAVING Z3.K <= T1.U) "
        "Q00, T1",
        "SELECT MAX(ENC.E) FROM ENC, T1 Q01, V1 Q02 WHERE ENC.O = Q02.BB (+) GROUP BY Q01.C",
        "SELECT Q01.K FROM T1 Q01, T2 Q02 WHERE Q01.K = Q02.P (+) AND NOSUCH = 1", "SELECT K FROM T1"}},
      // A second file object of a table (a self-join) kept the old cipher
      // when ALTER TABLE enciphered the table anew or deciphered it: the
      // next change's commit failed and left the directory needing
      // recovery, so that no connection opened it again.
      {"a new encoding while a second file object of the table is open", 2156,
       {"SELECT MIN(1) FROM T1 Q00, T1 Q01, T1 Q02 WHERE '2024-02-29' LIKE '' ORDER BY INSERT(), NULL DESC, 5",
        "-- prepared: ALTER TABLE T1 ENCODED ('anders1')", "UPDATE T1 SET K = NULL, N = 7, F = 2.0E+400", kReconnect,
        "SELECT MIN(1) FROM ENC Q00, ENC Q01", "ALTER TABLE ENC DECODED", "DELETE FROM ENC WHERE E > 3", kReconnect,
        "SELECT MIN(1) FROM ENC Q00, ENC Q01", "ALTER TABLE ENC ENCODED ('geheim1', 'XOR')", "DELETE FROM ENC",
        kCheckpoint}},
      // DROP VIEW naming a table deleted the table; a kept prepared
      // statement on it made the drop fail without an error.
      {"DROP VIEW of a table", 2108,
       {"-- prepared: INSERT INTO V1 (A) VALUES (?)", "DROP VIEW T1", "DROP VIEW Z1", "-- query: SELECT COUNT(*) FROM T1",
        kCheckpoint}},
      // A text with leading blanks was stored with them, but reads back
      // without: its index key matched neither what a scan reads nor what
      // a search for that looks for.
      {"a text with leading blanks in an indexed CHAR column", 70078,
       {"INSERT INTO T1 (K, C) VALUES (77, ' Mab')", "UPDATE T1 SET C = ' ' || 'Mab' WHERE K = 6",
        "INSERT INTO V1 (A, BB) VALUES (5, CAST(' ' AS CHAR(10)) || 'Mab')", kCheckpoint}},
      // A view named where a table file is needed failed without an error.
      {"VERIFY TABLE and ALTER TABLE of a view", 1,
       {"VERIFY TABLE V1", "VERIFY TABLE V2 INDEX", "ALTER TABLE V2 REINDEX", "ALTER TABLE V1 PACK",
        "-- prepared: ALTER TABLE V1 DROP BB", kCheckpoint}},
  };
  for (const FoundCase& c : cases) {
    EXPECT_EQ(describe(takeInChild(driver, c.seed, c.steps, false, nullptr)), "") << c.what;
  }
  inFrame([&] { return JNIObject::release(driver), 0; });
}

TEST(StatementFuzz, RandomStatementsKeepTheEngineSound) {
  const jint driver = testing_jdbc::makeDriver();
  const RunSettings& run = settings();
  if (!run.replay.empty()) {
    uint64_t seed = 1;
    std::vector<std::string> steps;
    ASSERT_TRUE(readSteps(run.replay, &seed, &steps)) << "cannot read " << run.replay;
    const Outcome o = takeInChild(driver, seed, steps, false, nullptr);
    EXPECT_EQ(describe(o), "") << "at step " << o.lastStep << " of " << run.replay;
    inFrame([&] { return JNIObject::release(driver), 0; });
    return;
  }
  Tally tally;
  int failed = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    if (run.verbose) std::printf("-- seed %llu\n", static_cast<unsigned long long>(seed));
    const std::vector<std::string> steps = stepsOf(seed, run.statements);
    const Outcome o = takeInChild(driver, seed, steps, false, &tally);
    if (o.ending != Ending::kPassed) {
      ++failed;
      ADD_FAILURE() << report(driver, seed, steps, o);
    }
  }
  std::printf("%llu seeds from %llu, %d steps each: %ld statements (%ld refused), %ld checkpoints, %ld index probes "
              "(%ld through an index); %d failures\nerror codes:",
              static_cast<unsigned long long>(run.seeds), static_cast<unsigned long long>(run.firstSeed),
              run.statements, tally.statements, tally.failed, tally.checkpoints, tally.probes, tally.indexed, failed);
  for (const auto& [code, count] : tally.codes) std::printf(" %d:%ld", code, count);
  std::printf("\n");
  inFrame([&] { return JNIObject::release(driver), 0; });
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& run = lomasql::settings();
  lomasql::testing_jdbc::RunArguments arguments{&run.firstSeed, &run.seeds, &run.statements, &run.verbose, &run.replay};
  arguments.stepsFlag = "--statements";
  return lomasql::testing_jdbc::readRunArguments(argc, argv, arguments) ? RUN_ALL_TESTS() : 2;
}
