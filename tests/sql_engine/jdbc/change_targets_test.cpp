// The targets and values of INSERT and UPDATE through the connection as
// Java drives it: a column no change may write (the record number OBJECTID,
// the placeholder LOMA_DUMMY, a view column over either) is refused where
// the statement is read, with nothing buffered; and no statement leaves a
// change that its commit could not apply or a recovery could not replay.
// After every statement the directory must serve on: a commit beside it
// lasts, a new connection opens (no recovery asked for) and VERIFY TABLE
// passes. The generated run is bounded here; a longer one is
//   lomasql_change_targets_tests --seed 1 --seeds 100 --statements 400
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file_faults.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {

// The seeds and statements of the generated run: bounded unless the
// command line names them.
struct GeneratorRun {
  uint64_t firstSeed = 1;
  uint64_t seeds = 3;
  int statements = 40;
};
GeneratorRun& generatorRun() {
  static GeneratorRun run;
  return run;
}

namespace {

using testing_jdbc::Connection;
using testing_jdbc::inFrame;
using testing_jdbc::peer;

std::string joined(const querytest::Rows& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (const std::string& cell : row) out += cell + "|";
    out += "\n";
  }
  return out;
}

class ChangeTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = testing_jdbc::makeDriver();
    fresh();
  }
  // A new directory, and this test's connection to it.
  void fresh() {
    conn_.reset();
    dir_ = std::make_unique<testing::TempDir>();
    conn_ = std::make_unique<Connection>(driver_, dir_->path());
    ASSERT_TRUE(conn_->open());
  }
  void TearDown() override {
    conn_.reset();
    inFrame([&] { return JNIObject::release(driver_), 0; });
  }

  // What is wrong with the directory now (empty when nothing): the
  // connection commits a change of its own, a new connection opens without
  // asking for recovery and reads the tables as the old one does, and
  // VERIFY TABLE passes for each.
  std::string serving(const std::vector<std::string>& tables) {
    std::string fault;
    if (std::string e = conn_->run("INSERT INTO SENTINEL (K) VALUES (1)"); !e.empty()) fault += "commit beside: " + e + "\n";
    std::vector<std::string> before;
    for (const std::string& t : tables) before.push_back(joined(conn_->runQuery("SELECT * FROM " + t)));
    conn_.reset();
    conn_ = std::make_unique<Connection>(driver_, dir_->path());
    if (!conn_->open()) {
      std::string refused;
      for (const auto& e : conn_->lastErrors()) refused += e.shown + ";";
      return fault + "reconnect refused: " + refused + "\n";
    }
    for (size_t i = 0; i < tables.size(); ++i) {
      const std::string after = joined(conn_->runQuery("SELECT * FROM " + tables[i]));
      if (after != before[i]) fault += tables[i] + " reads\n" + after + "after the reconnect, before\n" + before[i];
      if (std::string e = conn_->run("VERIFY TABLE " + tables[i]); !e.empty()) fault += "VERIFY " + tables[i] + ": " + e + "\n";
    }
    if (std::string e = conn_->run("DELETE FROM SENTINEL"); !e.empty()) fault += "commit after: " + e + "\n";
    return fault;
  }

  // "" when the driver's recovery of the directory went through, else its
  // error codes.
  std::string recover() {
    return inFrame([&] {
      SQLErr* errors = nullptr;
      const int ok = peer<SQLDriver>(driver_)->recover(("JDBC:ODBC:LOMA:" + dir_->path()).c_str(), &errors);
      std::string out;
      for (SQLErr* e = errors; e != nullptr; e = e->next()) out += " [" + std::to_string(e->code()) + "]";
      delete errors;
      return ok != 0 ? std::string() : "failed" + out;
    });
  }

  std::unique_ptr<testing::TempDir> dir_;
  jint driver_ = 0;
  std::unique_ptr<Connection> conn_;
};

