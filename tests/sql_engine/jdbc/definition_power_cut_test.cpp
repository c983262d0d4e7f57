// Statements that rewrite, make or remove table and view files outside the
// commit log (PACK, RESTORE, REINDEX, ALTER TABLE of columns and ciphers,
// MODIFY making and dropping indexes, CREATE and DROP of tables and views)
// and the pack that recovery runs after replaying logs, each cut by a power
// loss before every write,
// flush, rename, removal, copy and file creation it makes, with the disk
// keeping its writes in order, in any order or only what was flushed; and
// each killed before every file operation it makes. The directory is then
// opened as an application opens it (connect; recover when asked to), and
// every table must hold its state before the statement or after it: the same
// rows, a VERIFY that passes, an index that finds what a scan finds, and no
// temporary or backup file listed as a table.
//
// The bounded run tries a spread of the cut points of each statement; every
// cut point with every disk order is one command:
//   lomasql_definition_power_cut_tests --all-cuts
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "sql_engine/foundation/store/file_faults.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;
using testing_jdbc::inFrame;
using testing_jdbc::peer;
namespace fs = std::filesystem;

bool g_allCuts = false;

constexpr uint32_t kEveryOperation = file_faults::kWrite | file_faults::kFlush | file_faults::kRename |
                                     file_faults::kRemove | file_faults::kCopy | file_faults::kCreate;

struct Case {
  const char* name;
  std::vector<std::string> setup;  // statements that make the directory
  std::string statement;           // the statement cut; "RECOVER" runs recovery
  std::vector<std::string> tables; // tables (and views, "V:" + name) to compare
  std::string passphrase;          // a PASSPHRASE statement run before reading, if any
  std::string logged;              // a change whose commit is left in its log, unapplied
};

// The texts of a table's state as a reader sees it.
struct TableState {
  std::string rows;     // every row of a scan, sorted; or the failure
  std::string checks;   // VERIFY and the index against the scan
};

class DefinitionPowerCut : public ::testing::Test {
 protected:
  void TearDown() override { releaseDriver(); }

  void releaseDriver() {
    if (driver_ == 0) return;
    inFrame([&] { return JNIObject::release(driver_), 0; });
    driver_ = 0;
  }

