// The replay of a commit's log stores what the commit itself stores: the
// same transaction, over tables of every column kind, is committed in one
// directory and cut by a power loss in another just after its log reached
// the disk (the tables not yet written), whose recovery then replays it.
// Every row must read the same in both, and every record of the data files
// must hold the same bytes. The values are a table of edge cases (bounds of
// the number kinds, fractions and exponents in whole-number columns, texts
// of numbers, dates, times, bits, binaries, blanks, long memos) and random
// ones from a seed, each tried in every column: as a new row and as a
// change of a stored one. Values a column refuses are refused in both.
//
// The bounded run is a test; a longer one is
//   replay_round_trip_tests --seed 1 --seeds 200 --values 200
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file_faults.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/random_run_arguments.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;
using testing_jdbc::inFrame;
using testing_jdbc::peer;
namespace fs = std::filesystem;

struct Settings {
  uint64_t firstSeed = 1;
  uint64_t seeds = 3;
  int values = 40;  // random values of each seed
  bool verbose = false;
};
Settings& settings() {
  static Settings s;
  return s;
}

struct Table {
  const char* name;
  std::vector<std::pair<const char*, const char*>> columns;  // name, type; ID INTEGER INDEX comes first
};

// Fields in the record, and memo fields (whose block numbers a recovery's
// pack renumbers, so that only their values are compared).
const std::vector<Table>& tables() {
  static const std::vector<Table> t = {
      {"FIELDS",
       {{"I", "INTEGER"}, {"S", "SMALLINT"}, {"TI", "TINYINT"}, {"N0", "NUMERIC(10)"}, {"N12", "NUMERIC(12)"},
        {"N2", "NUMERIC(10,2)"}, {"N5", "NUMERIC(14,5)"}, {"F", "FLOAT"}, {"C", "CHAR(10)"}, {"V", "VARCHAR(20)"},
        {"DT", "DATE"}, {"TM", "TIME"}, {"TSP", "TIMESTAMP"}, {"BT", "BIT"}, {"BN", "BINARY(8)"},
        {"VB", "VARBINARY(16)"}}},
      {"MEMOS", {{"M", "TEXT"}, {"CL", "CHAR(300)"}, {"IM", "IMAGE(2000)"}, {"VL", "VARBINARY(300)"}}},
  };
  return t;
}

std::string sqlText(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> edgeValues() {
  std::vector<std::string> v = {
      "0", "1", "-1", "7", "-0", "007", "+5", "2147483647", "-2147483647", "-2147483648", "2147483648",
      "-2147483649", "9999999999", "-9999999999", "99999999999999", "123456789012345678", "2.5", "-2.5", "0.5",
      "-0.5", "123.45", "-123.45", "7.0", "7.000", "3.5 * 2", "5 / 2", "1.999999", "0.001", "0.0000001",
      "123456.789012", "99999999.99", "1 / 3", "2 * 1000000000", "2147483647 + 1", "1E3", "2.5E0", "1.5E300",
      "-1.5E-300", "1E-10", "CAST(2.5 AS FLOAT)", "CAST(7 AS FLOAT)", "CAST(123.456 AS NUMERIC(10,2))", "NULL",
      "''", "' '", "'12'", "'-5.5'", "'2.5'", "'abc'", "' Mab '", "'O''Brien'", "'M\xFCller'",
      "'ZZZZZZZZZZZZZZZZZZZZZZZZ'", "'1'", "'0'", "{d '2020-02-29'}", "{d '1999-12-31'}", "{d '9999-12-31'}",
      "{d '1900-01-01'}", "{d '1000-01-01'}", "{d '1752-09-13'}", "{ts '1700-01-01 12:00:00'}", "{t '00:00:00'}",
      // Dates that arithmetic takes below the year 1000 (below 100 too), stored as NULL.
      "TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1950, {d '2000-01-01'})", "TIMESTAMPADD(SQL_TSI_YEAR, 0 - 1500, {d '2000-01-01'})",
      "{t '23:59:59'}", "{ts '2020-02-29 23:59:59'}",
      "{ts '2000-01-01 00:00:00'}", "TRUE", "FALSE", "B'1'", "B'0'", "X'00FF'", "X''", "X'0102030405060708'",
      "CAST('00FF10' AS BINARY(6))", "'2024-02-29'", "'12:00:00'"};
  v.push_back(sqlText(std::string(700, 'q')));
  std::string big;
  for (int i = 0; big.size() < 12000; ++i) big += "line " + std::to_string(i) + " ";
  v.push_back(sqlText(big));
  return v;
}

// Random values of every kind, as literals.
std::vector<std::string> randomValues(uint64_t seed, int count) {
  std::mt19937_64 r(seed);
  const auto below = [&](uint64_t n) { return static_cast<int>(r() % n); };
  const auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  };
  const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    switch (below(6)) {
      case 0:
      case 1: {  // a number: sign, whole digits, decimals, now and then an exponent
        std::string n = (below(3) == 0 ? "-" : "") + digits(1 + below(below(2) == 0 ? 20 : 6));
        if (below(2) == 0) n += "." + digits(1 + below(8));
        if (below(8) == 0) n += "E" + std::string(below(2) == 0 ? "-" : "") + std::to_string(below(30));
        out.push_back(n);
        break;
      }
      case 2: {  // a text, now and then of a number
        std::string t;
        const int length = below(14);
        for (int k = 0; k < length; ++k) t += static_cast<char>(below(4) == 0 ? ' ' + below(95) : 'a' + below(26));
        if (below(4) == 0) t = (below(2) == 0 ? " " : "") + digits(1 + below(12)) + (below(2) == 0 ? ".5" : "");
        out.push_back(sqlText(t));
        break;
      }
      case 3:
        out.push_back("{d '" + std::to_string(1000 + below(9000)) + "-" + two(1 + below(12)) + "-" + two(1 + below(28)) +
                      "'}");
        break;
      case 4:
        out.push_back(below(2) == 0 ? "{t '" + two(below(24)) + ":" + two(below(60)) + ":" + two(below(60)) + "'}"
                                    : "{ts '" + std::to_string(1000 + below(9000)) + "-" + two(1 + below(12)) + "-" +
                                          two(1 + below(28)) + " " + two(below(24)) + ":" + two(below(60)) + ":" +
                                          two(below(60)) + "'}");
        break;
      default: {
        const char* const hex = "0123456789ABCDEF";
        std::string x;
        for (int k = below(10) * 2; k > 0; --k) x += hex[below(16)];
        out.push_back(below(3) == 0 ? (below(2) == 0 ? "TRUE" : "B'0'") : "X'" + x + "'");
        break;
      }
    }
  }
  return out;
}