TEST_F(ChangeTargets, HiddenColumnsAreRefusedAsTargets) {
  for (const char* s : {"CREATE TABLE SENTINEL (K INTEGER)", "CREATE TABLE AM (A INTEGER, BV CHAR(5))",
                        "CREATE TABLE AX (K INTEGER INDEX, M TEXT)", "INSERT INTO AM (A, BV) VALUES (1, 'one')",
                        "INSERT INTO AX (K, M) VALUES (1, 'memo')",
                        "CREATE VIEW AV (OID, A) AS SELECT OBJECTID, A FROM AM"}) {
    ASSERT_EQ(conn_->run(s), "") << s;
  }
  const char* const targets[] = {
      "UPDATE AM SET OBJECTID = '9' WHERE A = 1",
      "UPDATE AM SET A = 2, OBJECTID = 7",
      "UPDATE AM SET LOMA_DUMMY = 1",
      "UPDATE AM SET AM.OBJECTID = '9'",
      "UPDATE AM SET (A, OBJECTID) = (SELECT K, K FROM AX)",
      "INSERT INTO AM (OBJECTID, A) VALUES ('5', 2)",
      "INSERT INTO AM (A, LOMA_DUMMY) VALUES (2, 1)",
      "INSERT INTO AM (OBJECTID) SELECT K FROM AX",
      "UPDATE AV SET OID = '3'",
      "INSERT INTO AV (OID, A) VALUES ('4', 3)",
  };
  for (const char* target : targets) {
    for (const bool inTransaction : {false, true}) {
      SCOPED_TRACE(std::string(target) + (inTransaction ? " inside BEGIN ... COMMIT" : ""));
      if (inTransaction) {
        ASSERT_EQ(conn_->run("BEGIN"), "");
        ASSERT_EQ(conn_->run("INSERT INTO AX (K, M) VALUES (2, 'before')"), "");
      }
      const std::string refused = conn_->run(target);
      EXPECT_NE(refused.find("[-192]"), std::string::npos) << refused;
      // The failure rolled the whole transaction back: its COMMIT has
      // nothing to apply.
      if (inTransaction) {
        EXPECT_EQ(conn_->run("COMMIT"), "");
      }
      EXPECT_EQ(joined(conn_->runQuery("SELECT A, BV, OBJECTID FROM AM")), "1|one|1|\n");
      EXPECT_EQ(joined(conn_->runQuery("SELECT K, M FROM AX")), "1|memo|\n");
      EXPECT_EQ(serving({"AM", "AX"}), "");
    }
  }
}

// A name longer than ten characters takes a second slot of the table's
// header, so the columns after it stand at a field index past their place
// among the table's columns: their values must be found by that index (the
// commit refused every insert and update with 822 when it looked them up by
// place).
TEST_F(ChangeTargets, ColumnsAfterALongNameAreCommitted) {
  ASSERT_EQ(conn_->run("CREATE TABLE SENTINEL (K INTEGER)"), "");
  ASSERT_EQ(conn_->run("CREATE TABLE LN (R_REGIONKEY INTEGER INDEX, R_NAME CHAR(12), "
                       "R_SECOND_LONG_NAME NUMERIC(7,2), R_DAY DATE INDEX)"), "");
  ASSERT_EQ(conn_->run("INSERT INTO LN (R_REGIONKEY, R_NAME, R_SECOND_LONG_NAME, R_DAY) "
                       "VALUES (1, 'one', 1.25, {d '2020-02-29'})"), "");
  ASSERT_EQ(conn_->run("INSERT INTO LN (R_REGIONKEY, R_NAME, R_SECOND_LONG_NAME, R_DAY) "
                       "VALUES (2, 'two', 2.5, {d '1999-12-31'})"), "");
  ASSERT_EQ(conn_->run("UPDATE LN SET R_SECOND_LONG_NAME = 3.75 WHERE R_NAME = 'two'"), "");
  ASSERT_EQ(conn_->run("BEGIN"), "");
  ASSERT_EQ(conn_->run("UPDATE LN SET R_NAME = 'first', R_DAY = {d '2021-01-02'} WHERE R_REGIONKEY = 1"), "");
  ASSERT_EQ(conn_->run("COMMIT"), "");
  EXPECT_EQ(joined(conn_->runQuery("SELECT R_REGIONKEY, R_NAME, R_SECOND_LONG_NAME, R_DAY FROM LN "
                                   "WHERE R_DAY > {d '1990-01-01'} ORDER BY R_REGIONKEY")),
            "1|first|1.25|02.01.2021|\n2|two|3.75|31.12.1999|\n");
  EXPECT_EQ(serving({"LN"}), "");
}


// ---- generated targets and values ----