  void copyDirectory(const std::string& from, const std::string& to) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(to, ec)) fs::remove(e.path(), ec);
    for (const auto& e : fs::directory_iterator(from, ec)) fs::copy_file(e.path(), fs::path(to) / e.path().filename(), ec);
  }

  // Runs the case's setup in the template directory.
  void makeTemplate(const Case& c) {
    std::string key;
    for (const std::string& s : c.setup) key += s + ";";
    key += "|" + c.logged;
    if (key == templateKey_) return;  // the directory of the case before
    templateKey_ = key;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(template_.path(), ec)) fs::remove(e.path(), ec);
    releaseDriver();
    driver_ = testing_jdbc::makeDriver();
    {
      Connection conn(driver_, template_.path());
      ASSERT_TRUE(conn.open());
      for (const std::string& s : c.setup) ASSERT_EQ(conn.run(s), "") << s;
    }
    releaseDriver();
    if (c.logged.empty()) return;
    // The first cut of the change's commit after which the directory needs
    // recovery: its log is on the disk, its table not (wholly) written.
    for (int64_t k = 1; k < 400; ++k) {
      copyDirectory(template_.path(), work_.path());
      driver_ = testing_jdbc::makeDriver();
      {
        Connection conn(driver_, work_.path());
        file_faults::armPowerCut(k);
        conn.run(c.logged);
      }
      releaseDriver();
      file_faults::applyPowerCut(0, file_faults::Order::kFlushedOnly);
      driver_ = testing_jdbc::makeDriver();
      const bool refused = !Connection(driver_, work_.path()).open();
      releaseDriver();
      if (refused) {
        copyDirectory(work_.path(), template_.path());
        return;
      }
    }
    templateKey_.clear();
    FAIL() << "no cut of " << c.logged << " leaves its log to recover";
  }

  // Opens the work directory as an application does after a crash: a new
  // driver, a connection, a recovery when the connection is refused.
  std::string restart() {
    releaseDriver();
    driver_ = testing_jdbc::makeDriver();
    bool opened = Connection(driver_, work_.path()).open();
    if (opened) return "";
    const std::string url = "JDBC:ODBC:LOMA:" + work_.path();
    const int ok = inFrame([&] {
      SQLErr* errors = nullptr;
      const int r = peer<SQLDriver>(driver_)->recover(url.c_str(), &errors);
      delete errors;
      return r;
    });
    return ok != 0 ? "" : "recovery failed";
  }

  std::map<std::string, TableState> inspect(const Case& c) {
    std::map<std::string, TableState> out;
    Connection conn(driver_, work_.path());
    if (!conn.open()) {
      for (const std::string& t : c.tables) out[t] = {"<no connection>", ""};
      return out;
    }
    if (!c.passphrase.empty()) conn.run(c.passphrase);
    for (const std::string& t : c.tables) {
      TableState& s = out[t];
      const bool view = t.rfind("V:", 0) == 0;
      const std::string name = view ? t.substr(2) : t;
      querytest::Rows rows = conn.runQuery("SELECT * FROM " + name);
      std::vector<std::string> lines;
      for (const auto& row : rows) {
        std::string line;
        for (const std::string& cell : row) line += cell + "|";
        lines.push_back(line);
      }
      std::sort(lines.begin(), lines.end());
      for (const std::string& l : lines) s.rows += l + "\n";
      if (view || (rows.size() == 1 && !rows[0].empty() && rows[0][0].rfind("<failed", 0) == 0)) continue;
      s.checks = conn.run("VERIFY TABLE " + name);
      // K is the indexed key of every table here: a search through its tag
      // must find the keys a scan finds.
      querytest::Rows keys = conn.runQuery("SELECT K FROM " + name + " WHERE K > -1000");
      querytest::Rows scanned = conn.runQuery("SELECT K FROM " + name + " WHERE K + 0 > -1000");
      std::sort(keys.begin(), keys.end());
      std::sort(scanned.begin(), scanned.end());
      if (keys != scanned) s.checks += " index finds " + std::to_string(keys.size()) + " keys, a scan " + std::to_string(scanned.size());
    }
    return out;
  }

  // Names of the directory's files that the catalog lists.
  std::set<std::string> listed() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_.path(), ec)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".dbf" || ext == ".vw") names.insert(e.path().filename().string());
    }
    return names;
  }

  // Runs the statement in the work directory (a copy of the template).
  bool runStatement(const Case& c, Connection& conn) {
    if (c.statement != "RECOVER") {
      if (!c.passphrase.empty()) conn.run(c.passphrase);
      return conn.run(c.statement).empty();
    }
    const std::string url = "JDBC:ODBC:LOMA:" + work_.path();
    return inFrame([&] {
      SQLErr* errors = nullptr;
      const int r = peer<SQLDriver>(driver_)->recover(url.c_str(), &errors);
      delete errors;
      return r;
    }) != 0;
  }

  // A fresh copy of the template and a driver over it; for a statement
  // run by recovery the connection is refused, as it would be.
  void freshWork() {
    copyDirectory(template_.path(), work_.path());
    releaseDriver();
    driver_ = testing_jdbc::makeDriver();
  }

  // Names of all the directory's files.
  std::set<std::string> present() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_.path(), ec)) names.insert(e.path().filename().string());
    return names;
  }

  struct Outcomes {
    std::map<std::string, TableState> before, after;
    std::set<std::string> listedBefore, listedAfter;
    std::set<std::string> presentBefore, presentAfter;
    int64_t operations = 0;
  };

  Outcomes measure(const Case& c) {
    Outcomes o;
    freshWork();
    EXPECT_EQ(restart(), c.statement == "RECOVER" ? "" : "");
    o.before = inspect(c);
    o.listedBefore = listed();
    o.presentBefore = present();
    freshWork();
    {
      Connection conn(driver_, work_.path());
      file_faults::armPowerCut(0, kEveryOperation);
      EXPECT_TRUE(runStatement(c, conn)) << c.statement;
      o.operations = file_faults::count();
      file_faults::disarm();
    }
    EXPECT_EQ(restart(), "");
    o.after = inspect(c);
    o.listedAfter = listed();
    o.presentAfter = present();
    return o;
  }

  // "" when every table is as before or as after the statement.
  std::string judge(const Case& c, const Outcomes& o) {
    std::string wrong;
    const std::map<std::string, TableState> now = inspect(c);
    for (const std::string& t : c.tables) {
      const TableState& s = now.at(t);
      const auto same = [&](const TableState& other) { return s.rows == other.rows && s.checks == other.checks; };
      if (!same(o.before.at(t)) && !same(o.after.at(t)))
        wrong += "table " + t + ": rows\n" + s.rows + "checks '" + s.checks + "'\n";
    }
    for (const std::string& name : listed()) {
      if (o.listedBefore.count(name) == 0 && o.listedAfter.count(name) == 0) wrong += "listed as a table: " + name + "\n";
    }
    // Once the directory is opened again, no temporary file of the
    // statement and no file of a table that is gone stays behind. Backups
    // stay: a statement's backup is also the name of the one PACK keeps.
    const std::set<std::string> files = present();
    for (const std::string& name : files) {
      const std::string ext = fs::path(name).extension().string();
      if (ext == ".dbk" || ext == ".dkm" || ext == ".mdk") continue;
      const bool ofNoTable =
          (ext == ".dbm" || ext == ".mdx") && files.count(fs::path(name).replace_extension(".dbf").string()) == 0;
      if (ofNoTable || (o.presentBefore.count(name) == 0 && o.presentAfter.count(name) == 0))
        wrong += "left behind: " + name + "\n";
    }
    for (const std::string& t : c.tables) {
      if (t.rfind("V:", 0) != 0 && now.at(t).rows.rfind("<failed", 0) == 0) wrong += remade(c, t);
    }
    return wrong;
  }

  // A table that is not there is made anew under its name, with other
  // columns: whatever files the cut left of the old table, the new one holds
  // its own row and index and nothing of the old. "" when it does.
  std::string remade(const Case& c, const std::string& table) {
    Connection conn(driver_, work_.path());
    if (!conn.open()) return "no connection to make " + table + " anew\n";
    if (!c.passphrase.empty()) conn.run(c.passphrase);
    std::string wrong;
    // First without an index, which ALTER then adds: neither the CREATE nor
    // the ALTER may take up an index file the old table left.
    const std::string made = conn.run("CREATE TABLE " + table + " (K INTEGER, M TEXT)");
    if (!made.empty()) return table + " cannot be made anew: " + made + "\n";
    const std::string added = conn.run("INSERT INTO " + table + " (K, M) VALUES (7, 'fresh')");
    if (!added.empty()) wrong += "a row cannot be added to " + table + " made anew: " + added + "\n";
    const std::string indexed = conn.run("ALTER TABLE " + table + " MODIFY K INDEX");
    if (!indexed.empty()) wrong += table + " made anew cannot be given an index: " + indexed + "\n";
    const querytest::Rows expected = {{"7", "fresh"}};
    if (conn.runQuery("SELECT K, M FROM " + table) != expected) wrong += table + " made anew reads other rows\n";
    if (conn.runQuery("SELECT K, M FROM " + table + " WHERE K > -1000") != expected)
      wrong += table + " made anew finds other rows through its index\n";
    const std::string verified = conn.run("VERIFY TABLE " + table);
    if (!verified.empty()) wrong += table + " made anew does not verify: " + verified + "\n";
    return wrong;
  }

  // The cut points tried: all of them; or a spread of at most `bounded`
  // over the writing of the new files and every one of the last operations,
  // where the files are put in place.
  std::vector<int64_t> cutPoints(int64_t operations, int64_t bounded) {
    std::vector<int64_t> points;
    constexpr int64_t kPlacing = 10;
    const int64_t spread = g_allCuts ? operations : std::max<int64_t>(operations - kPlacing, 0);
    const int64_t step = g_allCuts || spread <= bounded ? 1 : (spread + bounded - 1) / bounded;
    for (int64_t k = 1; k <= spread; k += step) points.push_back(k);
    for (int64_t k = spread + 1; k <= operations; ++k) points.push_back(k);
    return points;
  }

  void powerCuts(const Case& c) {
    SCOPED_TRACE(c.name);
    makeTemplate(c);
    const Outcomes o = measure(c);
    ASSERT_GT(o.operations, 0);
    using file_faults::Order;
    int tried = 0;
    for (int64_t k : cutPoints(o.operations, 6)) {
      for (auto [order, seed] : {std::pair{Order::kFlushedOnly, 0}, {Order::kInOrder, 1}, {Order::kAnyOrder, 2}}) {
        // The bounded run takes one disk order a cut point, in turn.
        if (!g_allCuts && k % 3 != seed) continue;
        freshWork();
        {
          Connection conn(driver_, work_.path());
          file_faults::armPowerCut(k, kEveryOperation);
          runStatement(c, conn);
          // The process dies with the power: its objects go while every
          // file operation fails.
        }
        releaseDriver();
        file_faults::applyPowerCut(static_cast<uint64_t>(seed * 1000 + k), order);
        ++tried;
        const std::string restarted = restart();
        const std::string wrong = judge(c, o);
        EXPECT_EQ(restarted + wrong, "") << c.name << ": cut before operation " << k << " of " << o.operations
                                         << ", disk order " << static_cast<int>(order);
        if (!(restarted + wrong).empty()) return;
      }
    }
    std::printf("%s: %lld operations, %d power cuts\n", c.name, static_cast<long long>(o.operations), tried);
  }

  // A killed process is a child made by fork(), which Windows lacks: there
  // the power cuts alone run.
  void kills(const Case& c) {
#ifdef _WIN32
    std::printf("%s: kills need fork(), not run here\n", c.name);
#else
    SCOPED_TRACE(c.name);
    makeTemplate(c);
    const Outcomes o = measure(c);
    // The kill counts every operation, the write-backs of cached pages too.
    freshWork();
    int64_t operations = 0;
    {
      Connection conn(driver_, work_.path());
      file_faults::armKill(0);
      runStatement(c, conn);
      operations = file_faults::count();
      file_faults::disarm();
    }
    int tried = 0;
    for (int64_t k : cutPoints(operations, 2)) {
      freshWork();
      releaseDriver();
      ::fflush(nullptr);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        driver_ = testing_jdbc::makeDriver();
        Connection conn(driver_, work_.path());
        file_faults::armKill(k);
        runStatement(c, conn);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ++tried;
      const std::string restarted = restart();
      const std::string wrong = judge(c, o);
      EXPECT_EQ(restarted + wrong, "") << c.name << ": killed before operation " << k << " of " << operations;
      if (!(restarted + wrong).empty()) return;
    }
    std::printf("%s: %lld operations, %d kills\n", c.name, static_cast<long long>(operations), tried);
#endif
  }

  testing::TempDir template_, work_;
  std::string templateKey_;  // the setup the template directory holds
  jint driver_ = 0;
};