constexpr int kStoredRows = 200;  // rows committed before the transaction; new ones are numbered above

// The transaction: every value into every column, in a new row and in a
// stored one (the stored row of a value is changed in every column).
std::vector<std::string> transaction(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  int id = 1000;
  for (const Table& t : tables()) {
    for (size_t v = 0; v < values.size(); ++v) {
      for (const auto& [column, type] : t.columns) {
        out.push_back("INSERT INTO " + std::string(t.name) + " (ID, " + column + ") VALUES (" + std::to_string(++id) +
                      ", " + values[v] + ")");
        out.push_back("UPDATE " + std::string(t.name) + " SET " + column + " = " + values[v] + " WHERE ID = " +
                      std::to_string(1 + v % kStoredRows));
      }
    }
  }
  return out;
}

class ReplayRoundTrip : public ::testing::Test {
 protected:
  void TearDown() override {
    file_faults::disarm();
    driver_.release();
  }
  static void copyDirectory(const std::string& from, const std::string& to) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(to, ec)) fs::remove(e.path(), ec);
    for (const auto& e : fs::directory_iterator(from, ec)) fs::copy_file(e.path(), fs::path(to) / e.path().filename(), ec);
  }

  void makeTemplate() {
    driver_.renew();
    Connection conn(driver_.handle(), template_.path());
    ASSERT_TRUE(conn.open());
    for (const Table& t : tables()) {
      std::string create = "CREATE TABLE " + std::string(t.name) + " (ID INTEGER INDEX";
      for (const auto& [column, type] : t.columns) create += std::string(", ") + column + " " + type;
      ASSERT_EQ(conn.run(create + ")"), "") << create;
      ASSERT_EQ(conn.run("BEGIN"), "");
      for (int id = 1; id <= kStoredRows; ++id) {
        ASSERT_EQ(conn.run("INSERT INTO " + std::string(t.name) + " (ID) VALUES (" + std::to_string(id) + ")"), "");
      }
      ASSERT_EQ(conn.run("COMMIT"), "");
    }
  }

  // The statements a column takes: each tried in a transaction of its own
  // and rolled back (a refused statement ends its transaction).
  std::vector<std::string> accepted(const std::vector<std::string>& statements) {
    std::vector<std::string> out;
    Connection conn(driver_.handle(), template_.path());
    for (const std::string& s : statements) {
      conn.run("BEGIN");
      if (conn.run(s).empty()) {
        out.push_back(s);
        conn.run("ROLLBACK");
      }
    }
    return out;
  }

  // Runs the statements in one transaction; "" or the first failure.
  static std::string runAll(Connection& conn, const std::vector<std::string>& statements) {
    if (const std::string failed = conn.run("BEGIN"); !failed.empty()) return failed;
    for (const std::string& s : statements) {
      if (const std::string failed = conn.run(s); !failed.empty()) return s + ": " + failed;
    }
    return "";
  }

  // What a reader sees of each table, row by row in ID order.
  std::vector<std::string> rows(const std::string& dir) {
    std::vector<std::string> out;
    Connection conn(driver_.handle(), dir);
    if (!conn.open()) return {"<no connection>"};
    for (const Table& t : tables()) {
      std::string select = "SELECT ID";
      for (const auto& [column, type] : t.columns) select += std::string(", ") + column;
      for (const auto& row : conn.runQuery(select + " FROM " + t.name + " ORDER BY ID")) {
        std::string line = t.name;
        for (const std::string& cell : row) line += " | " + cell;
        out.push_back(line);
      }
      const std::string verified = conn.run(std::string("VERIFY TABLE ") + t.name);
      if (!verified.empty()) out.push_back(std::string(t.name) + " does not verify: " + verified);
    }
    return out;
  }

  // The records of the first table's data file (behind its header), each
  // as stored.
  static std::vector<std::string> records(const std::string& dir) {
    std::ifstream in(fs::path(dir) / "fields.dbf", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 32) return {"<no data file>"};
    const auto byte = [&](size_t at) { return uint32_t{static_cast<uint8_t>(file[at])}; };
    const auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
    const uint32_t count = word(4) | word(6) << 16, headerLength = word(8), recordLength = word(10);
    std::vector<std::string> out;
    for (uint32_t n = 0; n < count && recordLength != 0; ++n) {
      const size_t at = headerLength + size_t{n} * recordLength;
      out.push_back(at + recordLength <= file.size() ? file.substr(at, recordLength) : "<cut short>");
    }
    return out;
  }

  // The transaction committed through a log that a power cut leaves on
  // the disk with none of its changes in the tables; then recovered.
  std::string replayed(const std::vector<std::string>& statements) {
    for (int64_t flush = 1; flush <= 8; ++flush) {
      copyDirectory(template_.path(), replayed_.path());
      driver_.renew();
      {
        Connection conn(driver_.handle(), replayed_.path());
        if (!conn.open()) return "no connection";
        if (const std::string failed = runAll(conn, statements); !failed.empty()) return failed;
        file_faults::armPowerCut(flush, file_faults::kFlush);
        conn.run("COMMIT");
      }
      driver_.release();
      file_faults::applyPowerCut(0, file_faults::Order::kFlushedOnly);
      driver_.renew();
      if (Connection(driver_.handle(), replayed_.path()).open()) continue;  // the log never reached the disk
      const std::string url = "JDBC:ODBC:LOMA:" + replayed_.path();
      std::string failed;
      inFrame([&] {
        SQLErr* errors = nullptr;
        if (peer<SQLDriver>(driver_.handle())->recover(url.c_str(), &errors) == 0) failed = "recovery failed:";
        for (SQLErr* e = errors; e != nullptr; e = e->next()) {
          String text;
          e->toString(text);
          failed += std::string(" ") + text.data();
        }
        delete errors;
        return 0;
      });
      return failed;
    }
    return "no cut left the log to recover";
  }

  void check(const std::vector<std::string>& values) {
    driver_.renew();
    const std::vector<std::string> statements = accepted(transaction(values));
    copyDirectory(template_.path(), committed_.path());
    {
      Connection conn(driver_.handle(), committed_.path());
      ASSERT_TRUE(conn.open());
      ASSERT_EQ(runAll(conn, statements), "");
      ASSERT_EQ(conn.run("COMMIT"), "");
    }
    const std::vector<std::string> wanted = rows(committed_.path());
    ASSERT_GT(wanted.size(), size_t{2 * kStoredRows});
    for (const std::string& row : wanted) ASSERT_EQ(row.find("<failed"), std::string::npos) << row;
    const std::vector<std::string> wantedRecords = records(committed_.path());
    ASSERT_EQ(replayed(statements), "");
    const std::vector<std::string> got = rows(replayed_.path());
    const std::vector<std::string> gotRecords = records(replayed_.path());
    int shown = 0;
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < got.size() && shown < 10; ++i) {
      if (got[i] != wanted[i]) {
        ADD_FAILURE() << "replayed:  " << got[i] << "\ncommitted: " << wanted[i];
        ++shown;
      }
    }
    ASSERT_EQ(gotRecords.size(), wantedRecords.size());
    for (size_t i = 0; i < gotRecords.size() && shown < 10; ++i) {
      if (gotRecords[i] != wantedRecords[i]) {
        ADD_FAILURE() << "record " << i + 1 << " of FIELDS, replayed:\n"
                      << gotRecords[i] << "\ncommitted:\n" << wantedRecords[i];
        ++shown;
      }
    }
    if (settings().verbose) {
      std::printf("%zu statements, %zu rows\n", statements.size(), wanted.size());
    }
  }

  testing::TempDir template_, committed_, replayed_;
  testing_jdbc::DriverHolder driver_;
};

TEST_F(ReplayRoundTrip, TheReplayOfEveryEdgeValueStoresWhatItsCommitStores) {
  makeTemplate();
  if (HasFatalFailure()) return;
  check(edgeValues());
}

TEST_F(ReplayRoundTrip, TheReplayOfRandomValuesStoresWhatTheirCommitStores) {
  makeTemplate();
  if (HasFatalFailure()) return;
  const Settings& s = settings();
  for (uint64_t seed = s.firstSeed; seed < s.firstSeed + s.seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    check(randomValues(seed, s.values));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& s = lomasql::settings();
  const bool read =
      lomasql::testing_jdbc::readRunArguments(argc, argv, {&s.firstSeed, &s.seeds, &s.values, &s.verbose, nullptr, "--values"});
  return read ? RUN_ALL_TESTS() : 2;
}