// A column of the generated table and the values a change gives it: fitting
// ones, NULL, and ones past what the column holds (too long, too large, of
// another kind).
struct GeneratedColumn {
  const char* name;
  const char* type;
  std::vector<const char*> fitting;  // NULL among them
  std::vector<const char*> misfit;   // too long, too large, of another kind
};

const std::vector<GeneratedColumn>& generatedColumns() {
  static const std::vector<GeneratedColumn> columns = {
      {"I", "INTEGER INDEX", {"1", "-7", "0", "2147483647", "-214748364", "2.5", "NULL"}, {"-2147483648", "9999999999", "'12'", "1.5E300"}},
      {"S", "SMALLINT", {"5", "32767", "-3276", "NULL"}, {"-32768", "99999", "100000000000", "'x'"}},
      {"TI", "TINYINT", {"3", "127", "-12", "NULL"}, {"-128", "999", "-1000", "0.5"}},
      {"N0", "NUMERIC(5)", {"12", "99999", "-9999", "2.5", "NULL"}, {"123456", "-99999", "1.0E10", "'7'"}},
      {"N2", "NUMERIC(7,2)", {"1.25", "12345.67", "-0.5", "1.125", "NULL"}, {"123456.789", "99999999", "1.5E300", "'x1'"}},
      {"F", "FLOAT", {"1.5", "-2.25E-10", "1.5E300", "0", "123456789012345678901234567890", "NULL"}, {"'2.5'"}},
      {"C", "CHAR(8) INDEX", {"'abc'", "''", "' lead'", "'12345678'", "'Müller'", "'it\\'s'", "NULL"}, {"'123456789'", "5"}},
      {"VC", "VARCHAR(20)", {"'v'", "''", "NULL"}, {"'a long text of more than twenty'", "{d '2020-01-01'}"}},
      {"LC", "CHAR(300)", {"'wide'", "'ends in blanks   '", "NULL"}, {}},
      {"M", "TEXT", {"'memo'", "''", "'a longer memo text that needs more than one line of the block'", "NULL"}, {"12"}},
      {"DT", "DATE INDEX", {"{d '2020-02-29'}", "{d '9999-12-31'}", "{ts '2021-03-04 05:06:07'}", "NULL"}, {"'2020-01-01'", "5"}},
      {"TM", "TIME", {"{t '12:34:56'}", "{ts '2021-03-04 05:06:07'}", "NULL"}, {"'23:59:59'", "5"}},
      {"TSP", "TIMESTAMP", {"{ts '2021-03-04 05:06:07'}", "{d '2020-02-29'}", "NULL"}, {"'1999-12-31 23:59:59'", "7"}},
      {"BT", "BIT", {"B'1'", "B'0'", "NULL"}, {"1", "'1'"}},
      {"BN", "BINARY(4)", {"CAST('0A0B' AS BINARY(2))", "CAST('01020304' AS BINARY(4))", "NULL"}, {"'0A'", "CAST('0102030405' AS BINARY(5))", "7"}},
      {"VB", "VARBINARY(8)", {"CAST('0A0B' AS BINARY(2))", "CAST('0102030405060708' AS BINARY(8))", "NULL"},
       {"CAST('010203040506070809' AS BINARY(9))", "'0A'"}},
      {"CL", "CLOB", {"'clob text'", "''", "NULL"}, {"5"}},
      {"BL", "BLOB", {"CAST('FFFE' AS BINARY(2))", "NULL"}, {"'x'"}},
      {"IM", "IMAGE(16)", {"CAST('00FF00' AS BINARY(3))", "NULL"}, {"CAST('00112233445566778899AABBCCDDEEFF00' AS BINARY(17))"}},
      {"A_COLUMN_NAME_OF_THIRTY_CHARSX", "INTEGER", {"1", "77", "NULL"}, {}},
  };
  return columns;
}

// The columns of the view GV over GT, by the table's columns they show
// (OBJECTID too, which no change may write).
const std::vector<std::pair<const char*, const char*>>& viewColumns() {
  static const std::vector<std::pair<const char*, const char*>> columns = {
      {"VI", "I"}, {"VC8", "C"}, {"VM", "M"}, {"VDT", "DT"}, {"VOID", "OBJECTID"}};
  return columns;
}

class ChangeGenerator {
 public:
  explicit ChangeGenerator(uint64_t seed) : random_(static_cast<uint32_t>(seed * 0x9E3779B9u + 1)) {}