// A table with an index, a memo and deleted records; a second table and a
// view over it.
std::vector<std::string> baseSetup() {
  std::vector<std::string> s = {"CREATE TABLE ITEMS (K INTEGER INDEX, C CHAR(6) INDEX, M TEXT)",
                                "CREATE TABLE PARTS (K INTEGER INDEX, V INTEGER)",
                                "CREATE VIEW BIG (K, V) AS SELECT K, V FROM PARTS WHERE V > 2", "BEGIN"};
  for (int i = 1; i <= 24; ++i) {
    s.push_back("INSERT INTO ITEMS (K, C, M) VALUES (" + std::to_string(i) + ", 'c" + std::to_string(i % 7) + "', '" +
                std::string(static_cast<size_t>(20 + i * 9), static_cast<char>('a' + i % 26)) + "')");
  }
  for (int i = 1; i <= 6; ++i) s.push_back("INSERT INTO PARTS (K, V) VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ")");
  // Committed apart: the records stay in the file, marked deleted.
  for (const char* step : {"COMMIT", "BEGIN", "DELETE FROM ITEMS WHERE K IN (2, 3, 9, 17, 24)", "COMMIT"}) s.push_back(step);
  return s;
}

const std::vector<std::string> kAll = {"ITEMS", "PARTS", "V:BIG"};

std::vector<Case> statementCases() {
  std::vector<std::string> encoded = baseSetup();
  encoded.push_back("ALTER TABLE ITEMS ENCODED ('geheim1')");
  return {
      {"PACK", baseSetup(), "ALTER TABLE ITEMS PACK", kAll, "", ""},
      {"RESTORE", baseSetup(), "ALTER TABLE ITEMS RESTORE", kAll, "", ""},
      {"REINDEX", baseSetup(), "ALTER TABLE ITEMS REINDEX", kAll, "", ""},
      {"ADD column", baseSetup(), "ALTER TABLE ITEMS ADD N INTEGER", kAll, "", ""},
      {"DROP column", baseSetup(), "ALTER TABLE ITEMS DROP C", kAll, "", ""},
      {"MODIFY column", baseSetup(), "ALTER TABLE ITEMS MODIFY C CHAR(9) SET C || 'x'", kAll, "", ""},
      {"MODIFY to an index", baseSetup(), "ALTER TABLE PARTS MODIFY V INDEX", kAll, "", ""},
      {"MODIFY dropping an index", baseSetup(), "ALTER TABLE ITEMS MODIFY C CHAR(6)", kAll, "", ""},
      {"MODIFY dropping the last index", baseSetup(), "ALTER TABLE PARTS MODIFY K INTEGER", kAll, "", ""},
      {"ENCODED", baseSetup(), "ALTER TABLE ITEMS ENCODED ('geheim1')", kAll, "PASSPHRASE 'geheim1' FOR ITEMS", ""},
      {"DECODED", encoded, "ALTER TABLE ITEMS DECODED", kAll, "PASSPHRASE 'geheim1' FOR ITEMS", ""},
      {"CREATE TABLE", baseSetup(), "CREATE TABLE NEWT (K INTEGER INDEX, M TEXT)", {"ITEMS", "PARTS", "NEWT", "V:BIG"}, "", ""},
      {"DROP TABLE", baseSetup(), "DROP TABLE ITEMS", kAll, "", ""},
      {"CREATE VIEW", baseSetup(), "CREATE VIEW SMALL AS SELECT K FROM ITEMS", {"ITEMS", "PARTS", "V:BIG", "V:SMALL"}, "", ""},
      {"DROP VIEW", baseSetup(), "DROP VIEW BIG", kAll, "", ""},
  };
}

// Recovery replays a commit that deletes, changes and appends records of a
// table with deleted records, then packs the table, then clears the log.
Case recoveryCase() {
  Case c{"recovery", baseSetup(), "RECOVER", kAll, "", ""};
  c.logged = "DELETE FROM ITEMS WHERE K IN (4, 5, 11)";
  return c;
}

// One test a statement, so that they run side by side.
class DefinitionStatementCut : public DefinitionPowerCut, public ::testing::WithParamInterface<size_t> {};

TEST_P(DefinitionStatementCut, EveryCutLeavesEachTableBeforeOrAfter) { powerCuts(statementCases().at(GetParam())); }

TEST_P(DefinitionStatementCut, EveryKillLeavesEachTableBeforeOrAfter) { kills(statementCases().at(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Statements, DefinitionStatementCut, ::testing::Range<size_t>(0, statementCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* c = statementCases().at(info.param).name; *c != 0; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST_F(DefinitionPowerCut, EveryCutOfARecoveryAndItsPackKeepsTheReplayedCommit) {
  powerCuts(recoveryCase());
  kills(recoveryCase());
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--all-cuts") == 0) lomasql::g_allCuts = true;
  }
  return RUN_ALL_TESTS();
}