  static std::vector<std::string> setup() {
    std::string create = "CREATE TABLE GT (";
    for (const GeneratedColumn& c : generatedColumns()) create += std::string(create.back() == '(' ? "" : ", ") + c.name + " " + c.type;
    std::string view = "CREATE VIEW GV (", items;
    for (const auto& [name, column] : viewColumns()) {
      view += std::string(view.back() == '(' ? "" : ", ") + name;
      items += std::string(items.empty() ? "" : ", ") + column;
    }
    return {"CREATE TABLE SENTINEL (K INTEGER)", create + ")", "CREATE TABLE GU (K INTEGER INDEX, V CHAR(5), W TEXT)",
            view + ") AS SELECT " + items + " FROM GT WHERE I > -100"};
  }

  // One INSERT, UPDATE or DELETE over GT, GU or GV.
  std::string statement() {
    const int kind = pick(100);
    if (kind < 10) return "INSERT INTO GU (K, V, W) VALUES (" + std::to_string(pick(20)) + ", 'v" + std::to_string(pick(9)) + "', " + (chance(50) ? "'t'" : "NULL") + ")";
    if (kind < 15) {
      return chance(50) ? std::string("DELETE FROM GU WHERE K > ") + std::to_string(pick(20))
                        : std::string("DELETE FROM GT WHERE ") + (chance(50) ? "OBJECTID > '3'" : "I = 1 OR I IS NULL");
    }
    if (kind < 25) return viewChange();
    if (kind < 30) return "INSERT INTO GT (I, C, M) SELECT K, V, W FROM GU" + std::string(chance(50) ? " WHERE K < 5" : "");
    std::vector<std::string> names, values;
    for (const GeneratedColumn& c : generatedColumns()) {
      if (!chance(35)) continue;
      names.push_back(c.name);
      values.push_back(value(c));
    }
    // Now and then a hidden column among them, which must refuse the statement.
    if (chance(8)) {
      const auto at = static_cast<std::ptrdiff_t>(pick(names.size() + 1));
      names.insert(names.begin() + at, chance(50) ? "OBJECTID" : "LOMA_DUMMY");
      values.insert(values.begin() + at, chance(50) ? "'3'" : "1");
    }
    if (names.empty()) {
      names.push_back("I");
      values.push_back("1");
    }
    if (kind < 65) {
      std::string cols, vals;
      for (size_t i = 0; i < names.size(); ++i) {
        cols += (i > 0 ? ", " : "") + names[i];
        vals += (i > 0 ? ", " : "") + values[i];
      }
      return "INSERT INTO GT (" + cols + ") VALUES (" + vals + ")";
    }
    std::string set;
    for (size_t i = 0; i < names.size(); ++i) {
      // Now and then a value computed from the row.
      const std::string value = names[i] == "I" && chance(30) ? "I + 1" : names[i] == "C" && chance(30) ? "C || 'x'" : values[i];
      set += (i > 0 ? ", " : "") + names[i] + " = " + value;
    }
    static const char* const kWheres[] = {"", " WHERE I = 1", " WHERE OBJECTID = '2'", " WHERE C IS NULL", " WHERE I > 0 AND DT IS NOT NULL"};
    return "UPDATE GT SET " + set + kWheres[pick(5)];
  }

  int pick(size_t n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }

 private:
  // Mostly a value the column holds; now and then one it does not.
  std::string value(const GeneratedColumn& c) {
    if (!c.misfit.empty() && chance(12)) return c.misfit[static_cast<size_t>(pick(c.misfit.size()))];
    return c.fitting[static_cast<size_t>(pick(c.fitting.size()))];
  }

  std::string viewChange() {
    const auto& columns = viewColumns();
    const auto& [name, column] = columns[static_cast<size_t>(pick(columns.size()))];
    std::string v = "NULL";
    for (const GeneratedColumn& c : generatedColumns()) {
      if (std::strcmp(c.name, column) == 0) v = value(c);
    }
    if (std::strcmp(column, "OBJECTID") == 0) v = "'4'";
    if (chance(50)) return std::string("UPDATE GV SET ") + name + " = " + v + (chance(50) ? " WHERE VI = 1" : "");
    if (std::strcmp(name, "VI") == 0) return "INSERT INTO GV (VI) VALUES (" + v + ")";
    return std::string("INSERT INTO GV (VI, ") + name + ") VALUES (" + std::to_string(pick(5)) + ", " + v + ")";
  }

  std::mt19937 random_;
};


bool hasCode(const std::string& errors, const char* code) { return errors.find(std::string("[") + code + "]") != std::string::npos; }

TEST_F(ChangeTargets, GeneratedChangesLeaveTheDirectoryServing) {
  const GeneratorRun& run = generatorRun();
  const std::vector<std::string> tables = {"GT", "GU"};
  int failures = 0, statements = 0, refused = 0, succeeded = 0, recovered = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds && failures < 5; ++seed) {
    fresh();
    for (const std::string& s : ChangeGenerator::setup()) ASSERT_EQ(conn_->run(s), "") << s;
    ChangeGenerator generator(seed);
    for (int i = 0; i < run.statements && failures < 5; ++i) {
      // One statement in auto-commit, or a few inside BEGIN ... COMMIT.
      const int count = generator.chance(30) ? 1 + generator.pick(4) : 0;
      std::vector<std::string> group;
      for (int k = 0; k < std::max(count, 1); ++k) group.push_back(generator.statement());
      std::vector<std::string> before;
      for (const std::string& t : tables) before.push_back(joined(conn_->runQuery("SELECT * FROM " + t)));
      // Now and then the commit's first write into a table fails, its log
      // on the disk: the recovery must replay that log.
      const bool cut = generator.chance(10);
      std::string log = count > 0 ? "BEGIN\n" : "";
      bool failed = false;
      if (count > 0) {
        EXPECT_EQ(conn_->run("BEGIN"), "");
      }
      for (const std::string& s : group) {
        ++statements;
        if (cut && count == 0) file_faults::arm(file_faults::kWrite, 2, false);
        const std::string e = conn_->run(s);
        file_faults::disarm();
        log += s + (e.empty() ? "" : "  -> " + e) + "\n";
        if (e.empty()) {
          ++succeeded;
          continue;
        }
        failed = true;
        refused += hasCode(e, "-192") ? 1 : 0;
        break;  // the failure rolled the transaction back
      }
      if (count > 0 && !failed) {
        if (cut) file_faults::arm(file_faults::kWrite, 2, false);
        const std::string e = conn_->run("COMMIT");
        file_faults::disarm();
        log += "COMMIT" + (e.empty() ? "" : "  -> " + e) + "\n";
        failed = !e.empty();
      }
      std::string fault;
      const bool logged = hasCode(log, "810");
      if (logged && !cut) fault += "a change was taken that its commit could not apply\n";
      if (logged && cut) {
        ++recovered;
        log += "(the commit's first table write failed)\n";
        conn_.reset();
        if (std::string e = recover(); !e.empty()) fault += "recover: " + e + "\n";
        conn_ = std::make_unique<Connection>(driver_, dir_->path());
      } else if (failed) {
        // Nothing of a failed statement or of its transaction stays.
        for (size_t t = 0; t < tables.size(); ++t) {
          const std::string now = joined(conn_->runQuery("SELECT * FROM " + tables[t]));
          if (now != before[t]) fault += tables[t] + " changed by a failure:\n" + now + "before:\n" + before[t];
        }
      }
      fault += serving(tables);
      if (fault.empty()) continue;
      ++failures;
      ADD_FAILURE() << "seed " << seed << " step " << i << ":\n" << log << fault;
      if (!conn_->open()) break;
    }
  }
  std::printf("%d statements over %llu seeds, %d went through, %d refused targets, %d recoveries, %d faults\n",
              statements, static_cast<unsigned long long>(run.seeds), succeeded, refused, recovered, failures);
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  lomasql::GeneratorRun& run = lomasql::generatorRun();
  for (int i = 1; i + 1 < argc; i += 2) {
    const long long value = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0 && value > 0) {
      run.firstSeed = static_cast<uint64_t>(value);
    } else if (std::strcmp(argv[i], "--seeds") == 0 && value > 0) {
      run.seeds = static_cast<uint64_t>(value);
    } else if (std::strcmp(argv[i], "--statements") == 0 && value > 0) {
      run.statements = static_cast<int>(value);
    } else {
      std::fprintf(stderr, "usage: %s [--seed S] [--seeds K] [--statements N] [gtest flags]\n", argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
